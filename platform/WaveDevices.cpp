#include "platform/WaveDevices.h"

#include "platform/WaveFormatAdapter.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

// ---- event -----------------------------------------------------------------------------------------

void TAutoResetEvent::Set()
{
    {
        std::lock_guard lock(Mutex);
        Signalled = true;
    }
    Changed.notify_one();
}

void TAutoResetEvent::Reset()
{
    std::lock_guard lock(Mutex);
    Signalled = false;
}

bool TAutoResetEvent::Wait(unsigned milliseconds)
{
    std::unique_lock lock(Mutex);
    if (!Changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return Signalled; }))
        return false;
    Signalled = false;
    return true;
}

// ---- loss --------------------------------------------------------------------------------------------

bool IsDeviceLostWarning(const std::string& text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto has = [&](const char* sign) { return lower.find(sign) != std::string::npos; };
    // An underrun or overrun that could not be recovered from ("error preparing device after underrun, ..."), or a
    // device found in a state it cannot run in ("error, current state is DISCONNECTED, ...").
    if (has("error preparing") || has("current state is"))
        return true;
    // One that was recovered from: the device was prepared again and the stream goes on.
    if (has("error, underrun") || has("error, overrun"))
        return false;
    for (const char* sign : {"read error", "write error", "connection terminated", "connection refused",
                             "no such device", "disconnected", "server is shutting down"})
        if (has(sign))
            return true;
    return false;
}

// ---- streams that stop answering ---------------------------------------------------------------------

TServerPatience::TServerPatience(std::chrono::milliseconds bound, TClock::time_point start)
    : bound(bound), start(start), lastLife(start), lastLook(start)
{
}

bool TServerPatience::GiveUp(TClock::time_point now, TThreadActivity activity)
{
    const auto since = now - lastLook;
    const auto active = activity.Running + activity.Ready;
    // Active for at least a quarter of the time since the last look: the work is being done, only slowly (also while
    // it waits for its turn on a CPU that others keep busy). Ready to run at this look and the one before: it waits
    // for its turn still, or is busy between short waits. A thread that waits for its server sleeps: it wakes seldom
    // and briefly, if at all.
    if ((since.count() > 0 && (active - lastActive) * 4 >= since) || (activity.Runnable && lastRunnable))
        lastLife = now;
    lastLook = now;
    lastActive = active;
    lastRunnable = activity.Runnable;
    return now - lastLife >= bound || now - start >= bound * MaxBounds;
}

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

// Reads a file of the kernel's record of one of this process's threads into `text`; false when there is none.
bool ReadThreadFile(pid_t thread, const char* name, char (&text)[512])
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/%s", static_cast<int>(thread), name);
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const ssize_t length = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (length <= 0)
        return false;
    text[length] = 0;
    return true;
}

// The kernel's scheduling record of the thread: the time it ran on a CPU and the time it waited, ready to run, for
// one. False where the kernel keeps none (it then reads as nothing at all).
bool ReadSchedulingRecord(pid_t thread, TServerPatience::TThreadActivity& activity)
{
    char text[512];
    unsigned long long running = 0;
    unsigned long long ready = 0;
    if (!ReadThreadFile(thread, "schedstat", text) || std::sscanf(text, "%llu %llu", &running, &ready) != 2 ||
        running == 0)
        return false;
    activity.Running = std::chrono::nanoseconds(running);
    activity.Ready = std::chrono::nanoseconds(ready);
    return true;
}

// Whether the thread runs or is ready to run now (its state in the kernel's record: "R").
bool ReadRunnable(pid_t thread)
{
    char text[512];
    if (!ReadThreadFile(thread, "stat", text))
        return false;
    // "id (name) state ...": the name may hold anything, parentheses too.
    const char* end = std::strrchr(text, ')');
    return end && end[1] == ' ' && end[2] == 'R';
}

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

void TStreamWatch::Restart()
{
    started = false;
    frames = 0;
    largest = 0;
}

bool TStreamWatch::Pass(unsigned count, TClock::time_point now)
{
    if (!started) {
        started = true;
        start = now;
    }
    frames += count;
    largest = std::max(largest, count);
    if (rate == 0)
        return true;
    // A device's clock may run 2 % fast, and a source may hand over seconds at once (a sound server's virtual
    // sources post two seconds at a time): five seconds, or four of its buffers, ahead is allowed. A stream
    // that lost its server runs thousands of times faster than real time and is beyond that within
    // milliseconds.
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double allowed = seconds * rate * 1.02 + std::max(5.0 * rate, 4.0 * largest);
    return static_cast<double>(frames) <= allowed;
}

