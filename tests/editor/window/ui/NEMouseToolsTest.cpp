// The note editor's mouse, offscreen with QTest: moving and stretching a note, a new note, the delete
// sweep, the rubber band in both selection modes, a click against a press and drag on the selection,
// the play tool's sweep and the Ctrl previews against a fake preview stream, commands held during a
// drag, and playback from the window against fake players.
#include "editor/window/ui/NoteEditor.h"

#include "editor/window/NEColorScheme.h"
#include "editor/window/NEPlugin.h"
#include "editor/window/ui/NEActionBinder.h"
#include "editor/window/ui/NEPaintBox.h"
#include "editor/window/ui/NETrackPanel.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "model/GSData.h"
#include "platform/Registry.h"
#include "platform/WindowMessages.h"
#include "tests/editor/window/ui/NEFakePlayers.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

using namespace zarn::test;

namespace {

class TFakeHost : public INoteEditorHost {
public:
    void BindSavedPath(const std::string&) override {}
    std::string BrowseSourceAudio(const std::string& path) override
    {
        Suggested = path;
        return Chosen;
    }
    bool ExecuteMidiProperties(const TPtr<TNotes>& notes, const std::string&) override
    {
        if (!Confirm)
            return false;
        notes->Copyright = "(c) Take";
        notes->Bars.MetreUp = 3;
        notes->Bars.Tempo = 100.7;
        return true;
    }
    std::string Chosen, Suggested;
    bool Confirm = false;
};

class TFakePreview : public INEPreviewStream {
public:
    struct TEvent {
        char Kind; // 'p' preview, '+' start, '-' stop
        uint8_t Pitch;
        uint32_t Begin, End;
        int32_t Level;
    };
    std::vector<TEvent> Events;
    void PlayNote(const TSimpleNote& n) override { Add('p', n); }
    void StartNote(const TSimpleNote& n) override { Add('+', n); }
    void StopNote(const TSimpleNote& n) override { Add('-', n); }

private:
    void Add(char kind, const TSimpleNote& n)
    {
        Events.push_back({kind, n.GetPitch(), n.GetBegin(), n.GetEnd(), n.Level});
    }
};

class NEMouseToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window's designed layout, whatever layout an earlier run stored.
        std::filesystem::remove(TRegistry::DefaultStoreFile());
        *GetGenData() = zGenData();
        *GetNEColorScheme() = GetDefaultNEColorScheme();
        GetGenData()->NoteEditor.AddToSelection = false;
    }
    void TearDown() override
    {
        if (editor)
            editor->SetPreviewStream(nullptr);
        editor.reset();
    }

    // A piece with notes A (key 70, 0.1 .. 0.5 s) and B (key 68, 0.6 .. 1 s), at 55 samples a pixel.
    TNoteEditor& Open(std::function<void(TNotes&)> more = {})
    {
        TPtr<TNotes> notes = TPtr<TNotes>::New();
        notes->AddNote(2200, 11000, 70, -624, 0, 1, 1);
        notes->AddNote(13200, 22000, 68, -624, 0, 1, 1);
        if (more)
            more(*notes);
        notes->Tracks.resize(2);
        document = CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Take");
        editor = std::make_unique<TNoteEditor>(document, &host);
        editor->resize(1000, 700);
        editor->show();
        editor->Initialize();
        editor->SetPreviewStream(&preview);
        QApplication::processEvents();
        // Keys 70 and 68 in view.
        editor->GetGeometry().CenterViewOn(11000, 69);
        QApplication::processEvents();
        // The scripts below work inside this part of the piece.
        const TNEViewGeometry& g = editor->GetGeometry();
        EXPECT_TRUE(g.IsTimeVisible(0) && g.IsTimeVisible(37000) && g.IsKeyVisible(60) && g.IsKeyVisible(71));
        return *editor;
    }
    TNote* NoteOn(int key)
    {
        TNoteArray all;
        document->Notes->GetAllNotes(all);
        for (TNote* n : all)
            if (n->GetPitch() == key)
                return n;
        return nullptr;
    }
    QPoint At(int64_t time, int key) const
    {
        const TNEViewGeometry& g = editor->GetGeometry();
        return {g.XOfTime(time), g.RowTopOfKey(key) + 3};
    }
    QWidget* Area() const { return editor->MainPaintBox; }
    void Press(QPoint p, Qt::KeyboardModifiers m = {}) { QTest::mousePress(Area(), Qt::LeftButton, m, p); }
    void Move(QPoint p) { QTest::mouseMove(Area(), p); }
    void Release(QPoint p, Qt::KeyboardModifiers m = {}) { QTest::mouseRelease(Area(), Qt::LeftButton, m, p); }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers m = {})
    {
        Press(from, m);
        Move(from + QPoint(1, 0));
        Move(to);
        Release(to, m);
    }
    // Undoes everything, one Undo at a time (focusing off, so each one executes); the steps taken.
    int UndoSteps()
    {
        GetGenData()->NoteEditor.FocusOnUndoRedo = false;
        int steps = 0;
        while (editor->GetModel().UndoManager.CanUndo() && steps < 100) {
            editor->Undo();
            ++steps;
        }
        return steps;
    }
    std::vector<TNote*> Selected()
    {
        std::vector<TNote*> out;
        editor->GetSelection().GetNotes(out);
        return out;
    }

    TFakeHost host;
    TFakePreview preview;
    TPtr<TNEData> document;
    std::unique_ptr<TNoteEditor> editor;
};

