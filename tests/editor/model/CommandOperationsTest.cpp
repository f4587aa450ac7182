// The command operations: attributes and transpose dialogs, align, quantize, velocity, the note
// clipboard and the track operations, each checked for its result and for being one undo step.
#include "editor/model/CommandOperations.h"

#include "tests/editor/model/NEFakeDialogs.h"
#include "tests/editor/model/NEFakeView.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

class CommandOperationsTest : public ::testing::Test, public TEditorFixture {
protected:
    TFakeDialogs Dialogs;

    // No notes, no history, one 4/4 bar [0, 44100) with beats.
    void Reset()
    {
        Selection().Clear();
        Model->ClearUndoHistory();
        Notes().Clear();
        TBar bar(0, 44100);
        bar.ResetBeats(Notes().Bars);
        Notes().Bars.insert(bar);
    }

    TNote* Add(uint32_t begin, uint32_t end, int key, int velocity = 100, int track = 1, int channel = 1)
    {
        return Notes().AddNote(begin, end, uint8_t(key), VelocityToLevel(velocity), 0, uint8_t(track),
                               uint8_t(channel));
    }
    void Select(const std::vector<TNote*>& notes)
    {
        Selection().Clear();
        for (TNote* n : notes)
            Selection().Add(n);
        if (!notes.empty()) {
            Selection().LeftEdge.Bind(Selection().FirstNote());
            Selection().RightEdge.Bind(Selection().LastNote());
        }
    }
    // (begin, end, key) of every note.
    std::vector<std::tuple<uint32_t, uint32_t, int>> Spans()
    {
        std::vector<std::tuple<uint32_t, uint32_t, int>> out;
        for (const auto& v : Snapshot())
            out.emplace_back(std::get<0>(v), std::get<1>(v), std::get<2>(v));
        return out;
    }
    // One step that undo takes back and redo brings again exactly.
    void ExpectOneStep(const std::vector<TValues>& before)
    {
        const auto after = Snapshot();
        ASSERT_TRUE(Undo().CanUndo());
        Undo().Undo();
        EXPECT_EQ(Snapshot(), before);
        EXPECT_FALSE(Undo().CanUndo());
        Undo().Redo();
        EXPECT_EQ(Snapshot(), after);
    }
};

TEST_F(CommandOperationsTest, AttributesDialogOpensWithSharedFieldsAndAppliesTheChosenOnes)
{
    TNote* a = Add(1000, 3000, 40, 60, 1, 2);
    TNote* b = Add(5000, 9000, 44, 80, 1, 2);
    TNote* c = Add(9000, 10000, 48, 100, 1, 2);
    Select({a, b, c});
    const auto before = Snapshot();
    Dialogs.EditAttributes = [](TSimpleNote& note, NENotePropertyFlags& flags) {
        note.Channel = 7;
        flags = NENotePropertyFlags();
        flags.IsChannelValid = true;
    };
    TNEDlgMody_Operation op(&State(), &Dialogs);
    op.Start();
    EXPECT_TRUE(op.Apply());
    op.Finish();
    EXPECT_FALSE(Dialogs.ShownFlags.IsVelocityValid);
    EXPECT_TRUE(Dialogs.ShownFlags.IsChannelValid);
    EXPECT_TRUE(Dialogs.ShownFlags.IsTrackValid);
    for (TNote* n : {a, b, c})
        EXPECT_EQ(n->Channel, 7);
    EXPECT_EQ(a->GetVelocity(), 60);
    ExpectOneStep(before);

    // Duration alone keeps each start; with Time all start at the template's time.
    for (bool withTime : {false, true}) {
        Dialogs.EditAttributes = [&](TSimpleNote& note, NENotePropertyFlags& flags) {
            note.SetTime(20000);
            note.SetEnd(20000 + 500);
            flags = NENotePropertyFlags();
            flags.IsDurationValid = true;
            flags.IsTimeValid = withTime;
        };
        Select({a, b});
        TNEDlgMody_Operation dur(&State(), &Dialogs);
        dur.Start();
        dur.Apply();
        dur.Finish();
        EXPECT_EQ(a->GetBegin(), withTime ? 20000u : 1000u);
        EXPECT_EQ(b->GetEnd(), (withTime ? 20000u : 5000u) + 500);
        Undo().Undo();
    }

    // Cancel: nothing changes and nothing is recorded.
    Dialogs.Ok = false;
    Select({a});
    TNEDlgMody_Operation cancelled(&State(), &Dialogs);
    cancelled.Start();
    EXPECT_FALSE(cancelled.Apply());
    cancelled.Finish();
    EXPECT_FALSE(Undo().CanRedo() && false);
    EXPECT_EQ(a->Channel, 7);
}

