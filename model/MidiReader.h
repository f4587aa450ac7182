// Reading Standard MIDI Files, plain or wrapped in a RIFF "RMID" file. The parser holds the file's
// SMF bytes in memory and hands out the events of all tracks merged in time order, with their times
// in ticks and milliseconds. Failures are result codes, never exceptions. What it holds (the bytes,
// the tempo table as it grows) and what the import builds are had only when the program can still
// get that much memory (ObtainableMemory); else the code is mpNoMemory.
#pragma once

#include "foundation/FileCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TNotes;

namespace MIDIParser {

// Result codes of the parser, the import and LoadMidiFile.
enum : unsigned char {
    mpOk = 0,
    mpNoMemory = 1,   // out of memory
    mpBadData = 2,    // structure or event error
    mpEnd = 3,        // all tracks finished
    mpLimit = 4,      // the next event lies at or beyond the limit asked for (nothing consumed)
    mpCannotOpen = 5, // the file cannot be opened
    mpTooLarge = 6,   // the file lies beyond the limits below (size, events, notes or beats)
};

// Limits for files from outside. Anything beyond them is refused instead of exhausting memory or time.
constexpr size_t kMaxSmfSize = 64u << 20; // bytes of SMF data (or of a whole file)
constexpr unsigned kMaxTracks = 1024;     // tracks announced in the header
constexpr unsigned kMaxEvents = 1u << 24; // events in the whole file
// Imported times: up to the latest note time (MaxNoteTime samples at 22050 Hz), and a second more for
// what the writer's rounding to ticks adds; later imported times are cut to MaxNoteTime.
constexpr uint32_t kMaxImportMs = uint32_t(INT32_MAX / 22050ull * 1000 + INT32_MAX % 22050ull * 1000 / 22050) + 1000;
constexpr size_t kMaxImportNotes = 2000000;
constexpr uint64_t kMaxImportBeats = 600000; // bars times beats per bar (27 h at 360 bpm)

struct TMidiEvent {
    int track = 0; // 0-based track index in file order
    unsigned char status = 0;
    unsigned char data1 = 0;             // for a meta event: its type
    unsigned char data2 = 0;             // second data byte of three-byte channel messages
    unsigned length = 0;                 // data length of sysex and meta events
    const unsigned char* data = nullptr; // their data inside the parser's bytes
};

struct TTempoEntry {
    uint32_t tick = 0;
    uint32_t ms = 0;         // the start in whole milliseconds (truncated)
    uint32_t tempo = 500000; // microseconds per quarter note
    // The exact start: ticks times tempo summed over the earlier entries, in microseconds times
    // the division, so that times after it are rounded once and no error grows with the changes.
    uint64_t start = 0;
};

class TMidiParser {
public:
    TMidiParser();
    virtual ~TMidiParser();
    TMidiParser(const TMidiParser&) = delete;
    TMidiParser& operator=(const TMidiParser&) = delete;

    // Reads and parses a file (a regular file only, opened without waiting). On failure the parser
    // keeps what it had before; `why` receives whether the file could be opened (see FileCheck.h).
    unsigned char Load(const char* path, TFileCheck* why = nullptr);
    // The same for a file already in memory (the bytes are copied).
    unsigned char LoadFromMemory(const unsigned char* bytes, size_t size);

    unsigned char NextEvent(TMidiEvent& out, unsigned limit);
    unsigned char NextEventMs(TMidiEvent& out, unsigned limit);
    unsigned TicksToMs(unsigned tick) const;

    void Rewind();
    void Reset();
    // Resets other, hands this parser's whole state to it and resets this one.
    void MoveTo(TMidiParser& other);

    unsigned GetPosition() const { return position; }
    unsigned GetPositionMs() const { return positionMs; }
    unsigned GetLengthMs() const { return lengthMs; }
    unsigned GetFormat() const { return format; }
    unsigned GetTrackCount() const { return trackCount; }
    unsigned GetDivision() const { return division; }
    bool IsSMPTE() const { return smpte; }
    unsigned GetTicksPerSecond() const { return ticksPerSecond; }
    bool IsEnded() const { return ended; }
    const std::vector<TTempoEntry>& GetTempoTable() const { return tempoTable; }
    bool HasData() const { return !data.empty(); }

private:
    struct TTrack {
        uint32_t tick = 0;      // absolute tick of the last consumed event
        uint32_t remaining = 0; // bytes left in the track
        unsigned char runningStatus = 0;
        bool ended = false;
        bool broken = false;     // the next delta time cannot be decoded
        uint32_t offset = 0;     // start of the track's data within the SMF bytes
        uint32_t readPos = 0;    // read position within the SMF bytes
        uint32_t length = 0;     // track length in bytes
        uint64_t due = 0;        // absolute tick of the next event (when not ended or broken)
        uint32_t deltaBytes = 0; // bytes of the next delta time
    };

