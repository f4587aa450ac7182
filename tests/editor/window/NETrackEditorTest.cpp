// The Track Editor's logic without widgets: counts per track, what a row shows, which rows exist
// as tracks come and go, and the track commands with their undo steps (a deleted track's name comes
// back with its notes).
#include "editor/window/NETrackEditor.h"

#include "../model/NEFakeView.h"
#include "foundation/GenData.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Stands in for the widgets and checks the editor's bookkeeping: creating a row twice or deleting
// one that doesn't exist fails the test. ArrangeRows keeps only the latest states, indexed by
// track number.
class TFakeRows : public INETrackRows {
public:
    std::set<int> Rows;
    std::vector<TNETrackRowState> Arranged;
    void CreateRow(int track) override { EXPECT_TRUE(Rows.insert(track).second) << track; }
    void DeleteRow(int track) override { EXPECT_EQ(Rows.erase(track), 1u) << track; }
    void ArrangeRows(const std::vector<TNETrackRowState>& rows) override { Arranged = rows; }
    // A track counts as shown when it has a row and its latest state says so. The size check
    // covers a row that has no state yet; the set yields the tracks in ascending order.
    std::vector<int> Shown() const
    {
        std::vector<int> shown;
        for (int track : Rows)
            if (size_t(track) < Arranged.size() && Arranged[size_t(track)].Shown)
                shown.push_back(track);
        return shown;
    }
};

// Editor is declared after F and Rows, so it is destroyed before the model and the rows it works
// on.
class TrackEditor : public ::testing::Test {
protected:
    TEditorFixture F;
    TFakeRows Rows;
    std::unique_ptr<TNETrackEditor> Editor;

    void SetUp() override { F.Document->Properties = TPtr<TNEProperties>::New(); }
    // Every note is 1000 long, which the expected view positions further down rely on.
    TNote* Note(uint8_t track, uint32_t begin = 0)
    {
        return F.Notes().AddNote(begin, begin + 1000, 40, 0, 0, track, 1);
    }
    // Call this after adding the notes: the sync creates rows for the tracks that exist at that
    // moment.
    void Open()
    {
        Editor = std::make_unique<TNETrackEditor>(*F.Model, Rows);
        Editor->SyncTrackFrames();
    }
    const TNETrackRowState& Row(int track) const { return Rows.Arranged.at(size_t(track)); }
};

TEST_F(TrackEditor, NotesOnTrackZeroOnlyGiveNoRows)
{
    Note(0);
    Note(0, 5000);
    Open();
    EXPECT_TRUE(Rows.Rows.empty());
    // The one slot belongs to track 0, which takes up an index but gets no row.
    EXPECT_EQ(Editor->GetRowSlots(), 1);
}

TEST_F(TrackEditor, CountsSelectedMutedAndHiddenNotesPerTrack)
{
    TNote* a = Note(1);
    TNote* b = Note(1, 2000);
    Note(1, 4000);
    TNote* c = Note(3);
    a->SetFlag(TNoteFlags::fSounding, false);
    b->SetFlag(TNoteFlags::fVisible, false);
    c->SetFlag(TNoteFlags::fSelected, true);
    const std::vector<TNETrackStatistics> s = CountTrackStatistics(F.Notes());
    // The result is indexed by track number, so a note on track 3 makes four entries, 0 to 3.
    // Track 2 has no notes, yet it has a zero entry and, once the editor opens, a row.
    ASSERT_EQ(s.size(), 4u);
    // The fields are selected, muted and hidden, in that order: note a is muted and b is hidden.
    EXPECT_EQ(s[1], (TNETrackStatistics{0, 1, 1}));
    EXPECT_EQ(s[2], TNETrackStatistics{});
    EXPECT_EQ(s[3], (TNETrackStatistics{1, 0, 0}));
    Open();
    EXPECT_EQ(Rows.Rows, (std::set<int>{1, 2, 3}));
}

