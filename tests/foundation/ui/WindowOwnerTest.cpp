// Where the keyboard goes once a box or form is answered: back to the window that asked, and kept
// there against a window manager that moves it on to the window that one belongs to a moment later.
#include "foundation/ui/WindowOwner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

namespace {

// Every window-system event waiting, and those that handling them caused, are handled.
void Settle()
{
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
}

bool ActiveBecomes(const QWidget* window)
{
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 5000);
}

// The main window and a window shown beside it as its child (the Equalizer opened from a dialog);
// the child had the keyboard handed back to it as a box closed.
struct HandedBackScene {
    QWidget Main;
    QWidget Child{&Main, Qt::Window};

    HandedBackScene()
    {
        Main.setGeometry(100, 100, 400, 300);
        Child.setGeometry(150, 150, 200, 100);
        Main.show();
        Child.show();
        Main.activateWindow();
        ActiveBecomes(&Main);
        BringBackAfterBox(&Child);
    }
};

TEST(HandBack, AWindowManagersLateMoveToTheOwnerIsUndoneUntilTheUserActs)
{
    HandedBackScene scene;
    ASSERT_TRUE(ActiveBecomes(&scene.Child));

    // The window manager gives the keyboard to the window it fell back on after the program's word.
    scene.Main.activateWindow();
    Settle();
    EXPECT_EQ(QApplication::activeWindow(), &scene.Child) << "the keyboard stayed where the window manager put it";

    // Once the user types, where the keyboard goes is the user's choice.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(&scene.Child, &press);
    scene.Main.activateWindow();
    ASSERT_TRUE(ActiveBecomes(&scene.Main));
    Settle();
    EXPECT_EQ(QApplication::activeWindow(), &scene.Main);
}

TEST(HandBack, AMoveToAWindowOfItsOwnIsLeftAlone)
{
    HandedBackScene scene;
    ASSERT_TRUE(ActiveBecomes(&scene.Child));
    QWidget other;
    other.setGeometry(500, 100, 200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(ActiveBecomes(&other));
    // The main window, activated afterwards, is no longer moved from either.
    scene.Main.activateWindow();
    ASSERT_TRUE(ActiveBecomes(&scene.Main));
    Settle();
    EXPECT_EQ(QApplication::activeWindow(), &scene.Main);
}

} // namespace
