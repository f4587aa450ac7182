// The stave's layout without a window: note values, notation in a key, staff placement, chord
// groups, head sides, layout passes, and the note links when notes go away.
#include "editor/window/StaveLayout.h"

#include <gtest/gtest.h>

#include "editor/model/NEData.h"
#include "editor/model/NoteGroup.h"

namespace {

TEST(StaveNoteValue, WholeNoteFractionsGiveIndexAndDot)
{
    struct Case {
        double X;
        int Index;
        bool Dotted;
    };
    const Case cases[] = {{0.25, 4, false}, {0.38, 4, true},      {0.22, 4, false},      {0.21875, 5, true},
                          {0.5, 3, false},  {1.0, 2, false},      {4.0, 0, false},       {100.0, 0, true},
                          {0.0, 9, false},  {0.015625, 8, false}, {0.0078125, 9, false}, {0.125, 5, false}};
    for (const Case& c : cases) {
        const TNoteValue v = GetNoteValue(c.X);
        EXPECT_EQ(v.Index, c.Index) << c.X;
        EXPECT_EQ(v.Dotted, c.Dotted) << c.X;
    }
}

TEST(StaveNotation, KeysSpellNotesByTheRules)
{
    struct Case {
        bool Flats;
        int Key;
        int Semitone;
        int Letter;
        int Accidental;
    };
    const Case cases[] = {
        {true, 0, 1, 0, sgSharp},     {true, 0, 6, 3, sgSharp},   {true, 0, 10, 5, sgSharp}, // C major
        {true, 0, 4, 2, 0},           {true, 1, 5, 3, sgNatural}, {true, 1, 6, 3, 0},        // G major
        {true, -1, 1, 1, sgFlat},     {false, -1, 1, 0, sgSharp}, {true, -1, 10, 6, 0},      // F major
        {true, -1, 11, 6, sgNatural}, {true, 7, 0, 6, 0},         {true, 7, 5, 2, 0},        // C# major
        {true, -7, 11, 7, 0},         {true, -7, 4, 3, 0},        {true, -7, 0, 0, sgNatural},
        {true, 2, 3, 1, sgSharp},     {true, -3, 6, 4, sgFlat},   {false, -3, 6, 3, sgSharp},
    };
    for (const Case& c : cases) {
        const TKeyNotation n = GetKeyNotation(c.Flats, c.Key, c.Semitone);
        EXPECT_EQ(n.Letter, c.Letter) << c.Flats << " " << c.Key << " " << c.Semitone;
        EXPECT_EQ(n.Accidental, c.Accidental) << c.Flats << " " << c.Key << " " << c.Semitone;
    }
    // Sharp and flat tables differ only for flat keys.
    for (int key = 0; key <= 7; ++key)
        for (int s = 0; s < 12; ++s)
            EXPECT_EQ(GetKeyNotation(true, key, s).Letter, GetKeyNotation(false, key, s).Letter);
}

TEST(StavePlacement, StaffAndPositionOfKeys)
{
    struct Case {
        int Midi;
        TNotationContext Context;
        int Staff;
        int Position;
    };
    const TNotationContext both;
    const TNotationContext noTreble{0, true, false, true};
    const TNotationContext noBass{0, true, true, false};
    const TNotationContext none{0, true, false, false};
    const TNotationContext cis{7, true, true, true};
    const TNotationContext ces{-7, true, true, true};
    const Case cases[] = {
        {60, both, stTreble, -2}, {59, both, stBass, 9},      {64, both, stTreble, 0},     {77, both, stTreble, 8},
        {43, both, stBass, 0},    {84, noTreble, stBass, 24}, {40, noBass, stTreble, -14}, {60, none, stBass, 10},
        {60, cis, stBass, 9},     {59, ces, stTreble, -2},
    };
    for (const Case& c : cases) {
        const TStaffPlacement p = PlaceOnStaff(c.Midi - 24, c.Context);
        EXPECT_EQ(p.Staff, c.Staff) << c.Midi;
        EXPECT_EQ(p.Position, c.Position) << c.Midi;
    }
    EXPECT_EQ(PlaceOnStaff(60 - 24, both).Step, 21);
}

// A document and the stave of one window over it, with a horizontal scale of 55 samples per pixel.
class StaveFixture : public ::testing::Test {
protected:
    TNotes Notes;
    TStaveMetrics Metrics;
    TStaveUnits Units{&Metrics};
    TStaveCollector Collector;
    TNEProperties Properties;
    TNoteGroup Selection;

