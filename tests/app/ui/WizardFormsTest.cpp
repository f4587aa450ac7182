/*
 * Drives the start-up and transcription wizards through their real modal runs and checks the pages
 * they reach, the result they return and the settings they leave. A test typically builds a form,
 * replaces its services with lambdas that only record calls, arranges a TWizardScript and then
 * calls Run, which blocks while the script's timer feeds in one step for each moment the wizard is
 * up. The script therefore has to exist before Run, and its outcome is read after it. The
 * algorithm settings, the general options and the program folder are global state shared by the
 * tests, so the fixture resets them around each one.
 */
#include "app/ui/StartupWizard.h"
#include "app/ui/TranscriptionWizard.h"
#include "tests/app/ui/WizardScript.h"
#include "tests/support/ModalGuard.h"

#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Streams.h"
#include "foundation/ui/PresetFrame.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>

namespace {

using zarn::test::TWizardScript;

// Writes the whole of the algorithm settings to memory, so that two moments can be compared byte
// for byte instead of item by item.
std::vector<unsigned char> SettingsBytes()
{
    TByteVector bytes;
    TMemStream stream(bytes);
    GetAlgData()->WriteBinary(stream);
    return {bytes.begin(), bytes.end()};
}

// The settings are reset on both sides of a test: before, so that it does not depend on what ran
// earlier, and after, so that a changed preset or option does not leak out.
class WizardFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetAlgData()->DefineItems();
        *GetGenData() = zGenData();
    }
    void TearDown() override
    {
        GetAlgData()->DefineItems();
        *GetGenData() = zGenData();
        SetProgramFolder("");
    }
    // Collects the message boxes raised during a test in Shown, where a test checks their number
    // and text.
    TScriptedMessageBoxes boxes;
};

TEST_F(WizardFormsTest, CaptionTablesMatchTheForms)
{
    TStartUpWizardForm startup;
    TTranscribeWizardForm transcribe;
    // An empty result means that each table entry found its target. The texts read below come from
    // the built forms, so they also show that the captions were applied.
    EXPECT_TRUE(MissingCaptionTargets(&startup, StartUpWizardFormCaptions).empty());
    EXPECT_TRUE(MissingCaptionTargets(&transcribe, TranscribeWizardFormCaptions).empty());
    EXPECT_EQ(startup.windowTitle(), QStringLiteral("ZARN Wizard"));
    EXPECT_EQ(transcribe.windowTitle(), QStringLiteral("Transcribe Wizard"));
    EXPECT_EQ(transcribe.GroupBox->title(), QStringLiteral("Select Audio File"));
    // The preset frame has a GroupBox of its own, separate from the wizard's member of the same
    // name checked above.
    EXPECT_EQ(transcribe.PresetFrame->GroupBox->title(), QStringLiteral("Recognition Preset"));
    EXPECT_EQ(transcribe.RBttnNotShowNE->text(), QStringLiteral("No, don`t start Sarvel Editor"));
    // The form is not shown here, so isVisible would be false for every child. isHidden tells
    // whether the button itself was hidden.
    EXPECT_TRUE(transcribe.PresetFrame->AddPresetBtn->isHidden());
    EXPECT_FALSE(transcribe.PresetFrame->ImportPresetBtn->isHidden());
}

TEST_F(WizardFormsTest, ThePresetPageListsTheShippedPresetsWithWhatEachIsFor)
{
    // A first run: the user's preset folder is seeded from the presets beside the program.
    SetProgramFolder(ZARN_SOURCE_DIR "/data");
    // Has to go before the page is shown: an existing folder could hold other presets, and the
    // exact list expected below would not match.
    std::filesystem::remove_all(GetUserDataFolder() + "/" + RecognitionPresets.SubFolder);
    TTranscribeWizardForm wizard;
    // The page is shown directly, without a modal run, so no script is needed.
    wizard.ShowPage(2);
    QStringList names;
    for (int i = 0; i < wizard.PresetFrame->PresetsCBox->count(); ++i)
        names << wizard.PresetFrame->PresetsCBox->itemText(i);
    // Compares the order as well as the names, so an extra, missing or misplaced preset fails.
    EXPECT_EQ(names, (QStringList{"Band", "Drums", "Guitar", "Melody", "Piano"}));
    // In the list above Melody has index 3. Were it absent, indexOf would give -1, which clears
    // the selection.
    wizard.PresetFrame->PresetsCBox->setCurrentIndex(int(names.indexOf("Melody")));
    EXPECT_EQ(wizard.PresetFrame->InfoLabel->text().toStdString(), RecognitionPresetInfo("Melody"));
    EXPECT_FALSE(wizard.PresetFrame->InfoLabel->isHidden());
    // Removes the seeded folder again, so that later tests do not start with these presets.
    std::filesystem::remove_all(GetUserDataFolder() + "/" + RecognitionPresets.SubFolder);
}