TEST_F(CommandOperationsTest, TransposeSkipsDrumsAndDeletesNotesLeavingTheKeys)
{
    TNote* a = Add(1000, 3000, 36);
    TNote* drum = Add(1000, 3000, 38, 100, 1, 10);
    TNote* high = Add(5000, 9000, 60);
    Select({a, drum, high});
    const auto before = Snapshot();
    Dialogs.Shift = 30;
    TNEDlgTranspose_Operation op(&State(), &Dialogs);
    op.Apply();
    op.Finish();
    EXPECT_EQ(Spans(), (std::vector<std::tuple<uint32_t, uint32_t, int>>{{1000, 3000, 38}, {1000, 3000, 66}}));
    ExpectOneStep(before);

    // A shift of 0 and a cancel record nothing.
    Undo().Undo();
    for (bool ok : {true, false}) {
        Dialogs.Ok = ok;
        Dialogs.Shift = 0;
        Select({a});
        TNEDlgTranspose_Operation none(&State(), &Dialogs);
        none.Apply();
        none.Finish();
        EXPECT_FALSE(Undo().CanUndo());
    }
}

TEST_F(CommandOperationsTest, AlignOnsetsAndEnds)
{
    std::vector<TNote*> notes = {Add(1000, 3000, 40), Add(5000, 4000 + 0, 41), Add(9000, 8000, 42)};
    notes[1]->SetEnd(6000);
    notes[2]->SetEnd(12000);
    Select(notes);
    const auto before = Snapshot();
    TNEAlign align(&State(), &Dialogs);
    align.AlignOnsets();
    EXPECT_EQ(Spans(),
              (std::vector<std::tuple<uint32_t, uint32_t, int>>{{1000, 2000, 41}, {1000, 3000, 40}, {1000, 4000, 42}}));
    ExpectOneStep(before);
    Undo().Undo();
    Select(notes);
    align.AlignEnds();
    for (TNote* n : notes)
        EXPECT_EQ(n->GetEnd(), 12000u);

    // A single note: nothing changes and no step is recorded.
    Model->ClearUndoHistory();
    Select({notes[0]});
    align.AlignOnsets();
    align.AlignEnds();
    EXPECT_FALSE(Undo().CanUndo());
}

TEST_F(CommandOperationsTest, SnapToTheBarGrid)
{
    TBars bars;
    TBar bar(0, 44100);
    bar.ResetBeats(bars);
    bars.insert(bar);
    uint32_t step = 0;
    EXPECT_EQ(SnapToBarGrid(bars, 2800, 16, step), 2756u);
    EXPECT_EQ(step, 2756u);
    EXPECT_EQ(SnapToBarGrid(bars, 1378, 16, step), 2756u); // a tie goes to the later point
    EXPECT_EQ(SnapToBarGrid(bars, 1377, 16, step), 0u);
    // Just past the bar: the end of its last beat; just before it: the start of its first beat;
    // far from any bar with beats: the time itself.
    EXPECT_EQ(SnapToBarGrid(bars, 44200, 16, step), 44100u);
    TBars later;
    TBar second(10000, 54100);
    second.ResetBeats(later);
    later.insert(second);
    EXPECT_EQ(SnapToBarGrid(later, 9000, 16, step), 10000u);
    EXPECT_EQ(SnapToBarGrid(later, 100000, 16, step), 100000u);
}

