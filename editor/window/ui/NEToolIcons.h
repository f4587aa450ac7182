// The pictures of the note editor's commands: drawn by the program in the style of the audio
// window's play buttons, each at the two toolbar sizes (16 pixels, and 24 for large icons).
#pragma once

#include <QIcon>

#include <string_view>
#include <vector>

// The toolbar sizes of the editor's pictures.
inline constexpr int NESmallIconSize = 16;
inline constexpr int NELargeIconSize = 24;

// The picture of the command of that action name; a null icon for a command without one.
QIcon GetNEToolIcon(std::string_view action);
// Every action name that has a picture.
std::vector<std::string_view> GetNEToolIconNames();
