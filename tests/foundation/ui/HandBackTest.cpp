// Where the keyboard goes once a box or form is answered: back to the window that asked, and kept
// there against a window manager that moves it on to the window that one belongs to a moment later;
// never against the user, who clicks, types or activates another window.
#include "foundation/ui/HandBack.h"
#include "foundation/ui/WindowOwner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace {

using std::chrono::milliseconds;
using Clock = THandBackRule::Clock;
constexpr milliseconds Span = THandBackRule::Span;

// ---- the rule, free of windows ---------------------------------------------------------------

struct TMove {
    milliseconds At;
    bool Held = false;   // a pointer button down over the window it goes to
    bool Tapped = false; // the last press the window system told of went down over that window
};

struct TRuleCase {
    const char* What;
    std::optional<milliseconds> Arrived; // the keyboard arrived where it was handed back
    std::optional<milliseconds> UserActed;
    std::vector<TMove> Moves;
    std::vector<bool> Undone; // for each move
    // When the window system told of a press: before the hand-back, or that long after it.
    std::optional<milliseconds> PressedAt = {};
};

TEST(HandBackRule, OnlyTheWindowManagersOwnMoveRightAfterTheHandBackIsUndone)
{
    const milliseconds past = Span + milliseconds(1);
    const std::vector<TRuleCase> cases = {
        {"the window manager's move right after the hand-back", {}, {}, {{milliseconds(30)}}, {true}},
        {"the same at the last moment", {}, {}, {{Span}}, {true}},
        {"a move after the short time", {}, {}, {{past}}, {false}},
        {"a move long after", {}, {}, {{milliseconds(60000)}}, {false}},
        {"a move with a button down over the window", {}, {}, {{milliseconds(30), true}}, {false}},
        {"a quick tap on the window's frame, let go before the move",
         {},
         {},
         {{milliseconds(30), false, true}},
         {false},
         milliseconds(0)},
        {"the same, the move coming late on a busy machine",
         milliseconds(400),
         {},
         {{milliseconds(800), false, true}},
         {false},
         milliseconds(790)},
        {"a tap elsewhere, the window manager's move after it", {}, {}, {{milliseconds(30)}}, {true}, milliseconds(10)},
        {"the window's frame pressed before the hand-back only",
         {},
         {},
         {{milliseconds(30), false, true}},
         {true},
         milliseconds(-1)},
        {"a move after the user typed or clicked", {}, milliseconds(10), {{milliseconds(30)}}, {false}},
        {"the keyboard came late, the move right after it", milliseconds(400), {}, {{milliseconds(800)}}, {true}},
        {"the keyboard came after the short time", past, {}, {{past + milliseconds(10)}}, {false}},
        {"a second move after one was undone", {}, {}, {{milliseconds(30)}, {milliseconds(60)}}, {true, false}},
        {"a pressed move ends the correction", {}, {}, {{milliseconds(30), true}, {milliseconds(60)}}, {false, false}},
    };
    for (const TRuleCase& c : cases) {
        SCOPED_TRACE(c.What);
        const Clock::time_point start = Clock::now();
        THandBackRule rule;
        EXPECT_FALSE(rule.Holds(start)) << "held before any hand-back";
        const bool pressedBefore = c.PressedAt && *c.PressedAt < milliseconds(0);
        if (pressedBefore)
            rule.Pressed();
        rule.HandedBack(start);
        if (c.Arrived)
            rule.Arrived(start + *c.Arrived);
        if (c.PressedAt && !pressedBefore)
            rule.Pressed();
        if (c.UserActed)
            rule.End();
        for (std::size_t i = 0; i < c.Moves.size(); ++i)
            EXPECT_EQ(rule.UndoMove(start + c.Moves[i].At, {c.Moves[i].Held, c.Moves[i].Tapped}), c.Undone[i])
                << "move " << i + 1;
        EXPECT_FALSE(rule.Holds(start + c.Moves.back().At)) << "still held after the move";
        // A new hand-back starts a new correction.
        rule.HandedBack(start + milliseconds(90000));
        EXPECT_TRUE(rule.Holds(start + milliseconds(90000) + Span));
        EXPECT_FALSE(rule.Holds(start + milliseconds(90000) + past));
    }
}

