/*
 * Drives a preset frame through its buttons, its list and its folder, and checks the files, names
 * and message boxes that come of it. The fixture ties the frame to one settings object and to an
 * integer in the place of a dialog's control: a load copies the settings into the integer, a save
 * first copies the integer into the settings. Message boxes and file dialogs are scripted, so an
 * answer has to be queued before the click that asks for it. The tests of a new per-user folder
 * point the program folder at prepared files, and the full-disk one runs in a child process.
 */
#include "foundation/ui/PresetFrame.h"

#include "foundation/AlgData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Streams.h"
#include "foundation/ui/DialogBases.h"
#include "platform/Paths.h"
#include "tests/support/FileDialogKeys.h"
#include "tests/support/MemoryFigure.h"
#include "tests/support/ModalGuard.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using zarn::test::ReadFileBytes;
using zarn::test::WriteFileText;

namespace {

// The string is built from the range of bytes, so a zero byte of the binary form does not cut it
// short.
std::string FileText(const std::string& path)
{
    const auto bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A recognition-settings dialog in miniature: one "control" that mirrors the recognition method.
class PresetFrameTest : public zarn::test::TempDirTest {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // One object serves both the binary and the XML form, so a preset read in either form ends
        // in Settings.
        Frame.SetSerial(&Settings);
        Frame.SetXMLSerial(&Settings);
        // The per-user folder outlives a run: every test starts with a folder of its own, empty.
        const std::string folder = std::string("Presets ") + info->name();
        // Removed before the frame is given the folder, so no preset of an earlier run can reach
        // its list.
        fs::remove_all(GetUserDataFolder() + "/" + folder);
        Frame.SetFolder(folder);
        Frame.SetExtension("zset");
        Frame.SetDescription("Zarn Settings Preset");
        // Runs once a preset's values are in Settings. In a real dialog, filling the controls sets
        // off their change handlers, which clear the preset name; the call at the end plays that
        // part, and the loaded name has to survive it.
        Frame.SetOnLoad([this] {
            Control = Settings.PitchMethod.GetValue();
            Frame.ClearPresetName(); // refused while loading
        });
        // Runs before anything is written: it brings the control's value into Settings, so
        // AddPreset("beta", 3) stores 3. True lets the save go on; a callback that returns false
        // stops it.
        Frame.SetOnBeforeSave([this] {
            Settings.PitchMethod.SetValue(Control);
            return true;
        });
    }

    // Adds a preset the way a user does, through the edit field and the button; the method reaches
    // the file by way of the before-save callback. A name that exists already brings up a
    // question, so its answer must be queued before the call.
    void AddPreset(const std::string& name, int method)
    {
        Control = method;
        Frame.PresetsCBox->setEditText(QString::fromStdString(name));
        QTest::mouseClick(Frame.AddPresetBtn, Qt::LeftButton);
    }

    // Gives the names in the order of the list, so a comparison checks the sorting too.
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < Frame.PresetsCBox->count(); ++i)
            names << Frame.PresetsCBox->itemText(i);
        return names;
    }

    TScriptedMessageBoxes Boxes;
    TScriptedFileDialogs Files;
    halgdat Settings;
    // Stands for the dialog's control. The tests set it to a value no preset at hand holds, so
    // that a load shows.
    int Control = 10;
    // Declared last, so it is destroyed first, while the settings and the control its callbacks
    // use still exist.
    TPresetFrame Frame;
};

