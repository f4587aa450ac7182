/*
 * Turns notes into chord groups and chooses each group's stem direction and head sides.
 * TStaveCollector::Collect drops entries left by working copies, then feeds notes to
 * TStaveUnits::PlaceNote, which builds an entry with GetNoteValue and PlaceOnStaff and adds it to
 * a nearby placed group or starts a new one. LayOut then runs over the groups in alternating
 * directions, trying orientations and weighing the extents from ComputeExtents with StaveOverlap.
 * Placed and LaidOut carry the state between these stages: a change of members clears LaidOut, and
 * ResetPlacement clears both. Orientation must be applied before extents are computed, because the
 * extents read the sides and offsets.
 */
#include "editor/window/StaveLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "editor/model/NEData.h"
#include "editor/model/NoteGroup.h"

// clang-format off
const TStaveGlyph StaveGlyphs[sgGlyphCount] = {
    {0x20, 0, 0, 0, 0},
    {0x40, 327, 135, 135, 0}, {0x41, 470, 127, 127, 0}, {0x42, 330, 110, 110, 0},
    {0x83, 285, 108, 108, 0}, {0x84, 285, 108, 108, 0}, {0x8F, 217, 108, 107, 0},
    {0x81, 34, 800, 35, 0}, {0x82, 34, 800, 0, 0}, {0x91, 34, 0, 800, 0}, {0x92, 34, 35, 800, 0},
    {0x8B, 34, 800, 80, 0}, {0x9B, 34, -80, 800, 0},
    {0x85, 225, 800, 0, 0}, {0x86, 225, 800, 0, 0}, {0x87, 225, 915, 0, 0}, {0x88, 225, 1060, 0, 0},
    {0x89, 225, 1210, 0, 0},
    {0x95, 225, 0, 800, 0}, {0x96, 225, 0, 800, 0}, {0x97, 225, 0, 915, 0}, {0x98, 225, 0, 1060, 0},
    {0x99, 225, 0, 1210, 0},
    {0x23, 185, 200, 200, 0}, {0x62, 185, 300, 120, 0}, {0x6E, 185, 200, 200, 0},
    {0x2E, 100, 50, 50, 0}, {0x2E, 100, 50, 50, 2},
    {0x26, 570, 1050, 365, 0}, {0x3F, 700, 800, 0, 0},
    {0x30, 240, 200, 200, 0}, {0x31, 170, 200, 200, 0}, {0x32, 240, 200, 200, 0}, {0x33, 215, 200, 200, 0},
    {0x34, 270, 200, 200, 0}, {0x35, 240, 200, 200, 0}, {0x36, 240, 200, 200, 0}, {0x37, 240, 200, 200, 0},
    {0x38, 240, 200, 200, 0}, {0x39, 240, 200, 200, 0},
};
// clang-format on

int64_t StaveNearest(double v)
{
    const double r = std::floor(v + 0.5);
    // Written as a negated comparison so that NaN also ends here and gives the minimum. The bounds
    // lie just inside the int64_t range, so the cast below cannot overflow.
    if (!(r > -9.0e18))
        return std::numeric_limits<int64_t>::min();
    if (r > 9.0e18)
        return std::numeric_limits<int64_t>::max();
    return int64_t(r);
}

int32_t StavePixels(int32_t v, int32_t zoom)
{
    // For example, a width of 285 at zoom 1 is 8.835 and becomes 9 pixels.
    return int32_t(StaveNearest(double(v) * zoom * 0.031));
}

// The zoom goes in before the rounding. ComputeExtents' timeWidth rounds at zoom 1 and multiplies
// afterwards, so the two can differ: for width 330 at 55 samples per pixel and zoom 4, this gives
// 2251 and timeWidth gives 2252.
int64_t StaveSamples(int32_t v, double samplesPerPixel, int32_t zoom)
{
    return StaveNearest(0.031 * std::trunc(samplesPerPixel * v * zoom));
}

// ---- notation ------------------------------------------------------------------------------------

namespace {

constexpr int NaturalSemitone[7] = {0, 2, 4, 5, 7, 9, 11};
// Letters in the order in which keys alter them; a key with n sharps or flats takes the first n.
// Key 2 takes 3 and 0, so F and C are sharp.
constexpr int SharpOrder[7] = {3, 0, 4, 1, 5, 2, 6}; // F C G D A E B
constexpr int FlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};  // B E A D G C F

using TNotationTable = std::array<std::array<std::array<TKeyNotation, 12>, 15>, 2>;

