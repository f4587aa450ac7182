// Colour tables and the layout of numeric rulers.
#include "foundation/Drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST(Colors, BlendExchangesTheOuterBytes)
{
    // The lowest and third bytes change places, 56 with 12, and the top byte 7F is cleared.
    EXPECT_EQ(SwapRedBlue(0x7F123456), 0x00563412);
    const int red = 0x0000FF, blue = 0xFF0000;
    EXPECT_EQ(BlendColor(red, blue, 0, 4), 0xFF0000);
    // The other end rises by 510 / 4 = 127, which is 7F, so with whole-number division the two
    // halves need not be equal.
    EXPECT_EQ(BlendColor(red, blue, 2, 4), 0x80007F) << "255 + (-510) / 4 = 128 in the third byte";
    EXPECT_EQ(BlendColor(red, blue, -3, 4), 0xFF0000) << "a negative step counts as 0";
    EXPECT_EQ(BlendColor(0x102030, 0x102030, 3, 7), 0x302010);
    EXPECT_EQ(BlendColor(0x0000FF, 0x000000, 1, 0), 0xFF0000) << "no steps: the first colour";

    int table[5];
    // Element i is step i of 5, so the last is 255 * 4 / 5 = 204, or CC: the end colour itself is
    // not reached.
    FillGradient(table, 0x000000, 0x0000FF, 5);
    EXPECT_EQ(std::vector<int>(table, table + 5), (std::vector<int>{0, 0x330000, 0x660000, 0x990000, 0xCC0000}))
        << "the last element is step n - 1";
    int three[5];
    // Five elements split into 5 / 2 = 2 and the remaining 3. The last one is step 2 of 3: 510 / 3
    // = 170 (AA) in the third byte and 255 - 170 = 85 (55) in the middle one.
    FillGradient3(three, 0x000000, 0x00FF00, 0x0000FF, 5);
    EXPECT_EQ(three[0], 0);
    EXPECT_EQ(three[1], 0x007F00) << "two elements from a to b";
    EXPECT_EQ(three[2], 0x00FF00) << "then three from b to c";
    EXPECT_EQ(three[4], 0xAA5500);
}

// The left and top edges belong to the rectangle, the right and bottom ones do not, so rectangles
// side by side share no point.
TEST(Colors, PointInRectIsHalfOpen)
{
    EXPECT_TRUE(PointInRect(0, 0, 0, 0, 10, 5));
    EXPECT_TRUE(PointInRect(9, 4, 0, 0, 10, 5));
    EXPECT_FALSE(PointInRect(10, 2, 0, 0, 10, 5));
    EXPECT_FALSE(PointInRect(2, 5, 0, 0, 10, 5));
    EXPECT_FALSE(PointInRect(-1, 2, 0, 0, 10, 5));
}

namespace {
// A fixed width per character keeps the expected label positions independent of any font.
int SixPerCharacter(const std::string& text)
{
    return 6 * static_cast<int>(text.size());
}

std::vector<std::string> LabelTexts(const TNumberScale& scale)
{
    std::vector<std::string> texts;
    for (const auto& label : scale.Labels)
        texts.push_back(label.Text);
    return texts;
}
} // namespace

TEST(NumberScale, TenSecondsOnFiveHundredPixels)
{
    // One unit is 50 pixels, so a minor step of 0.2 is 10 pixels and every fifth tick is a long
    // one. The label 10.00 would start at 498 and need 30 more pixels.
    const TNumberScale scale = PlanNumberScale(0, 10, 500, 20, SixPerCharacter);
    EXPECT_DOUBLE_EQ(scale.Step, 1.0);
    EXPECT_DOUBLE_EQ(scale.MinorStep, 0.2);
    ASSERT_GE(scale.Ticks.size(), 50u);
    for (size_t i = 0; i < scale.Ticks.size(); ++i) {
        EXPECT_EQ(scale.Ticks[i].Long, i % 5 == 0) << i;
        EXPECT_NEAR(scale.Ticks[i].X, i * 10, 1) << i;
    }
    // "10.00" would end past the width.
    EXPECT_EQ(LabelTexts(scale), (std::vector<std::string>{"0.00", "2.00", "4.00", "6.00", "8.00"}));
    EXPECT_EQ(scale.Labels[0].X, 0) << "a label at zero starts at its tick";
    EXPECT_EQ(scale.Labels[1].X, 98) << "others two pixels before it";
}

