#include "foundation/ui/HandBack.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>
#endif

void THandBackRule::HandedBack(Clock::time_point now)
{
    Armed = true;
    Came = false;
    Until = now + Span;
}

void THandBackRule::Arrived(Clock::time_point now)
{
    if (!Holds(now) || Came)
        return;
    Came = true;
    Until = now + Span;
}

bool THandBackRule::UndoMove(Clock::time_point now, bool pressedOn)
{
    const bool undo = Holds(now) && !pressedOn;
    Armed = false; // once: a window manager that insists wins
    return undo;
}

namespace {

// Whether a pointer button is down now. The program's own record knows only the presses that
// reached it; the window system is asked for those on a frame, which go to the window manager.
bool PointerButtonsDown()
{
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        return true;
#if QT_CONFIG(xcb)
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        // The offscreen platform answers too, without a connection.
        xcb_connection_t* connection = x11->connection();
        if (!connection || xcb_connection_has_error(connection))
            return false;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        if (!screen)
            return false;
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr);
        if (!reply)
            return false;
        constexpr unsigned buttons =
            XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
        const bool down = (reply->mask & buttons) != 0;
        std::free(reply);
        return down;
    }
#endif
    return false;
}

bool PointerPressedOn(const QWindow* window)
{
    return window && window->frameGeometry().contains(QCursor::pos(window->screen())) && PointerButtonsDown();
}

// Whether the window belongs to the program's window shown as `handle`: is that window, or one shown
// beside it as its child, at any depth.
bool BelongsTo(const QWidget* window, const QWindow* handle)
{
    for (; window; window = window->parentWidget())
        if (window->isWindow() && window->windowHandle() == handle)
            return true;
    return false;
}

// The program's window that an event went to.
const QWindow* WindowOf(const QObject* receiver)
{
    if (const auto* window = qobject_cast<const QWindow*>(receiver))
        return window;
    if (const auto* widget = qobject_cast<const QWidget*>(receiver))
        return widget->window()->windowHandle();
    return nullptr;
}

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
        MovedFrom = nullptr;
        Rule.HandedBack(Now());
    }

    bool Held() { return Window && Rule.Holds(Now()); }

    THandBackSenses Senses;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
            // The click that made the window manager move the keyboard, let through after the move
            // was undone: the keyboard goes where the user clicked.
            if (QPointer<QWindow> clicked = MovedFrom) {
                MovedFrom = nullptr;
                if (WindowOf(receiver) == clicked)
                    clicked->requestActivate();
            }
            [[fallthrough]];
        case QEvent::KeyPress:
        case QEvent::Wheel:
            Stop();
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
            if (!Window)
                return;
            if (Window->windowHandle() == focus) {
                Rule.Arrived(Now());
                return;
            }
            // The keyboard went to another program, or to a window of the program's that has
            // nothing to do with the one it was handed back to.
            if (!focus || !Window->isVisible() || !BelongsTo(Window, focus)) {
                Stop();
                return;
            }
            const bool pressed = Senses.PressedOn ? Senses.PressedOn(focus) : PointerPressedOn(focus);
            if (!Rule.UndoMove(Now(), pressed)) {
                Stop();
                return;
            }
            MovedFrom = focus;
            QPointer<QWidget> window = Window;
            Window = nullptr;
            window->raise();
            window->activateWindow();
        });
    }

    THandBackRule::Clock::time_point Now() const { return Senses.Now ? Senses.Now() : THandBackRule::Clock::now(); }

    void Stop()
    {
        Rule.End();
        Window = nullptr;
    }

    THandBackRule Rule;
    QPointer<QWidget> Window;
    // The window the keyboard was taken back from, until a click reaches the program.
    QPointer<QWindow> MovedFrom;
};

} // namespace

void KeepHandedBack(QWidget* window)
{
    TKeepHandedBack::Instance().Keep(window);
}

bool HandBackHeld()
{
    return TKeepHandedBack::Instance().Held();
}

void SetHandBackSenses(THandBackSenses senses)
{
    TKeepHandedBack::Instance().Senses = std::move(senses);
}
