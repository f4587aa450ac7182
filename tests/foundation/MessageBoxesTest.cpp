// What each box helper shows and what it answers, with a scripted answerer in place of the boxes.
#include "foundation/MessageBoxes.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Calls the free box functions and checks the record each one leaves in a scripted presenter. The
// functions take no presenter argument, so the scripted object reaches them through program-wide
// state and has to exist before the first call. For a dialog the answer is set first, then the
// call is made, then its result and the record are compared. The last two tests replace the
// presenter or the help handler themselves and undo this before they end.
TEST(MessageBoxes, ErrorBoxesShowTheirTextUnderTheirCaption)
{
    TScriptedMessageBoxes boxes;
    const std::runtime_error failure("Cannot open file x.wav for reading.");
    ShowErrorBox("Error opening file", "Bad data");
    ShowExceptionBox("MIDI Window Error", failure);
    ShowUnknownError("MIDI Window Error");
    ShowError("Samples directory does not exist.");
    ShowMessageText("Error opening Source File", "There is no audio file");
    // Null caption and text have to arrive as empty strings, as the sixth expected row says.
    ShowMessageText(nullptr, nullptr);
    ShowErrorText("Oops");
    ShowExceptionError(failure);
    // An empty caption is shown as given, not replaced by the "Error" that ShowError supplies.
    ShowErrorBox("", "");

    // The errors with the error icon; a message, which may be no error, without.
    const struct {
        std::string caption, text;
        TMessageBox::TIcon icon;
    } expected[] = {
        {"Error opening file", "Bad data", TMessageBox::ErrorIcon},
        {"MIDI Window Error", "Cannot open file x.wav for reading.", TMessageBox::ErrorIcon},
        {"MIDI Window Error", "Unknown Error", TMessageBox::ErrorIcon},
        {"Error", "Samples directory does not exist.", TMessageBox::ErrorIcon},
        {"Error opening Source File", "There is no audio file", TMessageBox::NoIcon},
        {"", "", TMessageBox::NoIcon},
        {"Error", "Oops", TMessageBox::ErrorIcon},
        {"Error", "Cannot open file x.wav for reading.", TMessageBox::ErrorIcon},
        {"", "", TMessageBox::ErrorIcon},
    };
    // Rows and calls match by position, so a new call needs its row at the same place. A size
    // mismatch ends the test before the loop can index past the table.
    ASSERT_EQ(boxes.Shown.size(), std::size(expected));
    for (size_t i = 0; i < boxes.Shown.size(); ++i) {
        EXPECT_EQ(boxes.Shown[i].Caption, expected[i].caption) << i;
        EXPECT_EQ(boxes.Shown[i].Text, expected[i].text) << i;
        EXPECT_EQ(boxes.Shown[i].Icon, expected[i].icon) << i;
        EXPECT_EQ(boxes.Shown[i].Kind, TMessageBox::ErrorBox) << i;
        EXPECT_EQ(boxes.Shown[i].Buttons, mbOK) << i;
    }
}