TEST_F(NEMouseToolsTest, DraggingANoteMovesItToAnotherKeyAsOneStep)
{
    Open();
    TNote* a = NoteOn(70);
    ASSERT_TRUE(a);
    Drag(At(6600, 70), At(6600 + 55 * 40, 66));
    a = NoteOn(66);
    ASSERT_TRUE(a) << "the note moved to key 66";
    EXPECT_FALSE(NoteOn(70));
    EXPECT_NEAR(int(a->GetBegin()), 2200 + 55 * 40, 55);
    EXPECT_EQ(a->GetDuration(), 8800u);
    EXPECT_EQ(editor->GetTool(), mtEdit);
    EXPECT_EQ(UndoSteps(), 1);
    ASSERT_TRUE(NoteOn(70));
    EXPECT_EQ(NoteOn(70)->GetBegin(), 2200u);
}

TEST_F(NEMouseToolsTest, DraggingEitherEdgeStretchesOnlyThatEdge)
{
    Open();
    // The left edge of A to the left by 20 pixels.
    Drag(At(2200, 70) + QPoint(1, 0), At(2200 - 55 * 20, 70));
    TNote* a = NoteOn(70);
    ASSERT_TRUE(a);
    EXPECT_NEAR(int(a->GetBegin()), 2200 - 55 * 20, 120);
    EXPECT_EQ(a->GetEnd(), 11000u);
    // The right edge of B to the right by 20 pixels.
    Drag(At(22000, 68) - QPoint(2, 0), At(22000 + 55 * 20, 68));
    TNote* b = NoteOn(68);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetBegin(), 13200u);
    EXPECT_NEAR(int(b->GetEnd()), 22000 + 55 * 20, 120);
    EXPECT_EQ(UndoSteps(), 2);
}

TEST_F(NEMouseToolsTest, TheNewNoteToolDrawsANoteAndStaysCurrent)
{
    TNoteEditor& window = Open();
    window.SetTool(mtNewNote);
    Drag(At(33000, 60), At(33000 + 55 * 50, 60));
    TNote* n = NoteOn(60);
    ASSERT_TRUE(n);
    EXPECT_NEAR(int(n->GetBegin()), 33000, 55);
    EXPECT_NEAR(int(n->GetEnd()), 33000 + 55 * 50, 110);
    EXPECT_EQ(window.GetTool(), mtNewNote);
    EXPECT_EQ(document->Notes->GetNoteCount(), 3u);
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_EQ(document->Notes->GetNoteCount(), 2u);
}

