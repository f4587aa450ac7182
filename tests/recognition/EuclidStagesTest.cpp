/*
 * Checks the euclid stages one by one on small hand-made grids and peak sets, then some of them on
 * random input. The tests follow the data: levels give peak and onset grids, runs in the peak grid
 * are bridged, extended back and split, and RunsToPeaks turns them into peaks measured in samples,
 * which are filtered, trimmed, levelled, given voices and made into notes. Many stages change
 * their grid or peak set in place, so a test that needs the earlier state copies or resets it. For
 * the re-attack split, the harmonic filter and the tail trim, slow direct versions in this code
 * give the reference result.
 */
#include "recognition/EuclidStages.h"

#include "foundation/AlgData.h"
#include "model/Notes.h"
#include "tests/recognition/RecognitionRun.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace euclid;
using zarn::test::MakePeak;

namespace {

// One band's peak cells from a pattern: '.' empty, any other character a peak with level 100.
void SetPattern(TGrid& peaks, int band, const std::string& pattern)
{
    // Both kinds of cell are written, so a band can be reset by setting a new pattern. The pattern
    // must not be longer than the grid; frames beyond its end keep their old cells.
    for (int i = 0; i < int(pattern.size()); ++i)
        peaks.At(i, band) = pattern[std::size_t(i)] == '.' ? Empty : 100;
}

std::string Pattern(const TGrid& peaks, int band)
{
    std::string out;
    for (int i = 0; i < peaks.FrameCount(); ++i)
        out += peaks.At(i, band) == Empty ? '.' : 'x';
    return out;
}

TEST(EuclidParameters, DefaultsAndTheirDerivedFrameCounts)
{
    const TParameters p = MakeParameters(50, 60, 60);
    EXPECT_EQ(p.floorDb, -6140);
    EXPECT_EQ(p.relFloor, -4528);
    EXPECT_DOUBLE_EQ(p.supportMin, 0.2);
    EXPECT_DOUBLE_EQ(p.overtoneMax, 0.45);
    EXPECT_DOUBLE_EQ(p.reattackThreshold, 600);
    EXPECT_DOUBLE_EQ(p.gapForward, 0.038);
    EXPECT_EQ(BackFrames(p), 3);
    // The support minimum falls as the first argument rises: 0.2 at 50 and 0 at 100, where a peak
    // without any support passes.
    EXPECT_EQ(MakeParameters(100, 0, 0).supportMin, 0.0);

    // Frames last 10 ms, so the 0.038 s gap at V 60 spans 3.8 frames and counts as 3. The pairs
    // sit on both sides of each step: 62 and 63, 77 and 78, 91 and 92.
    for (auto [v, frames] : {std::pair{0, 3}, {50, 3}, {62, 3}, {63, 4}, {77, 4}, {78, 5}, {91, 5}, {92, 6}, {100, 6}})
        EXPECT_EQ(ForwardFrames(MakeParameters(50, 60, v)), frames) << "V " << v;
}

TEST(EuclidParameters, LevelsAndEqualizerOffsets)
{
    // A level is 500 times the natural logarithm of the energy, cut to an integer: 500 *
    // ln(250000) = 6214.6 gives 6214. Zero has no logarithm and gets the finite level -5756.
    EXPECT_EQ(EnergyLevel(0), -5756);
    EXPECT_EQ(EnergyLevel(1), 0);
    EXPECT_EQ(EnergyLevel(250000), 6214);

    halgdat settings;
    settings.Equalizer.PitchCoefficients[0] = 500;
    settings.Equalizer.PitchCoefficients[1] = 0;
    settings.Equalizer.Validate();
    std::int16_t offsets[Bands];
    MakeEqualizerOffsets(settings, offsets);
    // An offset is 1000 * ln(coefficient / 1000), so 500 gives -693. A coefficient of 0 gets a
    // large finite cut instead of minus infinity, and the untouched bands get 0.
    EXPECT_EQ(offsets[0], -693);
    EXPECT_EQ(offsets[1], -11512);
    EXPECT_EQ(offsets[2], 0);
    EXPECT_EQ(offsets[97], 0);
}

TEST(EuclidStages, PeakMatrixKeepsLocalMaximaAboveBothFloors)
{
    TGrid levels(4, -5756);
    std::vector<std::int16_t> totals(4, 1000);
    for (int i = 0; i < 4; ++i) {
        levels.At(i, 10) = 2000; // a peak
        levels.At(i, 11) = 2000; // equal neighbours are both peaks
        levels.At(i, 30) = 100;  // below the floor 2000 - 1500
        levels.At(i, 50) = 550;  // above the floor, below total - 400
        levels.At(i, 0) = 3000;  // band 0 never carries a peak
    }
    TGrid peaks;
    // A cell must pass the fixed floor of 500 and also its frame's total less 400, here 600. The
    // 550 in band 50 passes the first and fails the second.
    BuildPeakMatrix(levels, totals, 2000 - 1500, -400, peaks);
    // The first and last frames stay empty even where the level is high. RunsToPeaks needs an
    // empty cell on both sides of a run to make a peak of it.
    EXPECT_EQ(Pattern(peaks, 10), ".xx.");
    EXPECT_EQ(Pattern(peaks, 11), ".xx.");
    EXPECT_EQ(Pattern(peaks, 30), "....");
    EXPECT_EQ(Pattern(peaks, 50), "....");
    EXPECT_EQ(Pattern(peaks, 0), "....");
    EXPECT_EQ(Pattern(peaks, 1), "....");

    // Silence: every cell is at the lowest level and both floors lie below it; nothing is a peak.
    TGrid silent(5, LowestLevel);
    // Equal neighbours count as peaks, so a flat grid would be full of them if silence were not
    // rejected separately. The grid still has four frames from the first call, so the five dots
    // expected below also require it to be resized.
    BuildPeakMatrix(silent, std::vector<std::int16_t>(5, LowestLevel), LowestLevel - 6140, -4528, peaks);
    for (int b = 0; b < Bands; ++b)
        ASSERT_EQ(Pattern(peaks, b), ".....");
}

TEST(EuclidStages, OnsetMatrixAddsRisingNeighbours)
{
    TGrid levels(3, 0);
    levels.At(1, 20) = 1000;
    levels.At(1, 21) = 500;
    levels.At(1, 19) = -500;
    levels.At(2, 20) = 0;
    TGrid onsets;
    BuildOnsetMatrix(levels, onsets);
    EXPECT_EQ(onsets.At(0, 20), 0);
    // A rise counts 0.6 of its size: 1000 gives 600, and the rising neighbour 21 adds its 300.
    // Band 19 falls, so it adds nothing here, and it takes nothing from band 20 either and stays
    // at -300.
    EXPECT_EQ(onsets.At(1, 20), 600 + 300);
    EXPECT_EQ(onsets.At(1, 21), 300 + 600);
    EXPECT_EQ(onsets.At(1, 19), -300);
    EXPECT_EQ(onsets.At(2, 20), -600);
}

TEST(EuclidStages, BridgingAndShortRunRemoval)
{
    struct Case {
        std::string before;
        bool bridging;
        std::string after;
    };
    const Case cases[] = {
        {"..xxx.......", true, "............"}, // three frames, nothing ahead: gone
        {"..xxxx......", true, "..xxxx......"}, // four frames stay
        {"..xxxx.xxxx.", true, "..xxxxxxxxx."}, // gaps of one frame are filled
        {"..xxxx..xxxx", true, "..xxxxxxxxxx"},
        {"..xxxx...xxxx.", true, "..xxxx...xxxx."}, // three frames are not
        {"..xx.xx.......", false, ".............."},
        {"xxx.........", true, "xxx........."}, // a run from the first frame has no empty frame before it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        const int n = int(c.before.size());
        TGrid levels(n, 7);
        TGrid peaks(n, Empty);
        SetPattern(peaks, 40, c.before);
        // With both frame counts at 3, gaps of one and two frames are closed and a gap of three is
        // not. In the case without bridging, the two runs of two frames are judged separately and
        // both go, although joined they would have been long enough.
        BridgeAndPrune(peaks, levels, 3, 3, c.bridging);
        EXPECT_EQ(Pattern(peaks, 40), c.after);
    }
    // Filled gap cells take the band's levels.
    TGrid levels(8, 7);
    TGrid peaks(8, Empty);
    SetPattern(peaks, 40, ".xxxx.xx");
    BridgeAndPrune(peaks, levels, 3, 3, true);
    // The pattern's own cells hold 100 and the level grid holds 7, so a 7 in the gap shows where
    // the filled value came from.
    EXPECT_EQ(peaks.At(5, 40), 7);
}

TEST(EuclidStages, OnsetBackSearchMovesTheBeginningToTheStrongestOnset)
{
    TGrid levels(10, 5);
    TGrid onsets(10, 0);
    TGrid peaks(10, Empty);
    // Band 10 (window 8 samples: up to two frames back), band 60 (window 0: one frame back).
    for (int band : {10, 60}) {
        SetPattern(peaks, band, ".....xxxx.");
        onsets.At(5, band) = 100;
        onsets.At(4, band) = 300;
        onsets.At(3, band) = 300; // equal onsets: the later frame wins
        onsets.At(2, band) = 900; // out of reach
    }
    SearchOnsetsBack(peaks, levels, onsets, 0.12);
    EXPECT_EQ(Pattern(peaks, 10), "....xxxxx.");
    EXPECT_EQ(Pattern(peaks, 60), "....xxxxx.");
    // The added cell takes its value from the level grid, 5, not from the run's 100.
    EXPECT_EQ(peaks.At(4, 10), 5);

    onsets.At(3, 10) = 400;
    // The search above already moved this run, so the pattern is set again to make it begin in
    // frame 5. Then the 400 in frame 3 beats the 300 in frame 4, and band 10 goes back two frames.
    SetPattern(peaks, 10, ".....xxxx.");
    SearchOnsetsBack(peaks, levels, onsets, 0.12);
    EXPECT_EQ(Pattern(peaks, 10), "...xxxxxx.");
    // Frame 3 is now the stronger one for band 60 too, but it lies two frames back and this band
    // reaches one, so the beginning stops at frame 4.
    onsets.At(3, 60) = 400;
    SetPattern(peaks, 60, ".....xxxx.");
    SearchOnsetsBack(peaks, levels, onsets, 0.12);
    EXPECT_EQ(Pattern(peaks, 60), "....xxxxx.");
}

// The re-attack split exactly as the method states it: every run beginning scans the rest of the band.
void SplitReattacksLiterally(TGrid& peaks, const TGrid& onsets, double threshold)
{
    const int n = peaks.FrameCount();
    // With an empty frame i = 4, k starts at 6, so the first cell that can be emptied is 5, the
    // run's own first frame. The scan does not stop at gaps. Because k rises, frame k is tested
    // before k + 1 can empty it: strong onsets in frames 6 and 7 empty both 5 and 6.
    for (int i = 0; i + 1 < n; ++i)
        for (int b = 0; b < Bands; ++b)
            if (peaks.At(i, b) == Empty && peaks.At(i + 1, b) != Empty)
                for (int k = i + 2; k < n; ++k)
                    if (peaks.At(k, b) != Empty && onsets.At(k, b) > threshold)
                        peaks.At(k - 1, b) = Empty;
}

TEST(EuclidStages, ReattackSplitInOnePassEqualsTheLiteralForm)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 40; ++trial) {
        const int n = 3 + int(rng() % 120);
        TGrid peaks(n, Empty);
        TGrid onsets(n, 0);
        // Between one and nine cells in ten are filled, so the trials range from scattered single
        // frames to long runs.
        const unsigned density = 1 + rng() % 9;
        for (int b = 0; b < Bands; ++b)
            for (int i = 0; i < n; ++i) {
                if (rng() % 10 < density)
                    peaks.At(i, b) = std::int16_t(rng() % 3000);
                // Onsets run from -400 to 999, which puts roughly two in seven above the threshold
                // of 600. The cast to int comes before the subtraction, as an unsigned value would
                // wrap below zero.
                onsets.At(i, b) = std::int16_t(int(rng() % 1400) - 400);
            }
        // Both forms work in place, so the copy must be taken before either runs.
        TGrid literal = peaks;
        SplitReattacksLiterally(literal, onsets, 600);
        SplitReattacks(peaks, onsets, 600);
        ASSERT_TRUE(peaks == literal) << "trial " << trial;
    }
}

