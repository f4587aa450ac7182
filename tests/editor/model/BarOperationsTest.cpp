// Bar operations driven as the window drives them: press, moves, release; insert and delete at the
// press; tapping. The fixture's view shows 0 .. 100000 at 100 samples per pixel.
#include "editor/model/BarOperations.h"

#include "tests/editor/model/NEFakeView.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

namespace {

using TSpan = std::pair<int32_t, int32_t>;

class BarOperationsTest : public ::testing::Test, public TEditorFixture {
protected:
    TBars& Bars() { return Notes().Bars; }
    void SetBars(const std::vector<TSpan>& spans)
    {
        Bars().clear();
        for (auto [s, e] : spans) {
            TBar bar(s, e);
            bar.ResetBeats(Bars());
            Bars().insert(bar);
        }
        Bars().Renumber();
    }
    std::vector<TSpan> Spans()
    {
        std::vector<TSpan> out;
        for (const TBar& bar : Bars())
            out.emplace_back(bar.Start, bar.End);
        return out;
    }
    std::vector<int32_t> Beats(int32_t start) { return Bars().find(start)->Offbeats; }

    // A drag of the line at pressTime to the column x, released there.
    template <class Op> void Drag(int32_t pressTime, int32_t x)
    {
        Press(XOf(pressTime), 0);
        Op op(&State());
        ASSERT_TRUE(op.Start());
        MoveTo(x, 0, op);
        op.Finish();
    }
    template <class Op> void Command(int32_t pressTime)
    {
        Press(XOf(pressTime), 0);
        Op op(&State());
        op.Start();
        op.Apply();
        op.Finish();
    }
    void ExpectOneUndoStep(const std::vector<TSpan>& before)
    {
        const auto after = Spans();
        Undo().Undo();
        EXPECT_EQ(Spans(), before);
        EXPECT_FALSE(Undo().CanUndo());
        Undo().Redo();
        EXPECT_EQ(Spans(), after);
    }
};

const std::vector<TSpan> ThreeBars = {{0, 44100}, {44100, 88200}, {88200, 132300}};

TEST_F(BarOperationsTest, DraggingALinePastALimitMergesTheBars)
{
    SetBars(ThreeBars);
    Drag<TMoveBar_BarOperation>(44100, 3); // 300 < 0 + 735
    EXPECT_EQ(Spans(), (std::vector<TSpan>{{0, 88200}, {88200, 132300}}));
    ExpectOneUndoStep(ThreeBars);
    Undo().Undo();

    Drag<TMoveBar_BarOperation>(44100, 880); // 88000 > 88200 - 735
    EXPECT_EQ(Spans(), (std::vector<TSpan>{{0, 88200}, {88200, 132300}}));
    EXPECT_EQ(Bars().begin()->Number, 1);
    EXPECT_FALSE(Bars().begin()->Active);
}

TEST_F(BarOperationsTest, ReleaseOutsideTheViewChangesNothing)
{
    SetBars(ThreeBars);
    Drag<TMoveBar_BarOperation>(44100, 1500);
    EXPECT_EQ(Spans(), ThreeBars);
    EXPECT_FALSE(Undo().CanUndo());
    for (const TBar& bar : Bars())
        EXPECT_FALSE(bar.Active);
}

TEST_F(BarOperationsTest, PlainDragKeepsBeatsAndShiftDragSpreadsThem)
{
    SetBars(ThreeBars);
    Drag<TMoveBar_BarOperation>(44100, 500);
    EXPECT_EQ(Spans()[0], TSpan(0, 50000));
    EXPECT_EQ(Beats(0), (std::vector<int32_t>{11025, 22050, 33075}));
    EXPECT_EQ(Beats(50000), (std::vector<int32_t>{55125, 66150, 77175}));
    Undo().Undo();

    Drag<TMoveBarProportionally_BarOperation>(44100, 500);
    EXPECT_EQ(Beats(0), (std::vector<int32_t>{12500, 25000, 37500}));
    EXPECT_EQ(Beats(50000), (std::vector<int32_t>{59550, 69100, 78650}));

    // A beat drag stops a minimal beat length (2756 at 4/4) before the next beat.
    Press(XOf(25000), 0);
    TMoveBeat_BarOperation beat(&State());
    ASSERT_TRUE(beat.Start());
    MoveTo(450, 0, beat);
    beat.Finish();
    EXPECT_EQ(Beats(0), (std::vector<int32_t>{12500, 37500 - 2756, 37500}));
}

TEST_F(BarOperationsTest, InsertSplitsFillsGapsAndDeleteMerges)
{
    SetBars(ThreeBars);
    Command<TInsertBar_BarOperation>(20000);
    EXPECT_EQ(Spans(), (std::vector<TSpan>{{0, 20000}, {20000, 44100}, {44100, 88200}, {88200, 132300}}));
    EXPECT_EQ(Beats(20000), (std::vector<int32_t>{26025, 32050, 38075}));
    ExpectOneUndoStep(ThreeBars);
    Undo().Undo();

    Command<TDeleteBar_BarOperation>(44100);
    EXPECT_EQ(Spans(), (std::vector<TSpan>{{0, 88200}, {88200, 132300}}));
    ExpectOneUndoStep(ThreeBars);

    // A press in a gap between two bars inserts a bar filling the gap.
    SetBars({{0, 44100}, {60000, 100000}});
    Undo().Clear();
    Command<TInsertBar_BarOperation>(50000);
    EXPECT_EQ(Spans(), (std::vector<TSpan>{{0, 44100}, {44100, 60000}, {60000, 100000}}));
    // Before the first bar, after the last one, into an empty grid.
    Command<TInsertBar_BarOperation>(95000 + 10000);
    EXPECT_EQ(Spans().back(), TSpan(100000, 105000));
    SetBars({});
    Command<TInsertBar_BarOperation>(1000);
    EXPECT_EQ(Spans(), (std::vector<TSpan>{{1000, 45100}}));
}

TEST_F(BarOperationsTest, TapsBecomeBarLinesInOneUndoStep)
{
    SetBars({});
    TTapBar_BarOperation tap(&State(), &Model->BarProcessor);
    tap.Start();
    tap.AddTap(10000);
    tap.AddTap(30000);
    tap.AddTap(50000);
    tap.Finish();
    EXPECT_EQ(Spans(), (std::vector<TSpan>{{10000, 30000}, {30000, 50000}}));
    ExpectOneUndoStep({});

    // The first tap inside a bar splits it there.
    SetBars(ThreeBars);
    Undo().Clear();
    TTapBar_BarOperation split(&State(), &Model->BarProcessor);
    split.Start();
    split.AddTap(20000);
    split.Finish();
    EXPECT_EQ(Spans(), (std::vector<TSpan>{{0, 20000}, {20000, 44100}, {44100, 88200}, {88200, 132300}}));
}

TEST_F(BarOperationsTest, ChangesThatRecordNothingKeepTheStepToRedo)
{
    // Each of these starts a change of the grid and records nothing. The undone step stays the one
    // to redo, and the undo after it takes back that step, not an older one.
    struct Case {
        const char* name;
        std::vector<TSpan> grid;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"click on a bar line", ThreeBars, [this] { Drag<TMoveBar_BarOperation>(44100, XOf(44100)); }},
        {"insert bar at a bar line", ThreeBars, [this] { Command<TInsertBar_BarOperation>(44100); }},
        {"remove all bar lines of an empty grid", {}, [this] { Model->BarProcessor.RemoveAllBars(); }},
        {"insert default bars into a full grid", ThreeBars, [this] { Model->BarProcessor.InsertDefaultBars(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetBars(c.grid);
        Model->ClearUndoHistory();
        // Slow tempi: a default bar is longer than the room the document keeps after the last bar.
        Model->BarProcessor.SetMetreAndTempo(4, 4, 60);
        Model->BarProcessor.SetMetreAndTempo(4, 4, 70);
        Undo().Undo();
        ASSERT_EQ(Bars().Tempo, 60);
        c.run();
        EXPECT_EQ(Spans(), c.grid);
        ASSERT_TRUE(Undo().CanRedo());
        Undo().Redo();
        EXPECT_EQ(Bars().Tempo, 70);
        Undo().Undo();
        EXPECT_EQ(Bars().Tempo, 60);
        Undo().Undo();
        EXPECT_EQ(Bars().Tempo, 120);
        EXPECT_FALSE(Undo().CanUndo());
    }
}

} // namespace
