// The selection group and its edges, the editor state's geometry and length upkeep, and the note
// processor's log in the cases the operations do not reach.
#include "NEFakeView.h"

#include <gtest/gtest.h>

namespace {

// Checks the selection group, the editor state's conversions and lengths, and the note processor's
// log by calling the model directly. googletest builds a new object per test, so each one starts
// with an empty document and selection. Notes go into the document first. Selecting one creates a
// snapshot, a separate value that edits change while the document note stays as it was. Commit
// then writes a step to the log, which the undo manager plays back, so the tests compare document,
// snapshots and log after each move.
class NoteGroup : public ::testing::Test, public TEditorFixture {
protected:
    TNote* AddNote(uint32_t begin, uint32_t end, uint8_t key = 40)
    {
        // After the key come level, patch, track and channel, so notes made here share level 0,
        // patch 0, track 1 and channel 1 and differ just in times and key.
        return Notes().AddNote(begin, end, key, 0, 0, 1, 1);
    }
};

TEST_F(NoteGroup, AddingTwiceKeepsOneEntryAndInvisibleNotesNeedAddNote)
{
    TNote* note = AddNote(1000, 2000);
    TSimpleNote* first = Selection().Add(note);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(note->HasFlag(TNoteFlags::fSelected));
    EXPECT_TRUE(first->HasFlag(TNoteFlags::fSelected));
    // A repeated Add hands back the existing snapshot, so a pointer taken from the first call
    // still refers to the selected entry.
    EXPECT_EQ(Selection().Add(note), first);
    EXPECT_EQ(Selection().GetCount(), 1u);

    TNote* hidden = AddNote(3000, 4000);
    hidden->SetFlag(TNoteFlags::fVisible, false);
    EXPECT_EQ(Selection().Add(hidden), nullptr);
    EXPECT_NE(Selection().AddNote(hidden), nullptr);
    // Null is accepted by both Add and Remove and changes nothing, so the count stays at the two
    // notes added above.
    EXPECT_EQ(Selection().Add(nullptr), nullptr);
    Selection().Remove(nullptr);
    EXPECT_EQ(Selection().GetCount(), 2u);
}

TEST_F(NoteGroup, EdgesFollowTheMembers)
{
    // The edges come from different members: the earliest start, 2000, is shared by b and c, while
    // the latest end, 12000, belongs to c alone.
    TNote* a = AddNote(5000, 9000);
    TNote* b = AddNote(2000, 6000);
    TNote* c = AddNote(2000, 12000);
    Selection().Add(a);
    Selection().Add(b);
    Selection().Add(c);
    EXPECT_EQ(Selection().LeftEdge.GetTime(), 2000);
    EXPECT_EQ(Selection().RightEdge.GetTime(), 12000);
    EXPECT_EQ(Selection().FirstNote(), Selection().FindSnapshot(b)); // equal starts: the one added first

    Selection().Remove(b); // the left edge's snapshot goes: rebound to the earliest start
    EXPECT_EQ(Selection().LeftEdge.GetNote(), Selection().FindSnapshot(c));
    Selection().Remove(c);
    EXPECT_EQ(Selection().LeftEdge.GetTime(), 5000);
    EXPECT_EQ(Selection().RightEdge.GetTime(), 9000);
    Selection().Remove(a);
    EXPECT_EQ(Selection().LeftEdge.GetNote(), nullptr);
    EXPECT_EQ(Selection().LeftEdge.GetTime(), 0);
    EXPECT_EQ(Selection().RightEdge.GetTime(), 0);
}

TEST_F(NoteGroup, ClearReleasesEverything)
{
    TNote* a = AddNote(5000, 9000);
    Selection().Add(a);
    // This snapshot has no document note behind it, so Clear has to drop it without a note whose
    // selected flag could be reset.
    Selection().AddSimpleNote(TSimpleNote(100, 200, 3, 0, 0, 1, 1));
    Selection().Clear();
    EXPECT_EQ(Selection().GetCount(), 0u);
    EXPECT_FALSE(a->HasFlag(TNoteFlags::fSelected));
    EXPECT_EQ(Selection().LeftEdge.GetTime(), 0);
    EXPECT_EQ(Selection().RightEdge.GetTime(), 0);
}

TEST_F(NoteGroup, RefreshDropsHiddenNotesAndUncommittedChangesAndKeepsEdgesValid)
{
    TNote* a = AddNote(5000, 9000);
    TNote* b = AddNote(1000, 3000);
    Selection().Add(a);
    Selection().Add(b);
    // With its span of 100 to 20000 this snapshot holds both edges. Having no document note to be
    // reread from, it is dropped by Refresh, and both edges must move to a, the one member left.
    Selection().AddSimpleNote(TSimpleNote(100, 20000, 3, 0, 0, 1, 1));
    // The move to 7000 exists just in the snapshot. Refresh reads the values again from the
    // document note, which brings back 5000.
    Selection().FindSnapshot(a)->SetTime(7000);
    b->SetFlag(TNoteFlags::fVisible, false);
    Selection().Refresh();
    ASSERT_EQ(Selection().GetCount(), 1u);
    EXPECT_EQ(Selection().FindSnapshot(a)->GetTime(), 5000u);
    EXPECT_EQ(Selection().LeftEdge.GetTime(), 5000);
    EXPECT_EQ(Selection().RightEdge.GetTime(), 9000);
    // The saved edges were bound to snapshots that are gone: they still read safely.
    EXPECT_TRUE(Selection().SavedLeftEdge.IsBound());
    EXPECT_TRUE(Selection().SavedRightEdge.IsBound());
    EXPECT_EQ(Selection().SavedRightEdge.GetTime(), 20000);
}

TEST_F(NoteGroup, SnapshotsAndSimpleNotes)
{
    std::vector<TSimpleNote> values = {TSimpleNote(300, 400, 1, 0, 0, 1, 1), TSimpleNote(100, 200, 2, 0, 0, 1, 1)};
    Selection().SetFromSimpleNotes(values);
    std::vector<TSimpleNote> out;
    Selection().GetSnapshots(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].GetPitch(), 1); // in the order they were added
    EXPECT_EQ(Selection().LeftEdge.GetTime(), 100);
    TNoteArray notes;
    Selection().GetNotes(notes);
    // The note list keeps one entry per snapshot, null where no document note exists, so callers
    // must check each pointer before using it.
    EXPECT_EQ(notes, (TNoteArray{nullptr, nullptr}));
}