// A click of the New Note tool with nothing selected makes a note and leaves nothing selected: no
// row of the Track Editor still counts the new note as selected (its partly-selected mark).
TEST_F(NEMouseToolsTest, ANewNoteClickLeavesNoTrackMarkedSelected)
{
    TNoteEditor& window = Open();
    window.SetTool(mtNewNote);
    ASSERT_TRUE(Selected().empty());
    const QPoint at = At(33000, 60);
    Press(at);
    Release(at);
    QApplication::processEvents();
    ASSERT_TRUE(NoteOn(60));
    EXPECT_TRUE(Selected().empty());
    const TNETrackPanel& panel = window.GetTrackPanel();
    const auto& statistics = window.GetTrackEditor().GetStatistics();
    ASSERT_GE(statistics.size(), 2u);
    for (size_t track = 1; track < statistics.size(); ++track) {
        EXPECT_EQ(statistics[track].Selected, 0u) << track;
        if (const TTrackPropertyFrame* row = panel.Row(int(track))) {
            EXPECT_EQ(row->SelectButton->property("imageIndex").toInt(), int(tiSelect)) << track;
        }
    }
}

TEST_F(NEMouseToolsTest, TheDeleteSweepDeletesEachNoteItPassesAsItsOwnStep)
{
    TNoteEditor& window = Open([](TNotes& notes) {
        for (uint32_t t : {24000u, 28000u, 32000u})
            notes.AddNote(t, t + 2200, 64, -624, 0, 1, 1);
    });
    window.SetTool(mtDelete);
    Press(At(23000, 64));
    for (int64_t t = 23000; t <= 35000; t += 550)
        Move(At(t, 64));
    Release(At(35000, 64));
    EXPECT_FALSE(NoteOn(64));
    EXPECT_EQ(document->Notes->GetNoteCount(), 2u);
    EXPECT_EQ(window.GetTool(), mtDelete);
    EXPECT_EQ(UndoSteps(), 3);
    EXPECT_EQ(document->Notes->GetNoteCount(), 5u);
}

TEST_F(NEMouseToolsTest, AfterTheDeleteToolADragWithTheEditToolDeletesNothing)
{
    TNoteEditor& window = Open();
    window.SetTool(mtDelete);
    window.SetTool(mtEdit);
    // At a fractional number of samples per pixel there is a spot just past a note's drawn end that
    // still hits the note but lies on none of its grips: a drag from there chooses no operation.
    TNEViewGeometry& g = window.GetGeometry();
    g.ZoomXIn();
    QApplication::processEvents();
    TNote* a = NoteOn(70);
    ASSERT_TRUE(a);
    const int32_t y = g.RowTopOfKey(70) + 3;
    // Such a spot exists for some of the ends one pixel's samples apart.
    std::optional<QPoint> spot;
    for (uint32_t end = 11000; end < 11060 && !spot; ++end) {
        a->SetEnd(end);
        for (int32_t x = g.XOfTime(end) - 1; x <= g.XOfTime(end) + 2 && !spot; ++x) {
            Move(QPoint(x, y));
            if (g.FindNoteAt(x, y) == a && g.HitTestNoteEdge(a, x, y) == neNone)
                spot = QPoint(x, y);
        }
    }
    ASSERT_TRUE(spot) << "a spot that hits the note off its grips";
    Drag(*spot, *spot + QPoint(30, 0));
    EXPECT_EQ(document->Notes->GetNoteCount(), 2u);
    EXPECT_TRUE(NoteOn(70));
    EXPECT_EQ(window.GetTool(), mtEdit);
    EXPECT_FALSE(window.GetMouseTools().HasPendingOperation());
    EXPECT_EQ(UndoSteps(), 0);
}

