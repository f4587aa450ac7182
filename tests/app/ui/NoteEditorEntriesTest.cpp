// The note editor's entry points with the program's own wiring: File > New makes an empty
// composition, a MIDI window opens the editor on a copy of its notes and the editor opens a MIDI
// window back, failures open nothing, and the main window's commands open the colour and option
// dialogs for the active editor and customise its toolbars. A floating stave stays above the main
// window on every road that opens it, and opens as high as the user last made one.
#include "app/ui/NoteEditorEntries.h"
#include "app/HelpTopics.h"
#include "app/ui/MIDIChild.h"
#include "app/ui/NoteEditorChild.h"
#include "app/ui/ProgramWiring.h"
#include "editor/model/NEData.h"
#include "editor/window/NEPlugin.h"
#include "editor/window/ui/NEActionBinder.h"
#include "editor/window/ui/NEColors.h"
#include "editor/window/ui/NEDialogEntries.h"
#include "editor/window/ui/NEOptions.h"
#include "editor/window/ui/NoteEditor.h"
#include "foundation/MessageBoxes.h"
#include "model/MidData.h"
#include "recognition/Conversion.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/support/ModalGuard.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace zarn::test;

class NoteEditorEntries : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        WireProgramWithoutWizard();
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        *GetNEColorScheme() = GetDefaultNEColorScheme();
    }
    static TPtr<TMidData> MakeMidi()
    {
        TPtr<TNotes> notes = TPtr<TNotes>::New();
        notes->AddNote(0, 11025, 36, -624, 0, 0, 1);
        notes->AddNote(11025, 22050, 40, -624, 0, 0, 1);
        return TMidData::Create(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Tune");
    }
    TNoteEditorChild* ActiveEditor() { return qobject_cast<TNoteEditorChild*>(form->GetActiveDocumentWindow()); }
    TMIDIChild* ActiveMidi() { return qobject_cast<TMIDIChild*>(form->GetActiveDocumentWindow()); }
    int WindowCount() { return int(form->GetMdiArea()->subWindowList().size()); }
    QAction* MainAction(const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); }
};

// Notes, each time the window of a floating panel (named) is about to appear, the window it is to
// stay above. The window system learns the owner only as the window appears; what is set later
// reaches it at the next showing, so a panel shown with the wrong owner falls behind the main window
// at the first click there.
class TPanelShowings : public QObject {
public:
    explicit TPanelShowings(const char* panel) : Panel(QLatin1String(panel))
    {
        QApplication::instance()->installEventFilter(this);
    }
    ~TPanelShowings() override { QApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWindowType())
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->objectName() == Panel && widget->windowHandle() == watched)
                    Above.push_back(static_cast<QWindow*>(watched)->transientParent());
        return false;
    }
    const QLatin1String Panel;
    std::vector<const QWindow*> Above;
};

TEST_F(NoteEditorEntries, AFloatingStaveStaysAboveTheMainWindowOnEveryRoad)
{
    TempDir files;
    const std::string song = files.file("song.zne");
    CreateNEData(TPtr<TGSData>(), MakeMidi()->Notes, TPtr<TFeatures>(), "Song")->SaveToFile(song);
    TNoteEditorViewFlags& view = GetGenData()->NoteEditor.View;
    TPanelShowings showings("dxStaveDockPanel");
    // As "zarn song.zne" starts: the options are read as the main window is made, the file opens
    // once it shows and the event loop runs.
    form = std::make_unique<TMainForm>(std::vector<std::string>{song});
    view.StaffShown = true;
    view.StavePosition = 2;
    form->show();
    Settle();
    Settle();
    form->OpenCommandLineDocuments();

    const auto place = [](int position) {
        return [position](TNoteEditor& editor) {
            GetGenData()->NoteEditor.View.StavePosition = uint8_t(position);
            editor.ApplyViewOptions(true); // as the options dialog does after OK
        };
    };
    const auto staff = [](TNoteEditor& editor) { editor.GetActionBinder().Action("doShowStave")->trigger(); };
    const struct {
        const char* Road;
        std::function<void()> Open;              // opens an editor (nothing: the last one)
        std::function<void(TNoteEditor&)> Float; // floats its stave (nothing: it opened floating)
    } roads[] = {
        {"a file named on the command line", {}, {}},
        {"File > New", [&] { MainAction("doNew")->trigger(); }, {}},
        {"the MIDI window's Invoke Note Editor",
         [&] {
             OpenMidiDocument(MakeMidi());
             Settle();
             ActiveMidi()->doEditMidi->trigger();
         },
         {}},
        {"a transcription",
         [] {
             GetConversionShell().ShowNoteEditorDocument(TPtr<TGSData>(), MakeMidi()->Notes, TPtr<TFeatures>(), "Take");
         },
         {}},
        {"the options of an editor opened with the stave below",
         [&] {
             view.StavePosition = 0;
             MainAction("doNew")->trigger();
         },
         place(2)},
        {"the options again", {}, [&](TNoteEditor& editor) { place(0)(editor), place(2)(editor); }},
        {"Staff off and on", {}, [&](TNoteEditor& editor) { staff(editor), staff(editor); }},
    };
    for (const auto& road : roads) {
        if (road.Open)
            road.Open();
        Settle();
        TNoteEditorChild* window = ActiveEditor();
        ASSERT_NE(window, nullptr) << road.Road;
        if (road.Float) {
            showings.Above.clear();
            road.Float(*window->GetEditor());
            Settle();
        }
        QDockWidget* dock = window->GetEditor()->dxStaveDockPanel;
        ASSERT_TRUE(dock->isVisible()) << road.Road;
        ASSERT_FALSE(showings.Above.empty()) << road.Road;
        EXPECT_EQ(showings.Above.back(), form->windowHandle()) << road.Road;
        ASSERT_NE(dock->windowHandle(), nullptr) << road.Road;
        EXPECT_EQ(dock->windowHandle()->transientParent(), form->windowHandle()) << road.Road;
        showings.Above.clear();
    }
    EXPECT_TRUE(boxes.Shown.empty());
}

