// The language manager dialog over language folders made for each test.
#include "localisation/ui/LocManagerForm.h"

#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "platform/ZarnReg.h"
#include "tests/support/FileDialogKeys.h"
#include "tests/support/ModalGuard.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

using namespace zarn::test;
namespace fs = std::filesystem;

namespace {

// Answers the file pickers and the name prompt from queues (an empty answer cancels).
class ScriptedLocManagerForm : public TLocManagerForm {
public:
    using TLocManagerForm::TLocManagerForm;
    // Files feeds both the open and the save dialog, in the order the command asks. A command that
    // opens one file and then saves another takes two entries, as Get New Strings does with the
    // old file first.
    std::deque<QString> Files, Names;
    // Gets one entry for each open dialog, before the answer is looked up, so a cancelled dialog
    // is recorded too.
    QStringList OpenTitles;

protected:
    bool RunOpenDialog(const QString& title, QString& path) override
    {
        OpenTitles << title;
        return Next(Files, path);
    }
    bool RunSaveDialog(QString& path) override { return Next(Files, path); }
    bool AskLanguageName(QString& name) override { return Next(Names, name); }

private:
    // Takes the front answer off the queue and returns true. On a cancel, value stays as it was,
    // and an empty front answer is not removed, so it goes on cancelling until the test fills the
    // queue anew.
    static bool Next(std::deque<QString>& answers, QString& value)
    {
        if (answers.empty() || answers.front().isEmpty())
            return false;
        value = answers.front();
        answers.pop_front();
        return true;
    }
};

// Gives the file's bytes as one string, so that comparisons can tell "\r\n" from "\n" and notice a
// changed number format.
std::string ReadText(const std::string& path)
{
    const auto bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Keeps the order of the box, so a comparison also checks the sorting and that "<Undefined>"
// stands in front.
QStringList Items(QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

class LocManagerFormTest : public TempDirTest {
protected:
    // The message table and CurrentLanguageName are global and outlive a form, so both are emptied
    // before each test. The language folder is made here as well; a test of seeding has to remove
    // it or use another path.
    void SetUp() override
    {
        LoadMessageTable("", "");
        CurrentLanguageName.clear();
        fs::create_directories(tmp.file("user/Localizations"));
    }
    // Clears the same globals again, so that a language chosen here does not reach tests that run
    // later in the process.
    void TearDown() override
    {
        LoadMessageTable("", "");
        CurrentLanguageName.clear();
    }
    // The fields are filled by position: language folder, message file, seed folder. The message
    // file lies in "user", the folder the tests hand to LoadMessageTable, so what the dialog
    // writes is what a reload reads. The seed folder named here is not created by the fixture.
    TLanguagePaths Paths()
    {
        return {tmp.file("user/Localizations"), tmp.file("user/translate.txt"), tmp.file("program/Localizations")};
    }
    // The name goes without ".txt", just as the dialog's lists show it. A language of the same
    // name is overwritten.
    void AddLanguage(const std::string& name, const std::string& text)
    {
        WriteFileText(tmp.file("user/Localizations/" + name + ".txt"), text);
    }
    // Collects the message boxes of one test in Shown, oldest first. The count grows through the
    // whole test unless the test clears it, which is why later checks expect 2, 3 or 4 boxes.
    TScriptedMessageBoxes boxes;
};

} // namespace

TEST_F(LocManagerFormTest, EveryCaptionTargetExistsAndShowsItsDefault)
{
    ScriptedLocManagerForm form(nullptr, Paths());
    for (auto table : {SmallDialogCaptions, LocManagerFormCaptions})
        EXPECT_TRUE(MissingCaptionTargets(&form, table).empty());
    EXPECT_EQ(form.windowTitle(), "Language Manager");
    EXPECT_EQ(form.SelectLabel->text(), "Select Active Language:");
    EXPECT_EQ(form.NeedRestartLabel->text(), "You need to restart the program to see changes.");
    EXPECT_EQ(form.AddLangGroupBox->title(), "Add Language File");
    EXPECT_EQ(form.GetLangGroupBox->title(), "Get Existing Language File for New Translation");
    EXPECT_EQ(form.MergeButton->text(), "Merge with Current");
    EXPECT_EQ(form.GetNewButton->text(), "Get New Strings");
    EXPECT_EQ(form.SaveDialog->property("title").toString(), "Select Target Language File");
    EXPECT_EQ(form.CancelBtn->text(), "Cancel");
}

TEST_F(LocManagerFormTest, AMessageFileTranslatesTheForm)
{
    WriteFileText(tmp.file("user/translate.txt"), "30=Abbrechen\n171=Sprachen\n");
    // The table is loaded before the form is made, because the texts are checked straight after
    // construction. The file names ids 30 and 171 only, so the Add button keeps its default.
    ASSERT_TRUE(LoadMessageTable(tmp.file("user"), ""));
    ScriptedLocManagerForm form(nullptr, Paths());
    EXPECT_EQ(form.windowTitle(), "Sprachen");
    EXPECT_EQ(form.CancelBtn->text(), "Abbrechen");
    EXPECT_EQ(form.AddButton->text(), "Add");
}

TEST_F(LocManagerFormTest, ListsShowTheFolderAndTheCurrentLanguage)
{
    // Each case gives the files in the folder and the current language, then the expected items
    // and selection of the upper list and the selection of the export list.
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string current;
        QStringList select;
        QString selected; // "" when no item is selected
        QString get;
    } cases[] = {
        {"empty folder", {}, "", {"<Undefined>"}, "<Undefined>", ""},
        {"current present", {"English", "Deutsch"}, "English", {"Deutsch", "English"}, "English", "English"},
        {"current with another case", {"English"}, "english", {"English"}, "", ""},
        {"current file deleted",
         {"Deutsch", "Zulu"},
         "English",
         {"<Undefined>", "Deutsch", "Zulu"},
         "<Undefined>",
         "Deutsch"},
    };
    // In the last case English is current but only Deutsch and Zulu exist: "<Undefined>" is put in
    // front and selected, while the export list falls back to its first file, Deutsch. In the case
    // before, "english" differs from the item "English" only in case: no "<Undefined>" is added,
    // and neither list has a selection.
    for (const Case& c : cases) {
        // Files left from the previous case would show up in the lists, so the folder is made
        // anew.
        fs::remove_all(tmp.file("user/Localizations"));
        fs::create_directories(tmp.file("user/Localizations"));
        for (const std::string& file : c.files)
            AddLanguage(file, "1=x\n");
        CurrentLanguageName = c.current;
        ScriptedLocManagerForm form(nullptr, Paths());
        // The form is not shown here, so the lists are filled by a direct call.
        form.RefreshLanguageLists();
        EXPECT_EQ(Items(form.SelectLangCBox), c.select) << c.name;
        EXPECT_EQ(form.SelectLangCBox->currentText(), c.selected) << c.name;
        EXPECT_EQ(form.GetLangCBox->currentText(), c.get) << c.name;
    }
}

// Without a chosen language the dialog shows the language the program speaks: English while no
// message file is read, else the language the message file is a copy of.
TEST_F(LocManagerFormTest, WithoutAChosenLanguageTheLanguageInUseIsShown)
{
    AddLanguage("Deutsch", "30=Abbrechen\n");
    AddLanguage("English", "30=Cancel\n");
    // SetUp left CurrentLanguageName empty, so the selection has to come from the message file.
    // "30=Annuler" equals neither language file, hence "<Undefined>".
    struct Case {
        const char* messageFile; // null: none
        QString selected;
    } cases[] = {
        {nullptr, "English"},
        {"30=Abbrechen\n", "Deutsch"},
        {"30=Annuler\n", "<Undefined>"},
    };
    for (const Case& c : cases) {
        // Removes the file of the previous case, as the null case needs a folder without one.
        fs::remove(Paths().MessageFile);
        if (c.messageFile)
            WriteFileText(Paths().MessageFile, c.messageFile);
        // Brings the table in memory in line with this case's file. The result is not checked,
        // since the first case has no file to load.
        LoadMessageTable(tmp.file("user"), "");
        ScriptedLocManagerForm form(nullptr, Paths());
        form.RefreshLanguageLists();
        EXPECT_EQ(form.SelectLangCBox->currentText(), c.selected) << c.selected.toStdString();
    }
}

TEST_F(LocManagerFormTest, OKChoosesTheLanguageAndAFailedCopyIsReported)
{
    AddLanguage("Deutsch", "30=Abbrechen\n");
    CurrentLanguageName = "English";
    {
        ScriptedLocManagerForm form(nullptr, Paths());
        form.show();
        // OK on "<Undefined>" closes the dialog as accepted but copies nothing and leaves the
        // current language alone.
        form.SelectLangCBox->setCurrentText("<Undefined>");
        form.OKBtnClick();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_FALSE(fs::exists(Paths().MessageFile));
        EXPECT_EQ(CurrentLanguageName, "English");
    }
    fs::create_directories(Paths().MessageFile); // the message file cannot be written
    ScriptedLocManagerForm form(nullptr, Paths());
    form.show();
    form.SelectLangCBox->setCurrentText("Deutsch");
    form.OKBtnClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error");
    // rfind with position 0 tests for a prefix; the rest of the text is left open.
    EXPECT_EQ(boxes.Shown[0].Text.rfind("Cannot write file", 0), 0u);
    EXPECT_EQ(CurrentLanguageName, "English") << "the language stays";
    EXPECT_TRUE(form.isVisible()) << "the dialog stays open";

    // The folder is empty, so remove can delete it. The same form then tries again, which shows
    // that the failed copy left it usable.
    fs::remove(Paths().MessageFile);
    form.OKBtnClick();
    EXPECT_EQ(CurrentLanguageName, "Deutsch");
    // The chosen file is copied byte for byte: the id is not padded and the line end stays "\n",
    // unlike the output of a merge.
    EXPECT_EQ(ReadText(Paths().MessageFile), "30=Abbrechen\n");
}

TEST_F(LocManagerFormTest, AddAsksForASafeNameAndBeforeOverwriting)
{
    WriteFileText(tmp.file("Français.txt"), "30=Annuler\n");
    AddLanguage("Deutsch", "30=Abbrechen\n");
    ScriptedLocManagerForm form(nullptr, Paths());
    form.show();

    form.Files = {QString::fromStdString(tmp.file("Français.txt"))};
    // Joined to the language folder this name would lead to user/escape.txt, one level up, so that
    // is the path checked below.
    form.Names = {"../escape"};
    form.doAddLangButtonClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("Illegal language name"), std::string::npos);
    EXPECT_FALSE(fs::exists(tmp.file("user/escape.txt")));