TEST_F(TrackEditor, RowStatesShowPartialAndWholeTrackFlags)
{
    // The track has 4 notes, so a count of 4 means the whole track and 1 to 3 means part of it.
    // With 2 muted the image is the partial one and Muted stays false; with 4 the plain image
    // returns and Muted is true.
    TTrackInfo track{"Bass", 4};
    struct TCase {
        TNETrackStatistics Stats;
        bool Solo;
        int MuteImage, HideImage, SelectImage;
        bool Muted, Hidden, Selected, SelectEnabled, SoloChecked;
    };
    const TCase cases[] = {
        {{0, 0, 0}, true, tiMute, tiHide, tiSelect, false, false, false, true, true},
        {{0, 2, 0}, false, tiPartlyMuted, tiHide, tiSelect, false, false, false, true, false},
        {{0, 4, 0}, false, tiMute, tiHide, tiSelect, true, false, false, true, false},
        {{3, 0, 1}, false, tiMute, tiPartlyHidden, tiPartlySelected, false, false, false, true, false},
        {{4, 0, 4}, true, tiMute, tiHide, tiSelect, false, true, true, false, false}, // hidden: solo unchecked
    };
    for (const TCase& c : cases) {
        const TNETrackRowState row = GetTrackRowState(track, c.Stats, false, c.Solo);
        EXPECT_EQ(row.MuteImage, c.MuteImage);
        EXPECT_EQ(row.HideImage, c.HideImage);
        EXPECT_EQ(row.SelectImage, c.SelectImage);
        EXPECT_EQ(row.Muted, c.Muted);
        EXPECT_EQ(row.Hidden, c.Hidden);
        EXPECT_EQ(row.Selected, c.Selected);
        EXPECT_EQ(row.SelectEnabled, c.SelectEnabled);
        // Solo is enabled exactly when Select is, so the table needs just one column for both.
        EXPECT_EQ(row.SoloEnabled, c.SelectEnabled);
        EXPECT_EQ(row.SoloChecked, c.SoloChecked);
        EXPECT_TRUE(row.MuteEnabled && row.HideEnabled && row.DeleteEnabled);
    }
    // Without notes: no track action, plain images; the name alone keeps Delete and the row.
    const TNETrackRowState named = GetTrackRowState({"Lead", 0}, {}, true, true);
    EXPECT_TRUE(named.Shown && named.DeleteEnabled);
    EXPECT_FALSE(named.MuteEnabled || named.SelectEnabled || named.SoloChecked);
    const TNETrackRowState empty = GetTrackRowState({"", 0}, {}, true, false);
    EXPECT_FALSE(empty.Shown || empty.DeleteEnabled);
    // The third argument hides empty tracks. With it off, even a track with neither name nor notes
    // keeps its row visible.
    EXPECT_TRUE(GetTrackRowState({"", 0}, {}, false, false).Shown);
}

TEST_F(TrackEditor, MutingAPartlyMutedTrackMutesAllItsNotesInOneStep)
{
    TNote* a = Note(2);
    Note(2, 3000);
    Note(1);
    a->SetFlag(TNoteFlags::fSounding, false);
    Open();
    EXPECT_EQ(Row(2).MuteImage, tiPartlyMuted);
    EXPECT_FALSE(Row(2).Muted);
    // One of the two notes is already muted. The toggle must mute the rest instead of inverting
    // each note, so the count goes from 1 to 2.
    Editor->ToggleMute(2);
    EXPECT_TRUE(Row(2).Muted);
    EXPECT_EQ(Editor->GetStatistics()[2].Muted, 2u);
    EXPECT_EQ(Editor->GetStatistics()[1].Muted, 0u);
    F.Undo().Undo();
    // Undo changes the notes only; the statistics are counted again by this call. The count
    // returns to 1, not 0, because the note muted beforehand keeps its flag.
    Editor->ArrangeTrackFrames();
    EXPECT_EQ(Editor->GetStatistics()[2].Muted, 1u);
}

TEST_F(TrackEditor, HidingATrackKeepsItsStoredSoloFlag)
{
    Note(1);
    Open();
    Editor->ToggleSoloOnStave(1);
    EXPECT_TRUE(Row(1).SoloChecked);
    Editor->ToggleVisibility(1);
    EXPECT_TRUE(Row(1).Hidden);
    EXPECT_FALSE(Row(1).SelectEnabled);
    EXPECT_FALSE(Row(1).SoloEnabled);
    EXPECT_FALSE(Row(1).SoloChecked);
    // The row shows solo as unchecked because the track is hidden, while the document keeps the
    // flag. That is why the check mark returns once the track is visible again.
    EXPECT_TRUE(F.Document->Properties->GetTrackSolo(1));
    Editor->ToggleVisibility(1);
    EXPECT_TRUE(Row(1).SoloChecked);
}

