// The long-task runner without its window: error carrying, cooperative pause, cancellation.
#include "foundation/LongTask.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

// A sanitizer's shadow memory takes terabytes of address space: such a build cannot run under a limit.
namespace {

using namespace std::chrono_literals;

// Waits (up to a generous limit) until the condition holds.
template <class Condition> bool Eventually(Condition condition)
{
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Counts steps, checking for a cancel request before each, until released.
struct StepTask : TLongTask {
    std::atomic<int> Steps{0};
    std::atomic<bool> Release{false};
    int Finishes = 0;
    std::thread::id FinishThread;

    void Run() override
    {
        while (!Release) {
            CheckLongTaskCancel();
            ++Steps;
            std::this_thread::sleep_for(1ms);
        }
    }
    void Finish() override
    {
        ++Finishes;
        FinishThread = std::this_thread::get_id();
    }
};

// Lets the worker end when a failed assertion leaves the waiting side early.
struct ReleaseOnExit {
    StepTask& Task;
    TLongTaskWorker& Worker;
    ~ReleaseOnExit()
    {
        Task.Release = true;
        Worker.SetPaused(false);
    }
};

template <class Body> struct LambdaTask : TLongTask {
    explicit LambdaTask(Body body) : Work(std::move(body)) {}
    void Run() override { Work(); }
    void Finish() override { ++Finishes; }
    Body Work;
    int Finishes = 0;
};

template <class Body> std::string FailureOf(Body body, int* finishes = nullptr)
{
    LambdaTask<Body> task(std::move(body));
    try {
        RunLongTask(task, "Title", "Description", "");
    } catch (const std::runtime_error& e) {
        if (finishes)
            *finishes = task.Finishes;
        EXPECT_TRUE(task.Failed);
        EXPECT_TRUE(task.Finished);
        return e.what();
    }
    if (finishes)
        *finishes = task.Finishes;
    EXPECT_FALSE(task.Failed);
    return "(none)";
}

} // namespace

TEST(LongTask, FailuresOfTheWorkerReachTheCaller)
{
    int finishes = 0;
    EXPECT_EQ(FailureOf([] {}, &finishes), "(none)");
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(FailureOf([] { throw std::runtime_error("disk on fire"); }, &finishes), "disk on fire");
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(FailureOf([] { throw std::range_error("out of range"); }), "out of range");
    EXPECT_EQ(FailureOf([] { throw 42; }, &finishes), "Unknown Error");
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(FailureOf([] { throw cancel_error("stopped"); }), "stopped");
}

TEST(LongTask, ChecksOutsideARunDoNothing)
{
    EXPECT_NO_THROW(CheckLongTaskCancel());
    EXPECT_NO_THROW(SetLongTaskComment("nobody listens"));
    EXPECT_NO_THROW(SetLongTaskComment(nullptr));
}

TEST(LongTask, FinishRunsOnTheCallingThreadAfterTheWorker)
{
    StepTask task;
    task.Release = true;
    RunLongTask(task, "", "", "");
    EXPECT_EQ(task.Finishes, 1);
    EXPECT_EQ(task.FinishThread, std::this_thread::get_id());
}

TEST(LongTask, PauseHoldsTheWorkerAndCancelEndsIt)
{
    StepTask task;
    std::string commentSeen;
    bool threw = false;
    try {
        ExecuteLongTask(task, [&](TLongTaskWorker& worker) {
            ReleaseOnExit guard{task, worker};
            ASSERT_TRUE(Eventually([&] { return task.Steps > 3; }));
            worker.SetPaused(true);
            ASSERT_TRUE(Eventually([&] { return worker.IsHeld(); }));
            const int held = task.Steps;
            std::this_thread::sleep_for(50ms);
            EXPECT_EQ(task.Steps, held) << "a paused task does no work";

            worker.SetPaused(false);
            ASSERT_TRUE(Eventually([&] { return task.Steps > held + 3; }));
            EXPECT_FALSE(worker.IsHeld());

            // Cancel while paused: the worker runs on to its check point, which throws.
            worker.SetPaused(true);
            ASSERT_TRUE(Eventually([&] { return worker.IsHeld(); }));
            worker.RequestCancel();
            EXPECT_TRUE(worker.IsPaused()) << "cancelling keeps the paused state";
            ASSERT_TRUE(Eventually([&] { return worker.IsFinished(); }));
        });
    } catch (const std::runtime_error& e) {
        threw = true;
        EXPECT_STREQ(e.what(), "The operation was canceled by user.");
        EXPECT_NE(dynamic_cast<const cancel_error*>(&e), nullptr) << "an orderly stop";
        // About which no box is shown.
        TScriptedMessageBoxes boxes;
        ShowExceptionBox("Error in conversion process", e);
        ShowExceptionError(e);
        EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
    }
    EXPECT_TRUE(threw);
    EXPECT_TRUE(task.Cancelled);
    EXPECT_EQ(task.Finishes, 1);
}

// What ended the run decides what the caller is told, not whether a cancel was asked for: a run
// stopped at a check point ends as a cancel (no box), at its first check point as at any later one; a
// failure says why, also one that came after Cancel was pressed but before the task's next check.
TEST(LongTask, WhatEndedTheRunDecidesBetweenCancelAndFailure)
{
    enum TAsked { NotAsked, AskedBeforeTheStart, AskedWhileRunning };
    enum TEnded { Completed, ByCancel, ByFailure };
    struct Case {
        const char* name;
        TAsked asked;
        std::function<void(TLongTask&)> run;
        TEnded ended;
        std::string box; // what ShowExceptionBox shows of what the run threw
    } cases[] = {
        {"cancel at the first check point", AskedBeforeTheStart,
         [](TLongTask&) {
             CheckLongTaskCancel();
             throw std::runtime_error("not reached");
         },
         ByCancel, ""},
        {"cancel at a later check point", AskedWhileRunning,
         [](TLongTask&) {
             for (;;) {
                 CheckLongTaskCancel();
                 std::this_thread::sleep_for(1ms);
             }
         },
         ByCancel, ""},
        {"failure after a cancel was asked for", AskedWhileRunning,
         [](TLongTask& task) {
             while (!task.Cancelled)
                 std::this_thread::sleep_for(1ms);
             throw std::runtime_error("No space left on device");
         },
         ByFailure, "Transcription: No space left on device;"},
        {"failure", NotAsked, [](TLongTask&) { throw std::runtime_error("No space left on device"); }, ByFailure,
         "Transcription: No space left on device;"},
        {"cancel asked for, the run completes", AskedWhileRunning,
         [](TLongTask& task) {
             while (!task.Cancelled)
                 std::this_thread::sleep_for(1ms);
         },
         Completed, ""},
    };
    struct TCaseTask : TLongTask {
        explicit TCaseTask(const std::function<void(TLongTask&)>& body) : Body(body) {}
        void Run() override { Body(*this); }
        void Finish() override { ++Finishes; }
        const std::function<void(TLongTask&)>& Body;
        int Finishes = 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCaseTask task(c.run);
        if (c.asked == AskedBeforeTheStart)
            task.Cancelled = true;
        TScriptedMessageBoxes boxes;
        TEnded ended = Completed;
        try {
            ExecuteLongTask(task, [&](TLongTaskWorker& worker) {
                if (c.asked == AskedWhileRunning)
                    worker.RequestCancel();
            });
        } catch (const cancel_error& e) {
            ended = ByCancel;
            EXPECT_STREQ(e.what(), "The operation was canceled by user.");
            ShowExceptionBox("Transcription", e);
        } catch (const std::runtime_error& e) {
            ended = ByFailure;
            ShowExceptionBox("Transcription", e);
        }
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(boxes.Transcript(), c.box);
        EXPECT_EQ(task.Finishes, 1);
        EXPECT_EQ(task.EndedByCancel, c.ended == ByCancel);
        EXPECT_EQ(task.EndedInError(), c.ended == ByFailure);
    }
}

TEST(LongTask, CommentsArePassedToTheWindowSide)
{
    struct CommentTask : TLongTask {
        std::atomic<bool> Release{false};
        void Run() override
        {
            SetLongTaskComment("first");
            SetLongTaskComment("Getting Tuning Info");
            while (!Release)
                std::this_thread::sleep_for(1ms);
        }
    } task;
    ExecuteLongTask(task, [&](TLongTaskWorker& worker) {
        std::string text;
        ASSERT_TRUE(Eventually([&] { return worker.TakeComment(text) && text == "Getting Tuning Info"; }));
        EXPECT_FALSE(worker.TakeComment(text)) << "each comment is taken once";
        task.Release = true;
    });
}

TEST(LongTask, OnlyOneTaskRunsAtATime)
{
    StepTask outer;
    ExecuteLongTask(outer, [&](TLongTaskWorker& worker) {
        ReleaseOnExit guard{outer, worker};
        StepTask inner;
        inner.Release = true;
        EXPECT_THROW(RunLongTask(inner, "", "", ""), std::logic_error);
        EXPECT_EQ(inner.Finishes, 0);
        outer.Release = true;
    });
    // Afterwards the runner is free again.
    StepTask next;
    next.Release = true;
    EXPECT_NO_THROW(RunLongTask(next, "", "", ""));
}

TEST(LongTask, AnInstalledRunnerReceivesTheArguments)
{
    std::string seen;
    TLongTaskRunner previous = SetLongTaskRunner(
        [&](TLongTask& task, const std::string& title, const std::string& description, const std::string& comment) {
            seen = title + "|" + description + "|" + comment;
            ExecuteLongTask(task, [](TLongTaskWorker&) {});
        });
    StepTask task;
    task.Release = true;
    RunLongTask(task, "Processing...", "song.wav", "Getting Tuning Info");
    SetLongTaskRunner(previous);
    EXPECT_EQ(seen, "Processing...|song.wav|Getting Tuning Info");
    EXPECT_EQ(task.Finishes, 1);
}

// The stages of one command: a cancel asked for in one stage, also one whose task ends all the same
// (it has no check point after the request), or between two stages stops every later stage before
// its task runs; the next command starts afresh. A sequence inside another is part of it.
TEST(LongTask, ACancelInASequenceStopsItsLaterStages)
{
    bool cancelWhileRunning = false;
    TLongTaskRunner previous =
        SetLongTaskRunner([&](TLongTask& task, const std::string&, const std::string&, const std::string&) {
            ExecuteLongTask(task, [&](TLongTaskWorker& worker) {
                if (cancelWhileRunning)
                    worker.RequestCancel();
            });
        });
    int runs = 0;
    const auto stage = [&] {
        LambdaTask task([&] { ++runs; });
        RunLongTask(task, "Processing...", "song.wav", "");
    };
    for (const bool inAStage : {true, false}) {
        SCOPED_TRACE(inAStage ? "cancel in a stage that ends all the same" : "cancel between two stages");
        runs = 0;
        {
            TLongTaskSequence command;
            EXPECT_TRUE(IsLongTaskSequenceRunning());
            stage();
            cancelWhileRunning = inAStage;
            if (inAStage)
                stage(); // the task ends normally: its stage stands
            else
                CancelLongTaskSequence();
            cancelWhileRunning = false;
            EXPECT_TRUE(IsLongTaskSequenceCancelled());
            {
                TLongTaskSequence part;
                EXPECT_EQ(zarn::test::FailureText(stage), "The operation was canceled by user.");
                EXPECT_THROW(CheckLongTaskSequence(), cancel_error);
            }
            EXPECT_THROW(stage(), cancel_error) << "the inner sequence's end ends nothing";
        }
        EXPECT_EQ(runs, inAStage ? 2 : 1);
        EXPECT_FALSE(IsLongTaskSequenceRunning());
        EXPECT_FALSE(IsLongTaskSequenceCancelled());
        CancelLongTaskSequence(); // outside a command: nothing to cancel
        CheckLongTaskSequence();
        stage();
        TLongTaskSequence next;
        stage();
        EXPECT_EQ(runs, inAStage ? 4 : 3);
    }
    SetLongTaskRunner(previous);
}

namespace {

// Makes the next runs' worker threads fail to start as the system fails them, for as long as it lives.
class TThreadRefusal {
public:
    explicit TThreadRefusal(std::errc why)
        : Previous(SetWorkerStartHook([why] { throw std::system_error(std::make_error_code(why)); }))
    {
    }
    ~TThreadRefusal() { SetWorkerStartHook(Previous); }
    TThreadRefusal(const TThreadRefusal&) = delete;
    TThreadRefusal& operator=(const TThreadRefusal&) = delete;

private:
    TWorkerStartHook Previous;
};

} // namespace

// A worker thread that the system refuses while there is memory for its stack was refused by a limit
// on threads, and the user is told so in the program's language; any other refusal passes as it
// came. The task neither runs nor finishes, and the next run starts as usual.
TEST(LongTask, AWorkerThreadTheSystemRefusesIsToldByItsCause)
{
    StepTask task;
    task.Release = true;
    {
        const TThreadRefusal refusal(std::errc::resource_unavailable_try_again);
        try {
            RunLongTask(task, "", "", "");
            ADD_FAILURE() << "the run started";
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "told as no memory";
        } catch (const std::exception& e) {
            EXPECT_EQ(ExceptionText(e),
                      "The system lets ZARN start no more threads. The limit on the processes and threads of this "
                      "user (ulimit -u), or of the group the program runs in, is reached. Close some programs or "
                      "raise the limit, then try again.");
        }
    }
    {
        const TThreadRefusal refusal(std::errc::operation_not_permitted);
        try {
            RunLongTask(task, "", "", "");
            ADD_FAILURE() << "the run started";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::errc::operation_not_permitted);
        }
    }
    EXPECT_EQ(task.Steps, 0);
    EXPECT_EQ(task.Finishes, 0);
    EXPECT_NO_THROW(RunLongTask(task, "", "", ""));
    EXPECT_EQ(task.Finishes, 1);
}