// Fills one row of 12 semitones for each flat setting and key. The three steps run in order of
// preference, and a later one is tried only while nothing was found. A semitone is either the
// natural of some letter, which step 1 or 2 catches, or lies between two naturals, which step 3
// can always write, so no slot stays at its default.
TNotationTable BuildNotationTable()
{
    TNotationTable table{};
    for (int flats = 0; flats < 2; ++flats) {
        for (int key = -7; key <= 7; ++key) {
            int alteration[7] = {};
            for (int i = 0; i < std::abs(key); ++i)
                alteration[key > 0 ? SharpOrder[i] : FlatOrder[i]] = key > 0 ? 1 : -1;
            for (int s = 0; s < 12; ++s) {
                TKeyNotation n;
                bool found = false;
                // 1. a note of the scale: its own letter, no accidental
                for (int letter = 0; letter < 7 && !found; ++letter) {
                    // The double modulo wraps altered letters around the octave: C flat is -1 and
                    // becomes 11, B sharp is 12 and becomes 0.
                    if (((NaturalSemitone[letter] + alteration[letter]) % 12 + 12) % 12 == s) {
                        // C flat sounds as semitone 11 but is written on the C above, so it takes
                        // letter 7 to land one step over B.
                        n.Letter = int8_t(letter == 0 && alteration[0] < 0 ? 7 : letter);
                        found = true;
                    }
                }
                // 2. the natural of a letter the key alters
                for (int letter = 0; letter < 7 && !found; ++letter) {
                    // In key 2, semitone 0 is no scale note because C is raised to 1, so it is
                    // written here as C with a natural.
                    if (alteration[letter] != 0 && NaturalSemitone[letter] == s) {
                        n.Letter = int8_t(letter);
                        n.Accidental = sgNatural;
                        found = true;
                    }
                }
                // 3. the letter below with a sharp, or in flat keys with flat notation the letter above
                //    with a flat
                for (int letter = 0; letter < 7 && !found; ++letter) {
                    if (key < 0 && flats) {
                        // Semitone 1 in key -1 looks for the natural at 2 and becomes D flat; with
                        // sharp notation the branch below finds 0 and gives C sharp.
                        if (NaturalSemitone[letter] == (s + 1) % 12) {
                            n.Letter = int8_t(s == 11 ? 7 : letter);
                            n.Accidental = sgFlat;
                            found = true;
                        }
                    } else if (NaturalSemitone[letter] == (s + 11) % 12) {
                        n.Letter = int8_t(letter);
                        n.Accidental = sgSharp;
                        found = true;
                    }
                }
                table[flats][key + 7][s] = n;
            }
        }
    }
    return table;
}

const TNotationTable& NotationTable()
{
    // Built on the first call and shared read-only afterwards; the initialization of a
    // function-local static is thread-safe.
    static const TNotationTable table = BuildNotationTable();
    return table;
}

} // namespace

TKeyNotation GetKeyNotation(bool flatNotation, int key, int semitone)
{
    key = std::clamp(key, -7, 7);
    // The second modulo brings negative semitones into 0..11, so -1 reads slot 11.
    semitone = ((semitone % 12) + 12) % 12;
    return NotationTable()[flatNotation ? 1 : 0][key + 7][semitone];
}

TNoteValue GetNoteValue(double x)
{
    TNoteValue value;
    value.Index = 9;
    for (int i = 0; i < 10; ++i) {
        if (x > 1.75 * (2.0 / double(1 << i))) {
            value.Index = i;
            break;
        }
    }
    // The dot begins at 5.625 / 2^Index. For index 4 that is about 0.352, so 0.375 is a dotted
    // value while 0.34 is still plain.
    value.Dotted = x > 2.8125 * (2.0 / double(1 << value.Index));
    return value;
}

TStaffPlacement PlaceOnStaff(int keyIndex, const TNotationContext& context)
{
    keyIndex = std::max(keyIndex, 0);
    const int semitone = keyIndex % 12;
    const TKeyNotation n = GetKeyNotation(context.FlatNotation, context.Key, semitone);
    int letter = n.Letter;
    // B sharp sounds as semitone 0 but is written on the B of the octave below, hence letter -1.
    // At key index 0 this makes the step -1.
    if (letter == 6 && semitone == 0)
        letter = -1;
    TStaffPlacement p;
    p.Step = letter + 7 * (keyIndex / 12);
    p.Accidental = n.Accidental;
    // With both staves shown they split at step 21, the C of key index 36. With the treble hidden
    // everything goes to the bass staff, whatever BassShown says.
    p.Staff = (!context.TrebleShown || (context.BassShown && p.Step < 21)) ? stBass : stTreble;
    // Step 23 is the bottom line of the treble staff and step 11 that of the bass. Step 21 thus
    // sits at position -2 on the treble, and step 20 at position 9 on the bass.
    p.Position = p.Staff == stTreble ? p.Step - 23 : p.Step - 11;
    return p;
}

// ---- extents ---------------------------------------------------------------------------------------

void TStaveExtent::Join(int64_t lo, int64_t hi)
{
    if (IsEmpty()) {
        Lo = lo;
        Hi = hi;
        return;
    }
    Lo = std::min(Lo, lo);
    Hi = std::max(Hi, hi);
}

int64_t TStaveExtent::CommonLength(const TStaveExtent& a, const TStaveExtent& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return 0;
    const int64_t lo = std::max(a.Lo, b.Lo);
    const int64_t hi = std::min(a.Hi, b.Hi);
    // Both ends belong to the interval, so extents that merely touch still overlap: [5, 10] and
    // [10, 20] share a length of 1.
    return hi < lo ? 0 : hi - lo + 1;
}

