// Wave output and input devices: buffer queues, done notifications and positions.
//
// A device plays (or fills) the buffers it is given in order. When it has finished a buffer it sets
// the buffer's done flag and tells its owner through the notification given to Open; the
// notification runs on the device's own thread and must not block. Reset returns every queued
// buffer at once (as done, partly filled buffers included) and sets the position counter to 0.
//
// Devices are reached through a backend: the real one over RtAudio (PulseAudio when its server runs,
// else ALSA; ZARN_WAVE_API=pulse|alsa|jack chooses), or the virtual one for tests (SetWaveBackend). Index 0 of the
// device lists in audio/ is the system's default device; a backend numbers only its own devices, from 0. With no sound
// system the real backend lists no device and every Open fails with a code: nothing throws and nothing crashes.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Result codes of the device operations (0 is success).
enum : unsigned {
    WAVE_NOERROR = 0,
    WAVE_ERROR = 1,         // an unspecified failure
    WAVE_BADDEVICEID = 2,   // the device id is out of range
    WAVE_ALLOCATED = 4,     // the device is busy
    WAVE_NODRIVER = 6,      // there is no device at all
    WAVE_NOMEM = 7,         // memory could not be had
    WAVE_INVALPARAM = 11,   // a bad argument (no buffer, empty buffer)
    WAVE_BADFORMAT = 32,    // the device does not take this format
    WAVE_STILLPLAYING = 33, // the buffer is still queued
    WAVE_LOST = 256,        // the device went away while its stream ran
    WAVE_UNREACHABLE = 257, // the device or its sound server cannot be reached (an open while the server is down)
    WAVE_HUNG = 258,        // the device or its sound server stopped answering; its stream was let go
};

// Linear PCM, interleaved; 8-bit samples are unsigned, 16-bit ones signed little-endian.
struct TPcmFormat {
    unsigned Rate = 0;
    unsigned short Channels = 0;
    unsigned short Bits = 0;

    unsigned BlockAlign() const { return Channels * Bits / 8u; }
    unsigned BytesPerSecond() const { return BlockAlign() * Rate; }
    bool operator==(const TPcmFormat&) const = default;
};

// One device buffer. The owner keeps the memory; the device only reads (output) or fills (input)
// Length bytes of Data while the buffer is queued.
struct TWaveBuffer {
    static constexpr unsigned Done = 1;   // the device has finished with the buffer
    static constexpr unsigned Failed = 2; // the device failed or went away; no more will come (or be played)

    unsigned char* Data = nullptr;
    unsigned Length = 0;
    std::atomic<unsigned> BytesRecorded{0}; // input: bytes filled
    std::atomic<unsigned> Flags{0};
};

// An open output device.
class IWaveOutDevice {
public:
    virtual ~IWaveOutDevice() = default;
    // Appends the buffer to the queue (clears its done flag).
    virtual unsigned Write(TWaveBuffer* buffer) = 0;
    // Stops consuming (the position freezes) until Restart.
    virtual unsigned Pause() = 0;
    virtual unsigned Restart() = 0;
    // Returns every queued buffer as done, notifies once, and sets the position to 0. Not paused afterwards
    // unless it was paused before.
    virtual unsigned Reset() = 0;
    // Bytes played since the open or the last Reset.
    virtual bool GetPosition(std::uint64_t& bytes) = 0;
    // The device failed or went away: every queued buffer came back done and failed, with a notification, and
    // Write refuses buffers from now on. Safe from any thread.
    virtual bool HasFailed() = 0;
};

// An open input device. Filled buffers are handed back through the notification with the buffer.
class IWaveInDevice {
public:
    virtual ~IWaveInDevice() = default;
    virtual unsigned AddBuffer(TWaveBuffer* buffer) = 0;
    virtual unsigned Start() = 0;
    // Stops capturing and hands back every queued buffer (partly filled or empty), in queue order.
    virtual unsigned Reset() = 0;
};

using TWaveOutNotify = std::function<void()>;
using TWaveInNotify = std::function<void(TWaveBuffer*)>;

class IWaveBackend {
public:
    virtual ~IWaveBackend() = default;
    virtual unsigned OutputCount() = 0;
    virtual std::string OutputName(unsigned index) = 0;
    // index -1 is the system's default output. On failure the result is null and code says why
    // (WAVE_BADFORMAT when the device refuses the format).
    virtual std::unique_ptr<IWaveOutDevice> OpenOutput(int index, const TPcmFormat& format, TWaveOutNotify notify,
                                                       unsigned& code) = 0;
    virtual unsigned InputCount() = 0;
    virtual std::string InputName(unsigned index) = 0;
    virtual std::unique_ptr<IWaveInDevice> OpenInput(int index, const TPcmFormat& format, TWaveInNotify notify,
                                                     unsigned& code) = 0;
};