// ---- queues ----------------------------------------------------------------------------------------

unsigned TQueuedWaveOut::Write(TWaveBuffer* buffer)
{
    if (!buffer || !buffer->Data)
        return WAVE_INVALPARAM;
    buffer->Flags.store(0);
    {
        std::lock_guard lock(mutex);
        if (failed.load()) {
            buffer->Flags.store(TWaveBuffer::Done | TWaveBuffer::Failed);
            return WAVE_ERROR;
        }
        queue.push_back(buffer);
    }
    QueueChanged();
    return WAVE_NOERROR;
}

unsigned TQueuedWaveOut::Pause()
{
    std::lock_guard lock(mutex);
    paused = true;
    return WAVE_NOERROR;
}

unsigned TQueuedWaveOut::Restart()
{
    {
        std::lock_guard lock(mutex);
        paused = false;
    }
    QueueChanged();
    return WAVE_NOERROR;
}

unsigned TQueuedWaveOut::Reset()
{
    {
        std::lock_guard lock(mutex);
        for (TWaveBuffer* b : queue)
            b->Flags.fetch_or(TWaveBuffer::Done);
        queue.clear();
        offset = 0;
        position = 0;
    }
    notify();
    return WAVE_NOERROR;
}

bool TQueuedWaveOut::GetPosition(std::uint64_t& bytes)
{
    std::lock_guard lock(mutex);
    bytes = position;
    return true;
}

bool TQueuedWaveOut::HasWork()
{
    std::lock_guard lock(mutex);
    return !paused && !queue.empty();
}

bool TQueuedWaveOut::HasFailed()
{
    return failed.load();
}

void TQueuedWaveOut::Fail()
{
    {
        std::lock_guard lock(mutex);
        if (failed.load())
            return;
        failed = true;
        for (TWaveBuffer* b : queue)
            b->Flags.fetch_or(TWaveBuffer::Done | TWaveBuffer::Failed);
        queue.clear();
        offset = 0;
    }
    notify();
}

void TQueuedWaveOut::Warn(const std::string& text)
{
    if (IsDeviceLostWarning(text))
        Fail();
}

bool TQueuedWaveOut::Render(unsigned frames, const TSink& sink)
{
    bool lost;
    {
        std::lock_guard lock(mutex);
        lost = failed.load() || !watch.Pass(frames);
    }
    if (lost) {
        Fail();
        return false;
    }
    Drain(static_cast<std::uint64_t>(frames) * blockAlign, sink);
    return true;
}

std::uint64_t TQueuedWaveOut::Drain(std::uint64_t limit, const TSink& sink)
{
    std::uint64_t total = 0;
    bool finished = false;
    {
        std::lock_guard lock(mutex);
        while (!paused && !queue.empty() && total < limit) {
            TWaveBuffer* b = queue.front();
            const unsigned n = static_cast<unsigned>(std::min<std::uint64_t>(b->Length - offset, limit - total));
            sink(b->Data + offset, n);
            offset += n;
            position += n;
            total += n;
            if (offset >= b->Length) {
                b->Flags.fetch_or(TWaveBuffer::Done);
                queue.pop_front();
                offset = 0;
                finished = true;
            }
        }
    }
    if (finished)
        notify();
    return total;
}

unsigned TQueuedWaveIn::AddBuffer(TWaveBuffer* buffer)
{
    if (!buffer || !buffer->Data || buffer->Length < blockAlign)
        return WAVE_INVALPARAM;
    buffer->Flags.store(0);
    buffer->BytesRecorded.store(0);
    {
        std::lock_guard lock(mutex);
        if (failed)
            return WAVE_ERROR;
        queue.push_back(buffer);
    }
    QueueChanged();
    return WAVE_NOERROR;
}

unsigned TQueuedWaveIn::Reset()
{
    Stopping();
    std::lock_guard lock(mutex);
    watch.Restart();
    for (TWaveBuffer* b : queue) {
        b->Flags.fetch_or(TWaveBuffer::Done);
        notify(b);
    }
    queue.clear();
    return WAVE_NOERROR;
}

