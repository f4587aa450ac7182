// The note editor in the shell, with the program's own wiring: a note-editor file opens in the
// editor; a second window on the same document is refused with the editor's text; closing asks to
// save, a MIDI file chosen there is written and the window closes without asking again; and a
// cancelled close still keeps the view options.
#include "app/ui/NoteEditorChild.h"
#include "app/ui/ProgramWiring.h"
#include "editor/model/NEData.h"
#include "tests/editor/window/ui/NEFakePlayers.h"
#include "tests/app/ui/ShellFixture.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QToolBar>

namespace {

using namespace zarn::test;

class NoteEditorWindow : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        WireProgramWithoutWizard();
        previousRunner =
            SetSaveDialogRunner([this](QWidget*, const TSaveDialogSpec&, const std::string&) { return chosen; });
    }
    void TearDown() override
    {
        SetSaveDialogRunner(previousRunner);
        ShellTest::TearDown();
    }
    static TPtr<TNEData> MakeDocument()
    {
        TPtr<TNotes> notes = TPtr<TNotes>::New();
        notes->AddNote(0, 11025, 36, -624, 0, 0, 1);
        notes->AddNote(11025, 22050, 40, -624, 0, 0, 1);
        return CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Take");
    }
    TNoteEditorChild* Active() { return qobject_cast<TNoteEditorChild*>(form->GetActiveDocumentWindow()); }

    TempDir files;
    std::string chosen;
    TSaveDialogRunner previousRunner;
};

TEST_F(NoteEditorWindow, AFileOpensInTheEditorAndASecondWindowIsRefused)
{
    const std::string path = files.file("take.zne");
    MakeDocument()->SaveToFile(path);
    Start();
    OpenDocumentFile(path);
    Settle();
    TNoteEditorChild* window = Active();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->GetEditor()->IsInitialized());
    EXPECT_EQ(window->GetEditor()->GetDocument()->Notes->GetNoteCount(), 2u);
    EXPECT_TRUE(boxes.Shown.empty());
    // The editor's menus stand in the main menu bar, its view commands among them.
    form->UpdateMenuItems();
    QStringList menus;
    for (QAction* item : form->menuBar()->actions())
        menus << item->text();
    EXPECT_TRUE(menus.contains("&View")) << menus.join(",").toStdString();
    EXPECT_TRUE(menus.contains("Ope&rations"));

    const TPtr<TWinData> document = TPtr<TWinData>(window->GetEditor()->GetDocument());
    EXPECT_EQ(FailureText([&] { OpenNoteEditorWindow(document); }), "Window is already opened on this data.");
    ShowNoteEditorDocument(document);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Note Editor Window Error");
    EXPECT_EQ(boxes.Shown[0].Text, "Window is already opened on this data.");
    EXPECT_EQ(form->GetMdiArea()->subWindowList().size(), 1);

    // Once the window is gone the document opens again.
    form->GetMdiArea()->closeAllSubWindows();
    Settle();
    EXPECT_EQ(form->GetMdiArea()->subWindowList().size(), 0);
    OpenNoteEditorWindow(document);
    Settle();
    EXPECT_NE(Active(), nullptr);
    EXPECT_TRUE(Exit());
}

TEST_F(NoteEditorWindow, SavingAsMidiWhileClosingWritesTheFileAndCloses)
{
    Start();
    ShowNoteEditorDocument(MakeDocument());
    Settle();
    TNoteEditorChild* window = Active();
    ASSERT_NE(window, nullptr);
    const std::string caption = window->windowTitle().toStdString();

    // Cancel keeps the window and still stores the view options.
    window->GetEditor()->NoteMapBar->hide();
    boxes.Answer(mrCancel);
    EXPECT_FALSE(form->GetMdiArea()->activeSubWindow()->close());
    EXPECT_FALSE(GetGenData()->NoteEditor.NoteMapVisible);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find(caption), std::string::npos);

    // Yes, and a MIDI name: written once, no error, no second question, the window closes.
    chosen = files.file("take.mid");
    boxes.Answer(mrYes);
    EXPECT_TRUE(form->GetMdiArea()->activeSubWindow()->close());
    Settle();
    EXPECT_EQ(boxes.Shown.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(chosen));
    EXPECT_EQ(form->GetMdiArea()->subWindowList().size(), 0);
    EXPECT_TRUE(Exit());
}

