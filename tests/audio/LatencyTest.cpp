/*
 * Covers the measurement of output latency from a user's tapping and the clock that applies it.
 * Tap positions become offsets from a beat, ComputeLatency drops the outliers and judges the rest,
 * and the clock shifts its time by the difference between the MIDI and wave latencies. The click
 * notes and the tapping sound are checked as well.
 */
#include "audio/Latency.h"

#include "foundation/GenData.h"
#include "model/Notes.h"
#include "tests/support/TestSupport.h"

#include <optional>

using namespace zarn::test;

namespace {

TEST(LatencyTaps, OffsetsFromTheNearestBeat)
{
    struct TCase {
        unsigned Position;
        std::optional<int> Offset;
    };
    // Beats lie 700 apart, and a tap belongs to a beat from 250 before it to 449 after it: 1849 is
    // 449 after 700 + 700, while 1850 is 250 before 2100. Taps before 450 precede the first beat's
    // range and have no offset.
    for (const TCase& c : {TCase{0, std::nullopt}, TCase{449, std::nullopt}, TCase{450, -250}, TCase{700, 0},
                           TCase{1400, 0}, TCase{1849, 449}, TCase{1850, -250}, TCase{2130, 30}})
        EXPECT_EQ(LatencyTapOffset(c.Position), c.Offset) << c.Position;
}

TEST(LatencyTaps, JudgesTheTapping)
{
    // Fifteen taps are one too few, however even they are.
    const auto fifteen = ComputeLatency(std::vector<int>(15, 30));
    EXPECT_FALSE(fifteen.Ok);

    const auto even = ComputeLatency(std::vector<int>(16, 30));
    EXPECT_TRUE(even.Ok);
    EXPECT_EQ(even.Mean, 30);
    EXPECT_EQ(even.Spread, 0);
    EXPECT_EQ(even.Latency(), 30);

    EXPECT_FALSE(ComputeLatency(std::vector<int>(16, 0)).Ok); // even, but no latency
    EXPECT_FALSE(ComputeLatency(std::vector<int>(16, -20)).Ok);

    // The five farthest taps are dropped; 35.9 ms is returned as 35.
    std::vector<int> taps(18, 36);
    // Of these 25 taps 20 remain: 18 * 36 + 2 * 35 = 718, and 718 / 20 = 35.9.
    taps.insert(taps.end(), {35, 35, 200, -200, 400, 300, -250});
    const auto trimmed = ComputeLatency(taps);
    EXPECT_TRUE(trimmed.Ok);
    EXPECT_DOUBLE_EQ(trimmed.Mean, 35.9);
    EXPECT_EQ(trimmed.Latency(), 35);

    // Uneven: alternating 0 and 120 ms leaves a deviation of 60 ms over 16 remaining taps.
    std::vector<int> uneven;
    for (int i = 0; i < 21; ++i)
        uneven.push_back(i % 2 ? 120 : 0);
    const auto wide = ComputeLatency(uneven);
    EXPECT_FALSE(wide.Ok);
    EXPECT_GE(wide.Spread, 169);
}

TEST(LatencyTaps, TapKeys)
{
    for (int key : {32, 65, 90, 96, 113, 135, 186, 192, 219, 223})
        EXPECT_TRUE(IsLatencyTapKey(key)) << key;
    // Several rejected keys are direct neighbours of accepted ones, such as 91 after 90 and 185
    // before 186, which pins the ends of the ranges.
    for (int key : {8, 13, 16, 27, 31, 91, 92, 93, 95, 112, 136, 185, 193, 218, 224})
        EXPECT_FALSE(IsLatencyTapKey(key)) << key;
}

TEST(LatencyClicks, TwentyBeatsAndASilentTail)
{
    const TPtr<TNotes> notes = MakeLatencyClickNotes();
    TNoteArray all;
    notes->GetAllNotes(all);
    ASSERT_EQ(all.size(), 21u);
    // Notes begin at multiples of 15435: the 20th at 20 * 15435 = 308700 and the silent one a
    // further beat later.
    EXPECT_EQ(all[0]->GetBegin(), 15435u);
    EXPECT_EQ(all[19]->GetBegin(), 308700u);
    EXPECT_EQ(all[20]->GetBegin(), 324135u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->GetDuration(), 1543u);
        EXPECT_EQ(all[i]->GetPitch(), 51);
        EXPECT_EQ(all[i]->Channel, 10);
        EXPECT_EQ(all[i]->GetTrack(), 1);
        EXPECT_EQ(all[i]->Flags, 0xC0000000u);
        EXPECT_EQ(all[i]->GetVelocity(), i < 20 ? 77 : 0);
    }
}

class TFakeClock : public TLatencyTimeManager {
public:
    // Time stands still until a test sets this field.
    unsigned Raw = 1000;
    unsigned GetRawTime() override { return Raw; }
};

TEST(LatencyClock, LeadsOrLagsByTheDifferenceOfTheLatencies)
{
    zGenData* options = GetGenData();
    // The options are shared with other tests, so they are copied and put back at the end. An
    // ASSERT in between would return before that.
    const zGenData saved = *options;
    TFakeClock clock;

    options->MIDILatency = 80;
    options->WaveLatency = 30;
    // 80 - 30 = 50 ahead: a raw 1200 reads as 1250, while Start still returns the unshifted
    // reading.
    EXPECT_EQ(clock.UpdateLatency(), 50);
    EXPECT_EQ(clock.Start(), 1000u);
    clock.Raw = 1200;
    EXPECT_EQ(clock.GetTime(), 1250u);

    options->MIDILatency = 30;
    options->WaveLatency = 80;
    clock.Raw = 5000;
    EXPECT_EQ(clock.Start(), 5000u);
    EXPECT_EQ(clock.GetLag(), 50);
    // With a lag of 50 this would read 4999, before the start; the clock does not run backwards.
    clock.Raw = 5049;
    EXPECT_EQ(clock.GetTime(), 5000u); // held at the start reading
    clock.Raw = 5050;
    EXPECT_EQ(clock.GetTime(), 5000u);
    clock.Raw = 5300;
    EXPECT_EQ(clock.GetTime(), 5250u);

    *options = saved;
}

TEST(TappingFile, TheShippedClickTrackIsOurs)
{
    // data/tapping.wav is what bench/tools/maketapping writes.
    TempDir tmp;
    const std::string path = tmp.file("tapping.wav");
    ASSERT_TRUE(WriteTappingFile(path));
    // Compared byte for byte, so a change to the writer also needs a newly written
    // data/tapping.wav.
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(std::string(ZARN_SOURCE_DIR) + "/data/tapping.wav"));
    EXPECT_EQ(ReadFileBytes(path).size(), 46u + TappingRate * 15);
}

} // namespace