TEST_F(NoteGroup, GeometryConversions)
{
    TNECurrentState& s = State();
    s.ViewStart = 1000;
    // At 100 samples per pixel, x = 10 lies 1000 samples after the view start of 1000, which gives
    // 2000.
    EXPECT_EQ(s.TimeAtX(10), 2000);
    EXPECT_EQ(s.KeyAtY(0), 83);
    EXPECT_EQ(s.KeyAtY(835), 0);
    EXPECT_EQ(s.XAtTime(2000), 10);
    EXPECT_TRUE(s.IsPointInView(0, 0));
    // Width and height are exclusive bounds: with 1000 x 840 pixels the last point inside is (999,
    // 839).
    EXPECT_FALSE(s.IsPointInView(1000, 0));
    EXPECT_FALSE(s.IsPointInView(0, 840));
    EXPECT_FALSE(s.IsPointInView(-1, 5));

    s.SamplesPerColumn = 220;
    s.PixelsPerColumn = 4;
    // The snap distance is three pixels in samples: 3 * 220 / 4 = 165. A column width of 0 counts
    // as 1, giving 3 * 220 = 660.
    EXPECT_EQ(s.GetSnapDistance(), 165);
    s.PixelsPerColumn = 0; // before the first layout: no division by zero
    EXPECT_EQ(s.GetSnapDistance(), 660);
    EXPECT_EQ(s.TimeAtX(1), 1220);
    TNECurrentState fresh(&View, &Selection());
    EXPECT_EQ(fresh.TimeAtX(5), 5);
}

