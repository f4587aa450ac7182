// The wave recording dialog's data without a window: the plug-in state that keeps the last format
// between runs of the program, the dialog's read-outs (recorded time and bytes, meter bars), its
// enabling rules, and what its answers do with a take that a failed write or a lost input device cut short.
#pragma once

#include "foundation/Serial.h"

#include <cstdint>
#include <string>

// The last recording format. Binary record: "TWaveRecState", version 0, then bits, rate and
// channels as 32-bit big-endian ints. A failed read leaves the state as it was.
class TWaveRecState : public TSerial {
public:
    std::int32_t Bits = 16;
    std::int32_t Rate = 22050;
    std::int32_t Channels = 1;

    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;
    bool operator==(const TWaveRecState& other) const
    {
        return Bits == other.Bits && Rate == other.Rate && Channels == other.Channels;
    }
};

// The rate list: "11025", "22050", "44100". The entry of a rate, -1 for any other rate; the rate of
// an entry, 0 for none.
int WaveRateEntry(int rate);
int WaveEntryRate(int entry);

// Milliseconds of recorded data: bytes * 1000 / bytes per second (64-bit, truncating); 0 without a
// format.
unsigned RecordedMs(std::uint64_t dataBytes, unsigned bytesPerSecond);
// "hh:mm:ss.mmm" of the recorded data.
std::string FormatRecordedTime(std::uint64_t dataBytes, unsigned bytesPerSecond);
// The byte count with a group separator every three digits ("1,234,567").
std::string FormatByteCount(std::uint64_t bytes, const std::string& separator);

// The meter bar (0..240) of a level in dB: trunc((dB + 40) * 6), kept inside the bar.
int MeterBarPosition(double levelDb);

// What the dialog enables for the recorder's state (0 idle, 1 file open, 2 recording). While a take
// cut short waits for Done or Cancel, nothing new is recorded.
struct TWaveRecControls {
    bool Record = true;
    bool Stop = false;
    bool Pause = false;
    bool Format = true; // the rate list and the channel and bit-resolution groups
    bool operator==(const TWaveRecControls&) const = default;
};
TWaveRecControls WaveRecControlsFor(int recorderState, bool cutTakeWaits = false);

// A take that a failed write or a lost input device cut short, as the recorder holds it until the dialog is
// answered.
struct TCutTake {
    std::string Reason;     // why the recording ended ("Cannot write file: No space left on device", "The wave input
                            // device was lost: ...")
    std::string Path;       // the file it is in; empty while it is held for a pipe or device
    std::string Chosen;     // the file it was recorded for (the same as Path when recorded into it)
    bool Temporary = false; // a temporary recording (the dialog's default)
};

// What the dialog's answers do with a cut take, and the box that says so before the user answers.
// Done always keeps it: it opens a temporary take or one recorded into a new file, and puts a take
// beside an older file in that file's place. Cancel, Esc and the close box drop it, leaving an older
// file as it was; only a take recorded into a file chosen for it stays there.
struct TCutTakeAnswers {
    bool CancelKeeps = false;
    std::string Text;
};
TCutTakeAnswers CutTakeAnswers(const TCutTake& take);
