#include "foundation/ui/XWindowStates.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QImage>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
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

// The request for a property that lists atoms or windows, and its answer: nothing when the window
// has no such property.
xcb_get_property_cookie_t AskForList(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type)
{
    return xcb_get_property(connection, 0, window, property, type, 0, 1 << 16);
}

std::optional<std::vector<std::uint32_t>> ListOf(xcb_connection_t* connection, xcb_get_property_cookie_t asked)
{
    std::optional<std::vector<std::uint32_t>> list;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, asked, nullptr);
    if (reply && reply->format == 32) {
        const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        list.emplace(items, items + xcb_get_property_value_length(reply) / sizeof(std::uint32_t));
    }
    std::free(reply);
    return list;
}

// The states in the window manager's record of the window.
std::vector<xcb_atom_t> RecordedStates(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    return ListOf(connection, AskForList(connection, window, property, XCB_ATOM_ATOM))
        .value_or(std::vector<xcb_atom_t>{});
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

bool TStackAboveRule::AskNow(const TSeen& seen)
{
    if (!Has || Placing || !seen.Under || !seen.Noted || !seen.OnTop || Asked >= MostAsks)
        return false;
    ++Asked;
    Placing = true;
    return true;
}

#if QT_CONFIG(xcb)
namespace {

// The names of the root window's properties the window manager keeps of its windows, asked of the
// server once for its connection.
struct TRootAtoms {
    xcb_connection_t* Connection = nullptr;
    xcb_atom_t Stacking = XCB_ATOM_NONE, Active = XCB_ATOM_NONE;
};

const TRootAtoms& RootAtoms(xcb_connection_t* connection)
{
    static TRootAtoms atoms;
    if (atoms.Connection != connection)
        atoms = {connection, XAtom(connection, "_NET_CLIENT_LIST_STACKING"), XAtom(connection, "_NET_ACTIVE_WINDOW")};
    return atoms;
}

xcb_window_t RootOf(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Hears of the changes of the window manager's stacking order and of the window it notes the
// keyboard in, from the property changes of the root window in the program's own stream of events.
class TStackingWatch : public QAbstractNativeEventFilter {
public:
    TStackingWatch(xcb_connection_t* connection, std::function<void()> changed,
                   std::function<void(std::uint32_t)> written)
        : Connection(connection), Root(RootOf(connection)), Record(StateAtoms(connection).Record),
          Atoms(RootAtoms(connection)), Changed(std::move(changed)), Written(std::move(written))
    {
        // The toolkit's own choice of the root window's events stays; its property changes are
        // added to it.
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, Root), nullptr);
        if (attributes && !(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
            const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(connection, Root, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(connection);
        }
        std::free(attributes);
        qGuiApp->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        if (change->window != Root) {
            if (change->atom == Record)
                Written(change->window);
            return false;
        }
        if (change->atom != Atoms.Stacking && change->atom != Atoms.Active)
            return false;
        // Looked at from the loop, once for the changes that came together; the event goes on to
        // the toolkit.
        if (!Due) {
            Due = true;
            QMetaObject::invokeMethod(
                qGuiApp,
                [this] {
                    Due = false;
                    Changed();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

    const xcb_connection_t* Connection;

private:
    xcb_window_t Root;
    xcb_atom_t Record;
    TRootAtoms Atoms;
    std::function<void()> Changed;
    std::function<void(std::uint32_t)> Written;
    bool Due = false;
};

} // namespace
#endif

bool StackAboveWindowsOnTop(QWindow* window, const std::vector<QWindow*>& onTop, TStackAboveRule& rule)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = XConnection();
    if (!connection || !window || !window->handle() || !window->isTopLevel() || onTop.empty() || !rule.HasKeyboard())
        return false;
    const TStateAtoms& states = StateAtoms(connection);
    const TRootAtoms& root = RootAtoms(connection);
    if (states.Record == XCB_ATOM_NONE || states.Above == XCB_ATOM_NONE || root.Stacking == XCB_ATOM_NONE ||
        root.Active == XCB_ATOM_NONE)
        return false;
    // The window manager's record of the window, the window it notes the keyboard in and its
    // stacking order of the windows it manages (bottom to top), asked for in this order: a window
    // manager that places the window anew changes the order before it writes the record, so that an
    // order read after the record is no older than it.
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t rootWindow = RootOf(connection);
    const xcb_get_property_cookie_t recordAsked = AskForList(connection, id, states.Record, XCB_ATOM_ATOM);
    const xcb_get_property_cookie_t activeAsked = AskForList(connection, rootWindow, root.Active, XCB_ATOM_WINDOW);
    const xcb_get_property_cookie_t stackingAsked = AskForList(connection, rootWindow, root.Stacking, XCB_ATOM_WINDOW);
    const std::vector<xcb_atom_t> recorded = ListOf(connection, recordAsked).value_or(std::vector<xcb_atom_t>{});
    const std::optional<std::vector<xcb_window_t>> active = ListOf(connection, activeAsked);
    const std::vector<xcb_window_t> stacking = ListOf(connection, stackingAsked).value_or(std::vector<xcb_window_t>{});
    const auto at = std::find(stacking.begin(), stacking.end(), id);
    if (at == stacking.end())
        return false; // not managed yet: looked at again as the order changes
    TStackAboveRule::TSeen seen;
    seen.Under = std::any_of(onTop.begin(), onTop.end(), [&](QWindow* other) {
        return other && other != window && other->handle() &&
            std::find(at + 1, stacking.end(), static_cast<xcb_window_t>(other->winId())) != stacking.end();
    });
    // A window manager that keeps no record of the window with the keyboard notes it wherever it is.
    seen.Noted = !active || (!active->empty() && active->front() == id);
    seen.OnTop = std::find(recorded.begin(), recorded.end(), states.Above) != recorded.end();
    if (!rule.AskNow(seen))
        return false;
    AskToChange(connection, id, states.Record, false, states.Above, states.StaysOnTop);
    AskToChange(connection, id, states.Record, true, states.Above, states.StaysOnTop);
    xcb_flush(connection);
    return true;
#else
    (void)window;
    (void)onTop;
    (void)rule;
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

bool AwaitFramesOfHiddenWindows(std::chrono::milliseconds bound)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = XConnection();
    if (!connection || connection != FramesConnection || NotedFrames.empty())
        return true;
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
        if (frames.empty())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The window manager runs in a process of its own: the X server is asked again a moment later.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
#else
    (void)bound;
    return true;
#endif
}

// ---- pictures the X server shows where a window is uncovered ---------------------------------

#if QT_CONFIG(xcb)
namespace {

// The windows given a picture as their background, on the connection they were given it on. The
// interface thread's alone.
xcb_connection_t* PicturesConnection = nullptr;
std::vector<xcb_window_t> WindowsWithPictures;

// The window's size and depth, when the server keeps its pixels as a QImage of 32 bits a pixel does
// (0xAARRGGBB, the lowest byte first, rows padded to 32 bits): of depth 24 or 32.
struct TPixels {
    int Width = 0, Height = 0;
    std::uint8_t Depth = 0;
};

std::optional<TPixels> PixelsLikeImage(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return std::nullopt;
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(connection, window);
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(connection, window);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, geometryAsked, nullptr);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, attributesAsked, nullptr);
    TPixels pixels;
    if (geometry)
        pixels = {geometry->width, geometry->height, geometry->depth};
    const xcb_visualid_t visual = attributes ? attributes->visual : 0;
    std::free(geometry);
    std::free(attributes);
    if ((pixels.Depth != 24 && pixels.Depth != 32) || pixels.Width <= 0 || pixels.Height <= 0)
        return std::nullopt;
    bool whole = false;
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem; xcb_format_next(&format))
        if (format.data->depth == pixels.Depth)
            whole = format.data->bits_per_pixel == 32 && format.data->scanline_pad == 32;
    if (!whole)
        return std::nullopt;
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen))
        for (auto depths = xcb_screen_allowed_depths_iterator(screen.data); depths.rem; xcb_depth_next(&depths))
            for (auto kind = xcb_depth_visuals_iterator(depths.data); kind.rem; xcb_visualtype_next(&kind))
                if (kind.data->visual_id == visual)
                    return kind.data->red_mask == 0xFF0000 && kind.data->green_mask == 0xFF00 &&
                            kind.data->blue_mask == 0xFF
                        ? std::optional(pixels)
                        : std::nullopt;
    return std::nullopt;
}

} // namespace
#endif