TEST_F(NEMouseToolsTest, TheRubberBandReplacesOrAddsToTheSelection)
{
    TNoteEditor& window = Open();
    // Around A only.
    Drag(At(1100, 71), At(12000, 69));
    ASSERT_EQ(Selected().size(), 1u);
    EXPECT_EQ(Selected()[0]->GetPitch(), 70);
    EXPECT_EQ(window.GetTool(), mtEdit);
    // Around B in replace mode: B alone.
    Drag(At(12500, 69), At(23000, 67));
    ASSERT_EQ(Selected().size(), 1u);
    EXPECT_EQ(Selected()[0]->GetPitch(), 68);
    // Around A in add mode: both.
    window.GetMouseTools().SetSelectionMode(1);
    Drag(At(1100, 71), At(12000, 69));
    EXPECT_EQ(Selected().size(), 2u);
    // A click on an empty spot leaves the selection in add mode and clears it in replace mode.
    Press(At(36000, 60));
    Release(At(36000, 60));
    EXPECT_EQ(Selected().size(), 2u);
    window.GetMouseTools().SetSelectionMode(0);
    Press(At(36000, 60));
    Release(At(36000, 60));
    EXPECT_TRUE(Selected().empty());
}

TEST_F(NEMouseToolsTest, InAddModeAClickTogglesANoteButADragMovesTheWholeSelection)
{
    TNoteEditor& window = Open();
    window.GetMouseTools().SetSelectionMode(1);
    Press(At(6600, 70));
    Release(At(6600, 70));
    Press(At(17600, 68));
    Release(At(17600, 68));
    ASSERT_EQ(Selected().size(), 2u);
    // A press on A and a drag: both move one key down, both stay selected.
    Drag(At(6600, 70), At(6600, 69));
    EXPECT_TRUE(NoteOn(69));
    EXPECT_TRUE(NoteOn(67));
    EXPECT_EQ(Selected().size(), 2u);
    // A click on A (now on key 69): A leaves the selection, B stays.
    Press(At(6600, 69));
    Release(At(6600, 69));
    ASSERT_EQ(Selected().size(), 1u);
    EXPECT_EQ(Selected()[0]->GetPitch(), 67);
    // A press and release on the same pixel never drags.
    const uint32_t begin = NoteOn(67)->GetBegin();
    Press(At(17600, 67));
    Release(At(17600, 67));
    EXPECT_EQ(NoteOn(67)->GetBegin(), begin);
    EXPECT_EQ(UndoSteps(), 1);
}

// The status bar shows the selected note after every change of the selection, not only after a
// click: Undo and Redo of a delete, and the selection commands.
TEST_F(NEMouseToolsTest, TheStatusBarShowsTheSelectionAfterUndoRedoAndSelectionCommands)
{
    TNoteEditor& window = Open();
    GetGenData()->NoteEditor.FocusOnUndoRedo = false;
    // Time, key, duration and the count.
    using TFields = std::vector<std::string>;
    const auto fields = [&] {
        TFields texts;
        for (size_t panel : {1, 2, 4, 8})
            texts.push_back(window.StatusPanels[panel]->text().toStdString());
        return texts;
    };
    Press(At(6600, 70));
    Release(At(6600, 70));
    const TFields clicked = fields();
    ASSERT_EQ(clicked, (TFields{"Time:0.100", "Key: B-5", "Dur: 0.399", "Selected: 1"}));
    const TFields none{"Time:", "Key: ", "Dur: ", "Selected: 0"};
    const struct {
        const char* Command;
        TFields Shown;
    } steps[] = {
        {"doDeleteNote", none},
        {"doUndo", clicked},
        {"doRedo", none},
        {"doUndo", clicked},
        {"doResetSelection", none},
        // Two notes: the fields they share, the bare labels of the others.
        {"doSelectAll", {"Time:", "Key: ", "Dur: 0.399", "Selected: 2"}},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(window.GetActionBinder().Execute(step.Command)) << step.Command;
        EXPECT_EQ(fields(), step.Shown) << step.Command;
    }
}

