// The painter's threads: started once, while there is room for them, and kept.
#include "platform/PaintThreads.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The system's ids of the process's threads now.
std::set<pid_t> ThreadIds()
{
    std::set<pid_t> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(pid_t(std::stol(entry.path().filename().string())));
    return ids;
}

} // namespace

// Once started, the pool has a thread for as much work as it runs at once: that much work, each task
// waiting for all the others, runs on threads that were there before it, and none of them ends when
// idle.
TEST(PaintThreads, EveryThreadOfThePoolIsStartedAndKept)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    ASSERT_EQ(StartPaintThreads(&pool), 4);
    EXPECT_EQ(pool.expiryTimeout(), -1);

    const std::set<pid_t> before = ThreadIds();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<pid_t> ran;
    for (int i = 0; i < 4; ++i)
        pool.start([&] {
            std::unique_lock lock(mutex);
            ran.push_back(gettid());
            changed.notify_all();
            // The wait ends early only if the pool runs the tasks one after another.
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return ran.size() == 4; });
        });
    pool.waitForDone();
    ASSERT_EQ(ran.size(), 4u);
    EXPECT_EQ(std::set<pid_t>(ran.begin(), ran.end()).size(), 4u);
    for (const pid_t id : ran)
        EXPECT_TRUE(before.contains(id)) << "thread " << id << " was started for the work";
}