bool ShowPictureWhereExposed(QWindow* window, const QImage& picture)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = XConnection();
    if (!connection || !window || !window->handle() || picture.isNull())
        return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const std::optional<TPixels> kept = PixelsLikeImage(connection, id);
    if (!kept)
        return false;
    const int width = kept->Width, height = kept->Height;
    const std::uint8_t depth = kept->Depth;
    const QImage pixels =
        picture.convertToFormat(depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
            .copy(0, 0, std::min(width, picture.width()), std::min(height, picture.height()));
    if (pixels.isNull() || pixels.bytesPerLine() != pixels.width() * 4)
        return false;
    if (PicturesConnection != connection) {
        PicturesConnection = connection;
        WindowsWithPictures.clear();
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, depth, pixmap, id, std::uint16_t(width), std::uint16_t(height));
    const xcb_gcontext_t context = xcb_generate_id(connection);
    xcb_create_gc(connection, context, pixmap, 0, nullptr);
    // In pieces of whole rows, each within the longest request the server takes.
    constexpr std::size_t requestHead = 24;
    const std::size_t longest = std::size_t(xcb_get_maximum_request_length(connection)) * 4;
    const std::size_t row = std::size_t(pixels.bytesPerLine());
    const int rows = int(std::max<std::size_t>(1, (longest - requestHead) / row));
    for (int y = 0; y < pixels.height(); y += rows) {
        const int count = std::min(rows, pixels.height() - y);
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, context, std::uint16_t(pixels.width()),
                      std::uint16_t(count), 0, std::int16_t(y), 0, depth, std::uint32_t(row * std::size_t(count)),
                      pixels.constScanLine(y));
    }
    xcb_free_gc(connection, context);
    // The window keeps the pixmap for as long as it is its background.
    xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_free_pixmap(connection, pixmap);
    xcb_flush(connection);
    if (std::find(WindowsWithPictures.begin(), WindowsWithPictures.end(), id) == WindowsWithPictures.end())
        WindowsWithPictures.push_back(id);
    return true;
