// Dashed lines, frames and numeric rulers on a QPainter. Lines end before their end point, and
// rectangles cover left ... right - 1 and top ... bottom - 1.
#pragma once

#include <QColor>
#include <QPainter>

#include <cstdint>

// A colour stored as 0x00BBGGRR (colour schemes, stored options).
inline QColor BgrColour(uint32_t bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

class QScrollBar;

// A dashed horizontal line from x1 toward x2 at y (either direction): dashes and gaps dash pixels
// long. A dash below 1 draws the line solid.
void DrawDashedHLine(QPainter& canvas, int x1, int x2, int y, int dash);
// The same vertically, from the smaller y toward the larger.
void DrawDashedVLine(QPainter& canvas, int y1, int y2, int x, int dash);
// A solid frame drawn with a pen of the given width, kept inside the rectangle.
void DrawFrameRect(QPainter& canvas, int left, int top, int right, int bottom, int width);
// A dashed frame of the given width (at least width pixels wide and high); below 2, a dotted one.
void DrawDashedFrame(QPainter& canvas, int left, int top, int right, int bottom, int width);

// A numeric ruler (see PlanNumberScale) in the window-text colour over width x height pixels, with
// a font 2/3 of the height. With labelsBelow the ticks grow up from the bottom edge and the labels
// stand 6 pixels above it; otherwise the ticks hang from the top edge and the labels start 7 pixels
// down. Long ticks are 8 pixels, short ones 4.
void DrawNumberScale(double start, double end, QPainter& canvas, int width, int height, bool labelsBelow);

// Sets a scroll bar up the way the views count: content 0 ... maximum, of which pageSize is in
// view, so the positions run 0 ... maximum - pageSize + 1 and the thumb shows pageSize. A value
// below 2 counts as 1. The small change is the arrow step and the page size the step of a click
// beside the thumb; the large change is kept in the bar's property "largeChange" for bars that
// step by it.
void SetupScrollBar(QScrollBar* bar, int maximum, int pageSize, int largeChange, int smallChange);