TEST(EuclidStages, RunsBecomePeaksFrameByFrame)
{
    TGrid peaks(12, Empty);
    SetPattern(peaks, 30, "..xxx.......");
    SetPattern(peaks, 20, "...xx.......");
    SetPattern(peaks, 5, "xxxx........"); // starts in frame 0: no peak
    SetPattern(peaks, 6, "......xxxxxx"); // never ends: no peak
    peaks.At(3, 30) = 250;
    TPeaks out;
    RunsToPeaks(peaks, out);
    // Bands 5 and 6 yield nothing, because a peak needs both an empty-to-filled and a
    // filled-to-empty step inside the grid.
    ASSERT_EQ(out.size(), 2u);
    auto it = out.begin();
    EXPECT_EQ(it->second.Peak.band, 30);
    // A frame is 220.5 samples and fractions are cut: frame 2 gives 441, and the first empty frame
    // 5 gives 1102.5, so 1102. Peaks are ordered by begin, which puts band 30 before band 20.
    EXPECT_EQ(it->second.Peak.begin, 441);
    EXPECT_EQ(it->second.Peak.end, 1102);
    // The peak takes the highest level in its run, here the 250 of frame 3 between cells of 100.
    EXPECT_EQ(it->second.Peak.level, 250);
    ++it;
    EXPECT_EQ(it->second.Peak.band, 20);
    EXPECT_EQ(it->second.Peak.begin, 661);
    EXPECT_EQ(it->second.Peak.end, 1102);
}

