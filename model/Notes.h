// The note model: note values, owned notes and the note collection with its per-second index.
// All times are sample positions at 22050 samples per second; a pitch is a band index, the MIDI
// note number minus 24.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Ptr.h"
#include "foundation/Serial.h"
#include "model/Bars.h"
#include "model/Chords.h"

class TNotes;

// The latest time a note may reach, in samples at 22050 Hz (about 27 h 3 min): times are read as
// signed 32-bit values in the windows. Every reader refuses a file with a note past it, every writer
// refuses to write one, and every edit stops at it.
constexpr uint32_t MaxNoteTime = uint32_t(INT32_MAX);

// The text that tells of notes past MaxNoteTime.
std::string NotesTooLateText();
// True when a note begins or ends past MaxNoteTime.
bool HasNotesPastMaxTime(const TNotes& notes);
class TOnStaveGroup;
class halgdat;

// MIDI velocity (0..127) of a note level: (level * 30 - 346) / 693 + 127, truncating, clamped.
// Level 0 is the loudest (127).
int LevelToVelocity(int64_t level);
// The level of a MIDI velocity: (velocity * 693 - 88026) / 30, truncating.
int32_t VelocityToLevel(int velocity);

// The tag and flag word of a note.
class TNoteFlags {
public:
    static constexpr uint32_t fSelected = 0x00000001; // selected in the note editor
    static constexpr uint32_t fDeleted = 0x04000000;  // kept in the editor's undo records
    static constexpr uint32_t fMapMark = 0x08000000;  // made from the note-level map (recognition)
    static constexpr uint32_t fMark2 = 0x10000000;    // second working mark of the recognition
    static constexpr uint32_t fPlaying = 0x20000000;  // sounding in the notes player's copy
    static constexpr uint32_t fVisible = 0x40000000;
    static constexpr uint32_t fSounding = 0x80000000; // clear: muted
    static constexpr uint32_t fDefault = fVisible | fSounding;

    int32_t Tag = 0; // free tag; copied with the note, not compared
    uint32_t Flags = fDefault;

    virtual ~TNoteFlags() = default;

    bool HasFlag(uint32_t mask) const { return (Flags & mask) != 0; }
    void SetFlag(uint32_t mask, bool on) { Flags = on ? (Flags | mask) : (Flags & ~mask); }
};

// A note value. Every reader of the times goes through the virtual getters; the setters are
// overridden by TNote so that an owned note is re-indexed.
class TSimpleNote : public TNoteFlags {
public:
    int32_t Level = 0;   // 0 is the loudest; negative values are quieter
    uint8_t Patch = 0;   // MIDI programme 0..127; 128 and above: no programme
    uint8_t Channel = 0; // MIDI channel counted from 1 (1..16); other values are not played

    TSimpleNote() = default;
    TSimpleNote(uint32_t begin, uint32_t end, uint8_t pitch, int32_t level, uint8_t patch, uint8_t track,
                uint8_t channel)
        : Level(level), Patch(patch), Channel(channel), FBegin(begin), FEnd(end), FPitch(pitch), FTrack(track)
    {
    }
    TSimpleNote(const TSimpleNote&) = default;
    TSimpleNote& operator=(const TSimpleNote&) = default;

    virtual uint32_t GetTime() const { return FBegin; }
    virtual uint32_t Time() const { return GetTime(); }
    virtual uint32_t GetEnd() const { return FEnd; }
    virtual uint32_t End() const { return GetEnd(); }
    virtual uint32_t GetBegin() const { return FBegin; }
    virtual uint32_t Begin() const { return GetBegin(); }
    virtual uint32_t GetDuration() const { return GetEnd() - GetBegin(); }
    virtual uint32_t Duration() const { return GetDuration(); }
    // Moves the note to begin t, keeping its duration.
    virtual void SetTime(uint32_t t);
    virtual void SetBegin(uint32_t t) { FBegin = t; }
    virtual void SetEnd(uint32_t t) { FEnd = t; }
    virtual void SetPitch(uint8_t pitch) { FPitch = pitch; }
    virtual void SetTrack(uint8_t track) { FTrack = track; }

    uint8_t GetPitch() const { return FPitch; }
    uint8_t GetTrack() const { return FTrack; }

