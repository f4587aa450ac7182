// The audio window's logic without a window: the overview builder on a fake source, the lane
// strokes, the selection rules and the play flags.
#include "app/WaveOverview.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace WaveWindow;

// A source whose sample at position p in mode m is value(p, m); records every request.
class TFakeSource : public IOverviewSource {
public:
    // The length is only a number, so ten minutes of audio cost no memory. The samples are
    // computed on request in GetSamples.
    TFakeSource(int length, int channels) : Length(length), Channels(channels) {}
    int GetLength() override { return Length; }
    int GetChannelCount() override { return Channels; }
    // Mode keeps the last mode set and Modes the whole order, so a test can check both the
    // switching and the mode the source is left in.
    void SetChannelMode(unsigned char mode) override
    {
        Mode = mode;
        Modes.push_back(mode);
    }
    // Positions outside 0 .. Length - 1 come back as 0 instead of failing. The request is recorded
    // as asked, before any such cut.
    void GetSamples(std::vector<int>& out, int start, int count) override
    {
        Requests.push_back({start, count, Mode});
        out.assign(count, 0);
        for (int i = 0; i < count; ++i)
            if (start + i >= 0 && start + i < Length)
                out[i] = Value(start + i, Mode);
    }
    // A sawtooth from -500 to 499 that repeats every 1000 samples. Mode 1 negates it, so a swapped
    // channel shows: position 4 is -496 in mode 0 and 496 in mode 1. Any mode other than 1 gives
    // the plain values.
    int Value(int p, int mode) const { return mode == 1 ? -((p % 1000) - 500) : (p % 1000) - 500; }

    struct TRequest {
        int Start, Count, Mode;
    };
    int Length, Channels;
    int Mode = 2;
    std::vector<unsigned char> Modes;
    std::vector<TRequest> Requests;
};

TEST(WaveOverview, ColumnsAndSamplesPerColumnFollowTheLength)
{
    // 4000 samples are fewer than the 5000 columns, yet a column still reads one sample. 1000000 /
    // 5000 gives 200, while 13230000 / 5000 = 2646 is held at 441.
    EXPECT_EQ(SamplesPerColumn(4000), 1);
    EXPECT_EQ(SamplesPerColumn(13230000), 441);
    EXPECT_EQ(SamplesPerColumn(1000000), 200);

    TFakeSource tenMinutes(13230000, 1);
    TWaveOverview overview;
    std::atomic<int> progress{0};
    BuildOverview(tenMinutes, overview, progress, {});
    ASSERT_EQ(tenMinutes.Requests.size(), 5000u);
    for (int i : {0, 1, 2, 4999}) {
        // Columns start 2646 samples apart but read only the first 441 of them, so the cost of a
        // long file stays bounded and the rest of each stretch does not reach the overview.
        EXPECT_EQ(tenMinutes.Requests[i].Start, 2646 * i);
        EXPECT_EQ(tenMinutes.Requests[i].Count, 441);
    }
    EXPECT_EQ(overview.Paint, TWaveOverview::PaintMono);
    EXPECT_TRUE(overview.Max2.empty());
    // A completed build leaves 99 here, not 100, so nothing may wait for 100 as the sign of the
    // end.
    EXPECT_EQ(progress.load(), 99);
}

TEST(WaveOverview, ColumnsHoldMaximumAndMinimumWithTheOffset)
{
    // 5000 * 300 samples: column i reads 300 samples from 300 i.
    TFakeSource source(1500000, 1);
    TWaveOverview overview;
    std::atomic<int> progress{0};
    BuildOverview(source, overview, progress, {});
    for (int i : {0, 3, 4999}) {
        // The extremes start at the opposite ends of the 16-bit range, so the first sample
        // replaces both.
        int high = -32768, low = 32767;
        for (int p = 300 * i; p < 300 * i + 300; ++p) {
            high = std::max(high, source.Value(p, 2));
            low = std::min(low, source.Value(p, 2));
        }
        // Stored values are shifted by 32768, which maps -32768 .. 32767 to 0 .. 65535. Column 3
        // covers samples 900 .. 1199, where the sawtooth wraps: its maximum 499 is stored as 33267
        // and its minimum -500 as 32268.
        EXPECT_EQ(overview.Max1[i], high + 32768) << i;
        EXPECT_EQ(overview.Min1[i], low + 32768) << i;
    }
}

