// The selection filter over a table of settings, the rubber band and the plain selection commands.
#include "editor/model/SelectionCommands.h"

#include "foundation/MessageBoxes.h"
#include "tests/editor/model/NEFakeDialogs.h"
#include "tests/editor/model/NEFakeView.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Runs the selection commands on five notes, A to E, and reads the result back as a string of
// their names. The notes differ in time, key, velocity and patch, so each filter criterion picks
// out a different group. Dialog answers are set in advance and message boxes are collected, so a
// test can supply the user's input and then check what was shown. Commands holds the address of
// Dialogs and so is declared after it.
class SelectionCommandsTest : public ::testing::Test, public TEditorFixture {
protected:
    TFakeDialogs Dialogs;
    TScriptedMessageBoxes Boxes;
    TNESelectionCommands Commands{&State(), &Dialogs};
    std::map<std::string, TNote*> ByName;

    // D runs from 500 to 12000 and encloses the four others. It is the note that tells "wholly
    // inside a range" from "touching it". AddMode is off, so a command replaces the selection
    // unless a test says otherwise.
    SelectionCommandsTest()
    {
        Commands.AddMode = false;
        Add("A", 1000, 2000, 10, 50, 1);
        Add("B", 3000, 5000, 20, 70, 2);
        Add("C", 6000, 9000, 30, 95, 3);
        Add("D", 500, 12000, 40, 100, 1);
        Add("E", 10000, 11000, 50, 60, 2);
    }
    void Add(const std::string& name, uint32_t begin, uint32_t end, int key, int velocity, int patch)
    {
        // Notes store a level while the filter works in velocities, so the table's velocity is
        // converted on the way in.
        ByName[name] = Notes().AddNote(begin, end, uint8_t(key), VelocityToLevel(velocity), uint8_t(patch), 1, 1);
    }
    std::string Selected()
    {
        std::string out;
        // The map is walked in name order, so the string is alphabetical whatever order the notes
        // were selected in. Expected strings must be written that way.
        for (const auto& [name, note] : ByName)
            if (Selection().FindSnapshot(note))
                out += name;
        return out;
    }
    void SelectOnly(const std::string& names)
    {
        Selection().Clear();
        // One character is one name. A name that was not added would make the map create an empty
        // entry and hand a null pointer to the selection.
        for (char c : names)
            Selection().Add(ByName[std::string(1, c)]);
    }
};

// One row of the filter table: `set` changes freshly built settings, selectedBefore is the
// selection the filter starts from, and expected is what it must leave.
struct FilterCase {
    const char* name;
    std::function<void(NENoteFilterSettings&)> set;
    const char* selectedBefore;
    const char* expected; // "" : nothing selected, with the message
};

