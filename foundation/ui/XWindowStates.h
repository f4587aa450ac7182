// The window manager's record of a window's states (_NET_WM_STATE: on top, modal, minimised) and of
// the windows it frames, and the one connection to the X server that the program asks where the
// toolkit keeps no record, or one that is late: the toolkit hears of what the window manager did
// only as the interface turns to its events.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct xcb_connection_t;
class QImage;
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

// When a window that stays on top and has the keyboard is placed anew above the other windows of
// the program that stay on top (StackAboveWindowsOnTop), free of windows: the caller says what the
// window manager shows each time it looks. A window manager places a window that comes among the
// windows that stay on top under the window it notes the keyboard in, and may note the keyboard's
// move only after it placed the window (as a busy one may); it may also place the window late, after
// the window took the keyboard. So the window is looked at again whenever the stacking order changes
// while it has the keyboard, and the window manager is asked only once it notes the keyboard there.
// Placing the window anew takes it out of the windows that stay on top and back in, and the order
// changes in between: the window manager is not asked again until it has written its record of the
// window since, and not while that record lacks the on-top state.
class TStackAboveRule {
public:
    // The most times the window manager is asked while the window keeps the keyboard: one that puts
    // it back under each time is not fought for ever.
    static constexpr int MostAsks = 3;

    // What the window manager shows as the window is looked at.
    struct TSeen {
        bool Under = false; // a window of the program's that stays on top stands above it
        bool Noted = true;  // it notes the keyboard in the window (or notes no window with it at all)
        bool OnTop = true;  // its record of the window holds the on-top state (not so while placing it anew)
    };

    // The window took the keyboard: a new count of asks.
    void TookKeyboard()
    {
        Has = true;
        Placing = false;
        Asked = 0;
    }
    void LostKeyboard() { Has = false; }
    bool HasKeyboard() const { return Has; }
    // The window manager wrote its record of the window's states.
    void RecordWritten() { Placing = false; }
    // Whether to ask the window manager now to place the window anew.
    bool AskNow(const TSeen& seen);

private:
    bool Has = false, Placing = false;
    int Asked = 0;
};

// Looks at `window`, which stays on top and has the keyboard, in the window manager's stacking order:
// when one of `onTop` stands above it and the rule says so, asks the window manager to place it anew
// among the windows that stay on top, by taking its on-top state away and giving it back (a window
// that the window manager notes the keyboard in is placed in front; raising it does not reach, as a
// window manager that raises a modal window by raising the window it belongs to never moves it above
// a window that stays on top). True when it asked. Nothing happens without X or while the window
// manager does not manage the window yet.
bool StackAboveWindowsOnTop(QWindow* window, const std::vector<QWindow*>& onTop, TStackAboveRule& rule);

// Calls `changed` from the program's loop whenever the window manager changes its stacking order or
// the window it notes the keyboard in (once for several changes that come together), and `written`
// with the window's id each time the window manager writes its record of the states of a window of
// the program. Once for the whole run; nothing without X.
void WatchStackingOrder(std::function<void()> changed, std::function<void(std::uint32_t window)> written);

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
// False when a frame was still on the screen as the time was up.
bool AwaitFramesOfHiddenWindows(std::chrono::milliseconds bound);

// While the interface turns to no event, what a frame that goes late uncovers of the program's
// windows is painted by no one: the X server leaves the frame's picture there. Given the window's
// picture (as the program painted it last, in the window's own pixels), the X server itself shows
// it wherever the window is uncovered from now on (as the window's background) until
// ForgetPicturesShownWhereExposed, which gives each window back the background the toolkit gave it
// (none: what it exposes, the program paints). True when the picture is kept; nothing without X,
// or for a window whose pixels are not of 32 bits with 8 for each of red, green and blue.
bool ShowPictureWhereExposed(QWindow* window, const QImage& picture);
void ForgetPicturesShownWhereExposed();

// Waits until the X server has done all that the program asked of it so far (drawn what it was
// given, say): one round trip. Nothing without X.
void AwaitXServer();
