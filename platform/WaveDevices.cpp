/*
 * Keeps the buffer queues behind the wave devices, along with an event for waking threads and the
 * choice of backend. The owner queues buffers, and the device's thread or callback consumes them
 * through Render and Drain for output or fills them through Deliver and Record for input. Each
 * queue's mutex guards its buffers and progress. A finished buffer is flagged first and announced
 * afterwards: output notifies with the lock released, input while holding it.
 */
#include "platform/WaveDevices.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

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
    // The predicate absorbs spurious wakeups and returns at once when Set came before the wait.
    if (!Changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return Signalled; }))
        return false;
    // Cleared under the same lock, so one Set releases one wait; two Sets before a wait count as
    // one.
    Signalled = false;
    return true;
}

// ---- queues ----------------------------------------------------------------------------------------

unsigned TQueuedWaveOut::Write(TWaveBuffer* buffer)
{
    if (!buffer || !buffer->Data)
        return WAVE_INVALPARAM;
    buffer->Flags.store(0);
    {
        std::lock_guard lock(mutex);
        // Checked under the lock with which Fail empties the queue, so no buffer can slip in after
        // a failure and stay there unreturned.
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
        // The offset belongs to the head buffer; left over, it would make the next buffer start
        // partway in.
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
        // A repeated failure ends here, so the owner is notified of it once.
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
        // Fail takes the mutex itself, so it must be called after the block above has released it.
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
        // With two 1000-byte buffers and a limit of 1500, the first is played whole and 500 bytes
        // of the second; offset stays at 500 for the next call. A zero-length buffer uses none of
        // the limit and is simply marked done. The sink runs under the lock, so it must not call
        // back into this queue.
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
        // Unlike output's Write, a refusal here sets no flags and sends no notification: the
        // return code is the only sign.
        if (failed)
            return WAVE_ERROR;
        queue.push_back(buffer);
    }
    QueueChanged();
    return WAVE_NOERROR;
}

unsigned TQueuedWaveIn::Reset()
{
    // Runs before the lock is taken, because an override may record last frames or call Fail, and
    // both lock the mutex.
    Stopping();
    std::lock_guard lock(mutex);
    watch.Restart();
    for (TWaveBuffer* b : queue) {
        b->Flags.fetch_or(TWaveBuffer::Done);
        // The mutex is held and not recursive, so a notification that calls AddBuffer on this
        // device would deadlock.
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
        // Handed back once another whole frame cannot fit: with 4-byte frames and a length of 10,
        // that is at 8 bytes. The count is stored before the done flag, so whoever sees the flag
        // reads the final count.
        if (used + blockAlign > b->Length) {
            b->Flags.fetch_or(TWaveBuffer::Done);
            queue.pop_front();
            notify(b);
        }
        if (written == 0)
            break;
    }
}

namespace {

std::mutex backendMutex;
std::shared_ptr<IWaveBackend> currentBackend;

} // namespace

void SetWaveBackend(std::shared_ptr<IWaveBackend> backend)
{
    std::lock_guard lock(backendMutex);
    currentBackend = std::move(backend);
}

std::shared_ptr<IWaveBackend> GetWaveBackend()
{
    std::lock_guard lock(backendMutex);
    // Created on first use under the lock, so concurrent first callers share one backend. Setting
    // a null backend brings the default back on the next call.
    if (!currentBackend)
        currentBackend = MakeRtAudioWaveBackend();
    return currentBackend;
}