    form.Files = {QString::fromStdString(tmp.file("Français.txt"))};
    form.Names = {"Deutsch"};
    // The answer has to be queued before the click method runs, because the question comes up
    // inside that call.
    boxes.Answer(mrNo);
    form.doAddLangButtonClick();
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[1].Text, "\"Deutsch\" Language File already exists. Overwrite?\n");
    EXPECT_EQ(boxes.Shown[1].HelpContext, TLocManagerForm::HelpContextId);
    // After No the old German text is still there, not the French one.
    EXPECT_EQ(ReadText(tmp.file("user/Localizations/Deutsch.txt")), "30=Abbrechen\n");

    form.Files = {QString::fromStdString(tmp.file("Français.txt"))};
    form.Names = {"Français"};
    form.doAddLangButtonClick();
    EXPECT_EQ(form.OpenTitles.back(), "Select Language File");
    EXPECT_EQ(Items(form.SelectLangCBox), (QStringList{"<Undefined>", "Deutsch", "Français"}));
    EXPECT_EQ(form.SelectLangCBox->currentText(), "Français") << "the added language is selected";
    // A new name is added without a question, so the count stays at 2.
    EXPECT_EQ(boxes.Shown.size(), 2u);

    // Another letter case names the same language: asked first, then written to its own file.
    form.Files = {QString::fromStdString(tmp.file("Français.txt"))};
    form.Names = {"DEUTSCH"};
    boxes.Answer(mrYes);
    form.doAddLangButtonClick();
    ASSERT_EQ(boxes.Shown.size(), 3u);
    EXPECT_EQ(boxes.Shown[2].Text, "\"DEUTSCH\" Language File already exists. Overwrite?\n");
    EXPECT_EQ(ReadText(tmp.file("user/Localizations/Deutsch.txt")), "30=Annuler\n");
    // No second entry appears for the other spelling: the French text went into Deutsch.txt, and
    // Deutsch is selected although DEUTSCH was typed.
    EXPECT_EQ(Items(form.SelectLangCBox), (QStringList{"<Undefined>", "Deutsch", "Français"}));
    EXPECT_EQ(form.SelectLangCBox->currentText(), "Deutsch");

    // A file without a single message line is refused.
    WriteFileText(tmp.file("notes.txt"), "just some notes\n");
    form.Files = {QString::fromStdString(tmp.file("notes.txt"))};
    form.Names = {"Notes"};
    form.doAddLangButtonClick();
    ASSERT_EQ(boxes.Shown.size(), 4u);
    EXPECT_NE(boxes.Shown[3].Text.find("Invalid data format"), std::string::npos) << boxes.Shown[3].Text;
    EXPECT_FALSE(fs::exists(tmp.file("user/Localizations/Notes.txt")));
}