// A Track Editor the user left floating opens above its editor: its window belongs to the main
// window the editor shows in, from its first showing, as the program starts on a file and when a new
// editor opens.
TEST_F(NoteEditorEntries, AFloatingTrackEditorOpensAboveItsEditor)
{
    Start();
    MainAction("doNew")->trigger();
    Settle();
    ASSERT_NE(ActiveEditor(), nullptr);
    QDockWidget* dock = ActiveEditor()->GetEditor()->dxTrackEditorDockPanel;
    dock->setFloating(true); // as a drag out of the editor does
    dock->show();
    Settle();
    ASSERT_TRUE(ActiveEditor()->close());
    Settle();
    TempDir files;
    const std::string song = files.file("song.zne");
    CreateNEData(TPtr<TGSData>(), MakeMidi()->Notes, TPtr<TFeatures>(), "Song")->SaveToFile(song);
    ASSERT_TRUE(Exit());

    const struct {
        const char* Road;
        std::function<void()> Open;
    } roads[] = {
        {"a file named on the command line", [&] { Start({song}); }},
        {"File > New", [&] { MainAction("doNew")->trigger(); }},
    };
    for (const auto& road : roads) {
        TPanelShowings showings("dxTrackEditorDockPanel");
        road.Open();
        Settle();
        Settle();
        ASSERT_NE(ActiveEditor(), nullptr) << road.Road;
        dock = ActiveEditor()->GetEditor()->dxTrackEditorDockPanel;
        ASSERT_TRUE(dock->isFloating() && dock->isVisible()) << road.Road;
        ASSERT_FALSE(showings.Above.empty()) << road.Road;
        for (const QWindow* above : showings.Above)
            EXPECT_EQ(above, form->windowHandle()) << road.Road;
        EXPECT_EQ(dock->windowHandle()->transientParent(), form->windowHandle()) << road.Road;
    }
    EXPECT_TRUE(boxes.Shown.empty());
}

