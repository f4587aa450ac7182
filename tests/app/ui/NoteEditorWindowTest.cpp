// The note editor in the shell, with the program's own wiring: a note-editor file opens in the
// editor; a second window on the same document is refused with the editor's text; closing asks to
// save, a MIDI file chosen there is written and the window closes without asking again; and a
// cancelled close still keeps the view options. An editor playing its source recording leaves the
// audio windows it played in without its listener when it closes or moves to another recording, and
// stops that playback when its window is deleted. Of several editors' floating Track Editors only the
// current editor's shows.
#include "app/ui/MIDIChild.h"
#include "app/ui/MidiWindowServices.h"
#include "app/ui/NoteEditorChild.h"
#include "app/ui/ProgramWiring.h"
#include "app/ui/WaveChild.h"
#include "audio/AudioFileProbe.h"
#include "audio/WavData.h"
#include "editor/model/CommandOperations.h"
#include "editor/model/NEData.h"
#include "editor/window/NEPlugin.h"
#include "editor/window/NEWindowStore.h"
#include "editor/window/ui/NEActionBinder.h"
#include "editor/window/ui/NETrackPanel.h"
#include "model/GSData.h"
#include "model/MidData.h"
#include "model/SpectralMatrix.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/editor/window/ui/NEFakePlayers.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FileDialogKeys.h"
#include "tests/support/ModalGuard.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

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
    // A document with two notes on track 1, which has a row in the Track Editor; it closes without
    // asking to be saved.
    static TPtr<TNEData> MakeTrackDocument(const char* name)
    {
        TPtr<TNotes> notes = TPtr<TNotes>::New();
        notes->AddNote(0, 11025, 36, -624, 0, 1, 1);
        notes->AddNote(11025, 22050, 40, -624, 0, 1, 1);
        TPtr<TNEData> document = CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), name);
        document->Saved = true;
        return document;
    }
    static int MutedNotes(TNoteEditorChild* window)
    {
        TNoteArray all;
        window->GetEditor()->GetDocument()->Notes->GetAllNotes(all);
        return int(std::count_if(all.begin(), all.end(),
                                 [](const TNote* note) { return !note->HasFlag(TNoteFlags::fSounding); }));
    }
    static QDockWidget* TrackEditorOf(TNoteEditorChild* window) { return window->GetEditor()->dxTrackEditorDockPanel; }
    // The Track Editors on the screen, of every editor.
    std::vector<QDockWidget*> ShownTrackEditors()
    {
        std::vector<QDockWidget*> shown;
        for (QDockWidget* dock : form->findChildren<QDockWidget*>(QStringLiteral("dxTrackEditorDockPanel")))
            if (dock->isVisible())
                shown.push_back(dock);
        return shown;
    }
    // Makes the window the current one, as a click on it does.
    void MakeCurrent(QWidget* window)
    {
        form->GetMdiArea()->setActiveSubWindow(window ? SubWindow(window) : nullptr);
        Settle();
    }
    // The main menu's "&View" > "&Track Editor", which is the current editor's.
    QAction* ViewTrackEditorItem()
    {
        form->UpdateMenuItems();
        for (QAction* item : form->menuBar()->actions())
            if (item->menu() && item->text() == QLatin1String("&View"))
                for (QAction* entry : item->menu()->actions())
                    if (entry->text() == QLatin1String("&Track Editor"))
                        return entry;
        return nullptr;
    }
    // Two editors as a stored layout opens them, their Track Editors floating; the second is current.
    std::pair<TNoteEditorChild*, TNoteEditorChild*> OpenTwoWithFloatingTrackEditors()
    {
        Start();
        ShowNoteEditorDocument(MakeTrackDocument("Take"));
        Settle();
        QDockWidget* dock = TrackEditorOf(Active());
        dock->setFloating(true); // as a drag out of the editor does
        dock->show();
        Settle();
        EXPECT_TRUE(SubWindow(Active())->close());
        Settle();
        ShowNoteEditorDocument(MakeTrackDocument("First"));
        Settle();
        TNoteEditorChild* first = Active();
        ShowNoteEditorDocument(MakeTrackDocument("Second"));
        Settle();
        TNoteEditorChild* second = Active();
        EXPECT_NE(first, nullptr);
        EXPECT_NE(second, first);
        return {first, second};
    }
    TNoteEditorChild* Active() { return qobject_cast<TNoteEditorChild*>(form->GetActiveDocumentWindow()); }

    static QMdiSubWindow* SubWindow(QWidget* window)
    {
        while (window && !qobject_cast<QMdiSubWindow*>(window))
            window = window->parentWidget();
        return qobject_cast<QMdiSubWindow*>(window);
    }
    // A mono 16-bit WAV file of a sine, one second long.
    std::string MakeWav(const std::string& name)
    {
        const std::string path = files.file(name);
        WriteFileBytes(path, PcmWav(22050, 1, 16, Pcm16Bytes(SineSamples(22050, 1, 22050, 440.0))));
        return path;
    }
    // The audio window on path and an editor over a document whose source recording it is, playing
    // in Audio mode; the virtual device plays nothing out, so playback lasts until stopped.
    std::pair<TWaveChild*, TNoteEditorChild*> OpenAudioAndEditor(const std::string& path)
    {
        wave->ManualOutput = true;
        InstallAudioFileProbe();
        GetGenData()->AskSaveWave = false;
        Start();
        OpenDocumentFile(path);
        Settle();
        TWaveChild* audio = GetWaveWindow();
        EXPECT_NE(audio, nullptr);
        TPtr<TWavData> source;
        TWavData::Open(path, source, false);
        TPtr<TGSData> spectral;
        TGSData::Create(MakeHSpectralMatrix(), source, "", 0, 22050, spectral);
        TPtr<TNEData> document = MakeDocument();
        document->GSData = spectral;
        ShowNoteEditorDocument(document);
        Settle();
        TNoteEditorChild* editor = Active();
        EXPECT_NE(editor, nullptr);
        editor->GetEditor()->SetPlayMode(2);
        EXPECT_TRUE(editor->GetEditor()->SetPlayState(1));
        EXPECT_TRUE(audio->GetPlayFlags().Playing);
        EXPECT_NE(audio->GetListener(), nullptr);
        return {audio, editor};
    }

    TempDir files;
    std::string chosen;
    TSaveDialogRunner previousRunner;
    TVirtualWaveScope wave;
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