namespace {

// Set in the environment of the process that runs a task under a limit: which one ("memory" or
// "threads").
constexpr const char* LimitVariable = "ZARN_TEST_TASK_UNDER_LIMIT";
constexpr const char* LimitTest = "LongTaskUnderLimit.InItsOwnProcess";
constexpr int ChildNoMemory = 0, ChildOtherError = 3, ChildRan = 4, ChildNoLimit = 5, ChildNoMoreThreads = 6;

int RunUnderLimit(const std::string& limit)
{
    return zarn::test::RunTestInOwnProcess(LimitTest, {std::string(LimitVariable) + "=" + limit},
                                           std::chrono::seconds(120));
}

} // namespace

// Under a limit, a task is run: the address space limited to what the process uses and a little
// more, too little for the stack of one more thread; or the threads of the process's own user to
// those it has.
TEST(LongTaskUnderLimit, InItsOwnProcess)
{
    const char* limit = std::getenv(LimitVariable);
    if (!limit)
        GTEST_SKIP() << "the running part of the tests below, run in a process of its own";
    StepTask task;
    task.Release = true;
    const bool limited = std::string(limit) == "memory" ? zarn::test::LimitAddressSpaceToSizeAnd((2 << 20))
                                                        : zarn::test::LimitThreadsToNowAnd(0);
    if (!limited)
        std::_Exit(ChildNoLimit);
    int outcome = ChildRan;
    try {
        RunLongTask(task, "", "", "");
    } catch (const std::bad_alloc&) {
        outcome = ChildNoMemory;
    } catch (const std::runtime_error& e) {
        outcome = std::string(e.what()) == NoMoreThreadsText() ? ChildNoMoreThreads : ChildOtherError;
    } catch (...) {
        outcome = ChildOtherError;
    }
    std::fflush(stdout);
    std::_Exit(outcome);
}

// Under a real address-space limit, a thread whose stack does not fit is told as no memory.
TEST(LongTaskUnderLimit, AThreadWithoutRoomForItsStackIsToldAsNoMemory)
{
    if (std::getenv(LimitVariable))
        GTEST_SKIP();
#ifdef ZARN_SHADOW_MEMORY
    GTEST_SKIP() << "a sanitizer's shadow memory cannot run under an address-space limit";
#endif
    EXPECT_EQ(RunUnderLimit("memory"), ChildNoMemory);
}

// Under a real limit on the threads of the user, a thread the limit refuses is told as such.
TEST(LongTaskUnderLimit, AThreadALimitOnThreadsRefusesIsToldAsSuch)
{
    if (std::getenv(LimitVariable))
        GTEST_SKIP();
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can run a process as a user of its own";
    const int outcome = RunUnderLimit("threads");
    if (outcome == ChildNoLimit)
        GTEST_SKIP() << "the system refused the process a user of its own";
    EXPECT_EQ(outcome, ChildNoMoreThreads);
}