    void SetUp() override
    {
        Collector.Notes = &Notes;
        Collector.Properties = &Properties;
        Collector.Selection = &Selection;
        Collector.UseDurations = false; // every note a quarter
        Properties.SetTrackCount(4);
    }
    TNote* Add(uint32_t begin, int midi, uint8_t track = 0, uint8_t channel = 1, uint32_t length = 11025)
    {
        return Notes.AddNote(begin, begin + length, uint8_t(midi - 24), 0, 0, track, channel);
    }
    void Paint(int64_t from = 0, int64_t to = 10000000)
    {
        if (Units.IsStale())
            Units.ResetPlacement();
        if (Collector.Collect(Units, from, to, from, to))
            Units.LayOut(from, to, from, to);
        ASSERT_TRUE(Units.CheckConsistency());
    }
    static const TNoteOnStave* EntryOf(const TNote* n)
    {
        if (!n->StaveGroup)
            return nullptr;
        for (const TNoteOnStave* m : n->StaveGroup->Members)
            if (m->Note == n)
                return m;
        return nullptr;
    }
};

TEST_F(StaveFixture, SecondLowOnTheStaffSharesAnUpStemWithTheUpperHeadOnTheOtherSide)
{
    TNote* e = Add(22050, 64);
    TNote* f = Add(22050, 65);
    Paint();
    ASSERT_EQ(Units.Groups().size(), 1u);
    const TOnStaveGroup* g = e->StaveGroup;
    ASSERT_EQ(g, f->StaveGroup);
    EXPECT_TRUE(g->StemUp);
    EXPECT_EQ(g->DefaultSide, 0);
    EXPECT_FALSE(EntryOf(e)->OtherSide);
    EXPECT_TRUE(EntryOf(f)->OtherSide);
    EXPECT_TRUE(g->LaidOut);
    // The raised head sits right of the stem: it is moved by the stem shift.
    EXPECT_EQ(EntryOf(f)->HeadOffset, Metrics.HeadShift(false));
    EXPECT_EQ(EntryOf(e)->HeadOffset, 0);
}

TEST_F(StaveFixture, SecondHighOnTheStaffGoesStemDown)
{
    TNote* a = Add(22050, 76); // E, position 8
    TNote* b = Add(22050, 77);
    Paint();
    const TOnStaveGroup* g = a->StaveGroup;
    ASSERT_EQ(g, b->StaveGroup);
    EXPECT_FALSE(g->StemUp);
    // Stem down: the lower head moves to the other side, the upper one keeps the default side.
    EXPECT_TRUE(EntryOf(a)->OtherSide);
    EXPECT_FALSE(EntryOf(b)->OtherSide);
}

TEST_F(StaveFixture, NotesThatMayNotShareAGroup)
{
    struct Case {
        const char* Name;
        int Midi2;
        uint8_t Track2;
        uint8_t Channel2;
        uint32_t Length2;
        uint32_t Offset2;
        bool Shared;
    };
    const Case cases[] = {
        {"same chord", 64, 0, 1, 11025, 0, true},
        {"twelve apart", 72, 0, 1, 11025, 0, true},
        {"thirteen apart", 73, 0, 1, 11025, 0, false},
        {"other track", 64, 1, 1, 11025, 0, false},
        {"drum", 64, 0, 10, 11025, 0, false},
        {"other value", 64, 0, 1, 22050, 0, false},
        {"within the join window", 64, 0, 1, 11025, 343, true},
        {"beyond the join window", 64, 0, 1, 11025, 344, false},
    };
    Collector.UseDurations = true;
    Collector.SkipDrums = false;
    for (const Case& c : cases) {
        Units.ResetAll();
        Notes.DeleteAllNotes();
        TNote* a = Add(44100, 60, 0, 1, 11025);
        TNote* b = Add(44100 + c.Offset2, c.Midi2, c.Track2, c.Channel2, c.Length2);
        Paint();
        EXPECT_EQ(a->StaveGroup == b->StaveGroup, c.Shared) << c.Name;
    }
}

TEST_F(StaveFixture, CollectorSkipsHiddenDrumAndNonSoloNotesAndShowsWorkingCopies)
{
    TNote* hidden = Add(1000, 60);
    hidden->SetFlag(TNoteFlags::fVisible, false);
    TNote* drum = Add(1000, 40, 0, 10);
    TNote* other = Add(50000, 62, 2);
    TNote* solo = Add(50000, 67, 1);
    TNote* selected = Add(90000, 60, 1);
    Properties.SetTrackSolo(1, true);
    TSimpleNote* copy = Selection.AddNote(selected);
    copy->SetPitch(uint8_t(72 - 24)); // dragged an octave up
    Paint();
    EXPECT_EQ(hidden->StaveGroup, nullptr);
    EXPECT_EQ(drum->StaveGroup, nullptr);
    EXPECT_EQ(other->StaveGroup, nullptr);
    ASSERT_NE(solo->StaveGroup, nullptr);
    ASSERT_NE(selected->StaveGroup, nullptr);
    EXPECT_EQ(EntryOf(selected)->Step, 28); // shown at the copy's pitch

    // A working copy without a document note lives in a detached group until the next collect.
    Selection.AddSimpleNote(TSimpleNote(130000, 141025, 40, 0, 0, 1, 1));
    Paint();
    EXPECT_EQ(Units.DetachedCount(), 1u);
    Selection.Clear();
    Units.Invalidate();
    Paint();
    EXPECT_EQ(Units.DetachedCount(), 0u);
    for (const auto& [time, g] : Units.Groups())
        for (const TNoteOnStave* m : g->Members)
            EXPECT_NE(m->Note, nullptr);
}

TEST_F(StaveFixture, PlacementIsKeptUntilReset)
{
    TNote* a = Add(22050, 60);
    Paint();
    TOnStaveGroup* g = a->StaveGroup;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Units.PlaceNote(a, a, 0.25), std::make_pair(false, uint32_t(22050)));
    // Moved and re-placed after a reset: the group follows the note.
    a->SetTime(30000);
    Units.Invalidate();
    Paint();
    ASSERT_NE(a->StaveGroup, nullptr);
    EXPECT_EQ(a->StaveGroup->GroupTime, 30000u);
    EXPECT_EQ(Units.Groups().size(), 1u);
}

