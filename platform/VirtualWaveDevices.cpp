/*
 * Stands in for sound hardware: outputs append what they play to the backend's memory, and inputs
 * record silence or generated samples up to a frame limit. Opening a device goes through
 * WaitToOpen and Admit; after that a device thread, or Consume for a manual output, moves the
 * data. Tests can hold the server, which blocks opens, starts, stops and closes until Answer, or
 * lose it, which sends the devices into RunLostStream. The backend's Mutex guards the shared
 * counters and lists; a device may take it while holding its own mutex, but not the other way
 * round.
 */
#include "platform/VirtualWaveDevices.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <thread>

// ---- streams ---------------------------------------------------------------------------------------

// A device's stream as the real library keeps it: its stop and its close block while the server is held. An input's
// stop ends its device's capture, through the relay.
class TVirtualWaveBackend::TStream : public IWaveStream {
public:
    TStream(std::shared_ptr<TVirtualWaveBackend> backend, TInput* input) : backend(std::move(backend)), relay(input) {}

    // An input's start: capture begins (its stop and start block while the server is held).
    bool Start() override;
    void Stop() override;
    void Close() override
    {
        // Held while waiting for the answer, so a second start, stop or close of the same stream
        // queues behind the blocked one.
        std::lock_guard lock(operations);
        backend->WaitForAnswer();
    }
    // Does not take operations: a device can let go of its stream while a stop is still blocked in
    // WaitForAnswer.
    void Detach() { relay.Detach(); }

private:
    // Shared, so a stream that outlives its device still has a backend to wait on.
    std::shared_ptr<TVirtualWaveBackend> backend;
    std::mutex operations;
    TStreamRelay<TInput> relay;
};

namespace {

// The device lets go of its stream: no stop reaches it afterwards.
void LetGo(std::shared_ptr<TVirtualWaveBackend::TStream>& stream)
{
    stream->Detach();
    stream.reset();
}

} // namespace

// ---- output ----------------------------------------------------------------------------------------

class TVirtualWaveBackend::TOutput : public TQueuedWaveOut {
public:
    TOutput(std::shared_ptr<TVirtualWaveBackend> backend, const TPcmFormat& format, TWaveOutNotify notify, bool manual)
        : TQueuedWaveOut(std::move(notify), format), backend(std::move(backend))
    {
        // A manual output has no thread; its data moves only when Consume is called.
        if (!manual)
            worker = std::thread([this] { Run(); });
    }

    ~TOutput() override
    {
        StopWaveStream(stream, true);
        LetGo(stream);
        {
            // The thread tests quit under this mutex, so the change cannot slip in between its
            // test and its sleep. PlayOut calls that are waiting end on quit as well.
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        quiet.notify_all();
        if (worker.joinable())
            worker.join();
        // Consume holds ConsumeMutex for as long as it uses a device, so this waits for such a
        // call to end before the device goes. The order, ConsumeMutex and then Mutex, is the one
        // Consume uses; reversing it could deadlock.
        std::lock_guard consuming(backend->ConsumeMutex);
        std::lock_guard lock(backend->Mutex);
        std::erase(backend->outputs, this);
    }

    // Plays up to `limit` bytes into the backend's memory.
    std::uint64_t Play(std::uint64_t limit)
    {
        return Drain(limit, [this](const unsigned char* data, unsigned bytes) {
            // Taken for each piece rather than around Drain, so that Played and the counters stay
            // readable while a long queue plays.
            std::lock_guard lock(backend->Mutex);
            backend->played.insert(backend->played.end(), data, data + bytes);
            backend->playedBytes += bytes;
        });
    }

    unsigned Write(TWaveBuffer* buffer) override
    {
        // Runs on the caller's thread before the buffer joins the queue, so a test can act at
        // exactly that moment.
        CallHook(&TVirtualWaveBackend::writeHook);
        return TQueuedWaveOut::Write(buffer);
    }

    // The device thread plays, stalled or not, until it has nothing more to play and is not playing.
    bool PlayOut(unsigned milliseconds)
    {
        // Without a thread nothing would play, and the device thread, if it called this from a
        // callback, would wait for itself.
        if (!worker.joinable() || std::this_thread::get_id() == worker.get_id())
            return false;
        std::unique_lock lock(mutex);
        // A count and not a flag, since several calls may wait at once. While it is above 0, Run
        // ignores OutputStalled.
        ++playingOut;
        wake.notify_all();
        // An empty queue is not enough: the thread may still be playing what it took, so playing
        // must be false too. Quit also gives true; running out of time gives false.
        const bool done = quiet.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                         [this] { return quit || (!playing && !HasWork()); });
        --playingOut;
        return done;
    }

