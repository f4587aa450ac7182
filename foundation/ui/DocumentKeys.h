// The keys of the current document window while the keyboard is elsewhere in the windows that belong
// with it: a floating toolbar or dock panel (of the main window or of the document window itself),
// or the main window outside the document window or on its frame.
//
// The toolkit decides where a key goes by each command's shortcut context and the keyboard focus. A
// toolbar or dock panel that floats is a window of its own: a command bound to a document window (to
// the window, or to a widget and its children) is not reached from it, and the toolkit lets only the
// keys of the window the floating one belongs to through, never those of a document window in a
// workspace. RouteKeysToCurrentDocument mends that for the whole program: at each key pressed where
// the keyboard is in such a window, when nothing there takes the key, the commands the key would
// reach with the keyboard back where it last was in the current document window take it.
#pragma once

class QAction;
class QKeyEvent;
class QWidget;

// Installs the routing for the whole program (once; later calls do nothing). Before each key the
// toolkit matches against the commands' keys, where the keyboard is in
//  - a floating toolbar or dock panel that a main window holds: the keys go as they would with the
//    keyboard where it last was in the current document window of that main window's workspace (a
//    floating bar of a document window that is not the current one passes no document keys on), or,
//    without a workspace, where it last was in the main window the bar belongs to;
//  - a main window with a workspace, outside its current document window or on its frame: the same
//    (from the frame, keys bound to any widget of the document window and its children reach it).
// Only those commands take the key that the toolkit would not reach from where the keyboard is: a
// key some command of that place takes stays that command's, so no key is ever claimed twice. No
// key passes on while a menu is open or a modal dialog other than that main window is.
// While a menu (of a menu bar, or a popup menu) or another popup is open, or the menu bar has the
// keyboard (Alt pressed and let go), every key without Ctrl, Alt or Meta except the function keys
// goes to it before any command of any window: a menu's letters, arrows, Return and Esc work there
// whatever single keys the window under it has (the note editor's E, M, Del, Space). A command run
// by another key meanwhile (Ctrl+O, F1, F5) closes the menus and popups before it runs, in every
// window (CloseOpenMenus).
// An editable control that has the keyboard in a main window, or in a floating bar or panel of one,
// keeps every key it handles itself (ControlKeepsKey) before any command: neither a command of the
// window that the toolkit would reach nor one passed on here takes such a key; Alt+Backspace undoes
// the typing of a text that can be changed there on every platform. Dialogs keep the keys they
// give their own commands.
void RouteKeysToCurrentDocument();

// Closes the open menus and popups, as choosing a menu entry does: the keyboard is back where it was
// before a menu bar took it (Alt, or a menu opened with Alt and its letter), so that what a command
// run by a key opens comes up above the window, not under a menu that keeps the keyboard, and help
// asked for with F1 is that of where the keyboard is. Nothing when no menu is open.
void CloseOpenMenus();

// Whether the editable control `focus` (a spin box, a text field, a text view such as the tip's text,
// a list, tree or table, a combo box or a slider) handles the key itself: typing and editing text,
// moving and scrolling, selecting, copying. A read-only text handles no typing or editing, a list no
// Del; a button is no such control. False for every other key and widget.
// What a control handles does not hang on the platform's lists of standard keys alone: a text that
// can be changed takes Backspace with any modifier on every platform, and with it Alt+Backspace,
// the program's second Undo key, which undoes the text's own typing there (see
// RouteKeysToCurrentDocument). Ctrl+Backspace, another Undo key of the note editor, deletes the
// word before the cursor in such a text, as the platform has it; Shift+Del, Ctrl+Ins and Shift+Ins
// cut, copy and paste the text's own.
bool ControlKeepsKey(const QWidget* focus, const QKeyEvent* key);

// Undoes the last typing in the text that can be changed that `focus` is or is part of (a text field,
// spin box, editable combo box or text edit); false, doing nothing, for any other widget.
bool ControlUndoesOwnTyping(QWidget* focus);

// Whether `focus` is a control that text is typed into: a text field, spin box, editable combo box or
// text edit, none read-only.
bool IsTextEntry(const QWidget* focus);

// Whether `widget` is `holder` or lies in it, also inside a floating toolbar or dock panel that
// `holder` or one of its widgets holds (those are windows of their own, which QWidget::isAncestorOf
// does not look into).
bool HoldsWithFloatingParts(const QWidget* holder, const QWidget* widget);

// Whether `window` is a toolbar or dock panel floating as a window of its own, held by a main window.
bool IsFloatingPart(const QWidget* window);

// Whether a key of `action`, pressed with the keyboard focus on `focus` (null: none) while `active`
// is the active window, reaches the action by the toolkit's rule for its shortcut context: through
// the widgets it was added to and the menus that hold it, each shown and enabled. Whether the action
// itself is enabled is not looked at.
bool KeyReachesAction(const QAction* action, const QWidget* focus, const QWidget* active);
