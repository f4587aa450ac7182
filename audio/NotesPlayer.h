// The notes player: plays a notes collection through a MIDI output device in real time, on one-shot
// timer events, and the program-wide ZarnMidiOut that shares one player between the windows.
//
// A device that goes away while the notes play (the built-in synthesizer's sound server stopped) ends playback there
// as its end does: the end message is posted, and the error is MIDI_LOST (HasDeviceFailed) until the next operation
// clears it. A paused player whose device went away opens it anew when it plays on.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "audio/TimeManager.h"
#include "foundation/Ptr.h"
#include "model/Notes.h"
#include "model/NotesToMidi.h"
#include "platform/TimerService.h"
#include "platform/WindowMessages.h"

class TNotesPlayer {
public:
    enum TState : uint8_t { psIdle = 0, psReady = 1, psPaused = 2, psPlaying = 3 };

    // The player's scoped lock.
    class TAutoMutex {
    public:
        explicit TAutoMutex(const TNotesPlayer& player) : Guard(player.Section) {}

    private:
        std::lock_guard<std::recursive_mutex> Guard;
    };

    TNotesPlayer();
    virtual ~TNotesPlayer();
    TNotesPlayer(const TNotesPlayer&) = delete;
    TNotesPlayer& operator=(const TNotesPlayer&) = delete;

    // Loads a copy of the notes; only while idle. timeBase: note-time units per second.
    bool SetNotes(const TNotes& notes, unsigned timeBase);
    bool Play();
    bool Pause();
    void Stop();
    void Close();
    void Seek(uint32_t t, int64_t tms);
    void SetRangeStart(uint32_t t, int64_t tms);
    void SetRangeEnd(uint32_t t, int64_t tms);
    void SetTempo(int percent);
    bool SetDevice(unsigned device);
    bool SetDeviceByName(const std::string& name);
    void UpdatePosition();
    unsigned GetError() const;
    std::string GetErrorText() const;
    // The last playback ended because its device was lost (see above).
    bool HasDeviceFailed() const;

    // Timer tick (on the timer thread).
    void OnTimer(unsigned id);
    // The device told of its loss (on the timer thread).
    void OnDeviceLost();

    // The clock (null: the timer service's clock); not owned.
    void SetClock(ITimeManager* clock);
    // The window told when playback ends by itself, and the message it gets.
    void SetOwner(const TWindowRef& owner, unsigned endMessage);

    int GetState() const;
    uint32_t GetPosition() const;
    int64_t GetPositionMs() const;
    unsigned GetTimeBase() const;
    unsigned GetScaledTimeBase() const;
    uint32_t GetRangeStart() const;
    int GetTempo() const;
    unsigned GetDevice() const;
    // The player's own copy of the notes (empty while idle); for drawing and tests.
    TPtr<TNotes> GetNotes() const;

    // Tempo-scaled milliseconds of note-time units, and back.
    int64_t ToMs(int64_t t) const;
    int64_t ToUnits(int64_t ms) const;

private:
    uint32_t ClockStart();
    uint32_t ClockNow();
    bool TakePeriod();
    void EndPeriod();
    bool SetTimer(unsigned delay);
    void KillTimer();
    bool OpenDevice();
    // Whether the open device went away; when it did, playback ends there with the end message and MIDI_LOST.
    bool EndIfDeviceLost();
    void SetFailure(unsigned code, const char* text);
    // Seeks to (t, tms) and sends what is due; the delay to the next tick, or 0 when done. Events at
    // exactly t count as sent, unless includeAt is set.
    unsigned SeekTo(uint32_t t, int64_t tms, bool includeAt = false);
    unsigned SendDue();
    void SendEventsUpTo(uint32_t time);
    void SilenceDevice();
    void ClearPlayingFlags();
    void EndPlayback(bool withMessage);

    mutable std::recursive_mutex Section;
    TTimerTarget TimerTarget;

    TPtr<TNotes> Notes;
    TNoteEvents Events;
    size_t NextIndex = 0; // the next event to send; Events.size() when none is left
    uint8_t State = psIdle;
    unsigned TimeBase = 1000;
    int Tempo = 100;
    unsigned Scaled = 1000;
    uint32_t Position = 0;
    int64_t PositionMs = 0;
    uint32_t RangeStart = 0, RangeEnd = 0;
    int64_t RangeStartMs = 0, RangeEndMs = 0;
    uint32_t Offset = 0; // position ms − clock reading at the last seek (modulo 2^32)
    ITimeManager* Clock = nullptr;
    unsigned Device = 0;
    int Slot = -1;
    bool DeviceOpen = false;
    unsigned PendingTimer = 0;
    unsigned Period = 0;
    uint8_t Programmes[16];
    uint8_t Keys[16][128] = {};
    TWindowRef Owner;
    unsigned EndMessage = ZM_PLAY_END;
    unsigned ErrorCode = 0;
    const char* ErrorText = nullptr;
};

// The program-wide owner of the shared notes player: remembers which window plays through it. Every
// operation that names an owner does nothing unless that window is the current owner (except Play and
// Release). Failures throw runtime_error with the player's error text. Interface thread only.
class ZarnMidiOut {
public:
    ZarnMidiOut() = default;
    ~ZarnMidiOut();
    ZarnMidiOut(const ZarnMidiOut&) = delete;
    ZarnMidiOut& operator=(const ZarnMidiOut&) = delete;

    void Play(const TWindowRef& owner, const TNotes& notes, bool startPaused, int tempo, ITimeManager* clock);
    void Resume(const TWindowRef& owner, ITimeManager* clock);
    void Pause(const TWindowRef& owner);
    void Stop(const TWindowRef& owner);
    void Seek(const TWindowRef& owner, int64_t ms);
    // The device's text when the owner's playback ended because its device was lost; empty otherwise. Read it on
    // the end message, before stopping.
    std::string GetLossText(const TWindowRef& owner) const;
    void SetRangeStart(const TWindowRef& owner, int64_t ms);
    void SetRangeEnd(const TWindowRef& owner, int64_t ms);
    void SetDeviceByName(const std::string& name);
    // Closes the player and drops the owner; a previous owner other than window gets 2027.
    void Release(const TWindowRef& window);

    TNotesPlayer& GetPlayer() { return Player; }
    const TWindowRef& GetOwner() const { return Owner; }
    bool IsOwner(const TWindowRef& window) const { return Owner && Owner == window; }

private:
    // The note-time position and its tempo-scaled ms for ms of the notes' own time.
    void ToPlayerTime(int64_t ms, uint32_t& t, int64_t& tms) const;

    TWindowRef Owner;
    TNotesPlayer Player;
};

ZarnMidiOut& GetZarnMidiOut();
