#include "foundation/ui/DocumentKeys.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Menus within menus, as deep as a menu is ever nested.
constexpr int MaxMenuDepth = 8;

// `focus` on a workspace's document window itself (its frame) stands for the whole document window
// where `wholeDocument`: keys bound to a widget in it and its children reach that widget.
bool WidgetReaches(Qt::ShortcutContext context, const QWidget* widget, const QWidget* focus, const QWidget* active,
                   bool wholeDocument)
{
    if (!widget->isVisible() || !widget->isEnabled())
        return false;
    switch (context) {
    case Qt::ApplicationShortcut:
        return true;
    case Qt::WidgetShortcut:
        return widget == focus;
    case Qt::WidgetWithChildrenShortcut: {
        if (wholeDocument && focus && focus->isAncestorOf(widget))
            return true;
        // Up from the focus within its window (a workspace's document windows included).
        const QWidget* at = focus;
        while (at && at != widget &&
               (at->windowType() == Qt::Widget || at->windowType() == Qt::Popup || at->windowType() == Qt::SubWindow))
            at = at->parentWidget();
        return at == widget;
    }
    case Qt::WindowShortcut:
        break;
    }
    const QWidget* window = widget->window();
    // A floating tool window passes the keys of the window it belongs to.
    if (active && active != window && active->windowType() == Qt::Tool && active->parentWidget())
        active = active->parentWidget()->window();
    if (active != window)
        return false;
    // In a workspace's document window, only with the focus in that document window.
    const QWidget* sub = widget;
    while (sub && sub->windowType() != Qt::SubWindow && !sub->isWindow())
        sub = sub->parentWidget();
    if (sub && sub->windowType() == Qt::SubWindow) {
        const QWidget* at = focus;
        while (at && at != sub)
            at = at->parentWidget();
        return at == sub;
    }
    return true;
}

bool ActionReaches(Qt::ShortcutContext context, const QAction* action, const QWidget* focus, const QWidget* active,
                   int depth, bool wholeDocument = false)
{
    for (QObject* shown : action->associatedObjects()) {
        if (const auto* menu = qobject_cast<const QMenu*>(shown)) {
            // A menu's commands through the menu bar or menu that holds the menu.
            const QAction* item = menu->menuAction();
            if (depth < MaxMenuDepth && item->isVisible() && item->isEnabled() &&
                ActionReaches(context, item, focus, active, depth + 1, wholeDocument))
                return true;
        } else if (const auto* widget = qobject_cast<const QWidget*>(shown)) {
            if (WidgetReaches(context, widget, focus, active, wholeDocument))
                return true;
        }
    }
    return false;
}

// The keys the toolkit tries for a key event: as pressed, without the keypad's mark, and, for a key
// that is not a letter, without the Shift that typed its sign.
QList<QKeySequence> PressedKeys(const QKeyEvent* event)
{
    const int key = event->key();
    if (key == 0 || key == Qt::Key_unknown || key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
        key == Qt::Key_Meta || key == Qt::Key_AltGr)
        return {};
    const Qt::KeyboardModifiers modifiers = event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier);
    QList<QKeySequence> keys{QKeySequence(QKeyCombination(modifiers, Qt::Key(key)))};
    const auto add = [&keys, key](Qt::KeyboardModifiers other) {
        const QKeySequence sequence(QKeyCombination(other, Qt::Key(key)));
        if (!keys.contains(sequence))
            keys.append(sequence);
    };
    add(modifiers & ~Qt::KeypadModifier);
    if (modifiers.testFlag(Qt::ShiftModifier) && !(key >= Qt::Key_A && key <= Qt::Key_Z))
        add(modifiers & ~(Qt::KeypadModifier | Qt::ShiftModifier));
    return keys;
}

bool HasKey(const QAction* action, const QList<QKeySequence>& keys)
{
    const QList<QKeySequence> own = action->shortcuts();
    return std::any_of(keys.begin(), keys.end(), [&own](const QKeySequence& key) { return own.contains(key); });
}

QMdiSubWindow* SubWindowHolding(QWidget* widget)
{
    for (QWidget* at = widget; at && !at->isWindow(); at = at->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(at))
            return sub;
    return nullptr;
}

QMdiSubWindow* CurrentSubWindow(const QWidget* window)
{
    for (QMdiArea* area : window->findChildren<QMdiArea*>())
        if (area->window() == window)
            return area->currentSubWindow();
    return nullptr;
}

bool CurrentInItsWorkspace(QMdiSubWindow* sub)
{
    return sub->mdiArea() && sub->mdiArea()->currentSubWindow() == sub;
}