    int GetVelocity() const { return LevelToVelocity(Level); }

    // Equal times, pitch, level, patch, track, channel and flag word; the tag is not compared.
    bool operator==(const TSimpleNote& other) const;

protected:
    uint32_t FBegin = 0;
    uint32_t FEnd = 0;
    uint8_t FPitch = 0;
    uint8_t FTrack = 0;
};

// A note that can belong to a collection. An owned note is deleted by its collection or through
// Delete; its time and track setters keep the collection's indexes current and keep end > begin.
class TNote final : public TSimpleNote {
public:
    TOnStaveGroup* StaveGroup = nullptr; // managed by the editor's stave view
    // Called by the destructor of a note that a stave group still holds, so that the group lets go
    // of it; installed by the editor's stave view.
    static inline void (*StaveUnlinkHook)(TNote* note) = nullptr;

    TNote(uint32_t begin, uint32_t end, uint8_t pitch, int32_t level, uint8_t patch, uint8_t track, uint8_t channel)
        : TSimpleNote(begin, end, pitch, level, patch, track, channel), FSerial(NextSerial())
    {
    }
    // A free note with all values of the source, the tag included.
    explicit TNote(const TSimpleNote& source) : TSimpleNote(source), FSerial(NextSerial()) {}
    TNote(const TNote&) = delete;
    TNote& operator=(const TNote&) = delete;
    ~TNote() override;

    // Takes the source's values (not its tag) through the setters, so an owned note is re-indexed.
    void Assign(const TSimpleNote& source);

    void SetTime(uint32_t t) override;
    void SetBegin(uint32_t t) override;
    void SetEnd(uint32_t t) override;
    void SetTrack(uint8_t track) override;

    // Removes the note from its collection, if any, and destroys it.
    void Delete();
    // Moves the note into another collection (or none); the current owner re-indexes it.
    void SetOwner(TNotes* owner);
    TNotes* GetOwner() const { return FOwner; }
    // Notes are numbered in the order they are made; queries order notes of equal begin by it, so
    // results never depend on where notes happen to lie in memory.
    uint64_t GetSerial() const { return FSerial; }

private:
    static uint64_t NextSerial();
    const uint64_t FSerial;
    friend class TNotes;
    // Sets both times, through the owner when there is one.
    void MoveTo(uint32_t begin, uint32_t end);

    TNotes* FOwner = nullptr;
};

// Orders notes by begin, then by the order they were made in.
struct TNotePointerComparator {
    using is_transparent = void;
    bool operator()(const TNote* a, const TNote* b) const
    {
        const uint32_t ba = a->GetBegin();
        const uint32_t bb = b->GetBegin();
        return ba < bb || (ba == bb && a->GetSerial() < b->GetSerial());
    }
    bool operator()(const TNote* a, uint32_t begin) const { return a->GetBegin() < begin; }
    bool operator()(uint32_t begin, const TNote* b) const { return begin < b->GetBegin(); }
};

// Result of the note queries; owns nothing.
using TNoteArray = std::vector<TNote*>;

// One track of a collection: its name and the number of notes that carry its index.
struct TTrackInfo {
    std::string Name;
    int32_t Count = 0;

    bool operator==(const TTrackInfo&) const = default;
};

// The track list of a collection; the index is the track number. Track 0 always exists.
class TTracks : public std::vector<TTrackInfo> {
public:
    TTracks() : std::vector<TTrackInfo>(1) {}

    // Grows the list to hold track n when needed and counts one more note in it.
    TTrackInfo& GetTrack(uint8_t n);
    // Counts one note less in track n; when the track becomes empty, trims unused trailing tracks.
    void ReleaseTrack(uint8_t n);
    // Removes trailing tracks (never track 0) that have no notes and no name.
    void RemoveUnused();
};

// The note collection, with the composition's copyright text, key, track list, bar map and chord
// list. Notes are indexed by time in buckets of one second, so that range queries visit only the
// seconds of the range.
class TNotes : public TSerial, public TXMLSerial {
public:
    static constexpr uint32_t BucketLength = 22050;
    // Notes that span more buckets than this are kept in a list of their own instead of the
    // buckets, so that a very long note costs one entry instead of one per second.
    static constexpr uint32_t MaxBucketSpan = 64;