// The backend in use: RtAudio unless a test set another. Set only while no device is open.
void SetWaveBackend(std::shared_ptr<IWaveBackend> backend);
std::shared_ptr<IWaveBackend> GetWaveBackend();
// RtAudio's devices; a format a device does not list is opened in one it does and converted
// (platform/WaveFormatAdapter.h).
std::shared_ptr<IWaveBackend> MakeRtAudioWaveBackend();

// Whether a sound library's warning says that the device is lost: a read or a write that failed, a connection to the
// sound server that ended, a device that was removed, an overrun or underrun the library could not recover from. An
// overrun or underrun it recovered from is no loss: the stream goes on.
bool IsDeviceLostWarning(const std::string& text);

// ---- streams that stop answering ----
//
// A sound library waits for its sound server without a bound of its own: to open or start a stream, to list the
// devices, to stop or close a stream (under a lock that its callback thread holds while it waits for the device). A
// server that is held (not gone) keeps it waiting for as long as it is held. Each of these therefore runs on a thread
// of its own, and the caller waits for it only while it shows signs of life (TServerPatience):
// - what the program needs the answer of (an open, a listing, a start, the stop that ends an input's take) for the
//   answer bound: a server that answers late, also on a busy machine, is served as one that answered at once; one that
//   has answered nothing for that long is taken for one that stopped answering (WAVE_HUNG);
// - a close (and the stop before it), which nothing waits for, for the stop bound.
// What did not answer is let go to its thread, which finishes it whenever the library returns (the server answers
// again or dies); once let go, a stream's callbacks no longer reach its device (TStreamRelay). A process may end while
// such a thread still waits: it is never joined. Once the program ends (SetServerWaitsAbandoned), every wait gives up
// at once.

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

// How long a close may show no sign of life, in milliseconds (3000: a sound server plays out what it holds within it).
unsigned GetWaveStopBound();
void SetWaveStopBound(unsigned milliseconds);
// How long an open, a listing, a start or an input's stop may show no sign of life, in milliseconds (6000: three times
// the two seconds a server's virtual source may take to post its next block).
unsigned GetWaveAnswerBound();
void SetWaveAnswerBound(unsigned milliseconds);
// Every wait for a sound server gives up at once from now on (true): the program ends. Safe in a signal handler.
void SetServerWaitsAbandoned(bool abandoned);
bool ServerWaitsAbandoned();

// Runs `work` on a thread of its own and waits for it within the stop bound (RunAnswered: the answer bound, and
// `letGo` follows on its thread when it was let go); false when it was given up. It then runs on by itself, keeping
// what it captured, until it returns. Without a thread to spare it runs here.
bool RunBounded(std::function<void()> work);
bool RunAnswered(std::function<void()> work, std::function<void()> letGo = {});

// ---- one bound for an action's waits ----
//
// An action that waits for sound servers more than once (a window that starts its MIDI output and then its wave input
// as it opens) waits for a server that stopped answering no longer than one wait would: while a TServerWaitBudget lives
// on a thread, once a wait of that thread was given up, every later one takes a single look and is given up unless it
// has answered by then (what it waits for runs on by itself, as with any wait given up). Scopes nest: an inner one
// shares the outer one's bound.
class TServerWaitBudget {
public:
    TServerWaitBudget();
    ~TServerWaitBudget();
    TServerWaitBudget(const TServerWaitBudget&) = delete;
    TServerWaitBudget& operator=(const TServerWaitBudget&) = delete;
    // Whether a wait of this thread was given up within the scope.
    static bool Spent();
};
// Waits given up after a single look because their scope's bound was spent (it only counts up).
unsigned GetServerWaitsCutShort();

// Streams let go without an answer so far (it only counts up); a device counts its stream before it fails. And those
// of them that the library has closed since.
unsigned GetWaveStreamsLetGo();
unsigned GetWaveStreamsClosedAfterLetGo();
// Waits for a sound server on this thread that lasted longer than a moment (it only counts up): the thread ran none of
// its own work meanwhile, an interface thread none of its events.
unsigned GetServerWaitsHere();
// Streams let go by stops and closes that this thread made (a device's Reset lets its stream go on the calling thread).
unsigned GetWaveStreamsLetGoHere();

