#include "foundation/ui/WindowOwner.h"

#include "foundation/ui/HandBack.h"
#include "foundation/ui/ServerWaitInput.h"
#include "foundation/ui/WindowPlace.h"
#include "foundation/ui/XWindowFunctions.h"
#include "foundation/ui/XWindowStates.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QToolBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Whether the window is `outer` or a window shown beside it as its child (the Equalizer opened from
// a dialog), which takes input while `outer` is open modally.
bool IsWithin(const QWidget* window, const QWidget* outer)
{
    for (; window; window = window->parentWidget())
        if (window == outer)
            return true;
    return false;
}

// The widget whose window `window` is (null: none).
QWidget* WidgetOf(const QWindow* window)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window)
            return widget;
    return nullptr;
}

// A bar or panel of a window, floating as a window of its own.
bool IsFloatingPart(const QWidget* window)
{
    return window->isWindow() && (qobject_cast<const QDockWidget*>(window) || qobject_cast<const QToolBar*>(window));
}

// Marks the on-top hint that the rule gave a window (and so takes away again), as against a hint
// that is the window's own (the Equalizer's, Composition Analysis').
constexpr const char* HintOfTheRule = "zarnOnTopByRule";

// Marks a window that its caller readied by the rule for the showing to come (OpenAboveAsker): the
// rule's watch of every showing leaves its owner as the caller chose.
constexpr const char* ReadiedByCaller = "zarnReadiedByCaller";

// Set while the rule gives a window that is being shown its owner: the hiding that a new parent takes
// is no closing.
bool Remaking = false;

// Once the window it watches is closed or hidden, the keyboard goes back to the window that asked for
// it. A window that is not modal (the help window) hands it back as it is closed, before it goes: a
// window manager gives the keyboard to a window of its own choosing when the window that has it goes,
// and may keep it there. (A modal one may refuse to close, and is hidden when answered.)
class THandBack : public QObject {
public:
    explicit THandBack(QWidget* window) : QObject(window) { setObjectName(QStringLiteral("ZarnHandBack")); }
    QPointer<QWidget> Owner;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent() || Remaking)
            return false;
        const auto* window = static_cast<const QWidget*>(watched);
        const bool closed = (event->type() == QEvent::Close && !window->isModal()) ||
            (event->type() == QEvent::Hide && !event->spontaneous()); // not when minimised
        if (closed)
            BringBackAfterBox(Owner);
        return false;
    }
};

// The window the keyboard was last handed back to, until the window system gives the keyboard to a
// window.
QPointer<QWidget> HandedBack;

// A window opened for the user to work in while a modal window was open (GiveKeyboardToNewWindow):
// the keyboard goes there instead of back where it was once no modal window is left.
QPointer<QWidget> KeyboardDue;

// Whether the user works in `holder` with the keyboard in `window`: it is the holder, or a bar or
// panel of the holder floating as a window of its own.
bool WorksIn(const QWidget* window, const QWidget* holder)
{
    return window && (window == holder || (IsFloatingPart(window) && IsWithin(window, holder)));
}

// The keyboard into `widget` within its window: back where it last was there, else on the widget.
void FocusInto(QWidget* widget)
{
    const QWidget* focus = widget->window()->focusWidget();
    if (focus && (focus == widget || widget->isAncestorOf(focus)))
        return;
    if (QWidget* last = widget->focusWidget())
        last->setFocus(Qt::OtherFocusReason);
    else
        widget->setFocus(Qt::OtherFocusReason);
}

// Once the window is hidden, the keyboard goes back to `owner`.
void HandBackTo(QWidget* window, QWidget* owner)
{
    auto* handBack = window->findChild<THandBack*>(QStringLiteral("ZarnHandBack"), Qt::FindDirectChildrenOnly);
    if (!handBack) {
        handBack = new THandBack(window);
        window->installEventFilter(handBack);
    }
    handBack->Owner = owner;
}

} // namespace