TEST_F(TrackEditor, DeletingATrailingTrackDropsItsRowAndAMiddleTrackKeepsAHiddenRow)
{
    Note(1);
    Note(2);
    Note(3);
    F.Notes().Tracks[2].Name = "Middle";
    F.Notes().Tracks[3].Name = "Last";
    Open();
    Editor->HideEmptyTracks = true;
    Editor->DeleteTrack(2);
    // Track 2 is emptied but keeps its place, since removing it would renumber track 3. Its row
    // also stays, merely not shown.
    EXPECT_EQ(F.Notes().Tracks.size(), 4u);
    EXPECT_EQ(F.Notes().Tracks[2].Name, "");
    EXPECT_EQ(Rows.Rows, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(Rows.Shown(), (std::vector<int>{1, 3}));
    // The last track goes, and the empty one before it with it.
    Editor->DeleteTrack(3);
    // Tracks 0 and 1 remain: trimming from the end removes track 3 and then the already empty
    // track 2.
    EXPECT_EQ(F.Notes().Tracks.size(), 2u);
    EXPECT_EQ(Rows.Rows, (std::set<int>{1}));
}

TEST_F(TrackEditor, UndoOfDeleteTrackBringsBackItsNameWithItsNotes)
{
    Note(1);
    Note(2);
    Note(2, 5000);
    F.Notes().Tracks[2].Name = "Piano";
    Open();
    Editor->DeleteTrack(2);
    EXPECT_EQ(F.Notes().Tracks.size(), 2u);
    EXPECT_FALSE(Rows.Rows.count(2));
    ASSERT_TRUE(F.Undo().CanUndo());
    F.Undo().Undo();
    // The rows are synchronised by hand after each undo or redo, so that they match the restored
    // track list before the next command.
    Editor->SyncTrackFrames();
    ASSERT_EQ(F.Notes().Tracks.size(), 3u);
    EXPECT_EQ(F.Notes().Tracks[2].Name, "Piano");
    EXPECT_EQ(F.Notes().Tracks[2].Count, 2);
    EXPECT_TRUE(Rows.Rows.count(2));
    EXPECT_FALSE(F.Undo().CanUndo()) << "name and notes were one step";
    F.Undo().Redo();
    Editor->SyncTrackFrames();
    EXPECT_EQ(F.Notes().Tracks.size(), 2u);
    F.Undo().Undo();
    EXPECT_EQ(F.Notes().Tracks[2].Name, "Piano");

    // An unnamed trailing track comes back with its colour and solo flag.
    Editor->SyncTrackFrames();
    // Without a name, the track has only its colour and solo flag to restore besides the note
    // data.
    F.Notes().Tracks[2].Name.clear();
    F.Document->Properties->SetTrackColor(2, 0x123456);
    F.Document->Properties->SetTrackSolo(2, true);
    Editor->DeleteTrack(2);
    EXPECT_EQ(F.Notes().Tracks.size(), 2u);
    // The properties list shrinks together with the track list, so the colour and flag checked
    // below must come back through the undo step.
    EXPECT_EQ(F.Document->Properties->Tracks.size(), 2u);
    F.Undo().Undo();
    Editor->SyncTrackFrames();
    ASSERT_EQ(F.Notes().Tracks.size(), 3u);
    EXPECT_EQ(F.Document->Properties->GetTrackColor(2), 0x123456u);
    EXPECT_TRUE(F.Document->Properties->GetTrackSolo(2));

    // A named track without notes: clearing the name is a step of its own.
    F.Notes().Tracks[1].Name = "Empty soon";
    // Track 2 still follows, so track 1 keeps its entry and its name can be read at the same index
    // after the deletion.
    Editor->DeleteTrack(1);
    EXPECT_EQ(F.Notes().Tracks[1].Name, "");
    F.Undo().Undo();
    EXPECT_EQ(F.Notes().Tracks[1].Name, "Empty soon");
    EXPECT_EQ(F.Notes().Tracks[1].Count, 1);
}

TEST_F(TrackEditor, NewTrackIsAppendedWithItsNameAndRow)
{
    // Tracks 0 to 3 fill four entries, so the new track gets index 4.
    for (uint8_t track = 0; track <= 3; ++track)
        Note(track);
    Open();
    Editor->NewTrack();
    ASSERT_EQ(F.Notes().Tracks.size(), 5u);
    EXPECT_EQ(F.Notes().Tracks[4].Name, "New Track");
    EXPECT_TRUE(Rows.Rows.count(4));
    EXPECT_EQ(F.Document->Properties->GetTrackCount(), 5u);
    // Hidden when empty tracks are hidden? No: it has a name.
    Editor->HideEmptyTracks = true;
    Editor->ArrangeTrackFrames();
    EXPECT_TRUE(Row(4).Shown);
}

TEST_F(TrackEditor, SelectingATrackReplacesOrAddsToTheSelection)
{
    TNote* one = Note(1);
    TNote* two = Note(2);
    TNote* hidden = Note(2, 3000);
    hidden->SetFlag(TNoteFlags::fVisible, false);
    Note(2, 6000);
    Open();
    // Track 1's note is selected first so that replace mode has something to remove. Track 2 then
    // gives 2, its visible notes; adding track 1 gives 3, and unselecting track 2 leaves 1.
    F.Selection().Add(one);
    // The count the status bar shows follows each change at once, reported once per command.
    const auto expectShown = [&](uint32_t count) {
        EXPECT_EQ(F.Selection().GetCount(), count);
        EXPECT_EQ(F.View.ShownCount, count);
    };
    // Only the difference from this baseline matters, as earlier steps have already reported
    // counts.
    int reports = F.View.CountReports;
    Editor->SelectTrackNotes(2);
    expectShown(2);
    EXPECT_EQ(F.View.CountReports, reports + 1);
    EXPECT_NE(F.Selection().FindSnapshot(two), nullptr) << "replace mode, visible notes only";
    Editor->AddToSelection = true;
    Editor->SelectTrackNotes(1);
    expectShown(3);
    reports = F.View.CountReports;
    Editor->UnselectTrackNotes(2);
    expectShown(1);
    EXPECT_EQ(F.View.CountReports, reports + 1);
    EXPECT_NE(F.Selection().FindSnapshot(one), nullptr);
    // Track 2 has nothing selected at this point, so the toggle selects its two visible notes, and
    // add mode keeps track 1's note.
    Editor->ToggleSelection(2);
    expectShown(3);
    // Deleting a track takes its notes out of the selection.
    Editor->DeleteTrack(2);
    expectShown(1);
    F.Undo().Undo();
    // Requires only that the shown count agrees with the selection, whatever the undo does to the
    // selection itself.
    EXPECT_EQ(F.View.ShownCount, F.Selection().GetCount());
}

TEST_F(TrackEditor, SelectingATrackBringsItIntoViewWhenMassSelectionsFocus)
{
    // The view shows 0 .. 100000; track 2 lies beyond it, track 1 inside.
    Note(1, 1000);
    Note(2, 500000);
    Note(2, 600000);
    Open();
    TNoteEditorOptions& options = GetGenData()->NoteEditor;
    // The options are global, so they are copied here and put back at the end. The checks in
    // between use EXPECT, which carries on after a failure, so the restoring line is still
    // reached.
    const TNoteEditorOptions saved = options;
    struct TCase {
        bool focus, atStart;
        int track;
        std::vector<int32_t> scrolled;
        size_t centred;
    };
    // Track 2 spans 500000 to 601000, the end of its second note, so the middle is 550500. Replace
    // mode matters here: with track 1's note still selected, the span would start at 1000.
    const TCase cases[] = {
        {false, false, 2, {}, 0},             // the option off: the view stays
        {true, false, 1, {}, 0},              // already in view
        {true, false, 2, {(500000 + 601000) / 2}, 0}, // the middle of the selection
        {true, true, 2, {}, 1},               // its first note
    };
    for (const TCase& c : cases) {
        options.FocusOnMassSelection = c.focus;
        options.FocusOnSelectionStart = c.atStart;
        F.View.ScrolledTo.clear();
        F.View.Centered.clear();
        Editor->SelectTrackNotes(c.track);
        EXPECT_EQ(F.View.ScrolledTo, c.scrolled) << c.focus << c.atStart << c.track;
        EXPECT_EQ(F.View.Centered.size(), c.centred) << c.focus << c.atStart << c.track;
    }
    // Unselecting never moves the view.
    F.View.ScrolledTo.clear();
    Editor->UnselectTrackNotes(2);
    EXPECT_TRUE(F.View.ScrolledTo.empty());
    options = saved;
}

} // namespace