int64_t StaveOverlap(const TOnStaveGroup& a, const TOnStaveGroup& b)
{
    using E = TStaveExtent;
    // A group without a stem has empty stem extents, so its stem products are 0 and only its heads
    // count.
    return E::CommonLength(a.HeadTime, b.HeadTime) * E::CommonLength(a.HeadVertical, b.HeadVertical) +
        E::CommonLength(a.HeadTime, b.StemTime) * E::CommonLength(a.HeadVertical, b.StemVertical) +
        E::CommonLength(a.StemTime, b.HeadTime) * E::CommonLength(a.StemVertical, b.HeadVertical) +
        E::CommonLength(a.StemTime, b.StemTime) * E::CommonLength(a.StemVertical, b.StemVertical);
}

// ---- groups ---------------------------------------------------------------------------------------

TOnStaveGroup::~TOnStaveGroup()
{
    for (TNoteOnStave* m : Members) {
        // Only a link that still points here is cleared; a note already linked to another group
        // must keep that link.
        if (m->Note && m->Note->StaveGroup == this)
            m->Note->StaveGroup = nullptr;
        delete m;
    }
}

// Sets the stem direction, the side of each head and which member carries the flag, discarding
// what the previous orientation left. Heads one step apart cannot share a column, so a run of
// neighbouring steps alternates sides. The offsets themselves are left to ComputeExtents, which
// applies them when Shifted is set.
void TOnStaveGroup::ApplyOrientation(int a)
{
    if (Members.empty() || a < 0)
        return;
    // A frozen group ignores the requested orientation, so callers that want a new one must
    // release it first.
    if (Frozen)
        a = SavedOrientation;
    Orientation = a & 3;
    StemUp = (Orientation & 1) == 0;
    DefaultSide = (Orientation >> 1) & 1;
    Shifted = false;
    for (TNoteOnStave* m : Members) {
        m->HeadOffset = 0;
        m->FlagGlyph = false;
        m->OtherSide = DefaultSide != 0;
    }
    const size_t n = Members.size();
    const bool d = DefaultSide != 0;
    // Looking only at the adjacent member works because Members is kept in ascending step order.
    auto oneBelow = [&](size_t i) { return i > 0 && Members[i - 1]->Step == Members[i]->Step - 1; };
    auto oneAbove = [&](size_t i) { return i + 1 < n && Members[i + 1]->Step == Members[i]->Step + 1; };
    if (n == 1) {
        Members[0]->FlagGlyph = ValueIndex > 4;
    } else if (!StemUp) {
        // With the stem down the walk goes from the lowest head upward. For steps 21 and 22
        // without accidentals in orientation 1, the first becomes true and the second flips to
        // false. True is the left column here, so if only one head of the first pair has an
        // accidental, that head goes left.
        bool c = d;
        for (size_t i = 0; i < n; ++i) {
            if (oneBelow(i))
                c = !c;
            else if (oneAbove(i))
                c = Members[i]->Accidental != 0 ? true : (!c && Members[i + 1]->Accidental == 0);
            else
                c = d;
            Members[i]->OtherSide = c;
        }
        // The flag belongs at the free end of the stem, so the lowest member carries it when the
        // stem is down and the highest when it is up.
        Members[0]->FlagGlyph = ValueIndex >= 5;
    } else {
        // With the stem up the walk runs from the top down, and true now means the right column.
        // Steps 21 and 22 without accidentals in orientation 0 put 22 on the right and 21 on the
        // left. An accidental on the top head of a run keeps that head on the left.
        bool c = d;
        for (size_t k = n; k-- > 0;) {
            if (k == n - 1 || !oneAbove(k))
                c = oneBelow(k) ? (Members[k]->Accidental == 0 && (Members[k - 1]->Accidental != 0 || !c)) : d;
            else
                c = !c;
            Members[k]->OtherSide = c;
        }
        Members[n - 1]->FlagGlyph = ValueIndex > 4;
    }
    for (TNoteOnStave* m : Members) {
        if (m->IsDrum())
            m->FlagGlyph = false;
        // Shifted means that the heads use both columns. When all of them sit on the default side,
        // no offset is needed.
        if (m->OtherSide != d)
            Shifted = true;
    }
}

void TOnStaveGroup::ApplyInitialOrientation()
{
    if (Members.empty())
        return;
    // The front member is the lowest, so its position decides for the whole chord. A frozen group
    // keeps the orientation stored by ToggleFreeze or ChangeAndFreeze.
    if (!Frozen)
        SavedOrientation = (ValueIndex > 2 && Members.front()->Position > 5) ? 1 : 0;
    ApplyOrientation(SavedOrientation);
}

bool TOnStaveGroup::ApplyNextOrientation()
{
    if (Frozen || ValueIndex < 3 || ValueIndex > 9 || Members.empty())
        return false;
    // Adding 3 is stepping back by one modulo 4. From saved 0 the order is 0, 1, 2, 3; from saved
    // 1 it is 1, 0, 3, 2. Reaching the saved value again ends the search.
    const int a = (Orientation + (SavedOrientation == 1 ? 3 : 1)) & 3;
    if (a == SavedOrientation)
        return false;
    ApplyOrientation(a);
    return true;
}