// The height the user gives a floating stave is the one the next editor's stave opens with, while
// the first editor is still open; its dock is again that much higher than its panel. Windows that
// close later do not take the height back to theirs. Below the notes the stave keeps the height the
// splitter gave it in the next window, as before.
TEST_F(NoteEditorEntries, ANewEditorsFloatingStaveOpensAsHighAsTheUserLastMadeOne)
{
    Start();
    TNoteEditorViewFlags& view = GetGenData()->NoteEditor.View;
    view.StaffShown = true;
    view.StavePosition = 2;
    const auto newEditor = [&] {
        MainAction("doNew")->trigger();
        Settle();
        TNoteEditorChild* window = ActiveEditor();
        EXPECT_NE(window, nullptr);
        return window ? window->GetEditor() : nullptr;
    };
    TNoteEditor* editor = newEditor();
    ASSERT_NE(editor, nullptr);
    QDockWidget* stave = editor->dxStaveDockPanel;
    ASSERT_TRUE(stave->isVisible());
    const int frame = stave->height() - stave->widget()->height();
    int floating = 0;
    for (const int by : {57, -23}) {
        floating = stave->widget()->height() + by;
        stave->resize(stave->width(), stave->height() + by); // as the user's drag of its border does
        Settle();
        ASSERT_EQ(stave->widget()->height(), floating) << by;
        editor = newEditor();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->dxStaveDockPanel, stave);
        stave = editor->dxStaveDockPanel;
        EXPECT_TRUE(stave->isVisible()) << by;
        EXPECT_EQ(stave->widget()->height(), floating) << by;
        EXPECT_EQ(stave->height() - stave->widget()->height(), frame) << by;
    }

    view.StavePosition = 0;
    editor->ApplyViewOptions(true);
    Settle();
    ASSERT_FALSE(editor->StaveBottomPanel->isHidden());
    editor->GetStavePanel()->SetPanelHeight(editor->StaveBottomPanel, 140); // as the splitter's drag does
    Settle();
    ASSERT_EQ(editor->StaveBottomPanel->height(), 140);
    form->GetMdiArea()->activeSubWindow()->close();
    Settle();
    editor = newEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->StaveBottomPanel->height(), 140);

    // The newest window first, the one whose stave opened at the first height last.
    QList<QMdiSubWindow*> windows = form->GetMdiArea()->subWindowList();
    std::reverse(windows.begin(), windows.end());
    for (QMdiSubWindow* window : windows) {
        window->close();
        Settle();
    }
    ASSERT_EQ(WindowCount(), 0);
    view.StavePosition = 2;
    editor = newEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->dxStaveDockPanel->widget()->height(), floating);
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(NoteEditorEntries, FileNewOpensAnEmptyCompositionOfTheOptionsLength)
{
    Start();
    GetGenData()->NoteEditor.NewCompositionLength = 12;
    MainAction("doNew")->trigger();
    Settle();
    TNoteEditorChild* window = ActiveEditor();
    ASSERT_NE(window, nullptr);
    const TNEData& document = *window->GetEditor()->GetDocument();
    EXPECT_EQ(document.Name, "New Composition");
    EXPECT_EQ(document.Notes->GetNoteCount(), 0u);
    EXPECT_TRUE(boxes.Shown.empty());

    // The document handed to the window has the options' length.
    TPtr<TWinData> opened;
    GetDocumentRoad().OpenNoteEditorWindow = [&opened](const TPtr<TWinData>& data) { opened = data; };
    NewNoteEditorDocument();
    auto* created = dynamic_cast<TNEData*>(opened.Get());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->TotalLength, 12u * 22050u);
}

TEST_F(NoteEditorEntries, TheEditorOpensFromAMidiWindowOnACopyAndOpensAMidiWindowBack)
{
    Start();
    OpenMidiDocument(MakeMidi());
    Settle();
    TMIDIChild* midi = ActiveMidi();
    ASSERT_NE(midi, nullptr);
    ASSERT_TRUE(midi->doEditMidi->isEnabled());
    midi->doEditMidi->trigger();
    Settle();
    TNoteEditorChild* editor = ActiveEditor();
    ASSERT_NE(editor, nullptr);
    const TPtr<TNEData>& document = editor->GetEditor()->GetDocument();
    EXPECT_EQ(document->Name, "Tune");
    EXPECT_EQ(document->Notes->GetNoteCount(), 2u);
    // Editing in the editor leaves the MIDI window's document as it was.
    EXPECT_NE(document->Notes.Get(), midi->GetMidData()->Notes.Get());
    document->Notes->AddNote(22050, 33075, 50, -624, 0, 0, 1);
    EXPECT_EQ(midi->GetMidData()->Notes->GetNoteCount(), 2u);

    QAction* generate = editor->GetEditor()->findChild<QAction*>(QStringLiteral("doGenerateMIDI"));
    ASSERT_NE(generate, nullptr);
    generate->setEnabled(true);
    generate->trigger();
    Settle();
    TMIDIChild* back = ActiveMidi();
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, midi);
    EXPECT_EQ(back->GetMidData()->Name, "Tune");
    EXPECT_EQ(back->GetMidData()->Notes->GetNoteCount(), 3u);
    EXPECT_NE(back->GetMidData()->Notes.Get(), document->Notes.Get());
    EXPECT_EQ(WindowCount(), 3);
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(NoteEditorEntries, FailuresAreShownUnderTheirCaptionsAndOpenNothing)
{
    Start();
    OpenNoteEditorFromMidiWindow(nullptr);
    OpenMidiWindowFromNoteEditor(TPtr<TNEData>());
    Settle();
    EXPECT_EQ(WindowCount(), 0);
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Sarvel Editor Error");
    EXPECT_EQ(boxes.Shown[1].Caption, "MIDI Window Error");
}