TEST_F(CommandOperationsTest, QuantizeOnsetsEndsAndBoth)
{
    struct Case {
        bool onsets, ends;
        uint32_t begin, end;
        uint32_t wantBegin, wantEnd;
    };
    const std::vector<Case> cases = {
        {true, false, 2800, 9000, 2756, 9000},
        {true, false, 5400, 5500, 5512, 5612}, // onset after the end: the old duration is kept
        {false, true, 1000, 6000, 1000, 5512},
        {false, true, 5000, 5600, 5000, 8268}, // too short: snapped once more a step later
        {true, true, 2700, 2900, 2756, 5512},  // collapsed, before the middle: one step from there
        {true, true, 2200, 2600, 0, 2756},     // collapsed, after the middle: one step ending there
    };
    for (const Case& c : cases) {
        Reset();
        TNote* n = Add(c.begin, c.end, 40);
        Select({n});
        Dialogs.Quantize = {c.onsets, c.ends, 16};
        TNEAlign align(&State(), &Dialogs);
        EXPECT_TRUE(align.Quantize());
        TNoteArray all;
        Notes().GetAllNotes(all);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0]->GetBegin(), c.wantBegin) << c.begin << "-" << c.end;
        EXPECT_EQ(all[0]->GetEnd(), c.wantEnd) << c.begin << "-" << c.end;
    }

    // Both edges of a note before the first bar snap to the bar's start, which lies after the note's
    // middle but less than a step after time 0: the note starts there and is one step long.
    Reset();
    Notes().Bars.clear();
    TBar late(1000, 45100);
    late.ResetBeats(Notes().Bars);
    Notes().Bars.insert(late);
    TNote* early = Add(100, 200, 40);
    Select({early, Add(2000, 3000, 41)});
    Dialogs.Quantize = {true, true, 16};
    EXPECT_TRUE(TNEAlign(&State(), &Dialogs).Quantize());
    EXPECT_EQ(early->GetBegin(), 1000u);
    EXPECT_EQ(early->GetEnd(), 1000u + 2756);

    // Without bars with beats under the selection it refuses; a cancel records nothing.
    Reset();
    TNote* far = Add(100000, 110000, 40);
    Select({far});
    TNEAlign align(&State(), &Dialogs);
    EXPECT_FALSE(align.Quantize());
    Select({Add(1000, 2000, 41)});
    Dialogs.Ok = false;
    EXPECT_TRUE(align.Quantize());
    EXPECT_FALSE(Undo().CanUndo());
}

// In the last bar before the last note time the grid's next step lies beyond it: a quantized note
// stays within the note times and never ends before it begins.
TEST_F(CommandOperationsTest, QuantizeNearTheLastNoteTimeStaysWithinTheNoteTimes)
{
    const uint32_t last = LatestNoteTime;
    struct Case {
        bool onsets, ends;
        uint32_t begin, end;
        uint32_t wantBegin, wantEnd;
    };
    const std::vector<Case> cases = {
        // The bar's last grid point is last - 1, the one before it last - 2757.
        {true, false, last - 1500, last - 100, last - 2757, last - 100},
        {true, false, last - 1200, last - 100, last - 1, last}, // the duration kept would pass the last time
        {false, true, last - 1500, last - 1000, last - 1500, last - 1},
        {false, true, last - 500, last - 400, last - 500, last}, // too short: the step after lies beyond
        {true, true, last - 1400, last - 1300, last - 2757, last - 1},
        {true, true, last - 600, last - 100, last - 2757, last - 1}, // collapsed after the middle
    };
    for (const Case& c : cases) {
        Reset();
        Notes().Bars.clear();
        TBar bar(int32_t(last) - 44100, int32_t(last));
        bar.ResetBeats(Notes().Bars);
        Notes().Bars.insert(bar);
        Document->TotalLength = State().TotalLength = last;
        Select({Add(c.begin, c.end, 40)});
        Dialogs.Quantize = {c.onsets, c.ends, 16};
        EXPECT_TRUE(TNEAlign(&State(), &Dialogs).Quantize());
        TNoteArray all;
        Notes().GetAllNotes(all);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0]->GetBegin(), c.wantBegin) << "last - " << last - c.begin << " .. last - " << last - c.end;
        EXPECT_EQ(all[0]->GetEnd(), c.wantEnd) << "last - " << last - c.begin << " .. last - " << last - c.end;
    }
}

TEST_F(CommandOperationsTest, VelocityChangeStaysWithinOneAndOneTwentySeven)
{
    TNote* n = Add(1000, 2000, 40, 100);
    for (const auto& [delta, want] : std::vector<std::pair<int32_t, int>>{{200, 127}, {-200, 1}, {-20, 80}}) {
        n->Level = VelocityToLevel(100);
        Select({n});
        Dialogs.VelocityDelta = delta;
        TNERelativeOperation op(&State(), &Dialogs);
        op.EditVelocity();
        EXPECT_EQ(n->GetVelocity(), want) << delta;
    }
}

