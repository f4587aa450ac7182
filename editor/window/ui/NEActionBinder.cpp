#include "editor/window/ui/NEActionBinder.h"

#include "foundation/Msgs.h"
#include "foundation/ui/DocumentKeys.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWidget>

namespace {

QString Text(const char* text, int id)
{
    return QString::fromUtf8(id ? TranslateText(text, id) : text);
}

// Whether the widget is part of the window, also in a bar or panel of it that floats; not a window of
// its own that has the window or a widget of it as parent (a dialog made there, a box or the help
// window lent to a bar while it stands above it): what the window puts on its parts stays off those.
// The window's menus are its own.
bool PartOf(const QWidget* window, const QWidget* widget)
{
    return HoldsWithFloatingParts(window, widget) ||
        (widget->windowType() == Qt::Popup && HoldsWithFloatingParts(window, widget->parentWidget()));
}

// While a modal dialog blocks the window, its keys are not the window's, wherever the keyboard focus
// stayed (some window managers leave it in the blocked window) and wherever the key is sent: no
// command of the window takes a key then.
class TBlockedWindowKeys final : public QObject {
public:
    explicit TBlockedWindowKeys(QWidget* window) : QObject(window), Window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        const QWidget* modal = QApplication::activeModalWidget();
        const QWidget* focus = QApplication::focusWidget();
        if (modal && modal != Window && !modal->isAncestorOf(Window) && focus &&
            HoldsWithFloatingParts(Window, focus)) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* Window;
};

} // namespace

TNEActionBinder::TNEActionBinder(QWidget* window, TNEActionTable& table, TContextSource context)
    : QObject(window), Window(window), Table(table), Context(std::move(context)), UpdateTimer(new QTimer(this))
{
    UpdateTimer->setSingleShot(true);
    UpdateTimer->setInterval(0);
    connect(UpdateTimer, &QTimer::timeout, this, &TNEActionBinder::Update);
}

void TNEActionBinder::CreateActions()
{
    const QList<QObject*> receivers = Window->findChildren<QObject*>();
    for (const TNEActionSpec& spec : NEActionSpecs()) {
        const QString name = QString::fromLatin1(spec.Name);
        QAction* action = nullptr;
        for (QAction* existing : Window->findChildren<QAction*>(name))
            if (!action)
                action = existing;
        if (action) {
            // The window's own connections go: the table runs the command.
            for (QObject* receiver : receivers)
                disconnect(action, &QAction::triggered, receiver, nullptr);
            disconnect(action, &QAction::triggered, Window, nullptr);
        } else {
            action = new QAction(Window);
            action->setObjectName(name);
        }
        if (spec.Caption[0])
            action->setText(Text(spec.Caption, spec.CaptionId));
        if (spec.Hint[0]) {
            action->setToolTip(Text(spec.Hint, spec.HintId));
            action->setStatusTip(action->toolTip());
        }
        action->setProperty("category", Text(spec.Category, spec.CategoryId));
        action->setCheckable(spec.Checkable);
        QList<QKeySequence> keys;
        for (const char* key : spec.Keys)
            keys.push_back(QKeySequence(QString::fromLatin1(key), QKeySequence::PortableText));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        if (!keys.isEmpty())
            Window->addAction(action);
        const std::string key = spec.Name;
        connect(action, &QAction::triggered, this, [this, key] { Execute(key); });
        Actions[key] = action;
    }
    // From the window's floating bars and panels, and those of the main window it is in, as well.
    RouteKeysToCurrentDocument();
    new TBlockedWindowKeys(Window);
    Window->installEventFilter(this);
    for (QWidget* child : Window->findChildren<QWidget*>())
        if (PartOf(Window, child))
            child->installEventFilter(this);
}

QAction* TNEActionBinder::Action(std::string_view name) const
{
    const auto it = Actions.find(name);
    return it == Actions.end() ? nullptr : it->second;
}

bool TNEActionBinder::Execute(std::string_view name)
{
    const bool ran = Table.Execute(name, Context());
    // A checkable action's own toggle is undone by its rule.
    Update();
    RequestUpdate();
    return ran;
}

void TNEActionBinder::Update()
{
    const TNEActionContext context = Context();
    if (context.MouseAction)
        return;
    for (const auto& [name, action] : Actions) {
        TNEActionState state = Table.Evaluate(name, context);
        if (!Table.HasCommand(name))
            state.Enabled = false;
        if (action->isEnabled() != state.Enabled)
            action->setEnabled(state.Enabled);
        if (action->isCheckable() && action->isChecked() != state.Checked)
            action->setChecked(state.Checked);
        if (action->isVisible() != state.Visible)
            action->setVisible(state.Visible);
    }
}

void TNEActionBinder::RequestUpdate()
{
    if (!UpdateTimer->isActive())
        UpdateTimer->start();
}

