// A wave backend without sound hardware, for tests and tools: its output devices play into memory,
// its input devices record from a generator.
//
// Output: in the free-running mode (the default) a device thread plays every queued buffer as soon
// as it is written (while stalled, only within PlayOut); in the manual mode nothing is played until
// Consume. Input: a device thread fills every queued buffer from the generator, up to InputFrameLimit
// frames in all, as fast as buffers come. Either side can refuse formats (AcceptOutput, AcceptInput), so
// format ladders can be tested. Either side can lose its sound server as the real one does (ServerLost), or
// find it held (Hold). Configure the backend before opening devices.
#pragma once

#include "platform/BoundedServerAccess.h"
#include "platform/WaveDevices.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

class TVirtualWaveBackend : public IWaveBackend, public std::enable_shared_from_this<TVirtualWaveBackend> {
public:
    // ---- configuration ----
    unsigned Outputs = 1;
    unsigned Inputs = 1;
    std::function<bool(const TPcmFormat&)> AcceptOutput; // empty: every format
    std::function<bool(const TPcmFormat&)> AcceptInput;
    bool ManualOutput = false;
    // Set while devices run: free-running output devices take nothing from their queue but within PlayOut, as
    // devices that are slow to play. Cleared, they play on by themselves.
    std::atomic<bool> OutputStalled{false};
    // A sample on the 16-bit scale of input frame `frame`, channel `channel` (silence when empty).
    std::function<int(std::uint64_t frame, unsigned channel)> Generator;
    // Frames the input devices deliver in all (may be raised while devices run).
    std::atomic<std::uint64_t> InputFrameLimit{std::numeric_limits<std::uint64_t>::max()};
    // Set while devices run: every started input device fails as a device that went away does.
    std::atomic<bool> InputFails{false};
    // Set while devices run: every started input device and every output device (a manual one at its next
    // Consume) loses its sound server as the real backend's do: it warns that its read or write failed ("audio
    // read error, Connection terminated."; no warning when LossWarns is false) and then calls its callback again
    // and again at once with its old buffer, until the callback tells it to stop. Meanwhile no device opens: it
    // cannot be reached (WAVE_UNREACHABLE), as when the server is down before the open.
    std::atomic<bool> ServerLost{false};
    std::atomic<bool> LossWarns{true};

    // The sound server stops answering (it is held, not gone), and answers again. While it is held, input devices
    // capture nothing and output devices play nothing, and starting or stopping an input's stream (its Start and
    // Reset), closing any device's stream, opening a device and counting the devices block until it answers, as the
    // real library's do (a device waits for them only within the answer or stop bound, then lets its stream go; an
    // open or a count too: TWaveServerAccess). May be called while devices run.
    void Hold();
    void Answer();
    // Stops and closes blocked now, and those that finished after blocking.
    unsigned BlockedStops();
    unsigned StopsFinishedAfterBlocking();
    // Waits until `count` stops or closes have finished after blocking (true) or the time runs out (false).
    bool WaitForStopsFinishedAfterBlocking(unsigned count, unsigned milliseconds);
    bool IsHeld() { return held.load(); }
    // Opens and counts blocked now.
    unsigned BlockedOpens();

    // ---- IWaveBackend ----
    unsigned OutputCount() override;
    std::string OutputName(unsigned index) override;
    std::unique_ptr<IWaveOutDevice> OpenOutput(int index, const TPcmFormat& format, TWaveOutNotify notify,
                                               unsigned& code) override;
    unsigned InputCount() override;
    std::string InputName(unsigned index) override;
    std::unique_ptr<IWaveInDevice> OpenInput(int index, const TPcmFormat& format, TWaveInNotify notify,
                                             unsigned& code) override;

    // ---- what happened ----
    struct TOpenAttempt {
        int Index;
        TPcmFormat Format;
        bool Opened;
    };
    std::vector<TOpenAttempt> OutputAttempts();
    std::vector<TOpenAttempt> InputAttempts();
    // Every byte the output devices played, in order.
    std::vector<unsigned char> Played();
    void ClearPlayed();
    // Bytes the output devices played in all (ClearPlayed does not change it).
    std::uint64_t PlayedBytes();
    // Output devices open now.
    unsigned OpenOutputs();
    // Manual mode: plays up to `bytes` more of the open output device's queue (the first open one).
    // Returns the bytes played. After ServerLost the device loses its server here instead.
    std::uint64_t Consume(std::uint64_t bytes);
    // Resets of the output devices so far (closing a device resets it too). A reset is counted once
    // the device has handed its queue back.
    unsigned OutputResets();
    // Waits until the output resets reach `count` (true) or the time runs out (false).
    bool WaitForOutputResets(unsigned count, unsigned milliseconds);
    // Called on the asking thread, before the answer, whenever an output device is asked its position
    // (empty: nothing is called). May be set while devices run; it may Consume.
    void SetPositionHook(std::function<void()> hook);
    // Called on the writing thread whenever an output device is given a buffer, before it takes it (empty:
    // nothing is called); that may be the device's own thread, where an owner writes from its notification.
    // May be set while devices run; it may PlayOut.
    void SetWriteHook(std::function<void()> hook);
    // Free-running mode: the open output device (the first; it stays open meanwhile) plays on its own thread,
    // stalled or not, until it has played every buffer it holds (or is paused) and its notifications have
    // returned (true), or the time runs out (false). False at once on the device's own thread, or without a
    // free-running device.
    bool PlayOut(unsigned milliseconds);
    // Input frames generated so far.
    std::uint64_t FramesGenerated();
    // Waits until the generated frames reach `frames` (true) or the time runs out (false).
    bool WaitForFrames(std::uint64_t frames, unsigned milliseconds);
    // Callbacks that devices made after losing their server, and the devices whose stream has stopped since (their
    // callback told them to).
    std::uint64_t CallsAfterLoss();
    unsigned StreamsStoppedAfterLoss();
    // Waits until `count` streams have stopped after losing their server (true) or the time runs out (false).
    bool WaitForStoppedStreams(unsigned count, unsigned milliseconds);

    // Used by the devices.
    class TOutput;
    class TInput;
    class TStream;

private:
    // Records the attempt and says whether the device exists and takes the format.
    unsigned Admit(int index, unsigned count, const TPcmFormat& format,
                   const std::function<bool(const TPcmFormat&)>& accept, std::vector<TOpenAttempt>& attempts);

    friend class TOutput;
    friend class TInput;
    friend class TStream;
    // Blocks while the server is held: a stop or close, and an open or count.
    void WaitForAnswer();
    void WaitToOpen();
    TWaveServerAccess access;
    std::atomic<bool> held{false};
    std::condition_variable Answered;
    unsigned blockedStops = 0;
    unsigned blockedOpens = 0;
    unsigned stopsFinished = 0;
    std::mutex Mutex;
    std::mutex ConsumeMutex; // keeps the output that Consume plays from going away meanwhile
    std::condition_variable Generated;
    std::condition_variable OutputReset;
    std::condition_variable StreamStopped;
    std::uint64_t callsAfterLoss = 0;
    unsigned streamsStopped = 0;
    // Calls the device's callback (true: go on) at once and again, as a device that lost its server does.
    void RunLostStream(const std::function<bool()>& callback);
    std::vector<TOpenAttempt> outAttempts;
    std::vector<TOpenAttempt> inAttempts;
    std::vector<unsigned char> played;
    std::uint64_t playedBytes = 0;
    std::vector<TOutput*> outputs;
    std::uint64_t framesGenerated = 0;
    unsigned outputResets = 0;
    std::function<void()> positionHook;
    std::function<void()> writeHook;
};