// A group placed in the margin beyond the display keeps its old laid-out flag; when the display
// jumps onto it and no note there is new, it still has to be laid out, or it is not drawn.
TEST_F(StaveFixture, AGroupPlacedBeyondTheDisplayIsLaidOutWhenTheDisplayReachesIt)
{
    Add(22050, 60);
    TNote* b = Add(60000, 64);
    TNote* c = Add(60000, 67); // a chord with b
    auto paint = [&](int64_t from, int64_t to, int64_t dispFrom, int64_t dispTo) {
        if (Collector.Collect(Units, from, to, dispFrom, dispTo))
            Units.LayOut(from, to, dispFrom, dispTo);
    };
    paint(0, 70000, 0, 50000);
    ASSERT_NE(b->StaveGroup, nullptr);
    ASSERT_EQ(b->StaveGroup, c->StaveGroup);
    EXPECT_TRUE(b->StaveGroup->Placed);
    EXPECT_FALSE(b->StaveGroup->LaidOut);
    // The display moves onto the chord (as following the play position does): nothing to place.
    paint(0, 100000, 40000, 90000);
    EXPECT_TRUE(b->StaveGroup->LaidOut);
    EXPECT_TRUE(Units.CheckConsistency());
}

TEST_F(StaveFixture, ReferenceRemovalRekeysTheGroup)
{
    TNote* a = Add(22050, 60);
    TNote* b = Add(22150, 64);
    TNote* c = Add(22100, 67);
    Paint();
    TOnStaveGroup* g = a->StaveGroup;
    ASSERT_TRUE(g == b->StaveGroup && g == c->StaveGroup);
    EXPECT_EQ(g->MeanStart, (22050 + 22150 + 22100) / 3);
    Units.RemoveNote(a);
    EXPECT_EQ(a->StaveGroup, nullptr);
    EXPECT_EQ(g->Reference->Note, c); // the earliest start of the rest
    EXPECT_EQ(g->GroupTime, 22100u);
    EXPECT_EQ(Units.Groups().begin()->first, 22100u);
    EXPECT_EQ(g->MeanStart, (22150 + 22100) / 2);
    EXPECT_FALSE(g->LaidOut);
    EXPECT_TRUE(Units.CheckConsistency());
}

TEST_F(StaveFixture, DeletedNotesLeaveNoLinkBehind)
{
    std::vector<TNote*> notes;
    for (int i = 0; i < 40; ++i)
        notes.push_back(Add(uint32_t(5000 + (i / 3) * 3000 + i % 3 * 50), 55 + (i * 7) % 20));
    Paint();
    // Delete notes between paints, some of them the reference of their group, some the last member.
    for (int i = 0; i < 40; i += 3)
        notes[size_t(i)]->Delete();
    EXPECT_TRUE(Units.CheckConsistency());
    Units.Invalidate();
    Paint();
    for (const auto& [time, g] : Units.Groups())
        for (const TNoteOnStave* m : g->Members)
            EXPECT_TRUE(Notes.Contains(m->Note));
    // Replacing the whole note set.
    Notes.Clear();
    EXPECT_TRUE(Units.Groups().empty());
    Add(1000, 60);
    Paint();
    EXPECT_EQ(Units.Groups().size(), 1u);
}

