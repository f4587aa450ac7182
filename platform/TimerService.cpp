/*
 * Keeps timer events in a schedule ordered by due time and fires them, either on a worker thread
 * against the steady clock or on the caller's thread against a clock that tests move. Add enters
 * an event in Queue by due time and in Ids by id, and Remove and TakeDue keep the two in step.
 * Both services call these with Lock held and release it before a callback runs. In the real
 * service Run sleeps until the earliest due time; in the manual one Advance takes that part.
 */
#include "platform/TimerService.h"

#include "platform/Replaceable.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>
#include <utility>

unsigned TTimerService::BeginPeriod(unsigned period)
{
    const TTimerCaps caps = GetDevCaps();
    // Both ends of the range are accepted: 0 gives TIMER_NOCANDO, while 1 and 1000000 give
    // TIMER_OK.
    return period < caps.PeriodMin || period > caps.PeriodMax ? TIMER_NOCANDO : TIMER_OK;
}

unsigned TTimerService::EndPeriod(unsigned period)
{
    return BeginPeriod(period);
}

namespace {

TReplaceable<TTimerService, TRealTimerService> Service;

} // namespace

TTimerService& GetTimerService()
{
    return Service.Get();
}

void SetTimerService(TTimerService* service)
{
    Service.Set(service);
}

// ---------------------------------------------------------------------------------------------

unsigned TTimerSchedule::Add(uint64_t due, unsigned delay, TTimerCallback callback, TTimerKind kind)
{
    const unsigned id = NextId++;
    // After 4294967295 the counter wraps to 0, which SetEvent returns for failure, so it goes on
    // at 1.
    if (NextId == 0)
        NextId = 1;
    Queue.emplace(due, TEvent{id, delay, kind, std::make_shared<TTimerCallback>(std::move(callback))});
    Ids[id] = due;
    return id;
}

bool TTimerSchedule::Remove(unsigned id)
{
    auto found = Ids.find(id);
    if (found == Ids.end())
        return false;
    // Several events can share a due time, so the id picks the right one among them.
    auto [first, last] = Queue.equal_range(found->second);
    for (auto it = first; it != last; ++it) {
        if (it->second.Id == id) {
            Queue.erase(it);
            break;
        }
    }
    Ids.erase(found);
    return true;
}

bool TTimerSchedule::TakeDue(uint64_t now, TEvent& event)
{
    if (Queue.empty() || Queue.begin()->first > now)
        return false;
    const uint64_t due = Queue.begin()->first;
    event = std::move(Queue.begin()->second);
    Queue.erase(Queue.begin());
    if (event.Kind == TTimerKind::Periodic) {
        // Counted from the due time, not from now, so a late tick does not shift the rhythm: due
        // at 100 with a delay of 10 and taken at 137, the event is next due at 110, and the missed
        // ticks follow at once. A delay of 0 counts as 1, or Advance would never get past that
        // time.
        const uint64_t next = due + (event.Delay == 0 ? 1 : event.Delay);
        Queue.emplace(next, event);
        Ids[event.Id] = next;
    } else {
        Ids.erase(event.Id);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

TRealTimerService::TRealTimerService() = default;

TRealTimerService::~TRealTimerService()
{
    {
        // Quit is set under Lock so that Run cannot miss it between testing it and going to sleep.
        // The join waits until the lock is released, because Run needs it to finish.
        std::lock_guard<std::mutex> guard(Lock);
        Quit = true;
    }
    Wake.notify_all();
    if (Worker.joinable())
        Worker.join();
}

uint64_t TRealTimerService::NowMs() const
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t TRealTimerService::GetTime()
{
    return static_cast<uint32_t>(NowMs());
}

unsigned TRealTimerService::SetEvent(unsigned delay, unsigned, TTimerCallback callback, TTimerKind kind)
{
    if (!callback)
        return 0;
    unsigned id;
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (Quit)
            return 0;
        // The thread starts with the first event: the clock needs none, and under a limit on threads
        // a program that never plays loses none to it. Where it cannot start, the event cannot be set.
        if (!Worker.joinable()) {
            try {
                Worker = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                return 0;
            }
        }
        id = Add(NowMs() + delay, delay, std::move(callback), kind);
    }
    // Run may be asleep until a later event, or with no event at all, and has to look at the front
    // of the queue again.
    Wake.notify_all();
    return id;
}

bool TRealTimerService::KillEvent(unsigned id)
{
    std::lock_guard<std::mutex> guard(Lock);
    return Remove(id);
}

void TRealTimerService::Sleep(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TRealTimerService::Run()
{
    std::unique_lock<std::mutex> guard(Lock);
    while (!Quit) {
        if (Queue.empty()) {
            Wake.wait(guard);
            continue;
        }
        const uint64_t now = NowMs();
        const uint64_t due = Queue.begin()->first;
        if (due > now) {
            // Sleep to the due time against the steady clock itself, so that the wake-up is not
            // rounded to whole milliseconds twice.
            const auto target = std::chrono::steady_clock::time_point(std::chrono::milliseconds(due));
            Wake.wait_until(guard, target);
            continue;
        }
        TEvent event;
        if (!TakeDue(now, event))
            continue;
        // Callbacks may call SetEvent and KillEvent, which take Lock. The local event shares
        // ownership of the function, so killing it meanwhile does not destroy the function while
        // it runs.
        guard.unlock();
        (*event.Callback)(event.Id);
        guard.lock();
    }
}

// ---------------------------------------------------------------------------------------------

unsigned TManualTimerService::SetEvent(unsigned delay, unsigned, TTimerCallback callback, TTimerKind kind)
{
    if (FailSetEvent || !callback)
        return 0;
    std::lock_guard<std::mutex> guard(Lock);
    return Add(Now.load() + delay, delay, std::move(callback), kind);
}

bool TManualTimerService::KillEvent(unsigned id)
{
    std::lock_guard<std::mutex> guard(Lock);
    return Remove(id);
}

size_t TManualTimerService::Pending()
{
    std::lock_guard<std::mutex> guard(Lock);
    return Queue.size();
}

void TManualTimerService::Advance(unsigned ms)
{
    const uint64_t target = Now + ms;
    // With a periodic event of 10 ms set at 0, Advance(25) fires at 10 and 20 and leaves the clock
    // at 25. Events that callbacks set within the span fire in the same call.
    for (;;) {
        TEvent event;
        {
            std::lock_guard<std::mutex> guard(Lock);
            if (Queue.empty() || Queue.begin()->first > target)
                break;
            Now = std::max(Now.load(), Queue.begin()->first);
            TakeDue(Now.load(), event);
        }
        (*event.Callback)(event.Id);
    }
    Now = target;
}
