// Fitting a window's frame onto a work area: shrunk to it (not below the smallest size the window
// allows) and moved as little as needed.
#include "foundation/ui/WindowPlace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WindowPlace, AWindowIsFittedWithItsWholeFrameOntoTheWorkArea)
{
    const QMargins frame(2, 30, 2, 2);
    const QRect screen(0, 0, 800, 600);
    const struct {
        std::string What;
        QRect Client, Room;
        QSize Smallest;
        QRect Fitted;
    } cases[] = {
        {"on the screen already", {100, 80, 500, 400}, screen, {}, {100, 80, 500, 400}},
        {"from a larger screen", {100, 80, 1024, 700}, screen, {}, {2, 30, 796, 568}},
        {"off the right and the foot", {700, 500, 300, 200}, screen, {}, {498, 398, 300, 200}},
        {"off the left and the top", {-50, -20, 300, 200}, screen, {}, {2, 30, 300, 200}},
        {"as wide as the screen with its frame", {0, 30, 800, 200}, screen, {}, {2, 30, 796, 200}},
        {"on a screen that is gone", {1700, 100, 600, 400}, {0, 24, 1280, 1000}, {}, {678, 100, 600, 400}},
        {"onto a second screen's panel-free area",
         {1500, 0, 600, 400},
         {1280, 32, 1024, 736},
         {},
         {1500, 62, 600, 400}},
        {"no smaller than it allows", {100, 80, 1024, 700}, screen, {900, 200}, {2, 30, 900, 568}},
        {"no work area", {-500, -500, 3000, 2000}, {}, {}, {-500, -500, 3000, 2000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QRect fitted = FitOnWorkArea(c.Client, frame, c.Room, c.Smallest);
        EXPECT_EQ(fitted, c.Fitted);
        const QRect framed = fitted.marginsAdded(frame);
        if (!c.Room.isEmpty() && c.Smallest.width() <= c.Room.width() - 4) {
            EXPECT_TRUE(c.Room.contains(framed));
        } else if (!c.Room.isEmpty()) {
            EXPECT_TRUE(c.Room.contains(framed.topLeft()));
        }
    }
}

} // namespace