    std::string Copyright;
    int8_t Key = 0; // sharps (positive) or flats (negative), -7..7
    bool Minor = false;
    TBars Bars;
    TTracks Tracks;
    TChords Chords;

    TNotes() = default;
    TNotes(const TNotes&) = delete; // use CloneNotes or operator=
    ~TNotes() override;

    // When memory runs out, the collection stays as it was and no note is left behind.
    TNote* AddNote(uint32_t begin, uint32_t end, uint8_t pitch, int32_t level, uint8_t patch, uint8_t track,
                   uint8_t channel);
    // A new note with all values of the source, the tag and flags included.
    TNote* AddNoteCopy(const TSimpleNote& source);

    // Index and un-index one note; reached through TNote::SetOwner and TNote::Delete.
    void InsertNote(TNote* note);
    void RemoveNote(TNote* note);
    void ChangeNoteTimes(TNote* note, uint32_t begin, uint32_t end);
    void ChangeNoteTrack(TNote* note, uint8_t track);
    // Deletes every note and lets the index go. Freeing needs no memory, so this never fails: it is
    // what a reader falls back on when memory runs out.
    void DeleteAllNotes() noexcept;

    // Copies notes, texts, key, tracks, bars and the length; the chords stay as they are.
    void Assign(const TNotes& source);
    TNotes& operator=(const TNotes& source);
    // Makes the collection equal to a new one; the chords stay as they are. Allocates nothing.
    void Clear() noexcept;

    size_t GetNoteCount() const { return FCount; }
    bool Contains(const TNote* note) const { return note && note->FOwner == this; }

    // Every note, ordered by begin (then the order the notes were made in).
    void GetAllNotes(TNoteArray& out) const;
    // The notes with begin < to and end > from (with from == to: begin <= from < end), ordered by
    // begin (then the order the notes were made in). Reversed bounds are swapped.
    void GetNotesInRange(TNoteArray& out, int64_t from, int64_t to) const;
    // Merges into out the notes of the range whose pitch lies in [lowPitch, highPitch]; the result
    // holds old and new entries once each, ordered by begin (then the order the notes were made in).
    void AppendNotesInArea(TNoteArray& out, int lowPitch, int highPitch, int64_t from, int64_t to) const;
    void GetNotesInArea(TNoteArray& out, int lowPitch, int highPitch, int64_t from, int64_t to) const;

    // Recomputes the latest note end and trims empty trailing buckets.
    void UpdateLength();
    // The later of the latest note end and the end of the last bar.
    uint32_t GetLength() const;

    // Self-check of the index, for tests: every note sits in exactly the buckets of its times (or
    // in the list of long notes), the buckets are ordered, and the count and cached length agree.
    bool CheckIndex() const;

    // File forms: the binary record is "bXML" and the XML text; the reader also takes the old
    // binary record "TNotes".
    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;
    void WriteXML(TiXmlElement* element) const override;
    void ReadXML(const TiXmlElement* element) override;
    // Reads the element as ReadXML does, with every check, but hands each note on to `take` instead of
    // keeping it: for a reader that only checks what a file holds. The collection is left without notes.
    void ReadXMLPassingNotes(const TiXmlElement* element, const std::function<void(const TSimpleNote&)>& take);
    void ReadOldBinary(TBaseStream& stream);
    // What ReadXML builds for the notes of a "TNotes" element (its notes, their index entries and
    // the index's seconds), never far below the real need; 0 for another element.
    std::uint64_t ReadingMemoryNeed(const TiXmlElement* element) const override;
    // The same for the notes of n records of the given times (at 22050 samples per second).
    class TMemoryNeed {
    public:
        void AddNote(uint32_t begin, uint32_t end);
        std::uint64_t Bytes() const;

