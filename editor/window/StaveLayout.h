// The stave's layout, without widgets: turns notes into stave entries (note value and dot, staff,
// line position and accidental in the document's key), gathers notes that sound together into chord
// groups sharing one stem, and chooses for each group a stem direction and head sides so that
// neighbouring groups overlap as little as possible.
//
// The layout works in samples horizontally and in stave units vertically (six units between two
// staff lines). Groups persist between paints: each paint re-places only notes that have no placed
// group yet and lays out again only groups whose members changed.
//
// A document note keeps a link to the group that holds it (TNote::StaveGroup). The links are set
// and cleared only here: a note that leaves the document goes through TStaveUnits::RemoveNote, and a
// note destroyed while a group still holds it is taken out of that group by its destructor (the
// hook that TStaveUnits installs), so a group never keeps a link to a dead note.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "model/Notes.h"

class TNoteGroup;
class TNEProperties;
class TOnStaveGroup;
class TStaveUnits;

// ---- the score font's glyphs ------------------------------------------------------------------

// One glyph of the score font: its character code, width, height above its reference point and
// depth below it (thousandths of the font height), and a vertical shift in stave units.
struct TStaveGlyph {
    uint8_t Code;
    int16_t Width;
    int16_t Above;
    int16_t Below;
    int8_t Shift;
};

enum TStaveGlyphIndex : int {
    sgBlank = 0,
    sgHead0 = 1, // heads of value indexes 0, 1, 2 (whole), 3 (half), 4 and shorter: 1..5
    sgDrumHead = 6,
    sgStemUpOther = 7,
    sgStemUp = 8,
    sgStemDown = 9,
    sgStemDownOther = 10,
    sgDrumStemUp = 11,
    sgDrumStemDown = 12,
    sgFlagUp5 = 13,   // flags up for value indexes 5..9: 13..17
    sgFlagDown5 = 18, // flags down: 18..22
    sgSharp = 23,
    sgFlat = 24,
    sgNatural = 25,
    sgDotInSpace = 26,
    sgDotOnLine = 27,
    sgTrebleClef = 28,
    sgBassClef = 29,
    sgDigit0 = 30, // digits 0..9 of the metre: 30..39
    sgGlyphCount = 40,
};

extern const TStaveGlyph StaveGlyphs[sgGlyphCount];

// The code point under which the score font file holds the glyph of a character code: the font's
// glyphs live in the private use area at 0xF000 + code, so no text font can stand in for them.
constexpr uint32_t StaveFontCodePoint(uint8_t code)
{
    return 0xF000u + code;
}

// Rounds to the nearest integer, ties upward.
int64_t StaveNearest(double v);
// A glyph size in pixels at zoom z: nearest(v x z x 0.031).
int32_t StavePixels(int32_t v, int32_t zoom);
// A glyph size in samples: nearest(0.031 x trunc(spp x v x z)).
int64_t StaveSamples(int32_t v, double samplesPerPixel, int32_t zoom);

// ---- notation ------------------------------------------------------------------------------------

// How a semitone is written in a key: a letter 0..7 (0 C .. 6 B, 7 the C of the next octave) and
// an accidental glyph (0 none, sgSharp, sgFlat, sgNatural).
struct TKeyNotation {
    int8_t Letter = 0;
    uint8_t Accidental = 0;
};
// key: -7..7 (sharps positive; clamped); semitone 0..11 of the octave (taken modulo 12).
TKeyNotation GetKeyNotation(bool flatNotation, int key, int semitone);

// The note value index 0..9 (4 / 2^i whole notes) and dot of a note x whole notes long.
struct TNoteValue {
    int Index = 4;
    bool Dotted = false;
};
TNoteValue GetNoteValue(double wholeNotes);

// What the layout needs to know of the document and the stave's view options.
struct TNotationContext {
    int8_t Key = 0; // -7..7, sharps positive
    bool FlatNotation = true;
    bool TrebleShown = true;
    bool BassShown = true;
};

enum TStaff : int { stTreble = 0, stBass = 1 };

struct TStaffPlacement {
    int Staff = stTreble;
    int Position = 0; // 0 the bottom line of the staff, even values lines, odd values spaces
    int Step = 0;     // 7 x octave + letter; 0 the C of key index 0 (MIDI note 24)
    uint8_t Accidental = 0;
};
// The placement of key index p (MIDI note - 24).
TStaffPlacement PlaceOnStaff(int keyIndex, const TNotationContext& context);

