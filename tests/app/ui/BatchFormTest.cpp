/*
 * Drives the batch conversion dialog through its own buttons, with the file picker, the folder
 * picker, the converter and the message boxes all replaced by recorders, so no test needs a user
 * or real audio. A test sets what the pickers will return, presses Add and picks the folder, then
 * presses Convert, and checks which calls reached the converter hook and which boxes appeared. The
 * hook is global state, set before each test and reset after it. Refusals are tested on a dialog
 * that is merely shown, while completed, failed and cancelled batches go through the modal Run.
 */
#include "app/ui/BatchForm.h"

#include "app/WizardHooks.h"
#include "foundation/MessageBoxes.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

// One call of the converter hook. It is filled by position, and the two flags are both bool, so
// swapping them would still compile and quietly reverse the checks.
struct TBatchCall {
    std::vector<std::string> Files;
    std::string Folder;
    bool Midi, Zne;
};

class BatchFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both pickers log into the same titles list, so front() and back() depend on the order in
        // which a test opens them.
        form.FilesPicker = [this](QWidget*, const QString& title, const std::string& filter) {
            titles.push_back(title);
            filters.push_back(filter);
            return picked;
        };
        form.FolderPicker = [this](QWidget*, const QString& title, const std::string&) {
            titles.push_back(title);
            return folder;
        };
        GetWizardHooks().BatchConvert = [this](const std::vector<std::string>& files, const std::string& out, bool midi,
                                               bool zne) {
            // Recorded before failure runs, so a batch that throws still counts as a call.
            calls.push_back({files, out, midi, zne});
            if (failure)
                failure();
        };
    }
    // The hook captures this fixture; left in place, it would point at a destroyed object once the
    // test ends.
    void TearDown() override { GetWizardHooks() = TWizardHooks(); }

    // Shows the dialog modally and presses Convert once it is up.
    void RunAndConvert()
    {
        // Queued before Run, because Run blocks until the dialog closes; the click is delivered by
        // the event loop that Run starts.
        QTimer::singleShot(0, &form, [this] { form.ConvertBtn->click(); });
        form.Run();
    }

    TScriptedMessageBoxes boxes;
    TBatchConvertForm form;
    // Left empty, it plays a cancelled file dialog.
    std::vector<std::string> picked;
    std::string folder;
    std::vector<QString> titles;
    std::vector<std::string> filters;
    std::vector<TBatchCall> calls;
    // Empty means the batch succeeds; a test sets a function that throws to make it fail.
    std::function<void()> failure;
};

TEST_F(BatchFormTest, StartsFromTheDesignWithItsCaptions)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Batch Conversion"));
    // Later tests lean on these defaults: one that leaves the boxes alone converts to MIDI only.
    EXPECT_TRUE(form.SaveMIDICBox->isChecked());
    EXPECT_FALSE(form.SaveZNECBox->isChecked());
    EXPECT_EQ(form.FilesLBox->count(), 0);
    // The output folder can be typed as well as chosen.
    QTest::keyClicks(form.OutputDirEdit, "/out/typed");
    EXPECT_EQ(form.OutputDirEdit->text(), QStringLiteral("/out/typed"));
    EXPECT_TRUE(MissingCaptionTargets(&form, BatchConvertFormCaptions).empty());
    EXPECT_FALSE(form.ReplaceNoteLabel->text().isEmpty());
}

TEST_F(BatchFormTest, ConvertRefusesInOrderAndKeepsTheDialogOpen)
{
    form.show();
    form.SaveMIDICBox->setChecked(false);
    form.ConvertBtn->click(); // empty list and empty folder: the list first
    form.AddBtn->click();     // the dialog is cancelled: nothing added
    picked = {"/in/a.wav", "/in/b.wav"};
    form.AddBtn->click();
    // Files are listed now, but neither output is ticked and the folder is still empty: the
    // missing output is reported first.
    form.ConvertBtn->click();
    form.SaveZNECBox->setChecked(true);
    form.ConvertBtn->click();
    ASSERT_EQ(boxes.Shown.size(), 3u);
    EXPECT_EQ(boxes.Shown[0].Text, "No files to convert");
    EXPECT_EQ(boxes.Shown[1].Text, "No files to save after conversion");
    EXPECT_EQ(boxes.Shown[2].Text, "Please select Output Directory");
    EXPECT_EQ(boxes.Shown[2].Caption, "Error");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(titles.front(), QStringLiteral("Add Audio Files"));
    // rfind with position 0 is a starts-with test, so further filter entries may follow.
    EXPECT_EQ(filters.front().rfind("WAV, MP3 & CDA files (*.wav,*.mp3,*.cda)|*.wav;*.mp3;*.cda|", 0), 0u);
}

