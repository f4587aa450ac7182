/*
 * Drives the page logic of the start-up wizard and the transcription wizard without any window. A
 * fake view records the pages shown and the modal results, and its buttons run the handlers the
 * pages install, so a test clicks as a user would. The program around the wizards is replaced by
 * service functions that read and write the fixture's fields: a test sets the fields, clicks, then
 * looks at the records. The transcription wizard also works on settings shared by the whole
 * process, which its fixture defines afresh around each test.
 */
#include "app/WizardPages.h"

#include "foundation/MessageBoxes.h"
#include "foundation/Streams.h"
#include "foundation/WizardButtons.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

namespace {

// A wizard window without a window: the pages shown, the buttons' handlers and the modal result.
class TFakeWizardView : public IWizardView {
public:
    void ShowPage(int page) override { Shown.push_back(page); }
    // The four handlers have one type, so a swapped pair would still compile. The order here is
    // back, next, cancel, finish; each goes to the setter of its own name.
    void SetHandlers(THandler back, THandler next, THandler cancel, THandler finish) override
    {
        Buttons.SetBackHandler(std::move(back));
        Buttons.SetNextHandler(std::move(next));
        Buttons.SetFinishHandler(std::move(finish));
        Buttons.SetCancelHandler(std::move(cancel));
    }
    void SetModalResult(int result) override { Results.push_back(result); }

    // 0 when no result has come since Results was last cleared.
    int LastResult() const { return Results.empty() ? 0 : Results.back(); }

    TWizardButtons Buttons;
    std::vector<int> Shown;
    std::vector<int> Results;
};

// ---------------------------------------------------------------------------------------------
// Start-up wizard

class StartupWizardPagesTest : public ::testing::Test {
protected:
    // The pages start with empty services, which are filled in through pages.Services afterwards.
    // The functions read the fixture's fields when called, so a test may change a field between
    // two clicks.
    StartupWizardPagesTest() : pages(view, {})
    {
        TStartupWizardServices& s = pages.Services;
        s.SelectedAction = [this] { return action; };
        s.ShowHelp = [this](int context) { help.push_back(context); };
        // Takes the next queued result, so a test must fill transcribeResults before any click
        // that starts the transcription wizard; front() needs a non-empty queue.
        s.RunTranscribeWizard = [this](bool recordMode) {
            modes.push_back(recordMode);
            const int result = transcribeResults.front();
            transcribeResults.pop_front();
            return result;
        };
        s.RecordAndOpenWave = [this] { return recordingOpened; };
        // Becomes true only if the wizard is already hidden, which makes the flag a check of the
        // order as well as of the call.
        s.StartRealTimeRecognition = [this] { realTimeStarted = !hidden ? false : true; };
        s.HideWizard = [this] { hidden = true; };
        s.ShowWizardAgain = [this] { hidden = false; };
    }

