#include "model/NoteMap.h"

#include "model/Notes.h"
#include "model/SpectralMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

hfnmap MakeMap(unsigned frames, double step)
{
    hfnmap map;
    map.SetFrameCount(frames);
    map.frameStep = step;
    return map;
}

// The marks of one band over all frames.
std::vector<int> Marks(const hfnmap& map, int band)
{
    std::vector<int> out;
    for (const hnmap& f : map.frames)
        out.push_back(f.mark[band]);
    return out;
}

} // namespace

TEST(NoteMap, NewFrame)
{
    hnmap f;
    for (int b = 0; b < hnmap::Bands; ++b) {
        EXPECT_EQ(f.level[b], -32000);
        EXPECT_EQ(f.mark[b], 0);
    }
    EXPECT_EQ(f.peak, 0);
    EXPECT_EQ(f.energy, 0);
}

TEST(NoteMap, MarkingTable)
{
    const struct {
        const char* name;
        uint32_t begin, end;
        int level;
        uint32_t flags;
        std::vector<int> marks; // frames 0..9 of band 10
    } cases[] = {
        {"1000..5000 at step 512",
         1000,
         5000,
         0,
         TNoteFlags::fDefault,
         {0, 383 | 0x200, 383, 383, 383, 383, 383, 383, 0, 0}},
        {"velocity 97", 1000, 5000, -692, TNoteFlags::fDefault, {0, 353 | 0x200, 353, 353, 353, 353, 353, 353, 0, 0}},
        {"shorter than a frame", 600, 700, 0, TNoteFlags::fDefault, {0, 0x200, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"recognition mark 28",
         0,
         1024,
         0,
         TNoteFlags::fDefault | TNoteFlags::fMark2,
         {1536, 1024, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"past the last frame", 4096, 9000, 0, TNoteFlags::fDefault, {0, 0, 0, 0, 0, 0, 0, 0, 383 | 0x200, 383}},
        {"beyond every frame", 6000, 9000, 0, TNoteFlags::fDefault, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        hfnmap map = MakeMap(10, 512);
        TNote note(c.begin, c.end, 10, c.level, 0, 1, 1);
        note.Flags = c.flags;
        map.PaintNote(note);
        EXPECT_EQ(Marks(map, 10), c.marks) << c.name;
        EXPECT_EQ(Marks(map, 11), std::vector<int>(10, 0)) << c.name;
    }

    // Pitches outside the 84 bands write nothing.
    hfnmap map = MakeMap(4, 512);
    map.PaintNote(TNote(0, 2000, 84, 0, 0, 1, 1));
    map.PaintNote(TNote(0, 2000, 255, 0, 0, 1, 1));
    for (int b = 0; b < hnmap::Bands; ++b)
        EXPECT_EQ(Marks(map, b), std::vector<int>(4, 0));
}

// Note building makes a note of frames s..e-1 from the sample positions trunc(s * step) and
// trunc(e * step); with a step of 220.5 those lie up to half a sample before the frame starts, and the
// marks must still cover exactly frames s..e-1 (not from frame s-1, which left the note's last frames
// free for a second, quiet note of the same pitch).
TEST(NoteMap, MarksFramesOfTruncatedPositions)
{
    const double step = 220.5;
    const struct {
        int s, e;
    } cases[] = {{1, 5}, {2, 7}, {3, 4}, {0, 9}};
    for (const auto& c : cases) {
        hfnmap map = MakeMap(10, step);
        map.PaintNote(TNote(uint32_t(c.s * step), uint32_t(c.e * step), 10, 0, 0, 1, 1));
        std::vector<int> expected(10, 0);
        for (int f = c.s; f < c.e; ++f)
            expected[std::size_t(f)] = f == c.s ? (383 | 0x200) : 383;
        EXPECT_EQ(Marks(map, 10), expected) << c.s << ".." << c.e;
    }
}

TEST(NoteMap, AddNoteMakesMapNotes)
{
    hfnmap map = MakeMap(8, 512);
    EXPECT_TRUE(map.notes.IsEmpty());
    map.AddNote(512, 2048, 20, 0, 5, 255, 255);
    ASSERT_FALSE(map.notes.IsEmpty());
    EXPECT_EQ(map.notes->GetNoteCount(), 1u);
    TNoteArray all;
    map.notes->GetAllNotes(all);
    EXPECT_TRUE(all[0]->HasFlag(TNoteFlags::fMapMark));
    EXPECT_EQ(all[0]->GetTrack(), 255);
    EXPECT_EQ(Marks(map, 20), (std::vector<int>{0, 1536, 1024, 1024, 0, 0, 0, 0}));
    map.AddNote(0, 100, 21, 0, 5, 1, 1);
    EXPECT_EQ(map.notes->GetNoteCount(), 2u);

    map.SetFrameCount(3);
    EXPECT_EQ(Marks(map, 20), std::vector<int>(3, 0));
    EXPECT_EQ(map.notes->GetNoteCount(), 2u); // the notes stay for recognition to take
}

TEST(NoteMap, PeakStatsAndNormalize)
{
    hnmap f;
    int16_t levels[hnmap::Bands];
    std::fill(std::begin(levels), std::end(levels), int16_t(-3000));
    levels[30] = -1000;
    levels[50] = -1000;
    f.SetLevels(levels);
    EXPECT_EQ(f.FindPeak(), 30); // the lower band wins a tie
    EXPECT_EQ(f.peak, 30);

    hfnmap map = MakeMap(3, 256);
    map.frames[0].SetLevels(levels);
    int16_t flat[hnmap::Bands];
    std::fill(std::begin(flat), std::end(flat), int16_t(-2000));
    map.frames[1].SetLevels(flat);
    // frame 2 stays empty (-32000)
    map.ComputeStats();
    EXPECT_EQ(map.maxPeakLevel, -1000);
    EXPECT_NEAR(map.frames[1].energy, -2000 + 500 * std::log(84.0), 0.01);
    EXPECT_NEAR(map.frames[1].mean, -2000, 0.001);
    EXPECT_NEAR(map.frames[0].energy, 500 * std::log(2 * std::exp(-2.0) + 82 * std::exp(-6.0)), 0.05);

    map.frames[0].mark[3] = 256;
    map.Normalize();
    EXPECT_EQ(map.maxPeakLevel, 0);
    EXPECT_EQ(map.frames[0].level[30], 0);
    EXPECT_EQ(map.frames[0].level[0], -2000);
    EXPECT_EQ(map.frames[1].level[0], -1000);
    for (int b = 0; b < hnmap::Bands; ++b)
        EXPECT_EQ(map.frames[2].level[b], -6000);
    EXPECT_NEAR(map.frames[1].energy, -1000 + 500 * std::log(84.0), 0.01);
    EXPECT_NEAR(map.frames[1].mean, -1000, 0.001);
    EXPECT_EQ(map.frames[0].mark[3], 256); // normalising keeps the marks

    // A map whose strongest peak is -2000 turns its empty frames into -6000.
    hfnmap quiet = MakeMap(2, 256);
    quiet.frames[0].SetLevels(flat);
    quiet.Normalize();
    EXPECT_EQ(quiet.frames[1].level[7], -6000);
    EXPECT_EQ(quiet.frames[0].level[7], 0);
}

TEST(NoteMap, LevelsFromASpectralFrame)
{
    HSpectralBar bar(90);
    bar[0] = 5;
    bar[83] = 7;
    bar[84] = 9;
    hnmap f;
    f.mark[0] = 1;
    f.energy = 3;
    f.SetLevels(bar);
    EXPECT_EQ(f.level[0], 5);
    EXPECT_EQ(f.level[83], 7);
    EXPECT_EQ(f.mark[0], 0);
    EXPECT_EQ(f.energy, 0);
    HSpectralBar shortBar(2);
    f.SetLevels(shortBar);
    EXPECT_EQ(f.level[1], -32768);
    EXPECT_EQ(f.level[2], -32000);
}