using TStandardKeys = std::initializer_list<QKeySequence::StandardKey>;

bool MatchesAny(const QKeyEvent* key, TStandardKeys keys)
{
    return std::any_of(keys.begin(), keys.end(), [key](QKeySequence::StandardKey own) { return key->matches(own); });
}

bool IsOneOf(const QKeyEvent* key, std::initializer_list<int> keys)
{
    return std::find(keys.begin(), keys.end(), key->key()) != keys.end();
}

Qt::KeyboardModifiers Modifiers(const QKeyEvent* key)
{
    return key->modifiers() & ~Qt::KeypadModifier;
}

// Without a modifier, or with Shift alone.
bool Plain(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers modifiers = Modifiers(key);
    return modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier;
}

// With Shift, Ctrl or both, or none (the way lists and spin boxes step and select).
bool WithoutAlt(const QKeyEvent* key)
{
    return !(Modifiers(key) & (Qt::AltModifier | Qt::MetaModifier));
}

// A key that types a sign (a letter, digit, space, punctuation).
bool Types(const QKeyEvent* key)
{
    const QString text = key->text();
    return Plain(key) && !text.isEmpty() && text.at(0).isPrint();
}

// Moving the cursor, selecting, copying: the keys of any text the keyboard can select in.
bool MovesInText(const QKeyEvent* key, bool lines)
{
    using K = QKeySequence;
    if (MatchesAny(key,
                   {K::MoveToNextChar,
                    K::MoveToPreviousChar,
                    K::MoveToNextWord,
                    K::MoveToPreviousWord,
                    K::MoveToStartOfLine,
                    K::MoveToEndOfLine,
                    K::MoveToStartOfBlock,
                    K::MoveToEndOfBlock,
                    K::MoveToStartOfDocument,
                    K::MoveToEndOfDocument,
                    K::SelectNextChar,
                    K::SelectPreviousChar,
                    K::SelectNextWord,
                    K::SelectPreviousWord,
                    K::SelectStartOfLine,
                    K::SelectEndOfLine,
                    K::SelectStartOfBlock,
                    K::SelectEndOfBlock,
                    K::SelectStartOfDocument,
                    K::SelectEndOfDocument,
                    K::SelectAll,
                    K::Copy}))
        return true;
    if (Plain(key) && IsOneOf(key, {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End}))
        return true;
    return lines &&
        (MatchesAny(key,
                    {K::MoveToNextLine, K::MoveToPreviousLine, K::MoveToNextPage, K::MoveToPreviousPage,
                     K::SelectNextLine, K::SelectPreviousLine, K::SelectNextPage, K::SelectPreviousPage}) ||
         (Plain(key) && IsOneOf(key, {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown})));
}

// Alt+Backspace, the program's second Undo key: a text that can be changed undoes its own typing
// with it on every platform (ControlUndoesOwnTyping), whatever the platform's Undo keys are (on X11
// they leave it out, and a text field deletes a sign with it).
bool IsSecondUndoKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Backspace && Modifiers(key) == Qt::AltModifier;
}

// Typing, deleting, cutting, pasting, undoing: the keys of a text that can be changed. Backspace is
// the text's with any modifier (a text field deletes with it whatever else is held; Alt+Backspace
// undoes), and so are the keys of the platform's lists.
bool EditsText(const QKeyEvent* key)
{
    using K = QKeySequence;
    return Types(key) || key->key() == Qt::Key_Backspace ||
        MatchesAny(key,
                   {K::Cut, K::Paste, K::Undo, K::Redo, K::Delete, K::Backspace, K::DeleteStartOfWord,
                    K::DeleteEndOfWord, K::DeleteCompleteLine}) ||
        (Plain(key) && key->key() == Qt::Key_Delete);
}

bool LineEditKeeps(const QLineEdit* edit, const QKeyEvent* key)
{
    return MovesInText(key, false) || (!edit->isReadOnly() && EditsText(key));
}

// Up, down and a page up or down step a spin box's value, move a list's or combo box's current item,
// scroll a view.
bool Steps(const QKeyEvent* key)
{
    return WithoutAlt(key) && IsOneOf(key, {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown});
}