std::vector<int> BandsOf(const TPeaks& peaks)
{
    std::vector<int> out;
    for (const auto& [key, record] : peaks)
        out.push_back(record.Peak.band);
    return out;
}

TEST(EuclidStages, AnOctaveUnderALouderPeakIsAnOvertone)
{
    for (auto [h, kept] : {std::pair{60, false}, {0, true}}) {
        const TParameters p = MakeParameters(50, h, 60);
        TPeaks peaks;
        peaks.Insert(MakePeak(0, 10000, 20, 3000)); // fundamental
        peaks.Insert(MakePeak(0, 10000, 39, 2000)); // its twelfth: support for 20
        peaks.Insert(MakePeak(0, 10000, 32, 2500)); // the octave, supported by 51
        peaks.Insert(MakePeak(0, 10000, 51, 1000));
        peaks.Insert(MakePeak(0, 10000, 70, 500)); // support for 51
        // Band 32 lies 12 above the louder band 20 and overlaps it fully, so its overtone share is
        // 1.0. That is over the limit of 0.45 at H 60, while H 0 allows it.
        FilterHarmonics(peaks, p.supportMin, p.overtoneMax);
        const std::vector<int> bands = BandsOf(peaks);
        EXPECT_EQ(std::count(bands.begin(), bands.end(), 32), kept ? 1 : 0) << "H " << h;
        // Band 20 stays although its supporter 39 is dropped at H 60: shares are summed for the
        // whole set before any peak is erased.
        EXPECT_EQ(std::count(bands.begin(), bands.end(), 20), 1);
    }
}