// A file that cannot be read is reported as one that cannot be read, with the reason, whichever
// command reads it (a picked file to add, the chosen language on OK or for an export); nothing is
// written.
TEST_F(LocManagerFormTest, AFileThatCannotBeReadIsReportedAsUnreadable)
{
    const std::string tooLarge = "The file cannot be read (it is too large)";
    const std::string huge = tmp.file("user/Localizations/Huge.txt");
    // One byte more than MaxMessageFileSize is enough for a refusal. The file starts with a proper
    // message line, so its size is the reason and not its format.
    WriteSparseFile(huge, "30=Riesig\n", MaxMessageFileSize + 1);
    // Gives the failed OK below a message file whose contents must survive.
    WriteFileText(Paths().MessageFile, "30=Abbrechen\n");
    ScriptedLocManagerForm form(nullptr, Paths());
    form.show();
    // Builds the whole expected text, path on the first line and reason on the second, so the
    // checks pin down both.
    const auto cannotRead = [](const std::string& file, const std::string& reason) {
        return "Cannot open file <" + file + "> for reading.\n" + reason;
    };

    WriteSparseFile(tmp.file("big.txt"), "30=Annuler\n", MaxMessageFileSize + 1);
    fs::create_directories(tmp.file("folder.txt"));
    const struct {
        std::string file;
        std::string reason;
    } cases[] = {
        {tmp.file("big.txt"), tooLarge},
        {tmp.file("folder.txt"), "This is a folder, not a file"},
        {tmp.file("missing.txt"), "File does not exist"},
    };
    for (const auto& c : cases) {
        // Each case counts its own boxes from one.
        boxes.Shown.clear();
        form.Files = {QString::fromStdString(c.file)};
        form.Names = {"Other"};
        form.doAddLangButtonClick();
        ASSERT_EQ(boxes.Shown.size(), 1u) << c.file;
        EXPECT_EQ(boxes.Shown[0].Caption, "Error");
        EXPECT_EQ(boxes.Shown[0].Text, cannotRead(c.file, c.reason));
        EXPECT_FALSE(fs::exists(tmp.file("user/Localizations/Other.txt"))) << c.file;
    }

    boxes.Shown.clear();
    // The list offers Huge although it cannot be read; the failure comes when OK reads the file.
    form.SelectLangCBox->setCurrentText("Huge");
    form.OKBtnClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, cannotRead(huge, tooLarge));
    EXPECT_EQ(ReadText(Paths().MessageFile), "30=Abbrechen\n") << "the language stays";
    EXPECT_TRUE(form.isVisible()) << "the dialog stays open";

    boxes.Shown.clear();
    form.GetLangCBox->setCurrentText("Huge");
    // Names the export's target, so the check below can tell that no file was left there.
    form.Files = {QString::fromStdString(tmp.file("all.txt"))};
    form.doGetAllBtnClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, cannotRead(huge, tooLarge));
    EXPECT_FALSE(fs::exists(tmp.file("all.txt")));
}