    unsigned Reset() override
    {
        // The reset is finished before it is counted, so whoever WaitForOutputResets wakes finds
        // its effect in place.
        const unsigned code = TQueuedWaveOut::Reset();
        {
            std::lock_guard lock(backend->Mutex);
            ++backend->outputResets;
        }
        backend->OutputReset.notify_all();
        return code;
    }

    // As the real output whose server went away: the write that failed is reported, and the callback is called on
    // with nothing written until it says stop. Once.
    void LoseServer()
    {
        // The device thread and Consume can both notice the loss; the exchange lets just the first
        // of them report it.
        if (serverLost.exchange(true))
            return;
        if (backend->LossWarns.load())
            Warn("RtApiPulse::callbackEvent: audio write error, Connection terminated.");
        // Renders 512 frames at a time into a function that drops them, so nothing reaches played
        // after the loss.
        backend->RunLostStream([this] { return Render(512, [](const unsigned char*, unsigned) {}); });
    }

    bool GetPosition(std::uint64_t& bytes) override
    {
        CallHook(&TVirtualWaveBackend::positionHook);
        return TQueuedWaveOut::GetPosition(bytes);
    }

protected:
    void QueueChanged() override
    {
        {
            // The empty locked section is needed: it makes the notification wait until Run is
            // either before its test or already asleep. Without it the signal could fall between
            // the two and be lost until the next timeout.
            std::lock_guard lock(mutex);
        }
        wake.notify_all();
    }

private:
    // Calls a hook of the backend's (read under its lock, called without it), if one is set.
    void CallHook(std::function<void()> TVirtualWaveBackend::*which)
    {
        // Copied so that the hook runs without Mutex; it may then call backend methods that take
        // it, SetWriteHook among them.
        std::function<void()> hook;
        {
            std::lock_guard lock(backend->Mutex);
            hook = (*backend).*which;
        }
        if (hook)
            hook();
    }

    void Run()
    {
        std::unique_lock lock(mutex);
        auto stalled = [this] { return backend->OutputStalled.load() && playingOut == 0; };
        while (!quit) {
            // Answer signals Answered and not wake, so the limit of 20 ms has the thread look at
            // held again by itself.
            wake.wait_for(lock, std::chrono::milliseconds(20), [&] {
                return quit ||
                    (!backend->held.load() && !serverLost.load() &&
                     ((HasWork() && !stalled()) || backend->ServerLost.load()));
            });
            if (quit)
                break;
            // The wait also ends on a timeout, with its condition still false, so held and stalled
            // are tested again. A lost server gets through even when the output is stalled, so
            // that the loss is still reported.
            if (backend->held.load() || (stalled() && !backend->ServerLost.load()))
                continue;
            // Set before the mutex is released, so that PlayOut does not take a queue that has
            // just been emptied for the end of playing.
            playing = true;
            lock.unlock();
            if (backend->ServerLost.load())
                LoseServer();
            else if (!serverLost.load())
                Play(std::numeric_limits<std::uint64_t>::max());
            lock.lock();
            playing = false;
            quiet.notify_all();
        }
    }

    std::shared_ptr<TVirtualWaveBackend> backend;
    // Declared after backend because its initializer reads that member, and members are built in
    // the order of their declaration.
    std::shared_ptr<TStream> stream = std::make_shared<TStream>(backend, nullptr);
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable quiet; // the device thread stopped playing
    bool quit = false;
    bool playing = false;    // the device thread plays (or loses its server)
    unsigned playingOut = 0; // PlayOut calls waiting
    std::atomic<bool> serverLost{false};
    std::thread worker;
};

// ---- input -----------------------------------------------------------------------------------------

class TVirtualWaveBackend::TInput : public TQueuedWaveIn {
public:
    TInput(std::shared_ptr<TVirtualWaveBackend> backend, const TPcmFormat& format, TWaveInNotify notify)
        : TQueuedWaveIn(std::move(notify), format), backend(std::move(backend)), format(format)
    {
        worker = std::thread([this] { Run(); });
    }