// Save as MIDI of a note document saved beside its MIDI file and its recording, through the program's
// own dialog driven by keys: it offers song.mid, asks before replacing it and writes MIDI there, and a
// name of another kind, typed under either type, gets the MIDI extension. The note document, the
// recording and the folder's other files stay as they were.
TEST_F(NoteEditorWindow, SaveAsMidiThroughTheDialogWritesMidiWhateverTheFolderHolds)
{
    const std::string document = files.file("song.zne");
    MakeDocument()->SaveToFile(document);
    WriteFileText(files.file("song.mid"), "an older export");
    WriteFileText(files.file("song.wav"), "RIFF a recording");
    const std::vector<unsigned char> noteBytes = ReadFileBytes(document);
    Start();
    OpenDocumentFile(document);
    Settle();
    ASSERT_NE(Active(), nullptr);
    SetSaveDialogRunner(previousRunner); // the program's own dialog

    const struct {
        const char* Typed; // null: Enter on the name offered
        bool AllFiles;     // the type "All Files" chosen with the keys
        const char* Written;
        bool Asked; // whether replacing is asked first
    } cases[] = {
        {nullptr, false, "song.mid", true},
        {"song", true, "song.mid", true},
        {"song.zne", false, "song.zne.mid", false},
        {"song.wav", true, "song.wav.mid", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed ? c.Typed : "the name offered");
        const std::string written = files.file(c.Written);
        QString offered, asked;
        QTimer::singleShot(0, [&, arranged = ArrangeModal("QFileDialog", "QMessageBox")] {
            QFileDialog* dialog = ShownWindow<QFileDialog>();
            // The keys go where the user's go: to the name's field, which has the focus once the dialog is active.
            QLineEdit* edit = FocusedNameField(dialog);
            if (!edit)
                return;
            offered = edit->text();
            EXPECT_EQ(dialog->selectedNameFilter(), "MIDI Files (*.mid)");
            if (c.AllFiles)
                QTest::keyClick(dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")), Qt::Key_Down);
            if (c.Typed) {
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(edit, QString::fromLatin1(c.Typed));
            }
            // The replace question, when there is one, opens inside Enter's handling: this answers it.
            QTimer::singleShot(0, [&] {
                if (QMessageBox* box = ShownWindow<QMessageBox>()) {
                    asked = box->text();
                    QTest::keyClick(box, Qt::Key_Y);
                }
            });
            QTest::keyClick(edit, Qt::Key_Return);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog->reject();
            }
        });
        form->doSaveAsMIDI->trigger();
        Settle();
        if (!c.Typed) {
            EXPECT_EQ(offered.toStdString(), "song.mid");
        }
        EXPECT_EQ(asked.toStdString(),
                  c.Asked ? std::string(c.Written) + " already exists.\nDo you want to replace it?" : "");
        const std::vector<unsigned char> bytes = ReadFileBytes(written);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 4)), "MThd");
        EXPECT_EQ(ReadFileBytes(document), noteBytes);
        EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown[0].Text;
    }
    const std::vector<unsigned char> wave = ReadFileBytes(files.file("song.wav"));
    EXPECT_EQ(std::string(wave.begin(), wave.end()), "RIFF a recording");
    EXPECT_EQ(FilesIn(files.path()),
              (std::vector<std::string>{"song.mid", "song.wav", "song.wav.mid", "song.zne", "song.zne.mid"}));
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