TEST_F(WizardFormsTest, TranscriptionWizardWalksFromAFileToAResultWindowAndKeepsTheSettings)
{
    // A preset the user loads on the preset page.
    const std::string presetPath = std::filesystem::temp_directory_path() / "wizard-test.zset";
    {
        halgdat preset;
        // Picks a method that differs from the current one: 1 becomes 2, and anything else becomes
        // 1. With equal values the test could not tell whether the preset was used.
        preset.GetItem("Pitch.Method").SetValue(GetAlgData()->GetItem("Pitch.Method").GetValue() == 1 ? 2 : 1);
        TFStream out(presetPath, std::ios::out);
        preset.WriteBinary(out);
        // Closing makes sure the preset is on disk before the wizard reads it. A failure stops the
        // test here, as the later steps depend on the file.
        ASSERT_TRUE(out.Close());
    }
    // Taken before the wizard exists, as the reference for the checks after the transcription and
    // after the run. The preset above is a separate object and does not touch these settings.
    const std::vector<unsigned char> before = SettingsBytes();
    GetGenData()->OpenNoteEditor = false; // the result page follows the transcription

    TTranscribeWizardForm wizard;
    bool fileOpen = false;
    // -1 stands for a transcription that was not called, and is checked for after the run.
    int methodUsed = -1;
    std::unique_ptr<QWidget> resultWindow;
    TTranscribeWizardServices& s = wizard.Pages().Services;
    // Only the exact path typed on page 1 counts as opened. The two queries below answer from the
    // same flag, so a wrong path would leave the wizard without a file.
    s.OpenDocumentFile = [&](const std::string& path) { fileOpen = path == "/music/take.wav"; };
    s.IsFileShown = [&](const std::string&) { return fileOpen; };
    s.IsAudioWindowOpen = [&] { return fileOpen; };
    // Notes the method at the moment of the transcription, because the wizard puts the settings
    // back afterwards and the value could not be read later.
    s.TranscribeWaveWindow = [&] {
        methodUsed = GetAlgData()->GetItem("Pitch.Method").GetValue();
        resultWindow = std::make_unique<QWidget>();
        resultWindow->setWindowTitle(QStringLiteral("take.mid"));
    };
    int editors = 0;
    s.OpenNoteEditorForActiveMidiWindow = [&] { ++editors; };
    bool backCalled = false;
    std::vector<int> pages;
    const auto page = [&] { pages.push_back(wizard.Pages().CurrentPage()); };

    // One step for each page. A step is taken off the queue before it runs and waits until the
    // wizard is visible and running, so the second one runs only once the wizard is up again after
    // opening the file.
    TWizardScript script(wizard,
                         {
                             [&] {
                                 page();
                                 wizard.EditFileName->setText(QStringLiteral("/music/take.wav"));
                                 wizard.NextButton->click(); // opens, ends this showing with 87
                             },
                             [&] {
                                 page();
                                 EXPECT_TRUE(wizard.PanelSettings->isVisible());
                                 // Loading the preset changes the global settings, which the
                                 // transcription started by the next click then reads.
                                 EXPECT_TRUE(wizard.PresetFrame->LoadFromFile(presetPath));
                                 wizard.NextButton->click(); // transcribes, 87 again
                             },
                             [&] {
                                 page();
                                 EXPECT_EQ(SettingsBytes(), before); // back after that close
                                 wizard.RBttnShowNE->setChecked(true);
                                 wizard.NextButton->click();
                             },
                             [&] {
                                 page();
                                 EXPECT_TRUE(wizard.FinishButton->isVisible());
                                 EXPECT_FALSE(wizard.CancelButton->isVisible());
                                 wizard.FinishButton->click();
                             },
                         });
    // Blocks until the Finish click of the last step. The callback belongs to Back, which this
    // road does not use, and the last argument turns record mode off.
    const int result = wizard.Run([&](TTranscribeWizardForm&) { backCalled = true; }, nullptr, false);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(result, WizardResultOk);
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4}));
    ASSERT_TRUE(resultWindow);
    EXPECT_NE(methodUsed, -1);
    // If the method was 1, the preset holds 2: the transcription sees 2 and the settings read 1
    // again here. Equal values would mean that the preset was not applied or that the settings
    // were not put back.
    EXPECT_NE(methodUsed, GetAlgData()->GetItem("Pitch.Method").GetValue()); // the preset served the run
    EXPECT_EQ(editors, 1);
    EXPECT_FALSE(backCalled);
    EXPECT_EQ(SettingsBytes(), before);
    EXPECT_TRUE(boxes.Shown.empty());
    std::filesystem::remove(presetPath);
}

