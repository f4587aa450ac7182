// Windows that come back where they were: a placement kept from an earlier run, or a floating
// bar's place in a stored layout, may lie off the screens there are now, or be larger than the
// screen the window opens on (a larger screen then, a smaller one now). These fit such a window's
// whole frame onto the work area of its screen.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QMainWindow;
class QWidget;

// The widths of the frame around a top-level window's client area (left, title bar, right,
// bottom); nothing while the window system has not framed it yet.
QMargins FrameOf(const QWidget* window);

// Where the client area `client` goes for its whole frame (`frame` around it) to lie on the work
// area `room`: shrunk to the room, though never below `smallest`, then moved as little as needed.
// A window still larger than the room keeps the left and top of its frame on it. An empty room
// leaves the client area as it is.
QRect FitOnWorkArea(const QRect& client, const QMargins& frame, const QRect& room, QSize smallest = {});

// The smallest a window is made by fitting: what its layout needs; a window without a layout keeps
// its size (its controls would be cut off).
QSize SmallestFit(const QWidget* window);

// Fits a top-level window onto the work area of the screen it opens on: the screen under its
// middle, else its own screen. A maximised or full-screen window stays so; its normal placement is
// fitted, for when it is restored. Before the window system has framed the window, the frame is
// taken to be that of a framed window of the program, else a title bar of the style's height, and
// the window is fitted again with its own frame when it is first on the screen. A window never
// moved keeps the place the window system gives it; only its size is fitted.
void FitWindowOnScreen(QWidget* window);

// FitWindowOnScreen for a main window (when it is a top-level window) and each of its floating
// toolbars and dock windows that is not hidden.
void FitMainWindowOnScreen(QMainWindow* window);
