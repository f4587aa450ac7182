// Note operations driven headless as presses, moves and releases: each user edit is one undo step,
// and undo then redo gives the same document.
#include "NEFakeView.h"

#include <gtest/gtest.h>

namespace {

// Plays edits on an in-memory document the way a mouse would: a press sets the starting point,
// Start opens the operation, moves carry it along and Finish commits or cancels it. Notes go
// straight into the note list and the selection, which records no undo step, so the step count
// belongs to the operation alone. Documents are compared as value snapshots taken before and after
// the edit. Most edits then go through one shared check that undoes and redoes them. Columns
// convert to time at 100 samples each while the view starts at 0.
class NoteOperations : public ::testing::Test, public TEditorFixture {
protected:
    // Fixes the last three attributes, so tests differ only in times, key and level. The returned
    // pointer stays usable as the note's identity: tests look it up again after moves, deletes and
    // undos.
    TNote* AddNote(uint32_t begin, uint32_t end, uint8_t key, int32_t level = 0)
    {
        return Notes().AddNote(begin, end, key, level, 0, 1, 1);
    }

    // The records hold one separator at each end and one between steps, so n steps take 2n + 1
    // records and the integer division drops the odd one: 1 record gives 0 steps, 5 give 2.
    size_t StepCount() { return Undo().GetRecords().size() / 2; }