TEST_F(WizardFormsTest, StartupWizardComesBackFromTheTranscriptionWizardsBackAndCancels)
{
    TStartUpWizardForm startup;
    // The start-up wizard runs this shared instance, so the script has to be attached to it and
    // not to a form built by the test.
    TTranscribeWizardForm& transcribe = TranscribeWizard();
    // Two scripts wait side by side, each for its own wizard. The start-up script clicks Next,
    // this one clicks Back in the inner run, and the start-up wizard comes up again for its second
    // step.
    TWizardScript backFromTranscription(transcribe, {[&] {
                                            EXPECT_FALSE(startup.isVisible()); // hidden behind it
                                            EXPECT_EQ(transcribe.Pages().CurrentPage(), 1);
                                            transcribe.BackButton->click();
                                        }});
    TWizardScript script(startup,
                         {[&] {
                              startup.RBttnTranscribe->setChecked(true);
                              startup.NextButton->click(); // runs the transcription wizard inside
                          },
                          [&] {
                              EXPECT_EQ(startup.Pages().CurrentPage(), 1);
                              EXPECT_TRUE(startup.PanelFirst->isVisible());
                              startup.CancelButton->click();
                          }});
    EXPECT_EQ(startup.Run(), WizardResultCancel);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(backFromTranscription.Done());
}

TEST_F(WizardFormsTest, TheStartUpOptionFollowsTheCheckBoxAtOnce)
{
    TStartUpWizardForm startup;
    // Set before Run, because the step expects the box to be checked once the wizard is up.
    GetGenData()->StartupWizard = true;
    TWizardScript script(startup, {[&] {
                             EXPECT_TRUE(startup.CBoxShowNextTime->isChecked());
                             startup.CBoxShowNextTime->click();
                             EXPECT_FALSE(GetGenData()->StartupWizard);
                             startup.CBoxShowNextTime->click();
                             EXPECT_TRUE(GetGenData()->StartupWizard);
                             // The third click leaves the option off (on, off, on, off), so the
                             // check after Run also shows that ending the wizard does not turn it
                             // on again.
                             startup.CBoxShowNextTime->click();
                             startup.RBttnClose->setChecked(true);
                             startup.NextButton->click();
                         }});
    EXPECT_EQ(startup.Run(), WizardResultCancel);
    EXPECT_FALSE(GetGenData()->StartupWizard);
}

// Closed while a loop opened inside its run still runs (a box the program shows, the end of the
// program closing every window), the wizard goes at once and its close is not refused; its run ends
// with Cancel once that loop returns.
TEST_F(WizardFormsTest, AWizardClosedGoesAtOnceWhileALoopInsideItsRunStillRuns)
{
    TStartUpWizardForm startup;
    bool closed = false, hidden = false;
    TWizardScript script(startup, {[&] {
                             // Plays the part of a loop opened inside the wizard's run. The step
                             // does not return before this loop ends.
                             QEventLoop inner;
                             // A zero timer fires only once the inner loop is turning, so the
                             // close happens inside it. Both results are noted before quit,
                             // because after Run the window would be gone in any case.
                             QTimer::singleShot(0, &inner, [&] {
                                 closed = startup.close();
                                 hidden = !startup.isVisible();
                                 inner.quit();
                             });
                             inner.exec();
                         }});
    EXPECT_EQ(startup.Run(), WizardResultCancel);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(hidden);
}

