// The audio source behind an audio document: random access to the samples of one file, converted to
// 16-bit frames at a fixed rate (mono files stay mono, everything else becomes two channels), served
// in one channel view (left, right, mean or half difference).
//
// A file of at most RingFrames frames is held in memory whole. A longer one is served through a ring
// of RingFrames frames that follows the requests and moves in steps of StepFrames, so memory stays
// fixed whatever the file's length and a sequential reader costs one reader seek and one read per
// StepFrames frames. Frame f of the window lives in ring slot (f + offset) & RingMask.
//
// No lock: one thread at a time uses a source.
#pragma once

#include "audio/WaveReader.h"

#include <cstdint>
#include <string>
#include <vector>

class hwav {
public:
    static constexpr int RingFrames = 0x20000;
    static constexpr int RingMask = RingFrames - 1;
    static constexpr int StepFrames = 0x10000;

    // Channel views.
    enum : unsigned char { ModeLeft = 0, ModeRight = 1, ModeMean = 2, ModeHalfDifference = 3 };

    // Open failures (0 is success).
    enum : int {
        OpenOk = 0,
        OpenFailed = 1,      // "Attempt to open file failed." and any other failure
        OpenNoMemory = 2,    // "No memory."
        OpenUnknownType = 3, // "Unknown audio file extension."
        OpenBadFile = 4,     // "Bad audio file."
        OpenUnsupported = 5, // "Unsupported audio file format."
    };

    explicit hwav(int sampleRate);
    virtual ~hwav();
    hwav(const hwav&) = delete;
    hwav& operator=(const hwav&) = delete;

    // Opens the file (closing an open one first); 0 or one of the codes above. Never throws; a failed
    // open leaves the source closed.
    int Open(const std::string& path);
    void Close();

    // Afterwards `out` has exactly `count` entries: frames start .. start + count - 1 in the current
    // channel mode, 0 for frames outside [0, length). A negative count gives an empty vector.
    void GetSamples(std::vector<int>& out, int start, int count);

    // 1 for a mono file (or while closed), else 2.
    int GetChannelCount() const;
    // Ignored for a one-channel source.
    void SetChannelMode(unsigned char mode);
    unsigned char GetChannelMode() const { return ChannelMode; }
    // Stores the range; an end of -1 stands for the length once the source is open.
    void SetSelection(int start, int end);

    int GetLength() const { return Length; }
    int GetSampleRate() const { return SampleRate; }
    int GetSelStart() const { return SelStart; }
    int GetSelEnd() const { return SelEnd; }
    bool IsOpen() const { return Opened; }
    bool IsWholeFile() const { return WholeFile; }
    // The path of the last successful open, and of the first one (kept by later opens).
    const std::string& GetFileName() const { return FileName; }
    const std::string& GetFirstFileName() const { return FirstFileName; }
    // The frames the ring holds (window mode: always RingFrames of them).
    int GetWindowStart() const { return WindowStart; }
    int GetWindowEnd() const { return WindowEnd; }
    // The reader, for what the users want to know of the file itself (format, kind).
    const TWaveReader& GetReader() const { return Reader; }

private:
    void Fetch(int* dst, int start, int count);
    void Copy(int* dst, int start, int count) const;
    // Copies count frames from consecutive ring slots from `slot` on.
    void CopyRun(int* dst, int slot, int count) const;
    void PlaceWindow(int a);
    void MoveWindowBack(int a);
    void MoveWindowForward(int a);
    void Refill(int slot, int frame, int count);
    // Reads up to `frames` frames into the ring from `slot` on; returns how many arrived.
    int ReadFrames(int slot, int frames);

    std::string FileName;
    std::string FirstFileName;
    TWaveReader Reader;
    unsigned char ChannelMode = ModeMean;
    int Length = 0;
    int SampleRate;
    int SelStart = 0;
    int SelEnd = -1;
    bool Opened = false;
    bool WholeFile = false;
    int WindowStart = 0;
    int WindowEnd = 0;
    int Channels = 1; // channels in the ring, fixed while open
    std::vector<std::int16_t> Ring;
    int RingPosition = 0;
    int Offset = 0;
};
