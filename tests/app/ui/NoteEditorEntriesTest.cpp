// The note editor's entry points with the program's own wiring: File > New makes an empty
// composition, a MIDI window opens the editor on a copy of its notes and the editor opens a MIDI
// window back, failures open nothing, and the main window's commands open the colour and option
// dialogs for the active editor and customise its toolbars.
#include "app/ui/NoteEditorEntries.h"
#include "app/ui/MIDIChild.h"
#include "app/ui/NoteEditorChild.h"
#include "app/ui/ProgramWiring.h"
#include "editor/model/NEData.h"
#include "editor/window/NEPlugin.h"
#include "editor/window/ui/NEColors.h"
#include "editor/window/ui/NEDialogEntries.h"
#include "editor/window/ui/NEOptions.h"
#include "model/MidData.h"
#include "tests/app/ui/ShellFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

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