// A file name is repaired, a typed name is refused. "/a/b/Demo 1.2.zset" loses its folder and last
// extension, and the dot left in "Demo 1.2" becomes a space; " x?y .zset" also loses its outer
// blanks. Blanks around a typed name do no harm, but a name of blanks alone is not valid.
TEST(PresetNames, FileNamesBecomePresetNamesAndOnlyPlainNamesAreValid)
{
    const std::pair<const char*, const char*> names[] = {
        {"/a/b/Demo 1.2.zset", "Demo 1 2"}, {"Piano.zset", "Piano"}, {" x?y .zset", "x y"}, {"noext", "noext"}};
    for (const auto& [file, name] : names)
        EXPECT_EQ(TPresetFrame::NameFromFile(file), name) << file;
    for (const char* bad : {"1.2", "   ", "", "a/b", "a\\b", "a:b", "a*", "a?", "a\"b", "a|b"})
        EXPECT_FALSE(TPresetFrame::IsValidName(bad)) << bad;
    EXPECT_TRUE(TPresetFrame::IsValidName(" Piano 2 "));
}

TEST_F(PresetFrameTest, AddWritesTheXMLFormAndKeepsTheListSorted)
{
    EXPECT_TRUE(MissingCaptionTargets(&Frame, PresetFrameCaptions).empty());
    EXPECT_EQ(Frame.AddPresetBtn->text(), "Add");
    EXPECT_EQ(Frame.OpenDialog.Filter, "Zarn Settings Preset (*.zset);;All files (*)");
    // A search backwards from position 0 can match at the start only: this asks whether the folder
    // begins with the per-user one.
    EXPECT_EQ(Frame.GetFolder().rfind(GetUserDataFolder(), 0), 0u);

    AddPreset("beta", 3);
    // The XML form begins with "<", which tells it from the binary one.
    EXPECT_EQ(FileText(Frame.PresetPath("beta")).substr(0, 1), "<");
    // A blank name asks for one.
    QTimer::singleShot(0, [] {
        // Runs while the click in AddPreset waits for the name form to close, so the timer has to
        // be set before that call.
        QTest::keyClicks(InputStringForm().EditString, "Alpha");
        QTest::mouseClick(InputStringForm().OKBtn, Qt::LeftButton);
    });
    AddPreset("  ", 9);
    // "beta" was added first and "Alpha" second, so this order comes from the sorting.
    EXPECT_EQ(Names(), (QStringList{"Alpha", "beta"}));
    EXPECT_EQ(Frame.PresetsCBox->currentText(), "Alpha");
    EXPECT_TRUE(Boxes.Shown.empty());

    AddPreset("1.2", 4);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Caption, "Error saving preset");
    EXPECT_EQ(Boxes.Shown[0].Text, "Illegal preset name. Please do not use symbols .,/,\\,*,?,\"");
    EXPECT_FALSE(fs::exists(Frame.PresetPath("1.2")));
    EXPECT_FALSE(fs::exists(Frame.GetFolder() + "1.zset"));

    // Saving under an existing name asks first; No leaves the file as it was.
    const std::string before = FileText(Frame.PresetPath("beta"));
    // The answer waits in the script until the click in AddPreset brings up the question.
    Boxes.Answer(mrNo);
    AddPreset("beta", 7);
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[1].Text, "This preset already exists. Overwrite it?");
    EXPECT_EQ(FileText(Frame.PresetPath("beta")), before);
    Boxes.Answer(mrYes);
    AddPreset("beta", 7);
    // The file held 3 and now holds 7. Saved with the same method, it could not show whether it
    // was written again.
    EXPECT_NE(FileText(Frame.PresetPath("beta")), before);
}

TEST_F(PresetFrameTest, SelectingLoadsThroughOnLoadAndKeepsTheName)
{
    AddPreset("Five", 5);
    AddPreset("Two", 2);
    // Neither preset holds 9, so the 5 expected below can come from the file alone.
    Control = 9;
    Settings.PitchMethod.SetValue(9);
    Frame.PresetsCBox->setCurrentIndex(0);
    // Qt sends the signal of a user's choice only when a user makes it, not for an index set by
    // code, so the tests call the handler themselves.
    Frame.PresetsCBoxSelect();
    EXPECT_EQ(Control, 5);
    EXPECT_EQ(Frame.PresetsCBox->currentText(), "Five");
    EXPECT_EQ(Frame.SaveDialog.FileName.toStdString(), Frame.PresetPath("Five"));
    // The same call that is refused during a load takes effect here, since no load is running.
    Frame.ClearPresetName(); // the user changes a control by hand
    EXPECT_EQ(Frame.PresetsCBox->currentText(), "");

    Boxes.Answer(mrYes);
    // Removal goes by the name in the edit field: "Two" is deleted though "Five" was the preset
    // loaded last.
    Frame.PresetsCBox->setEditText("Two");
    QTest::mouseClick(Frame.RemovePresetBtn, Qt::LeftButton);
    EXPECT_EQ(Boxes.Shown.back().Text, "Delete preset \"Two\"?");
    EXPECT_EQ(Names(), QStringList{"Five"});
    EXPECT_EQ(Frame.PresetsCBox->currentText(), "");
}