    unsigned char Parse();
    // The bytes of a whole file, which a plain SMF file hands over as they are.
    unsigned char LoadBytes(std::vector<unsigned char>&& bytes);
    // Parses the bytes of a fresh parser and takes its state over; on failure this one keeps its own.
    unsigned char TakeParsed(TMidiParser& fresh);
    unsigned char SetBytes(const unsigned char* bytes, size_t size);
    void PrimeTrack(unsigned index);
    bool Later(unsigned a, unsigned b) const;
    void PushDue(unsigned index);
    void PopDue();

    uint32_t position = 0;
    uint32_t positionMs = 0;
    uint32_t lengthMs = 0;
    unsigned format = 0;
    unsigned trackCount = 0;
    unsigned division = 0;
    bool ended = false;
    std::vector<TTempoEntry> tempoTable;
    std::vector<unsigned char> data;
    std::vector<TTrack> tracks;
    bool smpte = true;
    uint32_t ticksPerSecond = 100;
    uint64_t segmentStart = 0; // the exact start of the tempo in force (see TTempoEntry::start)
    uint32_t segmentTick = 0;
    uint32_t segmentTempo = 500000;
    uint32_t division1000 = 120000;
    // Tracks waiting for their next event, as a heap ordered by due tick, then track index.
    std::vector<unsigned> heap;
    unsigned brokenTracks = 0;
};

} // namespace MIDIParser

// Decodes a variable-length quantity; returns the bytes used, or 0 when the data ends before a
// byte with bit 7 clear or the quantity runs longer than the four bytes a MIDI file allows.
int ReadVarLen(const unsigned char* bytes, int available, unsigned& value);

// The keys the note model holds: C1 (pitch 0) to B7 (pitch 83).
constexpr unsigned kLowestModelKey = 24, kHighestModelKey = 107;

// What an import changed to fit the note model: notes whose keys lay below C1 or above B7 moved by
// whole octaves into the lowest (C1 to B1) or the highest (C7 to B7) octave of the model, and a time
// signature the bars cannot hold.
struct TMidiImportReport {
    struct TMoved {
        uint32_t Count = 0;
        uint32_t FirstTime = 0; // the earliest start among them, in samples
    };
    TMoved Raised, Lowered;
    bool MovedAny() const { return Raised.Count > 0 || Lowered.Count > 0; }

    // The first time signature refused (a numerator of 0 or above 99, a denominator above 64) while
    // none was taken, and the metre the bars were laid in instead.
    struct TRefusedMetre {
        bool Any = false;
        uint32_t Numerator = 0, Exponent = 0; // as the file gives them: the denominator is 2^Exponent
        uint32_t Time = 0;                    // samples
        uint32_t UsedUp = 4, UsedDown = 4;
    };
    TRefusedMetre RefusedMetre;
};

// Replaces the notes with the parsed file (the TNotes import). 0 on success; 1 when memory runs out,
// or when the notes, their index, texts and bars would take more than the program can still get,
// which is counted from the events before any of them is made; 6 when the file holds more notes or
// beats than the limits; 2 when its times run beyond the limit. A failure leaves the notes reset and
// empty. A note-on ends the open note of its key; the note-off
// that ended note still gets later is its own and does not end the new note. The report (when
// given) tells which notes were moved into the model's keys and a time signature that was refused;
// it is empty after a failure.
unsigned char ImportMidi(TNotes& notes, MIDIParser::TMidiParser& parser, TMidiImportReport* report = nullptr);

// Loads a MIDI file into notes; returns the code of the first step that fails, else 0.
unsigned char LoadMidiFile(TNotes& notes, const char* path, TMidiImportReport* report = nullptr,
                           TFileCheck* why = nullptr);

// A MIDI key inside the note model's keys: a key outside moves by whole octaves into the nearest
// octave inside, and the report counts it with the note's start.
unsigned KeyInModel(unsigned key, uint32_t begin, TMidiImportReport& report);
// The same for notes already in a collection (stored as key - 24 in a byte, so that keys below C1
// read as pitches from 232 on); the report counts what moved.
void BringKeysIntoModel(TNotes& notes, TMidiImportReport& report);

// The user's text for a report (translated), a line for each change, or "" when nothing changed.
std::string DescribeMidiImport(const TMidiImportReport& report);
