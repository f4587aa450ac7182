#include "platform/VirtualWaveDevices.h"

#include <algorithm>
#include <deque>
#include <thread>

// ---- output ----------------------------------------------------------------------------------------

class TVirtualWaveBackend::TOutput : public IWaveOutDevice {
public:
    TOutput(std::shared_ptr<TVirtualWaveBackend> backend, TWaveOutNotify notify, bool manual)
        : backend(std::move(backend)), notify(std::move(notify)), manual(manual)
    {
        if (!manual)
            worker = std::thread([this] { Run(); });
    }

    ~TOutput() override
    {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
        std::lock_guard consuming(backend->ConsumeMutex);
        std::lock_guard lock(backend->Mutex);
        std::erase(backend->outputs, this);
    }

    unsigned Write(TWaveBuffer* buffer) override
    {
        if (!buffer || !buffer->Data)
            return WAVE_INVALPARAM;
        buffer->Flags.store(0);
        {
            std::lock_guard lock(mutex);
            queue.push_back(buffer);
        }
        wake.notify_all();
        return WAVE_NOERROR;
    }

    unsigned Pause() override
    {
        std::lock_guard lock(mutex);
        paused = true;
        return WAVE_NOERROR;
    }

    unsigned Restart() override
    {
        {
            std::lock_guard lock(mutex);
            paused = false;
        }
        wake.notify_all();
        return WAVE_NOERROR;
    }

    unsigned Reset() override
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

    bool GetPosition(std::uint64_t& bytes) override
    {
        std::lock_guard lock(mutex);
        bytes = position;
        return true;
    }

