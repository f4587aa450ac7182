// Fitting a window's frame onto a work area: shrunk to it (not below the smallest size the window
// allows) and moved as little as needed; whether a frame lies on screens side by side; reading a
// placement the store keeps.
#include "foundation/ui/WindowPlace.h"

#include <QDataStream>
#include <QIODevice>
#include <gtest/gtest.h>

#include <limits>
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

// Screens side by side may differ in height, or leave a gap: only a frame wholly on their work
// areas lies on them.
TEST(WindowPlace, AFrameLiesOnTheWorkAreasOnlyWhollyWithinThem)
{
    const QList<QRect> sideBySide = {{0, 0, 1024, 768}, {1024, 0, 800, 600}};
    const QList<QRect> apart = {{0, 0, 1024, 768}, {1124, 0, 800, 768}};
    const struct {
        std::string What;
        QRect Frame;
        QList<QRect> Rooms;
        bool Lies;
    } cases[] = {
        {"on one screen", {10, 10, 800, 600}, sideBySide, true},
        {"over both screens", {100, 0, 1700, 600}, sideBySide, true},
        {"over both, below the lower one's foot", {100, 0, 1700, 650}, sideBySide, false},
        {"beyond the right edge", {1500, 0, 400, 300}, sideBySide, false},
        {"on a screen that is gone", {1900, 100, 600, 400}, sideBySide, false},
        {"over the gap between screens", {900, 100, 400, 300}, apart, false},
        {"no screens", {0, 0, 10, 10}, {}, false},
        {"an empty frame", {}, sideBySide, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(LiesOnWorkAreas(c.Frame, c.Rooms), c.Lies);
    }
}

// A placement the store keeps is read whole, or not at all.
TEST(WindowPlace, AKeptPlacementIsReadOnlyWhole)
{
    const auto keep = [](const QRect& frame, const QRect& normal) {
        QByteArray kept;
        QDataStream out(&kept, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_0);
        out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << frame << normal << qint32(1)
            << quint8(Qt::WindowMaximized) << quint8(0) << qint32(1440) << QRect(0, 20, 1440, 1060);
        return kept;
    };
    const QRect normal(40, 60, 900, 700);
    const QByteArray kept = keep(QRect(0, 0, 1440, 1080), normal);
    const std::optional<TKeptPlacement> read = ReadKeptPlacement(kept);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Normal, normal);
    EXPECT_EQ(read->States, Qt::WindowStates(Qt::WindowMaximized));

    QByteArray otherMark = kept, newerForm = kept;
    otherMark[0] = 0x02;
    newerForm[5] = 4;
    // Edges whose distance does not fit an int: a width or height one more than the largest int.
    constexpr int most = std::numeric_limits<int>::max();
    const QRect tooWide(QPoint(0, 0), QPoint(most, 10)), tooHigh(QPoint(0, -1), QPoint(10, most - 1));
    const QByteArray overflowing[] = {keep(QRect(0, 0, 1440, 1080), QRect(QPoint(0, 0), QPoint(most, most))),
                                      keep(QRect(0, 0, 1440, 1080), tooWide), keep(QRect(0, 0, 1440, 1080), tooHigh),
                                      keep(tooWide, normal)};
    for (const QByteArray& bytes : {QByteArray(), kept.left(30), otherMark, newerForm, overflowing[0], overflowing[1],
                                    overflowing[2], overflowing[3]})
        EXPECT_FALSE(ReadKeptPlacement(bytes)) << bytes.size();
    // The largest placement whose size fits is still one.
    EXPECT_TRUE(ReadKeptPlacement(keep(QRect(0, 0, 1440, 1080), QRect(QPoint(1, 0), QPoint(most, 99)))));
}

} // namespace
