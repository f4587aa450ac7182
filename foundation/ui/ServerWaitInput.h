// Waits of the interface thread for a sound server (platform/WaveDevices.h: an open, a start, a listing). The thread
// runs no event loop meanwhile, on purpose: the devices' calls sit under locks that a timer or a queued call would take
// again. To the user the program is frozen: what they press or click meanwhile waits in the window system's queue.
//
// A freeze lasts from such a wait (one longer than a moment) until the thread's event loop next turns: all the work of
// one user action (a command, and the windows it opens before the loop runs again).
// - Its waits share one bound (TServerWaitBudget): once one of them was given up, every later one takes a single look,
//   so that an action that waits for two servers (a window that lists the input devices, then starts its MIDI output
//   and its input) holds the program for one bound, not one for each.
// - When it ends in a box or a modal window, the input that came during it is taken out of the queue unseen before
//   that box or window is shown: it was meant for the windows beneath, which the new one keeps from it, and a key such
//   as Enter or Esc would answer the box unread. A quit asked for in it (a key of the quit command, or the main
//   window's close button, while no modal window stood in their way) is done: once the box is answered; a window
//   other than a box (which has had none of the user's input) is closed as its close button would close it first. The
//   quit command then runs from the event loop as if asked then, with its questions about changed documents.
// - When it ends as the loop turns, its input goes where the window system sends it, as any input typed ahead.
// Input the program asks for while taking (a box that a timer or a queued call opens) reaches that box.
#pragma once

#include <memory>

class QAction;
class QWidget;

// Watches the interface thread's freezes for its lifetime: the main window holds one for the program's run, with
// itself and its quit command (nulls: no quit is noted). One at a time.
class TServerWaitWatch {
public:
    explicit TServerWaitWatch(QWidget* mainWindow = nullptr, QAction* quit = nullptr);
    ~TServerWaitWatch();
    TServerWaitWatch(const TServerWaitWatch&) = delete;
    TServerWaitWatch& operator=(const TServerWaitWatch&) = delete;

    class TImpl;

private:
    std::unique_ptr<TImpl> impl;
};

// Before a box (`window` null) or a modal window is shown on the interface thread: ends a freeze that has not ended,
// taking its input. Nothing without a watch, on another thread, or without a freeze since the loop last turned.
void EndServerWaitFreeze(QWidget* window);