// ---- sizes ---------------------------------------------------------------------------------------

int64_t TStaveMetrics::GetLayoutWindow() const
{
    // Three widths of the 285-wide head. At 55 samples per pixel and zoom 1, one width is 485.925,
    // rounded to 486, which gives a window of 1458 samples.
    return 3 * int64_t(Zoom) * StaveNearest(0.031 * std::trunc(285 * SamplesPerPixel));
}

int64_t TStaveMetrics::GetJoinWindow() const
{
    const double w = double(StaveNearest(0.031 * std::trunc(285 * SamplesPerPixel))) * Zoom * 0.6;
    // At 55 samples per pixel, zoom 1 gives 291 and is raised to the minimum of 344, while zoom 2
    // gives 583.
    return std::max<int64_t>(344, int64_t(std::trunc(w)));
}

// Compares the entry only with the group's reference, not with every member, so two members may
// lie further apart than the join window or an octave. NoDistance means that the entry cannot
// join.
int64_t TStaveMetrics::GetDistance(const TNoteOnStave& entry, const TOnStaveGroup& group) const
{
    const TNoteOnStave* ref = group.Reference;
    if (!ref || ref->IsDrum() != entry.IsDrum() || ref->Shown.GetTrack() != entry.Shown.GetTrack() ||
        group.ValueIndex != entry.ValueIndex)
        return NoDistance;
    const int64_t distance = std::llabs(int64_t(entry.Start) - int64_t(group.GroupTime));
    if (distance >= GetJoinWindow() || std::abs(int(entry.Shown.GetPitch()) - int(ref->Shown.GetPitch())) > 12)
        return NoDistance;
    return distance;
}

int32_t TStaveMetrics::HeadShift(bool drum) const
{
    // The head width less the stem width of 34, so that both columns meet at the stem. At zoom 1
    // this is 7.781, rounded to 8 pixels; at zoom 3 it is 23.343, rounded to 23 and corrected to
    // 24.
    const int w = drum ? 217 : 285;
    const bool correction = Zoom == 3 || (Zoom == 4 && drum);
    return int32_t(StaveNearest((w - 34) * Zoom * 0.031)) + (correction ? 1 : 0);
}

// Computes the extents that StaveOverlap compares, from the orientation applied last. Call it
// again after each ApplyOrientation, which resets the offsets and leaves the old extents in place.
void TStaveMetrics::ComputeExtents(TOnStaveGroup& g) const
{
    g.HeadTime = g.StemTime = g.HeadVertical = g.StemVertical = TStaveExtent{};
    if (g.Members.empty())
        return;
    const bool drumRef = g.Reference && g.Reference->IsDrum();
    const int64_t z = Zoom;
    const double spp = SamplesPerPixel;
    const int64_t sppInt = int64_t(std::trunc(spp));
    if (g.Shifted) {
        const int32_t shift = HeadShift(drumRef);
        // Stem up with the head on the other side, or stem down with it on the normal side, means
        // the right column. Heads in the left column stay at offset 0.
        for (TNoteOnStave* m : g.Members)
            if (g.StemUp == m->OtherSide)
                m->HeadOffset = shift;
        // The offsets stay on the members, so a later call without a new orientation still uses
        // them.
        g.Shifted = false;
    }
    auto timeWidth = [&](int w) { return z * StaveNearest(0.031 * std::trunc(spp * w)); };
    auto vertical = [&](int64_t y, int glyph) {
        return TStaveExtent{y - StavePixels(StaveGlyphs[glyph].Below, Zoom),
                            y + StavePixels(StaveGlyphs[glyph].Above, Zoom)};
    };
    const bool correction = Zoom == 3 || (Zoom == 4 && drumRef);
    // Distance from a head's left edge to a stem at its right edge. The widths 251 and 183 are
    // those of HeadShift less the stem, and the correction matches its extra pixel, so the stems
    // of both columns fall at nearly the same place.
    const int64_t k = StaveNearest(0.031 * std::trunc(spp * (drumRef ? 183 : 251) * z)) + (correction ? sppInt : 0);
    for (TNoteOnStave* m : g.Members) {
        // All heads stand at the group's mean start rather than at their own, so a change of
        // members moves the whole chord.
        const int64_t tx = g.MeanStart + int64_t(std::trunc(spp * m->HeadOffset));
        // One step is half a line distance, three stave units. Steps run on across both staves, so
        // their groups share one vertical scale.
        const int64_t y = int64_t(m->Step * 6 / 2) * z;
        const int h = std::min(4, g.ValueIndex) + sgHead0;
        TStaveExtent headV = vertical(y, h);
        TStaveExtent headT{tx, tx + timeWidth(StaveGlyphs[h].Width)};
        if (m->Accidental) {
            const TStaveExtent a = vertical(y, m->Accidental);
            headV.Join(a);
            // The accidental stands left of the head, with a gap of z pixels.
            headT.Lo -= timeWidth(StaveGlyphs[m->Accidental].Width) + z * sppInt;
        }
        if (m->Dotted)
            headT.Hi += timeWidth(g.ValueIndex == 2 ? 330 : 285) + 2 * z * sppInt;
        g.HeadTime.Join(headT);
        g.HeadVertical.Join(headV);
        if (g.HasStem()) {
            const int stem =
                g.StemUp ? (m->OtherSide ? sgStemUpOther : sgStemUp) : (m->OtherSide ? sgStemDownOther : sgStemDown);
            // An up stem touches the right edge of a normal head and the left edge of one on the
            // other side; for a down stem it is the reverse.
            const int64_t start = tx + (g.StemUp ? (m->OtherSide ? 0 : k) : (m->OtherSide ? k : 0));
            TStaveExtent stemT{start, start + StaveSamples(StaveGlyphs[stem].Width, spp, Zoom)};
            TStaveExtent stemV = vertical(y, stem);
            if (m->FlagGlyph && g.ValueIndex >= 5) {
                // Maps value indexes 5..9 to glyphs 13..17 for flags up and 18..22 for flags down.
                const int flag = g.ValueIndex + (g.StemUp ? 8 : 13);
                stemT.Hi += StaveSamples(StaveGlyphs[flag].Width, spp, Zoom);
                stemV.Join(vertical(y, flag));
            }
            g.StemTime.Join(stemT);
            g.StemVertical.Join(stemV);
        }
    }
}