    ~TInput() override
    {
        // Null when an earlier start or stop did not finish in time and the stream was let go.
        if (stream) {
            StopWaveStream(stream, true);
            LetGo(stream);
        }
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        worker.join();
    }

    // A stream that does not start in time is let go, and the device fails as a lost one does.
    unsigned Start() override
    {
        if (!stream)
            return WAVE_ERROR;
        bool running = false;
        // Three results: answered and running gives WAVE_NOERROR, answered but not running
        // WAVE_ERROR, no answer in time WAVE_HUNG. After the last the stream is gone, and later
        // starts return WAVE_ERROR.
        if (StartWaveStream(stream, running))
            return running ? WAVE_NOERROR : WAVE_ERROR;
        LetGo(stream);
        Fail();
        return WAVE_HUNG;
    }

    // The stream's start and stop: capture begins and ends.
    void Capture(bool run)
    {
        {
            // Only the flag changes here: a fill that Run has already begun is completed after a
            // stop.
            std::lock_guard lock(mutex);
            started = run;
        }
        wake.notify_all();
    }

protected:
    void Stopping() override
    {
        // Once the stream has been let go there is nothing to stop, and the failure has already
        // been reported.
        if (!stream || StopWaveStream(stream, false))
            return;
        LetGo(stream);
        Fail();
    }

    void QueueChanged() override
    {
        {
            std::lock_guard lock(mutex);
        }
        wake.notify_all();
    }

private:
    bool CanFill()
    {
        // Run calls this while holding the device's mutex, which fixes the lock order: the
        // device's mutex first, then the backend's.
        std::lock_guard lock(backend->Mutex);
        return backend->framesGenerated < backend->InputFrameLimit;
    }

    // Generates up to the room's whole frames, within the backend's frame limit.
    unsigned Generate(unsigned char* p, unsigned room)
    {
        const unsigned block = format.BlockAlign();
        std::uint64_t first;
        unsigned frames;
        {
            // The frames are claimed under the lock and filled after it, so Generator runs without
            // Mutex and two inputs get separate frame numbers. With room for 1024 frames, a limit
            // of 1000 and 900 already generated, 100 are claimed.
            std::lock_guard lock(backend->Mutex);
            first = backend->framesGenerated;
            frames =
                static_cast<unsigned>(std::min<std::uint64_t>(room / block, backend->InputFrameLimit.load() - first));
            backend->framesGenerated += frames;
        }
        if (!backend->Generator) {
            // Silence at once: hours of it take no time.
            std::memset(p, format.Bits == 8 ? 128 : 0, static_cast<std::size_t>(frames) * block);
            p += static_cast<std::size_t>(frames) * block;
        }
        for (unsigned f = 0; backend->Generator && f < frames; ++f)
            for (unsigned c = 0; c < format.Channels; ++c) {
                int x = backend->Generator(first + f, c);
                // Without the clamp a value beyond 16 bits would wrap when split into bytes: 40000
                // would come out as -25536 instead of 32767.
                x = std::clamp(x, -32768, 32767);
                // 8-bit samples are unsigned around 128: -32768 becomes 0, 0 becomes 128 and 32767
                // becomes 255. 16-bit samples are stored low byte first: 1000 becomes E8 03.
                if (format.Bits == 8)
                    *p++ = static_cast<unsigned char>((x >> 8) + 128);
                else {
                    *p++ = static_cast<unsigned char>(x & 0xFF);
                    *p++ = static_cast<unsigned char>((x >> 8) & 0xFF);
                }
            }
        backend->Generated.notify_all();
        // By now p stands just past the last byte written, in the silent case too, so the fill
        // begins frames * block before it. An empty fill leaves the former buffer in place.
        if (frames > 0)
            last.assign(p - frames * block, p);
        return frames * block;
    }

    // The server is gone: the read that failed is reported, and the callback gets the old buffer again and
    // again at once until it says stop.
    void LoseServer()
    {
        if (backend->LossWarns.load())
            Warn("RtApiPulse::callbackEvent: audio read error, Connection terminated.");
        const unsigned block = format.BlockAlign();
        // If the server is lost before anything was recorded, 512 frames of silence serve as the
        // old buffer.
        if (last.empty())
            last.assign(static_cast<std::size_t>(512) * block, format.Bits == 8 ? 128 : 0);
        const std::vector<unsigned char> old = last;
        backend->RunLostStream([&] {
            // Starts at 0 for each callback, and carries on within one callback if the buffer is
            // asked for in several pieces.
            std::size_t offset = 0;
            return Deliver(static_cast<unsigned>(old.size() / block), [&](unsigned char* destination, unsigned room) {
                // Cut down to whole frames: with blocks of 4 bytes, a room of 10 takes 8.
                const auto n = static_cast<unsigned>(std::min<std::size_t>(room / block * block, old.size() - offset));
                std::copy_n(old.data() + offset, n, destination);
                offset += n;
                return n;
            });
        });
    }