TEST_F(LocManagerFormTest, MergeAndExportsWriteTheirFilesOrReport)
{
    AddLanguage("Deutsch", "5=Zebra\n17=apple\n");
    WriteFileText(Paths().MessageFile, "17=Old\n40=Mango\n");
    ScriptedLocManagerForm form(nullptr, Paths());
    form.show();

    form.Files = {QString::fromStdString(tmp.file("user/Localizations/Deutsch.txt"))};
    form.Names = {"Mix"};
    form.doMergeButtonClick();
    // The picked file gives 5 and 17, the message file 17 and 40. For id 17 the picked "apple"
    // wins over "Old". The lines are sorted by text without regard to case (apple, Mango, Zebra),
    // not by id, and are written with five-digit ids and "\r\n".
    EXPECT_EQ(ReadText(tmp.file("user/Localizations/Mix.txt")), "00017=apple\r\n00040=Mango\r\n00005=Zebra\r\n");
    EXPECT_EQ(form.SelectLangCBox->currentText(), "Mix");

    form.GetLangCBox->setCurrentText("Deutsch");
    form.Files = {QString::fromStdString(tmp.file("all.txt"))};
    form.doGetAllBtnClick();
    // Get All Strings copies the language file unchanged, with its order and line ends.
    EXPECT_EQ(ReadText(tmp.file("all.txt")), "5=Zebra\n17=apple\n");

    WriteFileText(tmp.file("old.txt"), "5=Zebra\n");
    // The first entry answers the open dialog and the second the save dialog. Id 5 is in the old
    // file already, so only 17 is exported, with "\r\n" but without padding the id.
    form.Files = {QString::fromStdString(tmp.file("old.txt")), QString::fromStdString(tmp.file("new.txt"))};
    form.doGetNewBtnClick();
    EXPECT_EQ(form.OpenTitles.back(), "Select Old Language File");
    EXPECT_EQ(ReadText(tmp.file("new.txt")), "17=apple\r\n");

    EXPECT_TRUE(boxes.Shown.empty());
    // The folder no/such does not exist, so the target cannot be created. The check above makes
    // sure that this is the first box of the test.
    form.Files = {QString::fromStdString(tmp.file("old.txt")), QString::fromStdString(tmp.file("no/such/new.txt"))};
    form.doGetNewBtnClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text.rfind("Cannot write file", 0), 0u);
}