TEST(WaveOverview, StereoReadsLeftThenRightPerColumnAndLeavesRight)
{
    TFakeSource source(20000, 2);
    TWaveOverview overview;
    std::atomic<int> progress{0};
    BuildOverview(source, overview, progress, {});
    ASSERT_EQ(source.Modes.size(), 10000u);
    // Two mode switches for each of the 5000 columns: even entries are mode 0, odd ones mode 1.
    for (size_t i = 0; i < source.Modes.size(); ++i)
        ASSERT_EQ(source.Modes[i], i % 2) << i;
    // The builder does not put the earlier mode back. Whoever reads the source next has to set the
    // mode it needs.
    EXPECT_EQ(source.Mode, 1);
    EXPECT_EQ(overview.Paint, TWaveOverview::PaintStereo);
    ASSERT_EQ(overview.Max2.size(), 5000u);
    // Column 1 reads samples 4 .. 7: left -496 .. -493, right 493 .. 496.
    EXPECT_EQ(overview.Max1[1], -493 + 32768);
    // The right channel is the left one negated, so its minimum comes from sample 7, where the
    // left has its maximum.
    EXPECT_EQ(overview.Min2[1], 493 + 32768);
}

TEST(WaveOverview, CancelLeavesTheUnbuiltColumnsFlatAndThePaintRoutineChosen)
{
    TFakeSource source(100000, 2);
    TWaveOverview overview;
    std::atomic<int> progress{0};
    int columns = 0;
    EXPECT_THROW(BuildOverview(source, overview, progress,
                               [&] {
                                   // The callback runs after a column is stored: its hundredth
                                   // call throws with columns 0 .. 99 built. An exception is the
                                   // way to cancel, and it passes through BuildOverview to the
                                   // caller.
                                   if (++columns == 100)
                                       throw std::runtime_error("cancelled");
                               }),
                 std::runtime_error);
    // The paint routine is chosen before the columns are read, so a cancelled overview can still
    // be drawn, with flat lines for the remainder.
    EXPECT_EQ(overview.Paint, TWaveOverview::PaintStereo);
    EXPECT_NE(overview.Max1[99], Silence);
    for (int i : {100, 2500, 4999}) {
        EXPECT_EQ(overview.Max1[i], Silence);
        EXPECT_EQ(overview.Min1[i], Silence);
        EXPECT_EQ(overview.Max2[i], Silence);
        EXPECT_EQ(overview.Min2[i], Silence);
    }
}

TEST(WaveOverview, LaneStrokesMergeColumnsAndFollowTheClip)
{
    // Two columns of one stroke carry the extremes, the maximum in column 7 and the minimum in
    // column 9, so a stroke that looked at its first column only would come out flat.
    std::vector<int> mx(Columns, Silence), mn(Columns, Silence);
    mx[7] = 65535;
    mn[9] = 0;
    // 500 pixels: 10 columns per stroke; the first stroke spans the extremes of columns 0 .. 9.
    TLane lane = PlanLane(mx, mn, 500, 100, 1, 0, 0, 500);
    EXPECT_EQ(lane.Q, 10);
    ASSERT_EQ(lane.Strokes.size(), 500u);
    EXPECT_EQ(lane.Strokes[0].X, 0);
    // In a height of 100 the value 65535 gives 99 and 0 gives 0, so a full-scale stroke stays
    // within rows 0 .. 99. Silence falls on 50.
    EXPECT_EQ(lane.Strokes[0].Y1, 99);
    EXPECT_EQ(lane.Strokes[0].Y2, 0);
    EXPECT_EQ(lane.Strokes[1].Y1, 50);
    EXPECT_EQ(lane.CentreY, 50);

    // Lower lane of a stereo box: offset -(H / 2).
    lane = PlanLane(mx, mn, 500, 100, 2, -50, 100, 150);
    EXPECT_EQ(lane.C0, 1000);
    EXPECT_EQ(lane.C1, 1501);
    // Positions count from the left edge of the box, not of the clip. Each lane is 50 high with
    // its middle at 25, and the offset of -50 moves that to 75.
    EXPECT_EQ(lane.Strokes.front().X, 100);
    EXPECT_EQ(lane.Strokes.front().Y1, 75);
    EXPECT_EQ(lane.CentreY, 75);

    // Wider than 5000 pixels: one column per stroke.
    lane = PlanLane(mx, mn, 6000, 100, 1, 0, 0, 6000);
    // 5000 / 6000 would be 0 in whole numbers, so one column is the least a stroke takes. Column 7
    // then lands on 7 * 6000 / 5000 = 8.4, cut to 8.
    EXPECT_EQ(lane.Q, 1);
    EXPECT_EQ(lane.Strokes.size(), 5000u);
    EXPECT_EQ(lane.Strokes[7].X, 8);
}

