/*
 * Runs drum recognition on synthetic bursts and silence and checks the notes that come back, then
 * checks the scoring, merging and centroid functions alone. The fixture cases select method 9 in
 * their constructor, pass audio and settings to the inherited Recognize and read the inherited
 * matrix after it. The stage cases call the drums functions directly with hand-made flags, hits
 * and samples.
 */
#include "recognition/DrumRecognizer.h"

#include "audio/Hwav.h"
#include "model/Notes.h"
#include "model/SpectralMatrix.h"
#include "recognition/Features.h"
#include "tests/recognition/RecognitionRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace zarn;

namespace {

class DrumTest : public test::RecognitionRunTest {
protected:
    DrumTest() { Method = 9; }
};

TEST_F(DrumTest, LowAndHighBurstsBecomeKicksAndHiHatsOnChannelTen)
{
    // Stored pitches lie 24 below the MIDI number, so 36 is stored as 12 and 42 as 18.
    for (auto [low, midi] : {std::pair{true, 36}, {false, 42}}) {
        SCOPED_TRACE(midi);
        halgdat settings;
        const TNoteArray all = Recognize(synth::DrumBursts(3.0, 0.5, low), settings);
        ASSERT_EQ(all.size(), 6u); // hits at 0.1, 0.6 ... 2.6 s
        for (std::size_t i = 0; i < all.size(); ++i) {
            const TNote* note = all[i];
            EXPECT_EQ(note->GetPitch() + 24, midi);
            EXPECT_EQ(note->Channel, 10);
            EXPECT_EQ(note->GetTrack(), 1);
            EXPECT_EQ(note->Patch, 1);
            EXPECT_EQ(note->GetEnd() - note->GetBegin(), 3307u);
            // The tolerance is three bars of 154.35 samples, about 463.
            EXPECT_NEAR(note->GetBegin(), (0.1 + 0.5 * double(i)) * synth::Rate, 3 * 154.35);
        }
        EXPECT_EQ(matrix->NoteCount, 84);
        EXPECT_EQ(matrix->BarLength, 154.35);
        EXPECT_EQ(matrix->BarCount, int(3.0 * synth::Rate / 154.35 + 0.5));
    }
}

TEST_F(DrumTest, VelocitySwitchesAndInstruments)
{
    halgdat settings;
    settings.PitchDrumsDiffVelocity.SetValue(0);
    settings.PitchDrumsDiffInstruments.SetValue(0);
    TNoteArray all = Recognize(synth::DrumBursts(2.0, 0.5, false), settings);
    ASSERT_FALSE(all.empty());
    for (const TNote* note : all) {
        EXPECT_EQ(note->Level, -162); // velocity 120
        EXPECT_EQ(note->GetPitch() + 24, 38);
    }
    // Both switches are still off, so the bursts that gave pitch 38 above now depend on
    // DrumsMedium.
    settings.DrumsMedium.Detect.SetValue(0);
    EXPECT_TRUE(Recognize(synth::DrumBursts(2.0, 0.5, false), settings).empty());
}

TEST_F(DrumTest, SilenceAndTooShortSelections)
{
    halgdat settings;
    EXPECT_TRUE(Recognize(synth::Silence(1.0), settings).empty());
    // With the rounding of BarCount above, 77 samples give 77 / 154.35 + 0.5 = 0.999, so no bar,
    // while 78 give 1.005, one bar and enough to run.
    EXPECT_EQ(test::FailureText([&] { Recognize(synth::Silence(77.0 / synth::Rate), settings); }),
              "Selected audio is too short");
    EXPECT_EQ(Recognize(synth::Silence(78.0 / synth::Rate), settings).size(), 0u);
}

TEST(DrumStages, ScoreTable)
{
    const auto score = [](int from, int to) {
        bool active[drums::Bands] = {};
        for (int j = from; j <= to; ++j)
            active[j] = true;
        return drums::HitScore(active);
    };
    EXPECT_EQ(score(40, 59), 5940); // 20 * 3 * (40 + 59): below 8000
    EXPECT_GT(score(30, 79), 8000);
    EXPECT_EQ(score(5, 8), 0);
    // The end bands 90 and 95 enter as 102 and 107, so the result is 24 * 209 = 5016.
    EXPECT_EQ(score(90, 95), 6 * 4 * (102 + 107));
    EXPECT_EQ(score(95, 95), 1 * 1 * (107 + 107));
    bool two[drums::Bands] = {};
    two[20] = two[21] = two[30] = true;
    // The gap after band 21 makes two runs, scored apart and added: 164 + 60 = 224.
    EXPECT_EQ(drums::HitScore(two), 2 * 2 * (20 + 21) + 1 * 1 * (30 + 30));
    EXPECT_EQ(drums::BandWeight(84), 96);
    EXPECT_EQ(drums::BandWeight(73), 74);
}

TEST(DrumStages, MergingKeepsTheStrongestHitOfEachGroup)
{
    TDrumHitMap hits;
    const auto add = [&hits](int time, int score) { hits[time] = TDrumInfo{time, score, 1, 0, 0}; };
    add(1000, 9000);
    add(2000, 9500); // 1000 after: joins, and is the better one
    add(3400, 9000); // 1400 after the best: joins
    add(4900, 8000); // 1500 after the best: starts a group
    add(10000, 8000);
    const TDrumHitMap merged = drums::MergeHits(hits);
    std::vector<int> times;
    for (const auto& [time, hit] : merged)
        times.push_back(time);
    // Had 4900 joined the first group, its score of 8000 would have lost to 9500 and it would be
    // missing here.
    EXPECT_EQ(times, (std::vector<int>{2000, 4900, 10000}));
    EXPECT_TRUE(drums::MergeHits({}).empty());
}

TEST(DrumStages, CentroidOfASineAndOfSilence)
{
    std::vector<int> samples(drums::WindowLength);
    for (int n = 0; n < drums::WindowLength; ++n)
        samples[std::size_t(n)] = int(10000 * std::sin(2 * std::numbers::pi * 1000.0 * n / 22050));
    EXPECT_NEAR(drums::SpectralCentroid(samples), 1000.0, 10.0);
    std::fill(samples.begin(), samples.end(), 0);
    // Silence has no magnitude to divide by, so the result must be an exact 0 and not NaN.
    EXPECT_EQ(drums::SpectralCentroid(samples), 0.0);
}

} // namespace
