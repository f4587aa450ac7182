#include "foundation/ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

#include <algorithm>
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

// A message box at least as wide as its title needs: the toolkit sizes it to its text, and a
// window manager then cuts a longer title short.
class TTitledMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // The toolkit sizes the box to the least width of its layout whenever it is shown or laid out
    // again; the row of buttons spans the whole box, so its least width widens the box. A least
    // width given to the row replaces the one its buttons need, so it is never less than theirs:
    // a short title must not squeeze the buttons (longer texts in other languages) into each other.
    void showEvent(QShowEvent* event) override
    {
        const QRect screenArea = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
        const int wanted = std::min(TitleBarWidth(windowTitle(), font()), screenArea.width() * 9 / 10);
        if (auto* buttons = findChild<QDialogButtonBox*>()) {
            const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
            buttons->setMinimumWidth(
                std::max(buttons->minimumSizeHint().width(), wanted - margins.left() - margins.right()));
        }
        QMessageBox::showEvent(event);
    }
};

} // namespace

int TitleBarWidth(const QString& title, const QFont& font)
{
    QFont titleFont = font;
    titleFont.setBold(true);
    // The window's icon and its buttons (close, and whatever else the window manager puts there),
    // with the frame's margins.
    constexpr int FrameRoom = 140;
    return QFontMetrics(titleFont).horizontalAdvance(title) + FrameRoom;
}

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
    if (box.Kind == TMessageBox::ErrorBox || box.Kind == TMessageBox::MessageDialog) {
        // A box that a modal dialog raises stands over that dialog; owned by the main window, it
        // would take the main window above the dialog while it is open.
        owner = QApplication::activeModalWidget();
        if (!owner)
            owner = MainWindow ? MainWindow.data() : QApplication::activeWindow();
    }

    TTitledMessageBox dialog(owner);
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
