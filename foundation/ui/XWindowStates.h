// The window manager's record of a window's states (_NET_WM_STATE: on top, modal), and the one
// connection to the X server that the program asks where the toolkit keeps no record.
#pragma once

struct xcb_connection_t;
class QWindow;

// The toolkit's connection to the X server; null on another platform (offscreen) or once broken.
xcb_connection_t* XConnection();

// A window shown again at once after it was hidden can come up without the states it asked for: the
// window manager erases its record of them when it lets the hidden window go, and may come to that
// only after the toolkit wrote the record anew for the showing. Once the window is on the screen,
// asks the window manager again for each state its flags hold (on top, modal) that the record lacks.
// True when it asked.
bool AskAgainForLostStates(QWindow* window);