TEST(WaveSelection, SetSelectionIgnoresEmptyAndNegativeRangesAndClamps)
{
    struct TCase {
        int A, B;
        bool Changes;
        int Start, End;
    };
    // The range is judged before it is clamped. A negative start is refused, not raised to 0, but
    // 9000 .. 9999 passes as a proper range and then shrinks to the empty 8000 .. 8000, which
    // still counts as a change.
    for (const TCase& c :
         {TCase{5000, 5000, false, 0, 0}, TCase{-1, 10, false, 0, 0}, TCase{10, 5, false, 0, 0},
          TCase{0, 5000, true, 0, 5000}, TCase{100, 99999, true, 100, 8000}, TCase{9000, 9999, true, 8000, 8000}}) {
        int start = 0, end = 0;
        EXPECT_EQ(ClampSelection(c.A, c.B, 8000, start, end), c.Changes) << c.A << " " << c.B;
        if (c.Changes) {
            EXPECT_EQ(start, c.Start);
            EXPECT_EQ(end, c.End);
        }
    }
}

TEST(WaveSelection, DragReleaseIsAClickUpTo220SamplesAndKeepsTheMinimumNearTheEnd)
{
    // A distance of exactly 220 is still a click, in either direction; 221 is the shortest drag.
    EXPECT_TRUE(ReleaseDrag(1000, 1220, 10000).Click);
    EXPECT_TRUE(ReleaseDrag(1220, 1000, 10000).Click);

    TDragRelease drag = ReleaseDrag(1000, 1221, 10000);
    EXPECT_FALSE(drag.Click);
    EXPECT_EQ(drag.Start, 1000);
    EXPECT_EQ(drag.End, 1221);

    // Near the end: the start moves back so that 220 samples fit.
    drag = ReleaseDrag(9900, 10000 + 300, 10000);
    // The end is held at 10000, which leaves 100 samples from 9900, so the start becomes 10000 -
    // 220.
    EXPECT_EQ(drag.Start, 9780);
    EXPECT_EQ(drag.End, 10000);

    // Dragging the start edge (anchor at the end 5000) past the end swaps the roles.
    drag = ReleaseDrag(5000, 7000, 10000);
    EXPECT_EQ(drag.Start, 5000);
    EXPECT_EQ(drag.End, 7000);

    // An edge is caught up to 2 away: 102 still hits the one at 100, 103 does not.
    EXPECT_EQ(EdgeAt(102, 100, 300), DragStartEdge);
    EXPECT_EQ(EdgeAt(103, 100, 300), DragNone);
    EXPECT_EQ(EdgeAt(298, 100, 300), DragEndEdge);
}

TEST(WaveSelection, FieldsInSecondsKeepTheMinimumLength)
{
    int start = 0, end = 0;
    // An end before the start is not refused: it becomes the start plus 220 samples.
    SelectionFromFields(1.0, 0.0, 441000, start, end);
    EXPECT_EQ(start, 22050);
    EXPECT_EQ(end, 22270);
    SelectionFromFields(30.0, 40.0, 441000, start, end); // beyond the 20 s of audio
    // The start stops 0.01 s before the end of the audio, at 440779, which leaves 221 samples,
    // just above the minimum.
    EXPECT_EQ(start, static_cast<int>((20.0 - 0.01) * 22050));
    EXPECT_EQ(end, 441000);
    EXPECT_DOUBLE_EQ(RoundSeconds(4000.0 / 22050), 0.181);
    EXPECT_EQ(SamplesToMs(22050), 1000u);
    EXPECT_EQ(MsToSamples(1000), 22050);
    // One pixel covers 882 samples here and 22050 is exactly 25 pixels, so no rounding disturbs
    // the round trip.
    EXPECT_EQ(XToSample(SampleToX(22050, 500, 441000), 500, 441000), 22050);
}

TEST(WavePlayFlags, TableFollowsThePlayerState)
{
    TPlayFlags flags;
    EXPECT_TRUE(flags.CanPlaySelection());
    EXPECT_TRUE(flags.CanPlayAll());
    EXPECT_FALSE(flags.CanStop());
    EXPECT_FALSE(flags.CanPause());
    EXPECT_EQ(SpaceKeyAction(flags), SpacePlaySelection);

    // Playing without PlayingAll means the selection plays. Its own command is then off, while
    // playing all stays on offer; PlayingAll turns the two round.
    flags.Playing = true; // the selection plays
    flags.Update(3);
    EXPECT_TRUE(flags.Playing);
    EXPECT_FALSE(flags.CanPlaySelection());
    EXPECT_TRUE(flags.CanPlayAll());
    EXPECT_TRUE(flags.CanPause());
    EXPECT_EQ(SpaceKeyAction(flags), SpacePause);

    flags.PlayingAll = true;
    EXPECT_TRUE(flags.CanPlaySelection());
    EXPECT_FALSE(flags.CanPlayAll());

    // State 2 sets Paused by itself, and stopping stays possible while pausing does not.
    flags.Update(2);
    EXPECT_TRUE(flags.Paused);
    EXPECT_TRUE(flags.CanStop());
    EXPECT_FALSE(flags.CanPause());

    // Another window took the player.
    flags.Update(1);
    EXPECT_FALSE(flags.Playing || flags.PlayingAll || flags.Paused);
}

} // namespace
