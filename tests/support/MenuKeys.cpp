/*
 * Checks that the keys shown in menus reach their commands, and moves tool bars and dock panels
 * out of their docked places and back. UnreachedMenuKeys takes the keys from ShownKeys, finds the
 * one action that claims each and presses its keys through PressKey, whose event filter stops the
 * shortcut before the command runs. PutToolBars and FloatPart note a bar's docked area as a
 * property on the bar, and PutToolBarsBack reads it to dock the bar again. TCommandKeys is a
 * filter that lasts as long as its object and collects action names.
 */
#include "tests/support/MenuKeys.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionToolBar>
#include <QTest>
#include <QToolBar>

#include <map>

namespace zarn::test {

namespace {

const char* const DockedAreaProperty = "dockedArea";

QString Plain(const QString& text)
{
    // A menu text may carry its key after a tab: "Open\tCtrl+O" gives "Open", and a text without a
    // tab stays whole.
    return text.section(QLatin1Char('\t'), 0, 0);
}

// Walks the menus depth first, in their own order. `way` is the path so far, so Open in the File
// menu becomes "File > Open".
void CollectShownKeys(const QList<QAction*>& items, const QString& way, std::vector<TShownKey>& keys)
{
    for (QAction* item : items) {
        if (item->isSeparator())
            continue;
        const QString entry = way.isEmpty() ? Plain(item->text()) : way + QStringLiteral(" > ") + Plain(item->text());
        if (QMenu* menu = item->menu()) {
            CollectShownKeys(menu->actions(), entry, keys);
            continue;
        }
        // A shortcut set on the action goes before one written only in its text.
        if (!item->shortcut().isEmpty()) {
            keys.push_back({entry, item->shortcut()});
            continue;
        }
        // All that follows the first tab, empty without one; it is parsed as native text because
        // that is the form users read.
        const QString shown = item->text().section(QLatin1Char('\t'), 1);
        if (!shown.isEmpty())
            keys.push_back({entry, QKeySequence(shown, QKeySequence::NativeText)});
    }
}

// Takes each shortcut before its action runs, noting where it went.
struct TShortcutTaker : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The key press itself must pass: Qt makes from it the shortcut event awaited here.
        if (event->type() != QEvent::Shortcut)
            return false;
        Reach.Action = watched;
        // Once ambiguous, the reach stays so, whatever later events say.
        Reach.Ambiguous = Reach.Ambiguous || static_cast<QShortcutEvent*>(event)->isAmbiguous();
        return true;
    }
    TKeyReach Reach;
};

// An action without an object name goes by its text, so that messages can still tell which it is.
QString Name(const QObject* object)
{
    if (!object)
        return QStringLiteral("nothing");
    if (const auto* action = qobject_cast<const QAction*>(object); action && action->objectName().isEmpty())
        return Plain(action->text());
    return object->objectName();
}

} // namespace

std::vector<TShownKey> ShownKeys(const QList<QAction*>& items)
{
    std::vector<TShownKey> keys;
    CollectShownKeys(items, QString(), keys);
    return keys;
}

std::vector<std::string> SharedKeys(const QList<QAction*>& actions)
{
    // Keyed by the portable text, which does not change with the language; the map's order also
    // keeps the result sorted by key. Two actions on one key give a line such as "Ctrl+S: save,
    // saveAll".
    std::map<QString, QStringList> owners;
    for (const QAction* action : actions)
        for (const QKeySequence& key : action->shortcuts())
            owners[key.toString(QKeySequence::PortableText)].append(Name(action));
    std::vector<std::string> shared;
    for (const auto& [key, names] : owners)
        if (names.size() > 1)
            shared.push_back((key + QStringLiteral(": ") + names.join(QStringLiteral(", "))).toStdString());
    return shared;
}