// A rubber band down the piano keyboard selects the notes of those keys through the whole piece,
// most of them out of view: the status bar counts them as the mouse is released, with no move over
// the notes, and so it does after Delete, Undo and Redo and after a band along the time ruler.
TEST_F(NEMouseToolsTest, TheStatusBarCountsTheSelectionOfEveryRubberBandAtOnce)
{
    // Besides A and B, five rounds of notes on keys 60 to 71 after them.
    TNoteEditor& window = Open([](TNotes& notes) {
        for (uint32_t i = 0; i < 60; ++i)
            notes.AddNote(30000 + 11025 * i, 30000 + 11025 * i + 5000, uint8_t(60 + i % 12), -624, 0, 1, 1);
    });
    GetGenData()->NoteEditor.FocusOnUndoRedo = false;
    const auto shown = [&] { return window.StatusPanels[8]->text().toStdString(); };
    ASSERT_EQ(shown(), "Selected: 0");
    QWidget* piano = window.PianoPaintBox;
    const auto onKey = [&](int key) { return QPoint(10, window.GetGeometry().RowTopOfKey(key) + 3); };
    QTest::mousePress(piano, Qt::LeftButton, {}, onKey(70));
    QTest::mouseMove(piano, onKey(68));
    QTest::mouseMove(piano, onKey(66));
    QTest::mouseRelease(piano, Qt::LeftButton, {}, onKey(66));
    // Keys 66 to 70: A, B and five notes of each round.
    ASSERT_EQ(Selected().size(), 27u);
    EXPECT_EQ(shown(), "Selected: 27");

    const struct {
        const char* Command;
        const char* Shown;
    } steps[] = {
        {"doDeleteNote", "Selected: 0"},
        {"doUndo", "Selected: 27"},
        {"doRedo", "Selected: 0"},
        {"doUndo", "Selected: 27"},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(window.GetActionBinder().Execute(step.Command)) << step.Command;
        EXPECT_EQ(shown(), step.Shown) << step.Command;
    }

    // Whole columns from the time ruler: the first note after B.
    QWidget* ruler = window.TimeLinePaintBox;
    const TNEViewGeometry& g = window.GetGeometry();
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(g.XOfTime(29000), 5));
    QTest::mouseMove(ruler, QPoint(g.XOfTime(29000) + 1, 5));
    QTest::mouseMove(ruler, QPoint(g.XOfTime(36000), 5));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(g.XOfTime(36000), 5));
    ASSERT_EQ(Selected().size(), 1u);
    EXPECT_EQ(shown(), "Selected: 1");
}

TEST_F(NEMouseToolsTest, ABarLineIsDraggedOnlyWhereTheGridShowsIt)
{
    TNoteEditor& window = Open([](TNotes& notes) {
        for (int32_t start : {0, 22050}) {
            TBar bar(start, start + 22050);
            bar.ResetBeats(notes.Bars);
            notes.Bars.insert(bar);
        }
    });
    const auto secondBar = [&] { return document->Notes->Bars.FindBarAfter(1)->Start; };
    // Without the grid a drag there is a rubber band, also where the mouse rested on the line
    // while the grid showed it.
    ASSERT_TRUE(window.doToggleBarsGrid->isChecked());
    Move(At(22050, 60));
    window.doToggleBarsGrid->trigger();
    Drag(At(22050, 60), At(22050 + 55 * 20, 60));
    EXPECT_EQ(secondBar(), 22050);
    EXPECT_FALSE(window.GetModel().UndoManager.CanUndo());
    // With the grid the line moves, as one step.
    window.doToggleBarsGrid->trigger();
    Move(At(22050, 60));
    Drag(At(22050, 60), At(22050 + 55 * 20, 60));
    EXPECT_NEAR(secondBar(), 22050 + 55 * 20, 120);
    EXPECT_EQ(window.GetTool(), mtEdit);
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_EQ(secondBar(), 22050);
}

TEST_F(NEMouseToolsTest, CommandsWaitDuringADrag)
{
    TNoteEditor& window = Open();
    ASSERT_TRUE(window.doZoomIn->isEnabled());
    Press(At(6600, 70));
    Move(At(6600, 69));
    EXPECT_EQ(window.GetTool(), mtNoteDrag);
    EXPECT_FALSE(window.doZoomIn->isEnabled());
    Release(At(6600, 69));
    EXPECT_TRUE(window.doZoomIn->isEnabled());
}