// Return on every page of both wizards goes on as the page's forward button says (Next; Finish on a
// last page), whichever way the page was reached: the wizard shown, a click on Next or Back (which
// takes the keyboard, and which a page may disable or hide), the wizard shown again after it ended
// its loop for the program to open a window.
TEST_F(WizardFormsTest, ReturnOnEveryPageGoesOnAsTheForwardButtonSays)
{
    // Sends real mouse events, so that the keyboard focus moves as it does for a user. Calling
    // click() on the button would leave the focus where it was.
    const auto click = [](QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); };
    struct TRoad {
        const char* What;
        bool Startup;                                                           // else the transcription wizard
        bool RecordMode;                                                        // of the transcription wizard
        // Left empty where Steps is 0, since it is then not called. With more steps the same
        // function runs once in each showing.
        std::function<void(TStartUpWizardForm&, TTranscribeWizardForm&)> Reach; // one click a showing
        int Steps;                                                              // showings it takes
        // The page expected when Return is pressed.
        int Page;
        // Object name of the one button that Return has to click.
        const char* Pressed;
    };
    const TRoad roads[] = {
        {"start-up, page 1 shown", true, false, {}, 0, 1, "NextButton"},
        {"start-up, page 3 by Next", true, false,
         [&](TStartUpWizardForm& w, TTranscribeWizardForm&) {
             w.RBttnRecord->setChecked(true);
             click(w.NextButton);
         },
         1, 3, "NextButton"},
        {"start-up, page 6 by Next", true, false,
         [&](TStartUpWizardForm& w, TTranscribeWizardForm&) {
             w.RBttnRealTime->setChecked(true);
             click(w.NextButton);
         },
         1, 6, "FinishButton"},
        {"start-up, page 1 by Back", true, false,
         [&](TStartUpWizardForm& w, TTranscribeWizardForm&) {
             // The start-up wizard changes its page without ending the showing, so Next and Back
             // both fit in one step.
             w.RBttnRealTime->setChecked(true);
             click(w.NextButton);
             click(w.BackButton);
         },
         1, 1, "NextButton"},
        {"transcription, page 1 shown", false, false, {}, 0, 1, "NextButton"},
        {"transcription, page 2 shown in record mode", false, true, {}, 0, 2, "NextButton"},
        {"transcription, page 2 shown again after Next", false, false,
         [&](TStartUpWizardForm&, TTranscribeWizardForm& w) { click(w.NextButton); }, 1, 2, "NextButton"},
        {"transcription, page 3 shown again after Next", false, true,
         [&](TStartUpWizardForm&, TTranscribeWizardForm& w) { click(w.NextButton); }, 1, 3, "NextButton"},
        {"transcription, page 4 by Next", false, true,
         [&](TStartUpWizardForm&, TTranscribeWizardForm& w) { click(w.NextButton); }, 2, 4, "FinishButton"},
        {"transcription, page 3 by Back", false, true,
         [&](TStartUpWizardForm&, TTranscribeWizardForm& w) {
             // Runs in two showings. The first click leads from page 2 to page 3 in a new showing;
             // the second reaches page 4 at once, and only then does Back return to page 3.
             click(w.NextButton);
             if (w.Pages().CurrentPage() == 4)
                 click(w.BackButton);
         },
         2, 3, "NextButton"},
    };
    for (const TRoad& road : roads) {
        SCOPED_TRACE(road.What);
        TStartUpWizardForm startup;
        TTranscribeWizardForm transcription;
        TPagedWizard& wizard = road.Startup ? static_cast<TPagedWizard&>(startup) : transcription;
        // The transcription wizard opens a file on page 1, transcribes on page 2 with the editor left
        // closed, and opens nothing of its own.
        TTranscribeWizardServices& services = transcription.Pages().Services;
        // In record mode the wizard starts on page 2, so the audio has to count as open from the
        // beginning.
        bool open = road.RecordMode; // the recording
        services.OpenDocumentFile = [&](const std::string&) { open = true; };
        services.IsFileShown = [&](const std::string&) { return open; };
        services.IsAudioWindowOpen = [&] { return open; };
        services.TranscribeWaveWindow = [] {};
        services.AutoOpenNoteEditor = [] { return false; };
        transcription.ShellOpener = [](const std::string&) { return true; };
        std::vector<std::string> pressed;
        // True only around the key press, so the clicks that lead to the page are not counted.
        bool listening = false;
        // Listens to all buttons of the wizard, so a Return that clicks the wrong one, or two at
        // once, is noticed.
        for (QPushButton* button : wizard.findChildren<QPushButton*>())
            QObject::connect(button, &QPushButton::clicked, &wizard, [&, button] {
                if (listening)
                    pressed.push_back(button->objectName().toStdString());
            });
        int page = 0;
        // Queues Steps copies of the way to the page, then the check, then a way out. With 0 steps
        // the check runs in the first showing.
        std::deque<std::function<void()>> steps(std::size_t(road.Steps), [&] { road.Reach(startup, transcription); });
        steps.push_back([&] {
            // Read here, before Return is pressed, because Return may move on to another page.
            page = road.Startup ? startup.Pages().CurrentPage() : transcription.Pages().CurrentPage();
            // The choice of page 1 that Next takes ends the start-up wizard.
            startup.RBttnClose->setChecked(true);
            // Shown again, a window that was the focus window stays it on the offscreen platform, which
            // then tells of no activation: the window manager's, as on a desktop.
            if (QGuiApplication::focusWindow() == wizard.windowHandle() && QApplication::activeWindow() != &wizard)
                QApplication::setActiveWindow(&wizard);
            // Without an active window there is no focus widget, and the key press would not go
            // where a user's would.
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &wizard; }));
            listening = true;
            QWidget* focus = QApplication::focusWidget();
            EXPECT_TRUE(focus && focus->window() == &wizard);
            // The file name's field keeps the keyboard for typing; Return there goes on all the same.
            if (!road.Startup && page == 1) {
                EXPECT_EQ(focus, transcription.EditFileName) << focus->metaObject()->className() << " " << focus->objectName().toStdString();
            }
            // Falls back to the form when nothing has the focus, so that the test reports a
            // failure instead of using a null pointer.
            QTest::keyClick(focus ? focus : &wizard, Qt::Key_Return);
            listening = false;
        });
        // On page 1 of the transcription wizard, for example, Return opens the file and the wizard
        // comes up again; this step then ends the run. It may also stay unused, which is why Done
        // is not checked.
        steps.push_back([&] { wizard.SetModalResult(WizardResultCancel); }); // where Return did not end it
        TWizardScript script(wizard, std::move(steps));
        if (road.Startup)
            startup.Run();
        else
            transcription.Run({}, nullptr, road.RecordMode);
        EXPECT_EQ(page, road.Page);
        // Exactly one click is allowed: an empty list means Return did nothing, a longer one that
        // it set off more than the forward button.
        EXPECT_EQ(pressed, std::vector<std::string>{road.Pressed});
    }
}

