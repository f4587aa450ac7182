// Dashed lines, frames and rulers painted into an image.
#include "foundation/ui/Drawing.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>

namespace {

// The line and frame tests paint on this white image and read it back as text: '#' is any pixel
// not exactly white, so a failed comparison prints both patterns. Row and Column leave out `to`.
struct Canvas {
    QImage Image{40, 30, QImage::Format_RGB32};
    Canvas() { Image.fill(Qt::white); }
    bool Ink(int x, int y) const { return Image.pixel(x, y) != QColor(Qt::white).rgb(); }
    std::string Row(int y, int from, int to) const
    {
        std::string row;
        for (int x = from; x < to; ++x)
            row += Ink(x, y) ? '#' : '.';
        return row;
    }
    std::string Column(int x, int from, int to) const
    {
        std::string column;
        for (int y = from; y < to; ++y)
            column += Ink(x, y) ? '#' : '.';
        return column;
    }
};

} // namespace

TEST(Drawing, DashedLinesAlternateAndStopBeforeTheirEnd)
{
    Canvas c;
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&c.Image);
        p.setPen(Qt::black);
        DrawDashedHLine(p, 0, 14, 1, 3);
        // Dashes are counted from the start given: 14 to 12, 8 to 6, then 2 and 1, with 0 left
        // white.
        DrawDashedHLine(p, 14, 0, 3, 3);
        // Although 12 is passed first, row 2 is inked and row 12 is not, unlike the reversed
        // horizontal line above.
        DrawDashedVLine(p, 12, 2, 20, 2);
        DrawDashedHLine(p, 0, 5, 5, 0);
    }
    EXPECT_EQ(c.Row(1, 0, 16), "###...###...##..");
    EXPECT_EQ(c.Row(3, 0, 16), ".##...###...###.") << "right to left, from 14";
    EXPECT_EQ(c.Column(20, 0, 14), "..##..##..##..");
    EXPECT_EQ(c.Row(5, 0, 7), "#####..") << "no dash length: solid";
}

TEST(Drawing, FramesStayInsideTheirRectangle)
{
    Canvas c;
    {
        QPainter p(&c.Image);
        p.setPen(Qt::black);
        DrawFrameRect(p, 2, 2, 10, 8, 1);
        // Two pixels thick: the top dashes cover x 20 to 25 and 32 to 37, and by row 4 only the
        // sides remain.
        DrawDashedFrame(p, 20, 2, 38, 20, 2);
    }
    EXPECT_EQ(c.Row(2, 1, 11), ".########.") << "left ... right - 1";
    EXPECT_EQ(c.Row(5, 1, 11), ".#......#.");
    EXPECT_EQ(c.Row(7, 1, 11), ".########.");
    EXPECT_EQ(c.Row(8, 1, 11), "..........");
    EXPECT_EQ(c.Row(2, 19, 39), ".######......######.") << "dashes of 3 x width";
    EXPECT_EQ(c.Row(3, 19, 39), ".######......######.");
    EXPECT_EQ(c.Row(4, 19, 39), ".##..............##.");
}

TEST(Drawing, RulerTicksHangFromTheChosenEdge)
{
    QImage image(500, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        // 500 pixels for 10 units put 1.0 at x = 50 and 1.2 at x = 60.
        DrawNumberScale(0, 10, p, 500, 24, false);
    }
    auto ink = [&](int x, int y) { return image.pixel(x, y) != QColor(Qt::white).rgb(); };
    EXPECT_TRUE(ink(50, 0) && ink(50, 7) && !ink(50, 8)) << "long tick at 1.0";
    EXPECT_TRUE(ink(60, 3) && !ink(60, 4)) << "short tick at 1.2";
    bool labelInk = false;
    // Fonts differ, so any ink near x = 100 will do; starting at row 8 keeps the tick itself out.
    for (int x = 98; x < 120; ++x)
        for (int y = 8; y < 24; ++y)
            labelInk = labelInk || ink(x, y);
    EXPECT_TRUE(labelInk) << "the label 2.00 below the top ticks";

    // Wiped so that ink of the first ruler cannot reach the pixels checked next.
    image.fill(Qt::white);
    {
        QPainter p(&image);
        DrawNumberScale(0, 10, p, 500, 24, true);
    }
    EXPECT_TRUE(ink(50, 23) && ink(50, 16) && !ink(50, 15)) << "long tick from the bottom";
}

TEST(Drawing, ScrollBarCountsContentAndPage)
{
    QScrollBar bar(Qt::Horizontal);
    SetupScrollBar(&bar, 0, 0, 0, 0);
    EXPECT_EQ(bar.maximum(), 1) << "maximum 1 and page 1";
    EXPECT_EQ(bar.pageStep(), 1);
    EXPECT_EQ(bar.singleStep(), 1);
    EXPECT_EQ(bar.property("largeChange").toInt(), 1);

    // The last position is 1000 - 100 + 1 = 901; the 75 goes into the property, not the page step.
    SetupScrollBar(&bar, 1000, 100, 75, 6);
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 901);
    EXPECT_EQ(bar.pageStep(), 100);
    EXPECT_EQ(bar.singleStep(), 6);
    EXPECT_EQ(bar.property("largeChange").toInt(), 75);

    SetupScrollBar(&bar, 50, 400, 300, 26);
    EXPECT_EQ(bar.maximum(), 0) << "all in view";
}
