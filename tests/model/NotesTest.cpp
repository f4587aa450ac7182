/*
 * Exercises a note collection through its public calls: notes are added, moved, handed between
 * collections and deleted, then counts, tracks, length and range queries are compared with
 * expected values. CheckIndex follows many of the changes, because each one has to keep the time
 * index, the per-track counts and the total length in step. Hand-made cases pin down the edges,
 * and a long random run compares the collection with a plain list of pointers. The last test lays
 * a new metre over existing bars and compares the resulting beat positions.
 */
#include "model/Notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Times are written as multiples of the bucket length, so that notes and queries can be placed
// exactly on bucket borders.
constexpr uint32_t Sec = TNotes::BucketLength;

TEST(NoteValues, VelocityFromLevel)
{
    // The level is 64 bits wide here and is cast to 32 for the note constructor; every value in
    // the table fits. The free function and the note's own getter must agree on each row.
    struct Case {
        int64_t level;
        int velocity;
    };
    // Velocity falls in even steps of about 23 level units: -692 is 30 steps below 127, giving 97,
    // and -2911 is 126 steps, giving 1. Beyond either end the result is held at 0 or 127.
    const Case cases[] = {
        {0, 127},
        {-692, 97},
        {-2911, 1},
        {-100000, 0},
        {1000, 127},
        // Levels from files may be anything; the arithmetic must not overflow.
        {INT32_MIN, 0},
        {INT32_MAX, 127},
        {-71582789, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LevelToVelocity(c.level), c.velocity) << c.level;
        TSimpleNote note(0, 1, 0, int32_t(c.level), 0, 0, 1);
        EXPECT_EQ(note.GetVelocity(), c.velocity) << c.level;
    }
    EXPECT_EQ(VelocityToLevel(127), 0);
}

TEST(NoteValues, VelocityLevelRoundTrip)
{
    EXPECT_EQ(VelocityToLevel(1), -2911);
    // Starts at 1 because velocity 0 has no single level to return to: -100000 and INT32_MIN both
    // give 0.
    for (int v = 1; v <= 127; ++v)
        EXPECT_EQ(LevelToVelocity(VelocityToLevel(v)), v) << v;
}

TEST(NoteValues, EqualityIgnoresTagButNotFlags)
{
    TSimpleNote a(10, 20, 36, -5, 3, 1, 2);
    TSimpleNote b = a;
    b.Tag = 99;
    EXPECT_TRUE(a == b);
    // The XOR flips the bit whatever its state, so the flags are sure to differ. The changed Tag
    // stays in place, which leaves the flags as the one cause of inequality.
    b.Flags ^= TNoteFlags::fSelected;
    EXPECT_FALSE(a == b);
    // A newly built note has just the top two flag bits set and a zero Tag; the changes to the
    // copy must not reach it.
    EXPECT_EQ(a.Flags, 0xC0000000u);
    EXPECT_EQ(a.Tag, 0);
}

TEST(NoteValues, SetTimeKeepsDuration)
{
    TSimpleNote value(100, 250, 0, 0, 0, 0, 1);
    // The end moves along with the begin: 250 - 100 = 150 samples, so the note becomes 1000..1150.
    value.SetTime(1000);
    EXPECT_EQ(value.GetBegin(), 1000u);
    EXPECT_EQ(value.GetEnd(), 1150u);

    // This note belongs to no collection, so the setter has to work without an index to update.
    TNote free(100, 250, 0, 0, 0, 0, 1);
    free.SetTime(5);
    EXPECT_EQ(free.GetBegin(), 5u);
    EXPECT_EQ(free.GetEnd(), 155u);
}