TEST_F(NoteGroup, LengthUpkeep)
{
    TNECurrentState& s = State();
    Notes().AddNote(0, 100000, 40, 0, 0, 1, 1);
    s.TotalLength = 500000;
    // The result is the requested time plus three seconds at 22050 samples each: 400000 + 66150 =
    // 466150. The total is already longer and is left alone.
    EXPECT_EQ(s.EnsureLength(400000, false), 466150u);
    EXPECT_EQ(s.TotalLength, 500000u); // three seconds of room were there already
    s.ExtendLength(600000, true);
    EXPECT_EQ(s.TotalLength, 600000u);
    EXPECT_EQ(Document->TotalLength, 600000u);
    // Passing true also moves the view start to the new end.
    EXPECT_EQ(s.ViewStart, 600000);
    // The total can shrink again, but not below the last note's end plus the same room: 100000 +
    // 66150 = 166150. A larger request, such as 300000 below, is taken as it is.
    EXPECT_EQ(s.UpdateTotalLength(0), 166150u);
    EXPECT_EQ(Document->TotalLength, 166150u);
    EXPECT_EQ(Notes().GetNoteCount(), 1u); // no clipping
    EXPECT_EQ(s.UpdateTotalLength(300000), 300000u);
}

TEST_F(NoteGroup, DefaultAttributesOfNewNotes)
{
    // Half a second at 22050 samples per second is 11025.
    EXPECT_EQ(State().GetDefaultDuration(), 11025);
    // For velocity 90 this is (62370 - 88026) / 30 = -855.2, which integer division cuts to -855.
    EXPECT_EQ(State().GetDefaultLevel(), (90 * 693 - 88026) / 30);
    EXPECT_EQ(State().GetDefaultTrack(), 2);
    EXPECT_EQ(State().GetDefaultChannel(), 3);
    EXPECT_EQ(State().GetDefaultPatch(), 5);
}

// googletest wants one fixture class per suite, so this empty subclass gives the log tests their
// own suite name with the same setup.
class NoteProcessorLog : public NoteGroup {};

TEST_F(NoteProcessorLog, CommitWithoutChangesStillRecordsAStepThatRestoresTheSelection)
{
    TNote* a = AddNote(5000, 9000);
    Selection().Add(a);
    // These times differ from the note's own 5000 and 9000, so the checks after Undo can tell
    // edges restored from the log from edges recomputed from the members.
    Selection().SavedLeftEdge.SetTime(1234);
    Selection().SavedRightEdge.SetTime(4321);
    EXPECT_TRUE(Model->NoteProcessor.Commit(false));
    const auto& log = Model->NoteProcessor.GetLog();
    ASSERT_EQ(log.size(), 4u); // marker, reselect, two edge marks
    EXPECT_EQ(log[0].Kind, TNoteProcessor::GroupMarker);
    EXPECT_EQ(log[1].Kind, TNoteProcessor::Reselect);
    Selection().Clear();
    Undo().Undo();
    ASSERT_EQ(Selection().GetCount(), 1u);
    EXPECT_NE(Selection().FindSnapshot(a), nullptr);
    EXPECT_EQ(Selection().LeftEdge.GetTime(), 1234);
    EXPECT_EQ(Selection().RightEdge.GetTime(), 4321);
    EXPECT_EQ(Notes().GetNoteCount(), 1u);
}