// ---- the groups of a window -----------------------------------------------------------------------

TStaveUnits::TStaveUnits(const IStaveVisualFeatures* features) : Features(features)
{
    // The hook is shared by all windows. It can be set repeatedly because the function finds the
    // owning object through the group's Units.
    TNote::StaveUnlinkHook = &TStaveUnits::StaveNoteGone;
}

TStaveUnits::~TStaveUnits()
{
    ResetAll();
}

void TStaveUnits::StaveNoteGone(TNote* note)
{
    TOnStaveGroup* group = note->StaveGroup;
    if (group && group->Units)
        group->Units->RemoveNote(note);
    note->StaveGroup = nullptr;
}

void TStaveUnits::ResetAll()
{
    for (auto& [time, group] : FGroups)
        delete group; // clears its notes' links
    // The map holds the only owning pointers, now dangling, and FDetached merely refers to the
    // same groups, so both must be emptied.
    FGroups.clear();
    FDetached.clear();
}

// Keeps groups and links, but PlaceNote now handles every note afresh. Until a note is placed in
// it again, a group neither accepts joiners nor takes part in layout.
void TStaveUnits::ResetPlacement()
{
    for (auto& [time, group] : FGroups) {
        group->Placed = false;
        group->LaidOut = false;
    }
    Stale = false;
}

TNoteOnStave* TStaveUnits::FindEntry(const TOnStaveGroup* group, const TNote* note) const
{
    if (!group || !note)
        return nullptr;
    for (TNoteOnStave* m : group->Members)
        if (m->Note == note)
            return m;
    return nullptr;
}

void TStaveUnits::RemoveNote(TNote* note)
{
    if (!note)
        return;
    TOnStaveGroup* group = note->StaveGroup;
    note->StaveGroup = nullptr;
    if (TNoteOnStave* entry = FindEntry(group, note))
        RemoveMember(group, entry);
}

// Must follow every change of members: it renews the mean start, which CheckConsistency compares
// exactly, truncation included, and requests a new layout.
void TStaveUnits::Changed(TOnStaveGroup* group)
{
    int64_t sum = 0;
    for (const TNoteOnStave* m : group->Members)
        sum += m->Start;
    group->MeanStart = group->Members.empty() ? 0 : sum / int64_t(group->Members.size());
    group->LaidOut = false;
}

void TStaveUnits::AddMember(TOnStaveGroup* group, TNoteOnStave* entry)
{
    // Inserts after members of equal step, which keeps the ascending order that ApplyOrientation
    // relies on. The reference and the key stay as they were.
    auto at = std::find_if(group->Members.begin(), group->Members.end(),
                           [&](const TNoteOnStave* m) { return m->Step > entry->Step; });
    group->Members.insert(at, entry);
    entry->Group = group;
    if (entry->Note)
        entry->Note->StaveGroup = group;
    Changed(group);
}

// Overwrites the entry in place, so pointers to it, such as the group's Reference, remain valid.
// The group's key is not touched, so the caller must make sure that it still fits.
void TStaveUnits::ReplaceMember(TOnStaveGroup* group, TNoteOnStave* old, const TNoteOnStave& entry)
{
    const int oldStep = old->Step;
    *old = entry;
    // The copied entry has no group yet, so the assignment above has erased this link.
    old->Group = group;
    group->ValueIndex = entry.ValueIndex;
    if (old->Step != oldStep) {
        auto& members = group->Members;
        members.erase(std::find(members.begin(), members.end(), old));
        auto at =
            std::find_if(members.begin(), members.end(), [&](const TNoteOnStave* m) { return m->Step > old->Step; });
        members.insert(at, old);
    }
    Changed(group);
}

