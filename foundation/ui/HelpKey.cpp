#include "foundation/ui/HelpKey.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ui/DocumentKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcutEvent>

namespace {

constexpr int ContentsContext = 0;

class THelpKey : public QObject {
public:
    THelpKey() : QObject(qApp) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A key goes to the widget with the keyboard, and on to its parents while nobody takes it:
        // the first of them answers.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        event->accept();
        if (key->isAutoRepeat())
            return true;
        // Over a menu or a list left open (in a modal dialog, whose commands the key does not reach):
        // the menu closes, and the help is that of where the keyboard is.
        auto* at = static_cast<QWidget*>(watched);
        if (QApplication::activePopupWidget()) {
            CloseOpenMenus();
            if (QApplication::focusWidget())
                at = QApplication::focusWidget();
        }
        AskHelpFor(at);
        return true;
    }
};

// The key of the help command: it asks where the keyboard is, in place of the command's own
// answer (the contents).
class THelpCommandKey : public QObject {
public:
    THelpCommandKey(QAction* command, const QWidget* stop) : QObject(command), Stop(stop)
    {
        command->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // An ambiguous key runs nothing: the command itself tells so.
        if (event->type() != QEvent::Shortcut || static_cast<QShortcutEvent*>(event)->isAmbiguous())
            return false;
        // A window without a control that has the keyboard asks for its own help.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        // The topic of the window that holds the command is its own alone: a window beside it with no
        // topic of its own shows the contents.
        AskHelpFor(focus, focus && focus->window() == Stop ? nullptr : Stop.data());
        return true;
    }

private:
    QPointer<const QWidget> Stop;
};

bool IsHelpButton(const QAbstractButton* button)
{
    if (button->objectName() == QLatin1String("HelpBtn") || button->objectName() == QLatin1String("HelpButton"))
        return true;
    const auto* box = qobject_cast<const QDialogButtonBox*>(button->parentWidget());
    return box && box->buttonRole(const_cast<QAbstractButton*>(button)) == QDialogButtonBox::HelpRole;
}

} // namespace

QAbstractButton* HelpButtonOf(const QWidget* window)
{
    if (!window)
        return nullptr;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->window() == window && IsHelpButton(button) && button->isVisibleTo(window) && button->isEnabled())
            return button;
    return nullptr;
}

void AskHelpFor(QWidget* focus, const QWidget* stop)
{
    for (QWidget* widget = focus; widget && widget != stop; widget = widget->parentWidget()) {
        if (widget->isWindow())
            if (QAbstractButton* help = HelpButtonOf(widget)) {
                help->click();
                return;
            }
        if (const QVariant context = widget->property("helpContext"); context.isValid()) {
            if (context.toInt() >= 0)
                ShowHelpContext(context.toInt());
            return;
        }
        if (widget->isWindow() && widget->isModal())
            break;
    }
    ShowHelpContext(ContentsContext);
}

void MakeHelpCommand(QAction* command, const QWidget* stop)
{
    new THelpCommandKey(command, stop);
    QObject::connect(command, &QAction::triggered, command, [] { ShowHelpContext(ContentsContext); });
}

void InstallHelpKey()
{
    static QPointer<THelpKey> key;
    if (!key && qApp)
        key = new THelpKey;
}