TEST(EuclidStages, SupportIsTheOverlappingShareOfPeaksAFifthAndTwoOctavesAbove)
{
    // Band 30 is supported over a tenth of its length: enough at S 100 (minimum 0), not at S 50.
    for (auto [s, kept] : {std::pair{100, true}, {50, false}}) {
        const TParameters p = MakeParameters(s, 60, 60);
        TPeaks peaks;
        peaks.Insert(MakePeak(0, 10000, 30, 3000));
        // Band 54 is 24 above band 30 and overlaps it from 9000 to 10000, so the support is 1000 /
        // 10000 = 0.1, below the 0.2 needed at S 50.
        peaks.Insert(MakePeak(9000, 20000, 54, 100));
        FilterHarmonics(peaks, p.supportMin, p.overtoneMax);
        const std::vector<int> bands = BandsOf(peaks);
        EXPECT_EQ(std::count(bands.begin(), bands.end(), 30), kept ? 1 : 0) << "S " << s;
    }
}

TEST(EuclidStages, TailTrimEndsAPeakBeforeTheLatestCloseBeginning)
{
    TPeaks peaks;
    peaks.Insert(MakePeak(0, 10000, 10, 0));
    peaks.Insert(MakePeak(9000, 12000, 20, 0)); // 1000 before the end: not close enough
    peaks.Insert(MakePeak(9500, 12000, 30, 0)); // 500 before the end: trims
    peaks.Insert(MakePeak(0, 5000, 40, 0));     // same begin, untouched
    // The time becomes int(0.031 * 22050) = 683 samples. Band 30 begins 500 before the end of band
    // 10, so that peak now ends at 9499.
    TrimTails(peaks, 0.031);
    std::map<int, std::pair<int, int>> byBand;
    for (const auto& [key, record] : peaks)
        byBand[record.Peak.band] = {record.Peak.begin, record.Peak.end};
    EXPECT_EQ(byBand[10], (std::pair{0, 9499}));
    // Band 30 also begins inside this peak, but 2500 samples before its end.
    EXPECT_EQ(byBand[20], (std::pair{9000, 12000}));
    EXPECT_EQ(byBand[40], (std::pair{0, 5000}));
    EXPECT_EQ(BandsOf(peaks).front(), 40); // the trimmed peak moved behind the other with its begin
}