TEST_F(NoteEditorEntries, TheMainWindowsCommandsOpenTheDialogsForTheActiveEditor)
{
    Start();
    MainAction("doNew")->trigger();
    Settle();
    TNoteEditorChild* editor = ActiveEditor();
    ASSERT_NE(editor, nullptr);
    // The dialogs were made at start-up, owned by the main window.
    EXPECT_EQ(NEColorsForm().parent(), form.get());
    EXPECT_EQ(NEOptionsForm().parent(), form.get());

    bool midiPage = false;
    QTimer::singleShot(0, [&] {
        midiPage = NEColorsForm().PageControl1->currentWidget() == NEColorsForm().TabSheetMIDI;
        NEColorsForm().CancelBtn->click();
    });
    MainAction("doNEColors")->trigger();
    EXPECT_TRUE(midiPage); // an empty composition has no spectral background

    int page = -1;
    QTimer::singleShot(0, [&] {
        page = NEOptionsForm().Pages->currentIndex();
        NEOptionsForm().OKBtn->click();
    });
    MainAction("doNEOptions")->trigger();
    EXPECT_EQ(page, 0);
    EXPECT_TRUE(boxes.Shown.empty());
}

// F1 in each dialog of the Options menu that works on the note editor or on the toolbars shows the
// dialog's own topic, as its Help button does where it has one, never the contents.
TEST_F(NoteEditorEntries, F1InTheOptionsDialogsShowsTheirOwnTopics)
{
    Start();
    MainAction("doNew")->trigger();
    Settle();
    ASSERT_NE(ActiveEditor(), nullptr);
    std::vector<int> asked;
    SetHelpHandler([&asked](int context) { asked.push_back(context); });
    const struct {
        const char* Command;
        const char* Dialog; // class or object name
        int Topic;
    } dialogs[] = {
        {"doNEOptions", "TNEOptions", hcNoteEditorOptions},
        {"doNEColors", "TNEColors", hcNoteEditorColors},
        {"doCustomizeNoteEditorToolbars", "NEToolbarsDialog", hcNoteEditorToolbars},
        {"doCustomizeMainMenuToolbars", "MainToolbarDialog", hcMainToolbar},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.Command);
        asked.clear();
        std::vector<int> byButton;
        QTimer::singleShot(0, [&, arranged = ArrangeModal(d.Dialog)] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }));
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
            QTest::keyClick(focus, Qt::Key_F1);
            if (auto* help = dialog->findChild<QPushButton*>(QStringLiteral("HelpBtn"))) {
                const std::vector<int> byKey = asked;
                help->click();
                byButton.assign(asked.begin() + std::ptrdiff_t(byKey.size()), asked.end());
                asked = byKey;
            }
            static_cast<QDialog*>(dialog)->reject();
        });
        MainAction(d.Command)->trigger();
        EXPECT_EQ(asked, std::vector<int>{d.Topic});
        if (!byButton.empty()) {
            EXPECT_EQ(byButton, asked);
        }
        EXPECT_STRNE(HelpTopicPage(d.Topic), HelpTopicPage(hcContents));
    }
}

TEST_F(NoteEditorEntries, CustomizingTheEditorToolbarsShowsAndHidesItsBarsAndSetsTheIconSize)
{
    Start();
    MainAction("doNew")->trigger();
    MainAction("doNew")->trigger();
    Settle();
    TNoteEditorChild* editor = ActiveEditor();
    ASSERT_NE(editor, nullptr);
    QAction* customize = MainAction("doCustomizeNoteEditorToolbars");
    ASSERT_TRUE(customize->isVisible());
    ASSERT_TRUE(customize->isEnabled());
    QToolBar* editBar = editor->GetEditor()->findChild<QToolBar*>(QStringLiteral("Edit"));
    ASSERT_NE(editBar, nullptr);
    ASSERT_FALSE(editBar->isHidden());
    GetGenData()->NoteEditor.LargeIcons = false;

    QStringList offered;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (QCheckBox* box : dialog->findChild<QGroupBox*>(QStringLiteral("ToolbarsGBox"))->findChildren<QCheckBox*>())
            offered << box->objectName();
        dialog->findChild<QCheckBox*>(QStringLiteral("Edit"))->click();
        dialog->findChild<QCheckBox*>(QStringLiteral("LargeIconsCBox"))->click();
        dialog->reject();
    });
    customize->trigger();
    // The hidden bars that carry the menus and the play choices are not offered.
    EXPECT_TRUE(offered.contains(QStringLiteral("Main")));
    EXPECT_TRUE(offered.contains(QStringLiteral("Note Map")));
    EXPECT_FALSE(offered.contains(QStringLiteral("Main Menu")));
    EXPECT_FALSE(offered.contains(QStringLiteral("ExtraBar")));
    EXPECT_TRUE(editBar->isHidden());
    // The icon size is the option's, in every editor.
    EXPECT_TRUE(GetGenData()->NoteEditor.LargeIcons);
    for (QMdiSubWindow* sub : form->GetMdiArea()->subWindowList())
        for (QToolBar* bar : sub->widget()->findChildren<QToolBar*>())
            EXPECT_EQ(bar->iconSize(), QSize(24, 24)) << bar->objectName().toStdString();
    GetGenData()->NoteEditor.LargeIcons = false;
    EXPECT_TRUE(boxes.Shown.empty());
}

} // namespace