bool TQueuedWaveIn::HasFailed()
{
    std::lock_guard lock(mutex);
    return failed;
}

void TQueuedWaveIn::Warn(const std::string& text)
{
    if (IsDeviceLostWarning(text))
        Fail();
}

bool TQueuedWaveIn::Deliver(unsigned frames, const TFill& fill)
{
    bool lost;
    {
        std::lock_guard lock(mutex);
        lost = failed || !watch.Pass(frames);
    }
    if (lost) {
        Fail();
        return false;
    }
    Record(fill);
    return true;
}

void TQueuedWaveIn::Fail()
{
    std::lock_guard lock(mutex);
    failed = true;
    for (TWaveBuffer* b : queue) {
        b->Flags.fetch_or(TWaveBuffer::Done | TWaveBuffer::Failed);
        notify(b);
    }
    queue.clear();
}

bool TQueuedWaveIn::HasRoom()
{
    std::lock_guard lock(mutex);
    return !queue.empty();
}

void TQueuedWaveIn::Record(const TFill& fill)
{
    std::lock_guard lock(mutex);
    while (!queue.empty()) {
        TWaveBuffer* b = queue.front();
        unsigned used = b->BytesRecorded.load();
        const unsigned written = fill(b->Data + used, b->Length - used);
        used += written;
        b->BytesRecorded.store(used);
        if (used + blockAlign > b->Length) {
            b->Flags.fetch_or(TWaveBuffer::Done);
            queue.pop_front();
            notify(b);
        }
        if (written == 0)
            break;
    }
}

// ---- reach -------------------------------------------------------------------------------------------

bool IsUnreachableDeviceError(const std::string& text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* sign :
         {"error connecting", "unable to connect", "connection refused", "connection terminated", "no such entity",
          "no such device", "device parameter value is invalid", "device id is invalid"})
        if (lower.find(sign) != std::string::npos)
            return true;
    return false;
}

// ---- RtAudio backend -------------------------------------------------------------------------------

namespace {

// What the sound libraries said on this thread while a device was listed or opened: RtAudio's own text says only
// that a device would not open ("error connecting input to PulseAudio server.", "pcm device (default) won't
// open"); why ("PulseAudio: Unable to connect: Connection refused") comes from ALSA's error handler.
thread_local std::string* Complaints = nullptr;

class TComplaints {
public:
    TComplaints() : previous(Complaints) { Complaints = &text; }
    ~TComplaints() { Complaints = previous; }
    TComplaints(const TComplaints&) = delete;
    TComplaints& operator=(const TComplaints&) = delete;

    const std::string& Text() const { return text; }