    void Run()
    {
        std::unique_lock lock(mutex);
        while (!quit) {
            wake.wait_for(lock, std::chrono::milliseconds(20), [this] {
                return quit ||
                    (started && !backend->held.load() &&
                     (backend->InputFails.load() || backend->ServerLost.load() || (HasRoom() && CanFill())));
            });
            if (quit)
                break;
            if (!started || backend->held.load())
                continue;
            if (backend->ServerLost.load()) {
                // Cleared first, so that the loss is handled once and the thread then idles until
                // another start.
                started = false;
                lock.unlock();
                LoseServer();
                lock.lock();
                continue;
            }
            if (backend->InputFails.load()) {
                started = false;
                lock.unlock();
                Fail();
                lock.lock();
                continue;
            }
            // Capture and QueueChanged take this mutex too; held through the fill, it would make
            // them wait for all of it.
            lock.unlock();
            Record([this](unsigned char* destination, unsigned room) { return Generate(destination, room); });
            lock.lock();
        }
    }

    std::shared_ptr<TVirtualWaveBackend> backend;
    std::shared_ptr<TStream> stream = std::make_shared<TStream>(backend, this);
    TPcmFormat format;
    std::mutex mutex;
    std::condition_variable wake;
    bool started = false;
    bool quit = false;
    std::vector<unsigned char> last; // what the last fill generated: the buffer a lost server hands over again
    std::thread worker;
};

bool TVirtualWaveBackend::TStream::Start()
{
    // Capture begins only after the server's answer. If the input has let go of the stream in the
    // meantime, the relay no longer reaches it, and the call still returns true.
    std::lock_guard lock(operations);
    backend->WaitForAnswer();
    relay.Call([](TInput& input) { input.Capture(true); });
    return true;
}

void TVirtualWaveBackend::TStream::Stop()
{
    std::lock_guard lock(operations);
    backend->WaitForAnswer();
    relay.Call([](TInput& input) { input.Capture(false); });
}

// ---- backend ---------------------------------------------------------------------------------------

void TVirtualWaveBackend::Hold()
{
    std::lock_guard lock(Mutex);
    held.store(true);
}

void TVirtualWaveBackend::Answer()
{
    {
        // The waiting calls test held under Mutex, so changing it there keeps the wake-up from
        // being missed. The device threads read it without the lock, hence the atomic.
        std::lock_guard lock(Mutex);
        held.store(false);
    }
    Answered.notify_all();
}

void TVirtualWaveBackend::WaitForAnswer()
{
    std::unique_lock lock(Mutex);
    // Calls that did not have to wait leave here uncounted, so the counters cover just those that
    // blocked: starts and closes as well as stops.
    if (!held.load())
        return;
    ++blockedStops;
    Answered.wait(lock, [this] { return !held.load(); });
    --blockedStops;
    ++stopsFinished;
    // The same condition variable serves WaitForStopsFinishedAfterBlocking, which has to see the
    // new count.
    Answered.notify_all();
}

void TVirtualWaveBackend::WaitToOpen()
{
    std::unique_lock lock(Mutex);
    // Raised even when the server is not held, but then the wait returns without releasing Mutex,
    // so BlockedOpens does not see it. Device counts pass through here as well as opens.
    ++blockedOpens;
    Answered.wait(lock, [this] { return !held.load(); });
    --blockedOpens;
}

unsigned TVirtualWaveBackend::BlockedOpens()
{
    std::lock_guard lock(Mutex);
    return blockedOpens;
}

unsigned TVirtualWaveBackend::OutputCount()
{
    // The function owns a share of the backend, so it may finish after the caller has dropped its
    // own. The backend itself must therefore be held by a shared_ptr.
    return access.Count(true, [self = shared_from_this()] {
        self->WaitToOpen();
        return self->Outputs;
    });
}

