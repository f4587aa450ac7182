// The note editor's keys in the shell: every key of every action of the main window and of an open
// note editor reaches one action, with the focus in the editor and in the main window beside it; and
// the editor's keys do what they say where the keyboard is in a window just opened and after a click
// in each of its areas.
#include "app/ui/NoteEditorChild.h"
#include "app/ui/ProgramWiring.h"
#include "editor/model/NEData.h"
#include "editor/window/ui/NoteEditor.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/audio/MidiTestSupport.h"

#include <QMdiArea>
#include <QScrollBar>
#include <QShortcutEvent>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <set>

namespace {

using namespace zarn::test;

class NoteEditorKeys : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        GetGenData()->StartupWizard = false;
        WireProgramWithoutWizard();
    }
    // No UnwireProgram here: it shuts the shared MIDI output down for the tests after this one.
    TempDir files;
};

TEST_F(NoteEditorKeys, EveryKeyReachesOneActionWithTheEditorOpen)
{
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->AddNote(0, 11025, 36, -624, 0, 1, 1);
    const std::string path = files.file("take.zne");
    CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Take")->SaveToFile(path);
    Start();
    OpenDocumentFile(path);
    Settle();
    auto* window = qobject_cast<TNoteEditorChild*>(form->GetActiveDocumentWindow());
    ASSERT_NE(window, nullptr);
    TNoteEditor* editor = window->GetEditor();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    std::set<int> keys;
    for (QAction* action : form->findChildren<QAction*>())
        for (const QKeySequence& sequence : action->shortcuts())
            if (sequence.count() == 1)
                keys.insert(sequence[0].toCombined());
    ASSERT_GT(keys.size(), 40u);

    TShortcutCatcher catcher;
    qApp->installEventFilter(&catcher);
    for (QWidget* place : {static_cast<QWidget*>(editor->EditPanel), static_cast<QWidget*>(form->GetMdiArea())}) {
        place->setFocus();
        QApplication::processEvents();
        for (const int combined : keys) {
            const QKeyCombination key = QKeyCombination::fromCombined(combined);
            catcher.Ambiguous.clear();
            QTest::keyClick(place, key.key(), key.keyboardModifiers());
            EXPECT_TRUE(catcher.Ambiguous.empty())
                << place->objectName().toStdString() << ": " << QKeySequence(combined).toString().toStdString();
        }
    }
    qApp->removeEventFilter(&catcher);
    EXPECT_GT(catcher.Caught, 40);
}

// Space plays, Ctrl+A selects every note, Del deletes the selection, + zooms in: in an editor just
// opened (by the open road and by Ctrl+O) and after a click in the note view, the time line, the
// piano, a tool bar's row, a zoom button and a scroll bar.
TEST_F(NoteEditorKeys, TheEditorsKeysWorkWhereverTheKeyboardIsAfterOpeningAndClicks)
{
    enum TPlace { Opened, OpenedWithCtrlO, NoteView, TimeLine, Piano, ToolBarRow, ZoomButton, ScrollBar };
    enum TEffect { Plays, SelectsAll, Deletes, ZoomsIn };
    const char* const placeNames[] = {
        "opened",        "opened with Ctrl+O",   "note view clicked",   "time line clicked",
        "piano clicked", "tool bar row clicked", "zoom button clicked", "scroll bar clicked"};
    TMidiTestEnvironment midi;
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->AddNote(0, 11025, 36, -624, 0, 1, 1);
    notes->AddNote(11025, 22050, 40, -624, 0, 1, 1);
    const std::string path = files.file("take.zne");
    TPtr<TNEData> saved = CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Take");
    saved->SaveToFile(path);
    Start();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    for (const TPlace place : {Opened, OpenedWithCtrlO, NoteView, TimeLine, Piano, ToolBarRow, ZoomButton, ScrollBar})
        for (const auto& [keys, effect] : std::initializer_list<std::pair<const char*, TEffect>>{
                 {"Space", Plays}, {"Ctrl+A", SelectsAll}, {"Ctrl+A, Del", Deletes}, {"+", ZoomsIn}}) {
            SCOPED_TRACE(std::string(placeNames[place]) + ", " + keys);
            OpenFileThere(path, place == OpenedWithCtrlO);
            auto* window = qobject_cast<TNoteEditorChild*>(form->GetActiveDocumentWindow());
            ASSERT_NE(window, nullptr);
            TNoteEditor* editor = window->GetEditor();
            const auto named = [editor](const char* name) { return editor->findChild<QWidget*>(name); };
            switch (place) {
            case NoteView: // where no note is
                ClickAt(named("MainPaintBox"), QPoint(named("MainPaintBox")->width() - 4, 4));
                break;
            case TimeLine:
                ClickAt(named("TimeLinePaintBox"), named("TimeLinePaintBox")->rect().center());
                break;
            case Piano:
                ClickAt(named("PianoPaintBox"), named("PianoPaintBox")->rect().center());
                break;
            case ToolBarRow: {
                QToolBar* bar = nullptr;
                for (QToolBar* each : editor->findChildren<QToolBar*>())
                    if (each->isVisible() && !each->isWindow() && (!bar || each->y() < bar->y()))
                        bar = each;
                ASSERT_NE(bar, nullptr);
                const QPoint at(editor->width() - 3, bar->geometry().center().y());
                QWidget* target = editor->childAt(at);
                ASSERT_NE(target, nullptr);
                ClickAt(target, target->mapFrom(editor, at));
                break;
            }
            case ZoomButton:
                for (QToolButton* button : editor->findChildren<QToolButton*>())
                    if (button->defaultAction() == editor->doZoomXIn)
                        ClickAt(button, button->rect().center());
                break;
            case ScrollBar: // its arrow towards the start, where the view is: playback starts in the view
                ClickAt(named("ScrollBarX"), QPoint(3, named("ScrollBarX")->height() / 2));
                break;
            default:
                break;
            }
            Settle();
            EXPECT_TRUE(KeyboardIn(window));
            // The width of a second on the screen.
            const auto scale = [editor] {
                return editor->GetGeometry().XOfTime(22050) - editor->GetGeometry().XOfTime(0);
            };
            const int second = scale();
            PressWhereTheKeyboardIs(keys);
            Settle();
            const TPtr<TNEData>& document = editor->GetDocument();
            EXPECT_EQ(editor->IsPlaying(), effect == Plays);
            EXPECT_EQ(document->Notes->GetNoteCount(), effect == Deletes ? 0u : 2u);
            if (effect == SelectsAll) {
                EXPECT_EQ(editor->GetSelection().GetCount(), 2u);
            }
            if (effect == ZoomsIn) {
                EXPECT_GT(scale(), second);
            } else {
                EXPECT_EQ(scale(), second);
            }
            editor->StopPlaying();
            if (effect == Deletes)
                boxes.Answer(mrNo); // the changed document is not kept
            form->GetMdiArea()->closeAllSubWindows();
            Settle();
            ASSERT_TRUE(form->GetMdiArea()->subWindowList().isEmpty()) << boxes.Transcript();
            EXPECT_EQ(boxes.Shown.size(), effect == Deletes ? 1u : 0u) << boxes.Transcript();
            boxes.Shown.clear();
        }
    SetDocumentOpener({});
}

} // namespace
