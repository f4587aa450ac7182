#include "foundation/ui/HandBack.h"

#include "foundation/ui/XWindowStates.h"

#include <QAbstractNativeEventFilter>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <optional>

#if QT_CONFIG(xcb)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#endif

void THandBackRule::HandedBack(Clock::time_point now)
{
    Armed = true;
    Came = false;
    PressedSince = false;
    Until = now + Span;
}

void THandBackRule::Arrived(Clock::time_point now)
{
    if (!Holds(now) || Came)
        return;
    Came = true;
    Until = now + Span;
}

void THandBackRule::Pressed()
{
    if (Armed)
        PressedSince = true;
}

bool THandBackRule::UndoMove(Clock::time_point now, TPointer pointer)
{
    // A press since the hand-back on the window the keyboard went to is the user's click, held or
    // already let go.
    const bool users = pointer.HeldOn || (pointer.PressedOn && PressedSince);
    const bool undo = Holds(now) && !users;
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
    if (xcb_connection_t* connection = XConnection()) {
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

#if QT_CONFIG(xcb)
// Hears of every pointer button press on the X server, wherever it goes, from the input extension's
// raw events on the root window: a press on a window manager's frame reaches the window manager
// alone, and a quick tap there is over before the window manager moves the keyboard. The raw
// events come in the stream of the program's own connection, so a press is heard before the move
// of the keyboard that it caused. They reach no window and are taken out of the stream here.
class TRawPresses : public QAbstractNativeEventFilter {
public:
    explicit TRawPresses(std::function<void()> pressed) : Heard(std::move(pressed))
    {
        xcb_connection_t* connection = XConnection();
        if (!connection)
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        static constexpr char name[] = "XInputExtension";
        xcb_query_extension_reply_t* reply =
            xcb_query_extension_reply(connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr);
        if (!screen || !reply)
            return;
        const bool present = reply->present;
        const std::uint8_t major = reply->major_opcode;
        std::free(reply);
        if (!present)
            return;
        // XISelectEvents on the root window: the raw button presses of every master device. The
        // toolkit's own choice of events on the root is made for all devices, and stays.
        constexpr std::uint8_t selectEvents = 46;
        constexpr std::uint16_t allMasterDevices = 1;
        constexpr unsigned rawButtonPress = 15;
        struct TRequest {
            std::uint8_t Major, Minor;
            std::uint16_t Length;
            std::uint32_t Window;
            std::uint16_t Masks, Pad;
            std::uint16_t Device, MaskLength;
            std::uint8_t Mask[4];
        } request{major, selectEvents, sizeof(TRequest) / 4, screen->root, 1, 0, allMasterDevices, 1, {}};
        static_assert(sizeof(TRequest) == 20);
        request.Mask[rawButtonPress / 8] = std::uint8_t(1U << (rawButtonPress % 8));
        iovec parts[3] = {};
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof request;
        const xcb_protocol_request_t info{1, nullptr, 0, 1};
        if (xcb_send_request(connection, XCB_REQUEST_RAW, parts + 2, &info) == 0)
            return;
        xcb_flush(connection);
        Extension = major;
        qGuiApp->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (!Extension || type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            return false;
        const auto* generic = static_cast<const xcb_ge_generic_event_t*>(message);
        if (generic->extension != *Extension || generic->event_type != 15) // a raw button press
            return false;
        // The button, after the event's type, device and time: the wheel's steps (4 to 7) are no
        // clicks.
        std::uint32_t button = 0;
        std::memcpy(&button, static_cast<const char*>(message) + 16, sizeof button);
        if (button < 4 || button > 7)
            Heard();
        return true;
    }

private:
    std::function<void()> Heard;
    std::optional<std::uint8_t> Extension;
};
#endif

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

    void Pressed(QPoint at)
    {
        PressedAt = at;
        Rule.Pressed();
    }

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
#if QT_CONFIG(xcb)
        Presses = std::make_unique<TRawPresses>([this] { Pressed(QCursor::pos()); });
#endif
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
            THandBackRule::TPointer pointer;
            pointer.HeldOn = Senses.PressedOn ? Senses.PressedOn(focus) : PointerPressedOn(focus);
            pointer.PressedOn = PressedAt && focus->frameGeometry().contains(*PressedAt);
            if (!Rule.UndoMove(Now(), pointer)) {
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
    // Where the last press the window system told of went down.
    std::optional<QPoint> PressedAt;
#if QT_CONFIG(xcb)
    std::unique_ptr<TRawPresses> Presses;
#endif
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

void HandBackPointerPressed(QPoint at)
{
    TKeepHandedBack::Instance().Pressed(at);
}
