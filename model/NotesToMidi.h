// Notes to MIDI: the note-on/note-off event list of a TNotes (also walked by the players), the tempo
// map that lays the bars' beats onto MIDI ticks, and the conversion of a TNotes into an hmid.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TMidiImportReport;

class hmid;
class TBars;
class TBaseStream;
class TNotes;
class TSimpleNote;

struct TNoteOnOffEvent {
    uint8_t on = 0;              // 1 note-on, 0 note-off
    TSimpleNote* note = nullptr; // not owned; valid while the notes stay unchanged
    uint32_t time = 0;           // samples at 22050 Hz: the note's begin or end

    bool operator<(const TNoteOnOffEvent& other) const { return time < other.time; }
};

// The events of a collection sorted by time. At the same time a note-off comes before a note-on, so
// a note that starts where another on the same key ends is neither cut nor lost; a note of zero
// length keeps its note-on before its own note-off. The order of equal events is fixed by the notes'
// values, never by their addresses.
class TNoteEvents : public std::vector<TNoteOnOffEvent> {
public:
    void Build(const TNotes& notes);
    // The number of events whose time is not greater than time.
    int FindIndex(unsigned time) const;
};

struct TTempoItem {
    int32_t time = 0;          // samples at 22050 Hz where the segment starts
    int32_t tick = 0;          // MIDI tick (120 per quarter note) where it starts
    double samplesPerTick = 0; // the segment's tempo
};

class TTempoMap : public std::map<int32_t, TTempoItem> {
public:
    // Stores the item under its start time, replacing a segment with the same start.
    void Add(const TTempoItem& item);
    // 0 for times <= 0; otherwise the tick in the segment that holds the time, rounded half up, and
    // never past the tick where the next segment starts.
    int32_t SampleToTick(int64_t time) const;
    // Merges neighbouring segments of nearly the same tempo; every beat line a segment absorbs stays
    // within four ticks of its own (its tick under the segment's tempo, truncated).
    void Merge();
};

class TransMid {
public:
    // Converts the notes into the hmid. The notes' bars are normalised on the way.
    TransMid(TNotes* notes, hmid* target);
    ~TransMid();

    // Microseconds per quarter of a tempo in samples per tick (120 ticks a quarter), rounded to the
    // nearest, within what a tempo event holds.
    static int TempoFromSamplesPerTick(double samplesPerTick);
    // Microseconds per quarter of a tempo in quarters per minute, truncated once (so that the file
    // read back shows the tempo again), within what a tempo event holds.
    static int TempoFromQuartersPerMinute(double tempo);
    // The notes' own tempo as the writer takes it: 120 for a tempo that is no positive number.
    static double BaseTempo(const TBars& bars);
    // That tempo in samples per tick, no slower than a tempo event holds.
    static double BaseSamplesPerTickOf(const TBars& bars);
    // The tempo map of normalised bars: a segment per beat, merged where the tempo hardly changes.
    // The first segment runs at the notes' own tempo exactly when its end lies within a tick of where
    // that tempo puts it: bars laid from the tempo, whose lines were rounded to whole samples (or to
    // milliseconds by the MIDI import), start the file at that tempo and not at one their rounding gives.
    static TTempoMap BuildTempoMap(const TBars& bars);
    // The tempo (quarters per minute) of the first segment of that map: the notes' own tempo exactly
    // when it runs at it.
    static double StartTempo(const TBars& bars);

    const TTempoMap& GetTempoMap() const { return TempoMap; }

private:
    // The microseconds per quarter of a segment; one at the notes' own tempo takes it from that tempo.
    int SegmentTempo(double samplesPerTick) const;
    void WriteEvents();
    void CopyTexts();
    void ResetState();
    // Writes the tempo changes due at or before the tick into track 0.
    void WriteTempoChangesUpTo(int64_t tick);
    void AddDelta(unsigned track, int64_t tick);

    TNotes* Notes;
    hmid* Target;
    TTempoMap TempoMap;
    TTempoMap::const_iterator NextTempo;
    double NotesTempo = 120;       // the notes' own tempo, quarters per minute
    double BaseSamplesPerTick = 0; // the same in samples per tick
    int64_t LastTick[256];         // tick of the last event written to each track
    uint8_t Programme[17];         // programme sent per channel (1..16), 255 none yet
};

// Writes the notes as a Standard MIDI File. The notes' bars are normalised: pass a copy when they
// must stay as they are.
void WriteNotesAsMidi(TNotes& notes, TBaseStream& stream);
// Saves the notes as a Standard MIDI File at the path, whole or not at all (WriteNotesAsMidi on a
// copy is the caller's). Throws runtime_error "Cannot open file <path> for writing." or "Writing
// file <path> is failed.", each followed by the system's reason on a line of its own.
void SaveNotesAsMidiFile(TNotes& notes, const std::string& path);
// Loads the notes of a Standard MIDI File and drops the short bars before the music; keys outside the
// editor's range are moved into it and counted in the report, if one is given. Throws bad_alloc when
// memory runs out, runtime_error "The file cannot be read (it is too large) <path>" for a file beyond
// the reader's limits, the reason of FileCheckText with the path for a file that is gone or cannot be
// opened ("File does not exist <path>"), else runtime_error "Error reading MIDI file <path>".
void LoadNotesFromMidiFile(TNotes& notes, const std::string& path, TMidiImportReport* report = nullptr);