TEST_F(NoteEditorWindow, SaveAsMidiKeepsTheWindowsDocumentAndCaption)
{
    Start();
    ShowNoteEditorDocument(MakeDocument());
    Settle();
    TNoteEditorChild* window = Active();
    ASSERT_NE(window, nullptr);
    const QString caption = window->windowTitle();
    form->UpdateMenuItems();
    ASSERT_TRUE(form->doSaveAsMIDI->isEnabled());
    chosen = files.file("take.mid");
    form->doSaveAsMIDI->trigger();
    Settle();
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(window->GetLastSaveResult(), TNESaveResult::WrittenNotBound);
    EXPECT_EQ(window->windowTitle(), caption);
    EXPECT_TRUE(window->GetEditor()->GetDocument()->FilePath.empty());
    EXPECT_TRUE(std::filesystem::exists(chosen));

    // Saving as a note-editor file binds the window to it.
    chosen = files.file("take.zne");
    form->doSaveAs->trigger();
    Settle();
    EXPECT_EQ(window->GetLastSaveResult(), TNESaveResult::Saved);
    EXPECT_EQ(window->GetEditor()->GetDocument()->FilePath, chosen);
    EXPECT_NE(window->windowTitle().toStdString().find("take.zne"), std::string::npos);
    EXPECT_TRUE(Exit());
}

TEST_F(NoteEditorWindow, TheShellDrivesTheEditorsPlaybackThroughItsPlayManager)
{
    Start();
    ShowNoteEditorDocument(MakeDocument());
    Settle();
    TMDIChild* window = form->GetActiveDocumentWindow();
    ASSERT_NE(qobject_cast<TNoteEditorChild*>(window), nullptr);
    TNoteEditor& editor = *qobject_cast<TNoteEditorChild*>(window)->GetEditor();
    IPlayWindowManager* manager = window->GetPlayManager();
    ASSERT_EQ(manager, &editor.GetPlayManager());
    EXPECT_TRUE(editor.GetPlayManager().IsAttached());
    // The extra tool bar: the play-where and play-what choices and loop playback.
    QToolBar* extra = manager->GetExtraBar();
    ASSERT_EQ(extra, editor.ExtraBar);
    EXPECT_EQ(extra->objectName(), "ExtraBar");
    ASSERT_EQ(extra->actions().size(), 3);
    EXPECT_EQ(extra->actions()[0]->menu(), editor.PlayWhereMenu);
    EXPECT_EQ(extra->actions()[1]->menu(), editor.PlayWhatMenu);
    EXPECT_EQ(extra->actions()[2]->objectName(), "doLoopPlayMode");

    TFakePlayers players;
    editor.SetPlaybackBackend(&players);
    EXPECT_FALSE(manager->IsPlaying());
    EXPECT_EQ(manager->GetPosition(), 0);
    manager->Play(); // with the start mode: to the end
    EXPECT_TRUE(manager->IsPlaying());
    EXPECT_EQ(editor.GetPlayState(), 4);
    players.Ms = 300;
    EXPECT_EQ(manager->GetPosition(), 300 * 22050 / 1000);
    manager->Pause();
    EXPECT_FALSE(manager->IsPlaying());
    EXPECT_EQ(editor.GetPlayback().GetStartPosition(), 300 * 22050 / 1000);
    EXPECT_EQ(manager->GetPosition(), 300 * 22050 / 1000) << "idle: where playback would start";
    manager->GoToEnd();
    EXPECT_EQ(manager->GetPosition(), int(editor.GetState().TotalLength));
    manager->GoToStart(); // idle: stays idle
    EXPECT_FALSE(manager->IsPlaying());
    EXPECT_EQ(manager->GetPosition(), 0);
    manager->Play();
    ASSERT_TRUE(manager->IsPlaying());
    manager->GoToStart(); // playing: back to the start and on
    EXPECT_TRUE(manager->IsPlaying());
    EXPECT_EQ(editor.GetPlayback().GetStartPosition(), 0);
    manager->Stop();
    EXPECT_FALSE(manager->IsPlaying());
    EXPECT_EQ(editor.GetLastRequestedPlayState(), 7);
    editor.SetPlaybackBackend(nullptr);
    boxes.Answer(mrNo); // the new document is not kept
    EXPECT_TRUE(Exit());
}

} // namespace
