#include "foundation/ui/MessageBoxes.h"

#include "foundation/ui/ServerWaitInput.h"
#include "foundation/ui/WindowOwner.h"
#include "foundation/ui/WindowPlace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTextBoundaryFinder>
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
// window manager then cuts a longer title short. A stretch of its text that no line of the box can
// hold is shown broken over lines; what is copied from the box goes to the clipboard without the
// marks that break it.
class TTitledMessageBox : public QMessageBox {
public:
    explicit TTitledMessageBox(QWidget* parent) : QMessageBox(parent)
    {
        // The box itself copies nothing; its label, whose text the style makes selectable, copies
        // the selected part as it shows it, break marks and all: to the clipboard with Ctrl+C or
        // its menu, and to the window system's selection when one is made with the mouse. Such a
        // copy is put back without the marks. Only copies that the program owns are looked at, and
        // those made while the box is the active window (a platform may never say that the program
        // owns a copy, as the one the tests run on does not): other programs' copies are left alone.
        QClipboard* clipboard = QGuiApplication::clipboard();
        connect(clipboard, &QClipboard::changed, this, [this, clipboard](QClipboard::Mode mode) {
            const bool own = (mode == QClipboard::Clipboard && clipboard->ownsClipboard()) ||
                (mode == QClipboard::Selection && clipboard->ownsSelection()) || isActiveWindow();
            if (!own)
                return;
            QString copied = clipboard->text(mode);
            if (copied.contains(BreakMark))
                clipboard->setText(copied.remove(BreakMark), mode);
        });
    }

    void SetShownText(const QString& text)
    {
        Text = text;
        setText(text);
    }

protected:
    // The toolkit sizes the box to the least width of its layout whenever it is shown or laid out
    // again; the row of buttons spans the whole box, so its least width widens the box. A least
    // width given to the row replaces the one its buttons need, so it is never less than theirs:
    // a short title must not squeeze the buttons (longer texts in other languages) into each other.
    void showEvent(QShowEvent* event) override
    {
        const QRect screenArea = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
        const int wanted = std::min(TitleBarWidth(windowTitle()), screenArea.width() * 9 / 10);
        if (auto* buttons = findChild<QDialogButtonBox*>()) {
            const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
            buttons->setMinimumWidth(
                std::max(buttons->minimumSizeHint().width(), wanted - margins.left() - margins.right()));
        }
        QMessageBox::showEvent(event);
        BreakWhatIsCutOff();
    }

private:
    // The toolkit widens the box to the widest stretch of its text without a place to break a
    // line, up to what the screen allows, and cuts off what is wider (a long file name without
    // spaces). Such a stretch gets break marks, and the box is sized to its text again; this happens
    // before the box appears.
    void BreakWhatIsCutOff()
    {
        QLabel* label = nullptr;
        for (QLabel* candidate : findChildren<QLabel*>())
            if (!Text.isEmpty() && candidate->text() == Text)
                label = candidate;
        if (!label)
            return;
        if (layout())
            layout()->activate();
        const QString shown = BreakableText(Text, QFontMetrics(label->font()), label->contentsRect().width());
        if (shown == Text)
            return;
        setText(shown);
        // Placed for its width before it was narrowed: placed again, as it would have been.
        adjustPosition(parentWidget());
    }

    QString Text; // the text without break marks
};

} // namespace

QString BreakableText(const QString& text, const QFontMetrics& metrics, int width)
{
    QString shown;
    shown.reserve(text.size());
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    for (qsizetype from = 0; from < text.size();) {
        lines.setPosition(from);
        qsizetype to = lines.toNextBoundary();
        if (to <= from)
            to = text.size();
        const QString stretch = text.mid(from, to - from);
        from = to;
        if (metrics.horizontalAdvance(stretch) <= width) {
            shown += stretch;
            continue;
        }
        // Between characters as the reader sees them: a letter and its accents stay together.
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, stretch);
        qsizetype at = 0;
        for (qsizetype next = characters.toNextBoundary(); next > at; next = characters.toNextBoundary()) {
            if (at > 0 && !stretch.at(at).isSpace())
                shown += BreakMark;
            shown += QStringView(stretch).mid(at, next - at);
            at = next;
        }
    }
    return shown;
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
    // What the user did while this thread waited for a sound server is not meant for the box; a quit asked for then
    // comes once the box is answered.
    EndServerWaitFreeze(nullptr);
    if (BoxesUnanswerable()) {
        std::fprintf(stderr, "%s: %s\n", box.Caption.c_str(), box.Text.c_str());
        return mrNone;
    }
    // Should the window it belongs to go while it is open, the box goes with it, unanswered.
    QPointer<TTitledMessageBox> dialog = new TTitledMessageBox(nullptr);
    const auto release = qScopeGuard([&dialog] { delete dialog.data(); });
    const QPointer<QWidget> owner = OpenAboveAsker(dialog, nullptr, MainWindow.data());
    dialog->setWindowTitle(Q(box.Caption));
    dialog->setTextFormat(Qt::PlainText);
    dialog->SetShownText(Q(box.Text));
    dialog->setIcon(box.Icon == TMessageBox::ErrorIcon              ? QMessageBox::Critical
                        : box.Icon == TMessageBox::ConfirmationIcon ? QMessageBox::Question
                                                                    : QMessageBox::NoIcon);
    QMessageBox::StandardButtons standard;
    for (const auto& button : Buttons)
        if (box.Buttons & button.Button)
            standard |= button.Standard;
    dialog->setStandardButtons(standard ? standard : QMessageBox::StandardButtons(QMessageBox::Ok));

    // Help shows its topic above the box and leaves the box open where it stands: the box answers
    // the other buttons itself.
    QAbstractButton* answered = nullptr;
    auto* row = dialog->findChild<QDialogButtonBox*>();
    if (QAbstractButton* help = dialog->button(QMessageBox::Help); help && row) {
        QObject::disconnect(row, &QDialogButtonBox::clicked, nullptr, nullptr);
        QObject::connect(row, &QDialogButtonBox::clicked, dialog,
                         [&answered, &dialog, &box, help](QAbstractButton* button) {
                             if (button == help) {
                                 ShowHelpContext(box.HelpContext);
                                 return;
                             }
                             answered = button;
                             dialog->done(QDialog::Accepted);
                         });
    }
    dialog->exec();
    if (!dialog)
        return mrNone;
    // Closed otherwise (Esc, the close box): the box's own answer for that.
    const QMessageBox::StandardButton pressed = dialog->standardButton(answered ? answered : dialog->clickedButton());
    BringBackAfterBox(owner);
    for (const auto& button : Buttons)
        if (pressed == button.Standard)
            return button.Answer;
    return mrNone;
}
