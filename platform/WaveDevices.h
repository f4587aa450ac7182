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
// What waits for a sound server is bounded (platform/BoundedServerAccess.h); what says a device is lost is
// platform/WaveLoss.h.
#pragma once

#include "platform/WaveLoss.h"

#include <algorithm>
#include <atomic>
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