TEST_F(NEMouseToolsTest, AFastPlayToolSweepSoundsAShortNoteOnceUntilTheNextMove)
{
    TNoteEditor& window = Open([](TNotes& notes) { notes.AddNote(30000, 30100, 64, -624, 0, 1, 1); });
    window.SetTool(mtPlayTool);
    Press(At(27500, 64));
    EXPECT_TRUE(preview.Events.empty());
    Move(At(33000, 64)); // past the whole note in one move
    ASSERT_EQ(preview.Events.size(), 1u);
    EXPECT_EQ(preview.Events[0].Kind, '+');
    EXPECT_EQ(preview.Events[0].Pitch, 64);
    Move(At(35000, 64));
    ASSERT_EQ(preview.Events.size(), 2u);
    EXPECT_EQ(preview.Events[1].Kind, '-');
    // Back over A: it sounds while the button is held and stops with the release.
    Move(At(6600, 64));
    ASSERT_EQ(preview.Events.size(), 5u); // every note swept back over: the short one, B and A
    Release(At(6600, 64));
    int started = 0, stopped = 0;
    for (const auto& e : preview.Events)
        (e.Kind == '+' ? started : stopped) += e.Kind != 'p';
    EXPECT_EQ(started, stopped);
    EXPECT_FALSE(window.GetMouseTools().IsPlayToolActive());
}

TEST_F(NEMouseToolsTest, CtrlClickPreviewsTheNoteOrTheKeyOfTheRow)
{
    TNoteEditor& window = Open([](TNotes& notes) { notes.AddNote(30000, 30100, 64, -624, 0, 1, 1); });
    window.GetMouseTools().SetSelectionMode(0);
    Press(At(6600, 70));
    Release(At(6600, 70));
    ASSERT_EQ(Selected().size(), 1u);
    // An empty row: its key for one second at velocity 60; the selection is cleared.
    Press(At(36000, 60), Qt::ControlModifier);
    Release(At(36000, 60), Qt::ControlModifier);
    ASSERT_EQ(preview.Events.size(), 1u);
    EXPECT_EQ(preview.Events[0].Kind, 'p');
    EXPECT_EQ(preview.Events[0].Pitch, 60);
    EXPECT_EQ(preview.Events[0].End - preview.Events[0].Begin, 22050u);
    EXPECT_EQ(preview.Events[0].Level, -1548);
    EXPECT_TRUE(Selected().empty());
    // A short note: at least 0.2 s.
    Press(At(30000, 64) + QPoint(1, 0), Qt::ControlModifier);
    Release(At(30000, 64) + QPoint(1, 0), Qt::ControlModifier);
    ASSERT_EQ(preview.Events.size(), 2u);
    EXPECT_EQ(preview.Events[1].Begin, 30000u);
    EXPECT_EQ(preview.Events[1].End, 30000u + 4410u);
}

} // namespace

