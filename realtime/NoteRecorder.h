// The per-frame note handler of live recognition: TNoteRecorder compares a detector's note flags
// with those of the previous frame and lets every note output (realtime/NoteOut.h) turn the
// differences into note-on and note-off events.
//
// Threads: OnFrame runs on the capture thread under the recorder lock (a recursive mutex); the
// interface thread takes the same lock to change the message table, the clock or the outputs while
// recognition runs. The running flag is atomic. The detector's arrays belong to the capture thread:
// each frame copies them, under the lock, into the recorder's own FrameFlags and FrameLevels, which
// the outputs read (NoteFlags and NoteLevels point at them) and a window copies (CopyFrame).
#pragma once

#include "detector/DetectorIface.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class TNoteOut;

// Packed MIDI short messages: status in bits 0-7, first data byte in bits 8-15, second in 16-22.
inline uint32_t NoteOnMessage(int channel, int note, int velocity)
{
    return 0x90u | static_cast<uint32_t>(channel & 0x0F) | (static_cast<uint32_t>(note & 0x7F) << 8) |
        (static_cast<uint32_t>(velocity & 0x7F) << 16);
}
inline uint32_t NoteOffMessage(int channel, int note)
{
    return 0x80u | static_cast<uint32_t>(channel & 0x0F) | (static_cast<uint32_t>(note & 0x7F) << 8);
}
inline uint32_t ProgramMessage(int channel, int program)
{
    return 0xC0u | static_cast<uint32_t>(channel & 0x0F) | (static_cast<uint32_t>(program & 0x7F) << 8);
}

class TNoteRecorder : public INoteHandler {
public:
    static constexpr int MaxBands = 128;

    TNoteRecorder();
    ~TNoteRecorder() override;
    TNoteRecorder(const TNoteRecorder&) = delete;
    TNoteRecorder& operator=(const TNoteRecorder&) = delete;

    void Attach(INoteDetectorIface* detector) override;
    void OnFrame() override;

    void BuildMessageTable();
    void ResetNotes();
    uint32_t ProgramChangeMessage() const { return ProgramMessage(Channel, Program); }
    void SetTranspose(int value);
    void SetChannel(int value);
    void SetVelocity(int value);
    void SetProgram(int value);
    // Registers an output (owned from now on); nothing for none or one already listed.
    void AddOutput(TNoteOut* out);
    // Registers an output that hears the first note of an armed auto start (and is an output).
    void AddFirstNoteListener(TNoteOut* out);
    void SendToAll(uint32_t message);
    void SetAutoStart(bool on);
    // The band's detection latency in samples at the detector's rate (0 without a detector).
    int64_t GetBandLatency(int band);
    void Lock() { Mutex.lock(); }
    void Unlock() { Mutex.unlock(); }
    // Sets the sample clock to 0 (under the lock); a new clock epoch begins.
    void ResetClock();

    // Copies the flags and levels of the last frame the recorder handled (count entries each, at
    // most MaxBands); returns the band count. Safe from any thread.
    int CopyFrame(bool* flags, float* levels);

    // ---- fields the outputs read (under the lock on the capture thread) ----
    uint32_t MessageTable[MaxBands][2] = {}; // note-on, note-off
    int64_t MinNoteLength = 0;               // samples at the capture rate
    int64_t MinNoteGap = 0;
    // The current frame's flags and levels (the recorder's copies; null without a detector).
    const bool* NoteFlags = nullptr;
    const float* NoteLevels = nullptr;
    bool LastFlags[MaxBands] = {};
    int BandCount = 0;
    int A4Band = 45;
    int Transpose = 0;
    int Channel = 0;
    int Velocity = 100;
    int Program = 0;
    std::atomic<bool> Running{false};
    bool AutoStart = false;
    bool AutoStartFired = false;
    int FrameLength = 0;
    int SampleRate = 0;
    uint32_t StartTick = 0; // the timer service's clock when recognition started
    int64_t SampleClock = 0;
    // Changes whenever the sample clock is set back (attach, ResetClock), so that a recording can
    // tell its time line no longer continues on this clock.
    unsigned ClockEpoch = 0;
    INoteDetectorIface* Detector = nullptr;
    std::vector<TNoteOut*> Outputs;
    std::vector<TNoteOut*> FirstNoteListeners;

private:
    // Sets a value the message table depends on: the sounding notes end, the table is rebuilt.
    void SetTableValue(int& field, int value);

    std::recursive_mutex Mutex;
    const bool* DetectorFlags = nullptr;
    const float* DetectorLevels = nullptr;
    bool FrameFlags[MaxBands] = {};
    float FrameLevels[MaxBands] = {};
};
