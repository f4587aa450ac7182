/*
 * Checks the arithmetic and upkeep of bars on a sample time line: lengths that follow from metre
 * and tempo, beats within a bar, lookups by time, and the repair of gaps, overlaps and bars too
 * short or too long. Bars are built from plain start and end pairs, run through one operation,
 * then reduced to pairs or beat times again for comparison. Unless a test sets metre or tempo, the
 * expected numbers rest on 4/4 at 120, where a beat is 11025 samples and a bar 44100.
 */
#include "model/Bars.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A bar reduced to its place in time. The defaulted comparison lets whole vectors of spans be
// compared in one expectation.
struct BarSpan {
    int32_t start, end;
    bool operator==(const BarSpan&) const = default;
};

// Lets a failed expectation print readable spans. The half-open form matches the bars, whose end
// is the start of the next one.
std::ostream& operator<<(std::ostream& os, const BarSpan& b)
{
    return os << '[' << b.start << ',' << b.end << ')';
}

// Copies in the container's own order, so a comparison checks the order too. Numbers and beats are
// left out and need expectations of their own.
std::vector<BarSpan> Spans(const TBars& bars)
{
    std::vector<BarSpan> spans;
    for (const TBar& bar : bars)
        spans.push_back({bar.Start, bar.End});
    return spans;
}

// Inserts the spans as given and calls no clean-up, so tests can start from gaps, overlaps and
// bars that are too short.
TBars MakeBars(const std::vector<BarSpan>& spans)
{
    TBars bars;
    for (const BarSpan& s : spans)
        bars.insert(TBar(s.start, s.end));
    return bars;
}

std::vector<int32_t> Times(const TBarBeatList& list)
{
    std::vector<int32_t> times;
    for (const TBarBeat& b : list)
        times.push_back(b.Time);
    return times;
}

TEST(BarConstants, FollowMetreAndTempo)
{
    struct Case {
        uint32_t up, down;
        double tempo;
        int32_t defaultBar, minForBeats, minBeat;
    };
    // At 22050 samples a second, 3/8 at 90 has quarters of 14700, eighths of 7350 and so a bar of
    // 22050. The 6/8 bar comes to 32937.76 and is cut to 32937. The shortest beat depends on the
    // lower figure and not on tempo: 1378 for eighths at both 90 and 120.5. The shortest bar for
    // beats is that times the upper figure, 3 * 1378 = 4134.
    const Case cases[] = {
        {4, 4, 120, 44100, 11024, 2756},
        {3, 8, 90, 22050, 4134, 1378},
        {6, 8, 120.5, 32937, 8268, 1378},
        {1, 1, 60, 88200, 11024, 11024},
    };
    for (const Case& c : cases) {
        TBars bars;
        bars.MetreUp = c.up;
        bars.MetreDown = c.down;
        bars.Tempo = c.tempo;
        EXPECT_EQ(bars.GetDefaultBarLength(), c.defaultBar) << c.up << "/" << c.down;
        EXPECT_EQ(bars.GetMinBarLengthForBeats(), c.minForBeats) << c.up << "/" << c.down;
        EXPECT_EQ(bars.GetMinBeatLength(), c.minBeat) << c.up << "/" << c.down;
    }
    EXPECT_EQ(TBars::GetMaxBarLength(), 220500);
    EXPECT_EQ(TBars::GetMinBarLength(), 735);
}

TEST(BarConstants, CeilLog2)
{
    // The smallest n for which 2^n reaches the value: 3 needs 2, 4 still needs 2, 6 needs 3. Zero
    // gives 0 as well.
    const std::pair<uint64_t, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {6, 3}, {8, 3}, {1u << 30, 30}};
    for (auto [v, n] : cases)
        EXPECT_EQ(CeilLog2(v), n) << v;
}