#else
    (void)window;
    (void)picture;
    return false;
#endif
}

void ForgetPicturesShownWhereExposed()
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = XConnection();
    std::vector<xcb_window_t> windows = std::move(WindowsWithPictures);
    WindowsWithPictures.clear();
    if (!connection || connection != PicturesConnection)
        return;
    // A window destroyed since is passed over: its error is taken here, not left to the toolkit.
    std::vector<xcb_void_cookie_t> asked;
    const std::uint32_t none = XCB_BACK_PIXMAP_NONE;
    for (xcb_window_t window : windows)
        asked.push_back(xcb_change_window_attributes_checked(connection, window, XCB_CW_BACK_PIXMAP, &none));
    for (xcb_void_cookie_t request : asked)
        std::free(xcb_request_check(connection, request));
#endif
}

void AwaitXServer()
{
#if QT_CONFIG(xcb)
    if (xcb_connection_t* connection = XConnection())
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
#endif
}

void WatchStackingOrder(std::function<void()> changed, std::function<void(std::uint32_t window)> written)
{
#if QT_CONFIG(xcb)
    static std::unique_ptr<TStackingWatch> watch;
    xcb_connection_t* connection = XConnection();
    if (!connection || (watch && watch->Connection == connection))
        return;
    watch = std::make_unique<TStackingWatch>(connection, std::move(changed), std::move(written));
#else
    (void)changed;
    (void)written;
#endif
}
