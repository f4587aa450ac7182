// The editor model as a whole: changing the document length, and long random edit sessions whose
// undo and redo restore the document exactly.
#include "editor/model/BarOperations.h"
#include "editor/model/CommandOperations.h"
#include "editor/model/SelectionCommands.h"

#include "foundation/MessageBoxes.h"
#include "tests/editor/model/NEFakeDialogs.h"
#include "tests/editor/model/NEFakeView.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Drives a complete editor model, with fake dialogs and a fake view standing in for the user, and
// checks what the commands leave behind in the notes, the bars, the selection and the undo
// manager. Two tests use fixed notes whose results can be worked out by hand, and the third runs
// random actions against a separate list of expected texts. Notes and bars for the setup go
// straight into the document without an operation, so they leave no undo step. Operations are
// built on the shared state and run as Start, Apply, Finish, and the selection left by one is the
// input of the next.
class EditorModelTest : public ::testing::Test, public TEditorFixture {
protected:
    TFakeDialogs Dialogs;
    TNESelectionCommands Commands{&State(), &Dialogs};

    void AddBar(int32_t start, int32_t end)
    {
        TBar bar(start, end);
        // The beats are filled in while the bar is still a local object, because stored bars are
        // handed out as const.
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
    // Set by hand so that the later check proves the change of length itself marks the document as
    // unsaved.
    Document->Saved = true;
    Selection().Clear();
    Selection().Add(straddling);
    Selection().Add(beyond);
    // The hit note, the selection and the visible notes all hold pointers to the note about to be
    // cut, so each has to be let go or rebuilt by the change of length.
    State().HitNote = beyond;
    State().UpdateVisibleNotes();
    ASSERT_EQ(State().VisibleNotes.size(), 3u);
    const TBar& dragged = *Notes().Bars.find(44100);
    // Active can be written through a const reference, so the bar is marked in place without
    // taking it out of the container. The drag state holds both its address and a copy.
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
    // Read through the pointer obtained before the change: the trimmed note is the same object,
    // not a replacement.
    EXPECT_EQ(straddling->GetEnd(), 55000u);
    EXPECT_EQ(Notes().Bars.size(), 1u);
    EXPECT_FALSE(Undo().CanUndo());
    EXPECT_FALSE(Undo().CanRedo());

    // The model goes on working on what is left.
    Commands.SelectAll();
    EXPECT_EQ(Selection().GetCount(), 2u);
    RunMute();
    // One mute and one undo must bring the history back to its beginning, which shows that no
    // older step survived the shortening.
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

// Every road that changes the selection reports the new count to the view at once, whatever the
// road did or did not ask of the view itself; a command over many notes reports once.
TEST_F(EditorModelTest, EveryChangeOfTheSelectionReportsTheNewCount)
{
    TScriptedMessageBoxes boxes;
    // Keys 10 to 50; a time ruler band over 5500 .. 9500 holds only the third note.
    const struct {
        uint32_t Begin, End;
        int Key, Velocity, Track;
    } notes[] = {{1000, 2000, 10, 50, 1},  {3000, 5000, 20, 70, 2},   {6000, 9000, 30, 95, 1},
                 {500, 12000, 40, 100, 1}, {10000, 11000, 50, 60, 2}, {20000, 21000, 40, 100, 1}};
    std::vector<TNote*> byIndex;
    for (const auto& n : notes)
        byIndex.push_back(
            Notes().AddNote(n.Begin, n.End, uint8_t(n.Key), VelocityToLevel(n.Velocity), 0, uint8_t(n.Track), 1));
    const auto filterVelocity = [&](int from, int to) {
        // The limits are captured by value because the callback stays in Dialogs after this helper
        // has returned. It resets the settings first, so velocity is the only criterion; 60 to 90
        // matches the notes with 70 and 60.
        Dialogs.EditFilter = [=](NENoteFilterSettings& f) {
            f = NENoteFilterSettings();
            f.InFilter.IsVelocityValid = true;
            f.FromValues.Velocity = from;
            f.ToValues.Velocity = to;
        };
        NENoteFilterSettings settings;
        Commands.RunSelectionFilter(settings);
    };
    const auto band = [&](TNESelectionCommands::TRectMode mode, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        Commands.StartMode = mode;
        Commands.BeginSelectionRect(x0, y0);
        // The two flags say whether the band is bounded in x and in y: WholeRows drops the x
        // limit, WholeColumns the y limit, and Free keeps both.
        Commands.UpdateSelectionRect(x1, y1, mode != TNESelectionCommands::WholeRows,
                                     mode != TNESelectionCommands::WholeColumns);
        Commands.EndSelectionRect();
    };
    const auto hit = [&](TNote* note, bool add) {
        State().HitNote = note;
        Commands.AddMode = add;
        if (add)
            Commands.AddHitNoteToSelection();
        else
            Commands.SelectHitNote();
        Commands.AddMode = false;
    };
    // Lives outside the table because one drawn note spans two rows: the first starts and applies
    // the operation, the next finishes it.
    std::optional<TNECreate_Operation> created;
    TPtr<TNEData> other = TPtr<TNEData>::New();
    other->Notes = TPtr<TNotes>::New();
    other->TotalLength = 1000000;

    // The rows depend on their order, since each starts from the notes and the selection the
    // previous one left. For example, "delete" removes the two notes picked by the two cursor
    // rows, and "undo" brings both back selected. Rows with Once false may report more than once.
    const struct {
        const char* Road;
        std::function<void()> Run;
        uint32_t Count;
        bool Once; // one report however many notes changed
    } roads[] = {
        {"select all", [&] { Commands.SelectAll(); }, 6, true},
        {"select none", [&] { Commands.ResetSelection(); }, 0, true},
        {"invert", [&] { Commands.InvertSelection(); }, 6, true},
        {"rubber band in the note area",
         [&] { band(TNESelectionCommands::Free, XOf(900), YOf(22), XOf(5100), YOf(9)); }, 2, true},
        {"rubber band down the piano keys",
         [&] { band(TNESelectionCommands::WholeRows, 0, YOf(45), XOf(1000000), YOf(35)); }, 2, true},
        {"rubber band along the time ruler",
         [&] { band(TNESelectionCommands::WholeColumns, XOf(5500), 0, XOf(9500), 840); }, 1, true},
        {"rubber band finding nothing", [&] { band(TNESelectionCommands::Free, 900, YOf(80), 950, YOf(70)); }, 0, true},
        {"filter", [&] { filterVelocity(60, 90); }, 2, true},
        {"filter finding nothing", [&] { filterVelocity(0, 1); }, 0, true},
        {"the note under the cursor", [&] { hit(byIndex[2], false); }, 1, true},
        {"the note under the cursor added", [&] { hit(byIndex[0], true); }, 2, true},
        {"delete",
         [&] {
             TNEDelete_Operation del(&State());
             del.Apply();
             del.Finish();
         },
         0, false},
        {"undo", [&] { Undo().Undo(); }, 2, true},
        {"redo", [&] { Undo().Redo(); }, 0, true},
        {"undo again", [&] { Undo().Undo(); }, 2, true},
        {"paste",
         [&] {
             // Copies the two notes that the last undo selected again. The count is still 2 after
             // pasting, now for the pasted notes, and the document holds eight.
             ASSERT_TRUE(TNECopy_BufferOperation(&State()).Apply());
             Press(XOf(30000), YOf(40));
             TNEPaste_BufferOperation(&State()).Paste(true);
         },
         2, false},
        {"a new note drawn",
         [&] {
             Press(XOf(40000), YOf(60));
             created.emplace(&State());
             ASSERT_TRUE(created->Start());
             created->Apply();
         },
         1, false},
        {"a new note finished", [&] { created->Finish(); }, 0, false},
        {"a track muted keeps the selection",
         [&] {
             // Six original notes, two pasted and one drawn make nine. Shortening to 15000
             // afterwards keeps only the first five originals, as the sixth starts at 20000 and
             // the pasted and drawn notes lie later still; hence the 5 for "select all again".
             Commands.SelectAll();
             TNEMuteTrackOperation(&State()).Execute(2, false);
         },
         9, false},
        {"the document shortened", [&] { Model->SetTotalLength(15000); }, 0, true},
        {"select all again", [&] { Commands.SelectAll(); }, 5, true},
        {"another document", [&] { Model->SetDocument(other); }, 0, true},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Road);
        const int reports = View.CountReports;
        road.Run();
        // A failed ASSERT inside a row's lambda leaves only that lambda, so the failure has to be
        // picked up here to stop the test.
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(Selection().GetCount(), road.Count);
        EXPECT_EQ(View.ShownCount, road.Count);
        EXPECT_GE(View.CountReports, reports + 1);
        if (road.Once) {
            EXPECT_EQ(View.CountReports, reports + 1);
        }
    }
}

// A random edit session: notes and bar commands, selection changes, undos and redos, with a model
// of the history beside it. After every action the undo manager offers exactly the steps the model
// expects, and the notes file text (notes, bars, metre and tempo) is byte for byte the one of that
// point of the history; at the end undo all and redo all walk the whole history.
class TRandomSession : public TEditorFixture {
public:
    TFakeDialogs Dialogs;
    TNESelectionCommands Commands{&State(), &Dialogs};
    // Source of every random choice and seeded once in Run, so a failing seed can be run again in
    // the same build.
    std::mt19937 Random;
    std::vector<std::string> History; // the text after each step; empty: not known (a second step)
    // Index into History of the current state, and equally the number of steps that can be undone.
    // Entries after it are the redo steps.
    std::size_t Position = 0;
    std::string Trace;

    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(Random); }
    std::string Text() { return Notes().GetXMLString(); }
    // The manager's position advances by two for each step, so a position of 6 means three steps.
    std::size_t ManagerSteps() { return Undo().GetCurrent() / 2; }