TKeyReach PressKey(const QKeySequence& key)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    // A sequence of several strokes, such as Ctrl+K, Ctrl+C, is not pressed; it gives a default
    // reach, as does having no window to type into.
    if (!target || key.count() != 1)
        return {};
    TShortcutTaker taker;
    // On the application object the filter sees an event before its receiver does, whichever
    // widget or action that is.
    qApp->installEventFilter(&taker);
    QTest::keyClick(target, key[0].key(), key[0].keyboardModifiers());
    qApp->removeEventFilter(&taker);
    return taker.Reach;
}

std::vector<std::string> UnreachedMenuKeys(const QList<QAction*>& items, const QList<QAction*>& actions, int* pressed)
{
    std::vector<std::string> unreached;
    int count = 0;
    for (const TShownKey& shown : ShownKeys(items)) {
        const std::string what = shown.Entry.toStdString() + " (" + shown.Key.toString().toStdString() + ")";
        QAction* owner = nullptr;
        int owners = 0;
        for (QAction* action : actions)
            if (action->shortcuts().contains(shown.Key)) {
                owner = action;
                ++owners;
            }
        // With no owner the menu promises a key that nothing takes; with two or more the press
        // would be ambiguous. Neither is pressed or counted.
        if (owners != 1) {
            unreached.push_back(what + ": shown, claimed by " + std::to_string(owners) + " actions");
            continue;
        }
        // The key of a command that is off now does nothing, as it should.
        if (!owner->isEnabled())
            continue;
        // Presses all the owner's keys, not just the one shown: a command with two shortcuts adds
        // 2 to the count.
        for (const QKeySequence& key : owner->shortcuts()) {
            const TKeyReach reach = PressKey(key);
            ++count;
            if (reach.Action != owner || reach.Ambiguous)
                unreached.push_back(what + ": " + key.toString().toStdString() + " reached " +
                                    Name(reach.Action).toStdString() + (reach.Ambiguous ? " (ambiguous)" : "") +
                                    ", not " + Name(owner).toStdString());
        }
    }
    // The count tells a clean result from one where nothing was pressed, as with an empty menu;
    // null means the caller does not ask.
    if (pressed)
        *pressed = count;
    return unreached;
}

const char* BarStateName(TBarState state)
{
    switch (state) {
    case TBarState::Docked:
        return "docked";
    case TBarState::Hidden:
        return "hidden";
    case TBarState::Floating:
        return "floating";
    }
    return "";
}

