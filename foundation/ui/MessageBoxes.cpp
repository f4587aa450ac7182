#include "foundation/ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

namespace {

const struct {
    unsigned Button;
    QMessageBox::StandardButton Standard;
    int Answer;
} Buttons[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
    {mbHelp, QMessageBox::Help, mrNone},
};

QString Q(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TQtMessageBoxes::TQtMessageBoxes(QWidget* mainWindow) : MainWindow(mainWindow), Previous(SetMessageBoxPresenter(this))
{
}

TQtMessageBoxes::~TQtMessageBoxes()
{
    SetMessageBoxPresenter(Previous);
}

int TQtMessageBoxes::Show(const TMessageBox& box)
{
    // A box belongs to the interface thread; elsewhere the text can only be logged.
    if (!qApp || QThread::currentThread() != qApp->thread()) {
        std::fprintf(stderr, "%s: %s\n", box.Caption.c_str(), box.Text.c_str());
        return mrNone;
    }
    QWidget* owner = nullptr;
    if (box.Kind == TMessageBox::ErrorBox || box.Kind == TMessageBox::MessageDialog)
        owner = MainWindow ? MainWindow.data() : QApplication::activeWindow();

    QMessageBox dialog(owner);
    dialog.setWindowTitle(Q(box.Caption));
    dialog.setTextFormat(Qt::PlainText);
    dialog.setText(Q(box.Text));
    dialog.setIcon(box.Icon == TMessageBox::ErrorIcon              ? QMessageBox::Critical
                       : box.Icon == TMessageBox::ConfirmationIcon ? QMessageBox::Question
                                                                   : QMessageBox::NoIcon);
    QMessageBox::StandardButtons standard;
    for (const auto& button : Buttons)
        if (box.Buttons & button.Button)
            standard |= button.Standard;
    dialog.setStandardButtons(standard ? standard : QMessageBox::StandardButtons(QMessageBox::Ok));

    // Help shows its topic and leaves the question open.
    for (;;) {
        dialog.exec();
        const QMessageBox::StandardButton pressed = dialog.standardButton(dialog.clickedButton());
        if (pressed == QMessageBox::Help) {
            ShowHelpContext(box.HelpContext);
            continue;
        }
        for (const auto& button : Buttons)
            if (pressed == button.Standard)
                return button.Answer;
        return mrNone;
    }
}