TEST_F(PresetFrameTest, TheNamedPresetsTextShowsUnderTheListAndAsItsTooltip)
{
    AddPreset("Melody", 3);
    AddPreset("Mine", 10);
    // Set after both presets were added, so the items already in the list must get their tooltips
    // too.
    Frame.SetInfo(RecognitionPresetInfo);
    const std::string melody = RecognitionPresetInfo("Melody");
    ASSERT_FALSE(melody.empty());
    EXPECT_EQ(Frame.PresetsCBox->itemData(0, Qt::ToolTipRole).toString().toStdString(), melody);
    EXPECT_EQ(Frame.PresetsCBox->itemData(1, Qt::ToolTipRole).toString(), "");

    Frame.PresetsCBox->setCurrentIndex(0); // chosen from the list
    EXPECT_EQ(Frame.InfoLabel->text().toStdString(), melody);
    // The frame is never shown in this test, so isVisible would be false in either case; isHidden
    // tells whether the label itself was hidden.
    EXPECT_FALSE(Frame.InfoLabel->isHidden());
    Frame.PresetsCBox->setEditText("Mine"); // typed; the user's own preset has no text
    EXPECT_TRUE(Frame.InfoLabel->isHidden());
    // Blanks around a typed name are left out of account when its text is looked up.
    Frame.PresetsCBox->setEditText(" Melody ");
    EXPECT_EQ(Frame.InfoLabel->text().toStdString(), melody);
    Frame.ClearPresetName();
    EXPECT_TRUE(Frame.InfoLabel->isHidden());
}

