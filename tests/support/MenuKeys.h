// The keys a window's menus show, pressed as a user presses them, with the window's toolbars docked,
// hidden or floating and with the keyboard in the window or in one of its floating bars and panels:
// which action each key reaches, and keys that two actions claim.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <string>
#include <vector>

class QAction;
class QToolBar;
class QWidget;

namespace zarn::test {

// A key an entry of a menu shows: its own, or, for an entry of its own that runs another action, the
// key its text shows after a tab.
struct TShownKey {
    QString Entry; // the way to it: "&File > &Open..."
    QKeySequence Key;
};

// Every key that the menus of `items` (a menu bar's or a menu's actions) and their sub-menus show,
// also of entries hidden or disabled now.
std::vector<TShownKey> ShownKeys(const QList<QAction*>& items);

// Each key that more than one of `actions` claims: "Ctrl+E: doEditMode, doAlignEnds".
std::vector<std::string> SharedKeys(const QList<QAction*>& actions);

// What a key pressed where the keyboard focus is (else on the active window) reaches: the action its
// shortcut goes to, null for none, and whether the key was ambiguous. The command does not run.
struct TKeyReach {
    QObject* Action = nullptr;
    bool Ambiguous = false;
};
TKeyReach PressKey(const QKeySequence& key);

// Presses every key of every action whose key the menus of `items` show, each shown key found on
// exactly one of `actions`; a line for each key shown without an owner and each key that does not
// reach its owner. The keys of a command that is off now are not pressed. `pressed` counts the keys
// pressed.
std::vector<std::string> UnreachedMenuKeys(const QList<QAction*>& items, const QList<QAction*>& actions,
                                           int* pressed = nullptr);

// What becomes of a window's toolbars.
enum class TBarState { Docked, Hidden, Floating };
const char* BarStateName(TBarState state);

// Drags the toolbar by its handle off its place and lets it go with its top left at `place`, away
// from the main window's edges: it floats there.
void FloatToolBar(QToolBar* bar, const QPoint& place);

// Puts every shown toolbar of a shown window under `root` into the state: hidden as the toolbar
// menu's tick hides it, floating as dragging it loose floats it (a toolbar a main window holds and
// lets float; any other stays where it is). Docked leaves them. The toolbars it changed.
QList<QToolBar*> PutToolBars(QWidget* root, TBarState state);
// Shows those toolbars again and docks them where they were.
void PutToolBarsBack(const QList<QToolBar*>& bars);

// The shown toolbars and dock panels under `root` that a main window holds and lets float.
QList<QWidget*> FloatableParts(QWidget* root);
// Floats one of them as the user does: a toolbar dragged loose over the middle of its window, a dock
// panel by a double click on its title bar. Whether it floats.
bool FloatPart(QWidget* part);
// Docks it again where it was.
void DockPartBack(QWidget* part);

// Gives the keyboard to `window` as a click on it does: it becomes the active window (false when it
// does not).
bool KeyboardInto(QWidget* window);

// For its lifetime, takes every key that reaches a command by its shortcut (the command does not
// run), noting the command's object name in Reached.
class TCommandKeys : public QObject {
public:
    TCommandKeys();
    ~TCommandKeys() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::vector<std::string> Reached;
};

} // namespace zarn::test
