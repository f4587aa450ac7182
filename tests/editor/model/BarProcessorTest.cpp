// The bar processor: filling with default bars, metre and tempo changes, removing all bars, and undo
// and redo of each as one step that restores the grid exactly.
#include "editor/model/BarProcessor.h"

#include "tests/editor/model/NEFakeView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace {

using TBarValues = std::tuple<int32_t, int32_t, std::vector<int32_t>, bool, int32_t>;

std::vector<TBarValues> BarValues(const TBars& bars)
{
    std::vector<TBarValues> out;
    for (const TBar& bar : bars)
        out.emplace_back(bar.Start, bar.End, bar.Offbeats, bar.BeatsOn, bar.Number);
    return out;
}

std::vector<int64_t> Lengths(const TBars& bars)
{
    std::vector<int64_t> out;
    for (const TBar& bar : bars)
        out.push_back(bar.GetLength());
    return out;
}

class BarProcessorTest : public ::testing::Test, public TEditorFixture {
protected:
    TBars& Bars() { return Notes().Bars; }
    TBarProcessor& Processor() { return Model->BarProcessor; }
    int32_t L() { return Bars().GetDefaultBarLength(); } // 44100 at 4/4 and 120
};

TEST_F(BarProcessorTest, FillBarsGivesTheRestToTheLastBar)
{
    const int32_t l = L();
    struct Case {
        double spanInBars;
        std::vector<int64_t> lengths;
    };
    const std::vector<Case> cases = {
        {2.4, {l, l * 14 / 10}},
        {2.6, {l, l, int64_t(std::trunc(2.6 * l)) - 2 * l}},
        {0.2, {}}, // shorter than the minimal bar length for beats (11024 at 4/4)
        {1.0, {l}},
    };
    for (const Case& c : cases) {
        Bars().clear();
        Processor().BeginEdit();
        Processor().FillBars(1000, uint32_t(1000 + std::trunc(c.spanInBars * l)));
        Processor().EndGroup();
        EXPECT_EQ(Lengths(Bars()), c.lengths) << c.spanInBars;
        if (!Bars().empty()) {
            EXPECT_EQ(Bars().begin()->Start, 1000);
        }
    }
}

TEST_F(BarProcessorTest, InsertDefaultBarsFillsWholeBarsAndReplacesLongBeatlessBars)
{
    const int32_t l = L();
    for (const auto& [total, count] : std::vector<std::pair<uint32_t, size_t>>{{uint32_t(3.9 * l), 3}, {4u * l, 4}}) {
        Bars().clear();
        State().TotalLength = total;
        Processor().InsertDefaultBars();
        EXPECT_EQ(Bars().size(), count) << total;
        EXPECT_EQ(Bars().rbegin()->Number, int32_t(count));
    }

    // A beatless bar of exactly ten seconds stays; one a sample longer is replaced by default bars;
    // the gap before the first bar is filled.
    for (const auto& [length, replaced] : std::vector<std::pair<int32_t, bool>>{{220500, false}, {220501, true}}) {
        Bars().clear();
        TBar beatless(100000, 100000 + length);
        beatless.BeatsOn = false;
        Bars().insert(beatless);
        State().TotalLength = uint32_t(100000 + length);
        Processor().InsertDefaultBars();
        EXPECT_EQ(Bars().begin()->Start, 0);
        EXPECT_EQ(Bars().count(100000), 1u);
        EXPECT_EQ(Bars().find(100000)->BeatsOn, replaced) << length;
        EXPECT_EQ(Bars().rbegin()->End, 100000 + length);
    }
}

TEST_F(BarProcessorTest, MetreChangeUndoesToTheFractionalTempoAndOldBeats)
{
    Bars().Tempo = 120.5;
    State().TotalLength = 200000;
    Processor().InsertDefaultBars();
    const auto before = BarValues(Bars());
    Processor().SetMetreAndTempo(3, 4, 100);
    EXPECT_EQ(Bars().MetreUp, 3u);
    EXPECT_EQ(Bars().begin()->Offbeats.size(), 2u);
    const auto after = BarValues(Bars());

    Undo().Undo();
    EXPECT_EQ(Bars().Tempo, 120.5);
    EXPECT_EQ(Bars().MetreUp, 4u);
    EXPECT_EQ(BarValues(Bars()), before);
    Undo().Redo();
    EXPECT_EQ(Bars().Tempo, 100.0);
    EXPECT_EQ(BarValues(Bars()), after);

    // A denominator change alone records one record and leaves the bars alone.
    const size_t records = Processor().GetRecords().size();
    Processor().SetMetreAndTempo(3, 8, 100);
    EXPECT_EQ(Processor().GetRecords().size(), records + 2); // the record and its separator
    EXPECT_EQ(BarValues(Bars()), after);
}

TEST_F(BarProcessorTest, RemoveAllUndoesToEveryBarWithBeatsAndNumbers)
{
    State().TotalLength = 300000;
    Processor().InsertDefaultBars();
    TBar moved = *Bars().begin();
    moved.Offbeats[0] += 500;
    Bars().erase(Bars().begin());
    Bars().insert(moved);
    const auto before = BarValues(Bars());
    Processor().RemoveAllBars();
    EXPECT_TRUE(Bars().empty());
    Undo().Undo();
    EXPECT_EQ(BarValues(Bars()), before);
    Undo().Redo();
    EXPECT_TRUE(Bars().empty());
}

TEST_F(BarProcessorTest, PrimitivesThatChangeNothingRecordNothing)
{
    Bars().insert(TBar(0, 44100));
    Processor().InsertBarStep(TBar(0, 30000));   // blocked by the bar at 0
    Processor().DeleteBarStep(TBar(5000, 9000)); // no bar there
    EXPECT_FALSE(Undo().CanUndo());
    EXPECT_EQ(Bars().begin()->End, 44100);
}

TEST_F(BarProcessorTest, InsertStepExtendsTheDocumentAndFocusFindsTheChange)
{
    State().TotalLength = 100000;
    Processor().InsertBarStep(TBar(500000, 544100));
    EXPECT_GE(State().TotalLength, 544100u);
    EXPECT_FALSE(Processor().IsUndoVisible()); // the view shows 0 .. 100000
    State().ViewStart = 450000;
    EXPECT_TRUE(Processor().IsUndoVisible());
}

} // namespace