TEST(EuclidStages, NoteLevelsVoicesAndNotes)
{
    halgdat settings;
    TPeaks peaks;
    peaks.Insert(MakePeak(0, 10000, 10, 5000));
    peaks.Insert(MakePeak(100, 10000, 20, 5100)); // louder: voice 1
    peaks.Insert(MakePeak(20000, 21000, 30, 100));
    std::int16_t offsets[Bands] = {};
    offsets[29] = -693;
    // Note levels are measured from the loudest peak, so 5100 becomes 0 and 5000 becomes -100. A
    // range of 0 leaves the differences unscaled.
    SetNoteLevels(peaks, offsets, 0);
    DropShortPeaks(peaks, 40);
    ASSERT_EQ(peaks.size(), 3u);
    // The limit is in milliseconds. Band 30 lasts 1000 samples, more than the 882 of 40 ms but
    // less than the 1014 of 46 ms.
    DropShortPeaks(peaks, 46); // 1014 samples
    ASSERT_EQ(peaks.size(), 2u);
    AssignVoices(peaks);
    std::map<int, std::pair<int, int>> byBand; // band -> note level, voice
    for (const auto& [key, record] : peaks)
        byBand[record.Peak.band] = {record.Peak.noteLevel, record.Peak.voice};
    EXPECT_EQ(byBand[20], (std::pair{0, 1}));
    EXPECT_EQ(byBand[10], (std::pair{-100, 2}));

    TNotes notes;
    MakeNotes(peaks, settings, notes);
    TNoteArray all;
    notes.GetAllNotes(all);
    ASSERT_EQ(all.size(), 2u);
    // Notes come in order of begin, so band 10 is first. Pitch is the band less one, and the track
    // is the voice.
    EXPECT_EQ(all[0]->GetPitch(), 9);
    EXPECT_EQ(all[0]->GetTrack(), 2);
    EXPECT_EQ(all[0]->GetVelocity(), 123);
    EXPECT_EQ(all[1]->GetPitch(), 19);
    EXPECT_EQ(all[1]->GetTrack(), 1);
    EXPECT_EQ(all[1]->Channel, 1);
    EXPECT_EQ(all[1]->Patch, settings.NotesMusicPatch.GetValue());

    settings.NotesPeakPolyphony.SetValue(1);
    TNotes polyphonyOne;
    MakeNotes(peaks, settings, polyphonyOne);
    // A polyphony of 1 leaves out the peak with voice 2.
    ASSERT_EQ(polyphonyOne.GetNoteCount(), 1u);

    // The limit is raised again so that both voices pass and the single-track switch alone decides
    // the result.
    settings.NotesPeakPolyphony.SetValue(6);
    settings.NotesSingleTrack.SetValue(1);
    TNotes single;
    MakeNotes(peaks, settings, single);
    single.GetAllNotes(all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->GetTrack(), 1);
    EXPECT_EQ(all[1]->GetTrack(), 1);
}

