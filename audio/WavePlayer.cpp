/*
 * Plays a sound file through a wave output device, converted to a format the device takes, on a
 * thread of its own. After Open, Play or Pause prepares the device, the buffers and a suspended
 * thread; that thread fills and queues buffers, and undoes the preparation itself when it ends.
 * Callers and thread share one mutex, which methods take again while they hold it, so it has to be
 * recursive. A seek sets base and resync and resets the device, and the thread then refills from
 * base. Positions are kept in milliseconds, reader positions in frames at the device's rate.
 */
#include "audio/WavePlayer.h"

#include "foundation/Msgs.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace {

struct TPlayerTexts {
    const char* invalidState = TranslateText("Invalid State.", 10208);
    const char* noMemory = TranslateText("No memory.", 10597);
    const char* outOfRange = TranslateText("Device ID out of range.", 10598);
};

// Translated at first use, not at program start.
const TPlayerTexts& Texts()
{
    static const TPlayerTexts texts;
    return texts;
}

const char* const NoThreadText = "Can't create a new thread.";

} // namespace

TWavePlayer::TWavePlayer() = default;

TWavePlayer::~TWavePlayer()
{
    Close();
}

// The thread reads both values when playback ends, so they change together under the lock.
void TWavePlayer::SetOwner(TWindowRef window, unsigned message)
{
    TLock lock(mutex);
    owner = window;
    endMessage = message;
}

// The caller holds the lock. The text takes precedence over errorCode in GetErrorText.
bool TWavePlayer::Fail(const std::string& text)
{
    errorText = text;
    return false;
}

bool TWavePlayer::Open(const char* path)
{
    Close();
    TLock lock(mutex);
    if (!reader.Open(path)) {
        errorText = reader.GetErrorText();
        return false;
    }
    const unsigned rate = reader.GetFileSampleRate();
    const std::uint64_t frames = reader.GetFrameCount() > 0 ? static_cast<std::uint64_t>(reader.GetFrameCount()) : 0;
    // Rounded up, so that the range end covers the last part of a millisecond: 44101 frames at
    // 44100 Hz give 1001 ms, not 1000.
    length = rate ? static_cast<unsigned>((frames * 1000 + rate - 1) / rate) : 0;
    position = base = 0;
    rangeStart = 0;
    rangeEnd = length;
    state = Opened;
    return true;
}

void TWavePlayer::Close()
{
    // Has to come before the lock is taken here: Stop joins the thread, which needs the lock to
    // finish.
    Stop(true);
    TLock lock(mutex);
    JoinFinishedThread();
    reader.Close();
    length = position = base = rangeStart = rangeEnd = rangeEndFrames = 0;
    state = NoFile;
    errorText.clear();
    errorCode = 0;
    deviceLost = false;
}

// A thread that has run to its end stays joinable until it is joined, so joinable() alone would
// count it as running.
bool TWavePlayer::HasThread() const
{
    return thread.joinable() && !threadFinished;
}

void TWavePlayer::JoinFinishedThread()
{
    // The thread marks itself finished just before it lets go of the lock for the last time.
    if (thread.joinable() && threadFinished) {
        // The caller's holding the lock proves that the thread has released it for good, so this
        // join cannot deadlock.
        thread.join();
        threadFinished = false;
    }
}

// Holds a playing file, or prepares an opened one without starting it. Both end in Prepared with
// the thread suspended, from where Play goes on.
bool TWavePlayer::Pause()
{
    TLock lock(mutex);
    JoinFinishedThread();
    if (state == Playing) {
        suspended = true;
        // Tells WaitEvent that a pause fell into its wait, even if playback has resumed by the
        // time it looks.
        ++pauseCount;
        if (device)
            device->Pause();
        state = Prepared;
        return true;
    }
    if (state == Opened && !HasThread())
        return Prepare();
    return Fail(Texts().invalidState);
}

bool TWavePlayer::Play()
{
    TLock lock(mutex);
    JoinFinishedThread();
    if (state == Prepared) {
        // A position outside the range starts over: with a range of 1000 to 5000 ms, a position of
        // 5000 plays from 1000.
        if (position < rangeStart || position >= rangeEnd) {
            resync = true;
            position = base = rangeStart;
            ResetDevice();
        }
    } else if (state == Opened && !HasThread()) {
        if (!Prepare())
            return false;
    } else
        return Fail(Texts().invalidState);
    if (device)
        device->Restart();
    state = Playing;
    Resume();
    return true;
}