TEST(Bar, BeatsInsideTheBar)
{
    TBars bars;
    TBar bar(0, 44100);
    bar.SetBeatCount(4);
    EXPECT_EQ(bar.Offbeats, (TBar::TOffbeatList{11025, 22050, 33075}));
    bar.SetBeatsOn(false);
    EXPECT_TRUE(bar.Offbeats.empty());
    // Setting a count doesn't switch beats back on: while they are off, the bar stays without
    // offbeats.
    bar.SetBeatCount(4);
    EXPECT_TRUE(bar.Offbeats.empty());

    // ResetBeats and FitBeatsToBars: beats up to the longest bar (10 s, 220500 samples) and from the
    // minimal bar length for beats on.
    for (auto [length, on] : {std::pair{220500, true}, {220501, false}, {11024, true}, {11023, false}}) {
        TBar b(1000, 1000 + length);
        b.ResetBeats(bars);
        EXPECT_EQ(b.BeatsOn, on) << length;
        EXPECT_EQ(b.Offbeats.size(), on ? 3u : 0u) << length;
        TBar fitted(1000, 1000 + length);
        fitted.FitBeatsToBars(bars);
        EXPECT_EQ(fitted.BeatsOn, on) << length;
        EXPECT_EQ(fitted.Offbeats.size(), on ? 3u : 0u) << length;
    }
}

TEST(Bar, FitBeatsKeepsMovedBeatsWithinLimits)
{
    TBar bar(0, 44100);
    bar.Offbeats = {5000, 22050, 43000};
    bar.FitBeats(4, 11024); // one minimal beat is 2756
    // Only the last beat moves: it must leave a minimal beat before the bar's end, 44100 - 2756 =
    // 41344.
    EXPECT_EQ(bar.Offbeats, (TBar::TOffbeatList{5000, 22050, 41344}));

    bar.Offbeats = {100, 200, 300};
    bar.FitBeats(4, 11024);
    // Beats crowded at the start are pushed right one after another, each 2756 past the one before
    // it.
    EXPECT_EQ(bar.Offbeats, (TBar::TOffbeatList{2756, 5512, 8268}));

    bar.Offbeats = {5000, 20000};
    bar.FitBeats(4, 11024);
    // Four beats need three offbeats. With only two there, the positions are discarded and the bar
    // is divided evenly.
    EXPECT_EQ(bar.Offbeats, (TBar::TOffbeatList{11025, 22050, 33075}));

    TBar shortBar(0, 11000);
    shortBar.SetBeatCount(4);
    shortBar.FitBeats(4, 11024);
    // 11000 samples is below the limit of 11024, so fitting turns the beats off and empties the
    // list.
    EXPECT_FALSE(shortBar.BeatsOn);
    EXPECT_TRUE(shortBar.Offbeats.empty());
}

TEST(Bar, BeatListsMergeAtSharedBarLines)
{
    TBar seven(0, 44100);
    seven.Number = 7;
    seven.SetBeatCount(2);
    TBar eight(44100, 88200);
    eight.Number = 8;
    eight.Active = true;
    eight.BeatsOn = false;

    TBarBeatList list, other;
    seven.GetBeats(list);
    ASSERT_EQ(Times(list), (std::vector<int32_t>{0, 22050, 44100}));
    EXPECT_TRUE(list.begin()->BarLine);
    EXPECT_EQ(list.begin()->BarNumber, 7);
    EXPECT_FALSE(std::next(list.begin())->BarLine);
    // A bar also yields its closing line, numbered as the start of the bar that follows, 7 + 1.
    EXPECT_EQ(list.rbegin()->BarNumber, 8);

    eight.GetBeats(other);
    list.Merge(other);
    ASSERT_EQ(Times(list), (std::vector<int32_t>{0, 22050, 44100, 88200}));
    const TBarBeat& shared = *list.find(TBarBeat(44100, 0, true, false, true));
    // Both lists hold a line at 44100. After merging there is one, with the number and flags of
    // the bar that starts there.
    EXPECT_EQ(shared.BarNumber, 8);
    EXPECT_TRUE(shared.Active);
    EXPECT_FALSE(shared.BeatsOn);
}

