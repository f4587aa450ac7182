// Binds the note editor's action table to the toolkit: one QAction per action of NEActionSpecs()
// (an action the window already made under that name is taken over), with its caption, hint,
// category and keys; menus and pop-up menus built from the menu data; and the one place where the
// rules are evaluated. The toolkit has no idle-time update, so the binder evaluates every rule
// shortly after each key, mouse button, focus change or command in the window (RequestUpdate), at
// once before a menu shows (Update), and whenever the window asks after a change of its own.
//
// Keys are bound to the window and its children only (not to the whole main window), so the main
// window's and other document windows' keys never meet the editor's. From a floating bar or panel
// of the window, or of the main window it is the current document window of, they reach the window
// as with the keyboard in it (RouteKeysToCurrentDocument); a spin box, text field or other editable
// control with the keyboard keeps the keys it handles. The binder watches the window's own widgets,
// in its bars and panels floating too, never a window of its own that has one of them as parent for
// a while (a box or the help window standing above a floating bar). While a modal dialog blocks the
// window no key reaches its commands, wherever the keyboard focus stayed.
#pragma once

#include "editor/window/NEActions.h"

#include <QObject>

#include <functional>
#include <map>
#include <string>
#include <string_view>

class QAction;
class QMenu;
class QMenuBar;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;

class TNEActionBinder : public QObject {
    Q_OBJECT
public:
    using TContextSource = std::function<TNEActionContext()>;

    TNEActionBinder(QWidget* window, TNEActionTable& table, TContextSource context);

    // Creates or takes over every action of the table and binds its keys to the window.
    void CreateActions();
    QAction* Action(std::string_view name) const;
    // Runs the action's command through the table (as its menu item or key would).
    bool Execute(std::string_view name);

    // Evaluates every rule now. While a mouse action is under way nothing changes.
    void Update();
    // Evaluates soon (once, however often it is asked before).
    void RequestUpdate();

    // A menu from its data, with entries of their own for entries that rename an action (they carry
    // no keys: a key belongs to its action alone). Actions outside the table (the track rows') give
    // disabled entries named after them.
    QMenu* BuildMenu(const TNEMenuEntry& entry, QWidget* parent);
    // The property that marks such an entry of its own.
    static constexpr const char* FollowerProperty = "followsAction";
    // Makes own such an entry of target: marked, and enabled, checked and shown whenever target is.
    static void Follow(QAction* own, QAction* target);
    QMenuBar* BuildMenuBar(QWidget* parent);

    // Actions without a command stay disabled (another part of the editor has not given one yet).
    bool HasCommand(std::string_view name) const { return Table.HasCommand(name); }
    // Sees every key event that reaches the window itself (none of its children took it); true
    // takes it.
    std::function<bool(QEvent* event)> KeyHook;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* Window;
    TNEActionTable& Table;
    TContextSource Context;
    std::map<std::string, QAction*, std::less<>> Actions;
    QTimer* UpdateTimer;
};

// The toolbar buttons' tips show their command's key after the hint, "Copy notes (Ctrl+C)", as the
// menus show it beside the item. The key joins the hint only as the tip shows, so the tip follows
// whatever changes the hint (the caption tables, a command that renames its button) and the key
// names of the language.
class TNEKeyHints : public QObject {
public:
    explicit TNEKeyHints(QObject* parent) : QObject(parent) {}
    // Every button the bar holds now or gets later.
    void Watch(QToolBar* bar);
    // The tip the button shows: its hint (its command's caption when it has none), then the first key
    // of its command in the toolkit's native text, in brackets. Empty when the button has no hint.
    static QString ButtonTip(const QToolButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A toolbar button that opens the menu is told that the mouse left it once the menu has closed,
// unless the mouse is over it. The open menu holds the mouse; when it lets it go, the window
// system enters the window again where the mouse is, and the button that opened the menu never
// hears that the mouse left it: it would stay drawn raised until the mouse passed over it again.
void LeaveMenuButtonsOnClose(QMenu* menu);