TEST_F(StaveFixture, ResetAllAndTheStaveGoingAwayClearTheLinks)
{
    TNote* a = Add(1000, 60);
    Paint();
    Units.ResetAll();
    EXPECT_EQ(a->StaveGroup, nullptr);
    Paint();
    {
        TStaveMetrics metrics;
        auto units = std::make_unique<TStaveUnits>(&metrics);
        TNote* b = Add(90000, 62);
        units->PlaceNote(b, b, 0.25);
        ASSERT_NE(b->StaveGroup, nullptr);
        units.reset();
        EXPECT_EQ(b->StaveGroup, nullptr);
    }
}

TEST(StaveOrientation, EnumerationVisitsEveryOrientationOnce)
{
    TOnStaveGroup g;
    auto* m = new TNoteOnStave;
    m->Position = 8;
    g.Members.push_back(m);
    g.Reference = m;
    g.ValueIndex = 5;
    g.ApplyInitialOrientation();
    std::vector<int> seen{g.Orientation};
    while (g.ApplyNextOrientation())
        seen.push_back(g.Orientation);
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 3, 2}));
    EXPECT_TRUE(m->FlagGlyph);
    // A whole note has no stem to turn; a frozen group keeps its saved orientation.
    g.ValueIndex = 2;
    g.ApplyInitialOrientation();
    EXPECT_EQ(g.Orientation, 0);
    EXPECT_FALSE(g.ApplyNextOrientation());
    g.ValueIndex = 4;
    g.Frozen = true;
    g.SavedOrientation = 3;
    g.ApplyInitialOrientation();
    EXPECT_EQ(g.Orientation, 3);
    EXPECT_FALSE(g.ApplyNextOrientation());
}

TEST(StaveExtents, OverlapMultipliesCommonLengths)
{
    TOnStaveGroup a, b;
    a.HeadTime = {10, 19};
    a.HeadVertical = {100, 104};
    b.HeadTime = {15, 30};
    b.HeadVertical = {103, 200};
    EXPECT_EQ(StaveOverlap(a, b), 5 * 2);
    b.StemTime = {12, 13};
    b.StemVertical = {90, 101};
    EXPECT_EQ(StaveOverlap(a, b), 5 * 2 + 2 * 2);
    b.HeadVertical = {0, 0}; // empty
    EXPECT_EQ(StaveOverlap(a, b), 2 * 2);
}

TEST_F(StaveFixture, CrowdedChordsSettleWithinFourPasses)
{
    // Chords every 700 samples (13 pixels): heads and stems of neighbours collide.
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 2; ++k)
            Add(uint32_t(10000 + i * 700), 60 + k * 4 + (i % 3) * 5);
    Paint(0, 0); // placing only
    Collector.Collect(Units, 0, 100000, 0, 100000);
    const int passes = Units.LayOut(0, 100000, 0, 100000);
    EXPECT_EQ(passes, 4); // some heads cannot avoid each other: the passes stop at four
    for (const auto& [time, g] : Units.Groups())
        EXPECT_TRUE(g->LaidOut);
    // Groups outside the display range get back their old laid-out flag.
    Units.ResetPlacement();
    Collector.Collect(Units, 0, 100000, 0, 100000);
    Units.LayOut(0, 100000, 0, 15000);
    for (const auto& [time, g] : Units.Groups())
        EXPECT_EQ(g->LaidOut, time < 15000) << time;
}

TEST_F(StaveFixture, ChordsFurtherApartSettleInOnePass)
{
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 2; ++k)
            Add(uint32_t(10000 + i * 900), 60 + k * 4 + (i % 3) * 5);
    Collector.Collect(Units, 0, 100000, 0, 100000);
    EXPECT_EQ(Units.LayOut(0, 100000, 0, 100000), 1);
    for (const auto& [t1, a] : Units.Groups())
        for (const auto& [t2, b] : Units.Groups())
            if (a != b) {
                EXPECT_EQ(StaveOverlap(*a, *b), 0);
            }
}

TEST_F(StaveFixture, TwoNeighboursFindAnOrientationWithoutOverlap)
{
    // A low chord followed closely by another: the second group turns its stem away.
    Metrics.SamplesPerPixel = 10;
    TNote* a = Add(10000, 52);
    TNote* b = Add(10000 + 600, 53);
    Paint();
    ASSERT_NE(a->StaveGroup, b->StaveGroup);
    EXPECT_EQ(StaveOverlap(*a->StaveGroup, *b->StaveGroup), 0);
}

} // namespace
