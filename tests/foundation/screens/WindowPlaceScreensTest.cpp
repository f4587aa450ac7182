// Windows over two screens side by side, of 1024 x 768 on the left and 800 x 700 on the right: a
// window the user placed over both stays where it is, maximised or not; one partly off them, or on a
// screen that is gone, is fitted onto the screen under its middle, else onto its own.
#include "foundation/ui/WindowPlace.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(WindowPlaceOnScreens, OnlyAWindowOffTheScreensIsFitted)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    const QRect left = screens[0]->availableGeometry(), right = screens[1]->availableGeometry();
    ASSERT_EQ(left.right() + 1, right.left());
    const struct {
        const char* What;
        QRect Placement;
        bool Maximised;
        bool Kept;
        QRect Room; // where a fitted window goes
    } cases[] = {
        {"over both screens", {100, 40, 1700, 620}, false, true, {}},
        {"over both screens, maximised", {100, 40, 1700, 620}, true, true, {}},
        {"below the right screen's foot", {100, 40, 1700, 700}, false, false, left},
        {"beyond the right screen's edge", {1500, 100, 600, 400}, false, false, right},
        {"on a screen that is gone", {1900, 100, 600, 400}, false, false, left},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QMainWindow window;
        window.setGeometry(c.Placement);
        if (c.Maximised)
            window.setWindowState(Qt::WindowMaximized);
        FitMainWindowOnScreen(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.isMaximized(), c.Maximised);
        if (c.Maximised)
            window.showNormal();
        QCoreApplication::processEvents();
        if (c.Kept) {
            EXPECT_EQ(window.geometry(), c.Placement);
        } else {
            EXPECT_TRUE(c.Room.contains(window.frameGeometry()))
                << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
                << window.frameGeometry().width() << "x" << window.frameGeometry().height();
        }
    }
}

} // namespace
