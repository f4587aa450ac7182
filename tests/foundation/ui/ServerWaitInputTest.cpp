// The interface thread's waits for a sound server between two turns of its event loop: one user action.
#include "foundation/ui/ServerWaitInput.h"

#include "platform/BoundedServerAccess.h"
#include "tests/support/WaveBounds.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <future>

namespace {

// Waits that a held server keeps waiting until it answers.
struct THeldServer {
    std::promise<void> Answer;
    std::shared_future<void> Answered = Answer.get_future().share();
    bool Wait() const
    {
        return RunAnswered([answered = Answered] { answered.wait(); });
    }
};

} // namespace

// Two waits of one action for servers that do not answer (a listing, then another server's open) hold the program for
// one bound: the second takes a single look. Once the event loop has turned, the next action waits a bound of its own.
// Without the watch, every wait has its own.
TEST(ServerWaitWatch, TheWaitsBetweenTwoTurnsOfTheLoopShareOneBound)
{
    TWaveBoundsScope bounds(200);
    THeldServer server;
    const unsigned cutShort = GetServerWaitsCutShort();
    {
        TServerWaitWatch watch;
        EXPECT_FALSE(server.Wait());
        EXPECT_FALSE(server.Wait());
        EXPECT_EQ(GetServerWaitsCutShort(), cutShort + 1);
        QCoreApplication::processEvents();
        EXPECT_FALSE(server.Wait());
        EXPECT_EQ(GetServerWaitsCutShort(), cutShort + 1);
        EXPECT_FALSE(server.Wait());
        EXPECT_EQ(GetServerWaitsCutShort(), cutShort + 2);
    }
    EXPECT_FALSE(server.Wait());
    EXPECT_FALSE(server.Wait());
    EXPECT_EQ(GetServerWaitsCutShort(), cutShort + 2);
    server.Answer.set_value();
}