TEST_F(PresetFrameTest, ImportCopiesFilesFromElsewhereUnderTheirPresetName)
{
    // The older binary form, from another folder.
    Settings.PitchMethod.SetValue(4);
    std::string error;
    const std::string outside = tmp.file("Demo 1.2.zset");
    ASSERT_TRUE(SaveSerialToFile(outside, Settings, error)) << error;
    // Moved away from the stored 4, so that a 4 after the import must come from the file.
    Settings.PitchMethod.SetValue(10);

    Files.Answer(QString::fromStdString(outside));
    QTest::mouseClick(Frame.ImportPresetBtn, Qt::LeftButton);
    EXPECT_EQ(Control, 4);
    EXPECT_EQ(Frame.PresetsCBox->currentText(), "Demo 1 2");
    EXPECT_EQ(Names(), QStringList{"Demo 1 2"});
    // The source is binary, the copy in the preset folder is XML: an import loads the values and
    // writes them anew.
    EXPECT_EQ(FileText(Frame.PresetPath("Demo 1 2")).substr(0, 1), "<");
    ASSERT_EQ(Files.Shown.size(), 1u);
    EXPECT_EQ(Files.Shown[0].InitialDir.toStdString(), Frame.GetFolder());

    // A file already in the preset folder is only selected: nothing written, nothing asked.
    const auto written = fs::last_write_time(Frame.PresetPath("Demo 1 2"));
    // Changed so that the 4 below proves that the file was loaded, though it was not written.
    Control = 1;
    Files.Answer(QString::fromStdString(Frame.PresetPath("Demo 1 2")));
    QTest::mouseClick(Frame.ImportPresetBtn, Qt::LeftButton);
    EXPECT_EQ(Control, 4);
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_EQ(fs::last_write_time(Frame.PresetPath("Demo 1 2")), written);

    // A cancelled dialog does nothing.
    QTest::mouseClick(Frame.ImportPresetBtn, Qt::LeftButton);
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(PresetFrameTest, ADamagedFileShowsTheReadersMessageAndChangesNothing)
{
    const std::string damaged = Frame.PresetPath("Broken");
    WriteFileText(damaged, "<halgdat Pitch.Method=\"3\"");
    // The file was written behind the frame's back; until the list is read again it has no item to
    // choose.
    Frame.RefreshList(false);
    Settings.PitchMethod.SetValue(6);
    Control = 6;
    // "Broken" is the only preset of this test's folder, so it has index 0.
    Frame.PresetsCBox->setCurrentIndex(0);
    Frame.PresetsCBoxSelect();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Caption, "Error loading preset");
    EXPECT_NE(Boxes.Shown[0].Text.find("is damaged"), std::string::npos) << Boxes.Shown[0].Text;
    EXPECT_EQ(Settings.PitchMethod.GetValue(), 6);
    EXPECT_EQ(Control, 6);
    EXPECT_EQ(Frame.PresetsCBox->currentText(), ""); // the name stays with the values

    // A value that is no number is damaged too; the name of the values shown stays.
    AddPreset("Good", 4);
    Frame.RefreshList(false);
    Frame.PresetsCBox->setCurrentIndex(Frame.PresetsCBox->findText("Good"));
    Frame.PresetsCBoxSelect();
    ASSERT_EQ(Control, 4);
    WriteFileText(Frame.PresetPath("Text"), "<halgdat Pitch.Method=\"5abc\"/>");
    Frame.RefreshList(true);
    Frame.PresetsCBox->setCurrentIndex(Frame.PresetsCBox->findText("Text"));
    Frame.PresetsCBoxSelect();
    EXPECT_EQ(Boxes.Shown.back().Text, "Error in parameter Pitch.Method");
    // A reader that stopped at the first letter would take "5abc" for 5. The whole value is
    // refused, and the 4 of "Good" stays.
    EXPECT_EQ(Settings.PitchMethod.GetValue(), 4);
    EXPECT_EQ(Control, 4);
    EXPECT_EQ(Frame.PresetsCBox->currentText(), "Good");

    // A direct load reports failure twice over: by its result and by a box.
    EXPECT_FALSE(Frame.LoadFromFile(tmp.file("missing.zset")));
    EXPECT_EQ(Boxes.Shown.back().Text, "The file does not exist.");
}

TEST_F(PresetFrameTest, ABinaryPresetTooLargeForTheMemoryLeftSaysSoAndChangesNothing)
{
    halgdat stored;
    stored.PitchMethod.SetValue(3);
    std::string errorText;
    // Written straight to the folder in the binary form, which the frame's own Add would not
    // produce.
    ASSERT_TRUE(SaveSerialToFile(Frame.PresetPath("Binary"), stored, errorText)) << errorText;
    Frame.RefreshList(false);
    Settings.PitchMethod.SetValue(6);
    Control = 6;
    {
        // Refused for memory, the record is not read again as an XML file (which it is not).
        zarn::test::MemoryFigure figure(1024);
        Frame.PresetsCBox->setCurrentIndex(Frame.PresetsCBox->findText("Binary"));
        Frame.PresetsCBoxSelect();
    }
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Caption, "Error loading preset");
    EXPECT_EQ(Boxes.Shown[0].Text.rfind("No memory.", 0), 0u) << Boxes.Shown[0].Text;
    EXPECT_EQ(Settings.PitchMethod.GetValue(), 6);
    EXPECT_EQ(Control, 6);

    Frame.PresetsCBox->setCurrentIndex(Frame.PresetsCBox->findText("Binary"));
    Frame.PresetsCBoxSelect();
    // With the figure gone the same file loads and no box is added, so the refusal above came from
    // the memory figure and not from the record.
    EXPECT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Control, 3);
}