TEST(BarLookups, RangesAndBeats)
{
    TBars bars = MakeBars({{0, 100}, {100, 200}, {200, 300}});
    TBars out;
    bars.GetBarsInRange(100, 150, out);
    // Both ends of the range count, so the bar that merely ends at 100 is included. Each call also
    // replaces what the output held before.
    EXPECT_EQ(Spans(out), (std::vector<BarSpan>{{0, 100}, {100, 200}}));
    bars.GetBarsInRange(101, 199, out);
    EXPECT_EQ(Spans(out), (std::vector<BarSpan>{{100, 200}}));
    bars.GetBarsInRange(500, 600, out);
    EXPECT_TRUE(out.empty());

    EXPECT_EQ(bars.GetStartTime(), 0);
    EXPECT_EQ(bars.GetEndTime(), 300);
    EXPECT_EQ(bars.FindBarAfter(100)->Start, 200);
    EXPECT_EQ(bars.FindBarAfter(300), bars.end());

    bars.begin()->Active = true;
    TBarBeatList beats;
    bars.GetBeatsInRange(0, 300, beats, true);
    // With the last argument true, the active bar's beats are left out: 0 goes, but 100 stays
    // because the next bar starts there.
    EXPECT_EQ(Times(beats), (std::vector<int32_t>{100, 200, 300}));
    bars.GetBeatsInRange(50, 250, beats, false);
    EXPECT_EQ(Times(beats), (std::vector<int32_t>{100, 200}));

    bars.RemoveBar(TBar(150, 160));
    // Bars are matched by start alone. Nothing starts at 150, so nothing goes, while the next call
    // removes the bar at 100 despite its different end.
    EXPECT_EQ(bars.size(), 3u);
    bars.RemoveBar(TBar(100, 0));
    EXPECT_EQ(Spans(bars), (std::vector<BarSpan>{{0, 100}, {200, 300}}));
}

TEST(BarLookups, NearestBeat)
{
    TBars bars = MakeBars({{1000, 1100}});
    struct Case {
        int64_t t;
        bool found;
        int32_t time;
    };
    // The bar gives lines at 1000 and 1100. 1050 is equally far from both and takes the earlier;
    // 1301 is 201 away from the nearest, just outside the reach of 200.
    const Case cases[] = {{1040, true, 1000}, {1060, true, 1100}, {1050, true, 1000}, {1000, true, 1000},
                          {850, true, 1000},  {1290, true, 1100}, {1301, false, 0},   {790, false, 0}};
    for (const Case& c : cases) {
        TBarBeat beat;
        EXPECT_EQ(bars.FindNearestBeat(c.t, 200, beat), c.found) << c.t;
        if (c.found) {
            EXPECT_EQ(beat.Time, c.time) << c.t;
        }
    }
    EXPECT_TRUE(bars.HasBeatNear(1200, 100));
    EXPECT_FALSE(bars.HasBeatNear(1201, 100));
}

TEST(BarLookups, BeatAtATime)
{
    TBars bars = MakeBars({{0, 44100}, {44100, 88200}});
    bars.begin()->SetBeatCount(4);
    std::next(bars.begin())->SetBeatsOn(false);
    int32_t from = 0, to = 0;
    ASSERT_TRUE(bars.FindBeat(12000, from, to));
    EXPECT_EQ(from, 11025);
    EXPECT_EQ(to, 22050);
    EXPECT_EQ(bars.GetBeatLengthAt(12000), 11025);
    EXPECT_FALSE(bars.FindBeat(50000, from, to));
    EXPECT_FALSE(bars.FindBeat(-1, from, to));
    // The end of the last bar belongs to no beat.
    EXPECT_FALSE(bars.FindBeat(88200, from, to));
    bars.Tempo = 60;
    // Where beats are off, the length comes from the current metre and tempo instead: a 4/4 bar at
    // 60 is 88200 samples, a quarter of it 22050.
    EXPECT_EQ(bars.GetBeatLengthAt(50000), 88200 / 4);
}

TEST(BarLookups, BarLinesNear)
{
    TBars bars = MakeBars({{1000, 2000}, {2000, 3000}});
    struct Case {
        int64_t t;
        int32_t before, after;
    }; // starts, -1 for none
    // Near a line, the two results are the bars ending and starting there, so 2010 and 1960 both
    // give 1000 and 2000. At 1500 no line is within 50, yet the bar around that time is still
    // returned as the one before.
    const Case cases[] = {{2010, 1000, 2000}, {1960, 1000, 2000}, {990, -1, 1000}, {3020, 2000, -1},
                          {3100, -1, -1},     {1500, 1000, -1},   {900, -1, -1}};
    for (const Case& c : cases) {
        const TBar* before = nullptr;
        const TBar* after = nullptr;
        bars.FindBarLinesNear(c.t, 50, before, after);
        EXPECT_EQ(before ? before->Start : -1, c.before) << c.t;
        EXPECT_EQ(after ? after->Start : -1, c.after) << c.t;
    }
}

