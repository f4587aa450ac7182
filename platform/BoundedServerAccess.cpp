#include "platform/BoundedServerAccess.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<unsigned> stopBound{3000};
std::atomic<unsigned> answerBound{6000};
std::atomic<bool> waitsAbandoned{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
std::atomic<unsigned> streamsLetGo{0};
std::atomic<unsigned> streamsClosed{0};
thread_local unsigned streamsLetGoHere = 0;
thread_local unsigned serverWaitsHere = 0;

// How often a waiter looks at the work it waits for.
constexpr std::chrono::milliseconds LookInterval{20};

// What a bounded run and its waiter decide together: it returned in time, or it was let go. The run's thread publishes
// its id and its CPU clock, by which the waiter sees whether it works or waits.
struct TBoundedRun {
    std::mutex Mutex;
    std::condition_variable Returned;
    bool Done = false;
    bool LetGo = false;
    pid_t Thread = 0;
    bool HasClock = false;
    clockid_t Clock{};
};

// What the run's thread has done so far; the waiter holds the run's lock, so that the thread is still there. Its CPU
// time alone where the kernel keeps no scheduling record (`record` turns false for the rest of the run). A thread that
// has not started yet waits for its first turn.
TServerPatience::TThreadActivity ThreadActivity(const TBoundedRun& run, bool& record)
{
    TServerPatience::TThreadActivity activity;
    if (run.Thread == 0) {
        activity.Runnable = true;
        return activity;
    }
    activity.Runnable = ReadRunnable(run.Thread);
    if (record && ReadSchedulingRecord(run.Thread, activity))
        return activity;
    record = false;
    timespec cpu{};
    if (run.HasClock && clock_gettime(run.Clock, &cpu) == 0)
        activity.Running = std::chrono::seconds(cpu.tv_sec) + std::chrono::nanoseconds(cpu.tv_nsec);
    return activity;
}

// ---- one bound for an action's waits ----

struct TWaitBudget {
    int Scopes = 0;
    bool Spent = false;
};
thread_local TWaitBudget waitBudget;
std::atomic<unsigned> waitsCutShort{0};

// A wait of this thread was given up; `cutShort`: after a single look, as its scope's bound was spent.
void WaitGivenUp(bool cutShort)
{
    if (waitBudget.Scopes > 0)
        waitBudget.Spent = true;
    if (cutShort)
        waitsCutShort.fetch_add(1);
}

// Runs the work on a thread of its own; `letGo` follows it there when the waiter gave up before it returned. `gaveUp`
// runs on the waiting thread when it gives up, before `letGo` can run. The waiter gives up when the work has shown no
// sign of life for `bound` milliseconds (TServerPatience), or at once once the program ends.
bool RunBounded(std::function<void()> work, std::function<void()> letGo, const std::function<void()>& gaveUp,
                unsigned bound)
{
    auto run = std::make_shared<TBoundedRun>();
    try {
        std::thread([run, work, letGo] {
            {
                std::lock_guard lock(run->Mutex);
                run->Thread = ::gettid();
                run->HasClock = pthread_getcpuclockid(pthread_self(), &run->Clock) == 0;
            }
            work();
            {
                std::lock_guard lock(run->Mutex);
                run->Done = true;
                if (!run->LetGo) {
                    run->Returned.notify_all();
                    return;
                }
            }
            if (letGo)
                letGo();
        }).detach();
    } catch (const std::system_error&) {
        work();
        return true;
    }
    using TClock = TServerPatience::TClock;
    TServerPatience patience(std::chrono::milliseconds(bound), TClock::now());
    const bool cutShort = waitBudget.Spent;
    bool record = true;
    bool looked = false;
    std::unique_lock lock(run->Mutex);
    for (;;) {
        if (run->Returned.wait_for(lock, LookInterval, [&] { return run->Done; }))
            return true;
        if (!looked) {
            looked = true;
            ++serverWaitsHere;
        }
        if (cutShort || waitsAbandoned.load() || patience.GiveUp(TClock::now(), ThreadActivity(*run, record)))
            break;
    }
    WaitGivenUp(cutShort);
    run->LetGo = true;
    if (gaveUp)
        gaveUp();
    return false;
}

} // namespace