    // Declared before pages, since it is handed to their constructor and members are built in the
    // order of declaration.
    TFakeWizardView view;
    TStartupWizardPages pages;
    TStartupAction action = TStartupAction::Transcribe;
    std::vector<int> help;
    std::vector<bool> modes;
    std::deque<int> transcribeResults;
    bool recordingOpened = false;
    bool realTimeStarted = false;
    bool hidden = false;
};

TEST_F(StartupWizardPagesTest, TheWelcomePageOffersNextAndCancelOnly)
{
    pages.GoToPage(1);
    EXPECT_EQ(view.Shown, std::vector<int>{1});
    EXPECT_FALSE(view.Buttons.IsBackEnabled());
    EXPECT_TRUE(view.Buttons.IsNextEnabled());
    EXPECT_TRUE(view.Buttons.IsCancelVisible());
    EXPECT_FALSE(view.Buttons.IsFinishVisible());
    view.Buttons.ClickCancel();
    EXPECT_EQ(view.Results, std::vector<int>{WizardResultCancel});
}

TEST_F(StartupWizardPagesTest, BackFromTheTranscriptionWizardReturnsToTheWelcomePage)
{
    pages.GoToPage(1);
    transcribeResults = {WizardResultBack};
    view.Buttons.ClickNext();
    // One run, and not in record mode.
    EXPECT_EQ(modes, std::vector<bool>{false});
    EXPECT_FALSE(hidden); // shown again
    EXPECT_EQ(pages.CurrentPage(), 1);
    // The welcome page is shown a second time, not merely left standing, because the wizard was
    // hidden in between.
    EXPECT_EQ(view.Shown, (std::vector<int>{1, 1}));
    EXPECT_TRUE(view.Results.empty());
}

TEST_F(StartupWizardPagesTest, TheTranscriptionWizardsFinishOrCancelEndsThisWizardWithTheSameResult)
{
    for (int result : {WizardResultOk, WizardResultCancel}) {
        // Both rounds share one fixture, so the result of the first must go before the second is
        // compared.
        view.Results.clear();
        pages.GoToPage(1);
        transcribeResults = {result};
        view.Buttons.ClickNext();
        EXPECT_EQ(view.Results, std::vector<int>{result});
        // The wizard is not brought back before it ends; only a Back result shows it again.
        EXPECT_TRUE(hidden);
    }
}

TEST_F(StartupWizardPagesTest, RecordingPageStaysWhenTheRecorderIsCancelledAndGoesOnAfterARecording)
{
    action = TStartupAction::Record;
    pages.GoToPage(1);
    view.Buttons.ClickNext();
    EXPECT_EQ(pages.CurrentPage(), 3);
    EXPECT_TRUE(view.Buttons.IsBackEnabled());
    EXPECT_TRUE(view.Buttons.IsCancelVisible());

    recordingOpened = false; // the recorder was cancelled
    view.Buttons.ClickNext();
    EXPECT_EQ(pages.CurrentPage(), 3);
    // The transcription wizard was not started, as there is nothing to transcribe. Its result
    // queue is still empty here, so a start would have no result to take.
    EXPECT_TRUE(modes.empty());

    recordingOpened = true;
    transcribeResults = {WizardResultBack}; // Back on the transcription wizard's preset page
    view.Buttons.ClickNext();
    // Record mode this time: the recording is already open, so the transcription wizard needs no
    // file page.
    EXPECT_EQ(modes, std::vector<bool>{true});
    // Back returns to the page that started the transcription wizard, here 3, and not to the
    // welcome page as in the test with a file.
    EXPECT_EQ(pages.CurrentPage(), 3);
    EXPECT_EQ(view.Shown.back(), 3);

    view.Buttons.ClickBack();
    EXPECT_EQ(pages.CurrentPage(), 1);
}

TEST_F(StartupWizardPagesTest, QuickStartOpensItsHelpTopicAndClosesInOneStep)
{
    action = TStartupAction::ShowQuickStart;
    pages.GoToPage(1);
    view.Buttons.ClickNext();
    EXPECT_EQ(help, std::vector<int>{10200});
    // Showing the help ends the wizard with the Cancel result, so a caller cannot tell it from a
    // click on Cancel.
    EXPECT_EQ(view.Results, std::vector<int>{WizardResultCancel});

    action = TStartupAction::None; // no button checked: nothing
    view.Results.clear();
    pages.GoToPage(1);
    view.Buttons.ClickNext();
    EXPECT_TRUE(view.Results.empty());
    EXPECT_EQ(pages.CurrentPage(), 1);
}

TEST_F(StartupWizardPagesTest, RealTimePageFinishesByStartingRecognitionHidden)
{
    action = TStartupAction::RealTime;
    pages.GoToPage(1);
    view.Buttons.ClickNext();
    EXPECT_EQ(pages.CurrentPage(), 6);
    // The last page of this road: Finish takes the place of both Next and Cancel.
    EXPECT_FALSE(view.Buttons.IsNextEnabled());
    EXPECT_FALSE(view.Buttons.IsCancelVisible());
    EXPECT_TRUE(view.Buttons.IsFinishVisible());
    view.Buttons.ClickFinish();
    // Also proves that the wizard was hidden before recognition started, since the fake service
    // sets the flag only then.
    EXPECT_TRUE(realTimeStarted);
    EXPECT_EQ(view.Results, std::vector<int>{WizardResultOk});
}

// ---------------------------------------------------------------------------------------------
// Transcription wizard

std::vector<unsigned char> SettingsBytes()
{
    // Writes out the whole settings object, so comparing two results covers every stored item and
    // not just the one a test changed.
    TByteVector bytes;
    TMemStream stream(bytes);
    GetAlgData()->WriteBinary(stream);
    return {bytes.begin(), bytes.end()};
}

class TranscribeWizardPagesTest : public ::testing::Test {
protected:
    TranscribeWizardPagesTest() : pages(view, {})
    {
        // GetAlgData() outlives the single test, so the items are defined anew here and again in
        // the destructor. Otherwise a changed setting would leak into the next test.
        GetAlgData()->DefineItems();
        TTranscribeWizardServices& s = pages.Services;
        s.FileName = [this] { return fileName; };
        s.OpenDocumentFile = [this](const std::string& path) { opened.push_back(path); };
        // Ignores the path: fileOpens alone decides whether the file counts as opened.
        s.IsFileShown = [this](const std::string&) { return fileOpens; };
        s.IsAudioWindowOpen = [this] { return audioWindow; };
        s.TranscribeWaveWindow = [this] {
            ++transcriptions;
            // Notes the method in force at the moment of the conversion, as the settings are put
            // back when the wizard closes and could not be checked later.
            methodUsed = GetAlgData()->GetItem("Pitch.Method").GetValue();
            // Empty in most tests; a test that sets it makes the conversion throw.
            if (conversionError)
                conversionError();
        };
        s.AutoOpenNoteEditor = [this] { return autoOpenEditor; };
        s.ShowNoteEditorChosen = [this] { return editorChosen; };
        s.OpenNoteEditorForActiveMidiWindow = [this] { ++editorsOpened; };
        s.RefreshEqualizer = [this] { ++equalizerRefreshes; };
        pages.SetCallerBack([this] { view.SetModalResult(WizardResultBack); });
    }
    ~TranscribeWizardPagesTest() override { GetAlgData()->DefineItems(); }