    // The edit made one step; undo restores `before`, redo gives the edited document again.
    void ExpectOneStep(size_t stepsBefore, const std::vector<TValues>& before)
    {
        // Taken before the undo, because it is the reference the redo is measured against.
        const std::vector<TValues> after = Snapshot();
        EXPECT_EQ(StepCount(), stepsBefore + 1);
        Undo().Undo();
        EXPECT_EQ(Snapshot(), before);
        Undo().Redo();
        EXPECT_EQ(Snapshot(), after);
        // An edit split over two steps would still leave something to redo here, as would a redo
        // that stopped short.
        EXPECT_FALSE(Undo().CanRedo());
        // Checked last, when the index has been through the edit, its undo and its redo. The
        // document is left in its edited state, so a caller may undo once more.
        EXPECT_TRUE(Notes().CheckIndex());
    }
};

TEST_F(NoteOperations, DragMovesTheSelectionAsOneStep)
{
    TNote* note = AddNote(10000, 20000, 40);
    Selection().Add(note);
    const auto before = Snapshot();
    const size_t steps = StepCount();

    // The press is in the middle of the note; what counts is the distance from here. Ten columns
    // to the right are 1000 samples, and rows 40 to 30 are ten keys down.
    Press(XOf(15000), YOf(40));
    TNEMove_Operation move(&State());
    move.Start();
    MoveTo(XOf(15000) + 5, YOf(35), move);
    // The second move replaces the first one's offset and does not add to it: columns 5 and then
    // 10 must give 1000 samples, not 1500.
    MoveTo(XOf(15000) + 10, YOf(30), move);
    move.Finish();

    EXPECT_EQ(move.GetStatus(), TNENoteOperation::Committed);
    EXPECT_EQ(note->GetBegin(), 11000u);
    EXPECT_EQ(note->GetEnd(), 21000u);
    EXPECT_EQ(note->GetPitch(), 30);
    EXPECT_EQ(Selection().GetCount(), 1u);
    ExpectOneStep(steps, before);
}

TEST_F(NoteOperations, ADragToTheRightStopsAtTheLastNoteTime)
{
    // The view's last 100000 samples before the last note time, the document reaching it.
    const int32_t viewStart = int32_t(LatestNoteTime) - 100000;
    // The length is held by both the document and the view state, and the two have to agree for
    // the view to reach this far.
    Document->TotalLength = LatestNoteTime;
    State().TotalLength = LatestNoteTime;
    State().ViewStart = viewStart;
    TNote* note = AddNote(LatestNoteTime - 30000, LatestNoteTime - 20000, 40);
    Selection().Add(note);
    // Column 250 is 75000 samples before the last note time and so lies off the note. The
    // selection still follows, since the drag applies its distance to whatever is selected.
    Press(250, YOf(40));
    TNEMove_Operation move(&State());
    move.Start();
    MoveTo(600, YOf(40), move); // 35000 samples on: 15000 beyond the last note time
    move.Finish();
    EXPECT_EQ(note->GetEnd(), MaxNoteTime); // the time every file reader and writer keeps to
    // The note is held back as a whole: it moves 20000 samples instead of 35000 and keeps its
    // length. At time 0, by contrast, a note is cut.
    EXPECT_EQ(note->GetDuration(), 10000u);
    EXPECT_EQ(Notes().GetNoteCount(), 1u);
}

// Drags past the edges of the note times. Past time 0 a note's begin wraps below 0 (its end, read
// unsigned, then lies before its begin): the release cuts it at 0, or drops it when nothing of it is
// left. Past the last note time the whole selection stops where its latest note reaches it.
TEST_F(NoteOperations, DragsPastTheEdgesOfTheNoteTimes)
{
    // Each case is one drag of selected notes on key 40. PressX and ReleaseX are columns, so their
    // difference times 100 is the shift in samples.
    struct Case {
        const char* Name;
        int32_t ViewStart;
        std::vector<std::pair<uint32_t, uint32_t>> Notes;
        int32_t PressX, ReleaseX;
        std::vector<std::pair<uint32_t, uint32_t>> Want; // begin and end of the notes left, sorted
    };
    const uint32_t last = LatestNoteTime;
    // Columns 50 to 35 shift by -1500: 1000..3000 becomes -500..1500 and is cut to 0..1500, while
    // 20000..24000 just moves to 18500..22500. Columns 60 to 10 shift by -5000, which puts
    // 1000..3000 wholly below 0. Columns 250 to 600 ask for +35000, but the later note has 20000
    // left, so both notes move by 20000 and keep their distance.
    const Case cases[] = {
        {"cut at 0", 0, {{1000, 3000}}, 50, 35, {{0, 1500}}},
        {"wholly before 0", 0, {{1000, 3000}}, 60, 10, {}},
        {"one cut, one kept", 0, {{1000, 3000}, {20000, 24000}}, 50, 35, {{0, 1500}, {18500, 22500}}},
        {"the latest note stops the others",
         int32_t(last) - 100000,
         {{last - 30000, last - 20000}, {last - 90000, last - 80000}},
         250,
         600,
         {{last - 70000, last - 60000}, {last - 10000, last}}},
    };
    for (const Case& c : cases) {
        // Selection, notes and undo history are emptied so that no case sees the notes or steps of
        // the one before it.
        Selection().Clear();
        Notes().Clear();
        Model->ClearUndoHistory();
        // The case near the last note time needs a document that reaches it; the others do with a
        // short one.
        Document->TotalLength = State().TotalLength = c.ViewStart > 0 ? last : 1000000;
        State().ViewStart = c.ViewStart;
        for (const auto& [begin, end] : c.Notes)
            Selection().Add(AddNote(begin, end, 40));
        Press(c.PressX, YOf(40));
        TNEMove_Operation move(&State());
        move.Start();
        // The halfway stop makes the drag pass through an intermediate state. In the second case
        // it is already 2500 samples back, so the begin has wrapped below 0 before the final move
        // is worked out.
        MoveTo((c.PressX + c.ReleaseX) / 2, YOf(40), move);
        MoveTo(c.ReleaseX, YOf(40), move);
        move.Finish();
        std::vector<std::pair<uint32_t, uint32_t>> got;
        // Begin and end are the first two values of a snapshot entry; the others play no part
        // here. A dropped note leaves the list empty.
        for (const auto& v : Snapshot())
            got.emplace_back(std::get<0>(v), std::get<1>(v));
        EXPECT_EQ(got, c.Want) << c.Name;
        EXPECT_TRUE(Notes().CheckIndex()) << c.Name;
    }
}

TEST_F(NoteOperations, ReleaseOutsideTheViewCancelsTheMove)
{
    TNote* note = AddNote(10000, 20000, 40);
    Selection().Add(note);
    const auto before = Snapshot();
    Press(XOf(15000), YOf(40));
    TNEMove_Operation move(&State());
    move.Start();
    // A move inside the view comes first, 3000 samples on, so that there is a shifted position to
    // throw away when the pointer leaves.
    MoveTo(XOf(15000) + 30, YOf(40), move);
    MoveTo(-5, YOf(40), move);
    move.Finish();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(Undo().CanUndo());
    ASSERT_EQ(Selection().GetCount(), 1u);
    EXPECT_EQ(Selection().GetOrder().front()->GetBegin(), 10000u); // moved copy discarded
    // The selection edges follow the notes during a drag, so a cancel has to bring them back too.
    EXPECT_EQ(Selection().LeftEdge.GetTime(), 10000);
    EXPECT_EQ(Selection().RightEdge.GetTime(), 20000);
}

TEST_F(NoteOperations, MovingBelowTheLowestKeyDeletesOnlyThatNote)
{
    TNote* low = AddNote(10000, 20000, 2);
    TNote* high = AddNote(10000, 20000, 20);
    Selection().Add(low);
    Selection().Add(high);
    const auto before = Snapshot();
    const size_t steps = StepCount();
    // The drag goes from key 20 to 15, five keys down. That takes the note on key 2 to -3, off the
    // keyboard, and the other to 15.
    Press(XOf(12000), YOf(20));
    TNEMove_Operation move(&State());
    move.Start();
    MoveTo(XOf(12000), YOf(15), move);
    move.Finish();
    ASSERT_EQ(Notes().GetNoteCount(), 1u);
    EXPECT_EQ(high->GetPitch(), 15);
    // Compared by pointer: the surviving note is the same object, changed in place, and not a
    // replacement.
    EXPECT_TRUE(Notes().Contains(high));
    EXPECT_FALSE(Notes().Contains(low));
    // The deletion and the move share one step, so a single undo brings back both notes.
    ExpectOneStep(steps, before);
}

TEST_F(NoteOperations, EndEdgeDraggedPastTheStartTurnsIntoAStartDrag)
{
    TNote* note = AddNote(10000, 20000, 40);
    Selection().Add(note);
    const auto before = Snapshot();
    View.ResizeEdge = 1;
    Press(XOf(20000), YOf(40));
    TNEResize_Operation resize(&State());
    ASSERT_TRUE(resize.Start());
    // The pointer passes the note's begin at 10000. The old begin becomes the fixed end and the
    // pointer gives the new begin, so the result is 5000..10000.
    MoveTo(XOf(5000), YOf(40), resize);
    resize.Finish();
    EXPECT_EQ(note->GetBegin(), 5000u);
    EXPECT_EQ(note->GetEnd(), 10000u);
    // A count of 0 is right because adding and selecting the note recorded nothing.
    ExpectOneStep(0, before);
}

TEST_F(NoteOperations, ResizeToZeroLengthLeavesOneSample)
{
    TNote* note = AddNote(10000, 20000, 40);
    Selection().Add(note);
    View.ResizeEdge = 1;
    Press(XOf(20000), YOf(40));
    TNEResize_Operation resize(&State());
    resize.Start();
    // The end is dragged exactly onto the begin. The end is kept one sample later, at 10001, so no
    // note of length 0 comes out.
    MoveTo(XOf(10000), YOf(40), resize);
    resize.Finish();
    EXPECT_EQ(note->GetBegin(), 10000u);
    EXPECT_EQ(note->GetEnd(), 10001u);
}

TEST_F(NoteOperations, ResizeWithoutAnEdgeOrOfSeveralNotesIsRefused)
{
    Selection().Add(AddNote(10000, 20000, 40));
    TNEResize_Operation none(&State());
    // No edge has been chosen yet, so Start itself refuses.
    EXPECT_FALSE(none.Start());
    Selection().Add(AddNote(30000, 40000, 40));
    View.ResizeEdge = 0;
    TNEResize_Operation several(&State());
    // With an edge set, Start accepts even two selected notes, and the refusal comes from Apply. A
    // caller has to look at both results.
    ASSERT_TRUE(several.Start());
    EXPECT_FALSE(several.Apply());
}

TEST_F(NoteOperations, ClickAndDragCreateNotesWithTheDefaultAttributes)
{
    // The first case releases one column from the press, which counts as a click and gives the
    // default length of 11025 samples. The second is a real drag, and its end follows the pointer.
    struct Case {
        int32_t releaseX;
        uint32_t end;
    };
    // Offset -1 of the new note's end: a drag ends one sample after the release point.
    for (const Case c : {Case{XOf(10000) + 1, 10000 + 11025}, Case{XOf(30000), 30001}}) {
        SCOPED_TRACE(c.releaseX);
        Selection().Clear();
        Model->ClearUndoHistory();
        Notes().DeleteAllNotes();
        // Taken after the clean-up, so undoing the creation has to lead back to an empty document.
        const auto before = Snapshot();
        const size_t steps = StepCount();
        Press(XOf(10000), YOf(50));
        TNECreate_Operation create(&State());
        ASSERT_TRUE(create.Start());
        // Applied once before the pointer has moved, so the later move must adjust the pending
        // note and not add another; the count of 1 below checks this.
        create.Apply();
        MoveTo(c.releaseX, YOf(50), create);
        create.Finish();

        TNoteArray notes;
        Notes().GetAllNotes(notes);
        ASSERT_EQ(notes.size(), 1u);
        const TNote* n = notes[0];
        EXPECT_EQ(n->GetBegin(), 10000u);
        EXPECT_EQ(n->GetEnd(), c.end);
        EXPECT_EQ(n->GetPitch(), 50);
        // Channel, track, patch and velocity are not set in this test; they are the defaults the
        // fixture supplies.
        EXPECT_EQ(n->Channel, 3);
        EXPECT_EQ(n->GetTrack(), 2);
        EXPECT_EQ(n->Patch, 5);
        EXPECT_EQ(n->Level, VelocityToLevel(90));
        // A created note ends up unselected, both in the selection's own list and in its flag.
        EXPECT_EQ(Selection().GetCount(), 0u);
        EXPECT_FALSE(n->HasFlag(TNoteFlags::fSelected));
        ExpectOneStep(steps, before);
    }
}

TEST_F(NoteOperations, DeleteRemovesTheSelectionAndUndoSelectsItAgain)
{
    TNote* a = AddNote(10000, 20000, 40);
    TNote* b = AddNote(15000, 25000, 45);
    AddNote(50000, 60000, 45);
    Selection().Add(a);
    Selection().Add(b);
    const auto before = Snapshot();
    TNEDelete_Operation del(&State());
    del.Apply();
    del.Finish();
    EXPECT_EQ(Notes().GetNoteCount(), 1u);
    EXPECT_EQ(Selection().GetCount(), 0u);
    // The deleted notes go to the processor's bin, which lets undo bring back the same two objects
    // and keeps the pointers a and b valid for the lookups below.
    EXPECT_EQ(Model->NoteProcessor.GetBin().GetNoteCount(), 2u);
    ExpectOneStep(0, before);

    // The shared check ended on a redo, so this undoes the same deletion again, now to look at the
    // selection and not at the notes.
    Undo().Undo();
    EXPECT_EQ(Selection().GetCount(), 2u);
    EXPECT_NE(Selection().FindSnapshot(a), nullptr);
    EXPECT_NE(Selection().FindSnapshot(b), nullptr);
    Undo().Redo();
    EXPECT_EQ(Selection().GetCount(), 0u);
}

TEST_F(NoteOperations, MuteTwiceRestoresTheSoundingFlagsInTwoSteps)
{
    TNote* note = AddNote(10000, 20000, 40);
    Selection().Add(note);
    const auto original = Snapshot();
    TNEMuteSelected_Operation first(&State());
    first.Apply();
    first.Finish();
    EXPECT_FALSE(note->HasFlag(TNoteFlags::fSounding));
    ExpectOneStep(0, original);
    // The check above left the note muted, so this is the state that undoing the second step must
    // give back.
    const auto muted = Snapshot();
    TNEMuteSelected_Operation second(&State());
    second.Apply();
    second.Finish();
    EXPECT_TRUE(note->HasFlag(TNoteFlags::fSounding));
    // The first step is already on record, so the count must go from 1 to 2.
    ExpectOneStep(1, muted);
}

TEST_F(NoteOperations, EmptySelectionCommitsNothing)
{
    TNEDelete_Operation del(&State());
    del.Apply();
    del.Finish();
    // The commit still records its (empty) step: the processor logs markers and edges.
    EXPECT_EQ(Notes().GetNoteCount(), 0u);
    EXPECT_NE(del.GetStatus(), TNENoteOperation::Changed);
}

TEST_F(NoteOperations, GluingAMovedNoteOntoAnotherIsASecondStep)
{
    View.Join = true;
    TNote* a = AddNote(10000, 20000, 40, -50);
    TNote* b = AddNote(25000, 35000, 40, -10);
    Selection().Add(a);
    const auto original = Snapshot();
    Press(XOf(15000), YOf(40));
    TNEMove_Operation move(&State());
    move.Start();
    // The drag is 10000 samples long, so a lands on 20000..30000 and overlaps b at 25000..35000 on
    // the same key.
    MoveTo(XOf(25000), YOf(40), move);
    move.Finish();

    ASSERT_EQ(Notes().GetNoteCount(), 1u);
    EXPECT_TRUE(Notes().Contains(a));
    EXPECT_FALSE(Notes().Contains(b));
    // The joined note runs from the earlier begin to the later end and takes -10, the higher of
    // the two levels. The moved note survives and b is taken out.
    EXPECT_EQ(a->GetBegin(), 20000u);
    EXPECT_EQ(a->GetEnd(), 35000u);
    EXPECT_EQ(a->Level, -10);
    // The move is one step and the joining another, so the user can undo the joining and keep the
    // move.
    EXPECT_EQ(StepCount(), 2u);

    Undo().Undo(); // separates them again
    EXPECT_EQ(Notes().GetNoteCount(), 2u);
    EXPECT_EQ(a->GetBegin(), 20000u);
    EXPECT_EQ(a->GetEnd(), 30000u);
    Undo().Undo();
    EXPECT_EQ(Snapshot(), original);
    // Both steps are redone in their order: first the move, then the joining that depends on it.
    Undo().Redo();
    Undo().Redo();
    EXPECT_EQ(Notes().GetNoteCount(), 1u);
    EXPECT_EQ(a->GetEnd(), 35000u);
}

TEST_F(NoteOperations, GluingWithoutOverlapOrWithHiddenNotesRecordsOneStep)
{
    View.Join = true;
    TNote* a = AddNote(10000, 20000, 40);
    TNote* hidden = AddNote(25000, 35000, 40);
    // Once moved to 20000..30000, a overlaps this note in time and key. Its being hidden is what
    // keeps the two apart.
    hidden->SetFlag(TNoteFlags::fVisible, false);
    Selection().Add(a);
    Press(XOf(15000), YOf(40));
    TNEMove_Operation move(&State());
    move.Start();
    MoveTo(XOf(25000), YOf(40), move);
    move.Finish();
    EXPECT_EQ(Notes().GetNoteCount(), 2u);
    // Nothing was joined, so only the move is recorded and no empty second step follows it.
    EXPECT_EQ(StepCount(), 1u);
    EXPECT_FALSE(Undo().CanRedo());
}

} // namespace

namespace {

TEST_F(NoteOperations, DeletingWithGlueOnRecordsNoSecondStep)
{
    View.Join = true;
    Selection().Add(AddNote(10000, 20000, 40));
    // The two notes overlap on one key and would qualify for joining, but the deletion leaves
    // nothing to join.
    Selection().Add(AddNote(15000, 25000, 40));
    TNEDelete_Operation del(&State());
    del.Apply();
    del.Finish();
    EXPECT_EQ(Notes().GetNoteCount(), 0u);
    EXPECT_EQ(StepCount(), 1u);
}

} // namespace
