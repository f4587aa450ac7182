// The transcription wizard inside the program: the open road, the workspace's windows and the
// conversion hook.
#include "app/WizardHooks.h"
#include "tests/support/ModalGuard.h"
#include "app/ui/TranscriptionWizard.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/app/ui/WizardScript.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace zarn::test {
namespace {

// Counts the documents of one kind that have a window. A document without a window is left out, as
// the tests ask what is open in the workspace.
int CountDocuments(int kind)
{
    int count = 0;
    for (const auto& document : GetZarnState()->GetList())
        if (document->GetDataType() == kind && document->Window)
            ++count;
    return count;
}

TEST_F(ShellTest, TranscriptionWizardGoesFromATypedFileToAResultWindow)
{
    Start();
    const std::string path = (std::filesystem::temp_directory_path() / "wizard take.wav").string();
    // The text need not be real audio: the opener below makes a dummy window and does not read the
    // file.
    WriteFileText(path, "audio");
    std::vector<std::string> opened;
    SetDocumentOpener([&](const std::string& file) {
        opened.push_back(file);
        TDummyWindow* window = OpenDummy("wizard take", WINDATA_AUDIO);
        // Gives the dummy's document the path it was opened from, as an opened file would have.
        TMDIChild::GetDocument(window)->SetFileName(file);
    });
    // Goes through the program's global hook; the form's own services are left as they were built,
    // so the test covers their way to the workspace.
    GetWizardHooks().TranscribeWaveWindow = [&] { OpenDummy("wizard take result", WINDATA_MIDI); };
    GetGenData()->OpenNoteEditor = false;

    TTranscribeWizardForm wizard;
    TWizardScript script(wizard,
                         {[&] {
                              wizard.EditFileName->setText(QString::fromStdString(path));
                              wizard.NextButton->click();
                          },
                          [&] {
                              EXPECT_EQ(wizard.Pages().CurrentPage(), 2);
                              // The opener ran before this showing, so its window is already
                              // counted when page 2 comes up.
                              EXPECT_EQ(CountDocuments(WINDATA_AUDIO), 1);
                              wizard.NextButton->click();
                          },
                          [&] {
                              EXPECT_EQ(wizard.Pages().CurrentPage(), 3);
                              wizard.RBttnNotShowNE->setChecked(true);
                              wizard.NextButton->click();
                          },
                          [&] { wizard.FinishButton->click(); }});
    EXPECT_EQ(wizard.Run({}, nullptr, false), WizardResultOk);
    EXPECT_TRUE(script.Done());
    // One entry means that the typed path was opened once and not again on the later pages.
    EXPECT_EQ(opened, std::vector<std::string>{path});
    EXPECT_EQ(CountDocuments(WINDATA_MIDI), 1);
    EXPECT_TRUE(boxes.Shown.empty());
    // The hook is global and its lambda refers to this test, so it must not outlive it.
    GetWizardHooks() = TWizardHooks();
    std::filesystem::remove(path);
}

TEST_F(ShellTest, TranscriptionWizardOnANonAudioFileSaysThereIsNothingToTranscribe)
{
    Start();
    SetDocumentOpener([&](const std::string& file) {
        // The file opens, but as a MIDI window. The wizard thus gets to page 2, and only the
        // transcription finds no audio.
        TDummyWindow* window = OpenDummy("notes", WINDATA_MIDI);
        TMDIChild::GetDocument(window)->SetFileName(file);
    });
    int transcriptions = 0;
    // Only counts, so that the check for 0 proves the wizard stopped before calling the hook.
    GetWizardHooks().TranscribeWaveWindow = [&] { ++transcriptions; };

    TTranscribeWizardForm wizard;
    TWizardScript script(wizard,
                         {[&] {
                              // The file need not exist, because the opener only stores its name.
                              wizard.EditFileName->setText(QStringLiteral("/music/notes.mid"));
                              wizard.NextButton->click();
                          },
                          [&] {
                              // The page is checked right after the click, in the same step, so
                              // Cancel is pressed from page 1.
                              wizard.NextButton->click(); // no audio window: back to the file page
                              EXPECT_EQ(wizard.Pages().CurrentPage(), 1);
                              wizard.CancelButton->click();
                          }});
    EXPECT_EQ(wizard.Run({}, nullptr, false), WizardResultCancel);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(transcriptions, 0);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "There is no audio window to transcribe. Please open an audio file first.");
    GetWizardHooks() = TWizardHooks();
}

} // namespace
} // namespace zarn::test
