// When work that waits for a sound server is given up, and what the kernel says a thread has done.
#pragma once

#include <chrono>
#include <sys/types.h>

// Decides when work that waits for a sound server is given up: when it has shown no sign of life for the bound, or has
// run for MaxBounds bounds in all. A sign of life is a thread active for at least a quarter of the time between two
// looks (running, or ready to run and waiting for its turn on a busy CPU), or one found ready to run at two looks in a
// row (the kernel counts a wait for a CPU only once it ends). A slow listing or open on a busy machine works; one that
// waits for a held server sleeps.
class TServerPatience {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr int MaxBounds = 10;

    // What a thread has done so far: run on a CPU, and waited, ready to run, for one; and whether it runs or is ready
    // to run now.
    struct TThreadActivity {
        std::chrono::nanoseconds Running{0};
        std::chrono::nanoseconds Ready{0};
        bool Runnable = false;
    };

    TServerPatience(std::chrono::milliseconds bound, TClock::time_point start);
    // One look at `now`, with what the work's thread has done so far; true: give up.
    bool GiveUp(TClock::time_point now, TThreadActivity activity);

private:
    std::chrono::milliseconds bound;
    TClock::time_point start;
    TClock::time_point lastLife;
    TClock::time_point lastLook;
    std::chrono::nanoseconds lastActive{0};
    bool lastRunnable = false;
};

// The kernel's scheduling record of one of this process's threads (by its id, from gettid): the time it ran on a CPU
// and the time it waited, ready to run, for one. False where the kernel keeps none (it then reads as nothing at all).
bool ReadSchedulingRecord(pid_t thread, TServerPatience::TThreadActivity& activity);
// Whether the thread runs or is ready to run now (its state in the kernel's record: "R").
bool ReadRunnable(pid_t thread);