TEST(NumberScale, StepsAreOneTwoOrFiveTimesAPowerOfTen)
{
    struct Case {
        double start, end, step;
    } cases[] = {
        {0, 3, 0.2}, {0, 1, 0.1}, {0, 0.5, 0.05}, {0, 6, 0.5}, {0, 100, 10}, {100, 125, 2}, {-1.5, 1.5, 0.2},
    };
    for (const Case& c : cases) {
        // At this width the expected steps come out 40 to 60 pixels apart: 0 to 3 gives 0.2 * 200
        // = 40, and 0 to 1 gives 0.1 * 600 = 60.
        const TNumberScale scale = PlanNumberScale(c.start, c.end, 600, 20, SixPerCharacter);
        EXPECT_NEAR(scale.Step, c.step, 1e-12) << c.start << ".." << c.end;
        EXPECT_NEAR(scale.MinorStep, c.step / 5, 1e-12);
    }
    const TNumberScale three = PlanNumberScale(0, 3, 600, 20, SixPerCharacter);
    EXPECT_EQ(LabelTexts(three)[1], "0.40") << "labels 0.4 apart";
}

TEST(NumberScale, NegativeStartsKeepTheRhythm)
{
    // -1.5 .. 1.5: minor step 0.04, so whole tenths of 0.2 are long ticks on either side of zero.
    const TNumberScale scale = PlanNumberScale(-1.5, 1.5, 600, 20, SixPerCharacter);
    for (const auto& tick : scale.Ticks) {
        // Turns the pixel back into a value. Neighbouring ticks are a fifth of a step apart, so
        // the tolerance of 0.01 picks out whole steps only.
        const double value = -1.5 + tick.X / 600.0 * 3.0;
        const double fifths = value / 0.2;
        if (std::fabs(fifths - std::round(fifths)) < 0.01) {
            EXPECT_TRUE(tick.Long) << value;
        }
    }
    // Labels stand at multiples of 0.4, and -1.2 is the first of these at or after -1.5.
    EXPECT_EQ(LabelTexts(scale).front(), "-1.20");
}

TEST(NumberScale, NothingForDegenerateRulers)
{
    EXPECT_TRUE(PlanNumberScale(5, 5, 500, 20, SixPerCharacter).Ticks.empty());
    EXPECT_TRUE(PlanNumberScale(5, 4, 500, 20, SixPerCharacter).Ticks.empty());
    EXPECT_TRUE(PlanNumberScale(0, 10, 29, 20, SixPerCharacter).Ticks.empty());
    EXPECT_TRUE(PlanNumberScale(0, 10, 500, 9, SixPerCharacter).Ticks.empty());
    EXPECT_TRUE(PlanNumberScale(0, NAN, 500, 20, SixPerCharacter).Ticks.empty());
    EXPECT_TRUE(PlanNumberScale(-INFINITY, 0, 500, 20, SixPerCharacter).Ticks.empty());
    // Far from zero the doubles are too coarse to step through; the ruler still ends.
    const TNumberScale far = PlanNumberScale(1e17, 1e17 + 64, 500, 20, SixPerCharacter);
    // Near 1e17 neighbouring doubles are 16 apart, so adding a small step can give the same value
    // back. A loop that waits for the end value needs a bound on the number of ticks as well.
    EXPECT_LE(far.Ticks.size(), 100000u);
}