bool TextViewKeeps(Qt::TextInteractionFlags flags, const QKeyEvent* key)
{
    if (flags.testFlag(Qt::TextEditable))
        return MovesInText(key, true) || EditsText(key) ||
            (Plain(key) && IsOneOf(key, {Qt::Key_Return, Qt::Key_Enter}));
    // A text to read: it scrolls (arrows, pages, Home and End, Space), selects all and copies; the
    // keyboard moves a cursor in it only where it may select by the keyboard.
    using K = QKeySequence;
    return MatchesAny(key, {K::SelectAll, K::Copy}) ||
        (flags.testFlag(Qt::TextSelectableByKeyboard) && MovesInText(key, true)) ||
        (Plain(key) &&
         IsOneOf(key,
                 {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown,
                  Qt::Key_Space})) ||
        (Modifiers(key) == Qt::NoModifier && IsOneOf(key, {Qt::Key_Home, Qt::Key_End}));
}

bool ComboKeeps(const QComboBox* combo, const QKeyEvent* key)
{
    if (Steps(key) || (Modifiers(key) == Qt::NoModifier && key->key() == Qt::Key_F4) ||
        (Modifiers(key) == Qt::AltModifier && IsOneOf(key, {Qt::Key_Up, Qt::Key_Down})))
        return true;
    if (const QLineEdit* edit = combo->lineEdit())
        return LineEditKeeps(edit, key);
    // A list to choose from: Home and End choose the first and last, Space opens it, a sign typed
    // looks for an item.
    return Types(key) || (Plain(key) && IsOneOf(key, {Qt::Key_Home, Qt::Key_End}));
}

bool ItemViewKeeps(const QAbstractItemView* view, const QKeyEvent* key)
{
    const QAbstractItemView::SelectionMode mode = view->selectionMode();
    if (key->matches(QKeySequence::SelectAll))
        return mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection ||
            mode == QAbstractItemView::ContiguousSelection;
    if (key->matches(QKeySequence::Copy))
        return view->currentIndex().isValid();
    // Moving and selecting; F2 edits the current item; a sign typed looks for an item.
    return (WithoutAlt(key) &&
            IsOneOf(key,
                    {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown,
                     Qt::Key_Home, Qt::Key_End})) ||
        (WithoutAlt(key) && key->key() == Qt::Key_Space) ||
        (Modifiers(key) == Qt::NoModifier && key->key() == Qt::Key_F2 &&
         view->editTriggers().testFlag(QAbstractItemView::EditKeyPressed) &&
         view->currentIndex().flags().testFlag(Qt::ItemIsEditable)) ||
        Types(key);
}

bool SliderKeeps(const QKeyEvent* key)
{
    return Plain(key) &&
        IsOneOf(key,
                {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home,
                 Qt::Key_End});
}

// The control that a widget with the keyboard is part of: a spin box's or combo box's text field
// stands for its box.
const QWidget* ControlOf(const QWidget* focus)
{
    const QWidget* parent = focus->parentWidget();
    if (qobject_cast<const QLineEdit*>(focus) && parent &&
        (qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QComboBox*>(parent)))
        return parent;
    return focus;
}

// The control with the keyboard, when `watched` is it and it lies in a main window or in a floating
// bar or panel of one, where the document's keys reach (a dialog keeps the keys it gives its own
// commands).
QWidget* FocusInDocumentPlace(const QObject* watched)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || watched != focus)
        return nullptr;
    const QWidget* window = focus->window();
    if (!qobject_cast<const QMainWindow*>(window) && !IsFloatingPart(window))
        return nullptr;
    return focus;
}

// Whether the key stays in the control that has the keyboard there.
bool KeptByFocusedControl(const QObject* watched, const QKeyEvent* key)
{
    const QWidget* focus = FocusInDocumentPlace(watched);
    return focus && ControlKeepsKey(focus, key);
}

// The program's second Undo key, pressed in a text that can be changed there, undoes the text's own
// typing where the platform gives the key another meaning (its own Undo keys undo by themselves).
bool UndoneInFocusedControl(const QObject* watched, const QKeyEvent* key)
{
    if (!IsSecondUndoKey(key) || key->matches(QKeySequence::Undo))
        return false;
    QWidget* focus = FocusInDocumentPlace(watched);
    return focus && ControlUndoesOwnTyping(focus);
}

// Whether a menu has the keyboard: a menu (of a menu bar, or a popup menu) or another popup is open,
// or a menu bar took the keyboard (Alt pressed and let go, its menus' letters underlined).
bool MenuHasKeyboard()
{
    return QApplication::activePopupWidget() || qobject_cast<const QMenuBar*>(QApplication::focusWidget());
}