// Ends the thread and waits for it; the thread itself brings the state back to Opened. Must not be
// called with the lock held, because unlock() below gives up only this level of it and the join
// would never return.
void TWavePlayer::Stop(bool rewind)
{
    TLock lock(mutex);
    JoinFinishedThread();
    if (!thread.joinable())
        return;
    stopFlag = true;
    // Makes the device hand back its buffers, so that the thread need not wait for them to play
    // out.
    ResetDevice();
    // A paused thread sleeps until it is resumed and would never see stopFlag.
    if (state == Prepared) {
        state = Playing;
        Resume();
    }
    lock.unlock();
    thread.join();
    lock.lock();
    threadFinished = false;
    if (rewind)
        SetPosition(0);
}

unsigned TWavePlayer::GetPosition()
{
    TLock lock(mutex);
    // Until the thread has handled a resync, the device's byte count does not belong to the new
    // base, so the stored position is the answer.
    if (resync || !device)
        return position;
    const unsigned now = DevicePosition();
    if (state == Playing) {
        position = now;
        return now;
    }
    return position;
}

// Without a prepared device this only stores the position, which Prepare takes as its start.
// Otherwise the thread seeks there, after a pause once Play resumes it.
void TWavePlayer::SetPosition(unsigned ms)
{
    TLock lock(mutex);
    base = position = ms;
    if (state == Playing || state == Prepared) {
        resync = true;
        ResetDevice();
    }
}

void TWavePlayer::SetRangeStart(unsigned ms)
{
    TLock lock(mutex);
    rangeStart = ms;
    if (state == Playing && GetPosition() < ms) {
        resync = true;
        base = position = rangeStart;
        ResetDevice();
    }
}

void TWavePlayer::SetRangeEnd(unsigned ms)
{
    TLock lock(mutex);
    rangeEnd = ms;
    if (reader.GetSampleRate() != 0) {
        // Counted in frames because Refill compares it with the reader's position: 1500 ms at
        // 22050 Hz are 33075 frames. Prepare computes it again for the format it opens.
        rangeEndFrames = static_cast<unsigned>(static_cast<std::uint64_t>(ms) * reader.GetSampleRate() / 1000);
        if (state == Playing && GetPosition() >= ms) {
            resync = true;
            base = position = rangeStart;
            ResetDevice();
        }
    }
}

// Index 0 gives device id -1, index 3 gives id 2. A playing or paused file is stopped without
// rewinding and prepared again on the new device, so it goes on from its last position.
bool TWavePlayer::SetDevice(unsigned index)
{
    int id = -1;
    {
        TLock lock(mutex);
        errorText.clear();
        errorCode = 0;
        if (index != 0) {
            if (index >= GetWaveOutDeviceCount())
                return Fail(Texts().outOfRange);
            id = static_cast<int>(index) - 1;
        }
        if (id == deviceId)
            return true;
    }
    // Read before Stop, which leaves the state at Opened. The lock is free here because Stop joins
    // the thread.
    const TState was = state.load();
    Stop(false);
    TLock lock(mutex);
    deviceId = id;
    if (was == Playing)
        Play();
    else if (was == Prepared)
        Pause();
    return true;
}

bool TWavePlayer::SetDeviceByName(const std::string& name)
{
    return SetDevice(FindWaveOutDevice(name));
}

unsigned TWavePlayer::GetError() const
{
    TLock lock(mutex);
    // With a count of 1, SetDevice accepts no index but 0, so a bad id means that there is no
    // device to choose.
    if (errorCode == WAVE_BADDEVICEID && GetWaveOutDeviceCount() == 1)
        return WAVE_NODRIVER;
    return errorCode;
}

std::string TWavePlayer::GetErrorText() const
{
    TLock lock(mutex);
    if (!errorText.empty())
        return errorText;
    const unsigned code = GetError();
    return code ? WaveErrorText(code, true) : std::string();
}

// ---- preparing and undoing -------------------------------------------------------------------------

