// Where the keyboard stays once a box is answered. The keyboard is handed back to the window that
// asked for the box (BringBackAfterBox); a window manager may then move it on by itself, a moment
// later, to the window that one belongs to (the dialog it was opened from, the main window). That
// move is undone, once, and only for a short time after the keyboard was handed back.
//
// What the user does is never undone. A window manager moves the keyboard on a click before the
// click reaches the program (and a click on a title bar, Alt+Tab or a taskbar never reaches it), so
// the user's move looks like the window manager's own at first. It is told apart by:
//   - time: a move later than a short time after the hand-back is the user's;
//   - input: once a key, a button or the wheel reached the program, every move is the user's;
//   - the pointer: a move to a window with a pointer button down over its frame is the user's, and
//     so is one to a window whose frame a button went down on since the hand-back, however short
//     the press (the window system tells of every press, also those on a frame, which go to the
//     window manager; a quick tap is over before the keyboard moves);
//   - the click that follows: should a move have been undone and the click that caused it then
//     reach the window it went to, that window gets the keyboard back at once.
#pragma once

#include <chrono>
#include <functional>

class QPoint;
class QWidget;
class QWindow;

// The rule, free of windows: the caller says what happened and when.
class THandBackRule {
public:
    using Clock = std::chrono::steady_clock;
    // How long after the hand-back (or after the keyboard arrived where it was handed back) the
    // window manager's move is still undone.
    static constexpr std::chrono::milliseconds Span{500};

    // The keyboard was handed back to a window.
    void HandedBack(Clock::time_point now);
    // The keyboard arrived at the window it was handed back to: the window manager's late move
    // follows that arrival, which may itself come late on a busy machine.
    void Arrived(Clock::time_point now);
    // The user typed, clicked or turned the wheel in the program, or the keyboard left the
    // program or went to a window the handed-back window does not belong to.
    void End() { Armed = false; }
    // The window system told of a pointer button going down, anywhere on the screen.
    void Pressed();
    // What the window system says of the pointer and the window the keyboard went to.
    struct TPointer {
        bool HeldOn = false;    // a button is down over its frame now
        bool PressedOn = false; // the last press it told of went down over its frame
    };
    // The keyboard went to a window that the handed-back window belongs to, with no input of the
    // user's seen by the program. Whether to move the keyboard back; the rule ends either way.
    bool UndoMove(Clock::time_point now, TPointer pointer);
    // Whether a move would still be undone.
    bool Holds(Clock::time_point now) const { return Armed && now <= Until; }

private:
    bool Armed = false, Came = false, PressedSince = false;
    Clock::time_point Until;
};

// Keeps the keyboard handed back to `window` against the window manager's late move, by the rule.
void KeepHandedBack(QWidget* window);

// Whether the window manager's move would still be undone now.
bool HandBackHeld();

// What the keeper reads of the world: the time, and whether a pointer button is down over a
// window's frame (the window system is asked: a press on a frame never reaches the program).
// Tests put their own in place; an empty member stands for the real one.
struct THandBackSenses {
    std::function<THandBackRule::Clock::time_point()> Now;
    std::function<bool(const QWindow*)> PressedOn;
};
void SetHandBackSenses(THandBackSenses senses);

// The window system told of a pointer button going down at `at` (on the screen), wherever it went:
// to a window of the program, to a window manager's frame or elsewhere. On X11 the keeper hears of
// every press this way by itself; tests tell it of theirs.
void HandBackPointerPressed(QPoint at);