TEST_F(NoteEditorWindow, AnEditorThatMovedToAnotherRecordingAndClosedLeavesNoListenerBehind)
{
    auto [audio, window] = OpenAudioAndEditor(MakeWav("a.wav"));
    ASSERT_NE(window, nullptr);
    TNoteEditor* editor = window->GetEditor();
    editor->SetPlayState(7);
    EXPECT_FALSE(audio->GetPlayFlags().Playing);

    // Another recording, whose window the user does not let replace the open one.
    const std::string other = MakeWav("b.wav");
    GetMidiWindowServices().BrowseOriginalAudioFile = [&](const std::string&) { return other; };
    editor->AssociateSourceAudio();
    boxes.Answer(mrNo);
    EXPECT_FALSE(editor->SetPlayState(1));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("Only one Audio file may be opened at a time."), std::string::npos);
    EXPECT_EQ(GetWaveWindow(), audio);
    EXPECT_EQ(audio->GetListener(), nullptr);

    // Closed without saving: the first recording's window plays on its own.
    boxes.Answer(mrNo);
    ASSERT_TRUE(SubWindow(window)->close());
    Settle();
    ASSERT_EQ(Active(), nullptr);
    ASSERT_EQ(audio->GetListener(), nullptr);
    audio->PlayAll();
    EXPECT_TRUE(audio->GetPlayFlags().PlayingAll);
    audio->Stop();
    EXPECT_TRUE(Exit());
}

TEST_F(NoteEditorWindow, DeletingAPlayingEditorsWindowStopsItsRecording)
{
    auto [audio, window] = OpenAudioAndEditor(MakeWav("a.wav"));
    ASSERT_NE(window, nullptr);
    // As the main window's destructor does with its document windows.
    delete SubWindow(window);
    EXPECT_FALSE(audio->GetPlayFlags().Playing);
    EXPECT_EQ(audio->GetListener(), nullptr);
    EXPECT_TRUE(Exit());
}

// The note clipboard is every editor's: a copy in one window enables Paste in the other at once,
// before any event reaches it, and the paste there takes the copied notes.
TEST_F(NoteEditorWindow, ACopyInOneEditorEnablesPasteInTheOtherAtOnce)
{
    GetNEClipboard() = TNEClipboard();
    Start();
    ShowNoteEditorDocument(MakeDocument());
    Settle();
    TNoteEditorChild* first = Active();
    ShowNoteEditorDocument(MakeDocument());
    Settle();
    TNoteEditorChild* second = Active();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, first);
    const auto action = [](TNoteEditorChild* window, const char* name) {
        return window->GetEditor()->GetActionBinder().Action(name);
    };
    ASSERT_FALSE(action(second, "doBufPaste")->isEnabled());

    action(first, "doSelectAll")->trigger();
    action(first, "doBufCopy")->trigger();
    EXPECT_TRUE(action(second, "doBufPaste")->isEnabled());
    EXPECT_TRUE(action(first, "doBufPaste")->isEnabled());
    Settle();
    EXPECT_TRUE(action(second, "doBufPaste")->isEnabled());
    action(second, "doBufPaste")->trigger();
    EXPECT_EQ(second->GetEditor()->GetDocument()->Notes->GetNoteCount(), 4u);
}

