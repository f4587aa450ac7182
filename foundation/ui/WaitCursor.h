// The hourglass while the interface waits for work it does itself, without a progress window
// (opening a file, say), and what the screen shows meanwhile.
#pragma once

class QWidget;

namespace xGraphics {

// Shows the hourglass for its lifetime; the cursor shown before comes back when it goes. Nests.
// The interface thread's alone.
//
// The interface does not turn to its events while it waits, so what would be painted there is
// painted here instead, at once:
//  - the first hourglass paints the program's windows before the wait, so that what a window closed
//    just before (a file dialog, a menu, a question) covered shows what lies beneath, not the
//    closed window's picture (once the window manager took the closed window's frame away, also
//    when it does so only during the wait);
//  - a modal window shown during the wait (a box, a question, a dialog) shows the cursors of its
//    own, not the hourglass: the hourglass goes while it is open and comes back when it closes,
//    after the windows beneath it are painted again.
class TWaitCursor {
public:
    TWaitCursor();
    virtual ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace xGraphics

// Paints every shown window of the program at once and puts each on the screen whole, without
// turning to the events (what TWaitCursor does before a wait): first, for a moment at most, it waits
// until the window manager has taken away the frames of the windows hidden just before. A frame
// still there when the moment is up may go at any time during the wait: whatever it uncovers of the
// program's windows then shows their pictures as painted here (ShowPictureWhereExposed), until the
// hourglass goes or a modal window shows during the wait.
void PaintProgramWindowsNow();
