// What the window system tells the program as a window manager minimises, restores or activates one
// of its windows (as the X11 platform passes it on: the window's new state, then whether it is on the
// screen), delivered at once. On the offscreen platform of the widget tests nothing else would send
// it: there a minimise happens only when the program asks for it.
#pragma once

#include <Qt>

class QString;
class QWidget;
class QWindow;

namespace zarn::test {

// The window manager minimised the window: its state becomes minimised (the widget gets a
// spontaneous hide), and it is off the screen.
void WindowManagerMinimises(QWidget* window);
// The window manager brought the window back from minimised: its state becomes normal (a
// spontaneous show), and it is on the screen again.
void WindowManagerRestores(QWidget* window);
// The window manager gave the window the keyboard (the user clicked it, or its entry in the task bar).
void WindowManagerActivates(QWidget* window);

// The user pressed and released a key in the window, or clicked the close button of its frame: the window system
// queues what it read, and the program sees it when its event loop next runs (not while the program waits without
// one). Safe from any thread.
void UserClicksKeyLater(QWindow* window, int key, Qt::KeyboardModifiers modifiers, const QString& text);
void UserClosesLater(QWindow* window);
// The user clicked the middle of the widget with the left button; as above. On the interface thread.
void UserClicksLater(QWidget* widget);

} // namespace zarn::test
