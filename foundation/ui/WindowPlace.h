// Windows that come back where they were: a placement kept from an earlier run, or a floating
// bar's place in a stored layout, may lie off the screens there are now, or be larger than the
// screen the window opens on (a larger screen then, a smaller one now). These fit such a window's
// whole frame onto the work area of its screen.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

class QMainWindow;
class QString;
class QWidget;

// The widths of the frame around a top-level window's client area (left, title bar, right,
// bottom); nothing while the window system has not framed it yet.
QMargins FrameOf(const QWidget* window);

// Where the client area `client` goes for its whole frame (`frame` around it) to lie on the work
// area `room`: shrunk to the room, though never below `smallest`, then moved as little as needed.
// A window still larger than the room keeps the left and top of its frame on it. An empty room
// leaves the client area as it is.
QRect FitOnWorkArea(const QRect& client, const QMargins& frame, const QRect& room, QSize smallest = {});

// Whether a window's whole frame lies on the work areas of the screens taken together: a window
// may span screens side by side. A frame partly off them, or on none, does not.
bool LiesOnWorkAreas(const QRect& framed, const QList<QRect>& rooms);

// A placement kept with the toolkit's saveGeometry: the window's normal placement and its state
// (maximised, full-screen) when it was kept. Nothing when the bytes are not such a placement, or hold
// a rectangle whose width or height does not fit an int.
struct TKeptPlacement {
    QRect Normal;
    Qt::WindowStates States;
};
std::optional<TKeptPlacement> ReadKeptPlacement(const QByteArray& bytes);

// Gives a top-level window not yet shown a placement kept with saveGeometry, kept on whatever screen:
// its normal placement, fitted onto the screens there are now (FitWindowOnScreen), then its state,
// maximised or full-screen. False when the bytes are not a placement.
bool RestorePlacement(QWidget* window, const QByteArray& bytes);

// The smallest a window is made by fitting: what its layout needs; a window without a layout keeps
// its size (its controls would be cut off).
QSize SmallestFit(const QWidget* window);

// Fits a top-level window that lies off the screens there are now onto the work area of the screen
// it opens on: the screen under its middle, else its own screen. A window whose frame lies on the
// screens' work areas together is left as it is. A maximised or full-screen window stays so; its
// normal placement is fitted, for when it is restored. Before the window system has framed the
// window, the frame is taken to be that of a framed window of the program, else a title bar of the
// style's height, and the window is fitted again with its own frame when it is first on the screen
// in the normal state (a window shown maximised: when it is restored). A window never moved keeps
// the place the window system gives it; only its size is fitted.
void FitWindowOnScreen(QWidget* window);

// The client width a window needs for its title bar to show its whole title: the title in the title
// bar's font (the platform's title font, in bold as window managers draw titles), and room for the
// frame's icon and its buttons (close, and whatever else the window manager puts there).
int TitleBarWidth(const QString& title);

// The least width a top-level window keeps for its title: TitleBarWidth, though no wider than the
// work area of its screen less its frame (nothing for a window without a title).
int TitleRoom(const QWidget* window);

// Keeps a dialog at least TitleRoom wide, as least width (which the window manager keeps to as well)
// and as width, from now on: as it shows, when its title changes and when its layout changes. Its
// own least width (what its layout needs, or what its code set) is kept where that is wider. A
// window of a fixed size keeps its size: it holds its title itself (KeepFixedSize). Once per window.
void KeepRoomForTitle(QWidget* window);

// The floating toolbars and dock windows of a main window that are not hidden.
QList<QWidget*> FloatingBars(const QMainWindow* window);

// FitWindowOnScreen for a main window (when it is a top-level window) and each of its floating
// toolbars and dock windows that is not hidden.
void FitMainWindowOnScreen(QMainWindow* window);