    static void Add(const std::string& line)
    {
        // A library that complains without end is not followed further.
        if (Complaints && Complaints->size() < 16384) {
            Complaints->append(line);
            Complaints->push_back('\n');
        }
    }

private:
    std::string text;
    std::string* previous;
};

// ALSA's library prints its complaints (no card, no configuration, a sound server it cannot reach) straight to the
// error stream; without sound hardware every probe would. They are kept for the device being opened instead. Its
// handler is reached through the loaded library, so that the program need not link ALSA itself.
__attribute__((format(printf, 5, 6))) void KeepAlsaError(const char*, int, const char*, int error, const char* format,
                                                         ...)
{
    if (!Complaints || !format)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::string text(line);
    if (error != 0)
        text += ": " + std::error_code(error < 0 ? -error : error, std::generic_category()).message();
    TComplaints::Add(text);
}

void QuietAlsa()
{
    static const bool done = [] {
        using THandler = void (*)(const char*, int, const char*, int, const char*, ...);
        using TSetHandler = int (*)(THandler);
        if (auto set = reinterpret_cast<TSetHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
            set(KeepAlsaError);
        return true;
    }();
    (void)done;
}

// What an RtAudio stream calls back: its device, through the stream's relay.
class TRtTarget {
public:
    virtual ~TRtTarget() = default;
    // One callback; returns what RtAudio is to do (0 go on, 2 abort).
    virtual int Handle(void* out, const void* in, unsigned frames) = 0;
    // A warning of the library (a lost device comes as one: "audio read error, Connection terminated.", after which
    // the stream would go on calling back with its old buffer), and an error that ended the stream.
    virtual void Warned(const std::string& text) = 0;
    virtual void Failed() = 0;
};

class TRtStream;

// The stream whose callback runs on this thread: RtAudio reports a stream's failure on the thread that calls the
// stream's callback, and its error callback carries no user data. A stream lives until its callback thread has ended.
thread_local TRtStream* CallbackStream = nullptr;

void OnRtAudioError(RtAudioError::Type type, const std::string& text);

// The system's sound interface: PulseAudio when its server runs (it mixes, so nothing is held
// exclusively), else ALSA (through its "default" device for the default output), else JACK when asked.
RtAudio::Api ChooseApi()
{
    if (const char* forced = std::getenv("ZARN_WAVE_API")) {
        const RtAudio::Api api = RtAudio::getCompiledApiByName(forced);
        if (api != RtAudio::UNSPECIFIED)
            return api;
    }
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    auto has = [&](RtAudio::Api api) { return std::find(apis.begin(), apis.end(), api) != apis.end(); };
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    const bool pulseRuns =
        std::getenv("PULSE_SERVER") || (runtime && std::filesystem::exists(std::string(runtime) + "/pulse/native", ec));
    if (pulseRuns && has(RtAudio::LINUX_PULSE))
        return RtAudio::LINUX_PULSE;
    if (has(RtAudio::LINUX_ALSA))
        return RtAudio::LINUX_ALSA;
    return RtAudio::RTAUDIO_DUMMY;
}

std::unique_ptr<RtAudio> MakeRtAudio()
{
    QuietAlsa();
    try {
        auto audio = std::make_unique<RtAudio>(ChooseApi());
        audio->showWarnings(false);
        return audio;
    } catch (...) {
        return nullptr;
    }
}

struct TRtDevice {
    unsigned Id = 0;
    std::string Name;
    bool DefaultOutput = false;
    bool DefaultInput = false;
    unsigned Outputs = 0;
    unsigned Inputs = 0;
    std::vector<unsigned> Rates;
    bool Mapper = false; // chosen as the system's default
};

// The devices, and whether an empty list means that the sound server cannot be reached: a PulseAudio server that
// runs lists at least its null sink and that sink's monitor, so the Pulse interface lists nothing only when its
// server does not answer; ALSA's default device that a server serves says so when it cannot connect.
std::vector<TRtDevice> ListRtDevices(bool* unreachable = nullptr)
{
    std::vector<TRtDevice> list;
    TComplaints complaints;
    auto audio = MakeRtAudio();
    if (!audio)
        return list;
    try {
        const unsigned count = audio->getDeviceCount();
        for (unsigned id = 0; id < count; ++id) {
            const RtAudio::DeviceInfo info = audio->getDeviceInfo(id);
            if (!info.probed)
                continue;
            list.push_back({id, info.name, info.isDefaultOutput, info.isDefaultInput, info.outputChannels,
                            info.inputChannels, info.sampleRates});
        }
    } catch (const RtAudioError& e) {
        TComplaints::Add(e.getMessage());
        list.clear();
    } catch (...) {
        list.clear();
    }
    if (unreachable)
        *unreachable = list.empty() &&
            (audio->getCurrentApi() == RtAudio::LINUX_PULSE || IsUnreachableDeviceError(complaints.Text()));
    return list;
}

// Converts device samples (signed 16 bits) from and to the buffer's format.
int SampleFrom(const unsigned char* p, unsigned bits)
{
    if (bits == 8)
        return (static_cast<int>(p[0]) - 128) * 256;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

void SampleTo(unsigned char* p, int x, unsigned bits)
{
    if (bits == 8)
        p[0] = static_cast<unsigned char>((x >> 8) + 128);
    else {
        p[0] = static_cast<unsigned char>(x & 0xFF);
        p[1] = static_cast<unsigned char>((x >> 8) & 0xFF);
    }
}

// One RtAudio stream in one direction. Held by its device and, once let go, by the thread that finishes it; its
// callbacks reach the device through the relay (the user data of the stream is the stream).
class TRtStream : public IWaveStream {
public:
    explicit TRtStream(TRtTarget* target) : relay(target) {}

    TStreamRelay<TRtTarget>& Relay() { return relay; }

    // RtAudio's callback of every stream.
    static int Callback(void* out, void* in, unsigned frames, double, RtAudioStreamStatus, void* user)
    {
        auto* stream = static_cast<TRtStream*>(user);
        CallbackStream = stream;
        int result = 0;
        // A stream that was let go plays silence until the thread that finishes it has stopped it.
        if (!stream->relay.Call([&](TRtTarget& target) { result = target.Handle(out, in, frames); }) && out)
            std::memset(out, 0, static_cast<std::size_t>(frames) * stream->outBytesPerFrame);
        return result;
    }

    void Report(RtAudioError::Type type, const std::string& text)
    {
        relay.Call([&](TRtTarget& target) {
            if (type == RtAudioError::WARNING)
                target.Warned(text);
            else
                target.Failed();
        });
    }

    bool Open(const TRtDevice* device, bool output, const TPcmFormat& format, unsigned& code)
    {
        outBytesPerFrame = output ? format.Channels * sizeof(std::int16_t) : 0;
        return Open(device, output, format, &TRtStream::Callback, this, code);
    }

    bool Open(const TRtDevice* device, bool output, const TPcmFormat& format, RtAudioCallback callback, void* user,
              unsigned& code)
    {
        audio = MakeRtAudio();
        if (!audio) {
            code = WAVE_NODRIVER;
            return false;
        }
        const unsigned channels = output ? device->Outputs : device->Inputs;
        if (format.Channels > channels ||
            (!device->Rates.empty() &&
             std::find(device->Rates.begin(), device->Rates.end(), format.Rate) == device->Rates.end())) {
            code = WAVE_BADFORMAT;
            return false;
        }
        RtAudio::StreamParameters params;
        params.deviceId = device->Id;
        params.nChannels = format.Channels;
        RtAudio::StreamOptions options;
        options.streamName = "Zarn";
        // ALSA's "default" device mixes; a hardware device would be held exclusively.
        if (device->Mapper && audio->getCurrentApi() == RtAudio::LINUX_ALSA)
            options.flags |= RTAUDIO_ALSA_USE_DEFAULT;
        unsigned frames = 512;
        // Why the stream would not open: the library's exception and what it and ALSA said meanwhile.
        TComplaints complaints;
        try {
            audio->openStream(output ? &params : nullptr, output ? nullptr : &params, RTAUDIO_SINT16, format.Rate,
                              &frames, callback, user, &options, OnRtAudioError);
        } catch (const RtAudioError& e) {
            TComplaints::Add(e.getMessage());
        } catch (...) {
        }
        if (!audio->isStreamOpen()) {
            code = IsUnreachableDeviceError(complaints.Text()) ? WAVE_UNREACHABLE : WAVE_ERROR;
            return false;
        }
        code = WAVE_NOERROR;
        return true;
    }

    bool Start() override
    {
        try {
            if (!audio->isStreamRunning())
                audio->startStream();
            return audio->isStreamRunning();
        } catch (...) {
            return false;
        }
    }

    void Stop() override
    {
        std::lock_guard lock(operations);
        StopStream();
    }

    // Ends the callbacks for good (the owner calls it before its own members go).
    void Close() override
    {
        std::lock_guard lock(operations);
        StopStream();
        try {
            if (audio && audio->isStreamOpen())
                audio->closeStream();
        } catch (...) {
        }
    }

    ~TRtStream() override { Close(); }

private:
    void StopStream()
    {
        try {
            if (audio && audio->isStreamRunning())
                audio->stopStream();
        } catch (...) {
        }
    }

    std::mutex operations; // one stop or close at a time: the device's and the one that finishes a stream let go
    TStreamRelay<TRtTarget> relay;
    std::size_t outBytesPerFrame = 0;
    std::unique_ptr<RtAudio> audio;
};

void OnRtAudioError(RtAudioError::Type type, const std::string& text)
{
    if (type == RtAudioError::DEBUG_WARNING)
        return;
    TComplaints::Add(text);
    if (CallbackStream)
        CallbackStream->Report(type, text);
}

// A device's hold on its stream: the stream is stopped and closed within the stop bound, or let go.
class TRtStreamHold {
public:
    explicit TRtStreamHold(TRtTarget* target) : stream(std::make_shared<TRtStream>(target)) {}
    ~TRtStreamHold() { Release(); }

    TRtStream* operator->() const { return stream.get(); }
    explicit operator bool() const { return stream != nullptr; }

    // False when the stream did not stop in time: it was let go.
    bool Stop()
    {
        if (!stream || StopWaveStream(stream, false))
            return true;
        LetGo();
        return false;
    }

    // WAVE_HUNG when the stream did not start in time: it was let go.
    unsigned Start()
    {
        if (!stream)
            return WAVE_ERROR;
        bool started = false;
        if (!StartWaveStream(stream, started)) {
            LetGo();
            return WAVE_HUNG;
        }
        return started ? WAVE_NOERROR : WAVE_ERROR;
    }

    // Ends the callbacks into the device: after it returns none reaches it.
    void Release()
    {
        if (!stream)
            return;
        StopWaveStream(stream, true);
        LetGo();
    }

private:
    void LetGo()
    {
        stream->Relay().Detach();
        stream.reset();
    }

    std::shared_ptr<TRtStream> stream;
};

class TRtOutput : public TQueuedWaveOut, private TRtTarget {
public:
    TRtOutput(const TPcmFormat& format, TWaveOutNotify notify)
        : TQueuedWaveOut(std::move(notify), format), format(format)
    {
    }

    bool Open(const TRtDevice* device, unsigned& code)
    {
        return stream->Open(device, true, format, code) && stream->Start();
    }

    ~TRtOutput() override
    {
        // A stream that does not close in time is let go: it plays on into nothing until its server answers.
        stream.Release();
        Reset();
    }

private:
    // Returning 2 aborts the stream: a lost device is not called again.
    int Handle(void* out, const void*, unsigned frames) override
    {
        return Fill(static_cast<std::int16_t*>(out), frames) ? 0 : 2;
    }

    void Warned(const std::string& text) override { Warn(text); }
    void Failed() override { Fail(); }

    // The device always takes signed 16-bit samples; what the queue lacks is silence.
    bool Fill(std::int16_t* out, unsigned frames)
    {
        const unsigned sampleBytes = format.Bits / 8u;
        std::int16_t* p = out;
        const bool running = Render(frames, [&](const unsigned char* data, unsigned bytes) {
            for (unsigned i = 0; i + sampleBytes <= bytes; i += sampleBytes)
                *p++ = static_cast<std::int16_t>(SampleFrom(data + i, format.Bits));
        });
        std::fill(p, out + static_cast<std::size_t>(frames) * format.Channels, std::int16_t(0));
        return running;
    }

    TPcmFormat format;
    TRtStreamHold stream{this};
};

class TRtInput : public TQueuedWaveIn, private TRtTarget {
public:
    TRtInput(const TPcmFormat& format, TWaveInNotify notify) : TQueuedWaveIn(std::move(notify), format), format(format)
    {
    }

    bool Open(const TRtDevice* device, unsigned& code) { return stream->Open(device, false, format, code); }

    ~TRtInput() override { stream.Release(); }

    // A stream that does not start in time is let go: the device fails as a lost one does.
    unsigned Start() override
    {
        const unsigned code = stream.Start();
        if (code == WAVE_HUNG)
            Fail();
        return code;
    }

protected:
    // A stream that does not stop in time is let go, and the device fails as a lost one does: what it recorded was
    // handed back before.
    void Stopping() override
    {
        if (!stream.Stop())
            Fail();
    }

private:
    // Returning 2 aborts the stream: a lost device is not called again.
    int Handle(void*, const void* in, unsigned frames) override
    {
        return Take(static_cast<const std::int16_t*>(in), frames) ? 0 : 2;
    }

    void Warned(const std::string& text) override { Warn(text); }
    void Failed() override { Fail(); }

    bool Take(const std::int16_t* in, unsigned frames)
    {
        const unsigned block = format.BlockAlign();
        const unsigned sampleBytes = format.Bits / 8u;
        return Deliver(frames, [&](unsigned char* destination, unsigned room) {
            const unsigned n = std::min(frames, room / block);
            for (unsigned i = 0; i < n * format.Channels; ++i)
                SampleTo(destination + i * sampleBytes, *in++, format.Bits);
            frames -= n;
            return n * block;
        });
    }

    TPcmFormat format;
    TRtStreamHold stream{this};
};

// Listing the devices and opening a stream wait for the sound server: both run through the server access, on a thread
// that holds the backend (its lists) and captures the library's complaints itself.
class TRtAudioBackend : public IWaveBackend, public std::enable_shared_from_this<TRtAudioBackend> {
public:
    unsigned OutputCount() override { return Count(true); }
    std::string OutputName(unsigned index) override { return Name(index, true); }
    unsigned InputCount() override { return Count(false); }
    std::string InputName(unsigned index) override { return Name(index, false); }

    std::unique_ptr<IWaveOutDevice> OpenOutput(int index, const TPcmFormat& format, TWaveOutNotify notify,
                                               unsigned& code) override
    {
        return access.OpenOutput(
            std::move(notify),
            [self = shared_from_this(), index, format](TWaveOutNotify n,
                                                       unsigned& c) -> std::unique_ptr<IWaveOutDevice> {
                TRtDevice device;
                if (!self->Find(index, true, device, c))
                    return nullptr;
                auto out = std::make_unique<TRtOutput>(format, std::move(n));
                if (!out->Open(&device, c)) {
                    if (c == WAVE_NOERROR)
                        c = WAVE_ERROR;
                    return nullptr;
                }
                return out;
            },
            code);
    }

    std::unique_ptr<IWaveInDevice> OpenInput(int index, const TPcmFormat& format, TWaveInNotify notify,
                                             unsigned& code) override
    {
        return access.OpenInput(
            std::move(notify),
            [self = shared_from_this(), index, format](TWaveInNotify n, unsigned& c) -> std::unique_ptr<IWaveInDevice> {
                TRtDevice device;
                if (!self->Find(index, false, device, c))
                    return nullptr;
                auto in = std::make_unique<TRtInput>(format, std::move(n));
                if (!in->Open(&device, c))
                    return nullptr;
                return in;
            },
            code);
    }

private:
    // The devices of one direction, listed anew.
    std::vector<TRtDevice> Refresh(bool output, bool* unreachable = nullptr)
    {
        std::vector<TRtDevice> all = ListRtDevices(unreachable);
        std::vector<TRtDevice> list;
        for (const TRtDevice& d : all)
            if ((output ? d.Outputs : d.Inputs) > 0)
                list.push_back(d);
        std::lock_guard lock(mutex);
        (output ? outputs : inputs) = list;
        return list;
    }

    unsigned Count(bool output)
    {
        return access.Count(output, [self = shared_from_this(), output] {
            return static_cast<unsigned>(self->Refresh(output).size());
        });
    }

    std::string Name(unsigned index, bool output)
    {
        std::lock_guard lock(mutex);
        const auto& list = output ? outputs : inputs;
        return index < list.size() ? list[index].Name : std::string();
    }

    // The device of index (-1: the system's default), from a fresh list.
    bool Find(int index, bool output, TRtDevice& device, unsigned& code)
    {
        bool unreachable = false;
        const std::vector<TRtDevice> list = Refresh(output, &unreachable);
        if (list.empty()) {
            code = unreachable ? WAVE_UNREACHABLE : WAVE_BADDEVICEID;
            return false;
        }
        if (index < 0) {
            // The mixing "default" device when ALSA has one, else the one the system marks.
            auto it = std::find_if(list.begin(), list.end(), [](const TRtDevice& d) { return d.Name == "default"; });
            if (it == list.end())
                it = std::find_if(list.begin(), list.end(),
                                  [output](const TRtDevice& d) { return output ? d.DefaultOutput : d.DefaultInput; });
            device = it == list.end() ? list.front() : *it;
            device.Mapper = true;
            return true;
        }
        if (static_cast<unsigned>(index) >= list.size()) {
            code = WAVE_BADDEVICEID;
            return false;
        }
        device = list[index];
        return true;
    }

    TWaveServerAccess access;
    std::mutex mutex;
    std::vector<TRtDevice> outputs;
    std::vector<TRtDevice> inputs;
};

std::mutex backendMutex;
std::shared_ptr<IWaveBackend> currentBackend;

} // namespace

std::shared_ptr<IWaveBackend> MakeRtAudioWaveBackend()
{
    // A device opens only the rates and channels it lists: the others are converted.
    return MakeFormatAdaptingBackend(std::make_shared<TRtAudioBackend>());
}

void SetWaveBackend(std::shared_ptr<IWaveBackend> backend)
{
    std::lock_guard lock(backendMutex);
    currentBackend = std::move(backend);
}

std::shared_ptr<IWaveBackend> GetWaveBackend()
{
    std::lock_guard lock(backendMutex);
    if (!currentBackend)
        currentBackend = MakeRtAudioWaveBackend();
    return currentBackend;
}