TEST_F(NoteProcessorLog, UndoneCreationIsDeletedForGoodByTheNextCommit)
{
    Selection().AddSimpleNote(TSimpleNote(1000, 2000, 40, 0, 0, 1, 1));
    Model->NoteProcessor.Commit(false);
    EXPECT_EQ(Notes().GetNoteCount(), 1u);
    Undo().Undo();
    EXPECT_EQ(Notes().GetNoteCount(), 0u);
    // Undoing a creation moves the note to the bin, where Redo can still fetch it. The next commit
    // discards the redo steps and with them the binned note.
    EXPECT_EQ(Model->NoteProcessor.GetBin().GetNoteCount(), 1u);
    EXPECT_TRUE(Model->NoteProcessor.CanRedo());
    Model->NoteProcessor.Commit(false);
    EXPECT_EQ(Model->NoteProcessor.GetBin().GetNoteCount(), 0u);
    EXPECT_FALSE(Model->NoteProcessor.CanRedo());
}

TEST_F(NoteProcessorLog, NothingToUndoOrRedoAtTheEnds)
{
    TNoteProcessor& p = Model->NoteProcessor;
    EXPECT_FALSE(p.CanUndo());
    p.Undo();
    EXPECT_TRUE(p.GetLog().empty());
    Selection().Add(AddNote(1000, 2000));
    p.Commit(false);
    EXPECT_FALSE(p.CanRedo());
    EXPECT_FALSE(Undo().CanRedo());
}

TEST_F(NoteProcessorLog, VisibilityAndFocusOfTheNextSteps)
{
    TNote* far = AddNote(900000, 910000);
    Selection().Add(far);
    TNEDelete_Operation del(&State());
    del.Apply();
    del.Finish();
    EXPECT_FALSE(Undo().IsUndoVisible()); // the view shows 0 .. 100000
    Undo().FocusUndo();
    ASSERT_EQ(View.Centered.size(), 1u);
    // The same pointer comes back although the note is deleted, so the log refers to the original
    // object and not to a copy.
    EXPECT_EQ(View.Centered[0], far);
    Undo().Undo();
    // The view now covers 850000 to 950000, which contains the note at 900000 to 910000.
    State().ViewStart = 850000;
    EXPECT_TRUE(Undo().IsRedoVisible());
    Undo().FocusRedo();
    EXPECT_EQ(View.Centered.size(), 2u);
}

} // namespace

namespace {

TEST_F(NoteGroup, TemplateFieldsGoToEverySnapshotTimeBeforeDuration)
{
    Selection().Add(AddNote(1000, 2000, 30));
    Selection().Add(AddNote(5000, 9000, 35));
    TSimpleNote source(20000, 23000, 60, -7, 9, 4, 10);
    // The first mask covers time, duration and level. In the second, the first entry is the key
    // and the third the track, both left unset, so the template's 60 and 4 must not arrive, nor
    // its level of -7.
    const std::vector<bool> intMask = {true, true, false}, byteMask = {false, true, false, true};
    EXPECT_EQ(State().IntFields.GetUniform(Selection().GetOrder()), (std::vector<bool>{false, false, true}));
    State().ApplyNoteFields(intMask, byteMask, source);
    for (const TSimpleNote* s : Selection().GetOrder()) {
        EXPECT_EQ(s->GetBegin(), 20000u);
        // The end is the new start plus the template's length, 20000 + 3000, for both notes
        // although they were 1000 and 4000 long.
        EXPECT_EQ(s->GetEnd(), 23000u);
        EXPECT_EQ(s->Level, 0);
        EXPECT_EQ(s->Channel, 10);
        EXPECT_EQ(s->Patch, 9);
        EXPECT_EQ(s->GetTrack(), 1);
    }
    // Just the keys, 30 and 35, still differ. The track counts as uniform because both notes had 1
    // from the start.
    EXPECT_EQ(State().ByteFields.GetUniform(Selection().GetOrder()), (std::vector<bool>{false, true, true, true}));
}

} // namespace

namespace {

TEST_F(NoteProcessorLog, FocusOnAStepThatOnlyChangedTheSelectionScrollsNowhere)
{
    Selection().Add(AddNote(1000, 2000));
    Model->NoteProcessor.Commit(false);
    Undo().Undo();
    Undo().FocusRedo();
    Undo().Redo();
    Undo().FocusUndo();
    EXPECT_TRUE(View.Centered.empty());
}

} // namespace