    TNote* RandomNote()
    {
        TNoteArray all;
        Notes().GetAllNotes(all);
        return all.empty() ? nullptr : all[size_t(Pick(0, int(all.size()) - 1))];
    }
    int32_t RandomBarLine()
    {
        // Without bars any time will do, so the bar commands are also tried where there is no bar
        // line.
        if (Notes().Bars.empty())
            return Pick(0, 99999);
        auto it = Notes().Bars.begin();
        std::advance(it, Pick(0, int(Notes().Bars.size()) - 1));
        return it->Start;
    }
    template <class Op> void Command(int32_t time)
    {
        // The press comes before the operation is built, so the cursor is already in place when
        // the operation is constructed and started.
        Press(XOf(time), 0);
        Op op(&State());
        op.Start();
        op.Apply();
        op.Finish();
    }
    template <class Op> void Drag(int32_t time, int32_t key, int32_t x, int32_t y)
    {
        Press(XOf(time), YOf(key));
        Op op(&State());
        // An operation that refuses to start is dropped without Finish; Record then expects no
        // step and an unchanged text.
        if (!op.Start())
            return;
        MoveTo(x, y, op);
        op.Finish();
    }

    void Act()
    {
        const int kind = Pick(0, 21);
        // Logged before the action runs, so the last number in a failure message is the action
        // that failed.
        Trace += std::to_string(kind) + " ";
        TNEAlign align(&State(), &Dialogs);
        switch (kind) {
        case 0:
            Commands.SelectAll();
            break;
        case 1:
            Commands.ResetSelection();
            break;
        case 2:
            Commands.InvertSelection();
            break;
        case 3:
            State().HitNote = RandomNote();
            Commands.AddMode = Pick(0, 1) != 0;
            Commands.AddHitNoteToSelection();
            // Cleared so that no pointer to a note is kept into later actions, which may delete
            // that note.
            State().HitNote = nullptr;
            break;
        case 4:
            Drag<TNEMove_Operation>(Pick(0, 99999), 40, Pick(-20, 1020), YOf(Pick(30, 50)));
            break;
        case 5:
            RunCommand<TNEDelete_Operation>();
            break;
        case 6:
            RunCommand<TNEMuteSelected_Operation>();
            break;
        case 7: {
            // A multiple of 12 between -36 and 36, so up to three octaves either way, with zero
            // included.
            Dialogs.Shift = int8_t(Pick(-3, 3) * 12);
            TNEDlgTranspose_Operation op(&State(), &Dialogs);
            op.Apply();
            op.Finish();
            break;
        }
        case 8:
            Pick(0, 1) ? align.AlignOnsets() : align.AlignEnds();
            break;
        case 9:
            // The shift yields 4, 8 or 16.
            Dialogs.Quantize = {Pick(0, 1) != 0, Pick(0, 1) != 0, uint32_t(4 << Pick(0, 2))};
            align.Quantize();
            break;
        case 10: {
            Dialogs.VelocityDelta = Pick(-50, 50);
            TNERelativeOperation(&State(), &Dialogs).EditVelocity();
            break;
        }
        case 11:
            Drag<TNECreate_Operation>(Pick(0, 99999), Pick(20, 60), Pick(0, 999), YOf(40));
            break;
        case 12:
            Pick(0, 1) ? (void)TNECut_BufferOperation(&State()).Apply()
                       : (void)TNECopy_BufferOperation(&State()).Apply();
            break;
        case 13:
            State().ViewStart = Pick(0, 1) * 50000;
            Press(Pick(0, 999), YOf(40));
            TNEPaste_BufferOperation(&State()).Paste(Pick(0, 1) != 0);
            State().ViewStart = 0;
            break;
        case 14:
            Drag<TMoveBar_BarOperation>(RandomBarLine(), 0, Pick(-10, 1010), 0);
            break;
        case 15:
            Command<TInsertBar_BarOperation>(Pick(0, 1) ? RandomBarLine() : Pick(0, 99999));
            break;
        case 16:
            Command<TDeleteBar_BarOperation>(RandomBarLine());
            break;
        case 17:
            // Pick gives 0, 1 or 2 and only 0 removes the bars, so inserting is twice as likely.
            Pick(0, 2) ? Model->BarProcessor.InsertDefaultBars() : Model->BarProcessor.RemoveAllBars();
            break;
        case 18:
            // Tempo runs from 60 to 120 in steps of a half; a pick of 45, for example, gives 82.5.
            Model->BarProcessor.SetMetreAndTempo(uint32_t(Pick(2, 5)), 4, 60 + Pick(0, 120) / 2.0);
            break;
        case 19:
            View.Join = !View.Join;
            break;
        case 20:
            for (int n = Pick(1, 4); n > 0 && Undo().CanUndo(); --n) {
                Undo().Undo();
                --Position;
            }
            // Undo and redo go to Check and skip Record, because they move within the history and
            // must not cut off its future.
            return Check();
        case 21:
            for (int n = Pick(1, 4); n > 0 && Undo().CanRedo(); --n) {
                Undo().Redo();
                ++Position;
            }
            return Check();
        }
        Record();
    }
    template <class Op> void RunCommand()
    {
        Op op(&State());
        op.Start();
        op.Apply();
        op.Finish();
    }