    // Plays up to `limit` bytes; returns the bytes played. Notifies when buffers were finished.
    std::uint64_t Play(std::uint64_t limit)
    {
        std::uint64_t total = 0;
        bool finished = false;
        {
            std::lock_guard lock(mutex);
            while (!paused && !queue.empty() && total < limit) {
                TWaveBuffer* b = queue.front();
                const std::uint64_t n = std::min<std::uint64_t>(b->Length - offset, limit - total);
                {
                    std::lock_guard played(backend->Mutex);
                    backend->played.insert(backend->played.end(), b->Data + offset, b->Data + offset + n);
                }
                offset += static_cast<unsigned>(n);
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

private:
    void Run()
    {
        std::unique_lock lock(mutex);
        while (!quit) {
            wake.wait(lock, [this] { return quit || (!paused && !queue.empty()); });
            if (quit)
                break;
            lock.unlock();
            Play(std::numeric_limits<std::uint64_t>::max());
            lock.lock();
        }
    }

    std::shared_ptr<TVirtualWaveBackend> backend;
    TWaveOutNotify notify;
    bool manual;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<TWaveBuffer*> queue;
    unsigned offset = 0; // bytes of the head buffer played
    std::uint64_t position = 0;
    bool paused = false;
    bool quit = false;
    std::thread worker;
};

// ---- input -----------------------------------------------------------------------------------------

class TVirtualWaveBackend::TInput : public IWaveInDevice {
public:
    TInput(std::shared_ptr<TVirtualWaveBackend> backend, const TPcmFormat& format, TWaveInNotify notify)
        : backend(std::move(backend)), format(format), notify(std::move(notify))
    {
        worker = std::thread([this] { Run(); });
    }

    ~TInput() override
    {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        worker.join();
    }

    unsigned AddBuffer(TWaveBuffer* buffer) override
    {
        if (!buffer || !buffer->Data || buffer->Length == 0)
            return WAVE_INVALPARAM;
        buffer->Flags.store(0);
        buffer->BytesRecorded.store(0);
        {
            std::lock_guard lock(mutex);
            queue.push_back(buffer);
        }
        wake.notify_all();
        return WAVE_NOERROR;
    }

    unsigned Start() override
    {
        {
            std::lock_guard lock(mutex);
            started = true;
        }
        wake.notify_all();
        return WAVE_NOERROR;
    }

    unsigned Reset() override
    {
        std::deque<TWaveBuffer*> returned;
        {
            std::lock_guard lock(mutex);
            started = false;
            returned.swap(queue);
        }
        for (TWaveBuffer* b : returned) {
            b->Flags.fetch_or(TWaveBuffer::Done);
            notify(b);
        }
        return WAVE_NOERROR;
    }

private:
    bool CanFill()
    {
        std::lock_guard lock(backend->Mutex);
        return backend->framesGenerated < backend->InputFrameLimit;
    }

    void Fill(TWaveBuffer* b)
    {
        const unsigned block = format.BlockAlign();
        unsigned frames = b->Length / block;
        std::uint64_t first;
        {
            std::lock_guard lock(backend->Mutex);
            first = backend->framesGenerated;
            frames = static_cast<unsigned>(std::min<std::uint64_t>(frames, backend->InputFrameLimit.load() - first));
        }
        unsigned char* p = b->Data;
        for (unsigned f = 0; f < frames; ++f)
            for (unsigned c = 0; c < format.Channels; ++c) {
                int x = backend->Generator ? backend->Generator(first + f, c) : 0;
                x = std::clamp(x, -32768, 32767);
                if (format.Bits == 8)
                    *p++ = static_cast<unsigned char>((x >> 8) + 128);
                else {
                    *p++ = static_cast<unsigned char>(x & 0xFF);
                    *p++ = static_cast<unsigned char>((x >> 8) & 0xFF);
                }
            }
        b->BytesRecorded.store(frames * block);
        {
            std::lock_guard lock(backend->Mutex);
            backend->framesGenerated += frames;
        }
        backend->Generated.notify_all();
    }

    void Run()
    {
        std::unique_lock lock(mutex);
        while (!quit) {
            wake.wait_for(lock, std::chrono::milliseconds(20),
                          [this] { return quit || (started && !queue.empty() && CanFill()); });
            if (quit)
                break;
            if (!started || queue.empty() || !CanFill())
                continue;
            TWaveBuffer* b = queue.front();
            queue.pop_front();
            // Handed back under the lock, so that a Reset cannot overtake it.
            Fill(b);
            b->Flags.fetch_or(TWaveBuffer::Done);
            notify(b);
        }
    }

    std::shared_ptr<TVirtualWaveBackend> backend;
    TPcmFormat format;
    TWaveInNotify notify;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<TWaveBuffer*> queue;
    bool started = false;
    bool quit = false;
    std::thread worker;
};

// ---- backend ---------------------------------------------------------------------------------------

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
    return f.Rate > 0 && f.Channels > 0 && (f.Bits == 8 || f.Bits == 16);
}

} // namespace

std::unique_ptr<IWaveOutDevice> TVirtualWaveBackend::OpenOutput(int index, const TPcmFormat& format,
                                                                TWaveOutNotify notify, unsigned& code)
{
    const bool exists = index >= -1 && (index == -1 ? Outputs > 0 : static_cast<unsigned>(index) < Outputs);
    const bool accepted = exists && ValidFormat(format) && (!AcceptOutput || AcceptOutput(format));
    {
        std::lock_guard lock(Mutex);
        outAttempts.push_back({index, format, accepted});
    }
    if (!exists) {
        code = WAVE_BADDEVICEID;
        return nullptr;
    }
    if (!accepted) {
        code = WAVE_BADFORMAT;
        return nullptr;
    }
    code = WAVE_NOERROR;
    auto device = std::make_unique<TOutput>(shared_from_this(), std::move(notify), ManualOutput);
    std::lock_guard lock(Mutex);
    outputs.push_back(device.get());
    return device;
}

std::unique_ptr<IWaveInDevice> TVirtualWaveBackend::OpenInput(int index, const TPcmFormat& format, TWaveInNotify notify,
                                                              unsigned& code)
{
    const bool exists = index >= -1 && (index == -1 ? Inputs > 0 : static_cast<unsigned>(index) < Inputs);
    const bool accepted = exists && ValidFormat(format) && (!AcceptInput || AcceptInput(format));
    {
        std::lock_guard lock(Mutex);
        inAttempts.push_back({index, format, accepted});
    }
    if (!exists) {
        code = WAVE_BADDEVICEID;
        return nullptr;
    }
    if (!accepted) {
        code = WAVE_BADFORMAT;
        return nullptr;
    }
    code = WAVE_NOERROR;
    return std::make_unique<TInput>(shared_from_this(), format, std::move(notify));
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
    played.clear();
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
        device = outputs.front();
    }
    return device->Play(bytes);
}

std::uint64_t TVirtualWaveBackend::FramesGenerated()
{
    std::lock_guard lock(Mutex);
    return framesGenerated;
}

bool TVirtualWaveBackend::WaitForFrames(std::uint64_t frames, unsigned milliseconds)
{
    std::unique_lock lock(Mutex);
    return Generated.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return framesGenerated >= frames; });
}