// ---- the keeper on the program's windows --------------------------------------------------------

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

// The keeper's clock stands still unless the case moves it, and a pointer button is down over a
// window only when the case says so; the real ones come back after the case.
class HandBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetHandBackSenses({[this] { return Now; }, [this](const QWindow*) { return Pressed; }});
    }
    void TearDown() override { SetHandBackSenses({}); }

public:
    Clock::time_point Now = Clock::now();
    bool Pressed = false;
};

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

// A click on the main window as it comes from a window manager that moves the keyboard first:
// the keyboard goes there, then the press reaches the window.
void ClickAfterTheMove(QWidget& window)
{
    window.activateWindow();
    Settle();
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
}

TEST_F(HandBack, TheKeyboardStaysWhereTheUserPutsItAndOnlyTheWindowManagersLateMoveIsUndone)
{
    struct TCase {
        const char* What;
        std::function<void(HandBack&, HandedBackScene&)> Act;
        bool KeptInChild; // else the keyboard is in the main window
    };
    const std::vector<TCase> cases = {
        {"the window manager's move right after the hand-back",
         [](HandBack& test, HandedBackScene& scene) {
             test.Now += milliseconds(30);
             scene.Main.activateWindow();
         },
         true},
        {"a click in the main window, which the window manager turned into a move first",
         [](HandBack&, HandedBackScene& scene) { ClickAfterTheMove(scene.Main); }, false},
        {"a click in the main window that reached it before the move",
         [](HandBack&, HandedBackScene& scene) {
             QTest::mouseClick(&scene.Main, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
             scene.Main.activateWindow();
         },
         false},
        {"a key typed, then the main window activated",
         [](HandBack&, HandedBackScene& scene) {
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
             QApplication::sendEvent(&scene.Child, &press);
             scene.Main.activateWindow();
         },
         false},
        {"the main window activated after the short time (its title bar, Alt+Tab, a taskbar)",
         [](HandBack& test, HandedBackScene& scene) {
             test.Now += Span + milliseconds(1);
             scene.Main.activateWindow();
         },
         false},
        {"a click on the main window's title bar right after the hand-back (a button down over it)",
         [](HandBack& test, HandedBackScene& scene) {
             test.Pressed = true;
             scene.Main.activateWindow();
         },
         false},
        {"a quick tap on the main window's title bar right after the hand-back, let go before the move",
         [](HandBack&, HandedBackScene& scene) {
             HandBackPointerPressed(scene.Main.geometry().topLeft() + QPoint(40, 2));
             scene.Main.activateWindow();
         },
         false},
        {"a tap on another window, then the window manager's move",
         [](HandBack&, HandedBackScene& scene) {
             HandBackPointerPressed(scene.Main.geometry().bottomRight() + QPoint(100, 100));
             scene.Main.activateWindow();
         },
         true},
        {"the window manager moves the keyboard a second time",
         [](HandBack&, HandedBackScene& scene) {
             scene.Main.activateWindow();
             Settle();
             ASSERT_EQ(QApplication::activeWindow(), &scene.Child) << "the first move was not undone";
             scene.Main.activateWindow();
         },
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Now = Clock::now();
        Pressed = false;
        HandedBackScene scene;
        ASSERT_TRUE(ActiveBecomes(&scene.Child));
        EXPECT_TRUE(HandBackHeld());
        c.Act(*this, scene);
        Settle();
        EXPECT_EQ(QApplication::activeWindow(), c.KeptInChild ? &scene.Child : &scene.Main);
        EXPECT_FALSE(HandBackHeld()) << "the correction goes on after the first move";
        // Whatever the user does next is never undone.
        Pressed = false;
        QWidget* other = c.KeptInChild ? &scene.Main : &scene.Child;
        other->activateWindow();
        ASSERT_TRUE(ActiveBecomes(other));
        Settle();
        EXPECT_EQ(QApplication::activeWindow(), other);
    }
}

TEST_F(HandBack, AMoveToAWindowOfItsOwnIsLeftAlone)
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
