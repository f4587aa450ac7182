// TWavePlayer plays a range of an audio file through a wave output device. It reads the file through
// its own TWaveReader in the first format the device takes (a ladder of rates, channel counts and bit
// depths), keeps eight buffers of 250 ms queued from a playback thread of its own, reports the play
// position in milliseconds, pauses, seeks at any time, and posts its end message to its owner window
// when the range has played out by itself (never after Stop or Close). A device that is lost while it
// plays (its sound server stopped, it was unplugged) ends playback there as its end does: the end
// message is posted, HasDeviceFailed turns true and the error is WAVE_LOST, until the device is prepared
// again or the player closes.
//
// States: 0 no file, 1 opened, 2 prepared or paused, 3 playing. Operations return false on failure
// and leave a text (GetErrorText) and a device code (GetError). All operations belong to one thread
// (the interface thread); the playback thread only fills buffers. The device is never held
// exclusively: other programs and the synthesizer play at the same time.
#pragma once

#include "audio/WaveDeviceLists.h"
#include "audio/WaveReader.h"
#include "platform/WaveDevices.h"
#include "platform/WindowMessages.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TWavePlayer {
public:
    enum TState : unsigned char { NoFile = 0, Opened = 1, Prepared = 2, Playing = 3 };
    static constexpr unsigned BufferCount = 8;
    static constexpr unsigned BufferMs = 250;
    static constexpr unsigned WaitMs = 2000; // a device that returns no buffer for this long is resynchronised

    TWavePlayer();
    virtual ~TWavePlayer();
    TWavePlayer(const TWavePlayer&) = delete;
    TWavePlayer& operator=(const TWavePlayer&) = delete;

    bool Open(const char* path);
    void Close();
    // From opened: prepares the device paused. From playing: pauses.
    bool Pause();
    // From opened or paused: plays.
    bool Play();
    // Ends playback; with rewind the position becomes 0. Without a playback thread nothing happens.
    void Stop(bool rewind);
    unsigned GetPosition();
    void SetPosition(unsigned ms);
    void SetRangeStart(unsigned ms);
    void SetRangeEnd(unsigned ms);
    bool SetDevice(unsigned index);
    bool SetDeviceByName(const std::string& name);

    // The last playback ended because the device was lost (see above).
    bool HasDeviceFailed() const { return deviceLost.load(); }
    // The last device code; "bad device id" is reported as "no driver" when only the mapper exists.
    unsigned GetError() const;
    std::string GetErrorText() const;

    // The window that gets the end message (WPARAM: this player's address).
    void SetOwner(TWindowRef window, unsigned message = ZM_PLAY_END);

    TState GetState() const { return state.load(); }
    unsigned GetLength() const { return length; }
    unsigned GetRangeStart() const { return rangeStart; }
    unsigned GetRangeEnd() const { return rangeEnd; }
    int GetDeviceId() const { return deviceId; }
    // The format the device was opened with (valid in states 2 and 3).
    TPcmFormat GetOutputFormat() const { return outFormat; }

private:
    using TLock = std::unique_lock<std::recursive_mutex>;
    enum class TRefill { More, End };

    bool Prepare();
    void Unprepare();
    bool HasThread() const;
    void JoinFinishedThread();
    void ThreadMain();
    // Waits for the device's event with the lock released; false on a time-out.
    bool WaitEvent(TLock& lock);
    void WaitWhileSuspended(TLock& lock);
    void Resume();
    unsigned DevicePosition();
    void ResetDevice();
    bool Pending() const;
    void Reclaim();
    void Flush();
    TRefill Refill();
    bool Fail(const std::string& text);

    TWaveReader reader;
    std::atomic<TState> state{NoFile};
    int deviceId = -1;
    TWindowRef owner;
    unsigned endMessage = ZM_PLAY_END;
    std::string errorText;
    unsigned errorCode = 0;

    unsigned length = 0;
    unsigned rangeStart = 0;
    unsigned rangeEnd = 0;
    unsigned rangeEndFrames = 0;
    unsigned position = 0;
    unsigned base = 0;
    bool stopFlag = false;
    bool resync = false;
    std::atomic<bool> deviceLost{false};

    mutable std::recursive_mutex mutex;
    std::condition_variable_any resumed;
    bool suspended = false;
    unsigned pauseCount = 0; // counts pauses, so that a wait spanning one is not taken for a time-out
    std::thread thread;
    bool threadFinished = false; // the thread has ended by itself and waits to be joined

    TAutoResetEvent event;
    std::shared_ptr<IWaveBackend> backend;
    std::unique_ptr<IWaveOutDevice> device;
    TPcmFormat outFormat;
    std::array<TWaveBuffer, BufferCount> buffers;
    std::array<bool, BufferCount> inQueue{};
    unsigned framesPerBuffer = 0;
    std::vector<unsigned char> memory;
};

// The program's one shared wave player: the audio windows play through it and the MIDI windows'
// clocks read its position. Made on the first call; it lives until the program ends.
TWavePlayer& GetSharedWavePlayer();
