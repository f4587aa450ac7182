// The save dialog's first name and the close query of document windows.
#include "app/DocumentSaving.h"

#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(SaveAsInitialName, DropsOnlyTheDefaultExtensionOfASaveNameAndAlwaysThatOfAPath)
{
    const struct {
        bool InPlace;
        const char* Path;
        const char* SaveName;
        const char* DefaultExt;
        const char* Expected;
    } cases[] = {
        {true, "", "take", "mid", "take"},
        {true, "", "take.wav", "wav", "take"},
        {true, "", "take.mp3", "wav", "take.mp3"},
        {true, "", "take.WAV", "wav", "take.WAV"}, // extensions compare case-sensitively
        {true, "/a/song.mid", "song", "mid", "/a/song"},
        {true, "/a.b/song", "song", "mid", "/a.b/song"},
        {false, "/a/rec.wav", "z_Rec1.wav", "wav", "z_Rec1"}, // the audio window never reuses its path
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveAsInitialName(c.InPlace, c.Path, c.SaveName, c.DefaultExt), c.Expected) << c.SaveName;
}

TEST(InDocumentFolder, PutsANameWithoutFolderBesideTheDocument)
{
    EXPECT_EQ(InDocumentFolder("take", "/music/take.mp3"), "/music/take");
    EXPECT_EQ(InDocumentFolder("/a/song", "/a/song.mid"), "/a/song");
    EXPECT_EQ(InDocumentFolder("z_Rec1", ""), "z_Rec1"); // a recording has no folder of its own
    EXPECT_EQ(InDocumentFolder("take", "/take.wav"), "/take");
}

class FakeWindow : public ISaveQueryTarget {
public:
    bool CanSave() override { return Savable; }
    bool IsDocumentSaved() override { return Saved; }
    bool AskToSaveOnClose() override { return Ask; }
    std::string GetCaption() override { return Caption; }
    bool Save() override
    {
        ++SaveCalls;
        return SaveSucceeds;
    }

    bool Savable = true;
    bool Saved = false;
    bool Ask = true;
    bool SaveSucceeds = true;
    int SaveCalls = 0;
    std::string Caption = "/music/take.wav";
};

TEST(QuerySave, AsksOnlyForUnsavedDocumentsOfWindowsThatAsk)
{
    TScriptedMessageBoxes boxes;
    FakeWindow saved;
    saved.Saved = true;
    FakeWindow silent;
    silent.Ask = false;
    FakeWindow nothingToSave;
    nothingToSave.Savable = false;
    EXPECT_TRUE(QuerySave(saved));
    EXPECT_TRUE(QuerySave(silent));
    EXPECT_TRUE(QuerySave(nothingToSave));
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST(QuerySave, ScriptedAnswers)
{
    const struct {
        const char* Name;
        std::vector<int> Answers;
        bool SaveSucceeds;
        bool MayClose;
        int Questions;
        int SaveCalls;
    } cases[] = {
        {"cancel keeps the window", {mrCancel}, true, false, 1, 0},
        {"no closes without saving", {mrNo}, true, true, 1, 0},
        {"yes saves", {mrYes}, true, true, 1, 1},
        {"a failed save asks again", {mrYes, mrNo}, false, true, 2, 1},
        {"a failed save, then cancel", {mrYes, mrCancel}, false, false, 2, 1},
        {"a closed box is a cancel", {mrNone}, true, false, 1, 0},
    };
    for (const auto& c : cases) {
        TScriptedMessageBoxes boxes;
        for (int answer : c.Answers)
            boxes.Answer(answer);
        FakeWindow window;
        window.SaveSucceeds = c.SaveSucceeds;
        EXPECT_EQ(QuerySave(window), c.MayClose) << c.Name;
        EXPECT_EQ(static_cast<int>(boxes.Shown.size()), c.Questions) << c.Name;
        EXPECT_EQ(window.SaveCalls, c.SaveCalls) << c.Name;
    }
}

TEST(QuerySave, TheQuestionNamesTheWindowAndOffersNoToAll)
{
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrNo);
    FakeWindow window;
    QuerySave(window);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text.substr(0, 22), "Save /music/take.wav ?");
    EXPECT_TRUE(boxes.Shown[0].Buttons & mbNoToAll);
    EXPECT_TRUE(boxes.Shown[0].Buttons & mbCancel);
}