// ---- entries and groups -----------------------------------------------------------------------------

// A closed interval; (0, 0) stands for empty.
struct TStaveExtent {
    int64_t Lo = 0;
    int64_t Hi = 0;

    bool IsEmpty() const { return Lo == 0 && Hi == 0; }
    // The hull of this and [lo, hi] (this taking [lo, hi] when empty).
    void Join(int64_t lo, int64_t hi);
    void Join(const TStaveExtent& other)
    {
        if (!other.IsEmpty())
            Join(other.Lo, other.Hi);
    }
    // Length of the intersection (hi - lo + 1), 0 when it or an operand is empty.
    static int64_t CommonLength(const TStaveExtent& a, const TStaveExtent& b);
};

// One note on the stave.
class TNoteOnStave {
public:
    TNote* Note = nullptr; // the document note; null for a note that exists only as a working copy
    // The values of the displayed note (the note itself or its working copy) when it was placed.
    // A copy, not a link: a working copy may go away with the selection before the next paint.
    TSimpleNote Shown;
    uint32_t Start = 0;
    int ValueIndex = 4;
    bool Dotted = false;
    int Staff = stTreble;
    int Position = 0;
    int Step = 0;
    uint8_t Accidental = 0;
    bool OtherSide = false;    // the head sits on the other side of the stem
    bool FlagGlyph = false;    // this entry carries the group's flag
    bool StemSelected = false; // set by the drawing before it draws the stems
    int32_t HeadOffset = 0;    // pixels
    TOnStaveGroup* Group = nullptr;

    bool IsDrum() const { return Shown.Channel == 10; }
};

// A chord group: notes that share one stem.
class TOnStaveGroup {
public:
    std::vector<TNoteOnStave*> Members; // ascending step; owned
    TNoteOnStave* Reference = nullptr;
    uint32_t GroupTime = 0; // the key in TStaveUnits
    int64_t MeanStart = 0;
    int ValueIndex = 4;
    bool StemUp = true;
    int DefaultSide = 0;
    int Orientation = 0;
    int SavedOrientation = 0;
    bool Frozen = false;
    bool Shifted = false;
    bool Placed = false;
    bool LaidOut = false;
    bool SavedLaidOut = false;
    TStaveExtent HeadTime, StemTime, HeadVertical, StemVertical;

    TOnStaveGroup() = default;
    TOnStaveGroup(const TOnStaveGroup&) = delete;
    TOnStaveGroup& operator=(const TOnStaveGroup&) = delete;
    ~TOnStaveGroup();

    bool IsEmpty() const { return Members.empty(); }
    bool HasStem() const { return ValueIndex > 2; }

    // Orientation a: stem up when even, default head side (a >> 1) & 1. Applies the saved
    // orientation when frozen; nothing for an empty group or a < 0.
    void ApplyOrientation(int a);
    // Unless frozen, the saved orientation becomes 1 for a stemmed group whose lowest member lies
    // above position 5, else 0; then it is applied.
    void ApplyInitialOrientation();
    // The next orientation to try (stepping away from the saved one, wrapping within 0..3); false
    // when all were tried, for a frozen group and for groups without a stem or flag choice.
    bool ApplyNextOrientation();

private:
    friend class TStaveUnits;
    TStaveUnits* Units = nullptr;
};

// What the layout asks of the stave view.
class IStaveVisualFeatures {
public:
    virtual int64_t GetLayoutWindow() const = 0;
    virtual int64_t GetJoinWindow() const = 0;
    virtual int64_t GetDistance(const TNoteOnStave& entry, const TOnStaveGroup& group) const = 0;
    virtual void ComputeExtents(TOnStaveGroup& group) const = 0;
    virtual TNotationContext GetNotationContext() const = 0;
    virtual ~IStaveVisualFeatures() = default;
};

// The sizes of the stave at a horizontal scale (samples per pixel) and zoom 1..4; the stave view
// derives from it and keeps these values current.
class TStaveMetrics : public IStaveVisualFeatures {
public:
    double SamplesPerPixel = 55.0;
    int32_t Zoom = 1;
    TNotationContext Context;

    static constexpr int64_t NoDistance = std::numeric_limits<int64_t>::max();