unsigned TVirtualWaveBackend::InputCount()
{
    return access.Count(false, [self = shared_from_this()] {
        self->WaitToOpen();
        return self->Inputs;
    });
}

unsigned TVirtualWaveBackend::BlockedStops()
{
    std::lock_guard lock(Mutex);
    return blockedStops;
}

unsigned TVirtualWaveBackend::StopsFinishedAfterBlocking()
{
    std::lock_guard lock(Mutex);
    return stopsFinished;
}

bool TVirtualWaveBackend::WaitForStopsFinishedAfterBlocking(unsigned count, unsigned milliseconds)
{
    std::unique_lock lock(Mutex);
    // Compares with the running total, not with stops that finish from now on.
    return Answered.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return stopsFinished >= count; });
}

std::string TVirtualWaveBackend::OutputName(unsigned index)
{
    return index < Outputs ? "Virtual Output " + std::to_string(index + 1) : std::string();
}

std::string TVirtualWaveBackend::InputName(unsigned index)
{
    return index < Inputs ? "Virtual Input " + std::to_string(index + 1) : std::string();
}

namespace {

bool ValidFormat(const TPcmFormat& f)
{
    // Generate writes samples of 8 or 16 bits, so no other size is let in.
    return f.Rate > 0 && f.Channels > 0 && (f.Bits == 8 || f.Bits == 16);
}

} // namespace

unsigned TVirtualWaveBackend::Admit(int index, unsigned count, const TPcmFormat& format,
                                    const std::function<bool(const TPcmFormat&)>& accept,
                                    std::vector<TOpenAttempt>& attempts)
{
    // Index -1 needs at least one device; any other negative index does not exist. With 2 devices,
    // -1, 0 and 1 pass.
    const bool exists = index >= -1 && (index == -1 ? count > 0 : static_cast<unsigned>(index) < count);
    // The test's accept function is asked only about a valid format on an existing device, and
    // before Mutex is taken, so it may call the backend.
    const bool accepted = exists && ValidFormat(format) && (!accept || accept(format));
    // Without its server no stream opens, and the device cannot be reached, whatever its format; as on the real
    // backend, an index beyond a list that still holds devices is out of range all the same.
    const bool reached = !ServerLost.load();
    std::lock_guard lock(Mutex);
    // Refused attempts are recorded too, so tests can follow which formats were tried and in what
    // order.
    attempts.push_back({index, format, accepted && reached});
    // With the server lost and 2 devices, index 1 is unreachable and index 5 is a bad device id;
    // with an empty list index 5 is unreachable too.
    if (!reached && (exists || count == 0))
        return WAVE_UNREACHABLE;
    return !exists ? WAVE_BADDEVICEID : !accepted ? WAVE_BADFORMAT : WAVE_NOERROR;
}

std::unique_ptr<IWaveOutDevice> TVirtualWaveBackend::OpenOutput(int index, const TPcmFormat& format,
                                                                TWaveOutNotify notify, unsigned& code)
{
    return access.OpenOutput(
        std::move(notify),
        [self = shared_from_this(), index, format](TWaveOutNotify n, unsigned& c) -> std::unique_ptr<IWaveOutDevice> {
            self->WaitToOpen();
            c = self->Admit(index, self->Outputs, format, self->AcceptOutput, self->outAttempts);
            if (c != WAVE_NOERROR)
                return nullptr;
            // Built before Mutex is taken. The list then holds a plain pointer, which the device's
            // destructor removes.
            auto device = std::make_unique<TOutput>(self, format, std::move(n), self->ManualOutput);
            std::lock_guard lock(self->Mutex);
            self->outputs.push_back(device.get());
            return device;
        },
        code);
}

std::unique_ptr<IWaveInDevice> TVirtualWaveBackend::OpenInput(int index, const TPcmFormat& format, TWaveInNotify notify,
                                                              unsigned& code)
{
    return access.OpenInput(
        std::move(notify),
        [self = shared_from_this(), index, format](TWaveInNotify n, unsigned& c) -> std::unique_ptr<IWaveInDevice> {
            self->WaitToOpen();
            c = self->Admit(index, self->Inputs, format, self->AcceptInput, self->inAttempts);
            if (c != WAVE_NOERROR)
                return nullptr;
            // Unlike outputs, inputs are not listed: the backend has no call that picks one out.
            return std::make_unique<TInput>(self, format, std::move(n));
        },
        code);
}