TEST_F(PresetFrameTest, ExportWritesWhereTheUserChoseAndReportsFailures)
{
    // No preset is added or chosen: an export writes the control's present value, fetched by the
    // before-save callback.
    Control = 8;
    const std::string target = tmp.file("exported.zset");
    Files.Answer(QString::fromStdString(target));
    QTest::mouseClick(Frame.ExportPresetBtn, Qt::LeftButton);
    ASSERT_EQ(Files.Shown.size(), 1u);
    EXPECT_EQ(Files.Shown[0].Kind, TFileDialog::Save);
    EXPECT_EQ(Files.Shown[0].DefaultSuffix, "zset");
    // Read into a fresh object, so that the 8 cannot be left over from Settings.
    halgdat back;
    back.LoadFromXMLFile(target);
    EXPECT_EQ(back.PitchMethod.GetValue(), 8);

    // The folder of this path does not exist, so the file cannot be created.
    Files.Answer(QString::fromStdString(tmp.file("no such folder/x.zset")));
    QTest::mouseClick(Frame.ExportPresetBtn, Qt::LeftButton);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Caption, "Error saving preset");
}

// Export onto a file that exists asks once, in the program's own save dialog driven by keys: No goes
// back to the dialog and keeps the file, Yes replaces it with no second question.
TEST_F(PresetFrameTest, ExportOntoAFileThatExistsAsksOnceInTheDialog)
{
    // Takes the scripted dialogs away so that the program's own opens. The presenter returned here
    // is put back after the loop.
    IFileDialogPresenter* scripted = SetFileDialogPresenter(nullptr);
    Control = 8;
    const std::string target = tmp.file("exported.zset");
    WriteFileText(target, "mine");
    // No comes first: it leaves the file in place, so the pass with Yes meets an existing file
    // again.
    for (const Qt::Key answer : {Qt::Key_N, Qt::Key_Y}) {
        SCOPED_TRACE(answer == Qt::Key_Y ? "Yes" : "No");
        zarn::test::TSaveByKeys result;
        // The capture is initialised when the timer is set, before the click; the body runs while
        // the click waits in the dialog, so result is filled when the click returns.
        QTimer::singleShot(0, [&, arranged = zarn::test::ArrangeModal("QFileDialog", "QMessageBox")] {
            result = zarn::test::SaveWithKeys(QString::fromStdString(target), answer);
        });
        QTest::mouseClick(Frame.ExportPresetBtn, Qt::LeftButton);
        EXPECT_EQ(result.Asked.toStdString(), "exported.zset already exists.\nDo you want to replace it?");
        EXPECT_EQ(result.Stayed, answer == Qt::Key_N);
        // A second question from the frame itself would land here. The text is fetched only when
        // the check fails, and then there is a first box to read.
        EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown[0].Text;
        if (answer == Qt::Key_N) {
            EXPECT_EQ(FileText(target), "mine");
        }
    }
    SetFileDialogPresenter(scripted);
    halgdat back;
    back.LoadFromXMLFile(target);
    EXPECT_EQ(back.PitchMethod.GetValue(), 8);
}