bool TWavePlayer::Prepare()
{
    // Called with the lock held. Each failure below goes through Unprepare, which sets the state
    // back to Opened.
    state = Prepared;
    stopFlag = true;
    event.Reset();
    // The error of a lost device is dropped once a new attempt begins.
    if (deviceLost.exchange(false)) {
        errorCode = 0;
        errorText.clear();
    }

    // The device takes the first format of the ladder it can play.
    const unsigned fileRate = reader.GetFileSampleRate();
    const unsigned short fileChannels = reader.GetFileChannels();
    const unsigned short fileBits = reader.GetFileBitsPerSample();
    // Files below 11025 Hz try 11025 first: 8000 Hz gives 11025, 8000, 44100, 22050, while 48000
    // Hz starts with 48000. The loops vary bits first, then channels, then the rate, so the
    // preferred rate is given up last.
    const std::array<unsigned, 4> rates = fileRate > 11024 ? std::array<unsigned, 4>{fileRate, 44100, 22050, 11025}
                                                           : std::array<unsigned, 4>{11025, fileRate, 44100, 22050};
    backend = GetWaveBackend();
    unsigned code = WAVE_ERROR;
    for (unsigned rate : rates) {
        for (unsigned short channels : {fileChannels, static_cast<unsigned short>(2), static_cast<unsigned short>(1)}) {
            for (unsigned short bits : {fileBits, static_cast<unsigned short>(16), static_cast<unsigned short>(8)}) {
                outFormat = {rate, channels, bits};
                // The callback sets the event and takes no lock, so it is not held up while Flush
                // waits for buffers with the lock held.
                device = backend->OpenOutput(
                    deviceId, outFormat, [this] { event.Set(); }, code);
                // A missing device, or one that cannot be reached or does not answer, takes no format at all: no need
                // to try the others.
                if (device || code == WAVE_BADDEVICEID || code == WAVE_NODRIVER || code == WAVE_UNREACHABLE ||
                    code == WAVE_HUNG)
                    goto opened;
            }
        }
    }
opened:
    if (!device) {
        errorCode = code;
        errorText.clear();
        Unprepare();
        return false;
    }
    if (!reader.SetFormat(outFormat.Rate, outFormat.Channels, outFormat.Bits)) {
        errorText = reader.GetErrorText();
        Unprepare();
        return false;
    }
    const unsigned block = outFormat.BlockAlign();
    framesPerBuffer = std::max(1u, BufferMs * outFormat.Rate / 1000);
    try {
        // One block cut into equal buffers: with 2205 frames each and 4 bytes per frame, buffer 2
        // starts at byte 17640.
        memory.assign(static_cast<std::size_t>(BufferCount) * framesPerBuffer * block, 0);
    } catch (const std::bad_alloc&) {
        errorText = Texts().noMemory;
        Unprepare();
        return false;
    }
    for (unsigned i = 0; i < BufferCount; ++i) {
        buffers[i].Data = memory.data() + static_cast<std::size_t>(i) * framesPerBuffer * block;
        buffers[i].Length = 0;
        buffers[i].Flags.store(0);
        inQueue[i] = false;
    }
    if (position < rangeStart || position >= rangeEnd)
        position = rangeStart;
    suspended = true; // created suspended: Play lets it run
    threadFinished = false;
    try {
        thread = std::thread([this] { ThreadMain(); });
    } catch (const std::system_error&) {
        errorText = NoThreadText;
        Unprepare();
        return false;
    }
    // Sends the thread's first step through the seek and refill, so starting and seeking share one
    // path.
    resync = true;
    base = position;
    rangeEndFrames = static_cast<unsigned>(static_cast<std::uint64_t>(rangeEnd) * outFormat.Rate / 1000);
    stopFlag = false;
    return true;
}

// Also run by the playback thread as it ends. The order matters: the device gives back its buffers
// and is closed before the memory they point into is freed.
void TWavePlayer::Unprepare()
{
    state = Opened;
    if (device) {
        Flush();
        device.reset();
    }
    memory.clear();
    memory.shrink_to_fit();
    for (unsigned i = 0; i < BufferCount; ++i) {
        buffers[i].Data = nullptr;
        buffers[i].Length = 0;
        buffers[i].Flags.store(0);
        inQueue[i] = false;
    }
    event.Reset();
    reader.ReleaseConverter();
}

void TWavePlayer::Resume()
{
    suspended = false;
    resumed.notify_all();
}

void TWavePlayer::WaitWhileSuspended(TLock& lock)
{
    resumed.wait(lock, [this] { return !suspended; });
}

// The lock is released during the wait, so that callers can seek, pause or stop meanwhile; flags
// have to be checked again afterwards. False means that the device stayed silent for WaitMs with
// no pause in between.
bool TWavePlayer::WaitEvent(TLock& lock)
{
    const unsigned pauses = pauseCount;
    lock.unlock();
    const bool signalled = event.Wait(WaitMs);
    lock.lock();
    WaitWhileSuspended(lock);
    // A pause during the wait is no silence of the device.
    return signalled || pauses != pauseCount;
}

// ---- device and buffers ----------------------------------------------------------------------------

unsigned TWavePlayer::DevicePosition()
{
    std::uint64_t bytes = 0;
    const unsigned bytesPerSecond = outFormat.BytesPerSecond();
    if (!device || bytesPerSecond == 0 || !device->GetPosition(bytes))
        return position;
    // The device counts bytes from its last reset, and base is the time at that point. With base
    // 2000 and 88200 bytes at 176400 per second, the result is 2500 ms.
    return base + static_cast<unsigned>(bytes * 1000 / bytesPerSecond);
}

void TWavePlayer::ResetDevice()
{
    if (device)
        device->Reset();
}

// inQueue is the player's own record of what it handed over; Done is the device's sign that it has
// finished with the buffer.
bool TWavePlayer::Pending() const
{
    for (unsigned i = 0; i < BufferCount; ++i)
        if (inQueue[i] && !(buffers[i].Flags.load() & TWaveBuffer::Done))
            return true;
    return false;
}