// Frees the entry and, with the last one, the group too. After a result of false the group pointer
// must not be used. An entry that is not a member changes nothing and gives true.
bool TStaveUnits::RemoveMember(TOnStaveGroup* group, TNoteOnStave* entry)
{
    auto& members = group->Members;
    auto it = std::find(members.begin(), members.end(), entry);
    if (it == members.end())
        return true;
    members.erase(it);
    if (entry->Note && entry->Note->StaveGroup == group)
        entry->Note->StaveGroup = nullptr;
    const bool wasReference = group->Reference == entry;
    delete entry;
    if (members.empty()) {
        DeleteGroup(group);
        return false;
    }
    if (wasReference) {
        // The earliest remaining member becomes the reference; of equal starts the lowest step
        // wins. The key follows it, because PlaceNote looks for groups by that time.
        TNoteOnStave* earliest = members.front();
        for (TNoteOnStave* m : members)
            if (m->Start < earliest->Start)
                earliest = m;
        group->Reference = earliest;
        Rekey(group, earliest->Start);
    }
    Changed(group);
    return true;
}

void TStaveUnits::Rekey(TOnStaveGroup* group, uint32_t time)
{
    // The group's entry moves to the new time as it is: a note that is deleted (so with its whole
    // collection) needs no memory to leave its group.
    auto [first, last] = FGroups.equal_range(group->GroupTime);
    // Set only after the range was looked up under the old time, as the map still files the group
    // there.
    group->GroupTime = time;
    for (auto it = first; it != last; ++it) {
        if (it->second == group) {
            auto entry = FGroups.extract(it);
            entry.key() = time;
            FGroups.insert(std::move(entry));
            return;
        }
    }
    FGroups.emplace(time, group);
}

void TStaveUnits::DeleteGroup(TOnStaveGroup* group)
{
    auto [first, last] = FGroups.equal_range(group->GroupTime);
    for (auto it = first; it != last; ++it) {
        if (it->second == group) {
            FGroups.erase(it);
            break;
        }
    }
    // A leftover pointer here would make CleanDetached read a deleted group.
    FDetached.erase(group);
    delete group;
}

TNoteOnStave* TStaveUnits::MakeEntry(TNote* n, const TSimpleNote* d, double x) const
{
    auto* e = new TNoteOnStave;
    e->Note = n;
    e->Shown = *d;
    e->Start = d->GetBegin();
    const TNoteValue value = GetNoteValue(x);
    e->ValueIndex = value.Index;
    e->Dotted = value.Dotted;
    const TStaffPlacement p = PlaceOnStaff(d->GetPitch(), Features->GetNotationContext());
    e->Staff = p.Staff;
    e->Position = p.Position;
    e->Step = p.Step;
    e->Accidental = p.Accidental;
    return e;
}

// Puts the note into the nearest group that accepts it or into a new one. A note whose group is
// still placed is left alone, which makes repeated collecting cheap. When the note does move, its
// old entry is removed first, and the old group goes too if it becomes empty.
std::pair<bool, uint32_t> TStaveUnits::PlaceNote(TNote* n, const TSimpleNote* d, double x)
{
    if (!d)
        d = n;
    if (!d)
        return {false, 0};
    TOnStaveGroup* own = n ? n->StaveGroup : nullptr;
    TNoteOnStave* ownEntry = FindEntry(own, n);
    // The link names a group without an entry for this note, so it is dropped and the note treated
    // as new.
    if (own && !ownEntry) {
        n->StaveGroup = nullptr;
        own = nullptr;
    }
    if (ownEntry && own->Placed)
        return {false, own->GroupTime};

    std::unique_ptr<TNoteOnStave> entry(MakeEntry(n, d, x));
    const bool alone = ownEntry && own->Members.size() == 1;

    const int64_t join = Features->GetJoinWindow();
    // Clamped because the key is unsigned: a negative bound would wrap to a very late time. The
    // upper bound is compared in 64 bits for the same reason.
    const int64_t lo = std::max<int64_t>(0, int64_t(entry->Start) - join);
    const int64_t hi = int64_t(entry->Start) + join;
    TOnStaveGroup* winner = nullptr;
    int64_t best = TStaveMetrics::NoDistance;
    for (auto it = FGroups.lower_bound(uint32_t(lo)); it != FGroups.end() && int64_t(it->first) <= hi; ++it) {
        TOnStaveGroup* g = it->second;
        if (!g->Placed || (alone && g == own))
            continue;
        const int64_t distance = Features->GetDistance(*entry, *g);
        // Being strict, this rejects NoDistance, the starting value of best, and keeps the group
        // with the earlier key when distances are equal.
        if (distance < best) {
            best = distance;
            winner = g;
        }
    }

    TOnStaveGroup* target = nullptr;
    if (winner) {
        if (winner == own) {
            ReplaceMember(own, ownEntry, *entry);
        } else {
            if (ownEntry)
                RemoveMember(own, ownEntry);
            AddMember(winner, entry.release());
        }
        target = winner;
    } else if (!alone) {
        if (ownEntry)
            RemoveMember(own, ownEntry);
    } else if (own->GroupTime == entry->Start) {
        // Keeping the group object preserves its frozen state and saved orientation across
        // ResetPlacement. If the start has changed, a new group is made and these are lost.
        ReplaceMember(own, ownEntry, *entry);
        target = own;
    } else {
        RemoveMember(own, ownEntry); // the group goes with its only member
    }

    if (!target) {
        auto* g = new TOnStaveGroup;
        g->Units = this;
        TNoteOnStave* e = entry.release();
        g->Members.push_back(e);
        g->Reference = e;
        g->ValueIndex = e->ValueIndex;
        g->GroupTime = e->Start;
        g->MeanStart = e->Start;
        e->Group = g;
        FGroups.emplace(g->GroupTime, g);
        target = g;
    }
    target->Placed = true;
    if (n)
        n->StaveGroup = target;
    else
        FDetached.insert(target);
    // Groups made or joined for a working copy without a document note are remembered, so that
    // CleanDetached can remove those entries before the next collection.
    return {true, target->GroupTime};
}