// Get All Strings and Get New Strings onto a file that exists ask before they replace it, in the
// program's own save dialog driven by keys: No goes back to the dialog, and Esc there keeps the file;
// Yes replaces it. (The old file of Get New Strings is answered from a script.)
TEST_F(LocManagerFormTest, GetStringsAsksBeforeItReplacesAFile)
{
    // Overrides the open dialog alone, so that the save dialog is the program's own one and its
    // question about replacing can be driven by keys.
    class TOldFileScripted : public TLocManagerForm {
    public:
        using TLocManagerForm::TLocManagerForm;
        QString Old;

    protected:
        bool RunOpenDialog(const QString&, QString& path) override
        {
            path = Old;
            return true;
        }
    };
    AddLanguage("Deutsch", "5=Zebra\n17=apple\n");
    WriteFileText(tmp.file("old.txt"), "5=Zebra\n");
    TOldFileScripted form(nullptr, Paths());
    form.Old = QString::fromStdString(tmp.file("old.txt"));
    form.show();
    form.GetLangCBox->setCurrentText("Deutsch");
    const std::string target = tmp.file("mine.txt");
    const struct {
        QPushButton* Button;
        Qt::Key Answer;
        const char* Written; // null: the file stays
    } cases[] = {
        {form.GetAllButton, Qt::Key_N, nullptr},
        {form.GetAllButton, Qt::Key_Y, "5=Zebra\n17=apple\n"},
        {form.GetNewButton, Qt::Key_N, nullptr},
        {form.GetNewButton, Qt::Key_Y, "17=apple\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button->text().toStdString() + (c.Answer == Qt::Key_Y ? ", Yes" : ", No"));
        // The Yes cases replace the file, so each case starts by putting the user's contents back.
        WriteFileText(target, "my own file");
        TSaveByKeys result;
        // The click below does not return while the save dialog is open, so the keys are queued
        // first and run in the dialog's event loop. ArrangeModal is called here, when the lambda
        // is made, and its result lives as long as the lambda. The captured locals outlast the
        // callback because the click waits for the dialog.
        QTimer::singleShot(0, [&, arranged = ArrangeModal("QFileDialog", "QMessageBox")] {
            result = SaveWithKeys(QString::fromStdString(target), c.Answer);
        });
        QTest::mouseClick(c.Button, Qt::LeftButton);
        EXPECT_EQ(result.Asked.toStdString(), "mine.txt already exists.\nDo you want to replace it?");
        EXPECT_EQ(result.Stayed, c.Answer == Qt::Key_N) << "No goes back to the dialog";
        EXPECT_EQ(ReadText(target), c.Written ? c.Written : "my own file");
        // Shown[0] is read only when the check fails, that is, when there is at least one box.
        EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown[0].Text;
    }
}

TEST_F(LocManagerFormTest, DeleteAsksFirst)
{
    AddLanguage("Deutsch", "1=x\n");
    ScriptedLocManagerForm form(nullptr, Paths());
    form.show();
    form.SelectLangCBox->setCurrentText("Deutsch");
    // The first round answers No and must keep the file; the second answers Yes and must delete
    // it.
    boxes.Answer(mrNo);
    form.DeleteLanguageBtnClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Remove Language File \"Deutsch\" ?\n");
    EXPECT_TRUE(fs::exists(tmp.file("user/Localizations/Deutsch.txt")));
    boxes.Answer(mrYes);
    form.DeleteLanguageBtnClick();
    EXPECT_FALSE(fs::exists(tmp.file("user/Localizations/Deutsch.txt")));
    // Deleting the last language leaves "<Undefined>" as the one item.
    EXPECT_EQ(Items(form.SelectLangCBox), QStringList{"<Undefined>"});
}