void TWavePlayer::Reclaim()
{
    for (unsigned i = 0; i < BufferCount; ++i)
        if (inQueue[i] && (buffers[i].Flags.load() & TWaveBuffer::Done)) {
            inQueue[i] = false;
            buffers[i].Flags.store(0);
        }
}

void TWavePlayer::Flush()
{
    if (!device || memory.empty())
        return;
    // Without the reset the loop below would last until the queued sound had played out.
    device->Reset();
    while (Pending())
        std::this_thread::yield();
    Reclaim();
}

// Fills every free buffer and queues it. End means that nothing is left to read in the range,
// though queued buffers may still be playing.
TWavePlayer::TRefill TWavePlayer::Refill()
{
    const unsigned block = outFormat.BlockAlign();
    for (unsigned i = 0; i < BufferCount; ++i) {
        if (inQueue[i])
            continue;
        const unsigned at = reader.GetPosition();
        if (at >= rangeEndFrames)
            return TRefill::End;
        // The check above keeps the subtraction from wrapping. With the end at 33075, the reader
        // at 30870 and 4410 frames per buffer, 2205 frames are read.
        const unsigned frames = reader.Read(buffers[i].Data, std::min(rangeEndFrames - at, framesPerBuffer));
        if (frames == 0)
            return TRefill::End;
        buffers[i].Length = frames * block;
        // A Done flag left from the last round would make the buffer count as played at once.
        buffers[i].Flags.store(0);
        if (device->Write(&buffers[i]) == WAVE_NOERROR)
            inQueue[i] = true;
    }
    return TRefill::More;
}

// ---- the playback thread ---------------------------------------------------------------------------

void TWavePlayer::ThreadMain()
{
    TLock lock(mutex);
    WaitWhileSuspended(lock);
    // Waits for the device; a device silent for too long is resynchronised from where it says it is.
    // False when the buffers must be filled anew.
    auto waitForDevice = [&] {
        if (resync)
            return false;
        if (!WaitEvent(lock)) {
            resync = true;
            position = base = DevicePosition();
            return false;
        }
        return !resync;
    };
    // Fill handles a resync and passes on to Queue, which waits for a buffer to come back and
    // refills it. Drain lets the queued rest play without reading more; a resync there leads back
    // to Fill, so a seek near the end still works.
    enum { Fill, Queue, Drain, End } step = Fill;
    bool lost = false;
    while (step != End) {
        // A lost device hands back every buffer and takes no more: playback ends where it was.
        if (!stopFlag && device->HasFailed()) {
            lost = true;
            break;
        }
        switch (step) {
        case Fill:
            if (stopFlag) {
                step = Drain;
                break;
            }
            if (resync) {
                position = base;
                Flush();
                // Drops the signal of buffers handed back by the flush, which would otherwise pass
                // for progress of the new ones.
                event.Reset();
                reader.Seek(static_cast<unsigned>(static_cast<std::uint64_t>(position) * outFormat.Rate / 1000));
                Reclaim();
                resync = false;
                if (Refill() == TRefill::End) {
                    step = Drain;
                    break;
                }
            }
            step = Queue;
            break;
        case Queue:
            if (resync || (Pending() && !waitForDevice())) {
                step = Fill;
                break;
            }
            Reclaim();
            // Stop has reset the device by then, so its count no longer tells where playback was;
            // the last stored position is kept.
            if (!stopFlag)
                position = DevicePosition();
            step = Refill() == TRefill::End ? Drain : Fill;
            break;
        case Drain: // everything is queued
            if (stopFlag || !Pending()) {
                step = End;
                break;
            }
            if (!waitForDevice()) {
                step = Fill;
                break;
            }
            if (stopFlag)
                break;
            position = DevicePosition();
            if (position >= rangeEnd)
                step = End;
            break;
        case End:
            break;
        }
    }
    // True when playback reached its end or the device was lost, false when Stop asked for it.
    const bool natural = !stopFlag;
    if (natural && (lost || device->HasFailed())) {
        // Read before Unprepare closes the device that knows it.
        position = DevicePosition();
        errorCode = WAVE_LOST;
        errorText.clear();
        deviceLost = true;
    }
    Unprepare();
    // Sent with the lock still held: an owner on another thread that calls back at once waits
    // until the thread is marked finished, and can then join it and play again.
    if (natural)
        PostWindowMessage(owner, endMessage, reinterpret_cast<std::intptr_t>(this), 0);
    threadFinished = true;
}

// Created at the first call; its destructor closes it when the program exits.
TWavePlayer& GetSharedWavePlayer()
{
    static TWavePlayer player;
    return player;
}