TServerWaitBudget::TServerWaitBudget()
{
    if (waitBudget.Scopes++ == 0)
        waitBudget.Spent = false;
}

TServerWaitBudget::~TServerWaitBudget()
{
    if (--waitBudget.Scopes == 0)
        waitBudget.Spent = false;
}

bool TServerWaitBudget::Spent()
{
    return waitBudget.Spent;
}

unsigned GetServerWaitsCutShort()
{
    return waitsCutShort.load();
}

unsigned GetWaveStopBound()
{
    return stopBound.load();
}

void SetWaveStopBound(unsigned milliseconds)
{
    stopBound.store(milliseconds);
}

unsigned GetWaveAnswerBound()
{
    return answerBound.load();
}

void SetWaveAnswerBound(unsigned milliseconds)
{
    answerBound.store(milliseconds);
}

void SetServerWaitsAbandoned(bool abandoned)
{
    waitsAbandoned.store(abandoned);
}

bool ServerWaitsAbandoned()
{
    return waitsAbandoned.load();
}

bool RunBounded(std::function<void()> work)
{
    return RunBounded(std::move(work), {}, {}, stopBound.load());
}

bool RunAnswered(std::function<void()> work, std::function<void()> letGo)
{
    return RunBounded(std::move(work), std::move(letGo), {}, answerBound.load());
}

unsigned GetWaveStreamsLetGo()
{
    return streamsLetGo.load();
}

unsigned GetWaveStreamsLetGoHere()
{
    return streamsLetGoHere;
}

unsigned GetServerWaitsHere()
{
    return serverWaitsHere;
}

unsigned GetWaveStreamsClosedAfterLetGo()
{
    return streamsClosed.load();
}

namespace {

// Counts a stream let go by this thread.
bool CountLetGo(bool inTime)
{
    if (inTime)
        return true;
    ++streamsLetGoHere;
    streamsLetGo.fetch_add(1);
    return false;
}

} // namespace

bool StopWaveStream(const std::shared_ptr<IWaveStream>& stream, bool close)
{
    // A stop that was let go is followed by the close on the same thread, whenever the library returns. A plain stop
    // (an input's, which ends its take) is waited for as an answer, a close within the stop bound.
    return CountLetGo(RunBounded(
        [stream, close] {
            stream->Stop();
            if (close)
                stream->Close();
        },
        [stream, close] {
            if (!close)
                stream->Close();
            streamsClosed.fetch_add(1);
        },
        {}, close ? stopBound.load() : answerBound.load()));
}

bool StartWaveStream(const std::shared_ptr<IWaveStream>& stream, bool& started)
{
    auto result = std::make_shared<std::atomic<bool>>(false);
    // A start that was let go is stopped and closed on its thread, whenever the library returns.
    const bool inTime = CountLetGo(RunBounded([stream, result] { result->store(stream->Start()); },
                                              [stream] {
                                                  stream->Close();
                                                  streamsClosed.fetch_add(1);
                                              },
                                              {}, answerBound.load()));
    started = inTime && result->load();
    return inTime;
}

// ---- opens and listings that do not answer ----------------------------------------------------------

namespace {

std::atomic<unsigned> accessesWaiting{0};

// A device's notification while its open may still be let go: once closed it reaches nobody.
template <class... TArgs> class TNotifyGate {
public:
    explicit TNotifyGate(std::function<void(TArgs...)> notify) : notify(std::move(notify)) {}
    void Call(TArgs... args)
    {
        relay.Call([&](std::function<void(TArgs...)>& n) { n(args...); });
    }
    void Close() { relay.Detach(); }

private:
    std::function<void(TArgs...)> notify;
    TStreamRelay<std::function<void(TArgs...)>> relay{&notify};
};

} // namespace

