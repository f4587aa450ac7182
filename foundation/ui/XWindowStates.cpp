#include "foundation/ui/XWindowStates.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

xcb_connection_t* XConnection()
{
#if QT_CONFIG(xcb)
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        // The offscreen platform answers too, without a connection.
        xcb_connection_t* connection = x11->connection();
        if (connection && !xcb_connection_has_error(connection))
            return connection;
    }
#endif
    return nullptr;
}

std::uint32_t XAtom(xcb_connection_t* connection, const char* name)
{
#if QT_CONFIG(xcb)
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
#else
    return 0;
#endif
}

#if QT_CONFIG(xcb)
namespace {

// The names of the record and of the states, asked of the server once for its connection.
struct TStateAtoms {
    xcb_connection_t* Connection = nullptr;
    xcb_atom_t Record = XCB_ATOM_NONE, Above = XCB_ATOM_NONE, StaysOnTop = XCB_ATOM_NONE, Modal = XCB_ATOM_NONE,
               Hidden = XCB_ATOM_NONE, WmState = XCB_ATOM_NONE;
};

const TStateAtoms& StateAtoms(xcb_connection_t* connection)
{
    static TStateAtoms atoms;
    if (atoms.Connection != connection)
        atoms = {connection, XAtom(connection, "_NET_WM_STATE"), XAtom(connection, "_NET_WM_STATE_ABOVE"),
                 // the older name of the state, which the toolkit asks for beside the standard one
                 XAtom(connection, "_NET_WM_STATE_STAYS_ON_TOP"), XAtom(connection, "_NET_WM_STATE_MODAL"),
                 XAtom(connection, "_NET_WM_STATE_HIDDEN"), XAtom(connection, "WM_STATE")};
    return atoms;
}

// The states in the window manager's record of the window.
std::vector<xcb_atom_t> RecordedStates(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    std::vector<xcb_atom_t> states;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        states.assign(atoms, atoms + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
    }
    std::free(reply);
    return states;
}

// The request a client makes of the window manager to add states to a window it manages, or to
// take them away.
void AskToChange(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, bool add, xcb_atom_t first,
                 xcb_atom_t second)
{
    constexpr std::uint32_t fromApplication = 1;
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = property;
    message.data.data32[0] = add ? 1 : 0;
    message.data.data32[1] = first;
    message.data.data32[2] = second;
    message.data.data32[3] = fromApplication;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

void AskToAdd(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t first,
              xcb_atom_t second)
{
    AskToChange(connection, window, property, true, first, second);
}

} // namespace
#endif

bool AskAgainForLostStates(QWindow* window)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = XConnection();
    if (!connection || !window || !window->handle() || !window->isTopLevel() ||
        window->flags().testFlag(Qt::X11BypassWindowManagerHint) || window->type() == Qt::Popup ||
        window->type() == Qt::ToolTip)
        return false; // no window manager keeps a record of it
    const bool onTop = window->flags().testFlag(Qt::WindowStaysOnTopHint);
    const bool modal = window->modality() != Qt::NonModal;
    if (!onTop && !modal)
        return false;
    const TStateAtoms& atoms = StateAtoms(connection);
    if (atoms.Record == XCB_ATOM_NONE)
        return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const std::vector<xcb_atom_t> recorded = RecordedStates(connection, id, atoms.Record);
    const auto lacks = [&recorded](xcb_atom_t state) {
        return state != XCB_ATOM_NONE && std::find(recorded.begin(), recorded.end(), state) == recorded.end();
    };
    bool asked = false;
    if (onTop && lacks(atoms.Above)) {
        AskToAdd(connection, id, atoms.Record, atoms.Above, atoms.StaysOnTop);
        asked = true;
    }
    if (modal && lacks(atoms.Modal)) {
        AskToAdd(connection, id, atoms.Record, atoms.Modal, XCB_ATOM_NONE);
        asked = true;
    }
    if (asked)
        xcb_flush(connection);
    return asked;
#else
    (void)window;
    return false;
#endif
}

// ---- a window with the keyboard above the windows that stay on top ----------------------------

bool StackAboveWindowsOnTop(QWindow* window, const std::vector<QWindow*>& onTop)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = XConnection();
    if (!connection || !window || !window->handle() || !window->isTopLevel() || onTop.empty())
        return false;
    const TStateAtoms& atoms = StateAtoms(connection);
    static xcb_connection_t* asked = nullptr;
    static xcb_atom_t stackingAtom = XCB_ATOM_NONE;
    if (asked != connection) {
        asked = connection;
        stackingAtom = XAtom(connection, "_NET_CLIENT_LIST_STACKING");
    }
    if (atoms.Record == XCB_ATOM_NONE || atoms.Above == XCB_ATOM_NONE || stackingAtom == XCB_ATOM_NONE)
        return false;
    // The window manager's stacking order of the windows it manages, bottom to top.
    std::vector<xcb_window_t> stacking;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screen->root, stackingAtom, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr);
    if (reply && reply->format == 32) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        stacking.assign(ids, ids + xcb_get_property_value_length(reply) / sizeof(xcb_window_t));
    }
    std::free(reply);
    const auto id = static_cast<xcb_window_t>(window->winId());
    const auto at = std::find(stacking.begin(), stacking.end(), id);
    if (at == stacking.end())
        return false; // not managed (yet)
    const bool under = std::any_of(onTop.begin(), onTop.end(), [&](QWindow* other) {
        return other && other != window && other->handle() &&
            std::find(at + 1, stacking.end(), static_cast<xcb_window_t>(other->winId())) != stacking.end();
    });
    if (!under)
        return false;
    AskToChange(connection, id, atoms.Record, false, atoms.Above, atoms.StaysOnTop);
    AskToChange(connection, id, atoms.Record, true, atoms.Above, atoms.StaysOnTop);
    xcb_flush(connection);
    return true;