// Drags the bar by its handle as a mouse would: press, pull loose, move, release, in that order.
// `place` is the point on the screen meant for the bar's top left corner, hence the handle's
// offset added to it.
void FloatToolBar(QToolBar* bar, const QPoint& place)
{
    QStyleOptionToolBar option;
    option.initFrom(bar);
    // The style gives a handle's rectangle only for a movable bar, and the horizontal state
    // decides which side it is on.
    option.features = QStyleOptionToolBar::Movable;
    if (bar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    const QPoint handle = bar->style()->subElementRect(QStyle::SE_ToolBarHandle, &option, bar).center();
    const auto send = [bar](QEvent::Type type, const QPoint& global, Qt::MouseButton button) {
        // Mapped anew for each event, because the bar itself moves during the drag.
        const QPoint at = bar->mapFromGlobal(global);
        QMouseEvent event(type, QPointF(at), QPointF(global), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    const QPoint grip = bar->mapToGlobal(handle);
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    send(QEvent::MouseMove, grip + QPoint(0, bar->height() + 40), Qt::NoButton); // it comes loose
    send(QEvent::MouseMove, place + handle, Qt::NoButton);
    send(QEvent::MouseButtonRelease, place + handle, Qt::LeftButton);
}

// Returns only the bars it changed, for PutToolBarsBack; bars already hidden are left out, and
// Docked changes nothing.
QList<QToolBar*> PutToolBars(QWidget* root, TBarState state)
{
    QList<QToolBar*> changed;
    for (QToolBar* bar : root->findChildren<QToolBar*>()) {
        // Not those of a window that is not on the screen (a dialog made beforehand).
        if (bar->isHidden() || !bar->parentWidget()->window()->isVisible() || state == TBarState::Docked)
            continue;
        auto* holder = qobject_cast<QMainWindow*>(bar->parentWidget());
        if (state == TBarState::Hidden) {
            bar->toggleViewAction()->trigger();
            changed.append(bar);
        } else if (holder && bar->isMovable() && bar->isFloatable() && !bar->isFloating()) {
            // Must be read before the drag, while the bar still has its docked place.
            bar->setProperty(DockedAreaProperty, static_cast<int>(holder->toolBarArea(bar)));
            // Steps each bar away from the one before: the first goes to (40, 300), the second to
            // (70, 340).
            FloatToolBar(bar, QPoint(40 + 30 * changed.size(), 300 + 40 * changed.size()));
            if (bar->isFloating())
                changed.append(bar);
        }
    }
    return changed;
}

void PutToolBarsBack(const QList<QToolBar*>& bars)
{
    for (QToolBar* bar : bars) {
        // Shown first, since a hidden bar may also have been floating.
        if (bar->isHidden())
            bar->toggleViewAction()->trigger();
        if (bar->isFloating())
            qobject_cast<QMainWindow*>(bar->parentWidget())
                ->addToolBar(static_cast<Qt::ToolBarArea>(bar->property(DockedAreaProperty).toInt()), bar);
    }
}

QList<QWidget*> FloatableParts(QWidget* root)
{
    QList<QWidget*> parts;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // The search covers the whole tree, so this keeps only what a main window holds directly.
        if (!widget->isVisible() || !qobject_cast<QMainWindow*>(widget->parentWidget()))
            continue;
        const auto* bar = qobject_cast<QToolBar*>(widget);
        const auto* panel = qobject_cast<QDockWidget*>(widget);
        if ((bar && bar->isMovable() && bar->isFloatable()) ||
            (panel && panel->features().testFlag(QDockWidget::DockWidgetFloatable)))
            parts.append(widget);
    }
    return parts;
}

// A panel can be told to float, but QToolBar has no such public call and must be dragged. False
// means that the part did not come loose or is of another kind.
bool FloatPart(QWidget* part)
{
    auto* holder = qobject_cast<QMainWindow*>(part->parentWidget());
    if (auto* panel = qobject_cast<QDockWidget*>(part)) {
        panel->setFloating(true);
        return panel->isFloating();
    }
    auto* bar = qobject_cast<QToolBar*>(part);
    if (!bar || !holder)
        return false;
    bar->setProperty(DockedAreaProperty, static_cast<int>(holder->toolBarArea(bar)));
    // Away from the edges of its window, where it would dock again.
    const QWidget* middle = holder->centralWidget() ? holder->centralWidget() : holder;
    // With the middle at (500, 400) the bar aims for (400, 350).
    FloatToolBar(bar, middle->mapToGlobal(middle->rect().center()) - QPoint(100, 50));
    return bar->isFloating();
}

void DockPartBack(QWidget* part)
{
    if (auto* panel = qobject_cast<QDockWidget*>(part))
        panel->setFloating(false);
    else if (auto* bar = qobject_cast<QToolBar*>(part))
        PutToolBarsBack({bar});
}

bool KeyboardInto(QWidget* window)
{
    window->raise();
    window->activateWindow();
    // Not qWaitForWindowActive: the toolkit counts a main window and its floating tool windows as
    // active together.
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

TCommandKeys::TCommandKeys()
{
    // Qt asks the filter installed last first, so a PressKey made while this object lives takes
    // the shortcut itself and Reached does not grow.
    qApp->installEventFilter(this);
}

TCommandKeys::~TCommandKeys()
{
    qApp->removeEventFilter(this);
}

bool TCommandKeys::eventFilter(QObject* watched, QEvent* event)
{
    // Shortcuts that go to something other than an action, such as a button's mnemonic, pass
    // through and take effect.
    if (event->type() != QEvent::Shortcut || !qobject_cast<QAction*>(watched))
        return false;
    Reached.push_back(watched->objectName().toStdString());
    return true;
}

} // namespace zarn::test