struct TWaveServerAccess::TState {
    std::mutex Mutex;
    unsigned Waiting = 0;              // let go, and the library has not returned since
    unsigned Counts[2] = {0, 0};       // the last count known, of inputs and of outputs
    bool Answered[2] = {false, false}; // a count that came late, for the next listing

    bool Busy()
    {
        std::lock_guard lock(Mutex);
        return Waiting > 0;
    }
    void LetGo()
    {
        std::lock_guard lock(Mutex);
        ++Waiting;
        accessesWaiting.fetch_add(1);
    }
    // The library returned: the server answers again, and the next open asks it, while what answered late is
    // still finished on its thread (a device that opened late closes).
    void Returned()
    {
        std::lock_guard lock(Mutex);
        --Waiting;
    }
    void Finished() { accessesWaiting.fetch_sub(1); }
};

TWaveServerAccess::TWaveServerAccess() : state(std::make_shared<TState>()) {}

unsigned GetWaveAccessesWaiting()
{
    return accessesWaiting.load();
}

unsigned TWaveServerAccess::Count(bool output, std::function<unsigned()> list)
{
    {
        std::lock_guard lock(state->Mutex);
        if (state->Waiting > 0 || state->Answered[output]) {
            state->Answered[output] = false;
            return state->Counts[output];
        }
    }
    auto count = std::make_shared<unsigned>(0);
    auto shared = state;
    const bool inTime = RunBounded([count, list = std::move(list)] { *count = list(); },
                                   [count, shared, output] {
                                       {
                                           std::lock_guard lock(shared->Mutex);
                                           shared->Counts[output] = *count;
                                           shared->Answered[output] = true;
                                       }
                                       shared->Returned();
                                       shared->Finished();
                                   },
                                   [shared] { shared->LetGo(); }, answerBound.load());
    std::lock_guard lock(state->Mutex);
    if (inTime)
        state->Counts[output] = *count;
    return state->Counts[output];
}

namespace {

template <class TDevice, class... TArgs>
std::unique_ptr<TDevice>
OpenWithin(const std::shared_ptr<TWaveServerAccess::TState>& state, std::function<void(TArgs...)> notify,
           TWaveServerAccess::TOpen<TDevice, std::function<void(TArgs...)>> open, unsigned& code)
{
    if (state->Busy()) {
        code = WAVE_HUNG;
        return nullptr;
    }
    struct TResult {
        std::unique_ptr<TDevice> Device;
        unsigned Code = WAVE_ERROR;
    };
    auto result = std::make_shared<TResult>();
    auto gate = std::make_shared<TNotifyGate<TArgs...>>(std::move(notify));
    const bool inTime = RunBounded(
        [result, gate, open = std::move(open)] {
            result->Device = open([gate](TArgs... args) { gate->Call(args...); }, result->Code);
        },
        // A device that opened late is closed here, reaching nobody; the next open need not wait for that.
        [result, state] {
            state->Returned();
            result->Device.reset();
            state->Finished();
        },
        [gate, state] {
            gate->Close();
            state->LetGo();
        },
        answerBound.load());
    if (!inTime) {
        code = WAVE_HUNG;
        return nullptr;
    }
    code = result->Code;
    return std::move(result->Device);
}

} // namespace

std::unique_ptr<IWaveOutDevice>
TWaveServerAccess::OpenOutput(TWaveOutNotify notify, TOpen<IWaveOutDevice, TWaveOutNotify> open, unsigned& code)
{
    return OpenWithin<IWaveOutDevice>(state, std::move(notify), std::move(open), code);
}

std::unique_ptr<IWaveInDevice> TWaveServerAccess::OpenInput(TWaveInNotify notify,
                                                            TOpen<IWaveInDevice, TWaveInNotify> open, unsigned& code)
{
    return OpenWithin<IWaveInDevice>(state, std::move(notify), std::move(open), code);
}