// Whether the menu that has the keyboard takes the key before any command: a key without Ctrl, Alt
// or Meta (a letter, a digit, an arrow, Return, Esc, Space, Del), function keys excepted. The toolkit
// gives such a key to a command bound to a widget and its children (the note editor's single keys)
// or to the whole program while a menu is open, for it looks only at the keyboard focus: that stays
// in the window under a popup menu, and lies on the menu bar that holds the command's own entry
// while a menu of the bar is open from the keyboard. From the menu bar with the keyboard the keys
// would also pass on to the current document (ToPassOn). A menu asks for nothing but its arrows,
// Return and Esc before the commands. The keys that merely hold a modifier down pass, so that Alt
// still leaves the menu bar.
bool MenuTakesKey(const QKeyEvent* key)
{
    const int pressed = key->key();
    if (pressed == 0 || pressed == Qt::Key_unknown || (pressed >= Qt::Key_F1 && pressed <= Qt::Key_F35) ||
        IsOneOf(key,
                {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_AltGr, Qt::Key_Super_L,
                 Qt::Key_Super_R, Qt::Key_Hyper_L, Qt::Key_Hyper_R, Qt::Key_Mode_switch, Qt::Key_CapsLock,
                 Qt::Key_NumLock, Qt::Key_ScrollLock}))
        return false;
    if (Modifiers(key) & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return MenuHasKeyboard();
}

// Where the keyboard was as a menu bar took it (Alt, or a menu opened with Alt and its letter).
QPointer<QWidget>& KeyboardBeforeMenuBar()
{
    static QPointer<QWidget> before;
    return before;
}

// Watches every key of the program (see RouteKeysToCurrentDocument).
class TDocumentKeys final : public QObject {
public:
    TDocumentKeys() : QObject(qApp)
    {
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { Lift({}); });
        connect(qApp, &QApplication::focusChanged, this, [](QWidget* old, QWidget* now) {
            if (qobject_cast<QMenuBar*>(now) && old && !qobject_cast<QMenuBar*>(old) && old->window() == now->window())
                KeyboardBeforeMenuBar() = old;
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Shortcut) {
            CloseOpenMenus();
        } else if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            // The open menu, or the control with the keyboard, takes the key as it is pressed, before
            // any command.
            if (MenuTakesKey(key) || KeptByFocusedControl(watched, key)) {
                Lift({});
                key->accept();
                return true;
            }
            Lift(ToPassOn(key));
        } else if (event->type() == QEvent::KeyPress) {
            if (UndoneInFocusedControl(watched, static_cast<QKeyEvent*>(event)))
                return true;
        } else if (event->type() == QEvent::KeyRelease && !Lifted.empty())
            Lift({});
        return QObject::eventFilter(watched, event);
    }

private:
    // The commands that the key pressed now is to reach, that the toolkit would not reach from where
    // the keyboard is.
    std::vector<QAction*> ToPassOn(const QKeyEvent* event) const
    {
        QWidget* active = QApplication::activeWindow();
        if (!active || QApplication::activePopupWidget())
            return {};
        QWidget* main = active;
        QMdiSubWindow* document = nullptr;
        if (IsFloatingPart(active)) {
            main = active->parentWidget()->window();
            document = SubWindowHolding(active->parentWidget());
            if (document && !CurrentInItsWorkspace(document))
                return {};
        }
        if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal != main)
            return {};
        if (!document)
            document = CurrentSubWindow(main);
        QWidget* focus = QApplication::focusWidget();
        if (!document) {
            // Without a workspace only a floating bar's keys pass on, to the main window it belongs to.
            if (main == active)
                return {};
        } else if (document->isAncestorOf(focus)) {
            return {};
        }
        // Where the keyboard last was in the document window (or the main window); on the document
        // window's frame, in the whole document window.
        QWidget* place = document ? document->focusWidget() : main->focusWidget();
        if (!place)
            place = document ? static_cast<QWidget*>(document) : main;
        const bool wholeDocument = place == document;

        const QList<QKeySequence> keys = PressedKeys(event);
        if (keys.isEmpty())
            return {};
        std::vector<QAction*> reached;
        for (QAction* action : main->findChildren<QAction*>()) {
            if (!action->isEnabled() || !HasKey(action, keys))
                continue;
            // A command that takes the key where the keyboard is keeps it.
            const Qt::ShortcutContext context = OwnContext(action);
            if (ActionReaches(context, action, focus, active, 0))
                return {};
            if (ActionReaches(context, action, place, main, 0, wholeDocument))
                reached.push_back(action);
        }
        return reached;
    }

    // The action's place for its keys, as its window gave it.
    Qt::ShortcutContext OwnContext(const QAction* action) const
    {
        for (const auto& [lifted, context] : Lifted)
            if (lifted == action)
                return context;
        return action->shortcutContext();
    }

    // Gives exactly `actions` the whole program as their keys' place for now; the others get back
    // the place they had.
    void Lift(const std::vector<QAction*>& actions)
    {
        for (auto it = Lifted.begin(); it != Lifted.end();) {
            if (it->first && std::find(actions.begin(), actions.end(), it->first.data()) != actions.end()) {
                ++it;
                continue;
            }
            if (it->first)
                it->first->setShortcutContext(it->second);
            it = Lifted.erase(it);
        }
        for (QAction* action : actions) {
            const bool lifted = std::any_of(Lifted.begin(), Lifted.end(),
                                            [action](const auto& entry) { return entry.first == action; });
            if (lifted)
                continue;
            Lifted.emplace_back(action, action->shortcutContext());
            action->setShortcutContext(Qt::ApplicationShortcut);
        }
    }

    std::vector<std::pair<QPointer<QAction>, Qt::ShortcutContext>> Lifted;
};

} // namespace

