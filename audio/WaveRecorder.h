// TWaveRecorder captures PCM from a wave input device on a thread of its own and hands every filled
// device buffer, as it arrives, first to its consumer (IWaveProcessor) and then to its level meter.
// Fifty buffers of the configured length stay queued; a returned buffer is handed on and queued again.
//
// Calling order: SetFormat (while stopped), then Start and Stop any number of times. All operations
// belong to one thread; the consumer and the meter are called on the capture thread. Failures return
// false with a text (GetErrorText) and a device code (GetError). A device that fails or goes away while
// capturing ends the capture thread after what it had captured was handed on: HasFailed turns true, the
// failure handler is called, and Stop keeps the error (WAVE_LOST: the device was lost). A device whose stream does not
// stop within the stop bound (its sound server is held) fails the same way during Stop, with WAVE_HUNG: Stop returns,
// and what the device had captured was handed on.
#pragma once

#include "audio/SignalLevel.h"
#include "audio/WaveDeviceLists.h"
#include "detector/DetectorIface.h"
#include "platform/WaveDevices.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TWaveRecorder {
public:
    static constexpr unsigned BufferCount = 50;

    explicit TWaveRecorder(unsigned bufferMs);
    virtual ~TWaveRecorder();
    TWaveRecorder(const TWaveRecorder&) = delete;
    TWaveRecorder& operator=(const TWaveRecorder&) = delete;

    // Stores the format and the consumer (not owned) and makes a new meter for the format, which
    // keeps the old meter's switch. Does not stop a running capture: callers stop first.
    void SetFormat(unsigned rate, unsigned short channels, unsigned short bits, IWaveProcessor* consumer);
    bool SetDevice(unsigned index);
    bool Start();
    // Stops capturing (what the device still held is handed on first) and resets the meter.
    void Stop();
    bool IsRunning() const { return thread.joinable(); }
    // The device failed during capture (until the next Start); safe from any thread.
    bool HasFailed() const { return failed.load(); }
    // Called on the capture thread, once, when the device fails during capture (set while stopped).
    void SetFailureHandler(std::function<void()> handler) { failureHandler = std::move(handler); }
    // Why the device failed (valid from the failure handler on): WAVE_LOST, or WAVE_HUNG when its stream did not stop
    // in time.
    unsigned GetFailureCode() const { return failureCode.load(); }

    unsigned GetError() const;
    std::string GetErrorText() const;

    // The meter lives until the next SetFormat.
    TSignalLevel& GetSignalLevel() { return *meter; }
    unsigned GetSampleRate() const { return rate; }
    unsigned short GetChannels() const { return meter->GetChannels(); }
    unsigned short GetBitsPerSample() const { return meter->GetBits(); }
    int GetDeviceId() const { return deviceId; }
    // Bytes of one device buffer (valid while capturing).
    unsigned GetBufferBytes() const { return bufferBytes; }

private:
    void CaptureThread();
    void Push(TWaveBuffer* buffer); // null is the quit message
    void ReleaseDevice();
    bool Fail(const char* text);
    void DeviceFailed();

    int deviceId = -1;
    unsigned rate = 44100;
    IWaveProcessor* consumer = nullptr;
    unsigned bufferMs;
    std::unique_ptr<TSignalLevel> meter;
    const char* errorText = nullptr;
    unsigned errorCode = 0;

    std::thread thread;
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> failed{false};
    std::atomic<unsigned> failureCode{WAVE_LOST};
    // While Stop resets the device: the thread that stops and the streams it had let go before. A device whose stream
    // does not stop in time lets it go on that thread and hands its buffers back failed from there; then the stop hung.
    std::atomic<bool> stopping{false};
    std::atomic<std::thread::id> stopper;
    std::atomic<unsigned> letGoBeforeStop{0};
    std::atomic<bool> stopHung{false};
    std::function<void()> failureHandler;
    std::unique_ptr<IWaveInDevice> device;
    std::vector<TWaveBuffer> buffers;
    std::vector<unsigned char> memory;
    unsigned bufferBytes = 0;

    // The capture thread's message queue.
    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<TWaveBuffer*> queue;
};