    // After an action other than undo and redo: the steps it recorded start a new redo-less future.
    void Record()
    {
        const std::size_t steps = ManagerSteps();
        ASSERT_GE(steps, Position) << Trace;
        // An earlier undo or redo can stop on a state whose text was unknown. The first action
        // that adds no step there supplies the text for later visits.
        if (steps == Position && History[Position].empty()) {
            History[Position] = Text();
        } else if (steps == Position) {
            ASSERT_EQ(Text(), History[Position]) << "a change without an undo step: " << Trace;
        } else {
            // Cuts off the redo entries, then pads with empty texts up to the new step. With
            // Position 3 and steps 5, the list shrinks to entries 0..3, gains an empty entry 4,
            // and the current text becomes entry 5. The last entry is therefore always a known
            // text.
            History.resize(Position + 1);
            History.resize(steps); // the intermediate states of a step pair are not known
            History.push_back(Text());
            Position = steps;
        }
        Check();
    }
    void Check()
    {
        ASSERT_EQ(ManagerSteps(), Position) << Trace;
        ASSERT_EQ(Undo().CanUndo(), Position > 0) << Trace;
        ASSERT_EQ(Undo().CanRedo(), Position + 1 < History.size()) << Trace;
        // An empty entry is a state never seen on its own, so only the step counts can be checked
        // there.
        if (!History[Position].empty()) {
            ASSERT_EQ(Text(), History[Position]) << Trace;
        }
    }