void RouteKeysToCurrentDocument()
{
    static QPointer<TDocumentKeys> router;
    if (!router && qApp)
        router = new TDocumentKeys;
}

void CloseOpenMenus()
{
    for (QWidget* popup = QApplication::activePopupWidget(); popup;) {
        popup->close();
        QWidget* next = QApplication::activePopupWidget();
        if (next == popup) // a popup that will not close
            break;
        popup = next;
    }
    auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget());
    if (!bar || QApplication::activePopupWidget())
        return;
    // The bar leaves its keyboard mode as it loses the keyboard.
    QWidget* before = KeyboardBeforeMenuBar();
    if (before && before->window() == bar->window() && before->isVisible() && before->isEnabled())
        before->setFocus(Qt::MenuBarFocusReason);
    else
        bar->clearFocus();
}

bool IsFloatingPart(const QWidget* window)
{
    if (!window || !window->isWindow() || !qobject_cast<const QMainWindow*>(window->parentWidget()))
        return false;
    if (const auto* bar = qobject_cast<const QToolBar*>(window))
        return bar->isFloating();
    if (const auto* dock = qobject_cast<const QDockWidget*>(window))
        return dock->isFloating();
    return false;
}

bool ControlKeepsKey(const QWidget* focus, const QKeyEvent* key)
{
    if (!focus || !key || key->key() == 0 || key->key() == Qt::Key_unknown)
        return false;
    const QWidget* control = ControlOf(focus);
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(control)) {
        if (Steps(key))
            return true;
        const auto* edit = spin->findChild<QLineEdit*>();
        return edit ? LineEditKeeps(edit, key) : MovesInText(key, false);
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return ComboKeeps(combo, key);
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return LineEditKeeps(edit, key);
    if (const auto* text = qobject_cast<const QTextEdit*>(control))
        return TextViewKeeps(text->textInteractionFlags(), key);
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(control))
        return TextViewKeeps(text->textInteractionFlags(), key);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(control))
        return ItemViewKeeps(view, key);
    if (qobject_cast<const QAbstractSlider*>(control))
        return SliderKeeps(key);
    return false;
}

bool ControlUndoesOwnTyping(QWidget* focus)
{
    if (!IsTextEntry(focus))
        return false;
    auto* control = const_cast<QWidget*>(ControlOf(focus));
    QLineEdit* edit = qobject_cast<QLineEdit*>(control);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        edit = spin->findChild<QLineEdit*>();
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        edit = combo->lineEdit();
    if (edit) {
        edit->undo();
        return true;
    }
    if (auto* text = qobject_cast<QTextEdit*>(control)) {
        text->undo();
        return true;
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
        text->undo();
        return true;
    }
    return false;
}

bool IsTextEntry(const QWidget* focus)
{
    if (!focus)
        return false;
    const QWidget* control = ControlOf(focus);
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(control))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->isEditable() && combo->lineEdit() && !combo->lineEdit()->isReadOnly();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return !edit->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(control))
        return text->textInteractionFlags().testFlag(Qt::TextEditable);
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(control))
        return text->textInteractionFlags().testFlag(Qt::TextEditable);
    return false;
}

bool HoldsWithFloatingParts(const QWidget* holder, const QWidget* widget)
{
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (at == holder)
            return true;
        if (at->isWindow() && !IsFloatingPart(at))
            return false;
    }
    return false;
}

bool KeyReachesAction(const QAction* action, const QWidget* focus, const QWidget* active)
{
    return active && ActionReaches(action->shortcutContext(), action, focus, active, 0);
}