TEST_F(SelectionCommandsTest, FilterTable)
{
    // Both ends of a range count: velocity 60 to 90 takes E at 60 and B at 70. Patch compares with
    // the From value alone, so 2 to 9 leaves out C with patch 3. The duration range 1000 to 2000.9
    // takes A and E at 1000 and B at 2000, but not C at 3000.
    const std::vector<FilterCase> cases = {
        {"velocity",
         [](auto& s) { s.InFilter.IsVelocityValid = true, s.FromValues.Velocity = 60, s.ToValues.Velocity = 90; }, "",
         "BE"},
        {"velocity not",
         [](auto& s) {
             s.InFilter.IsVelocityValid = s.IsNegative.IsVelocityValid = true;
             s.FromValues.Velocity = 60, s.ToValues.Velocity = 90;
         },
         "", "ACD"},
        {"key from 0 not",
         [](auto& s) {
             s.InFilter.IsKeyValid = s.IsNegative.IsKeyValid = true;
             s.FromValues.Key = 0, s.ToValues.Key = 20;
         },
         "", "CDE"},
        {"patch is one value",
         [](auto& s) { s.InFilter.IsPatchValid = true, s.FromValues.Patch = 2, s.ToValues.Patch = 9; }, "", "BE"},
        {"time wholly inside",
         [](auto& s) { s.InFilter.IsTimeValid = true, s.FromValues.Time = 900, s.ToValues.Time = 9500; }, "", "ABC"},
        {"time not",
         [](auto& s) {
             // Not inside is the exact opposite of wholly inside, so D is selected although it
             // overlaps the range.
             s.InFilter.IsTimeValid = s.IsNegative.IsTimeValid = true;
             s.FromValues.Time = 900, s.ToValues.Time = 9500;
         },
         "", "DE"},
        {"key and time not",
         [](auto& s) {
             s.InFilter.IsTimeValid = s.IsNegative.IsTimeValid = true;
             s.FromValues.Time = 900, s.ToValues.Time = 9500;
             // Each criterion is negated by itself and both must then hold. Outside the time range
             // are D and E; outside keys 15 to 35 are A, D and E; together that gives DE. Negating
             // the combined condition would have let A in as well.
             s.InFilter.IsKeyValid = s.IsNegative.IsKeyValid = true;
             s.FromValues.Key = 15, s.ToValues.Key = 35;
         },
         "", "DE"},
        {"not on a criterion that is off",
         [](auto& s) {
             // The negation is set for velocity, but velocity itself is off, so it must have no
             // effect. The key range takes in every note.
             s.IsNegative.IsVelocityValid = true;
             s.InFilter.IsKeyValid = true, s.FromValues.Key = 0, s.ToValues.Key = 84;
         },
         "", "ABCDE"},
        {"narrow",
         [](auto& s) {
             // Mode 2 keeps those already selected that match. E has velocity 60 and would match,
             // but it was not selected before.
             s.Mode = 2, s.InFilter.IsVelocityValid = true, s.FromValues.Velocity = 60, s.ToValues.Velocity = 90;
         },
         "ABC", "B"},
        {"narrow an empty selection",
         [](auto& s) {
             // The range fits every note, yet narrowing cannot add any, so an empty selection
             // stays empty.
             s.Mode = 2, s.InFilter.IsVelocityValid = true, s.FromValues.Velocity = 0, s.ToValues.Velocity = 127;
         },
         "", ""},
        {"narrow with keys from above to",
         [](auto& s) { s.Mode = 2, s.InFilter.IsKeyValid = true, s.FromValues.Key = 50, s.ToValues.Key = 10; }, "ABCDE",
         ""},
        {"add",
         [](auto& s) {
             // Mode 1 keeps what was selected: A stays with velocity 50, and C and D join it.
             s.Mode = 1, s.InFilter.IsVelocityValid = true, s.FromValues.Velocity = 90, s.ToValues.Velocity = 127;
         },
         "A", "ACD"},
        {"duration",
         [](auto& s) { s.InFilter.IsDurationValid = true, s.FromValues.Duration = 1000, s.ToValues.Duration = 2000.9; },
         "", "ABE"},
    };
    for (const FilterCase& c : cases) {
        SelectOnly(c.selectedBefore);
        // The list of shown boxes grows from call to call, so it is emptied to count this case's
        // messages alone.
        Boxes.Shown.clear();
        NENoteFilterSettings settings;
        c.set(settings);
        // The return value tells whether anything is selected afterwards; an expected string that
        // starts with its terminator means nothing is.
        EXPECT_EQ(Commands.ApplySelectionFilter(settings), *c.expected != 0) << c.name;
        EXPECT_EQ(Selected(), c.expected) << c.name;
        if (*c.expected == 0) {
            // An assertion that stops the test, because the lines below read the first element.
            ASSERT_EQ(Boxes.Shown.size(), 1u) << c.name;
            EXPECT_EQ(Boxes.Shown[0].Text, "Nothing is selected.");
            EXPECT_EQ(Boxes.Shown[0].Caption, "Selection Filter");
        } else {
            EXPECT_TRUE(Boxes.Shown.empty()) << c.name;
        }
    }

    // Nothing to do: nothing changes and nothing is shown.
    SelectOnly("A");
    Boxes.Shown.clear();
    // With no criterion switched on, the call returns false as it does for an empty result, but it
    // leaves the selection alone and shows no message.
    EXPECT_FALSE(Commands.ApplySelectionFilter(NENoteFilterSettings()));
    EXPECT_EQ(Selected(), "A");
    EXPECT_TRUE(Boxes.Shown.empty());

    // The command: a cancelled dialog changes nothing; the dialog learns of an empty selection.
    Selection().Clear();
    Dialogs.Ok = false;
    NENoteFilterSettings settings;
    settings.InFilter.IsVelocityValid = true;
    Commands.RunSelectionFilter(settings);
    EXPECT_TRUE(Dialogs.ShownFilter.NothingSelected);
    EXPECT_EQ(Selected(), "");
    Dialogs.Ok = true;
    // Stands in for the user's typing. The velocity criterion was switched on above, so only the
    // range is filled in: C at 95 and D at 100 match.
    Dialogs.EditFilter = [](NENoteFilterSettings& s) { s.FromValues.Velocity = 90, s.ToValues.Velocity = 100; };
    Commands.RunSelectionFilter(settings);
    EXPECT_EQ(Selected(), "CD");
}