TEST_F(NEMouseToolsTest, TheWheelStartsAnArmedDragAndItsScrollCarriesTheNote)
{
    TNoteEditor& window = Open();
    TNECurrentState& s = window.GetState();
    ASSERT_TRUE(s.HScrollEnabled);
    window.ScrollBarX->setValue(0);
    // Without a press the wheel only scrolls.
    window.MouseWheel(120, false);
    EXPECT_GT(s.ViewStart, 0);
    EXPECT_EQ(window.GetTool(), mtEdit);
    window.ScrollBarX->setValue(0);

    // With Shift the wheel scrolls the keys and the press stays a click.
    Press(At(6600, 70));
    window.MouseWheel(-120, true);
    EXPECT_EQ(window.GetTool(), mtEdit);
    Release(At(6600, 70));
    ASSERT_TRUE(NoteOn(70));
    EXPECT_EQ(NoteOn(70)->GetBegin(), 2200u);
    EXPECT_EQ(UndoSteps(), 0);

    // A press on the note armed a drag: the wheel starts it, and the notes travel with the view.
    window.GetGeometry().CenterViewOn(11000, 69);
    window.ScrollBarX->setValue(0);
    const QPoint at = At(6600, 70);
    Press(at);
    window.MouseWheel(120, false);
    EXPECT_EQ(window.GetTool(), mtNoteDrag);
    const int32_t scrolled = s.ViewStart;
    ASSERT_GT(scrolled, 0);
    window.MouseWheel(120, false); // further on, still dragging
    EXPECT_EQ(window.GetTool(), mtNoteDrag);
    const int32_t travelled = s.ViewStart;
    EXPECT_GT(travelled, scrolled);
    Release(at);
    EXPECT_EQ(window.GetTool(), mtEdit);
    TNote* a = NoteOn(70);
    ASSERT_TRUE(a);
    EXPECT_NEAR(int(a->GetBegin()), 2200 + travelled, 55);
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_EQ(NoteOn(70)->GetBegin(), 2200u);
}

TEST_F(NEMouseToolsTest, ThePianoShowsTheRowsOfARubberBandBeingDrawn)
{
    TNoteEditor& window = Open();
    const auto piano = [&] { return window.PianoPaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const auto rowPixel = [&](const QImage& image, int key) {
        // The right end of the keys, where black keys do not reach.
        return image.pixel(image.width() - 3, window.GetGeometry().RowTopOfKey(key) + 3);
    };
    const QImage idle = piano();
    // In the note area, from key 65 down to key 62.
    Press(At(30000, 65));
    Move(At(30000 + 55, 65));
    Move(At(35000, 62));
    QImage drawing = piano();
    for (int key : {65, 63, 62})
        EXPECT_NE(rowPixel(drawing, key), rowPixel(idle, key)) << key;
    for (int key : {67, 60})
        EXPECT_EQ(rowPixel(drawing, key), rowPixel(idle, key)) << key;
    Release(At(35000, 62));
    EXPECT_EQ(piano(), idle);

    // A band started on the time ruler takes whole columns: the piano shows nothing.
    QWidget* ruler = window.TimeLinePaintBox;
    const int x = window.GetGeometry().XOfTime(30000);
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(x, 5));
    QTest::mouseMove(ruler, QPoint(x + 1, 5));
    QTest::mouseMove(ruler, QPoint(x + 80, 5));
    ASSERT_EQ(window.GetTool(), mtRubberBand);
    drawing = piano();
    EXPECT_EQ(rowPixel(drawing, 63), rowPixel(idle, 63));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(x + 80, 5));
}

namespace {

TEST_F(NEMouseToolsTest, WhilePlayingTheMouseRestsAndThePlayerTakenStopsIt)
{
    TNoteEditor& window = Open();
    TFakePlayers players;
    window.SetPlaybackBackend(&players);
    ASSERT_TRUE(window.ExecutePlayCommand("doPlayAll"));
    EXPECT_TRUE(window.IsPlaying());
    EXPECT_EQ(players.Loads, 1);
    EXPECT_FALSE(window.doZoomIn->isEnabled());
    EXPECT_FALSE(window.TrackEditorPanel->isEnabled()) << "the Track Editor rests while playing";
    // A press on a note selects nothing, a Ctrl-click sounds nothing.
    Press(At(6600, 70));
    Release(At(6600, 70));
    Press(At(6600, 70), Qt::ControlModifier);
    Release(At(6600, 70), Qt::ControlModifier);
    EXPECT_TRUE(Selected().empty());
    EXPECT_TRUE(preview.Events.empty());
    // Another window took the player: playback stops and does not restart, also with loop on.
    window.GetPlayback().Loop = true;
    PostWindowMessage(TWindowRef(&window), ZM_PLAYER_TAKEN);
    QApplication::processEvents();
    EXPECT_FALSE(window.IsPlaying());
    EXPECT_EQ(window.GetPlayState(), 0);
    EXPECT_EQ(players.Loads, 1);
    EXPECT_TRUE(window.doZoomIn->isEnabled());
    EXPECT_TRUE(window.TrackEditorPanel->isEnabled());
    // The end of playback with loop on starts the same state again.
    window.ExecutePlayCommand("doPlayAll");
    PostWindowMessage(TWindowRef(&window), ZM_PLAY_END);
    QApplication::processEvents();
    EXPECT_EQ(window.GetPlayState(), 1);
    EXPECT_EQ(players.Loads, 3);
    window.ExecutePlayCommand("doStartStopPlay");
    EXPECT_FALSE(window.IsPlaying());
    window.SetPlaybackBackend(nullptr);
}

} // namespace