    void AddBar(int32_t start, int32_t end)
    {
        TBar bar(start, end);
        bar.ResetBeats(Notes().Bars);
        Notes().Bars.insert(bar);
    }

    void Run(unsigned seed, int actions)
    {
        Random.seed(seed);
        for (int i = 0; i < 12; ++i)
            Notes().AddNote(uint32_t(Pick(0, 95000)), 0, uint8_t(Pick(30, 50)), VelocityToLevel(Pick(40, 120)), 0,
                            uint8_t(Pick(1, 2)), uint8_t(Pick(1, 3)));
        TNoteArray all;
        Notes().GetAllNotes(all);
        for (TNote* n : all)
            n->SetEnd(n->GetBegin() + uint32_t(Pick(500, 9000)));
        for (int32_t start = 0; start < 88200; start += 44100)
            AddBar(start, start + 44100);
        Notes().Bars.Renumber();
        // Set directly on both objects, which must agree. Notes begin by 95000 and last at most
        // 9000, so the initial ones end by 104000, well inside the length.
        State().TotalLength = Document->TotalLength = 200000;
        // Entry 0 is the prepared document, matching Position 0 and a manager without steps.
        History = {Text()};
        for (int i = 0; i < actions && !::testing::Test::HasFatalFailure(); ++i)
            Act();
        // After a failure the list and the manager may disagree, so the walk through the whole
        // history would only add misleading errors.
        if (::testing::Test::HasFatalFailure())
            return;
        while (Undo().CanUndo())
            Undo().Undo();
        // The first and last entries are never empty, so both ends can be compared even when
        // states between them are unknown.
        EXPECT_EQ(Text(), History.front()) << Trace;
        while (Undo().CanRedo())
            Undo().Redo();
        EXPECT_EQ(Text(), History.back()) << Trace;
    }
};

TEST(EditorModel, SeededRandomSessionsUndoAndRedoExactly)
{
    for (unsigned seed = 1; seed <= 30 && !HasFatalFailure(); ++seed) {
        SCOPED_TRACE(seed);
        // Each seed gets a fresh session, so no notes, history or trace carry over from one to the
        // next.
        TRandomSession().Run(seed, 100);
    }
}

} // namespace