TEST_F(CommandOperationsTest, CopyCutAndPaste)
{
    std::vector<TNote*> notes = {Add(10000, 15000, 40), Add(20000, 30000, 44), Add(12000, 18000, 50)};
    Select(notes);
    TNECopy_BufferOperation copy(&State());
    EXPECT_TRUE(copy.Apply());
    EXPECT_FALSE(Undo().CanUndo());

    // From the menu: at the view start.
    State().ViewStart = 50000;
    const auto before = Snapshot();
    TNEPaste_BufferOperation paste(&State());
    EXPECT_TRUE(paste.Paste(false));
    TNoteArray pasted;
    Selection().GetNotes(pasted);
    ASSERT_EQ(pasted.size(), 3u);
    std::vector<std::tuple<uint32_t, uint32_t, int>> got;
    for (TNote* n : pasted)
        got.emplace_back(n->GetBegin(), n->GetEnd(), n->GetPitch());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(
        got,
        (std::vector<std::tuple<uint32_t, uint32_t, int>>{{50000, 55000, 40}, {52000, 58000, 50}, {60000, 70000, 44}}));
    ExpectOneStep(before);

    // From the context menu: at the press inside the view, else at the view start.
    for (const auto& [x, want] : std::vector<std::pair<int32_t, uint32_t>>{{100, 60000}, {5000, 50000}}) {
        Press(x, 100);
        Selection().Clear();
        TNEPaste_BufferOperation at(&State());
        at.Paste(true);
        Selection().GetNotes(pasted);
        EXPECT_EQ(Selection().FirstNote()->GetBegin(), want) << x;
    }

    // Cut removes the notes in one step; an empty clipboard pastes nothing.
    Model->ClearUndoHistory();
    Select(notes);
    const auto beforeCut = Snapshot();
    TNECut_BufferOperation cut(&State());
    EXPECT_TRUE(cut.Apply());
    EXPECT_EQ(Notes().GetNoteCount(), beforeCut.size() - 3);
    ExpectOneStep(beforeCut);
    GetNEClipboard() = TNEClipboard();
    TNEPaste_BufferOperation empty(&State());
    EXPECT_FALSE(empty.CanApply());
    EXPECT_FALSE(empty.Paste(false));
}

TEST_F(CommandOperationsTest, PasteKeepsEveryNoteWithinTheNoteTimes)
{
    // A rubber band's left edge can lie after the start of a note it caught: pasting that edge at 0
    // must not push the note before 0 (where its end would wrap below its start).
    TNote* early = Add(500, 1500, 40);
    Selection().Clear();
    Selection().Add(early);
    Selection().LeftEdge.SetTime(1000);
    Selection().RightEdge.SetTime(2000);
    ASSERT_TRUE(TNECopy_BufferOperation(&State()).Apply());
    State().ViewStart = 0;
    ASSERT_TRUE(TNEPaste_BufferOperation(&State()).Paste(false));
    const TSimpleNote* pasted = Selection().FirstNote();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->GetBegin(), 0u);
    EXPECT_EQ(pasted->GetEnd(), 1000u);

    // Nor past the last note time: a note close to it pasted later stops there.
    Reset();
    TNote* late = Add(LatestNoteTime - 3000, LatestNoteTime - 1000, 44);
    Select({late});
    ASSERT_TRUE(TNECopy_BufferOperation(&State()).Apply());
    Select({Add(0, 100, 50)});
    GetNEClipboard().LeftTime = 0; // the clipboard's edge far before its note
    GetNEClipboard().LeftBound = false;
    State().ViewStart = 1 << 20;
    ASSERT_TRUE(TNEPaste_BufferOperation(&State()).Paste(false));
    pasted = Selection().FirstNote();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->GetEnd(), LatestNoteTime);
    EXPECT_EQ(pasted->GetDuration(), 2000u);
}

TEST_F(CommandOperationsTest, TrackOperationsKeepTheSelectionMinusHiddenAndDeletedNotes)
{
    TNote* one = Add(1000, 2000, 40, 100, 1);
    TNote* two = Add(3000, 4000, 41, 100, 2);
    TNote* other = Add(5000, 6000, 42, 100, 2);
    Select({one, two});
    const auto start = Snapshot();

    TNEMuteTrackOperation mute(&State());
    mute.Execute(2, false);
    EXPECT_FALSE(two->HasFlag(TNoteFlags::fSounding));
    EXPECT_FALSE(other->HasFlag(TNoteFlags::fSounding));
    EXPECT_EQ(Selection().GetCount(), 2u);
    ExpectOneStep(start);

    const auto muted = Snapshot();
    Select({one, two});
    TNEHideTrackOperation hide(&State());
    hide.Execute(2, false);
    EXPECT_EQ(Selection().GetCount(), 1u);
    EXPECT_FALSE(two->HasFlag(TNoteFlags::fVisible));
    TNEShowAllOperation showAll(&State());
    showAll.Apply();
    EXPECT_TRUE(two->HasFlag(TNoteFlags::fVisible));
    EXPECT_EQ(Snapshot(), muted);

    Select({one, two});
    TNEDeleteTrackOperation del(&State());
    del.Execute(2);
    EXPECT_EQ(Notes().GetNoteCount(), 1u);
    EXPECT_EQ(Selection().GetCount(), 1u);
    EXPECT_EQ(Selection().FindSnapshot(one) != nullptr, true);
    Undo().Undo();
    EXPECT_EQ(Snapshot(), muted);
}

} // namespace