// A sound library's stream as its device sees it. Stop and Close may block while the device does not answer; they are
// called one at a time.
class IWaveStream {
public:
    virtual ~IWaveStream() = default;
    // Starts the callbacks; false when the library refused.
    virtual bool Start() { return true; }
    virtual void Stop() = 0;
    // Ends the callbacks for good and frees what the library holds.
    virtual void Close() = 0;
};

// Stops the stream (within the answer bound), or stops and closes it (within the stop bound). False when it did not
// answer in time: it is let go (counted) and closed whenever the library returns; the caller must detach its relay.
bool StopWaveStream(const std::shared_ptr<IWaveStream>& stream, bool close);
// Starts the stream within the answer bound; `started` says whether it runs. False when it did not answer in time: it
// is let go (counted) and closed whenever the library returns; the caller must detach its relay.
bool StartWaveStream(const std::shared_ptr<IWaveStream>& stream, bool& started);

// Opening a stream and listing the devices wait for the sound server as well, without a bound of the library's own.
// A backend passes them through its TWaveServerAccess, which runs each on a thread of its own and waits for it within
// the answer bound: an open that does not answer in time fails with WAVE_HUNG, a listing gives the last count known (0
// before the first). What answers late is finished on its thread: a device that opened late is closed there and never
// handed out (its notification reaches nobody), and a listing's count is what the next listing of that direction
// gives. While one of them still waits, the server is taken for one that does not answer: opens fail at once with
// WAVE_HUNG and listings give the last count, so that no more of them pile up. Once the library returns, the server
// answers again: the next open asks it, even while a device that opened late still closes. The work runs on another
// thread: it must hold what it uses (not the caller's locals) and capture there what it needs (the library's
// complaints).
class TWaveServerAccess {
public:
    template <class TDevice, class TNotify>
    using TOpen = std::function<std::unique_ptr<TDevice>(TNotify notify, unsigned& code)>;

    TWaveServerAccess();
    unsigned Count(bool output, std::function<unsigned()> list);
    std::unique_ptr<IWaveOutDevice> OpenOutput(TWaveOutNotify notify, TOpen<IWaveOutDevice, TWaveOutNotify> open,
                                               unsigned& code);
    std::unique_ptr<IWaveInDevice> OpenInput(TWaveInNotify notify, TOpen<IWaveInDevice, TWaveInNotify> open,
                                             unsigned& code);

    struct TState;

private:
    std::shared_ptr<TState> state;
};

// Opens and listings that did not answer within the answer bound and have not been finished since (returned, and a
// device that opened late closed), of every backend.
unsigned GetWaveAccessesWaiting();

// Where a stream's callbacks reach their device: the device while it holds its stream, nothing once it let the
// stream go. Kept alive by the stream; the callbacks must not block while they run in the device.
template <class T> class TStreamRelay {
public:
    explicit TStreamRelay(T* owner) : owner(owner) {}
    // Calls f(device) and returns true, or returns false once detached.
    template <class F> bool Call(F&& f)
    {
        std::lock_guard lock(mutex);
        if (!owner)
            return false;
        f(*owner);
        return true;
    }
    // After it returns no callback runs in the device.
    void Detach()
    {
        std::lock_guard lock(mutex);
        owner = nullptr;
    }

private:
    std::mutex mutex;
    T* owner;
};

// Watches the frames a stream's callback hands over against the time. A device never delivers (or takes) more than
// real time allows, give or take its clock's drift and its buffering (five seconds); a stream whose sound server
// went away is called again at once with its old buffer and runs far ahead. Not thread-safe: its queue's lock guards
// it.
class TStreamWatch {
public:
    using TClock = std::chrono::steady_clock;

    explicit TStreamWatch(unsigned rate) : rate(rate) {}
    // One callback of `frames` frames at `now`; false when the stream has run too far ahead of real time. The first
    // callback after a Restart starts the clock.
    bool Pass(unsigned frames, TClock::time_point now = TClock::now());
    void Restart();

private:
    unsigned rate;
    bool started = false;
    TClock::time_point start;
    std::uint64_t frames = 0;
    unsigned largest = 0; // the largest callback so far, for a device with large buffers
};

// The queue every output device keeps: buffers in order, the pause and the position counter. The
// device's own thread or audio callback plays the queue with Drain.
class TQueuedWaveOut : public IWaveOutDevice {
public:
    using TSink = std::function<void(const unsigned char* data, unsigned bytes)>;