    // One showing of the wizard, as the window runs it: shown, clicks until a result, closed.
    int Show(const std::function<void()>& clicks)
    {
        // Cleared first, so the value returned belongs to this showing. FormClose runs before the
        // return, which means any restoring it does is finished when a test looks at the settings.
        view.Results.clear();
        pages.FormShow();
        clicks();
        pages.FormClose();
        return view.LastResult();
    }

    // Not handed to the pages, yet it records the boxes they raise, so it has to live as long as
    // the test does.
    TScriptedMessageBoxes boxes;
    TFakeWizardView view;
    TTranscribeWizardPages pages;
    std::string fileName = "/music/take.wav";
    std::vector<std::string> opened;
    bool fileOpens = true;
    bool audioWindow = true;
    int transcriptions = 0;
    int methodUsed = -1;
    std::function<void()> conversionError;
    bool autoOpenEditor = false;
    bool editorChosen = true;
    int editorsOpened = 0;
    int equalizerRefreshes = 0;
};

TEST_F(TranscribeWizardPagesTest, WalksFromAFileThroughTheResultPageToFinish)
{
    pages.Start(false);
    EXPECT_EQ(pages.CurrentPage(), 1);
    EXPECT_TRUE(view.Buttons.IsBackEnabled()); // the caller's back handler

    // Opening a file ends the showing with WizardResultShowAgain. The page has already moved on to
    // 2 by then, and the next showing continues from there; the conversion works the same way.
    EXPECT_EQ(Show([&] { view.Buttons.ClickNext(); }), WizardResultShowAgain);
    EXPECT_EQ(opened, std::vector<std::string>{"/music/take.wav"});
    EXPECT_EQ(pages.CurrentPage(), 2);

    EXPECT_EQ(Show([&] { view.Buttons.ClickNext(); }), WizardResultShowAgain);
    EXPECT_EQ(transcriptions, 1);
    EXPECT_EQ(pages.CurrentPage(), 3); // "Auto open Sarvel Editor" is off

    EXPECT_EQ(Show([&] {
                  // Pages 3 and 4 follow each other within one showing, as nothing here needs the
                  // wizard closed in between.
                  view.Buttons.ClickNext(); // yes, the note editor
                  EXPECT_EQ(pages.CurrentPage(), 4);
                  EXPECT_FALSE(view.Buttons.IsNextEnabled());
                  EXPECT_FALSE(view.Buttons.IsCancelVisible());
                  view.Buttons.ClickFinish();
              }),
              WizardResultOk);
    EXPECT_EQ(editorsOpened, 1);
}

TEST_F(TranscribeWizardPagesTest, WithTheEditorOptionOnTheResultPageIsSkippedButBackStillShowsIt)
{
    autoOpenEditor = true;
    pages.Start(false);
    Show([&] { view.Buttons.ClickNext(); });
    Show([&] { view.Buttons.ClickNext(); });
    EXPECT_EQ(pages.CurrentPage(), 4);
    // The skip works forwards only: Back from 4 goes to 3, although that page was not shown on the
    // way.
    view.Buttons.ClickBack();
    EXPECT_EQ(pages.CurrentPage(), 3);
    editorChosen = false;
    view.Buttons.ClickNext();
    EXPECT_EQ(pages.CurrentPage(), 4);
    // The count covers the whole test: neither skipping page 3 nor answering no on it opens an
    // editor through this service.
    EXPECT_EQ(editorsOpened, 0);
    view.Buttons.ClickBack();
    view.Buttons.ClickBack();
    EXPECT_EQ(pages.CurrentPage(), 2);
    view.Buttons.ClickBack();
    EXPECT_EQ(pages.CurrentPage(), 1);
}

TEST_F(TranscribeWizardPagesTest, AFileThatDoesNotOpenComesBackOnTheFirstPage)
{
    fileOpens = false;
    pages.Start(false);
    EXPECT_EQ(Show([&] { view.Buttons.ClickNext(); }), WizardResultShowAgain);
    // The wizard still asks to be shown again, but the page does not advance, so the user can pick
    // another file.
    EXPECT_EQ(pages.CurrentPage(), 1);
}

TEST_F(TranscribeWizardPagesTest, InRecordModeItStartsOnThePresetPageAndBackLeavesWithResult3)
{
    pages.Start(true);
    EXPECT_EQ(pages.CurrentPage(), 2);
    // In record mode page 2 is the first page, so Back leaves through the caller's handler. When
    // started with a file, the same click goes to page 1.
    EXPECT_EQ(Show([&] { view.Buttons.ClickBack(); }), WizardResultBack);

    // Without a handler from the caller there is nowhere to go back to, and the button is
    // disabled.
    pages.SetCallerBack({});
    pages.Start(true);
    EXPECT_FALSE(view.Buttons.IsBackEnabled());
}

TEST_F(TranscribeWizardPagesTest, WithoutAnAudioWindowItSaysSoAndGoesBackToTheFilePage)
{
    audioWindow = false;
    pages.Start(true);
    Show([&] { view.Buttons.ClickNext(); });
    EXPECT_EQ(transcriptions, 0);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Transcribe Wizard");
    // Page 1 is reached even though record mode skipped it at the start, since a file must now be
    // chosen.
    EXPECT_EQ(pages.CurrentPage(), 1);
    // No result was set, so the wizard stays open on the file page.
    EXPECT_TRUE(view.Results.empty());
}

TEST_F(TranscribeWizardPagesTest, AConversionErrorIsShownAndEndsTheWizardWithResult3)
{
    conversionError = [] { throw std::runtime_error("No notes found"); };
    pages.Start(true);
    EXPECT_EQ(Show([&] { view.Buttons.ClickNext(); }), WizardResultBack);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error in conversion process");
    EXPECT_EQ(boxes.Shown[0].Text, "No notes found");

    // An int is not a std::exception and carries no text, so the fixed wording stands in for it.
    // The wizard ends the same way.
    conversionError = [] { throw 5; };
    pages.Start(true);
    EXPECT_EQ(Show([&] { view.Buttons.ClickNext(); }), WizardResultBack);
    // The box of the first error is still in the list, so only the last one is compared.
    EXPECT_EQ(boxes.Shown.back().Text, "Unknown Error");

    // Calling an empty std::function throws std::bad_function_call; an unset service must end the
    // wizard like any other failure.
    pages.Services.TranscribeWaveWindow = {};
    pages.Start(true);
    EXPECT_EQ(Show([&] { view.Buttons.ClickNext(); }), WizardResultBack);
}

TEST_F(TranscribeWizardPagesTest, APresetLoadedInTheWizardServesTheTranscriptionOnlyAndTheSettingsComeBackExactly)
{
    const std::vector<unsigned char> before = SettingsBytes();
    const int method = GetAlgData()->GetItem("Pitch.Method").GetValue();
    pages.Start(true);
    Show([&] {
        // A preset loaded on the preset page changes the program's settings...
        halgdat preset;
        // Picks a value that surely differs from the present one: 2 if the method is 1, otherwise
        // 1.
        preset.GetItem("Pitch.Method").SetValue(method == 1 ? 2 : 1);
        *GetAlgData() = preset;
        view.Buttons.ClickNext();
    });
    // ...which the transcription used, and which are gone once the wizard closed.
    EXPECT_NE(methodUsed, method);
    // Compared byte for byte after FormClose. Putting back only the method would not do, as the
    // preset replaced the whole object.
    EXPECT_EQ(SettingsBytes(), before);
    EXPECT_GE(equalizerRefreshes, 1);
}

} // namespace