TEST_F(PresetFrameTest, ARefusedValueWritesNoPreset)
{
    // Takes the place of the fixture's callback; both ways of saving, Add and Export, have to heed
    // the refusal.
    Frame.SetOnBeforeSave([] { return false; });
    AddPreset("refused", 3);
    EXPECT_FALSE(fs::exists(Frame.PresetPath("refused")));
    EXPECT_TRUE(Names().isEmpty());
    const std::string target = tmp.file("refused.zset");
    Files.Answer(QString::fromStdString(target));
    QTest::mouseClick(Frame.ExportPresetBtn, Qt::LeftButton);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(PresetFrameTest, ANewFolderIsSeededOnceFromTheProgramFolder)
{
    // The program folder is shared by the whole process, so the one of before is kept and set
    // again at the end.
    const std::string program = GetProgramFolder();
    fs::create_directories(tmp.path() / "NE Filters Seeded");
    WriteFileText(tmp.file("NE Filters Seeded/Shipped.znef"), "<x/>");
    SetProgramFolder(tmp.path().string());
    // A missing per-user folder is what makes the frame copy the program's presets.
    fs::remove_all(GetUserDataFolder() + "/NE Filters Seeded");
    {
        TPresetFrame frame;
        frame.SetFolder("NE Filters Seeded");
        frame.SetExtension("znef");
        ASSERT_EQ(frame.PresetsCBox->count(), 1);
        EXPECT_EQ(frame.PresetsCBox->itemText(0), "Shipped");
        // The user deletes the shipped preset. The folder stays, though empty, so the second frame
        // must not bring the preset back.
        fs::remove(frame.PresetPath("Shipped"));
    }
    TPresetFrame again;
    again.SetFolder("NE Filters Seeded");
    again.SetExtension("znef");
    EXPECT_EQ(again.PresetsCBox->count(), 0);
    SetProgramFolder(program);
}

TEST_F(PresetFrameTest, AFolderThatCannotBeSeededWholeStaysMissingSaysWhyAndIsSeededAtTheNextOpening)
{
    const std::string program = GetProgramFolder();
    fs::create_directories(tmp.path() / "Recognition Seeded");
    // 3017 bytes, over the limit of 1024 set below, while the 8 bytes of Piano would fit: one file
    // that fails must keep the whole folder from appearing.
    const std::string band = "<preset>" + std::string(3000, 'b') + "</preset>";
    WriteFileText(tmp.file("Recognition Seeded/Band.zset"), band);
    WriteFileText(tmp.file("Recognition Seeded/Piano.zset"), "<piano/>");
    SetProgramFolder(tmp.path().string());
    const std::string folder = GetUserDataFolder() + "/Recognition Seeded";
    fs::remove_all(folder);
    Boxes.Shown.clear();
    // The reason is the system's own text for a file grown past the size limit.
    const std::string cannotWrite = "Error: Cannot write to " + folder + "/Band.zset\n" + std::strerror(EFBIG) + ";";
    // The form that holds the frame is made once, and shown at each opening: each opening says
    // once that the copy failed, the making of the form says nothing.
    TPresetFrame frame;
    {
        zarn::test::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.Active());
        frame.SetFolder("Recognition Seeded");
        frame.SetExtension("zset");
        // Without a folder an extension cannot be listed, yet the failed copy is not reported
        // until the frame is shown.
        EXPECT_EQ(Boxes.Transcript(), "");
        frame.show();
        EXPECT_EQ(Boxes.Transcript(), cannotWrite) << "the first opening";
        frame.hide();
        frame.show();
        frame.hide();
        EXPECT_EQ(Boxes.Transcript(), cannotWrite + cannotWrite) << "tried again at the next opening";
    }
    // A folder left here would count as seeded, and the missing presets would never be copied.
    EXPECT_FALSE(fs::exists(folder)) << "no folder of cut or missing presets";
    for (const auto& entry : fs::directory_iterator(GetUserDataFolder()))
        EXPECT_EQ(entry.path().filename().string().rfind(".Recognition Seeded", 0), std::string::npos)
            << "nothing of the copy is left: " << entry.path();

    // The limit ended with the block above, so this opening can copy both files.
    frame.show();
    EXPECT_EQ(frame.PresetsCBox->count(), 2) << "seeded at the opening after the limit went";
    EXPECT_EQ(FileText(folder + "/Band.zset"), band);
    EXPECT_EQ(FileText(folder + "/Piano.zset"), "<piano/>");
    Boxes.Shown.clear();
    frame.hide();
    frame.show();
    EXPECT_TRUE(Boxes.Shown.empty()) << "seeded once";
    SetProgramFolder(program);
}