void BringBackAfterBox(QWidget* window)
{
    // A window opened for the user while the box was open takes the keyboard in place of the window
    // of its own holder that had it (a floating bar of another document window), once the last
    // modal window is gone.
    if (!QApplication::activeModalWidget()) {
        const QPointer<QWidget> due = std::exchange(KeyboardDue, nullptr);
        if (due && due->isVisible() && WorksIn(window, due->window())) {
            FocusInto(due);
            window = due->window();
        }
    }
    // The window a box had the keyboard from is no longer active once the box is hidden; the
    // program still is until the window system says where the keyboard went.
    if (!window || !window->isVisible() || QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    window->raise();
    window->activateWindow();
    static const bool watching = [] {
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* focus) {
            if (focus)
                HandedBack = nullptr;
        });
        return true;
    }();
    (void)watching;
    HandedBack = window;
    KeepHandedBack(window);
}

void GiveKeyboardToNewWindow(QWidget* widget)
{
    if (!widget || !widget->isVisible())
        return;
    if (QApplication::activeModalWidget()) {
        KeyboardDue = widget;
        return;
    }
    KeyboardDue = nullptr;
    QWidget* holder = widget->window();
    const QWidget* active = QApplication::activeWindow();
    if (!active && HandedBack && HandedBack->isVisible())
        active = HandedBack;
    FocusInto(widget);
    if (active && active != holder && WorksIn(active, holder))
        BringBackAfterBox(holder);
}

QWidget* AskingWindow(QWidget* asker, QWidget* mainWindow)
{
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* active = QApplication::activeWindow();
    if (asker && asker->window()->isVisible() && (!modal || IsWithin(asker->window(), modal))) {
        // A floating bar or panel of the asker's window that has the keyboard: the user works there.
        if (active && active != asker->window() && IsFloatingPart(active) && IsWithin(active, asker->window()))
            return active;
        return asker->window();
    }
    if (!active && HandedBack && HandedBack->isVisible())
        active = HandedBack;
    // Just hidden: the window it belonged to asks.
    while (active && !active->isVisible())
        active = active->parentWidget() ? active->parentWidget()->window() : nullptr;
    // A splash screen is no window to work in: it goes as soon as a modal window shows.
    if (active && active->windowType() != Qt::SplashScreen && (!modal || IsWithin(active, modal)))
        return active;
    return modal ? modal : mainWindow;
}

void BringBackOwners(QWidget* window)
{
    std::vector<QPointer<QWidget>> owners;
    for (QWidget* owner = window; owner->parentWidget();) {
        owner = owner->parentWidget()->window();
        owners.push_back(owner);
    }
    // The outermost first: a window manager brings a dialog back only with the window it belongs to.
    for (auto owner = owners.rbegin(); owner != owners.rend(); ++owner) {
        if (!*owner || !(*owner)->isVisible())
            continue;
        // As the window system has it now: the toolkit hears of a minimise only as the interface turns
        // to its events, and one done while the interface was busy (the user minimised the main
        // window while a file opened, before the progress window came) is news to it.
        const std::optional<bool> onScreen = MinimisedOnScreen((*owner)->windowHandle());
        if (!onScreen.value_or((*owner)->isMinimized()))
            continue;
        if ((*owner)->isMinimized())
            (*owner)->setWindowState((*owner)->windowState() & ~Qt::WindowMinimized);
        else
            AskToBringBack((*owner)->windowHandle());
    }
}

void ShowAsAsked(QWidget* window)
{
    if (!window)
        return;
    BringBackOwners(window);
    // Shown or not: a hidden window keeps the state it had and would come up minimised.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void ShowPartAsAsked(QWidget* part)
{
    if (!part)
        return;
    part->show();
    if (IsFloatingPart(part))
        ShowAsAsked(part);
}

void ShowPartsAsAsked(QMainWindow* window)
{
    const auto watch = [](QWidget* part, QAction* toggle) {
        static constexpr const char* Watched = "zarnShownAsAsked";
        if (part->property(Watched).toBool())
            return;
        part->setProperty(Watched, true);
        QObject::connect(toggle, &QAction::triggered, part, [part](bool shown) {
            if (shown)
                ShowPartAsAsked(part);
        });
    };
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        if (bar->parentWidget() == window)
            watch(bar, bar->toggleViewAction());
    for (QDockWidget* panel : window->findChildren<QDockWidget*>())
        if (panel->parentWidget() == window)
            watch(panel, panel->toggleViewAction());
}

bool OtherWindowStaysOnTop(const QWidget* window)
{
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other->isVisible() && other->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
            other->windowType() != Qt::SplashScreen && !IsWithin(other, window))
            return true;
    return false;
}

