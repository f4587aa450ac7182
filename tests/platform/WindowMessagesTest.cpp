/*
 * Checks that messages posted to a window from another thread wait for the Qt event loop and then
 * arrive in posting order. It also checks that posting through a reference to a destroyed window,
 * or through an empty one, does nothing.
 */
#include "platform/WindowMessages.h"
#include "tests/support/MessageWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <thread>
#include <vector>

namespace {

using zarn::test::EnsureQtApplication;
using zarn::test::TMessageWindow;

TEST(WindowMessages, ArriveInOrderOnTheWindowThreadFromAnyThread)
{
    EnsureQtApplication();
    TMessageWindow window;
    std::thread poster([&] {
        PostWindowMessage(&window, ZM_PLAYER_TAKEN, 1, 0);
        PostWindowMessage(&window, ZM_PLAY_END, 2, 0);
    });
    // Joining first gives the next check its meaning: both posts are complete, and only the event
    // loop of this thread has yet to run.
    poster.join();
    EXPECT_TRUE(window.Received.empty()); // nothing is delivered before the loop runs
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Received, (std::vector<TMessageWindow::TMessage>{{ZM_PLAYER_TAKEN, 1}, {ZM_PLAY_END, 2}}));
}

TEST(WindowMessages, PostingToAClosedOrEmptyWindowDoesNothing)
{
    EnsureQtApplication();
    auto window = std::make_unique<TMessageWindow>();
    TWindowRef ref(window.get());
    PostWindowMessage(ref, ZM_PLAY_END); // queued, then the window goes
    window.reset();
    EXPECT_FALSE(ref);
    PostWindowMessage(ref, ZM_PLAY_END);
    PostWindowMessage(TWindowRef(), ZM_PLAY_END);
    QCoreApplication::processEvents(); // must not touch the destroyed window
}

} // namespace