void TStaveUnits::CleanDetached()
{
    std::set<TOnStaveGroup*> detached;
    // RemoveMember may erase from FDetached through DeleteGroup, which would invalidate a loop
    // running over that set, so the loop uses a separate copy.
    detached.swap(FDetached);
    for (TOnStaveGroup* group : detached) {
        // a group may have been deleted since; only groups still held are cleaned
        bool held = false;
        auto [first, last] = FGroups.equal_range(group->GroupTime);
        for (auto it = first; it != last && !held; ++it)
            held = it->second == group;
        if (!held)
            continue;
        // Gathered first because RemoveMember changes Members. The loop below stops once the group
        // itself has been deleted.
        std::vector<TNoteOnStave*> orphans;
        for (TNoteOnStave* m : group->Members)
            if (!m->Note)
                orphans.push_back(m);
        for (TNoteOnStave* m : orphans)
            if (!RemoveMember(group, m))
                break;
    }
}

// Tries orientations from the initial one onward and keeps the one with the smallest overlap
// against laid-out groups nearby, stopping early at zero. Groups not yet laid out do not count,
// which is why later passes can change the result.
void TStaveUnits::LayOutGroup(TOnStaveGroup* g, int pass, int& unresolved)
{
    if (pass == 0)
        g->SavedLaidOut = g->LaidOut;
    if (!g->Placed || g->IsEmpty())
        return;
    const int64_t window = Features->GetLayoutWindow();
    g->ApplyInitialOrientation();
    int bestOrientation = g->Orientation;
    int64_t bestSum = std::numeric_limits<int64_t>::max();
    for (;;) {
        Features->ComputeExtents(*g);
        int64_t sum = 0;
        const int64_t lo = std::max<int64_t>(0, int64_t(g->GroupTime) - window);
        const int64_t hi = int64_t(g->GroupTime) + window;
        for (auto it = FGroups.lower_bound(uint32_t(lo)); it != FGroups.end() && int64_t(it->first) <= hi; ++it)
            if (it->second != g && it->second->LaidOut)
                sum += StaveOverlap(*g, *it->second);
        // A tie does not replace the earlier choice, so the initial orientation wins unless
        // another is really better.
        if (sum < bestSum) {
            bestSum = sum;
            bestOrientation = g->Orientation;
        }
        if (sum == 0 || !g->ApplyNextOrientation())
            break;
    }
    // The loop may have ended on a worse orientation, so both the sides and the extents are
    // restored to the best one.
    g->ApplyOrientation(bestOrientation);
    Features->ComputeExtents(*g);
    g->LaidOut = true;
    if (bestSum != 0)
        ++unresolved;
}

int TStaveUnits::LayOut(int64_t from, int64_t to, int64_t dispFrom, int64_t dispTo)
{
    if (to < 0 || to < from)
        return 0;
    auto first = from <= 0 ? FGroups.begin() : FGroups.lower_bound(uint32_t(std::min<int64_t>(from, UINT32_MAX)));
    // A limit at or beyond the largest key takes the end directly, because a cast to uint32_t
    // could wrap.
    auto last = to >= int64_t(UINT32_MAX) ? FGroups.end() : FGroups.upper_bound(uint32_t(to));
    std::vector<TOnStaveGroup*> range;
    for (auto it = first; it != last; ++it)
        range.push_back(it->second);
    int passes = 0;
    // Odd passes run backward, so groups placed early in the range are weighed again with their
    // later neighbours in position. Passing stops as soon as no group is left with an overlap.
    for (int pass = 0; pass < 4; ++pass) {
        int unresolved = 0;
        if (pass % 2 == 0)
            for (TOnStaveGroup* g : range)
                LayOutGroup(g, pass, unresolved);
        else
            for (auto it = range.rbegin(); it != range.rend(); ++it)
                LayOutGroup(*it, pass, unresolved);
        ++passes;
        if (unresolved == 0)
            break;
    }
    for (TOnStaveGroup* g : range)
        if (int64_t(g->GroupTime) < dispFrom || int64_t(g->GroupTime) >= dispTo)
            g->LaidOut = g->SavedLaidOut;
    return passes;
}