    int64_t GetLayoutWindow() const override;
    int64_t GetJoinWindow() const override;
    int64_t GetDistance(const TNoteOnStave& entry, const TOnStaveGroup& group) const override;
    void ComputeExtents(TOnStaveGroup& group) const override;
    TNotationContext GetNotationContext() const override { return Context; }

    // The head offset in pixels of a head moved to the far side of the stem.
    int32_t HeadShift(bool drum) const;
};

// Overlap of two groups' extents: heads and stems against heads and stems, each as the product of
// the common time and vertical lengths.
int64_t StaveOverlap(const TOnStaveGroup& a, const TOnStaveGroup& b);

// The groups of one editor window.
class TStaveUnits {
public:
    using TGroups = std::multimap<uint32_t, TOnStaveGroup*>;

    explicit TStaveUnits(const IStaveVisualFeatures* features);
    TStaveUnits(const TStaveUnits&) = delete;
    TStaveUnits& operator=(const TStaveUnits&) = delete;
    virtual ~TStaveUnits();

    // Places one note (n: the document note or null; d: the displayed note, n or its working copy;
    // x: its value in whole notes). Returns (needs layout, group time).
    std::pair<bool, uint32_t> PlaceNote(TNote* n, const TSimpleNote* d, double x);
    // Lays out the groups with time in [from, to]; groups outside [dispFrom, dispTo) get back the
    // laid-out flag they had before. Returns the number of passes run (at most 4).
    int LayOut(int64_t from, int64_t to, int64_t dispFrom, int64_t dispTo);
    // Removes the entries without a document note from the groups made for working copies.
    void CleanDetached();

    void Invalidate() { Stale = true; }
    bool IsStale() const { return Stale; }
    // Clears every group's placed and laid-out flags and the stale flag.
    void ResetPlacement();
    // Takes a deleted or changed document note out of its group.
    void RemoveNote(TNote* note);
    // Clears every note's link and deletes every group.
    void ResetAll();

    // Freezes or releases a group's orientation; moves it to its next orientation and freezes it.
    void ToggleFreeze(TOnStaveGroup& group);
    void ChangeAndFreeze(TOnStaveGroup& group);

    const TGroups& Groups() const { return FGroups; }
    size_t DetachedCount() const { return FDetached.size(); }
    // Self-check for tests: every member's group is its group, members are sorted by step, every
    // document note's link points to the group that holds it, the mean start and keys agree.
    bool CheckConsistency() const;

private:
    TNoteOnStave* MakeEntry(TNote* n, const TSimpleNote* d, double x) const;
    TNoteOnStave* FindEntry(const TOnStaveGroup* group, const TNote* note) const;
    void AddMember(TOnStaveGroup* group, TNoteOnStave* entry);
    void ReplaceMember(TOnStaveGroup* group, TNoteOnStave* old, const TNoteOnStave& entry);
    // Deletes the entry; returns false when the group was deleted because it became empty.
    bool RemoveMember(TOnStaveGroup* group, TNoteOnStave* entry);
    void Rekey(TOnStaveGroup* group, uint32_t time);
    void DeleteGroup(TOnStaveGroup* group);
    void Changed(TOnStaveGroup* group);
    void LayOutGroup(TOnStaveGroup* group, int pass, int& unresolved);
    static void StaveNoteGone(TNote* note);

    const IStaveVisualFeatures* Features;
    TGroups FGroups;
    bool Stale = false;
    std::set<TOnStaveGroup*> FDetached;
};

// Gathers the notes of a time range for the stave.
class TStaveCollector {
public:
    TNotes* Notes = nullptr;
    TNoteGroup* Selection = nullptr;
    const TNEProperties* Properties = nullptr;
    bool UseDurations = true;       // the "Ignore Durations" item shows the opposite
    bool NoteValuesFromBars = true; // the "Default Note Durations" item shows the opposite
    bool SkipDrums = true;          // the opposite of the stave option for channel 10

    // The value in whole notes of a note.
    double NoteValueOf(const TSimpleNote& note) const;
    // Places the notes starting in [from, to) and the working copies of the selection; true when a
    // group with time in [dispFrom, dispTo) needs layout (placed anew, or placed before, beyond the
    // display, and not laid out since).
    bool Collect(TStaveUnits& units, int64_t from, int64_t to, int64_t dispFrom, int64_t dispTo) const;

private:
    bool Passes(const TSimpleNote& note) const;
};