TEST(EuclidStages, VelocityThresholdOfNotes)
{
    // Velocity is held within 0 and 127 at both ends, so a level above 0 still gives 127.
    for (auto [level, velocity] : {std::pair{0, 127}, {-100, 123}, {-2922, 1}, {-2923, 0}, {-9000, 0}, {500, 127}})
        EXPECT_EQ(LevelToVelocity(level), velocity) << level;

    struct Case {
        int noteLevel;
        int minVelocity;
        bool made;
    };
    // Note level 0 gives velocity 127, -100 gives 123, -2922 gives 1; a note needs more than the minimum.
    for (const Case& c : {Case{0, 126, true}, Case{0, 127, false}, Case{-100, 122, true}, Case{-100, 123, false},
                          Case{-2922, 1, false}, Case{-2700, 1, true}}) {
        halgdat settings;
        settings.NotesMinVelocity.SetValue(c.minVelocity);
        TPeaks peaks;
        TPeak p = MakePeak(0, 1000, 10, 0);
        // Note level and voice are set by hand, in place of SetNoteLevels and AssignVoices, so
        // that the velocity threshold alone decides.
        p.noteLevel = c.noteLevel;
        p.voice = 1;
        peaks.Insert(p);
        TNotes notes;
        MakeNotes(peaks, settings, notes);
        EXPECT_EQ(notes.GetNoteCount(), c.made ? 1u : 0u) << c.noteLevel << " " << c.minVelocity;
    }
}

TEST(EuclidStages, VelocityRangeScalesNoteLevels)
{
    TPeaks peaks;
    peaks.Insert(MakePeak(0, 1000, 10, 1000));
    peaks.Insert(MakePeak(0, 1000, 20, 0));
    std::int16_t offsets[Bands] = {};
    SetNoteLevels(peaks, offsets, 8); // factor e
    std::vector<int> levels;
    for (const auto& [key, record] : peaks)
        levels.push_back(record.Peak.noteLevel);
    // The loudest peak stays at 0, and the one 1000 below it moves to -1000 * 2.718, cut to -2718.
    EXPECT_EQ(levels, (std::vector<int>{0, -2718}));
}

} // namespace

