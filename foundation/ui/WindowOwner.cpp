#include "foundation/ui/WindowOwner.h"

#include "foundation/ui/HandBack.h"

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
    KeepHandedBack(window);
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
