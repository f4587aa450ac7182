// The painter's threads: started once, while there is room for them, and kept.
#include "platform/PaintThreads.h"

#include "platform/ThreadRoom.h"
#include "tests/support/TestSupport.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

// A sanitizer's shadow memory takes terabytes of address space: such a build cannot run under a limit.
namespace {

// The system's ids of the process's threads now.
std::set<pid_t> ThreadIds()
{
    std::set<pid_t> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(pid_t(std::stol(entry.path().filename().string())));
    return ids;
}

// A thread that ran a task: its id and the size of its stack.
struct TRan {
    pid_t Id;
    std::size_t Stack;
};

// Runs `count` tasks on the pool, each waiting for all the others: what each ran on.
std::vector<TRan> RunTogether(QThreadPool& pool, int count)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<TRan> ran;
    std::atomic<int> ended = 0;
    for (int i = 0; i < count; ++i)
        pool.start([&] {
            std::size_t stack = 0;
            pthread_attr_t attributes;
            if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
                pthread_attr_getstacksize(&attributes, &stack);
                pthread_attr_destroy(&attributes);
            }
            std::unique_lock lock(mutex);
            ran.push_back({gettid(), stack});
            changed.notify_all();
            // The wait ends early only if the pool runs the tasks one after another.
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return int(ran.size()) == count; });
            ++ended;
            changed.notify_all();
        });
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return ended == count; });
    return ran;
}

// The distinct threads among those that ran.
std::set<pid_t> Threads(const std::vector<TRan>& ran)
{
    std::set<pid_t> ids;
    for (const TRan& one : ran)
        ids.insert(one.Id);
    return ids;
}

// Set in the environment of the process that starts the threads under the limit.
constexpr const char* LimitVariable = "ZARN_TEST_THREADS_UNDER_LIMIT";
constexpr const char* LimitTest = "PaintThreadsUnderLimit.InItsOwnProcess";
constexpr int ChildRan = 0, ChildWrongCount = 3, ChildNoLimit = 4, ChildWorkLost = 5;

} // namespace

// Once started, the pool has a thread for as much work as it runs at once: that much work, each task
// waiting for all the others, runs on threads that were there before it, and none of them ends when
// idle.
TEST(PaintThreads, EveryThreadOfThePoolIsStartedAndKept)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    ASSERT_EQ(StartPaintThreads(&pool, NoThreadLimit), 4);
    EXPECT_EQ(pool.expiryTimeout(), -1);

    const std::set<pid_t> before = ThreadIds();
    const std::vector<TRan> ran = RunTogether(pool, 4);
    EXPECT_EQ(Threads(ran).size(), 4u);
    for (const TRan& one : ran)
        EXPECT_TRUE(before.contains(one.Id)) << "thread " << one.Id << " was started for the work";
    pool.waitForDone();
}

// The threads are kept for the program's life: each holds a small stack, not the system's 8 MB,
// unless the pool was given a size of its own.
TEST(PaintThreads, TheThreadsHaveSmallStacks)
{
    EXPECT_LE(PaintThreadStackSize, 2u << 20);
    for (const unsigned given : {0u, 1u << 20}) {
        QThreadPool pool;
        pool.setMaxThreadCount(2);
        pool.setStackSize(given);
        ASSERT_EQ(StartPaintThreads(&pool, NoThreadLimit), 2);
        const unsigned expected = given ? given : PaintThreadStackSize;
        EXPECT_EQ(pool.stackSize(), expected);
        // The system's thread library may give a thread the stack of one that ended, up to four
        // times the size asked for.
        for (const TRan& one : RunTogether(pool, 2)) {
            EXPECT_GE(one.Stack, expected) << "given " << given;
            EXPECT_LE(one.Stack, 4 * expected) << "given " << given;
        }
        pool.waitForDone();
    }
}

// Under a limit on threads, the program's own threads that start later keep their room: the pool
// starts only what the limit leaves beside them, but always its first thread, without which no
// window paints. Its maximum is what it started, and work runs on those threads.
TEST(PaintThreads, OnlyAsManyAsTheLimitsLeaveBesideTheProgramsOwnThreads)
{
    const struct {
        std::int64_t room;
        int expected;
    } cases[] = {
        {NoThreadLimit, 4},
        {ProgramThreadReserve + 4, 4},
        {ProgramThreadReserve + 2, 2},
        {ProgramThreadReserve, 1},
        {0, 1},
    };
    for (const auto& c : cases) {
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        ASSERT_EQ(StartPaintThreads(&pool, c.room), c.expected) << c.room;
        EXPECT_EQ(pool.maxThreadCount(), c.expected) << c.room;

        const std::set<pid_t> before = ThreadIds();
        const std::vector<TRan> ran = RunTogether(pool, c.expected);
        EXPECT_EQ(Threads(ran).size(), std::size_t(c.expected)) << c.room;
        for (const TRan& one : ran)
            EXPECT_TRUE(before.contains(one.Id)) << "thread " << one.Id << " was started for the work";
        std::atomic<int> done = 0;
        for (int i = 0; i < 10; ++i)
            pool.start([&done] { ++done; });
        pool.waitForDone();
        EXPECT_EQ(done, 10) << c.room;
    }
}

// Under an address-space limit that leaves room for the stacks of two threads, the start hands the
// pool two threads and no more: the pool counts a thread it could not make as working for ever, so
// that its work never ran and waiting for the pool never ended.
TEST(PaintThreadsUnderLimit, InItsOwnProcess)
{
    if (!std::getenv(LimitVariable))
        GTEST_SKIP() << "the part of the test below that runs under the limit, in a process of its own";
    // The threads then take nothing but their stacks: the allocator makes no arena for them.
    mallopt(M_ARENA_MAX, 1);
    constexpr std::uint64_t Stack = 64 << 20;
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    pool.setStackSize(Stack);

    if (!zarn::test::LimitAddressSpaceToSizeAnd(2 * Stack + (16 << 20)))
        std::_Exit(ChildNoLimit);
    const int started = StartPaintThreads(&pool);
    if (started != 2 || pool.maxThreadCount() != 2)
        std::_Exit(ChildWrongCount);
    const std::vector<TRan> ran = RunTogether(pool, 2);
    std::atomic<int> done = 0;
    for (int i = 0; i < 10; ++i)
        pool.start([&done] { ++done; });
    pool.waitForDone();
    std::_Exit(Threads(ran).size() == 2 && done == 10 ? ChildRan : ChildWorkLost);
}

TEST(PaintThreadsUnderLimit, OnlyThreadsThatCanBeMadeAreHandedToThePool)
{
    if (std::getenv(LimitVariable))
        GTEST_SKIP();
#ifdef ZARN_SHADOW_MEMORY
    GTEST_SKIP() << "a sanitizer's shadow memory cannot run under an address-space limit";
#endif
    EXPECT_EQ(zarn::test::RunPartInOwnProcess(LimitTest, LimitVariable), ChildRan);
}