TEST(BarMaintenance, MergeShortBars)
{
    struct Case {
        std::vector<BarSpan> in;
        int64_t minLength;
        std::vector<BarSpan> out;
    };
    const Case cases[] = {
        // A short bar in the middle is absorbed by the bar after it.
        {{{0, 44100}, {44100, 44500}, {44500, 88200}}, 735, {{0, 44100}, {44100, 88200}}},
        // Gaps are closed.
        {{{0, 1000}, {2000, 3000}}, 735, {{0, 1000}, {1000, 3000}}},
        // A short last bar is dropped.
        {{{0, 1000}, {1000, 1100}}, 735, {{0, 1000}}},
        // Overlapping bars from a damaged file end up ordered and disjoint.
        {{{0, 50000}, {10000, 44100}, {44100, 88200}}, 735, {{0, 50000}, {50000, 88200}}},
        {{{0, 100}}, 735, {}},
    };
    for (const Case& c : cases) {
        TBars bars = MakeBars(c.in);
        bars.MergeShortBars(c.minLength);
        EXPECT_EQ(Spans(bars), c.out);
        // Merging also renumbers the remaining bars from 1 without gaps.
        int n = 1;
        for (const TBar& bar : bars)
            EXPECT_EQ(bar.Number, n++);
    }

    TBars leading = MakeBars({{0, 100}, {100, 500}, {500, 44600}, {44600, 44700}, {44700, 88700}});
    leading.RemoveShortLeadingBars();
    // The short bars at the front are dropped and the gap up to 500 stays open. The short one
    // further on is instead absorbed by its successor, which then starts at 44600.
    EXPECT_EQ(Spans(leading), (std::vector<BarSpan>{{500, 44600}, {44600, 88700}}));
}

TEST(BarMaintenance, Normalize)
{
    struct Case {
        std::vector<BarSpan> in;
        std::vector<BarSpan> out;
    };
    // A bar over 220500 samples is cut into default bars of 44100, and the last piece keeps the
    // remainder: 79500 for a length of 300000, 88201 for 220501. A leading gap of 50000 becomes a
    // bar of its own, while one of 5000 is added to the first bar.
    const Case cases[] = {
        {{{0, 300000}},
         {{0, 44100}, {44100, 88200}, {88200, 132300}, {132300, 176400}, {176400, 220500}, {220500, 300000}}},
        {{{50000, 94100}}, {{0, 50000}, {50000, 94100}}},
        {{{0, 220500}}, {{0, 220500}}},
        {{{0, 220501}}, {{0, 44100}, {44100, 88200}, {88200, 132300}, {132300, 220501}}},
        // Leading bars too short for beats go; the gap before the first is filled again.
        {{{0, 5000}, {5000, 49100}}, {{0, 49100}}},
        {{{0, 5000}}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        TBars bars = MakeBars(c.in);
        bars.Normalize();
        EXPECT_EQ(Spans(bars), c.out);
    }

    // Every bar laid out carries the metre's beats: the pieces of a split bar and the longest bar
    // kept whole.
    for (int32_t length : {300000, 220500}) {
        TBars laid = MakeBars({{0, length}});
        laid.Normalize();
        for (const TBar& bar : laid) {
            EXPECT_TRUE(bar.BeatsOn) << length;
            EXPECT_EQ(bar.Offbeats.size(), 3u) << length;
        }
    }

    // An absurd tempo must not split a long bar into millions of pieces.
    TBars fast = MakeBars({{0, 20000000}});
    fast.Tempo = 1e12;
    fast.Normalize();
    // Pieces can't be shorter than the minimal 735 samples, so there are at most 27211 here,
    // however small the default bar becomes.
    EXPECT_LE(fast.size(), 20000000u / 735 + 1);

    // A bar spanning most of the time range (a damaged file) is split into a bounded number of bars
    // that still cover it to its end.
    TBars huge = MakeBars({{0, 2000000000}});
    huge.Normalize();
    EXPECT_LE(huge.size(), TBars::MaxNormalizedBars);
    // Stops the test before the first and last bars of an empty container are read.
    ASSERT_FALSE(huge.empty());
    EXPECT_EQ(huge.begin()->Start, 0);
    EXPECT_EQ(std::prev(huge.end())->End, 2000000000);
}

} // namespace