namespace {

TEST_F(NEMouseToolsTest, AssociatingAudioGivesTheDocumentASourceOrSaysWhyNot)
{
    TNoteEditor& window = Open();
    TempDir files;
    TScriptedMessageBoxes boxes;
    // Cancelled: nothing happens.
    window.AssociateSourceAudio();
    EXPECT_FALSE(document->GSData);
    // A file that is no audio: reported with its path, the document stays as it was.
    const std::string bad = files.file("noise.wav");
    WriteFileText(bad, "not audio");
    host.Chosen = bad;
    window.AssociateSourceAudio();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error opening Source File");
    EXPECT_NE(boxes.Shown[0].Text.find(bad + " "), std::string::npos);
    EXPECT_FALSE(document->GSData);
    {
        // A pipe named as audio is refused at once and said to be one.
        zarn::test::TFifoGuard pipe(files.file("pipe.aif"));
        host.Chosen = pipe.Path();
        window.AssociateSourceAudio();
        EXPECT_FALSE(pipe.Blocked());
        ASSERT_EQ(boxes.Shown.size(), 2u);
        EXPECT_EQ(boxes.Shown[1].Text,
                  "This is not a regular file (a pipe, device or socket); it is not opened " + pipe.Path() + " ");
        EXPECT_FALSE(document->GSData);
        boxes.Shown.pop_back();
    }
    // A good file: spectral data with an empty matrix and the new source.
    const std::string good = files.file("take.wav");
    WriteFileBytes(good, PcmWav(22050, 1, 16, Pcm16Bytes(SineSamples(22050, 1, 22050, 440.0))));
    host.Chosen = good;
    window.AssociateSourceAudio();
    EXPECT_EQ(boxes.Shown.size(), 1u);
    ASSERT_TRUE(document->GSData);
    ASSERT_TRUE(document->GSData->AudioSource);
    EXPECT_EQ(document->GSData->AudioSource->FilePath, good);
    ASSERT_TRUE(document->GSData->Matrix);
    EXPECT_EQ(document->GSData->Matrix->BarCount, 0);
    EXPECT_TRUE(window.doPlaySourceMode->isVisible());
    // The next association suggests the current source.
    host.Chosen.clear();
    window.AssociateSourceAudio();
    EXPECT_EQ(host.Suggested, good);
}

TEST_F(NEMouseToolsTest, MidiPropertiesChangeTheDocumentAsOneStepOrNotAtAll)
{
    TNoteEditor& window = Open();
    const TUndoManager& undo = window.GetModel().UndoManager;
    window.EditMidiProperties();
    EXPECT_FALSE(undo.CanUndo());
    EXPECT_EQ(document->Notes->Copyright, "");
    host.Confirm = true;
    window.EditMidiProperties();
    EXPECT_EQ(document->Notes->Copyright, "(c) Take");
    EXPECT_EQ(document->Notes->Bars.MetreUp, 3u);
    EXPECT_EQ(document->Notes->Bars.Tempo, 100.0); // whole beats per minute
    EXPECT_TRUE(undo.CanUndo());
    window.Undo();
    EXPECT_EQ(document->Notes->Bars.MetreUp, 4u);
    EXPECT_EQ(document->Notes->Bars.Tempo, 120.0);
    EXPECT_FALSE(undo.CanUndo());
}

} // namespace