TEST(NoteSetters, KeepAtLeastOneSample)
{
    TNotes notes;
    TNote* note = notes.AddNote(1000, 2000, 40, 0, 0, 0, 1);
    // The edge being set gives way to the other one. An end of 500 lies before the begin at 1000,
    // so it becomes 1001; a begin of 5000 then becomes 1001 - 1 = 1000.
    note->SetEnd(500);
    EXPECT_EQ(note->GetEnd(), 1001u);
    note->SetBegin(5000);
    EXPECT_EQ(note->GetBegin(), 1000u);
    note->SetEnd(3000);
    note->SetBegin(3000);
    EXPECT_EQ(note->GetBegin(), 2999u);
    EXPECT_EQ(note->GetEnd(), 3000u);
    EXPECT_TRUE(notes.CheckIndex());

    // A note that ends at 0 (possible in files) cannot get a begin before its end: it becomes 0..1
    // instead of wrapping around to the end of time.
    TNote* zero = notes.AddNote(0, 0, 40, 0, 0, 0, 1);
    zero->SetBegin(10);
    EXPECT_EQ(zero->GetBegin(), 0u);
    EXPECT_EQ(zero->GetEnd(), 1u);
    TNoteArray found;
    // Looks the note up through the index, which must have followed the widening to 0..1.
    notes.GetNotesInRange(found, 0, 1);
    EXPECT_NE(std::find(found.begin(), found.end(), zero), found.end());

    // Likewise at the other end of the time line.
    TNote* last = notes.AddNote(UINT32_MAX, UINT32_MAX, 40, 0, 0, 0, 1);
    // The usual answer, begin + 1, would wrap to 0 here, so the begin steps back by one instead.
    last->SetEnd(7);
    EXPECT_EQ(last->GetBegin(), UINT32_MAX - 1);
    EXPECT_EQ(last->GetEnd(), UINT32_MAX);
    EXPECT_TRUE(notes.CheckIndex());
}

TEST(NoteSetters, AssignReindexesAndKeepsTag)
{
    TNotes notes;
    TNote* note = notes.AddNote(0, 100, 40, 0, 0, 0, 1);
    note->Tag = 7;
    TSimpleNote source(5 * Sec, 6 * Sec, 50, -300, 4, 3, 9);
    // Different tags on both sides show that Assign leaves the target's Tag alone. The equality
    // check below still passes, since it ignores Tag.
    source.Tag = 1;
    source.Flags = TNoteFlags::fVisible;
    note->Assign(source);
    EXPECT_TRUE(*note == source);
    EXPECT_EQ(note->Tag, 7);
    // Track 3 now holds the note, so the list grows to four entries; track 0 drops to a count of 0
    // but stays, because it lies before a used track.
    EXPECT_EQ(notes.Tracks.size(), 4u);
    EXPECT_EQ(notes.Tracks[3].Count, 1);
    EXPECT_EQ(notes.Tracks[0].Count, 0);
    TNoteArray found;
    notes.GetNotesInRange(found, 5 * Sec, 5 * Sec + 1);
    EXPECT_EQ(found, TNoteArray{note});
    // The old position must be empty, or the index would still list the note in its former bucket.
    notes.GetNotesInRange(found, 0, 100);
    EXPECT_TRUE(found.empty());
}

TEST(NoteOwnership, SetOwnerMovesBetweenCollections)
{
    TNotes a, b;
    TNote* note = a.AddNote(0, 100, 40, 0, 0, 2, 1);
    note->SetOwner(&b);
    EXPECT_EQ(a.GetNoteCount(), 0u);
    // The list of tracks shrinks when its last note leaves, but keeps one entry even when the
    // collection is empty.
    EXPECT_EQ(a.Tracks.size(), 1u);
    EXPECT_EQ(b.GetNoteCount(), 1u);
    EXPECT_EQ(b.Tracks[2].Count, 1);
    // A null owner takes the note out without destroying it: it can still be edited, and the next
    // SetOwner files it under the track set in the meantime.
    note->SetOwner(nullptr);
    EXPECT_EQ(b.GetNoteCount(), 0u);
    note->SetTrack(5);
    EXPECT_EQ(note->GetTrack(), 5);
    note->SetOwner(&a);
    EXPECT_EQ(a.Tracks[5].Count, 1);
    note->Delete();
    EXPECT_EQ(a.GetNoteCount(), 0u);
    EXPECT_TRUE(a.CheckIndex() && b.CheckIndex());
}

