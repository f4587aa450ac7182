// Reads a MIDI file with an independent reader (Debian's python3-mido) rather than our own parser, so
// that a mistake shared by our writer and our reader cannot pass.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zarn::test {

// One note as the independent reader pairs them: begin and end in seconds, channel (0-15), key.
struct TTimedNote {
    double begin = 0, end = 0;
    int channel = 0, key = 0;
};

// Pairs note-ons with note-offs per channel and key the way players do (a note-on of a sounding key
// ends the sounding note there, a note-off of a silent key is ignored), sorted by begin, end, channel
// and key. scriptPath is where the reader's script is written. Failures are test failures.
std::vector<TTimedNote> ReadWithIndependentReader(const std::string& midiPath, const std::string& scriptPath);

// The tempo events of a file as the independent reader sees them, over all tracks in file order:
// absolute tick and microseconds per quarter; its time signatures the same way; the ticks of its
// note-ons, ascending; and the tick of the last note event (-1 without notes).
struct TTempoEvent {
    long tick = 0;
    int microseconds = 0;
    bool operator==(const TTempoEvent&) const = default;
    friend void PrintTo(const TTempoEvent& e, std::ostream* out)
    {
        *out << "{" << e.tick << ", " << e.microseconds << "}";
    }
};
struct TMetreEvent {
    long tick = 0;
    int numerator = 0, denominator = 0;
    bool operator==(const TMetreEvent&) const = default;
    friend void PrintTo(const TMetreEvent& e, std::ostream* out)
    {
        *out << "{" << e.tick << ", " << e.numerator << "/" << e.denominator << "}";
    }
};
struct TTempoReport {
    std::vector<TTempoEvent> Tempi;
    std::vector<TMetreEvent> Metres;
    std::vector<long> NoteTicks;
    long LastNoteTick = -1;
};
TTempoReport ReadTempoWithIndependentReader(const std::string& midiPath, const std::string& scriptPath);

// Both readings of each file, in one run of the reader: for tables of many files.
struct TFileReading {
    TTempoReport Tempo;
    std::vector<TTimedNote> Notes;
};
std::vector<TFileReading> ReadFilesWithIndependentReader(const std::vector<std::string>& midiPaths,
                                                         const std::string& scriptPath);

} // namespace zarn::test