// Calls the button handlers directly, without a modal run, and records what they pass to
// ShellOpener.
TEST_F(WizardFormsTest, SamplesFolderOpensBesideTheProgramOrIsReportedMissing)
{
    TTranscribeWizardForm wizard;
    std::vector<std::string> opened;
    wizard.ShellOpener = [&](const std::string& target) {
        opened.push_back(target);
        return true;
    };
    SetProgramFolder(ZARN_SOURCE_DIR "/data");
    wizard.OpenSamplesFolderBtnClick();
    // Stops the test on a wrong count, since the next line indexes the vector.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], ZARN_SOURCE_DIR "/data/Samples");
    // Looks into the real folder in the source tree, so the test also fails if the samples are no
    // longer there.
    bool hasWave = false;
    for (const auto& entry : std::filesystem::directory_iterator(opened[0]))
        hasWave = hasWave || entry.path().extension() == ".wav";
    EXPECT_TRUE(hasWave);

    SetProgramFolder(ZARN_SOURCE_DIR "/no such folder");
    wizard.OpenSamplesFolderBtnClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Samples directory does not exist.");

    wizard.GoToWebSamplesBtnClick();
    // Still only two entries, the first folder and this address, so the missing folder was not
    // passed to the opener.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[1].find("ref=wizard"), std::string::npos);
    EXPECT_NE(opened[1].find("language="), std::string::npos);

    // No file manager: the folder is named, as the web address is without a browser.
    boxes.Shown.clear();
    // Returning false tells the wizard that nothing could be opened. The boxes were cleared first,
    // so the count below covers this case alone.
    wizard.ShellOpener = [](const std::string&) { return false; };
    SetProgramFolder(ZARN_SOURCE_DIR "/data");
    wizard.OpenSamplesFolderBtnClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text,
              "The folder cannot be opened: no file manager was found.\n" ZARN_SOURCE_DIR "/data/Samples");
}

} // namespace
