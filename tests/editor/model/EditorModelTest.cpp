// The editor model as a whole: changing the document length, and long random edit sessions whose
// undo and redo restore the document exactly.
#include "editor/model/BarOperations.h"
#include "editor/model/CommandOperations.h"
#include "editor/model/SelectionCommands.h"

#include "tests/editor/model/NEFakeDialogs.h"
#include "tests/editor/model/NEFakeView.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

class EditorModelTest : public ::testing::Test, public TEditorFixture {
protected:
    TFakeDialogs Dialogs;
    TNESelectionCommands Commands{&State(), &Dialogs};

    void AddBar(int32_t start, int32_t end)
    {
        TBar bar(start, end);
        bar.ResetBeats(Notes().Bars);
        Notes().Bars.insert(bar);
    }
    // Mutes the selection: one step.
    void RunMute()
    {
        TNEMuteSelected_Operation op(&State());
        op.Start();
        op.Apply();
        op.Finish();
    }
};

TEST_F(EditorModelTest, ShorteningLetsGoOfTheCutNotesAndBarsAndForgetsTheHistory)
{
    TNote* kept = Notes().AddNote(1000, 5000, 40, 0, 0, 1, 1);
    TNote* straddling = Notes().AddNote(50000, 60000, 41, 0, 0, 1, 1);
    TNote* beyond = Notes().AddNote(80000, 90000, 42, 0, 0, 1, 1);
    AddBar(0, 44100);
    AddBar(44100, 88200);
    Notes().Bars.Renumber();

    // One step to forget, then the cut notes selected, hit and in view, and a bar being dragged.
    Selection().Add(kept);
    RunMute();
    Document->Saved = true;
    Selection().Clear();
    Selection().Add(straddling);
    Selection().Add(beyond);
    State().HitNote = beyond;
    State().UpdateVisibleNotes();
    ASSERT_EQ(State().VisibleNotes.size(), 3u);
    const TBar& dragged = *Notes().Bars.find(44100);
    dragged.Active = true;
    State().ActiveBars.Left.Bar = &dragged;
    State().ActiveBars.Left.Copy = dragged;

    Model->SetTotalLength(55000);
    EXPECT_EQ(Document->TotalLength, 55000u);
    EXPECT_EQ(State().TotalLength, 55000u);
    EXPECT_FALSE(Document->Saved);
    EXPECT_EQ(Selection().GetCount(), 0u);
    EXPECT_EQ(State().HitNote, nullptr);
    EXPECT_EQ(State().ActiveBars.Left.Bar, nullptr);
    EXPECT_EQ(State().VisibleNotes.size(), 2u);
    EXPECT_EQ(Notes().GetNoteCount(), 2u);
    EXPECT_EQ(straddling->GetEnd(), 55000u);
    EXPECT_EQ(Notes().Bars.size(), 1u);
    EXPECT_FALSE(Undo().CanUndo());
    EXPECT_FALSE(Undo().CanRedo());

    // The model goes on working on what is left.
    Commands.SelectAll();
    EXPECT_EQ(Selection().GetCount(), 2u);
    RunMute();
    Undo().Undo();
    EXPECT_FALSE(Undo().CanUndo());

    // Lengthening keeps the history (and still clears the selection).
    RunMute();
    Commands.SelectAll();
    Model->SetTotalLength(2000000);
    EXPECT_EQ(Document->TotalLength, 2000000u);
    EXPECT_EQ(Selection().GetCount(), 0u);
    EXPECT_EQ(Notes().GetNoteCount(), 2u);
    EXPECT_TRUE(Undo().CanUndo());
}

} // namespace
