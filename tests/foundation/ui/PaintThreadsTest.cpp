// Painting on the painter's threads: the toolkit's painter hands the filling of a large area to its
// pool's threads. With them started at start-up the fill is done when no thread can be started any
// more, and their small stacks hold the painter's deepest work.
#include "platform/PaintThreads.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QThreadPool>
#include <QTransform>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

// A sanitizer's shadow memory takes terabytes of address space: such a build cannot run under a limit.
namespace {

// Set in the environment of the process that paints under the limit.
constexpr const char* LimitVariable = "ZARN_TEST_PAINT_UNDER_LIMIT";
constexpr const char* LimitTest = "PaintUnderLimit.InItsOwnProcess";
constexpr int ChildPainted = 0, ChildMispainted = 3, ChildNoLimit = 4, ChildLargeStacks = 5;
// Set in the environment of the process that paints on a fresh pool's small stacks.
constexpr const char* StacksVariable = "ZARN_TEST_PAINT_ON_SMALL_STACKS";
constexpr const char* StacksTest = "PaintThreads.SmallStacksInItsOwnProcess";

} // namespace

// What main does at start, then the address space is limited to what the process uses and a little
// more, too little for the stack of one more thread; then a large area is filled with a gradient, the
// work the painter shares out among its threads.
TEST(PaintUnderLimit, InItsOwnProcess)
{
    if (!std::getenv(LimitVariable))
        GTEST_SKIP() << "the painting part of the test below, run in a process of its own";
    QImage image(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // Every thread of the pool needs 16 MB of address space for its stack.
    QThreadPool::globalInstance()->setStackSize(16 << 20);
    StartPaintThreads();

    if (!zarn::test::LimitAddressSpaceToSizeAnd((2 << 20)))
        std::_Exit(ChildNoLimit);
    {
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 1600, 1200);
        gradient.setColorAt(0, QColor(255, 0, 0, 128));
        gradient.setColorAt(1, QColor(0, 0, 255, 128));
        painter.fillRect(image.rect(), gradient);
    }
    // Nothing after the fill may need memory the limit does not leave: the process ends here.
    std::fflush(stdout);
    std::_Exit(image.pixel(10, 10) != QColor(Qt::white).rgb() && image.pixel(1590, 1190) != QColor(Qt::white).rgb()
                   ? ChildPainted
                   : ChildMispainted);
}

// The fill ends with the area painted; the painter never waits for a thread that cannot start.
TEST(PaintUnderLimit, ALargeFillIsDoneWithNoRoomForAnotherThread)
{
    if (std::getenv(LimitVariable))
        GTEST_SKIP();
#ifdef ZARN_SHADOW_MEMORY
    GTEST_SKIP() << "a sanitizer's shadow memory cannot run under an address-space limit";
#endif
    EXPECT_EQ(zarn::test::RunPartInOwnProcess(LimitTest, LimitVariable), ChildPainted);
}

// What main does at start, on a pool that has no threads yet; then the painter's deepest work: a
// perspective view of an image, smoothly transformed, and a radial gradient, onto an image of
// floating-point pixels, and the image smoothly scaled up.
TEST(PaintThreads, SmallStacksInItsOwnProcess)
{
    if (!std::getenv(StacksVariable))
        GTEST_SKIP() << "the painting part of the test below, run in a process of its own";
    StartPaintThreads();
    const unsigned stack = QThreadPool::globalInstance()->stackSize();
    if (stack == 0 || stack > (2u << 20))
        std::_Exit(ChildLargeStacks);

    QImage source(700, 500, QImage::Format_ARGB32);
    source.fill(QColor(255, 0, 0, 100));
    QImage image(1200, 900, QImage::Format_RGBA32FPx4_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QTransform perspective;
        perspective.setMatrix(1, 0.001, 0.0005, 0.1, 1, 0.0003, 0, 0, 1);
        painter.setTransform(perspective);
        painter.drawImage(QRectF(0, 0, 1200, 900), source);
        painter.resetTransform();
        QRadialGradient gradient(600, 450, 500, 300, 200);
        gradient.setColorAt(0, QColor(0, 0, 255, 128));
        gradient.setColorAt(1, QColor(0, 255, 0, 50));
        painter.fillRect(QRectF(600, 0, 600, 900), gradient);
    }
    const QImage scaled = image.scaled(2400, 1800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The red image takes blue from the white, the gradient red.
    std::_Exit(image.pixelColor(300, 450).blue() < 230 && scaled.pixelColor(2000, 900).red() < 230 ? ChildPainted
                                                                                                   : ChildMispainted);
}

// The painter's threads keep small stacks, on which its deepest work still runs.
TEST(PaintThreads, TheSmallStacksHoldThePaintersDeepestWork)
{
    if (std::getenv(StacksVariable))
        GTEST_SKIP();
    EXPECT_EQ(zarn::test::RunPartInOwnProcess(StacksTest, StacksVariable), ChildPainted);
}