TEST(Tracks, GrowAndShrinkWithNotes)
{
    TNotes notes;
    TNote* note = notes.AddNote(0, 10, 0, 0, 0, 5, 1);
    ASSERT_EQ(notes.Tracks.size(), 6u);
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(notes.Tracks[t], TTrackInfo{}) << t;
    EXPECT_EQ(notes.Tracks[5].Count, 1);
    note->Delete();
    EXPECT_EQ(notes.Tracks.size(), 1u);

    // A named track stays, and so do unnamed tracks before a used or named one.
    TNote* a = notes.AddNote(0, 10, 0, 0, 0, 4, 1);
    TNote* b = notes.AddNote(0, 10, 0, 0, 0, 2, 1);
    notes.Tracks[3].Name = "Bass";
    // Track 4 goes, but the name holds track 3 in place, so entries 0 to 3 remain.
    a->Delete();
    EXPECT_EQ(notes.Tracks.size(), 4u);
    // The size is checked only after the next note change, so the test does not rely on clearing a
    // name to trim the list by itself.
    notes.Tracks[3].Name.clear();
    b->SetTrack(1); // track 2 empties, and the unnamed tracks 2 and 3 go
    EXPECT_EQ(notes.Tracks.size(), 2u);
    b->Delete();
    EXPECT_EQ(notes.Tracks.size(), 1u);
}

TEST(Queries, RangeEdges)
{
    TNotes notes;
    TNote* first = notes.AddNote(0, Sec, 10, 0, 0, 0, 1); // ends exactly at a second
    TNote* second = notes.AddNote(Sec, 2 * Sec, 20, 0, 0, 0, 1);
    TNote* third = notes.AddNote(Sec + 100, Sec + 200, 30, 0, 0, 0, 1);
    TNoteArray found;

    // Ranges are half-open: the first note ends at the very sample where the range begins, and is
    // left out.
    notes.GetNotesInRange(found, Sec, 2 * Sec);
    EXPECT_EQ(found, (TNoteArray{second, third}));
    // from == to: the notes with begin <= from < end.
    notes.GetNotesInRange(found, Sec, Sec);
    EXPECT_EQ(found, TNoteArray{second});
    notes.GetNotesInRange(found, Sec + 150, Sec + 150);
    EXPECT_EQ(found, (TNoteArray{second, third}));
    // Reversed bounds are swapped.
    notes.GetNotesInRange(found, Sec + 50, 0);
    EXPECT_EQ(found, (TNoteArray{first, second}));
    // After the last bucket: nothing; a range running past it is cut there.
    notes.GetNotesInRange(found, 10 * Sec, 20 * Sec);
    EXPECT_TRUE(found.empty());
    // The cast is needed because Sec is unsigned: without it the product would wrap to a large
    // positive number instead of a time before 0.
    notes.GetNotesInRange(found, -5 * int64_t(Sec), 100 * Sec);
    EXPECT_EQ(found, (TNoteArray{first, second, third}));

    // Pitch bounds may be reversed too: 35 and 15 mean 15..35, which takes in pitches 20 and 30
    // but not 10.
    notes.GetNotesInArea(found, 35, 15, 0, 3 * Sec);
    EXPECT_EQ(found, (TNoteArray{second, third}));
}

TEST(Queries, AppendMergesWithoutDuplicates)
{
    TNotes notes;
    TNote* a = notes.AddNote(100, 200, 10, 0, 0, 0, 1);
    TNote* b = notes.AddNote(300, 400, 20, 0, 0, 0, 1);
    TNote* c = notes.AddNote(500, 600, 30, 0, 0, 0, 1);
    // The output starts unsorted and already holds one of the matches. Appending must add b, not
    // repeat a, keep c although its pitch is outside the area, and leave everything in time order.
    TNoteArray out{c, a};
    notes.AppendNotesInArea(out, 0, 25, 0, 1000);
    EXPECT_EQ(out, (TNoteArray{a, b, c}));
}

TEST(Queries, LongNotesAreFoundWithoutFillingBuckets)
{
    TNotes notes;
    TNote* pedal = notes.AddNote(Sec / 2, 1000 * Sec, 10, 0, 0, 0, 1);
    TNote* shortNote = notes.AddNote(500 * Sec, 500 * Sec + 10, 20, 0, 0, 0, 1);
    TNote* early = notes.AddNote(0, 100, 20, 0, 0, 0, 1);
    TNoteArray found;
    // The first note began hundreds of buckets before this range, so looking at nearby buckets
    // alone would miss it.
    notes.GetNotesInRange(found, 500 * Sec, 500 * Sec + 5);
    EXPECT_EQ(found, (TNoteArray{pedal, shortNote}));
    notes.GetNotesInRange(found, 0, Sec);
    EXPECT_EQ(found, (TNoteArray{early, pedal}));
    notes.GetAllNotes(found);
    EXPECT_EQ(found, (TNoteArray{early, pedal, shortNote}));
    EXPECT_EQ(notes.GetLength(), 1000 * Sec);
    pedal->SetEnd(Sec); // no longer long
    EXPECT_EQ(notes.GetLength(), 500 * Sec + 10);
    // The shortened note now ends at Sec, so Sec - 1 is its last sample; finding it there shows
    // that it was filed anew after the change.
    notes.GetNotesInRange(found, Sec - 1, Sec);
    EXPECT_EQ(found, TNoteArray{pedal});
    EXPECT_TRUE(notes.CheckIndex());
}