TEST_F(SelectionCommandsTest, RubberBandSelectsNotesWhollyInsideEitherWayRound)
{
    for (bool reversed : {false, true}) {
        Selection().Clear();
        // The rectangle covers times 900 to 5100 and keys 9 to 22. A and B lie inside it; D starts
        // too early and is on key 40.
        const int32_t x0 = XOf(900), y0 = YOf(22), x1 = XOf(5100), y1 = YOf(9);
        if (reversed)
            Commands.BeginSelectionRect(x1, y1);
        else
            Commands.BeginSelectionRect(x0, y0);
        Commands.UpdateSelectionRect(reversed ? x0 : x1, reversed ? y0 : y1, true, true);
        // The edges must be in order while the rectangle is still open, also when it is drawn from
        // right to left.
        EXPECT_LE(Selection().LeftEdge.GetTime(), Selection().RightEdge.GetTime());
        EXPECT_TRUE(Commands.EndSelectionRect());
        EXPECT_EQ(Selected(), "AB") << reversed;
        // On release the edges settle on the notes found, 1000 and 5000, and not on the sides of
        // the rectangle at 900 and 5100.
        EXPECT_EQ(Selection().LeftEdge.GetTime(), 1000);
        EXPECT_EQ(Selection().RightEdge.GetTime(), 5000);
    }

    // A rectangle of zero width reaches one column past its side: a note shorter than a column.
    Add("F", 20010, 20090, 60, 80, 1);
    // Column 200 covers samples 20000 to 20100, which holds F entirely. Without the extra column
    // the range would be empty and the note out of reach.
    Commands.BeginSelectionRect(200, YOf(60));
    Commands.UpdateSelectionRect(200, YOf(60), true, true);
    EXPECT_TRUE(Commands.EndSelectionRect());
    EXPECT_EQ(Selected(), "F");

    // Nothing found in replace mode: the edges go to 0.
    Commands.BeginSelectionRect(900, YOf(80));
    // Columns 900 to 950 are times 90000 to 95000, far behind the last note.
    Commands.UpdateSelectionRect(950, YOf(70), true, true);
    EXPECT_FALSE(Commands.EndSelectionRect());
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(Selection().RightEdge.GetTime(), 0);

    // Whole rows from the piano keys: every time; edges 0 and the total length.
    Commands.StartMode = TNESelectionCommands::WholeRows;
    Commands.BeginSelectionRect(0, YOf(45));
    Commands.UpdateSelectionRect(5000, YOf(35), true, true);
    EXPECT_TRUE(Commands.EndSelectionRect());
    EXPECT_EQ(Selected(), "D");
    EXPECT_EQ(Selection().RightEdge.GetTime(), int32_t(State().TotalLength));
    // Whole-row mode lasts for one rectangle, so it must be set again before the next.
    EXPECT_EQ(Commands.StartMode, TNESelectionCommands::Free);
}

TEST_F(SelectionCommandsTest, PlainCommands)
{
    // E is hidden, so neither selecting all nor inverting may pick it up: inverting AB gives CD
    // and not CDE.
    ByName["E"]->SetFlag(TNoteFlags::fVisible, false);
    Commands.SelectAll();
    EXPECT_EQ(Selected(), "ABCD");
    // Selecting all puts the edges at the ends of the document, not at the first and last note.
    EXPECT_EQ(Selection().LeftEdge.GetTime(), 0);
    EXPECT_EQ(Selection().RightEdge.GetTime(), int32_t(State().TotalLength));

    SelectOnly("AB");
    Commands.InvertSelection();
    EXPECT_EQ(Selected(), "CD");
    Commands.ResetSelection();
    EXPECT_EQ(Selected(), "");

    State().HitNote = ByName["B"];
    Commands.SelectHitNote();
    EXPECT_EQ(Selected(), "B");
    State().HitNote = ByName["C"];
    Commands.AddMode = true;
    // The same command is run with AddMode on and off: on, C joins B; off, A replaces them both.
    Commands.AddHitNoteToSelection();
    EXPECT_EQ(Selected(), "BC");
    Commands.AddMode = false;
    State().HitNote = ByName["A"];
    Commands.AddHitNoteToSelection();
    EXPECT_EQ(Selected(), "A");

    // Focus: nothing while a selected note is in view; the first note otherwise.
    Commands.FocusSelection();
    EXPECT_TRUE(View.Centered.empty());
    // Moves the view far past every note, so that no selected note is visible any more.
    State().ViewStart = 500000;
    Commands.FocusSelection();
    ASSERT_EQ(View.Centered.size(), 1u);
    EXPECT_EQ(View.Centered[0], ByName["A"]);
    SelectOnly("AC");
    Commands.FocusLastSelected();
    // The list still holds the earlier focus on A, so the newest entry is the one to check.
    EXPECT_EQ(View.Centered.back(), ByName["C"]);
}

} // namespace
