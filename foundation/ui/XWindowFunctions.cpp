/*
 * Turns a window's flags into the functions field of its window manager hint. The flags are first
 * judged without touching the X server; when they call for a hint of their own, the one already on
 * the window is read, changed in a copy and written back if the copy differs. The fields not
 * changed thus keep what the toolkit put there.
 */
#include "foundation/ui/XWindowFunctions.h"

#include "foundation/ui/XWindowStates.h"

#include <QWindow>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

std::optional<TWindowFunctions> AskedWindowFunctions(Qt::WindowFlags flags)
{
    // The type is compared as a whole under the mask, since the window types share bits: a popup
    // or tool tip also carries the bit of Qt::Window, yet ends in the default case.
    switch (flags & Qt::WindowType_Mask) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        break;
    default:
        return std::nullopt;
    }
    if (flags.testFlag(Qt::FramelessWindowHint))
        return std::nullopt;
    const bool fixed = flags.testFlag(Qt::MSWindowsFixedSizeDialogHint);
    const bool noButtons = flags.testFlag(Qt::CustomizeWindowHint) &&
        !(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint));
    if (!fixed && !noButtons)
        return std::nullopt;
    TWindowFunctions functions;
    functions.Resize = !fixed;
    functions.Minimise = flags.testFlag(Qt::WindowMinimizeButtonHint);
    functions.Maximise = flags.testFlag(Qt::WindowMaximizeButtonHint) && !fixed;
    functions.Close = flags.testFlag(Qt::WindowCloseButtonHint);
    return functions;
}

#if QT_CONFIG(xcb)
namespace {

// The hint's fields and bits, as window managers read them.
constexpr std::uint32_t HasFunctions = 1, HasDecorations = 2;
constexpr std::uint32_t FunctionResize = 2, FunctionMove = 4, FunctionMinimise = 8, FunctionMaximise = 16,
                        FunctionClose = 32;
constexpr std::uint32_t DecorationResizeHandles = 4, DecorationMaximise = 64;
using THint = std::array<std::uint32_t, 5>; // flags, functions, decorations, input mode, status

xcb_atom_t HintAtom(xcb_connection_t* connection)
{
    // Kept per connection, so the server is asked again after a change of connection; a failed
    // answer is kept too.
    static xcb_connection_t* asked = nullptr;
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (asked != connection) {
        atom = XAtom(connection, "_MOTIF_WM_HINTS");
        asked = connection;
    }
    return atom;
}

// The hint as the toolkit wrote it; all zero when there is none.
THint WrittenHint(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom)
{
    THint hint{};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom, atom, 0, hint.size()), nullptr);
    // A shorter property fills the leading fields and leaves the others zero: three fields give 12
    // bytes, so input mode and status stay 0.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= int(sizeof(std::uint32_t))) {
        const int length = std::min<int>(xcb_get_property_value_length(reply), int(sizeof hint));
        std::memcpy(hint.data(), xcb_get_property_value(reply), std::size_t(length));
    }
    std::free(reply);
    return hint;
}

} // namespace
#endif

bool AskForWindowFunctions(QWindow* window)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = XConnection();
    // The handle is tested before winId() below, which would otherwise create the native window.
    if (!connection || !window || !window->handle() || !window->isTopLevel() ||
        window->flags().testFlag(Qt::X11BypassWindowManagerHint))
        return false;
    const std::optional<TWindowFunctions> asked = AskedWindowFunctions(window->flags());
    if (!asked)
        return false;
    const xcb_atom_t atom = HintAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const THint written = WrittenHint(connection, id, atom);
    THint hint = written;
    hint[0] |= HasFunctions;
    // Replaces the toolkit's functions instead of adding to them, or its resizing would remain. A
    // title bar alone gives 4 + 2 = 6; a fixed size with a close button gives 4 + 32 = 36.
    hint[1] = FunctionMove | (asked->Resize ? FunctionResize : 0U) | (asked->Minimise ? FunctionMinimise : 0U) |
        (asked->Maximise ? FunctionMaximise : 0U) | (asked->Close ? FunctionClose : 0U);
    // Without this bit the decorations field does not count, and it is left alone.
    if (hint[0] & HasDecorations) {
        if (!asked->Resize)
            hint[2] &= ~DecorationResizeHandles;
        if (!asked->Maximise)
            hint[2] &= ~DecorationMaximise;
    }
    // A repeated call finds its own hint here and sends nothing.
    if (hint == written)
        return false;
    // The length is counted in 32-bit items, five here, not in bytes.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom, atom, 32, hint.size(), hint.data());
    xcb_flush(connection);
    return true;
#else
    (void)window;
    return false;
#endif
}