TEST(Length, FollowsNotesAndBars)
{
    TNotes notes;
    EXPECT_EQ(notes.GetLength(), 0u);
    notes.Bars.insert(TBar(0, 44100));
    notes.Bars.insert(TBar(44100, 88200));
    EXPECT_EQ(notes.GetLength(), 88200u);
    notes.Bars.clear();
    TNote* last = notes.AddNote(0, 5 * Sec + 7, 0, 0, 0, 0, 1);
    notes.AddNote(0, 3 * Sec, 0, 0, 0, 0, 1);
    EXPECT_EQ(notes.GetLength(), 5 * Sec + 7);
    last->Delete();
    EXPECT_EQ(notes.GetLength(), 3 * Sec);
    // Recomputing from scratch must agree with the length kept up to date by the deletion.
    notes.UpdateLength();
    EXPECT_EQ(notes.GetLength(), 3 * Sec);
    EXPECT_TRUE(notes.CheckIndex());

    // A note that ends before it begins (damaged files) sits where it begins; it must not hide the
    // notes that end later in earlier seconds.
    notes.AddNote(5 * Sec, 100, 0, 0, 0, 0, 1);
    notes.UpdateLength();
    EXPECT_EQ(notes.GetLength(), 3 * Sec);
    // Removing the latest note makes the length fall back from 9 * Sec + 1. The search must get
    // past the note at second 5, whose end is only 100, to reach the one ending at 3 * Sec.
    notes.AddNote(9 * Sec, 9 * Sec + 1, 0, 0, 0, 0, 1)->Delete();
    EXPECT_EQ(notes.GetLength(), 3 * Sec);
}

TEST(Copies, AssignAndClearLeaveChords)
{
    TNotes source;
    source.Copyright = "me";
    source.Key = -3;
    source.Minor = true;
    source.Bars.Tempo = 90;
    source.Bars.insert(TBar(0, 30000));
    source.Chords.insert(TChord(5));
    source.AddNote(0, 100, 10, -20, 3, 2, 4)->Tag = 5;
    source.AddNote(50, 150, 11, -20, 3, 0, 4);
    source.Tracks[2].Name = "Two";

    TNotes copy;
    // The target starts with a chord and a note of its own: the chord must survive the assignment,
    // while the note and its track 6 must be gone.
    copy.Chords.insert(TChord(77));
    copy.AddNote(1, 2, 3, 4, 5, 6, 7);
    copy = source;
    EXPECT_EQ(copy.GetNoteCount(), 2u);
    EXPECT_EQ(copy.Copyright, "me");
    EXPECT_EQ(copy.Key, -3);
    EXPECT_TRUE(copy.Minor);
    EXPECT_EQ(copy.Bars.Tempo, 90);
    EXPECT_EQ(copy.Bars.size(), 1u);
    EXPECT_EQ(copy.Tracks, source.Tracks);
    ASSERT_EQ(copy.Chords.size(), 1u);
    EXPECT_EQ(copy.Chords.begin()->Time, 77);
    TNoteArray a, b;
    source.GetAllNotes(a);
    copy.GetAllNotes(b);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(*a[i] == *b[i]);
        // Equality ignores Tag, so it is compared separately. Unlike Assign on a single note,
        // copying a collection carries tags over, and the pointers must differ because each
        // collection has its own notes.
        EXPECT_EQ(a[i]->Tag, b[i]->Tag);
        EXPECT_NE(a[i], b[i]);
    }

    TPtr<TNotes> clone = CloneNotes(source);
    EXPECT_EQ(clone->GetNoteCount(), 2u);
    EXPECT_TRUE(clone->Chords.empty());
    EXPECT_EQ(clone->Tracks, source.Tracks);

    // Self-assignment must not empty the collection before reading from it.
    copy = *&copy;
    EXPECT_EQ(copy.GetNoteCount(), 2u);
    copy.Clear();
    EXPECT_EQ(copy.GetNoteCount(), 0u);
    EXPECT_EQ(copy.Copyright, "");
    EXPECT_EQ(copy.Tracks.size(), 1u);
    EXPECT_TRUE(copy.Bars.empty());
    EXPECT_EQ(copy.Chords.size(), 1u);
    EXPECT_TRUE(copy.CheckIndex());
}

