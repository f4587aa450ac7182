/*
 * Checks the timer service on two clocks. The manual one has no thread: its time moves when a test
 * calls Advance, which runs the due callbacks on the caller's thread, so times and order can be
 * compared exactly. The real one runs callbacks on a thread of its own, so its test uses promises
 * to meet them. In both, SetEvent takes a delay and gives an id that KillEvent takes back, with
 * zero for failure.
 */
#include "platform/TimerService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <vector>

namespace {

TEST(ManualTimerService, FiresDueEventsInTimeOrderWithTheClockAtEachEvent)
{
    TManualTimerService timers;
    std::vector<std::pair<char, uint32_t>> fired;
    timers.SetEvent(30, 1, [&](unsigned) { fired.push_back({'c', timers.GetTime()}); });
    timers.SetEvent(10, 1, [&](unsigned) { fired.push_back({'a', timers.GetTime()}); });
    timers.SetEvent(20, 1, [&](unsigned) { fired.push_back({'b', timers.GetTime()}); });
    // The step passes 10 and 20 but stops short of 30. Each callback must read its own due time,
    // not 25, so the clock has to move event by event.
    timers.Advance(25);
    EXPECT_EQ(fired, (std::vector<std::pair<char, uint32_t>>{{'a', 10}, {'b', 20}}));
    EXPECT_EQ(timers.GetTime(), 25u);
    timers.Advance(5);
    EXPECT_EQ(fired.back(), (std::pair<char, uint32_t>{'c', 30}));
    EXPECT_EQ(timers.Pending(), 0u);
}

TEST(ManualTimerService, CallbacksMaySetAndKillEventsAndIdsAreNeverReused)
{
    TManualTimerService timers;
    std::vector<uint32_t> fired;
    unsigned victim = timers.SetEvent(15, 1, [&](unsigned) { fired.push_back(999); });
    timers.SetEvent(10, 1, [&](unsigned) {
        fired.push_back(timers.GetTime());
        EXPECT_TRUE(timers.KillEvent(victim));
        // The delay counts from the callback's own time: 10 + 1 = 11, still within the
        // Advance(100) under way, which must pick up events set while it runs.
        timers.SetEvent(1, 1, [&](unsigned) { fired.push_back(timers.GetTime()); });
    });
    timers.Advance(100);
    EXPECT_EQ(fired, (std::vector<uint32_t>{10, 11}));
    EXPECT_FALSE(timers.KillEvent(victim));

    std::set<unsigned> ids;
    // Each event has fired before the next is set, so ids that were handed out again would leave
    // fewer than 50 in the set.
    for (int i = 0; i < 50; ++i) {
        const unsigned id = timers.SetEvent(1, 1, [](unsigned) {});
        EXPECT_NE(id, 0u);
        ids.insert(id);
        timers.Advance(1);
    }
    EXPECT_EQ(ids.size(), 50u);
}

TEST(ManualTimerService, PeriodicEventsRepeatUntilKilledAndFailuresGiveZero)
{
    TManualTimerService timers;
    std::vector<uint32_t> fired;
    // Declared before the call because the callback captures it by reference and reads it at the
    // third tick, long after SetEvent has assigned it.
    unsigned id = 0;
    id = timers.SetEvent(
        10, 1,
        [&](unsigned) {
            fired.push_back(timers.GetTime());
            if (fired.size() == 3)
                timers.KillEvent(id);
        },
        TTimerKind::Periodic);
    timers.Advance(100);
    EXPECT_EQ(fired, (std::vector<uint32_t>{10, 20, 30}));

    timers.FailSetEvent = true;
    EXPECT_EQ(timers.SetEvent(5, 1, [](unsigned) {}), 0u);
    // Sleep adds to Slept and leaves the clock at the 100 that Advance reached.
    timers.Sleep(100);
    EXPECT_EQ(timers.Slept, 100u);
    EXPECT_EQ(timers.GetTime(), 100u);
}

TEST(TimerService, PeriodsOutsideTheCapabilitiesCannotBeTaken)
{
    TManualTimerService timers;
    const TTimerCaps caps = timers.GetDevCaps();
    EXPECT_GE(caps.PeriodMin, 1u);
    EXPECT_EQ(timers.BeginPeriod(caps.PeriodMin), unsigned(TIMER_OK));
    EXPECT_EQ(timers.BeginPeriod(0), unsigned(TIMER_NOCANDO));
}

TEST(RealTimerService, RunsEventsInOrderAndKillNeverWaitsForARunningCallback)
{
    TRealTimerService timers;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> runs{0};
    unsigned id = timers.SetEvent(
        1, 1,
        [&](unsigned) {
            // Only the first run signals, since setting a promise twice throws.
            if (runs.fetch_add(1) == 0) {
                entered.set_value();
                released.wait(); // blocks the timer thread until the test has killed the event
            }
        },
        TTimerKind::Periodic);
    entered.get_future().wait();
    // The callback is running and blocked; a kill that waited for it would never return.
    EXPECT_TRUE(timers.KillEvent(id));
    // Released only after the kill, or the event could tick again and raise the run count.
    release.set_value();

    std::promise<std::vector<int>> order;
    auto result = order.get_future();
    auto seen = std::make_shared<std::vector<int>>();
    // Set first though due last, so the order 1, 2 shows that due time decides.
    timers.SetEvent(20, 1, [&, seen](unsigned) {
        seen->push_back(2);
        order.set_value(*seen);
    });
    timers.SetEvent(5, 1, [seen](unsigned) { seen->push_back(1); });
    EXPECT_EQ(result.get(), (std::vector<int>{1, 2}));
    EXPECT_EQ(runs.load(), 1); // the killed periodic event never ran again
}

TEST(TimerTarget, BoundCallbacksStopOnceDetached)
{
    TManualTimerService timers;
    int calls = 0;
    {
        // The inner scope ends the target at time 10, between the two ticks, while the service
        // still holds the second event.
        TTimerTarget target;
        timers.SetEvent(5, 1, target.Bind([&](unsigned) { ++calls; }));
        timers.SetEvent(15, 1, target.Bind([&](unsigned) { ++calls; }));
        timers.Advance(10);
    }
    timers.Advance(10); // the second tick reaches a target that is gone
    EXPECT_EQ(calls, 1);
}

} // namespace
