// The window manager's record of a window's states (_NET_WM_STATE: on top, modal, minimised) and of
// the windows it frames, and the one connection to the X server that the program asks where the
// toolkit keeps no record, or one that is late: the toolkit hears of what the window manager did
// only as the interface turns to its events.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

struct xcb_connection_t;
class QWindow;

// The toolkit's connection to the X server; null on another platform (offscreen) or once broken.
xcb_connection_t* XConnection();
// The X server's number for a name (an atom) on the connection; none (0) when it does not answer.
std::uint32_t XAtom(xcb_connection_t* connection, const char* name);

// A window shown again at once after it was hidden can come up without the states it asked for: the
// window manager erases its record of them when it lets the hidden window go, and may come to that
// only after the toolkit wrote the record anew for the showing. Once the window is on the screen,
// asks the window manager again for each state its flags hold (on top, modal) that the record lacks.
// True when it asked.
bool AskAgainForLostStates(QWindow* window);

// A window that stays on top, given to the window manager while the keyboard is in another window
// that stays on top, can be put under that one (as the window that has the keyboard keeps its
// place), and a window manager that raises a modal window by raising the window it belongs to
// never moves it above it again. Once `window` has the keyboard: when one of `onTop` stands above
// it in the window manager's stacking order, asks the window manager to place it anew among the
// windows that stay on top, by taking its on-top state away and giving it back (a window that has
// the keyboard is placed in front). True when it asked.
bool StackAboveWindowsOnTop(QWindow* window, const std::vector<QWindow*>& onTop);

// Whether the window manager has the window minimised now: iconic by its WM_STATE, or hidden by
// _NET_WM_STATE. A window minimised while the interface was busy is so here before the toolkit
// knows. Nothing without X (offscreen), for a window not on the screen, or when the window manager
// keeps no record of the window.
std::optional<bool> MinimisedOnScreen(QWindow* window);

// Asks the window manager to bring the window back from minimised, as a client maps its window
// again; the toolkit's record follows once the interface turns to its events. True when it asked.
bool AskToBringBack(QWindow* window);

// A window the program hides (a dialog answered a moment ago) goes from the screen at once, but the
// frame the window manager gave it stays until the window manager comes to it (the window may be
// destroyed meanwhile); what the frame covered is exposed only then, and what the program draws
// there before is drawn under the frame. The frame is noted as the program hides the window (called
// for each top-level window it hides, before the window system has the hiding); nothing is noted for
// a window without a frame, or without X.
void NoteFrameOfHidingWindow(QWindow* window);
// Waits, at most `bound`, until every frame noted is off the screen, and forgets them. Returns at
// once when none is on the screen (none noted, without X, without a window manager that frames).
void AwaitFramesOfHiddenWindows(std::chrono::milliseconds bound);

// Waits until the X server has done all that the program asked of it so far (drawn what it was
// given, say): one round trip. Nothing without X.
void AwaitXServer();