// A randomised sequence of inserts, moves, re-tracks and deletes checked against a plain list.
TEST(Queries, RandomOperationsMatchPlainList)
{
    // The fixed seed makes a failing run repeatable with the same standard library; the
    // distribution's results may differ between libraries.
    std::mt19937 rng(12345);
    auto random = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };

    TNotes notes;
    // Every deleted note must also be erased from here, since the checks dereference each pointer
    // in the list.
    std::vector<TNote*> plain; // the notes that should be in the collection
    const uint32_t span = 40 * Sec;

    auto randomEnd = [&](uint32_t begin) -> uint32_t {
        switch (random(0, 9)) {
        case 0:
            return begin; // zero length
        case 1:
            return begin + random(Sec, 3 * Sec); // several seconds
        case 2:
            return begin + random(70 * Sec, 90 * Sec); // longer than the bucket span
        case 3:
            return (begin / Sec + 1) * Sec; // ends on a second boundary
        default:
            return begin + random(1, Sec / 2);
        }
    };

    // A failed ASSERT returns from this lambda only, which therefore has to return void; the
    // surrounding loop goes on with its next step.
    auto check = [&]() {
        ASSERT_TRUE(notes.CheckIndex());
        ASSERT_EQ(notes.GetNoteCount(), plain.size());

        // Track counts and trimming.
        size_t highest = 0;
        for (const TNote* note : plain)
            highest = std::max<size_t>(highest, note->GetTrack());
        // No track is named in this test, so the highest used track alone sets the size, with one
        // entry left when there are no notes.
        ASSERT_EQ(notes.Tracks.size(), plain.empty() ? 1 : highest + 1);
        for (size_t t = 0; t < notes.Tracks.size(); ++t) {
            auto count = std::count_if(plain.begin(), plain.end(), [&](const TNote* n) { return n->GetTrack() == t; });
            ASSERT_EQ(notes.Tracks[t].Count, count) << "track " << t;
        }

        uint32_t length = 0;
        for (const TNote* note : plain)
            length = std::max(length, note->GetEnd());
        ASSERT_EQ(notes.GetLength(), length);

        TNoteArray all;
        notes.GetAllNotes(all);
        TNoteArray expected = plain;
        // std::sort is not stable, so the comparator itself has to settle notes with equal times
        // for both lists to match.
        std::sort(expected.begin(), expected.end(), TNotePointerComparator());
        ASSERT_EQ(all, expected);

        for (int q = 0; q < 8; ++q) {
            // Queries start anywhere from one second before time 0 to well past the last possible
            // begin. The first round asks for a single point and the second reverses its bounds.
            int64_t from = int64_t(random(0, span + 100 * Sec)) - int64_t(Sec);
            int64_t to = q == 0 ? from : from + int64_t(random(0, 5 * Sec));
            if (q == 1)
                std::swap(from, to);
            const int low = int(random(0, 40));
            const int high = int(random(0, 40));
            TNoteArray found;
            notes.GetNotesInRange(found, from, to);
            TNoteArray inArea;
            notes.GetNotesInArea(inArea, low, high, from, to);

            const int64_t f = std::min(from, to), t = std::max(from, to);
            TNoteArray want, wantArea;
            for (TNote* note : expected) {
                const int64_t b = note->GetBegin(), e = note->GetEnd();
                // A note that begins after the range start must begin before its end; otherwise it
                // must still be sounding at the start. A zero-length note at 100 is thus found by
                // 50..150 but not by 100..150, since 100 < 100 fails.
                if (f < b ? b < t : f < e) {
                    want.push_back(note);
                    if (std::min(low, high) <= note->GetPitch() && note->GetPitch() <= std::max(low, high))
                        wantArea.push_back(note);
                }
            }
            ASSERT_EQ(found, want) << from << ".." << to;
            ASSERT_EQ(inArea, wantArea) << from << ".." << to;
        }
    };

    for (int step = 0; step < 3000; ++step) {
        // Below 20 notes it always inserts. Above that, four draws in ten insert and two delete,
        // so the collection keeps growing while the rest move or change notes.
        const uint32_t op = plain.size() < 20 ? 0 : random(0, 9);
        if (op <= 3) {
            const uint32_t begin = random(0, span);
            plain.push_back(
                notes.AddNote(begin, randomEnd(begin), uint8_t(random(0, 40)), 0, 0, uint8_t(random(0, 6)), 1));
        } else {
            const size_t i = random(0, uint32_t(plain.size() - 1));
            TNote* note = plain[i];
            switch (op) {
            case 4:
                // The setters may adjust what they are given, but the checks read times and tracks
                // back from the notes, so the plain list needs no update here.
                note->SetTime(random(0, span));
                break;
            case 5:
                note->SetBegin(random(0, span));
                break;
            case 6:
                note->SetEnd(randomEnd(note->GetBegin()));
                break;
            case 7:
                note->SetTrack(uint8_t(random(0, 6)));
                break;
            default:
                note->Delete();
                plain.erase(plain.begin() + std::ptrdiff_t(i));
                break;
            }
        }
        if (step % 10 == 0)
            check();
        // Runs after the check of the same step, so that the check sees the length as the edits
        // left it and not a freshly computed one.
        if (step % 500 == 0)
            notes.UpdateLength();
    }
    check();
    // Draining the collection checks that tracks and length shrink correctly, down to the final
    // check on an empty one.
    while (!plain.empty()) {
        plain.back()->Delete();
        plain.pop_back();
        if (plain.size() % 50 == 0)
            check();
    }
}