namespace {

// Stages 8 and 10 exactly as the method states them, through a search over all overlapping peaks.
void FilterHarmonicsLiterally(TPeaks& peaks, double supportMin, double overtoneMax)
{
    // This pass only adds up shares and the next one erases, so a peak that is about to go still
    // counts for the others. The sums build on the stored values, so the set must not have been
    // filtered before.
    for (auto& [key, record] : peaks) {
        TPeak& p = record.Peak;
        TPeaks found;
        // The peak may find itself here, which does no harm: a band distance of 0 matches no
        // interval below.
        peaks.Collect(found, p.begin, p.end);
        const int len = p.end - p.begin;
        for (const auto& [k, other] : found) {
            const TPeak& q = other.Peak;
            const int ov = std::min(p.end, q.end) - std::max(p.begin, q.begin);
            if (q.band - p.band == 19 || q.band - p.band == 24)
                p.support += double(ov) / len;
            const int down = p.band - q.band;
            // A louder peak an octave below that covers 30% of this one adds 0.3, and one 19 bands
            // below adds 0.21. Several such peaks add up, so the sum can pass 1.
            const double weight = down == 12 ? 1.0 : down == 19 ? 0.7 : down == 24 ? 0.5 : down == 28 ? 0.31 : 0;
            if (q.level > p.level && weight != 0)
                p.overtone += ov * weight / len;
        }
    }
    // Erase returns the next element, so the loop header has no step of its own. Peaks exactly on
    // a limit stay.
    for (auto it = peaks.begin(); it != peaks.end();)
        it = it->second.Peak.support < supportMin || it->second.Peak.overtone > overtoneMax ? peaks.Erase(it)
                                                                                            : std::next(it);
}

void TrimTailsLiterally(TPeaks& peaks, double splitTime)
{
    const int split = int(splitTime * 22050);
    // Replace can move a peak to another place in the set, so the iterators are gathered first and
    // each original peak is handled once.
    std::vector<TPeaks::iterator> order;
    for (auto it = peaks.begin(); it != peaks.end(); ++it)
        order.push_back(it);
    for (TPeaks::iterator it : order) {
        TPeaks found;
        peaks.Collect(found, it->second.Peak.begin, it->second.Peak.end);
        // The end is read afresh for each neighbour, and the last close beginning wins. A peak
        // ending at 10000 with others beginning at 9500 and 9600 is first cut to 9499, then set to
        // 9599, since 9499 - 9600 is below the limit too.
        for (const auto& [k, other] : found) {
            const TPeak& q = other.Peak;
            TPeak p = it->second.Peak;
            if (q.begin > p.begin && p.end - q.begin < split) {
                p.end = q.begin - 1;
                it = peaks.Replace(it, p);
            }
        }
    }
}

// The shares are compared as exact doubles, so the fast filter must reach the same rounding as the
// literal one, not just close values.
struct TPeakSnapshot {
    std::int32_t begin, end, band, level;
    double overtone, support;
    bool operator==(const TPeakSnapshot&) const = default;
};

std::vector<TPeakSnapshot> Snapshot(const TPeaks& peaks)
{
    std::vector<TPeakSnapshot> out;
    for (const auto& [key, record] : peaks) {
        const TPeak& p = record.Peak;
        out.push_back({p.begin, p.end, p.band, p.level, p.overtone, p.support});
    }
    return out;
}

// Random runs over 60 seconds, a few bands apart, as stage 7 would make them.
void RandomPeaks(std::mt19937& rng, TPeaks& peaks)
{
    const int n = 6000;
    TGrid grid(n, Empty);
    for (int b = FirstPeakBand; b <= LastPeakBand; ++b) {
        if (rng() % 3 == 0)
            continue;
        // Runs start after frame 0 and stop before the last frame, so that each has the empty
        // cells RunsToPeaks needs on both sides.
        for (int i = 1; i + 1 < n;) {
            i += 1 + int(rng() % 200);
            const int length = 1 + int(rng() % (rng() % 10 == 0 ? 2000 : 60));
            for (int j = i; j < std::min(i + length, n - 1); ++j)
                grid.At(j, b) = std::int16_t(rng() % 4000);
            // This step and the one at the top of the loop leave at least two empty frames between
            // runs, so that they do not merge.
            i += length + 1;
        }
    }
    RunsToPeaks(grid, peaks);
}

} // namespace

void CopyPeaks(const TPeaks& from, TPeaks& to)
{
    // The two sets must be different objects, because clearing the target would otherwise empty
    // the source as well.
    to.Clear();
    for (const auto& [key, record] : from)
        to.Insert(record.Peak);
}

TEST(EuclidStages, HarmonicFilterAndTailTrimEqualTheirLiteralForms)
{
    std::mt19937 rng(21);
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(trial);
        TPeaks fast, literal;
        RandomPeaks(rng, fast);
        ASSERT_GT(fast.size(), 1000u);
        CopyPeaks(fast, literal);
        const std::size_t before = fast.size();
        const double overtoneMax = 0.3 + 0.2 * trial;
        FilterHarmonics(fast, 0.1, overtoneMax);
        FilterHarmonicsLiterally(literal, 0.1, overtoneMax);
        ASSERT_TRUE(Snapshot(fast) == Snapshot(literal));
        // These two checks make sure the filter removed some peaks but not all, so that the
        // equality above means something.
        EXPECT_LT(fast.size(), before);
        EXPECT_GT(fast.size(), 0u);

        // The reference starts again from the filtered set, so both trims get the same peaks,
        // shares included.
        CopyPeaks(fast, literal);
        const double split = 0.031 + 0.05 * trial;
        TrimTails(fast, split);
        TrimTailsLiterally(literal, split);
        ASSERT_TRUE(Snapshot(fast) == Snapshot(literal));
    }
}