std::vector<TVirtualWaveBackend::TOpenAttempt> TVirtualWaveBackend::OutputAttempts()
{
    std::lock_guard lock(Mutex);
    return outAttempts;
}

std::vector<TVirtualWaveBackend::TOpenAttempt> TVirtualWaveBackend::InputAttempts()
{
    std::lock_guard lock(Mutex);
    return inAttempts;
}

std::vector<unsigned char> TVirtualWaveBackend::Played()
{
    std::lock_guard lock(Mutex);
    return played;
}

void TVirtualWaveBackend::ClearPlayed()
{
    std::lock_guard lock(Mutex);
    // PlayedBytes is left alone and goes on counting from before.
    played.clear();
}

std::uint64_t TVirtualWaveBackend::PlayedBytes()
{
    std::lock_guard lock(Mutex);
    return playedBytes;
}

unsigned TVirtualWaveBackend::OpenOutputs()
{
    std::lock_guard lock(Mutex);
    return static_cast<unsigned>(outputs.size());
}

std::uint64_t TVirtualWaveBackend::Consume(std::uint64_t bytes)
{
    std::lock_guard consuming(ConsumeMutex);
    TOutput* device;
    {
        std::lock_guard lock(Mutex);
        if (outputs.empty())
            return 0;
        // With several outputs open, the one opened first is played. Mutex is released before
        // Play, which takes it for each piece; ConsumeMutex alone keeps the device from going
        // away.
        device = outputs.front();
    }
    // Tested before held, so a loss is reported even while the server is held.
    if (ServerLost.load()) {
        device->LoseServer();
        return 0;
    }
    if (held.load())
        return 0;
    return device->Play(bytes);
}

unsigned TVirtualWaveBackend::OutputResets()
{
    std::lock_guard lock(Mutex);
    return outputResets;
}

bool TVirtualWaveBackend::WaitForOutputResets(unsigned count, unsigned milliseconds)
{
    std::unique_lock lock(Mutex);
    return OutputReset.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return outputResets >= count; });
}

void TVirtualWaveBackend::SetPositionHook(std::function<void()> hook)
{
    std::lock_guard lock(Mutex);
    positionHook = std::move(hook);
}

void TVirtualWaveBackend::SetWriteHook(std::function<void()> hook)
{
    std::lock_guard lock(Mutex);
    writeHook = std::move(hook);
}

bool TVirtualWaveBackend::PlayOut(unsigned milliseconds)
{
    TOutput* device;
    {
        std::lock_guard lock(Mutex);
        if (outputs.empty())
            return false;
        device = outputs.front();
    }
    return device->PlayOut(milliseconds);
}

std::uint64_t TVirtualWaveBackend::FramesGenerated()
{
    std::lock_guard lock(Mutex);
    return framesGenerated;
}

bool TVirtualWaveBackend::WaitForFrames(std::uint64_t frames, unsigned milliseconds)
{
    std::unique_lock lock(Mutex);
    // The count rises when Generate claims frames, before they are delivered, so reaching it does
    // not mean that the client has its buffer.
    return Generated.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return framesGenerated >= frames; });
}

void TVirtualWaveBackend::RunLostStream(const std::function<bool()>& callback)
{
    // Calls without a pause until the callback returns false, and without Mutex, since the
    // callback may reach the backend. If it returns true twice and then false, callsAfterLoss
    // grows by 3 and streamsStopped by 1.
    for (;;) {
        {
            std::lock_guard lock(Mutex);
            ++callsAfterLoss;
        }
        if (!callback())
            break;
    }
    {
        std::lock_guard lock(Mutex);
        ++streamsStopped;
    }
    StreamStopped.notify_all();
}

std::uint64_t TVirtualWaveBackend::CallsAfterLoss()
{
    std::lock_guard lock(Mutex);
    return callsAfterLoss;
}

unsigned TVirtualWaveBackend::StreamsStoppedAfterLoss()
{
    std::lock_guard lock(Mutex);
    return streamsStopped;
}

bool TVirtualWaveBackend::WaitForStoppedStreams(unsigned count, unsigned milliseconds)
{
    std::unique_lock lock(Mutex);
    // Outputs and inputs add to the same count, so with one of each open a test waits for 2.
    return StreamStopped.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [&] { return streamsStopped >= count; });
}
