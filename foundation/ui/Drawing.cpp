/*
 * Draws dashed lines, frames and rulers through a caller's QPainter and sets scroll bar ranges.
 * Dashes and ruler ticks go through LineTo, which turns half-open coordinates into the inclusive
 * end points that QPainter::drawLine takes. The frame and ruler functions save and restore the
 * painter around their pen, brush or font changes, while the dashed lines use whatever pen is set,
 * so DrawDashedFrame chooses one before calling them.
 */
#include "foundation/ui/Drawing.h"

#include "foundation/Drawing.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>
#include <QScrollBar>

#include <algorithm>

namespace {

// A line from (x1, y1) to (x2, y2) without its end point; horizontal or vertical.
void LineTo(QPainter& canvas, int x1, int y1, int x2, int y2)
{
    if (x1 == x2 && y1 == y2)
        return;
    // The end moves one pixel back toward the start: 0 to 5 paints 0 ... 4, and 5 to 0 paints 5
    // ... 1.
    const int dx = x2 > x1 ? -1 : x2 < x1 ? 1 : 0;
    const int dy = y2 > y1 ? -1 : y2 < y1 ? 1 : 0;
    canvas.drawLine(x1, y1, x2 + dx, y2 + dy);
}

} // namespace

void DrawDashedHLine(QPainter& canvas, int x1, int x2, int y, int dash)
{
    // Without this exit a dash of 0 would never advance the loop below.
    if (dash < 1) {
        LineTo(canvas, x1, y, x2, y);
        return;
    }
    const int direction = x2 < x1 ? -1 : 1;
    // Multiplying by the direction lets one test serve both ways. From 0 to 10 with dash 3 this
    // paints 0 ... 2 and 6 ... 8, then stops at 12.
    while ((x2 - x1) * direction > 0) {
        const int end = direction > 0 ? std::min(x1 + dash, x2) : std::max(x1 - dash, x2);
        LineTo(canvas, x1, y, end, y);
        x1 += 2 * dash * direction;
    }
}

void DrawDashedVLine(QPainter& canvas, int y1, int y2, int x, int dash)
{
    // The pattern thus starts at the top whichever way round the ends are given.
    if (y2 < y1)
        std::swap(y1, y2);
    if (dash < 1) {
        LineTo(canvas, x, y1, x, y2);
        return;
    }
    for (int y = y1; y < y2; y += 2 * dash)
        LineTo(canvas, x, y, x, std::min(y + dash, y2));
}

void DrawFrameRect(QPainter& canvas, int left, int top, int right, int bottom, int width)
{
    const int half = width / 2;
    // The stroke is centred on its path, so the path is inset. For 0 ... 10, width 3 puts it at 1
    // and 8, and width 2 at 1 and 9; both paint 0 ... 9.
    const int half2 = width == 2 ? 0 : half;
    const int r = std::max(right, left + width) - half2;
    const int b = std::max(bottom, top + width) - half2;
    const int l = left + half;
    const int t = top + half;
    canvas.save();
    canvas.setPen(QPen(canvas.pen().color(), width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    canvas.setBrush(Qt::NoBrush);
    // A stroked QRect covers one pixel more than its size: this one covers l ... r - 1.
    if (r - 1 >= l && b - 1 >= t)
        canvas.drawRect(QRect(l, t, r - 1 - l, b - 1 - t));
    canvas.restore();
}

void DrawDashedFrame(QPainter& canvas, int left, int top, int right, int bottom, int width)
{
    right = std::max(right, left + width);
    bottom = std::max(bottom, top + width);
    canvas.save();
    canvas.setBrush(Qt::NoBrush);
    if (width < 2) {
        canvas.setPen(QPen(canvas.pen().color(), 1, Qt::DotLine));
        canvas.drawRect(QRect(left, top, right - 1 - left, bottom - 1 - top));
    } else {
        // The band is built from width parallel one-pixel lines. Those of a side start at the same
        // coordinate, so their dashes line up into blocks three times as long as they are thick.
        canvas.setPen(QPen(canvas.pen().color(), 1, Qt::SolidLine));
        const int dash = 3 * width;
        for (int i = 0; i < width; ++i) {
            DrawDashedVLine(canvas, top, bottom, left + i, dash);
            DrawDashedVLine(canvas, top, bottom, right - i - 1, dash);
            DrawDashedHLine(canvas, left, right, top + i, dash);
            DrawDashedHLine(canvas, left, right, bottom - i - 1, dash);
        }
    }
    canvas.restore();
}

void DrawNumberScale(double start, double end, QPainter& canvas, int width, int height, bool labelsBelow)
{
    canvas.save();
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    QFont font = canvas.font();
    // Qt rejects a pixel size below 1, which a height of 0 or 1 would give.
    font.setPixelSize(std::max(1, height * 2 / 3));
    canvas.setFont(font);
    canvas.setPen(QPen(text, 1));
    const QFontMetrics metrics(font);
    const TNumberScale scale = PlanNumberScale(start, end, width, height, [&](const std::string& label) {
        return metrics.horizontalAdvance(QString::fromStdString(label));
    });
    const int top = labelsBelow ? height - metrics.height() - 6 : 7;
    // drawText takes the baseline, hence the ascent added to the top.
    for (const TNumberScale::TLabel& label : scale.Labels)
        canvas.drawText(label.X, top + metrics.ascent(), QString::fromStdString(label.Text));
    for (const TNumberScale::TTick& tick : scale.Ticks) {
        const int length = tick.Long ? 8 : 4;
        if (labelsBelow)
            LineTo(canvas, tick.X, height - 1, tick.X, height - 1 - length);
        else
            LineTo(canvas, tick.X, 0, tick.X, length);
    }
    canvas.restore();
}

void SetupScrollBar(QScrollBar* bar, int maximum, int pageSize, int largeChange, int smallChange)
{
    auto atLeastOne = [](int value) { return value < 2 ? 1 : value; };
    maximum = atLeastOne(maximum);
    pageSize = atLeastOne(pageSize);
    bar->setSingleStep(atLeastOne(smallChange));
    bar->setPageStep(pageSize);
    // With maximum 99 and page 10 the last position is 90, showing 90 ... 99; a page larger than
    // the content leaves only position 0.
    bar->setRange(0, std::max(0, maximum - pageSize + 1));
    bar->setProperty("largeChange", atLeastOne(largeChange));
}
