// The timer service: one-shot and periodic timer events whose callbacks all run on one thread, the
// millisecond clock, and the timer-period bookkeeping the players take before they set events.
//
// Event ids are unique for the whole run (never reused), so a late tick of a killed event can be told
// from the tick of a new one. KillEvent never waits for a callback that is already running: a player
// may kill its event while holding the lock its callback takes. The service holds no lock of its own
// while it calls out, so callbacks may set and kill events.
//
// The real service runs on std::thread, started with the first event, and steady_clock. Tests install a TManualTimerService, whose
// clock moves only when Advance is called; Advance fires the due events in time order on the calling
// thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

enum : unsigned {
    TIMER_OK = 0,
    TIMER_NOCANDO = 97, // the period lies outside the capabilities
};

enum class TTimerKind { OneShot, Periodic };

// Called with the id of the event that fired.
using TTimerCallback = std::function<void(unsigned id)>;

struct TTimerCaps {
    unsigned PeriodMin = 1;
    unsigned PeriodMax = 1000000;
};

class TTimerService {
public:
    virtual ~TTimerService() = default;

    // Milliseconds of a monotonic clock; wraps around after about 49 days.
    virtual uint32_t GetTime() = 0;
    // Sets an event that fires after delay ms (and then every delay ms when periodic). Returns its id
    // (never 0), or 0 when the event cannot be set (the real service's thread, started with the first
    // event, cannot start). The resolution is accepted and not needed here.
    virtual unsigned SetEvent(unsigned delay, unsigned resolution, TTimerCallback callback,
                              TTimerKind kind = TTimerKind::OneShot) = 0;
    // Cancels a pending event. Returns at once, also when its callback is running on the timer thread
    // at that moment (that run completes; no further one starts). False for an unknown id.
    virtual bool KillEvent(unsigned id) = 0;
    // Waits the given time (the manual service only counts it).
    virtual void Sleep(unsigned ms) = 0;

    TTimerCaps GetDevCaps() const { return TTimerCaps(); }
    // Bookkeeping only: the clocks here are always fine-grained.
    unsigned BeginPeriod(unsigned period);
    unsigned EndPeriod(unsigned period);
};

// The service used by the program: the real one unless a test installed another.
TTimerService& GetTimerService();
// Installs a service (null: back to the real one). The caller keeps it alive while installed.
void SetTimerService(TTimerService* service);

// Shared bookkeeping of both services: ids, the schedule and the "killed" marks.
class TTimerSchedule {
protected:
    struct TEvent {
        unsigned Id;
        unsigned Delay;
        TTimerKind Kind;
        std::shared_ptr<TTimerCallback> Callback;
    };
    // Adds the event due at the given time; returns its id.
    unsigned Add(uint64_t due, unsigned delay, TTimerCallback callback, TTimerKind kind);
    bool Remove(unsigned id);
    // Takes the earliest event due at or before now out of the schedule (a periodic event is put back
    // for its next time). False when none is due.
    bool TakeDue(uint64_t now, TEvent& event);
    // Whether the event is still pending (a periodic one that was not killed by its own callback).
    bool IsPending(unsigned id) const { return Ids.count(id) != 0; }

    std::mutex Lock;
    std::multimap<uint64_t, TEvent> Queue; // due time → event
    std::map<unsigned, uint64_t> Ids;      // id → due time, for the pending events
    unsigned NextId = 1;
};

class TRealTimerService : public TTimerService, private TTimerSchedule {
public:
    TRealTimerService();
    ~TRealTimerService() override;

    uint32_t GetTime() override;
    unsigned SetEvent(unsigned delay, unsigned resolution, TTimerCallback callback,
                      TTimerKind kind = TTimerKind::OneShot) override;
    bool KillEvent(unsigned id) override;
    void Sleep(unsigned ms) override;

private:
    uint64_t NowMs() const;
    void Run();

    std::condition_variable Wake;
    bool Quit = false;
    std::thread Worker;
};

class TManualTimerService : public TTimerService, private TTimerSchedule {
public:
    uint32_t GetTime() override { return static_cast<uint32_t>(Now.load()); }
    unsigned SetEvent(unsigned delay, unsigned resolution, TTimerCallback callback,
                      TTimerKind kind = TTimerKind::OneShot) override;
    bool KillEvent(unsigned id) override;
    // Counts the time as slept; the clock does not move.
    void Sleep(unsigned ms) override { Slept += ms; }

    // Moves the clock forward by ms, firing every event that falls due on the way in time order (the
    // clock stands at each event's time while its callback runs).
    void Advance(unsigned ms);
    // Number of events pending.
    size_t Pending();
    // When set, SetEvent fails (returns 0).
    bool FailSetEvent = false;
    uint64_t Slept = 0;

private:
    std::atomic<uint64_t> Now{0};
};

// Lets timer callbacks reach an object that may be destroyed while one of its ticks is on its way
// (KillEvent does not wait for a running callback). A callback made by Bind calls its function only
// while the target is attached; Detach, called first thing in the object's destructor, waits for a
// running one to finish. Never call Detach from a bound callback.
class TTimerTarget {
public:
    TTimerTarget() : State(std::make_shared<TState>()) {}
    ~TTimerTarget() { Detach(); }
    TTimerTarget(const TTimerTarget&) = delete;
    TTimerTarget& operator=(const TTimerTarget&) = delete;

    TTimerCallback Bind(std::function<void(unsigned id)> function) const
    {
        return [state = State, function = std::move(function)](unsigned id) {
            std::lock_guard<std::mutex> guard(state->Lock);
            if (state->Attached)
                function(id);
        };
    }
    void Detach()
    {
        std::lock_guard<std::mutex> guard(State->Lock);
        State->Attached = false;
    }

private:
    struct TState {
        std::mutex Lock;
        bool Attached = true;
    };
    std::shared_ptr<TState> State;
};

// Installs a manual timer service for the lifetime of this object.
class TManualTimerScope {
public:
    TManualTimerScope() { SetTimerService(&Service); }
    ~TManualTimerScope() { SetTimerService(nullptr); }
    TManualTimerService Service;
};