QMenu* TNEActionBinder::BuildMenu(const TNEMenuEntry& entry, QWidget* parent)
{
    auto* menu = new QMenu(Text(entry.Caption ? entry.Caption : "", entry.CaptionId), parent);
    if (entry.Name)
        menu->setObjectName(QString::fromLatin1(entry.Name));
    if (entry.Hint)
        menu->menuAction()->setStatusTip(Text(entry.Hint, entry.HintId));
    // Entries of their own for actions of an exclusive group (the tools) form the same group here.
    std::map<QActionGroup*, QActionGroup*> groups;
    for (const TNEMenuEntry& item : entry.Items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
            continue;
        }
        if (!item.Items.empty()) {
            menu->addMenu(BuildMenu(item, menu));
            continue;
        }
        QAction* target = Action(item.Action);
        if (target && !item.Caption) {
            menu->addAction(target);
            continue;
        }
        // An entry of its own: the renamed item of an action, or a track row's item.
        auto* own = new QAction(Text(item.Caption ? item.Caption : item.Action, item.CaptionId), menu);
        own->setObjectName(QString::fromLatin1(item.Name ? item.Name : item.Action));
        if (item.Hint)
            own->setStatusTip(Text(item.Hint, item.HintId));
        if (!target) {
            own->setProperty(FollowerProperty, true);
            own->setEnabled(false);
            menu->addAction(own);
            continue;
        }
        // The key of the action is shown beside the entry; it stays bound to the action alone.
        if (!target->shortcut().isEmpty())
            own->setText(own->text() + QLatin1Char('\t') + target->shortcut().toString(QKeySequence::NativeText));
        Follow(own, target);
        if (QActionGroup* group = target->actionGroup();
            group && group->exclusionPolicy() == QActionGroup::ExclusionPolicy::Exclusive) {
            QActionGroup*& mine = groups[group];
            if (!mine) {
                mine = new QActionGroup(menu);
                mine->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
            }
            mine->addAction(own);
        }
        const std::string name = item.Action;
        connect(own, &QAction::triggered, this, [this, name] { Execute(name); });
        menu->addAction(own);
    }
    connect(menu, &QMenu::aboutToShow, this, &TNEActionBinder::Update);
    return menu;
}

void TNEActionBinder::Follow(QAction* own, QAction* target)
{
    // Its state is its action's: whoever holds the actions back leaves it alone.
    own->setProperty(FollowerProperty, true);
    const auto follow = [own, target] {
        own->setCheckable(target->isCheckable());
        own->setEnabled(target->isEnabled());
        own->setChecked(target->isChecked());
        own->setVisible(target->isVisible());
        if (own->icon().cacheKey() != target->icon().cacheKey())
            own->setIcon(target->icon());
        if (own->statusTip().isEmpty())
            own->setStatusTip(target->statusTip());
    };
    follow();
    connect(target, &QAction::changed, own, follow);
    // Choosing a checkable entry toggles the entry itself; when its action keeps its state (the
    // current tool chosen again) the action does not change, so the entry looks at it again.
    connect(own, &QAction::triggered, own, follow);
}

QMenuBar* TNEActionBinder::BuildMenuBar(QWidget* parent)
{
    auto* bar = new QMenuBar(parent);
    bar->setObjectName(QStringLiteral("MainMenu"));
    for (const TNEMenuEntry& entry : NEMainMenus())
        bar->addMenu(BuildMenu(entry, bar));
    return bar;
}

bool TNEActionBinder::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        RequestUpdate();
        // A key event no child took climbs to the window, where it is looked at once.
        if (watched == Window && KeyHook && KeyHook(event))
            return true;
        break;
    case QEvent::ShortcutOverride:
        // (While a modal dialog blocks the window, TBlockedWindowKeys keeps every key from it.)
        // The keypad's plus and minus zoom when released (the window's key hook); their press must
        // not also run the zoom keys of the main keyboard, or one stroke would zoom twice.
        if (const auto* key = static_cast<QKeyEvent*>(event); key->modifiers().testFlag(Qt::KeypadModifier) &&
            (key->key() == Qt::Key_Plus || key->key() == Qt::Key_Minus)) {
            event->accept();
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        RequestUpdate();
        break;
    case QEvent::ChildAdded:
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
            child && PartOf(Window, child))
            child->installEventFilter(this);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TNEKeyHints::Watch(QToolBar* bar)
{
    bar->installEventFilter(this);
    for (QToolButton* button : bar->findChildren<QToolButton*>())
        if (button->window() == bar->window())
            button->installEventFilter(this);
}

QString TNEKeyHints::ButtonTip(const QToolButton* button)
{
    const QString hint = button->toolTip();
    const QAction* action = button->defaultAction();
    if (hint.isEmpty() || !action || action->shortcut().isEmpty())
        return hint;
    return hint + QStringLiteral(" (") + action->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')');
}

bool TNEKeyHints::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded && qobject_cast<QToolBar*>(watched)) {
        // A bar makes a button for every command added to it (a window lent to the bar is none).
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
            child && !child->isWindow())
            child->installEventFilter(this);
    } else if (event->type() == QEvent::ToolTip) {
        auto* button = qobject_cast<QToolButton*>(watched);
        const QString tip = button ? ButtonTip(button) : QString();
        if (!tip.isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, button, QRect(),
                               button->toolTipDuration());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void LeaveMenuButtonsOnClose(QMenu* menu)
{
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        // Once the menu has handled the click that closed it.
        QTimer::singleShot(0, menu, [menu] {
            const QPoint mouse = QCursor::pos();
            for (QObject* shown : menu->menuAction()->associatedObjects()) {
                auto* button = qobject_cast<QToolButton*>(shown);
                if (!button || !button->underMouse() || button->rect().contains(button->mapFromGlobal(mouse)))
                    continue;
                // As the toolkit tells a widget the mouse has left: the leave clears its
                // under-the-mouse state, the hover leave the part of it drawn as hovered.
                QEvent left(QEvent::Leave);
                QApplication::sendEvent(button, &left);
                if (button->testAttribute(Qt::WA_Hover)) {
                    QHoverEvent hoverLeft(QEvent::HoverLeave, QPointF(-1, -1), QPointF(mouse),
                                          button->mapFromGlobal(QPointF(mouse)));
                    QApplication::sendEvent(button, &hoverLeft);
                }
                button->update();
            }
        });
    });
}