void KeepAboveWindowsOnTop(QWidget* window)
{
    const bool own =
        window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) && !window->property(HintOfTheRule).toBool();
    if (own)
        return;
    const bool wanted = OtherWindowStaysOnTop(window);
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == wanted)
        return;
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, wanted);
    if (window->isVisible() && window->windowHandle()) {
        // A window being shown or on the screen is told as it stands: made anew it would be hidden,
        // and a modal dialog hidden ends its loop.
        window->overrideWindowFlags(flags);
        window->windowHandle()->setFlags(flags);
        AskForWindowFunctions(window->windowHandle()); // the toolkit wrote its own hint anew
    } else {
        window->setWindowFlags(flags);
    }
    window->setProperty(HintOfTheRule, wanted);
}

QWidget* OpenAboveAsker(QWidget* window, QWidget* asker, QWidget* mainWindow)
{
    QWidget* owner = AskingWindow(asker, mainWindow);
    // Never its own owner: asked again from itself (Help from the help window), it stays where it is.
    if (owner && IsWithin(owner, window))
        owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (window->parentWidget() != owner) {
        const bool shown = window->isVisible();
        const QRect place = window->geometry();
        // A new parent takes the flags given with it: a dialog stays a dialog, a window a window.
        window->setParent(owner, window->windowFlags());
        // A window on the screen stays where it stands.
        if (shown) {
            window->setGeometry(place);
            window->show();
        }
    }
    KeepAboveWindowsOnTop(window);
    HandBackTo(window, owner);
    // Shown later: its owner is the one chosen here.
    if (!window->isVisible())
        window->setProperty(ReadiedByCaller, true);
    return owner;
}

namespace {

// Whether the rule is the window's to follow: a dialog, box or form of the program (a dialog or tool
// window). Not the main window and the program's other windows of their own, a splash screen, a menu,
// a popup or a tooltip, the floating bars and panels (they belong to their window), nor a window that
// stays on top by its own hint (the Equalizer, Composition Analysis): those stand where they are.
bool FollowsTheRule(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Dialog && type != Qt::Sheet && type != Qt::Tool)
        return false;
    if (IsFloatingPart(window))
        return false;
    return !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) || window->property(HintOfTheRule).toBool();
}

// Whether the windows `window` belongs to come back from minimised as the program shows it: a dialog,
// box, form or window of the program's, not a menu, popup, tooltip or splash screen, nor a bar or
// panel floating beside its window (the toolkit shows those again with it).
bool ComesWithOwners(const QWidget* window)
{
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return window->parentWidget() && !IsFloatingPart(window);
    default:
        return false;
    }
}

bool StaysOnTop(const QWidget* window)
{
    return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) && window->windowType() != Qt::SplashScreen;
}

// The rule, for every window of the program as it is shown: a window that its caller did not ready
// (OpenAboveAsker) is readied before it reaches the screen; the windows it belongs to come back from
// minimised with it; a dialog keeps room for its title (KeepRoomForTitle); its frame offers what its
// flags ask for (AskForWindowFunctions); and a modal window stays above a window that stays on top
// and is shown beside it. A window given to an owner that was not its
// parent goes back to its parent once hidden (or once that owner is hidden), so that it lives as long as its maker
// meant it to.
class TWindowRule : public QObject {
public:
    explicit TWindowRule(std::function<QWidget*()> mainWindow) : QObject(qApp), MainWindow(std::move(mainWindow))
    {
        setObjectName(QStringLiteral("ZarnWindowRule"));
        qApp->installEventFilter(this);
        const QPointer<TWindowRule> rule(this);
        WatchStackingOrder(
            [rule] {
                if (rule)
                    rule->LookAgainAtFront();
            },
            [rule](std::uint32_t window) {
                if (rule && rule->Front && rule->Front->winId() == window)
                    rule->FrontRule.RecordWritten();
            });
    }