// Bar lines and beats as (bar start, offbeats...) per bar, and the end of the last bar.
std::vector<std::vector<int32_t>> BarLines(const TBars& bars)
{
    std::vector<std::vector<int32_t>> lines;
    for (const TBar& bar : bars) {
        lines.push_back({bar.Start});
        lines.back().insert(lines.back().end(), bar.Offbeats.begin(), bar.Offbeats.end());
    }
    // Each bar shows only its start, so the end of the last one has to be added to close the list;
    // no bars give an empty list.
    if (!bars.empty())
        lines.push_back({bars.rbegin()->End});
    return lines;
}

TEST(Rebar, AGapBetweenBarsGoesOnAtThePaceOfTheBeatBeforeIt)
{
    // 4/4: a bar whose last beat is slower (13230 samples), a gap of two such beats, then a bar of
    // quarters of 11025 samples. The time line holds ten quarters; the new bars lie over it.
    TBars bars;
    bars.Tempo = 120;
    // The last beat runs from 33075 to 46305, which is 13230 samples. The gap up to 72765 is
    // 26460, two such beats, so a beat falls at 59535 inside it.
    TBar first(0, 46305);
    first.Offbeats = {11025, 22050, 33075};
    TBar second(72765, 116865);
    second.Offbeats = {83790, 94815, 105840};
    bars.insert(first);
    bars.insert(second);
    bars.Renumber();
    // Ten quarters make five bars of 2/4 or two of 5/4 exactly. 3/4 needs four bars, so two more
    // quarters of 11025 follow 116865 and end at 138915. In 4/2 a beat spans two quarters, so two
    // bars need sixteen, and six extra ones end at 183015.
    const struct {
        uint32_t up, down;
        std::vector<std::vector<int32_t>> lines;
    } cases[] = {
        {2, 4, {{0, 11025}, {22050, 33075}, {46305, 59535}, {72765, 83790}, {94815, 105840}, {116865}}},
        {5, 4, {{0, 11025, 22050, 33075, 46305}, {59535, 72765, 83790, 94815, 105840}, {116865}}},
        // The last bar reaches past the old ones at the pace of their end.
        {3, 4, {{0, 11025, 22050}, {33075, 46305, 59535}, {72765, 83790, 94815}, {105840, 116865, 127890}, {138915}}},
        {4, 2, {{0, 22050, 46305, 72765}, {94815, 116865, 138915, 160965}, {183015}}},
    };
    for (const auto& c : cases) {
        // Rebarring works in place, so each case starts from its own copy of the original bars.
        TBars rebarred = bars;
        RebarToMetre(rebarred, c.up, c.down);
        EXPECT_EQ(BarLines(rebarred), c.lines) << c.up << "/" << c.down;
        EXPECT_EQ(rebarred.MetreUp, c.up);
        EXPECT_EQ(rebarred.MetreDown, c.down);
    }
}

} // namespace