TEST(MessageBoxes, MessageDialogPicksItsBoxAndAnswer)
{
    // Kind 0 offers OK, 1 Yes and No, 2 also Cancel and No to All. A help context other than -1,
    // even 0, adds the Help button and turns kinds 0 and 1 into the dialog, as the last two rows
    // show.
    struct Case {
        int kind;
        bool error;
        int help;
        int pressed;
        TMessageBox::TKind shownAs;
        const char* caption;
        TMessageBox::TIcon icon;
        unsigned buttons;
        int answer;
    } cases[] = {
        // Plain boxes: the caller's caption; Yes and No pass, anything else is OK.
        {1, false, -1, mrYes, TMessageBox::PlainBox, "Question", TMessageBox::NoIcon, mbYes | mbNo, mrYes},
        {1, false, -1, mrNo, TMessageBox::PlainBox, "Question", TMessageBox::NoIcon, mbYes | mbNo, mrNo},
        {1, true, -1, mrNone, TMessageBox::PlainBox, "Question", TMessageBox::ErrorIcon, mbYes | mbNo, mrOk},
        {0, false, -1, mrOk, TMessageBox::PlainBox, "Question", TMessageBox::NoIcon, mbOK, mrOk},
        // The dialog: the caption of its type, every answer passes, closing is Cancel.
        {2, false, -1, mrNoToAll, TMessageBox::MessageDialog, "Confirm", TMessageBox::ConfirmationIcon,
         mbYes | mbNo | mbCancel | mbNoToAll, mrNoToAll},
        {2, true, -1, mrCancel, TMessageBox::MessageDialog, "Error", TMessageBox::ErrorIcon,
         mbYes | mbNo | mbCancel | mbNoToAll, mrCancel},
        {2, false, -1, mrNone, TMessageBox::MessageDialog, "Confirm", TMessageBox::ConfirmationIcon,
         mbYes | mbNo | mbCancel | mbNoToAll, mrCancel},
        {2, false, 30500, mrYes, TMessageBox::MessageDialog, "Confirm", TMessageBox::ConfirmationIcon,
         mbYes | mbNo | mbCancel | mbNoToAll | mbHelp, mrYes},
        {0, false, 10, mrOk, TMessageBox::MessageDialog, "Confirm", TMessageBox::ConfirmationIcon, mbOK | mbHelp, mrOk},
        {1, false, 0, mrNo, TMessageBox::MessageDialog, "Confirm", TMessageBox::ConfirmationIcon, mbYes | mbNo | mbHelp,
         mrNo},
    };
    for (const Case& c : cases) {
        // A fresh presenter for each row keeps the count at one and carries no answer over.
        TScriptedMessageBoxes boxes;
        boxes.Answer(c.pressed);
        // The caption passed is "Question" in each row, so "Confirm" or "Error" in the record
        // proves that the dialog drops it. An mrNone answer depends on the kind: mrOk for 1,
        // mrCancel for 2.
        const int answer = ShowMessageDialog("Save take.wav ?", c.kind, c.error, "Question", "", c.help);
        const std::string what = "kind " + std::to_string(c.kind) + " help " + std::to_string(c.help) + " pressed " +
            std::to_string(c.pressed);
        EXPECT_EQ(answer, c.answer) << what;
        ASSERT_EQ(boxes.Shown.size(), 1u) << what;
        const TMessageBox& box = boxes.Shown[0];
        EXPECT_EQ(box.Kind, c.shownAs) << what;
        EXPECT_EQ(box.Caption, c.caption) << what;
        EXPECT_EQ(box.Icon, c.icon) << what;
        EXPECT_EQ(box.Buttons, c.buttons) << what;
        EXPECT_EQ(box.HelpContext, c.help) << what;
        EXPECT_EQ(box.Text, "Save take.wav ?\n") << "the line feed stands even without extra text";
    }
}

TEST(MessageBoxes, ExtraTextFollowsOnTheNextLine)
{
    TScriptedMessageBoxes boxes;
    ShowMessageDialog("Only one Audio file may be opened at a time.", 1, false, "", " Would you like to close it?", -1);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Only one Audio file may be opened at a time.\n Would you like to close it?");
    EXPECT_EQ(boxes.Shown[0].Caption, "");
}

TEST(MessageBoxes, UnknownKindsReportTheMessageSystemItself)
{
    for (int kind : {3, -1, 7}) {
        TScriptedMessageBoxes boxes;
        // Yes is pressed, yet the answer must be mrOk; the given caption is dropped and help
        // context 5 adds no Help button.
        boxes.Answer(mrYes);
        EXPECT_EQ(ShowMessageDialog("text", kind, false, "caption", "", 5), mrOk);
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Kind, TMessageBox::SystemError);
        EXPECT_EQ(boxes.Shown[0].Text, "ZARN Message System's internal error");
        EXPECT_EQ(boxes.Shown[0].Caption, "");
        EXPECT_EQ(boxes.Shown[0].Buttons, mbOK);
    }
}

TEST(MessageBoxes, WithoutAPresenterNothingBlocks)
{
    IMessageBoxPresenter* previous = SetMessageBoxPresenter(nullptr);
    // With nobody to ask, the answers equal those for mrNone: Cancel for kind 2, OK for kind 1.
    EXPECT_EQ(ShowMessageDialog("Save?", 2, false, "", "", -1), mrCancel);
    EXPECT_EQ(ShowMessageDialog("Save?", 1, false, "", "", -1), mrOk);
    ShowError("nobody sees this");
    DebugMessage("Note Map not found.");
    DebugBreakPoint();
    // The checks above are non-fatal, so the former presenter comes back even when one fails.
    SetMessageBoxPresenter(previous);
}

TEST(MessageBoxes, HelpRequestsReachTheInstalledHandler)
{
    int asked = -1;
    // The handler captures a local by reference, so it must be removed before the test returns.
    SetHelpHandler([&](int context) { asked = context; });
    ShowHelpContext(10680);
    EXPECT_EQ(asked, 10680);
    SetHelpHandler(nullptr);
    ShowHelpContext(1);
    EXPECT_EQ(asked, 10680);
}