    private:
        std::uint64_t FNotes = 0, FEntries = 0;
        std::uint64_t FSeconds = 0; // the seconds the index holds buckets for
    };

private:
    // An index entry carries the times the note was indexed with, so that queries need not visit
    // the notes themselves.
    struct TEntry {
        uint32_t Begin;
        uint32_t End;
        TNote* Note;
    };
    struct TEntryComparator {
        using is_transparent = void;
        bool operator()(const TEntry& a, const TEntry& b) const
        {
            return a.Begin < b.Begin || (a.Begin == b.Begin && a.Note->GetSerial() < b.Note->GetSerial());
        }
        bool operator()(const TEntry& a, uint32_t begin) const { return a.Begin < begin; }
        bool operator()(uint32_t begin, const TEntry& b) const { return begin < b.Begin; }
    };
    // Index entries live in a pool of the collection, so that the entries of neighbouring notes
    // tend to lie side by side in memory. The pool hands out blocks of the one size the sets ask
    // for, cut from chunks that grow with the collection, and keeps released blocks for the next
    // entries. When memory runs out it throws bad_alloc and stays as it was; releasing a block
    // never needs memory.
    class TEntryPool final : public std::pmr::memory_resource {
    public:
        TEntryPool() = default;
        TEntryPool(const TEntryPool&) = delete;
        TEntryPool& operator=(const TEntryPool&) = delete;
        ~TEntryPool() override { release(); }
        // Frees every chunk; only when no block is in use any more.
        void release() noexcept;

    private:
        bool IsBlock(size_t bytes, size_t alignment) const;
        void* do_allocate(size_t bytes, size_t alignment) override;
        void do_deallocate(void* p, size_t bytes, size_t alignment) override;
        bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

        struct TChunk {
            TChunk* Next;
        };
        struct TFreeBlock {
            TFreeBlock* Next;
        };
        TChunk* FChunks = nullptr;
        TFreeBlock* FFree = nullptr;
        char* FUncut = nullptr; // the part of the newest chunk not yet handed out
        char* FUncutEnd = nullptr;
        size_t FBlockSize = 0; // set by the first request
        size_t FChunkBlocks = 0;
    };
    using TBucket = std::pmr::set<TEntry, TEntryComparator>;

    // The entry of the note with its times now, and the first and last bucket an entry's times cover.
    static TEntry EntryOf(TNote* note);
    static std::pair<size_t, size_t> BucketSpan(const TEntry& entry);
    void IndexNote(TNote* note);
    void UnindexNote(TNote* note);
    uint32_t ComputeNotesEnd(size_t* lastBucket) const;
    void CollectRange(TNoteArray& out, int64_t from, int64_t to, bool byPitch, int lowPitch, int highPitch) const;

    TEntryPool FPool;
    // Buckets are made when a note first enters them: a note far out in time costs one pointer per
    // second before it, not one set.
    std::vector<std::unique_ptr<TBucket>> FBuckets;
    TBucket FLongNotes{&FPool};
    size_t FCount = 0;
    mutable uint32_t FLength = 0;
    mutable bool FLengthValid = true;
};

// A new collection equal to source through TNotes::operator= (so without the source's chords).
TPtr<TNotes> CloneNotes(const TNotes& source);

// The tempo (quarters per minute) that a MIDI file written from these bars starts with: the first
// tempo of the writer's tempo map over them (normalised), which is the bars' own tempo exactly when
// they run at it up to the rounding of their lines; 0 without bars.
double TempoAtStart(const TBars& bars);

// Plays the piece at a new tempo: every time (notes, bars, beats, chords) is stretched so that the
// saved file starts at `tempo`, and the bars' tempo becomes it. Notes stay where they are in their
// bars. Without bars only the tempo is set. A tempo that is not a positive number, or one that would
// stretch the piece past MaxNoteTime (RetimePassesMaxTime), is refused (false) and changes nothing.
bool RetimeToTempo(TNotes& notes, double tempo);
// True when RetimeToTempo would stretch a note, bar or chord past MaxNoteTime.
bool RetimePassesMaxTime(const TNotes& notes, double tempo);

// Sets a new metre and lays the bars anew in it over the same time line: each new beat lasts as
// long as its note value did in the old bars, so the piece keeps its tempo and its tempo changes,
// and no note moves. The new bars start where the old ones did and cover them with whole bars.
void RebarToMetre(TBars& bars, uint32_t up, uint32_t down);

// A new collection for a transcription, with the copyright text "Created with ZARN 4.1" and the
// tempo, metre and key of the recognition settings.
void CreateNotesFromSettings(const halgdat& settings, TPtr<TNotes>& out);