    TQueuedWaveOut(TWaveOutNotify notify, const TPcmFormat& format)
        : notify(std::move(notify)), blockAlign(std::max(1u, format.BlockAlign())), watch(format.Rate)
    {
    }
    // After a failure the buffer is refused (WAVE_ERROR) and marked done and failed.
    unsigned Write(TWaveBuffer* buffer) override;
    unsigned Pause() override;
    unsigned Restart() override;
    unsigned Reset() override;
    bool GetPosition(std::uint64_t& bytes) override;
    bool HasFailed() override;

    // Plays up to `limit` bytes into the sink, in runs that lie within one buffer (nothing while
    // paused); finished buffers are marked done and the owner is notified once. Returns the bytes played.
    std::uint64_t Drain(std::uint64_t limit, const TSink& sink);
    // Something to play: not paused and a buffer queued.
    bool HasWork();

    // The device's callback asks for `frames` frames: they are drained into the sink, unless the device has failed
    // or the stream has run far ahead of real time (it then fails). False: the device must stop its stream.
    bool Render(unsigned frames, const TSink& sink);
    // A warning of the device's library; one that says the device is lost fails it.
    void Warn(const std::string& text);
    // The device failed: every queued buffer is handed back as done and failed (one notification), the position
    // stays, and buffers are refused from now on. Safe from the device's thread.
    void Fail();

protected:
    // Called after Write and Restart, without the queue's lock (a device thread may wait for work).
    virtual void QueueChanged() {}

private:
    TWaveOutNotify notify;
    unsigned blockAlign;
    std::mutex mutex;
    std::deque<TWaveBuffer*> queue;
    unsigned offset = 0; // bytes of the head buffer played
    std::uint64_t position = 0;
    bool paused = false;
    std::atomic<bool> failed{false};
    TStreamWatch watch;
};

// The queue every input device keeps. The device's own thread or audio callback fills the queued
// buffers with Record; a buffer that cannot take another frame is handed back at once.
class TQueuedWaveIn : public IWaveInDevice {
public:
    // Writes whole frames to the destination, at most `room` bytes; returns the bytes written
    // (0: nothing more for now).
    using TFill = std::function<unsigned(unsigned char* destination, unsigned room)>;

    TQueuedWaveIn(TWaveInNotify notify, const TPcmFormat& format)
        : notify(std::move(notify)), blockAlign(format.BlockAlign()), watch(format.Rate)
    {
    }
    unsigned AddBuffer(TWaveBuffer* buffer) override;
    // Stopping, then every queued buffer is handed back (partly filled or empty), in queue order; as failed when the
    // stream did not stop in time.
    unsigned Reset() override;

    void Record(const TFill& fill);
    bool HasRoom();
    // The device's callback hands over `frames` frames, which `fill` writes as for Record. Nothing is recorded when
    // the device has failed or the stream has run far ahead of real time (it then fails): a lost device hands its
    // old buffer over again. False: the device must stop its stream.
    bool Deliver(unsigned frames, const TFill& fill);
    // A warning of the device's library; one that says the device is lost fails it.
    void Warn(const std::string& text);
    // The device failed: hands every queued buffer back as done and failed (at least one buffer,
    // when one is queued; the head keeps what it recorded) and refuses buffers from now on. Safe from the
    // device's thread.
    void Fail();
    bool HasFailed();

protected:
    // Stops the device's stream. One that did not answer within the answer bound is let go, and the device fails
    // (Fail) before Stopping returns.
    virtual void Stopping() {}
    virtual void QueueChanged() {}

private:
    TWaveInNotify notify;
    unsigned blockAlign;
    // Buffers are handed back under this lock, so that a Reset cannot overtake one.
    std::mutex mutex;
    std::deque<TWaveBuffer*> queue;
    bool failed = false;
    TStreamWatch watch;
};

// An auto-reset event: Set wakes one wait (or the next one), which resets it. Safe from any thread.
class TAutoResetEvent {
public:
    void Set();
    void Reset();
    // True when the event was set within the time (it is then reset).
    bool Wait(unsigned milliseconds);

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Signalled = false;
};

// Whether a sound library's complaints about a device that would not open (or list) say that the device or its sound
// server cannot be reached: a server that does not run or refuses the connection, a device that is not there.
// Other failures (a busy device, a format it refuses) are not.
bool IsUnreachableDeviceError(const std::string& text);
