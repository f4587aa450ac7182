// Toolbar pictures drawn by the program: shapes on a 16 x 16 grid, drawn anew at every size asked
// for (the grid scaled to it, smoothed), so that one drawing serves a toolbar's small and large
// icons. The colours are those of the program's own toolbar pictures.
#pragma once

#include <QColor>
#include <QIcon>

#include <functional>
#include <initializer_list>

class QPainter;

namespace PaintedIconColours {
inline const QColor Shape{0x20, 0x50, 0x20};  // the picture itself (the play triangle)
inline const QColor Detail{0x60, 0x60, 0x60}; // frames, pages and other secondary parts
inline const QColor Alert{0x70, 0x20, 0x20};  // stop, delete, record
inline const QColor Letter{0x20, 0x20, 0x60}; // letters, lines and arrows
} // namespace PaintedIconColours

// An icon with one picture per size, each drawn by draw on a transparent 16 x 16 grid; the painter
// comes smoothed, without a pen and with the Shape brush.
QIcon PaintedIcon(const std::function<void(QPainter&)>& draw, std::initializer_list<int> sizes = {16});