TEST_F(LocManagerFormTest, AFolderThatCannotBeMadeIsReportedWhenShown)
{
    // "blocked" is a plain file, so no folder can be made below it.
    WriteFileText(tmp.file("blocked"), "a file where the folder should be");
    ScriptedLocManagerForm form(nullptr, {tmp.file("blocked/Localizations"), tmp.file("blocked/translate.txt"), ""});
    form.show();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("blocked/Localizations"), std::string::npos);
    // Without a language folder there is nowhere to add a file and none to delete, so both buttons
    // are off.
    EXPECT_FALSE(form.AddButton->isEnabled());
    EXPECT_FALSE(form.DeleteLanguageBtn->isEnabled());
}

namespace {

// Carries the folder for the small file system to the child process. It is also the switch between
// the two tests below: one runs only when it is set, the other skips then, so the child cannot
// start a further process.
constexpr const char* FullDiskVariable = "ZARN_TEST_FULL_LANGUAGE_DISK";

// The shipped languages, which seed a new language folder.
std::string ShippedLanguages()
{
    return std::string(ZARN_SOURCE_DIR) + "/data/Localizations";
}

// The form made once and opened twice over a language folder below `user` that cannot be seeded
// until `makeRoom`: the first opening says why, once; the second, after room was made, seeds the
// folder and says nothing.
void ExpectSeededAtTheOpeningAfterRoomWasMade(TScriptedMessageBoxes& boxes, const std::string& user,
                                              const std::function<void()>& makeRoom, int error)
{
    const TLanguagePaths paths{user + "/Localizations", user + "/translate.txt", ShippedLanguages()};
    ScriptedLocManagerForm form(nullptr, paths);
    form.show();
    // Hiding the form makes the next show a second opening of the same object, which must try the
    // seeding again.
    form.hide();
    // Ends this helper when there is no box, since the next line reads the first one. The calling
    // test itself goes on.
    ASSERT_EQ(boxes.Shown.size(), 1u) << boxes.Transcript();
    const std::string& text = boxes.Shown[0].Text;
    // Checks the text up to the language folder; which file failed first is left open. The reason
    // is compared with the system's text for the expected errno value.
    EXPECT_EQ(text.rfind("Cannot write file\n" + user + "/Localizations/", 0), 0u) << text;
    EXPECT_NE(text.find(std::string(": ") + std::strerror(error)), std::string::npos) << text;
    // The failed seeding must leave no folder behind, not even one with part of the languages.
    EXPECT_FALSE(fs::exists(user + "/Localizations"));

    makeRoom();
    form.show();
    // Still the one box of the first opening, so the successful second one was silent.
    EXPECT_EQ(boxes.Shown.size(), 1u) << boxes.Transcript();
    EXPECT_EQ(Items(form.GetLangCBox), (QStringList{"Deutsch", "English"}));
    EXPECT_TRUE(form.AddButton->isEnabled());
    EXPECT_TRUE(form.DeleteLanguageBtn->isEnabled());
    for (const char* name : {"/Deutsch.txt", "/English.txt"})
        EXPECT_EQ(ReadText(user + "/Localizations" + name), ReadText(ShippedLanguages() + name)) << name;
}

} // namespace