// While an editor window is destroyed (its sub window deleted, as the main window's destructor does,
// or the document window itself) it has no editor any more; what runs on every editor then (the
// options, the colours) skips it and still reaches the others.
TEST_F(NoteEditorWindow, WhatRunsOnEveryEditorSkipsOneBeingDestroyed)
{
    Start();
    ShowNoteEditorDocument(MakeDocument());
    Settle();
    TNoteEditorChild* staying = Active();
    ASSERT_NE(staying, nullptr);
    for (const bool wholeSubWindow : {true, false}) {
        ShowNoteEditorDocument(MakeDocument());
        Settle();
        TNoteEditorChild* going = Active();
        ASSERT_NE(going, staying);
        std::vector<TNoteEditor*> reached;
        int counted = 0;
        QObject::connect(going->GetEditor(), &QObject::destroyed, [&] {
            counted = ForEachNoteEditor([&](TNoteEditor& editor) { reached.push_back(&editor); });
            UpdateAllNoteEditorOptions();
            UpdateAllNoteEditorColors();
        });
        if (wholeSubWindow)
            delete SubWindow(going);
        else
            delete going;
        EXPECT_EQ(counted, 2) << "the window is still among the main window's";
        EXPECT_EQ(reached, std::vector<TNoteEditor*>{staying->GetEditor()});
        Settle();
        for (QMdiSubWindow* sub : form->GetMdiArea()->subWindowList())
            if (!sub->widget())
                delete sub;
        EXPECT_EQ(form->GetMdiArea()->subWindowList().size(), 1);
    }
}

// A floating Track Editor lies above the main window, over whichever window is current: only the
// current editor's shows, and M on its track mutes the track of the document in view. The others
// come back where the user left them when their editor is current again; while a MIDI window is
// current none shows. A panel the user hid stays hidden across the changes, and the View
// menu's toggle is the current editor's. A docked panel stays in its editor's window; closing an
// editor takes its panel away.
TEST_F(NoteEditorWindow, OnlyTheCurrentEditorsFloatingTrackEditorShows)
{
    const auto [first, second] = OpenTwoWithFloatingTrackEditors();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    QDockWidget* const firstPanel = TrackEditorOf(first);
    QDockWidget* const secondPanel = TrackEditorOf(second);
    ASSERT_TRUE(firstPanel->isFloating() && secondPanel->isFloating());
    const QRect firstPlace = firstPanel->geometry();
    EXPECT_EQ(ShownTrackEditors(), std::vector<QDockWidget*>{secondPanel});

    const auto clickMute = [this] {
        const std::vector<QDockWidget*> shown = ShownTrackEditors();
        ASSERT_EQ(shown.size(), 1u);
        auto* row = shown[0]->findChild<TTrackPropertyFrame*>(QStringLiteral("TrackPropertyFrame1"));
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row->MuteButton, Qt::LeftButton);
        Settle();
    };
    clickMute();
    EXPECT_EQ(MutedNotes(second), 2);
    EXPECT_EQ(MutedNotes(first), 0);

    MakeCurrent(first);
    EXPECT_EQ(ShownTrackEditors(), std::vector<QDockWidget*>{firstPanel});
    EXPECT_TRUE(firstPanel->isFloating());
    EXPECT_EQ(firstPanel->geometry(), firstPlace);
    clickMute();
    EXPECT_EQ(MutedNotes(first), 2);
    EXPECT_EQ(MutedNotes(second), 2);

    // Another kind of window.
    TMIDIChild* midi =
        OpenMidiDocument(TMidData::Create(TPtr<TGSData>(), MakeDocument()->Notes, TPtr<TFeatures>(), "Tune"));
    Settle();
    ASSERT_EQ(form->GetActiveDocumentWindow(), midi);
    EXPECT_TRUE(ShownTrackEditors().empty());
    for (TNoteEditorChild* window : {first, second})
        EXPECT_TRUE(window->GetEditor()->GetActionContext().TrackEditorShown) << "the user's choice stays";
    midi->GetDocument(midi)->Saved = true;
    ASSERT_TRUE(SubWindow(midi)->close());
    Settle();

    // Hidden by the user in the current editor, through the main menu.
    MakeCurrent(second);
    EXPECT_EQ(ShownTrackEditors(), std::vector<QDockWidget*>{secondPanel});
    QAction* toggle = ViewTrackEditorItem();
    ASSERT_NE(toggle, nullptr);
    toggle->trigger();
    Settle();
    EXPECT_TRUE(ShownTrackEditors().empty());
    EXPECT_FALSE(second->GetEditor()->GetActionContext().TrackEditorShown);
    EXPECT_TRUE(first->GetEditor()->GetActionContext().TrackEditorShown);
    MakeCurrent(first);
    EXPECT_EQ(ShownTrackEditors(), std::vector<QDockWidget*>{firstPanel});
    ASSERT_NE(ViewTrackEditorItem(), nullptr);
    EXPECT_TRUE(ViewTrackEditorItem()->isChecked());
    MakeCurrent(second);
    EXPECT_TRUE(ShownTrackEditors().empty());
    EXPECT_FALSE(ViewTrackEditorItem()->isChecked());
    ViewTrackEditorItem()->trigger();
    Settle();
    EXPECT_EQ(ShownTrackEditors(), std::vector<QDockWidget*>{secondPanel});
    EXPECT_TRUE(ViewTrackEditorItem()->isChecked());

    // Docked, the panel is part of its editor's window.
    MakeCurrent(first);
    firstPanel->setFloating(false);
    Settle();
    MakeCurrent(second);
    EXPECT_FALSE(firstPanel->isHidden());
    EXPECT_FALSE(firstPanel->isFloating());
    EXPECT_TRUE(secondPanel->isVisible());

    // Closing the current editor takes its panel along.
    MakeCurrent(first);
    firstPanel->setFloating(true);
    Settle();
    MakeCurrent(second);
    const QPointer<QDockWidget> closing = secondPanel;
    second->GetEditor()->GetDocument()->Saved = true;
    ASSERT_TRUE(SubWindow(second)->close());
    EXPECT_FALSE(closing && closing->isVisible());
    Settle();
    EXPECT_TRUE(closing.isNull());
    EXPECT_EQ(ShownTrackEditors(), std::vector<QDockWidget*>{firstPanel});
    EXPECT_TRUE(boxes.Shown.empty());
}