    std::function<QWidget*()> MainWindow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched->isWindowType()) {
            KeepStates(static_cast<QWindow*>(watched), event);
            if (event->type() == QEvent::Show && !event->spontaneous()) {
                auto* window = static_cast<QWindow*>(watched);
                // Before the window manager has it: what its frame offers, as the window's flags ask.
                AskForWindowFunctions(window);
                // Once the window has done what it does as it shows (a form that starts its devices), and before it
                // keeps the other windows from their input: the input of a wait for a sound server just before.
                if (window->isModal())
                    EndServerWaitFreeze(WidgetOf(window));
            }
            return false;
        }
        if (Busy || !watched->isWidgetType() || event->spontaneous())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow())
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // A dialog's title bar shows its whole title, however little its controls need.
            if ((window->windowType() == Qt::Dialog || window->windowType() == Qt::Sheet) &&
                !window->windowFlags().testFlag(Qt::FramelessWindowHint))
                KeepRoomForTitle(window);
            // Before the window system has it: a window hidden while minimised would come up so.
            // The main window keeps the state it starts in.
            if (window->isMinimized() && (!MainWindow || window != MainWindow()))
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            if (FollowsTheRule(window) && Ready(window))
                return true;
            if (ComesWithOwners(window))
                BringBackOwners(window);
            if (StaysOnTop(window))
                KeepModalWindowsAbove(window);
            break;
        case QEvent::HideToParent:
            GiveBack(window);
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The window that asks for `window`, which is being shown. Without a window that has the keyboard
    // (the program has none), a window stays with its parent.
    QWidget* OwnerOf(QWidget* window) const
    {
        QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        QWidget* owner = AskingWindow();
        if (!owner)
            owner = parent ? parent : (MainWindow ? MainWindow() : nullptr);
        if (owner && IsWithin(owner, window))
            return parent;
        return owner;
    }

    // Readies a window as it is shown, before the window system has it. True when it was shown anew
    // under its owner (the showing under way is then done).
    bool Ready(QWidget* window)
    {
        if (window->property(ReadiedByCaller).toBool()) {
            window->setProperty(ReadiedByCaller, false);
            KeepAboveWindowsOnTop(window);
            return false;
        }
        QWidget* owner = OwnerOf(window);
        QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        if (!owner || owner == parent) {
            KeepAboveWindowsOnTop(window);
            HandBackTo(window, parent);
            return false;
        }
        // Not yet on the screen: made anew under its owner, it is shown there.
        Busy = Remaking = true;
        Lent.push_back({window, window->parentWidget(), owner});
        window->setParent(owner, window->windowFlags());
        Remaking = false;
        KeepAboveWindowsOnTop(window);
        HandBackTo(window, owner);
        BringBackOwners(window);
        window->show();
        Busy = false;
        return true;
    }

    // A window shown by the program has the states it asked for (on top, modal) once it is on the
    // screen, however quickly it was shown again after being hidden (AskAgainForLostStates); and
    // one that stays on top by the rule stands above the other windows that stay on top while it
    // has the keyboard, however late the window manager came to it (KeepAboveOthersOnTop).
    void KeepStates(QWindow* window, QEvent* event)
    {
        static constexpr const char* AwaitsScreen = "zarnStatesAwaitScreen";
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            window->setProperty(AwaitsScreen, true);
        } else if (event->type() == QEvent::Expose && window->isExposed() && window->property(AwaitsScreen).toBool()) {
            window->setProperty(AwaitsScreen, false);
            AskAgainForLostStates(window);
        } else if (event->type() == QEvent::FocusIn) {
            KeepAboveOthersOnTop(window);
        } else if (event->type() == QEvent::FocusOut && window == Front) {
            FrontRule.LostKeyboard();
        }
    }

    // A window that stays on top by the rule (a box, form or dialog opened while a window of the
    // program stays on top), or a modal one that stays on top by its own hint, as it takes the
    // keyboard: the window manager may have put it under a window that stays on top (one that had
    // the keyboard as it came), where raising it does not reach, and may do so later still. While it
    // has the keyboard it is looked at again at every change of the stacking order, and placed anew
    // above those that are not its own (StackAboveWindowsOnTop).
    void KeepAboveOthersOnTop(QWindow* window)
    {
        Front = window;
        FrontRule.TookKeyboard();
        LookAgainAtFront();
    }

    // Looks at the window that took the keyboard, while it keeps it and stays on top by the rule.
    void LookAgainAtFront()
    {
        if (!Front || !FrontRule.HasKeyboard())
            return;
        const auto widgets = QApplication::topLevelWidgets();
        const auto found = std::find_if(widgets.begin(), widgets.end(),
                                        [this](const QWidget* widget) { return widget->windowHandle() == Front; });
        const QWidget* front = found == widgets.end() ? nullptr : *found;
        if (!front || !front->isVisible() || QGuiApplication::focusWindow() != Front || !StaysOnTop(front) ||
            !(front->property(HintOfTheRule).toBool() || front->isModal())) {
            FrontRule.LostKeyboard();
            return;
        }
        std::vector<QWindow*> others;
        for (const QWidget* other : widgets)
            if (other != front && other->isVisible() && StaysOnTop(other) && !IsWithin(other, front) &&
                other->windowHandle())
                others.push_back(other->windowHandle());
        StackAboveWindowsOnTop(Front, others, FrontRule);
    }

    // A window lent to an owner goes back to its parent once hidden; one that an owner being hidden
    // still holds on the screen goes back and stays shown.
    void GiveBack(QWidget* hidden)
    {
        std::erase_if(Lent, [](const TLent& lent) { return !lent.Window; });
        std::vector<TLent> back;
        std::erase_if(Lent, [hidden, &back](const TLent& lent) {
            const bool due = lent.Window == hidden || (lent.Owner == hidden && lent.Window->parentWidget() == hidden);
            if (due)
                back.push_back(lent);
            return due;
        });
        for (const TLent& lent : back) {
            if (lent.Window->parentWidget() != lent.Owner)
                continue; // given another owner since
            const bool shown = lent.Window->isVisible();
            const QRect place = lent.Window->geometry();
            Busy = Remaking = true;
            lent.Window->setParent(lent.Origin, lent.Window->windowFlags());
            if (shown) {
                lent.Window->setGeometry(place);
                lent.Window->show();
            }
            Busy = Remaking = false;
        }
    }

    // A modal window stays above a window that stays on top and is shown beside it (not its own, nor
    // the one it belongs to): it takes the hint too, and is raised once that window is on the screen.
    void KeepModalWindowsAbove(QWidget* onTop)
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window == onTop || !window->isVisible() || !window->isModal() || IsWithin(onTop, window) ||
                IsWithin(window, onTop))
                continue;
            KeepAboveWindowsOnTop(window);
            QMetaObject::invokeMethod(
                window,
                [modal = QPointer<QWidget>(window)] {
                    if (modal && modal->isVisible() && modal == QApplication::activeModalWidget()) {
                        modal->raise();
                        if (QGuiApplication::applicationState() == Qt::ApplicationActive)
                            modal->activateWindow();
                    }
                },
                Qt::QueuedConnection);
        }
    }

    struct TLent {
        QPointer<QWidget> Window, Origin, Owner;
    };
    std::vector<TLent> Lent;
    bool Busy = false;
    // The window kept above the windows that stay on top while it has the keyboard, and when the
    // window manager is asked to place it anew.
    QPointer<QWindow> Front;
    TStackAboveRule FrontRule;
};

} // namespace

void InstallWindowRule(std::function<QWidget*()> mainWindow)
{
    static QPointer<TWindowRule> rule;
    if (!rule)
        rule = new TWindowRule(std::move(mainWindow));
    else
        rule->MainWindow = std::move(mainWindow);
}