// The question is worded as each shipped language needs it around the window's caption.
TEST(QuerySave, TheQuestionReadsWellInEachLanguage)
{
    zarn::test::TempDir folder;
    const struct {
        const char* File;
        const char* Question;
    } cases[] = {
        {"English.txt", "Save Unsaved \"take.zne\" #1 ?"},
        {"Deutsch.txt", "Unsaved \"take.zne\" #1 speichern?"},
    };
    for (const auto& c : cases) {
        std::filesystem::copy_file(std::string(ZARN_SOURCE_DIR "/data/Localizations/") + c.File,
                                   folder.file("translate.txt"), std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(LoadMessageTable(folder.path().string(), folder.path().string()));
        EXPECT_EQ(SaveQuestion("Unsaved \"take.zne\" #1"), c.Question) << c.File;
    }
    LoadMessageTable(folder.file("none"), folder.file("none"));
    EXPECT_EQ(SaveQuestion("/music/take.wav"), "Save /music/take.wav ?");
}

TEST(QuerySave, NoToAllLastsOnlyForTheCloseAllThatAskedIt)
{
    TScriptedMessageBoxes boxes;
    FakeWindow first, second;
    {
        TCloseAllScope closeAll;
        boxes.Answer(mrNoToAll);
        EXPECT_TRUE(QuerySave(first));
        EXPECT_TRUE(QuerySave(second)); // not asked
        EXPECT_EQ(boxes.Shown.size(), 1u);
    }
    // A later close asks again.
    boxes.Answer(mrCancel);
    EXPECT_FALSE(QuerySave(second));
    EXPECT_EQ(boxes.Shown.size(), 2u);
    // Outside a close-all, No to All concerns the asking window only.
    boxes.Answer(mrNoToAll);
    EXPECT_TRUE(QuerySave(first));
    boxes.Answer(mrCancel);
    EXPECT_FALSE(QuerySave(second));
    EXPECT_EQ(boxes.Shown.size(), 4u);
}

// Nobody can answer any more (the session ends): the window closes unsaved without a question, also
// when that happens while its question is open.
TEST(QuerySave, AQuestionNobodyCanAnswerClosesTheWindowUnsaved)
{
    struct TEndingMidQuestion : IMessageBoxPresenter {
        int Show(const TMessageBox&) override
        {
            ++Shown;
            SetBoxesUnanswerable(true);
            return mrNone;
        }
        int Shown = 0;
    } ending;
    IMessageBoxPresenter* previous = SetMessageBoxPresenter(&ending);
    FakeWindow window;
    EXPECT_TRUE(QuerySave(window));
    EXPECT_EQ(ending.Shown, 1);
    EXPECT_TRUE(QuerySave(window)); // no longer asked
    EXPECT_EQ(ending.Shown, 1);
    EXPECT_EQ(window.SaveCalls, 0);
    SetBoxesUnanswerable(false);
    SetMessageBoxPresenter(previous);
}

// Every window is asked before any closes: a refusal takes back the agreements given before it and
// closes nothing; a window that stays at its close takes back the agreements of those after it.
TEST(CloseAllWindows, ClosesNoneUnlessEveryWindowAgrees)
{
    const struct {
        int Refuses;      // the window that refuses its close query (-1: none)
        int StaysOnClose; // the window that stays at its close (-1: none)
        bool Closed;
        const char* Steps;
    } cases[] = {
        {-1, -1, true, "ask0 ask1 ask2 close0 close1 close2"},
        {0, -1, false, "ask0"},
        {1, -1, false, "ask0 ask1 withdraw0"},
        {2, -1, false, "ask0 ask1 ask2 withdraw0 withdraw1"},
        {-1, 1, false, "ask0 ask1 ask2 close0 close1 withdraw2"},
    };
    for (const auto& c : cases) {
        std::string steps;
        const auto note = [&steps](const std::string& step) { steps += (steps.empty() ? "" : " ") + step; };
        std::vector<TClosingWindow> windows;
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i);
            windows.push_back({[&, i, n] {
                                   note("ask" + n);
                                   return i != c.Refuses;
                               },
                               [&, n] { note("withdraw" + n); },
                               [&, i, n] {
                                   note("close" + n);
                                   return i != c.StaysOnClose;
                               }});
        }
        EXPECT_EQ(CloseAllWindows(windows), c.Closed) << c.Steps;
        EXPECT_EQ(steps, c.Steps);
    }
}

// No to All in one close-all's questions lets the later windows agree without asking.
TEST(CloseAllWindows, NoToAllSparesTheLaterQuestions)
{
    TScriptedMessageBoxes boxes;
    FakeWindow first, second;
    boxes.Answer(mrNoToAll);
    EXPECT_TRUE(CloseAllWindows({{[&] { return QuerySave(first); }, [] {}, [] { return true; }},
                                 {[&] { return QuerySave(second); }, [] {}, [] { return true; }}}));
    EXPECT_EQ(boxes.Shown.size(), 1u);
    boxes.Answer(mrCancel);
    EXPECT_FALSE(QuerySave(second)); // the close-all is over
}

} // namespace