// What is stored of a floating Track Editor is the user's choice: one that is away while another
// editor is current is stored shown, as it was left; one the user hid is stored hidden.
TEST_F(NoteEditorWindow, AFloatingTrackEditorIsStoredAsTheUserLeftIt)
{
    const auto [first, second] = OpenTwoWithFloatingTrackEditors();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_FALSE(TrackEditorOf(first)->isVisible());
    // The stored layout shows whether the panel floats and is shown.
    const auto storedPanel = [] {
        QMainWindow window;
        auto* dock = new QDockWidget(&window);
        dock->setObjectName(QStringLiteral("dxTrackEditorDockPanel"));
        window.addDockWidget(Qt::RightDockWidgetArea, dock);
        const std::vector<uint8_t> layout = LoadNELayout(NEDockKey);
        EXPECT_TRUE(
            window.restoreState(QByteArray(reinterpret_cast<const char*>(layout.data()), qsizetype(layout.size())), 1));
        return std::pair{dock->isFloating(), !dock->isHidden()};
    };

    ASSERT_TRUE(SubWindow(first)->close());
    Settle();
    EXPECT_TRUE(GetGenData()->NoteEditor.TrackEditorVisible);
    EXPECT_EQ(LoadNEWindowProperties()["dxTrackEditorDockPanel.Visible"], 1);
    EXPECT_EQ(storedPanel(), std::pair(true, true));
    ASSERT_EQ(Active(), second);
    EXPECT_TRUE(TrackEditorOf(second)->isVisible());

    // Hidden by the user, then away behind another editor.
    ViewTrackEditorItem()->trigger();
    ShowNoteEditorDocument(MakeTrackDocument("Third"));
    Settle();
    TNoteEditorChild* third = Active();
    ASSERT_NE(third, second);
    EXPECT_EQ(ShownTrackEditors(), std::vector<QDockWidget*>{TrackEditorOf(third)});
    ASSERT_TRUE(SubWindow(second)->close());
    Settle();
    EXPECT_FALSE(GetGenData()->NoteEditor.TrackEditorVisible);
    EXPECT_EQ(LoadNEWindowProperties()["dxTrackEditorDockPanel.Visible"], 0);
    EXPECT_EQ(storedPanel(), std::pair(true, false));
    EXPECT_TRUE(boxes.Shown.empty());
}

} // namespace