TEST_F(BatchFormTest, ATwoFileBatchConvertsInListOrderAndSaysSo)
{
    // Deliberately not alphabetical, so a batch that sorted its files would fail the check below.
    picked = {"/in/b.wav", "/in/a.mp3"};
    folder = "/out";
    form.AddBtn->click();
    form.OutputDirEditClick();
    EXPECT_EQ(titles.back(), QStringLiteral("Select Output Directory"));
    form.SaveZNECBox->setChecked(true);
    form.SaveMIDICBox->setChecked(false);
    RunAndConvert();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Files, (std::vector<std::string>{"/in/b.wav", "/in/a.mp3"}));
    EXPECT_EQ(calls[0].Folder, "/out");
    EXPECT_FALSE(calls[0].Midi);
    EXPECT_TRUE(calls[0].Zne);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Batch Conversion");
    EXPECT_EQ(boxes.Shown[0].Text, "Processing complete");
    // The dialog keeps its list for the next batch.
    EXPECT_EQ(form.FilesLBox->count(), 2);
}

TEST_F(BatchFormTest, SourcesThatWouldShareAnOutputNameAreListedAndRefused)
{
    // The folders and extensions differ but the base name is the same, so both would be written to
    // /out as song.
    picked = {"/in/one/song.wav", "/in/two/song.mp3"};
    folder = "/out";
    form.AddBtn->click();
    form.OutputDirEditClick();
    form.show();
    form.ConvertBtn->click();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("/in/one/song.wav"), std::string::npos);
    EXPECT_NE(boxes.Shown[0].Text.find("/in/two/song.mp3"), std::string::npos);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(calls.empty());

    form.FilesLBox->item(1)->setSelected(true);
    form.RemoveBtn->click();
    EXPECT_EQ(form.FilesLBox->count(), 1);
    form.ClearBtn->click();
    EXPECT_EQ(form.FilesLBox->count(), 0);
}

TEST_F(BatchFormTest, AnOutputThatIsASourceIsRefusedBeforeConverting)
{
    // The MIDI file the batch would write is a link to the recording it is made from.
    zarn::test::TempDir tmp;
    std::filesystem::create_directories(tmp.path() / "in");
    std::filesystem::create_directories(tmp.path() / "out");
    zarn::test::WriteFileText(tmp.file("in/take.wav"), "recording");
    // The two paths differ as text, so only resolving the link reveals that take.mid and take.wav
    // are the same file.
    std::filesystem::create_symlink(tmp.file("in/take.wav"), tmp.file("out/take.mid"));
    picked = {tmp.file("in/take.wav")};
    folder = tmp.file("out");
    form.AddBtn->click();
    form.OutputDirEditClick();
    form.show();
    form.SaveZNECBox->setChecked(true);
    form.ConvertBtn->click();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text,
              "The result would be saved over the audio file it is made from:\n    " + tmp.file("in/take.wav"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(calls.empty());

    // Only the note-editor document: nothing is replaced.
    form.SaveMIDICBox->setChecked(false);
    QTimer::singleShot(0, &form, [this] { form.ConvertBtn->click(); });
    form.Run();
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(BatchFormTest, AFailingBatchShowsTheErrorAndNoCompletion)
{
    picked = {"/in/a.wav"};
    folder = "/out";
    form.AddBtn->click();
    form.OutputDirEditClick();
    failure = [] { throw std::runtime_error("Cannot open /in/a.wav"); };
    RunAndConvert();
    // An int is not a std::exception and carries no message, hence the generic text. The list and
    // folder survive the first failure, so the second run needs no new setup.
    failure = [] { throw 1; };
    RunAndConvert();
    // Exactly two boxes for two runs: a completion box after either failure would make it more.
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error in conversion process");
    EXPECT_EQ(boxes.Shown[0].Text, "Cannot open /in/a.wav");
    EXPECT_EQ(boxes.Shown[1].Text, "Unknown Error");
}

TEST_F(BatchFormTest, CancelConvertsNothing)
{
    picked = {"/in/a.wav"};
    folder = "/out";
    form.AddBtn->click();
    form.OutputDirEditClick();
    QTimer::singleShot(0, &form, [this] { form.CancelBtn->click(); });
    form.Run();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(form.FilesLBox->count(), 1);
}

} // namespace