// On a small file system of the test's own with 20 KB free, less than a shipped language takes.
TEST_F(LocManagerFormTest, OnAFullDiskInItsOwnProcess)
{
    const char* variable = std::getenv(FullDiskVariable);
    if (!variable)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    const std::string user = variable;
    // Sets up a file system of 256 KB at the folder the parent process made.
    const SmallFileSystem disk(user, 256 << 10);
    if (!disk.Active())
        std::exit(NoSmallFileSystem);
    const std::string filler = user + "/filler";
    {
        std::ofstream fill(filler, std::ios::binary);
        const std::string block(4096, 'x');
        // Writes blocks of 4096 bytes until the disk is full. Flushing after each block brings the
        // error out at once instead of leaving data in the stream's buffer. The braces close the
        // file before it is resized.
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size())))
            fill.flush();
    }
    // Cuts 20 << 10 = 20480 bytes off the filler. The checks below accept 20480 to 24575 free
    // bytes, which leaves less than one block of 4096 for rounding.
    fs::resize_file(filler, fs::file_size(filler) - (20 << 10));
    ASSERT_GE(disk.FreeBytes(), 20u << 10);
    ASSERT_LT(disk.FreeBytes(), 24u << 10);
    // Deleting the filler is what makes room here, and ENOSPC is the reason the first opening must
    // give.
    ExpectSeededAtTheOpeningAfterRoomWasMade(
        boxes, user, [&] { fs::remove(filler); }, ENOSPC);
}

TEST_F(LocManagerFormTest, AFolderThatCouldNotBeSeededIsSeededAtTheNextOpening)
{
    if (std::getenv(FullDiskVariable))
        GTEST_SKIP();
    {
        SCOPED_TRACE("file-size limit");
        // The limit of 1024 bytes makes writing a longer file fail with EFBIG. It is held in an
        // optional so that makeRoom can lift it by reset between the two openings; if the test
        // leaves early, the destructor lifts it.
        std::optional<FileSizeLimit> limit(std::in_place, 1024);
        ASSERT_TRUE(limit->Active());
        ExpectSeededAtTheOpeningAfterRoomWasMade(
            boxes, tmp.file("limited"), [&] { limit.reset(); }, EFBIG);
    }
    // The folder has to exist before the child starts, as the child sets up its file system there.
    fs::create_directories(tmp.file("full"));
    const int status =
        RunTestInOwnProcess("LocManagerFormTest.OnAFullDiskInItsOwnProcess",
                            {std::string(FullDiskVariable) + "=" + tmp.file("full")}, std::chrono::seconds(120));
    // Skips only the full-disk part, as the part with the file-size limit has run by now. Other
    // non-zero results fail the check below.
    if (status == NoSmallFileSystem)
        GTEST_SKIP() << "the system refused a file system of the test's own (only root may mount one)";
    EXPECT_EQ(status, 0) << "on a full disk";
}

// The shipped languages seed the folder; choosing German and starting again (loading the message
// table anew) shows the next form in German.
TEST_F(LocManagerFormTest, ChoosingTheShippedGermanShowsTheNextStartInGerman)
{
    // Also removes the language folder SetUp made, so the form starts from a profile without one
    // and has to seed it.
    fs::remove_all(tmp.file("user"));
    const TLanguagePaths paths{tmp.file("user/Localizations"), tmp.file("user/translate.txt"),
                               std::string(ZARN_SOURCE_DIR) + "/data/Localizations"};
    {
        ScriptedLocManagerForm form(nullptr, paths);
        form.show();
        // A fresh profile runs in English, and the dialog says so.
        EXPECT_EQ(Items(form.SelectLangCBox), (QStringList{"Deutsch", "English"}));
        EXPECT_EQ(form.SelectLangCBox->currentText(), "English");
        EXPECT_EQ(form.GetLangCBox->currentText(), "English");
        form.SelectLangCBox->setCurrentText("Deutsch");
        // Copies the German file to translate.txt, which the reload below then reads.
        form.OKBtnClick();
        EXPECT_EQ(CurrentLanguageName, "Deutsch");
    }
    // Reading the table again plays the restart. CurrentLanguageName is not reset and still holds
    // "Deutsch" from the first form.
    ASSERT_TRUE(LoadMessageTable(tmp.file("user"), ""));
    ScriptedLocManagerForm form(nullptr, paths);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Sprachverwaltung");
    EXPECT_EQ(form.CancelBtn->text(), "Abbrechen");
    EXPECT_EQ(form.SelectLangCBox->currentText(), "Deutsch");
    EXPECT_TRUE(boxes.Shown.empty());

    // A picture for a person to look at: ZARN_SCREENSHOT=<file.png> under a real display.
    if (const char* shot = std::getenv("ZARN_SCREENSHOT")) {
        form.move(40, 40);
        // Gives the window a second to be drawn, since grabWindow(0) takes the whole screen as it
        // looks at that moment.
        QTest::qWait(1000);
        QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
    }
}