void TStaveUnits::ToggleFreeze(TOnStaveGroup& group)
{
    group.Frozen = !group.Frozen;
    // On freezing, this holds the current orientation. On release, the next
    // ApplyInitialOrientation chooses afresh.
    group.SavedOrientation = group.Orientation;
    group.LaidOut = false;
}

void TStaveUnits::ChangeAndFreeze(TOnStaveGroup& group)
{
    // Released first, since ApplyOrientation would otherwise reapply the saved orientation. The
    // step wraps, so orientation 3 goes to 0.
    group.Frozen = false;
    group.ApplyOrientation((group.Orientation + 1) & 3);
    group.SavedOrientation = group.Orientation;
    group.Frozen = true;
    group.LaidOut = false;
}

bool TStaveUnits::CheckConsistency() const
{
    for (const auto& [time, g] : FGroups) {
        if (g->Members.empty() || g->GroupTime != time || g->Units != this)
            return false;
        if (std::find(g->Members.begin(), g->Members.end(), g->Reference) == g->Members.end())
            return false;
        int64_t sum = 0;
        for (size_t i = 0; i < g->Members.size(); ++i) {
            const TNoteOnStave* m = g->Members[i];
            if (m->Group != g || (i > 0 && g->Members[i - 1]->Step > m->Step))
                return false;
            if (m->Note && m->Note->StaveGroup != g)
                return false;
            sum += m->Start;
        }
        if (g->MeanStart != sum / int64_t(g->Members.size()))
            return false;
    }
    return true;
}

// ---- collecting -----------------------------------------------------------------------------------

double TStaveCollector::NoteValueOf(const TSimpleNote& note) const
{
    // Without usable durations every note counts as 0.25, which GetNoteValue turns into index 4
    // without a dot.
    if (!UseDurations || !Notes)
        return 0.25;
    double whole = 0;
    if (NoteValuesFromBars)
        whole = double(Notes->Bars.GetBeatLengthAt(note.GetBegin())) * double(Notes->Bars.MetreDown);
    else if (Notes->Bars.Tempo > 0 && std::isfinite(Notes->Bars.Tempo))
        whole = std::trunc(240.0 / Notes->Bars.Tempo * 22050.0);
    // Also catches NaN, so the division below never has a zero or invalid divisor.
    if (!(whole > 0))
        return 0.25;
    return double(note.GetDuration()) / whole;
}

bool TStaveCollector::Passes(const TSimpleNote& note) const
{
    if (!note.HasFlag(TNoteFlags::fVisible))
        return false;
    if (SkipDrums && note.Channel == 10)
        return false;
    if (Properties && Properties->AnySolo && !Properties->GetTrackSolo(note.GetTrack()))
        return false;
    return true;
}

bool TStaveCollector::Collect(TStaveUnits& units, int64_t from, int64_t to, int64_t dispFrom, int64_t dispTo) const
{
    // Runs before the early return, so entries of working copies disappear even when there is
    // nothing to collect.
    units.CleanDetached();
    if (!Notes || to <= from)
        return false;
    bool needsLayout = false;
    auto place = [&](TNote* n, const TSimpleNote* d) {
        const auto [layout, time] = units.PlaceNote(n, d, NoteValueOf(*d));
        if (layout && int64_t(time) >= dispFrom && int64_t(time) < dispTo)
            needsLayout = true;
    };
    TNoteArray notes;
    Notes->GetNotesInRange(notes, from, to);
    for (TNote* note : notes) {
        if (int64_t(note->GetBegin()) < from)
            continue;
        // Stopping here relies on the notes coming in ascending start order.
        if (int64_t(note->GetBegin()) >= to)
            break;
        // Selected notes are skipped because the selection's snapshots are placed below instead;
        // what is shown is the working copy, linked to its document note.
        if (note->HasFlag(TNoteFlags::fSelected) || !Passes(*note))
            continue;
        place(note, note);
    }
    if (Selection) {
        for (auto& [note, entry] : Selection->GetEntries()) {
            const TSimpleNote& copy = entry.Snapshot;
            if (copy.HasFlag(TNoteFlags::fDeleted) || !Passes(copy))
                continue;
            if (int64_t(copy.GetBegin()) < from || int64_t(copy.GetBegin()) >= to)
                continue;
            place(note, &copy);
        }
    }
    // A group placed earlier in the margin beyond the display kept the laid-out flag it had there;
    // when the view has moved onto it (following the play position jumps a page at a time) it needs
    // its layout now, even if no note of the display was placed anew.
    if (!needsLayout && dispTo > dispFrom && dispTo > 0) {
        // The clamp keeps a display that starts before time 0 from wrapping to a late key.
        const auto first = units.Groups().lower_bound(uint32_t(std::clamp<int64_t>(dispFrom, 0, UINT32_MAX)));
        for (auto it = first; it != units.Groups().end() && int64_t(it->first) < dispTo && !needsLayout; ++it)
            needsLayout = it->second->Placed && !it->second->LaidOut && !it->second->IsEmpty();
    }
    return needsLayout;
}