#else
    (void)window;
    (void)onTop;
    return false;
#endif
}

// ---- minimised, as the window manager has it now ---------------------------------------------

std::optional<bool> MinimisedOnScreen(QWindow* window)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = XConnection();
    if (!connection || !window || !window->handle() || !window->isTopLevel() || !window->isVisible())
        return std::nullopt;
    const TStateAtoms& atoms = StateAtoms(connection);
    if (atoms.WmState == XCB_ATOM_NONE)
        return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window->winId());
    // ICCCM: the first field of WM_STATE is the state (1 normal, 3 iconic; 0 withdrawn).
    constexpr std::uint32_t iconic = 3;
    std::optional<bool> minimised;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, atoms.WmState, atoms.WmState, 0, 2), nullptr);
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        const std::uint32_t state = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        if (state != 0)
            minimised = state == iconic;
    }
    std::free(reply);
    if (atoms.Record != XCB_ATOM_NONE && atoms.Hidden != XCB_ATOM_NONE) {
        const std::vector<xcb_atom_t> recorded = RecordedStates(connection, id, atoms.Record);
        if (std::find(recorded.begin(), recorded.end(), atoms.Hidden) != recorded.end())
            minimised = true;
    }
    return minimised;
#else
    (void)window;
    return std::nullopt;
#endif
}

bool AskToBringBack(QWindow* window)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = XConnection();
    if (!connection || !window || !window->handle() || !window->isTopLevel())
        return false;
    // ICCCM: a client brings its iconic window back to the normal state by mapping it (as the
    // toolkit does when its own record says minimised).
    xcb_map_window(connection, static_cast<xcb_window_t>(window->winId()));
    xcb_flush(connection);
    return true;
#else
    (void)window;
    return false;
#endif
}

// ---- the frames of hidden windows ------------------------------------------------------------

#if QT_CONFIG(xcb)
namespace {

struct TNotedFrame {
    xcb_window_t Frame;
    std::chrono::steady_clock::time_point Noted;
};

// The frames noted, on the connection they were noted on. The interface thread's alone.
xcb_connection_t* FramesConnection = nullptr;
std::vector<TNotedFrame> NotedFrames;

} // namespace
#endif

void NoteFrameOfHidingWindow(QWindow* window)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = XConnection();
    if (!connection || !window || !window->handle() || !window->isTopLevel() ||
        window->flags().testFlag(Qt::X11BypassWindowManagerHint) || window->type() == Qt::Popup ||
        window->type() == Qt::ToolTip)
        return; // no window manager frames it
    const auto now = std::chrono::steady_clock::now();
    if (FramesConnection != connection) {
        FramesConnection = connection;
        NotedFrames.clear();
    }
    // Noted a minute ago and never waited for: long gone, or kept by a window manager that keeps it.
    std::erase_if(NotedFrames, [now](const TNotedFrame& noted) { return now - noted.Noted > std::chrono::minutes(1); });
    // The window's outermost window below the root: its frame, when it is not the window itself.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_window_t top = id;
    for (;;) {
        xcb_generic_error_t* error = nullptr;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, top), &error);
        const xcb_window_t parent = tree ? tree->parent : xcb_window_t{XCB_NONE};
        std::free(tree);
        std::free(error);
        if (parent == XCB_NONE)
            return;
        if (parent == root)
            break;
        top = parent;
    }
    if (top != id)
        NotedFrames.push_back({top, now});
#else
    (void)window;
#endif
}

void AwaitFramesOfHiddenWindows(std::chrono::milliseconds bound)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = XConnection();
    if (!connection || connection != FramesConnection || NotedFrames.empty())
        return;
    std::vector<xcb_window_t> frames;
    for (const TNotedFrame& noted : NotedFrames)
        frames.push_back(noted.Frame);
    NotedFrames.clear();
    // Until every frame is off the screen (unmapped or destroyed), or the time is up.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        std::vector<xcb_get_window_attributes_cookie_t> asked;
        for (xcb_window_t frame : frames)
            asked.push_back(xcb_get_window_attributes(connection, frame));
        std::vector<xcb_window_t> shown;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            xcb_generic_error_t* error = nullptr; // a frame destroyed
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(connection, asked[i], &error);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                shown.push_back(frames[i]);
            std::free(attributes);
            std::free(error);
        }
        frames = std::move(shown);
        if (frames.empty() || std::chrono::steady_clock::now() >= deadline)
            return;
        // The window manager runs in a process of its own: the X server is asked again a moment later.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
#else
    (void)bound;
#endif
}

void AwaitXServer()
{
#if QT_CONFIG(xcb)
    if (xcb_connection_t* connection = XConnection())
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
#endif
}
