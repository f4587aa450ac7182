#include "foundation/ui/WindowOwner.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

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

// Marks the on-top hint that the rule gave a window (and so takes away again), as against a hint
// that is the window's own (the Equalizer's, Composition Analysis').
constexpr const char* HintOfTheRule = "zarnOnTopByRule";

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
        if (watched != parent())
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

// Whether the window belongs to the program's window shown as `handle`: is that window, or one shown
// beside it as its child, at any depth.
bool BelongsTo(const QWidget* window, const QWindow* handle)
{
    for (; window; window = window->parentWidget())
        if (window->isWindow() && window->windowHandle() == handle)
            return true;
    return false;
}

// A window manager gives the keyboard to a window of its own choosing when the window that had it
// goes, and may do so after it gave it to the window the program handed it back to: it then lands on
// a window that one belongs to (the dialog it was opened from, the main window). Until the user types
// or clicks, or the keyboard goes to another program or to another window, such a move is undone, a
// few times at most (a window manager that insists wins).
class TKeepHandedBack : public QObject {
public:
    static TKeepHandedBack& Instance()
    {
        static auto* keeper = new TKeepHandedBack(qApp);
        return *keeper;
    }

    void Keep(QWidget* window)
    {
        Window = window;
        Undone = 0;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::Wheel:
            Window = nullptr;
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit TKeepHandedBack(QObject* parent) : QObject(parent)
    {
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
            if (!Window || Window->windowHandle() == focus)
                return;
            if (!focus || !Window->isVisible()) { // the keyboard went to another program
                Window = nullptr;
                return;
            }
            if (!BelongsTo(Window, focus) || ++Undone > MostUndone) {
                Window = nullptr;
                return;
            }
            Window->raise();
            Window->activateWindow();
        });
    }

    static constexpr int MostUndone = 3;
    QPointer<QWidget> Window;
    int Undone = 0;
};

} // namespace

void BringBackAfterBox(QWidget* window)
{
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
    TKeepHandedBack::Instance().Keep(window);
}

QWidget* AskingWindow(QWidget* asker, QWidget* mainWindow)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (asker && asker->window()->isVisible() && (!modal || IsWithin(asker->window(), modal)))
        return asker->window();
    QWidget* active = QApplication::activeWindow();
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
    const bool shown = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, wanted); // hides a shown window
    window->setProperty(HintOfTheRule, wanted);
    if (shown)
        window->show();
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
    auto* handBack = window->findChild<THandBack*>(QStringLiteral("ZarnHandBack"), Qt::FindDirectChildrenOnly);
    if (!handBack) {
        handBack = new THandBack(window);
        window->installEventFilter(handBack);
    }
    handBack->Owner = owner;
    return owner;
}
