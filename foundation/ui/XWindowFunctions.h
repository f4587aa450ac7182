// What a window manager offers on a window's frame (resizing, maximising, minimising, closing), as
// the program asks for it with the window manager's functions hint (_MOTIF_WM_HINTS).
//
// The toolkit writes that hint only for a window that asks for at least one of the minimise,
// maximise and close buttons, and then always offers resizing: a window with a title bar alone is
// left to the window manager's defaults, which offer everything, and a dialog of a fixed size is
// offered resizing and maximising. Window managers differ in how much of the hint they follow (one
// may keep its minimise and close buttons on every window, yet drop resizing and maximising).
#pragma once

#include <Qt>

#include <optional>

class QWindow;

struct TWindowFunctions {
    bool Resize = true, Minimise = true, Maximise = true, Close = true;
    bool operator==(const TWindowFunctions&) const = default;
};

// The functions a window with these flags asks for, where the toolkit's own hint says otherwise: for
// a dialog, form or window whose flags ask for none of the three buttons (Qt::CustomizeWindowHint
// without them), or for a fixed size (Qt::MSWindowsFixedSizeDialogHint: neither resizing nor
// maximising). Nothing for every other window, and for one without a frame.
std::optional<TWindowFunctions> AskedWindowFunctions(Qt::WindowFlags flags);

// Writes the window manager's functions hint of the window by AskedWindowFunctions, keeping the
// decorations the toolkit asked for (without the resize handles of a fixed size): called as the
// window is shown, before the window manager has it, and again whenever its flags were given anew
// (the toolkit then writes its own hint again). Without X (offscreen) nothing is written. True when
// it wrote.
bool AskForWindowFunctions(QWindow* window);