// Does two jobs: being set marks the child process, and its value is the program folder the child
// is to copy from.
constexpr const char* FullDiskVariable = "ZARN_TEST_FULL_PRESET_DISK";

// A form holding the frame, made once and opened three times over a per-user folder on a full disk
// (a file system of the test's own): the making of the form says nothing, each opening says once that
// the program's presets could not be copied, and the opening after room was made copies them.
TEST(PresetFrameOnAFullDisk, InItsOwnProcess)
{
    const char* program = std::getenv(FullDiskVariable);
    if (!program)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    const std::string data = GetAppDataFolder();
    // 64 KB, put in place before the per-user folder is made, so that this folder lies on the
    // small disk.
    const zarn::test::SmallFileSystem disk(data, 64 << 10);
    // A code of its own lets the parent skip the test instead of failing it.
    if (!disk.Active())
        std::exit(zarn::test::NoSmallFileSystem);
    fs::create_directories(GetUserDataFolder());
    SetProgramFolder(program);
    const std::string filler = data + "/filler";
    {
        std::ofstream fill(filler, std::ios::binary);
        const std::string block(4096, 'x');
        // A full disk shows only once the bytes leave the stream's buffer. Each block is flushed,
        // a failed flush marks the stream as bad, and the next write then ends the loop.
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size())))
            fill.flush();
    }
    ASSERT_LT(disk.FreeBytes(), 4096u);

    // Declared before the form, so it is still there while the form and its frame are destroyed.
    TScriptedMessageBoxes boxes;
    QWidget form;
    auto* frame = new TPresetFrame(&form);
    frame->SetKind(RecognitionPresets);
    EXPECT_EQ(boxes.Transcript(), "") << "the form is made";
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        form.show();
        form.hide();
        // One box after the first opening, two after the second: none is missing and none is shown
        // twice.
        ASSERT_EQ(boxes.Shown.size(), static_cast<std::size_t>(opening)) << boxes.Transcript();
        EXPECT_NE(boxes.Shown.back().Text.find(std::strerror(ENOSPC)), std::string::npos) << boxes.Transcript();
    }
    EXPECT_FALSE(fs::exists(GetUserDataFolder() + "/Recognition Settings"));

    fs::remove(filler);
    form.show();
    // Still the two boxes of the failed openings: the one that succeeds says nothing.
    EXPECT_EQ(boxes.Shown.size(), 2u) << boxes.Transcript();
    EXPECT_EQ(frame->PresetsCBox->count(), 2);
    EXPECT_EQ(FileText(frame->PresetPath("Band")), "<band/>");
}

TEST(PresetFrameOnAFullDisk, EachOpeningSaysOnceThatThePresetsCouldNotBeCopied)
{
    // The variable is set in the child alone; there this test steps aside and starts no further
    // process.
    if (std::getenv(FullDiskVariable))
        GTEST_SKIP();
    zarn::test::TempDir folder;
    fs::create_directories(folder.path() / "program/Recognition Settings");
    WriteFileText((folder.path() / "program/Recognition Settings/Band.zset").string(), "<band/>");
    WriteFileText((folder.path() / "program/Recognition Settings/Piano.zset").string(), "<piano/>");
    fs::create_directories(folder.path() / "data");
    // The child gets the program folder through the variable and an empty data folder through
    // XDG_DATA_HOME, so its small disk does not cover the user's own data.
    const int status =
        zarn::test::RunTestInOwnProcess("PresetFrameOnAFullDisk.InItsOwnProcess",
                                        {std::string(FullDiskVariable) + "=" + (folder.path() / "program").string(),
                                         "XDG_DATA_HOME=" + (folder.path() / "data").string()},
                                        std::chrono::seconds(120));
    if (status == zarn::test::NoSmallFileSystem)
        GTEST_SKIP() << "the system refused a file system of the test's own (only root may mount one)";
    EXPECT_EQ(status, 0);
}

} // namespace
