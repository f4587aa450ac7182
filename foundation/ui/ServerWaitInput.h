// Input that comes while the interface thread waits for a sound server (platform/WaveDevices.h: an open, a start, a
// listing). The thread runs no event loop meanwhile, on purpose: the devices' calls sit under locks that a timer or a
// queued call would take again. What the user pressed or clicked meanwhile waits in the window system's queue, and
// reaches what comes next: mostly the error box that follows such a wait. Under that box the main window takes no key
// and no click on its close button, so a quit asked for during the wait was lost, and a key meant for the window
// beneath (Enter, Esc) could answer the box unread.
//
// So before a box (the boxes' presenter, foundation/ui/MessageBoxes.h) the input that came while this thread waited
// for a sound server is taken out of the queue unseen. A quit asked for in it (a key of the quit command, or the main
// window's close button, while no modal window stood in their way) is done once the box is answered: the quit
// command runs from the event loop as if asked then, with its questions about changed documents.
#pragma once

class QAction;
class QWidget;

// The main window and its quit command (nulls: none), for the program's run.
void SetQuitAfterServerWaits(QWidget* mainWindow, QAction* quit);

// On the interface thread, after a wait for a sound server since the last call: takes the user's input that waits to
// be delivered, unseen, and says whether it asked to quit. False, taking nothing, on any other thread or without a
// wait.
bool TakeInputOfServerWaits();

// The quit asked for during a wait: the quit command runs from the event loop, once no modal window is open.
void QuitAsAskedDuringServerWait();
