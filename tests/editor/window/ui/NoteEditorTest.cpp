// The note editor's window, offscreen: how it opens on a document with and without spectral data,
// saving (note-editor file, MIDI file, failure), the stored layout and view options, the players'
// messages, the mouse wheel at the end of the piece, and what the note area paints.
#include "editor/window/ui/NoteEditor.h"

#include "editor/window/NEColorScheme.h"
#include "editor/window/NEPlugin.h"
#include "editor/window/NEWindowStore.h"
#include "editor/window/ui/NEPaintBox.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "model/GSData.h"
#include "platform/WindowMessages.h"
#include "tests/audio/MidiTestSupport.h"
#include "tests/editor/window/ui/NEFakePlayers.h"
#include "tests/support/IndependentMidiReader.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace zarn::test;

namespace {

// The middle of an arrow of the horizontal scroll bar (end: the right one).
QPoint ArrowOf(QScrollBar* bar, bool end)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    return bar->style()
        ->subControlRect(QStyle::CC_ScrollBar, &option, end ? QStyle::SC_ScrollBarAddLine : QStyle::SC_ScrollBarSubLine,
                         bar)
        .center();
}

class TFakeHost : public INoteEditorHost {
public:
    void BindSavedPath(const std::string& path) override { Bound.push_back(path); }
    std::vector<std::string> Bound;
};

// Notes: a sounding note on key 80 (track 1), a muted one on key 78, a drum note on key 76 and a
// muted drum note on key 74, all from 0.1 s to 1 s.
TPtr<TNotes> MakeNotes()
{
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->AddNote(2200, 22050, 80, -624, 0, 1, 1);
    notes->AddNote(2200, 22050, 78, -624, 0, 1, 1)->SetFlag(TNoteFlags::fSounding, false);
    notes->AddNote(2200, 22050, 76, -624, 0, 1, 10);
    notes->AddNote(2200, 22050, 74, -624, 0, 1, 10)->SetFlag(TNoteFlags::fSounding, false);
    notes->Tracks.resize(2);
    return notes;
}

// Spectral data of 84 bands from band 0, 256 samples per frame, 400 frames; band b of frame f has
// level -40 x b - f % 50 (band 0, frame 0 is the loudest).
TPtr<TGSData> MakeSpectralData()
{
    TPtr<HSpectralMatrix> matrix = MakeHSpectralMatrix();
    matrix->Resize(0, 84, 256.0, 400, 1);
    for (int f = 0; f < 400; ++f)
        for (int b = 0; b < 84; ++b)
            matrix->Bars[size_t(f)][size_t(b)] = static_cast<int16_t>(-40 * b - f % 50);
    TPtr<TGSData> data = TPtr<TGSData>::New();
    data->Matrix = matrix;
    return data;
}

class NoteEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        *GetGenData() = zGenData();
        *GetNEColorScheme() = GetDefaultNEColorScheme();
        // No stave height left by an earlier test's window.
        SaveNEWindowProperties(
            {{"StaveBottomPanel.Height", 0}, {"StaveTopPanel.Height", 0}, {"StaveAtDockPanel.Height", 0}});
    }

    // Opens a window the way the shell does: built, shown, initialised.
    TNoteEditor& Open(const TPtr<TNEData>& document, QSize size = {900, 600})
    {
        editor = std::make_unique<TNoteEditor>(document, &host);
        editor->resize(size);
        editor->show();
        editor->Initialize();
        QApplication::processEvents();
        return *editor;
    }
    TPtr<TNEData> Document(bool spectral = false)
    {
        return CreateNEData(spectral ? MakeSpectralData() : TPtr<TGSData>(), MakeNotes(), TPtr<TFeatures>(), "Take");
    }
    QImage NoteArea() { return editor->MainPaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    TFakeHost host;
    std::unique_ptr<TNoteEditor> editor;
    TempDir files;
};

QRgb Rgb(int bgr)
{
    return qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

TEST_F(NoteEditorTest, ADocumentWithoutSpectralDataShowsEveryKeyAtTheDefaultScale)
{
    TNoteEditor& window = Open(Document());
    const TNECurrentState& s = window.GetState();
    EXPECT_EQ(s.LowestKey, 0);
    EXPECT_EQ(s.KeyCount, 84);
    EXPECT_DOUBLE_EQ(s.SamplesPerColumn, 220.0);
    EXPECT_EQ(s.PixelsPerColumn, 4);
    EXPECT_EQ(s.RowHeight, 8);
    EXPECT_FALSE(window.doPlaySourceMode->isVisible());
    EXPECT_FALSE(window.doPlayBothMode->isVisible());
    EXPECT_FALSE(window.doShowGS->isEnabled());
    EXPECT_FALSE(window.doShow3D->isEnabled());
    EXPECT_FALSE(window.IsSpectrumShown());
    // The notes end at 1 s; the piece is 3 s longer.
    EXPECT_EQ(window.GetDocument()->TotalLength, 22050u + 66150u);
    EXPECT_EQ(window.GetPlayState(), 0);
    EXPECT_EQ(window.GetStartMode(), 4);
    EXPECT_EQ(window.GetPlayMode(), 0);
    EXPECT_EQ(window.StatusPanels[8]->text(), "Selected: 0");
    EXPECT_EQ(window.StatusPanels[1]->text(), "Time:");
    EXPECT_TRUE(window.RepaintTimer->isActive());
}

TEST_F(NoteEditorTest, SpectralDataGivesTheScaleTheKeysAndThePalette)
{
    TNoteEditor& window = Open(Document(true));
    const TNECurrentState& s = window.GetState();
    EXPECT_DOUBLE_EQ(s.SamplesPerColumn, 256.0);
    EXPECT_EQ(s.KeyCount, 84);
    EXPECT_TRUE(window.doPlaySourceMode->isVisible());
    EXPECT_TRUE(window.IsSpectrumShown());
    EXPECT_TRUE(window.doShowGS->isChecked());

    // The palette of the General sheet, and one cell of the picture at its place in the note area.
    const NEColorSheet& gs = GetNEColorScheme()->GSSheet;
    const TSpectrumPalette& palette = TNoteEditor::GetSpectrumPalette();
    EXPECT_EQ(palette[0], uint32_t(Rgb(gs.Background)) & 0xFFFFFF);
    const int key = 83, frame = 20; // the top row, away from the notes
    const int x = window.GetGeometry().XOfTime(frame * 256) + 1;
    const int y = window.GetGeometry().RowTopOfKey(key) + 3;
    const int level = -40 * key - frame % 50;
    const QRgb expected = 0xFF000000u | palette[size_t(SpectrumPaletteIndex(level, 0, gs.Contrast))];
    EXPECT_EQ(NoteArea().pixel(x, y), expected);

    // Switching the spectrum off fills the background with the MIDI sheet's colour.
    window.doShowGS->trigger();
    EXPECT_FALSE(window.IsSpectrumShown());
    EXPECT_EQ(NoteArea().pixel(x, y), Rgb(GetNEColorScheme()->MIDISheet.Background));
}

TEST_F(NoteEditorTest, NotesPaintTheirFramesFillsAndDrumShapes)
{
    TNoteEditor& window = Open(Document());
    const TNEViewGeometry& g = window.GetGeometry();
    const NEColorSheet& midi = GetNEColorScheme()->MIDISheet;
    const QRgb trackColour = Rgb(GetNEColorScheme()->TrackColors[0]);
    const QImage image = NoteArea();
    const int x0 = g.XOfTime(2200), x1 = g.XOfTime(22050);
    const int middle = (x0 + x1) / 2;

    // Sounding note: solid black frame, track-coloured body.
    const int top80 = g.RowTopOfKey(80);
    EXPECT_EQ(image.pixel(middle, top80), Rgb(midi.Note));
    EXPECT_EQ(image.pixel(middle, top80 + 4), trackColour);
    // Muted note: grey body, dotted frame (the top edge has black and other pixels).
    const int top78 = g.RowTopOfKey(78);
    EXPECT_EQ(image.pixel(middle, top78 + 4), Rgb(midi.MutedNoteBack));
    int black = 0, other = 0;
    for (int x = x0 + 4; x < x1 - 4; ++x)
        (image.pixel(x, top78) == Rgb(midi.Note) ? black : other)++;
    EXPECT_GT(black, 10);
    EXPECT_GT(other, 10);
    // Drum note: a filled triangle and a solid tail along the row's middle.
    const int top76 = g.RowTopOfKey(76);
    EXPECT_EQ(image.pixel(x0 + 2, top76 + 4), trackColour);
    for (int x = x0 + 12; x < x1 - 2; x += 7)
        EXPECT_EQ(image.pixel(x, top76 + 4), Rgb(midi.Note)) << x;
    EXPECT_NE(image.pixel(x0 + 12, top76 + 1), Rgb(midi.Note)); // nothing above the tail
    // Muted drum note: a grey triangle and a dashed tail.
    const int top74 = g.RowTopOfKey(74);
    EXPECT_EQ(image.pixel(x0 + 2, top74 + 4), Rgb(midi.MutedNoteBack));
    black = other = 0;
    for (int x = x0 + 10; x < x1; ++x)
        (image.pixel(x, top74 + 4) == Rgb(midi.Note) ? black : other)++;
    EXPECT_GT(black, 10);
    EXPECT_GT(other, 10);
}

TEST_F(NoteEditorTest, OverTheSpectrogramNotesAreOutlinesInTheirTrackColour)
{
    TNoteEditor& window = Open(Document(true));
    const TNEViewGeometry& g = window.GetGeometry();
    const QRgb trackColour = Rgb(GetNEColorScheme()->TrackColors[0]);
    const QImage image = NoteArea();
    const int x0 = g.XOfTime(2200), x1 = g.XOfTime(22050);
    const int top80 = g.RowTopOfKey(80), top76 = g.RowTopOfKey(76);
    EXPECT_EQ(image.pixel((x0 + x1) / 2, top80), trackColour);
    EXPECT_NE(image.pixel((x0 + x1) / 2, top80 + 4), trackColour);
    EXPECT_NE(image.pixel(x0 + 2, top76 + 4), trackColour); // the drum triangle is not filled
}

TEST_F(NoteEditorTest, CaptionsAppearFromRowHeightThreeOn)
{
    TNoteEditor& window = Open(Document());
    TNEViewGeometry& g = window.GetGeometry();
    // Pixels drawn left of the note on its row (captions and level bars), against the background.
    const auto marks = [&](int key) {
        const QImage image = NoteArea();
        const QRgb background = Rgb(GetNEColorScheme()->MIDISheet.Background);
        const int x0 = g.XOfTime(2200), top = g.RowTopOfKey(key);
        int count = 0, leftmost = x0;
        for (int y = top; y < top + window.GetState().RowHeight; ++y)
            for (int x = 0; x < x0; ++x)
                if (image.pixel(x, y) != background) {
                    ++count;
                    leftmost = std::min(leftmost, x);
                }
        return std::pair(count, x0 - leftmost);
    };
    // Row height 8: an 8-pixel caption (14 wide) ends 9 pixels left of the note.
    auto [count, reach] = marks(80);
    EXPECT_GT(count, 0);
    EXPECT_LE(reach, 1 + 8 + 14);
    g.ZoomYIn(); // 16: the 16-pixel pictures, 30 wide
    std::tie(count, reach) = marks(80);
    EXPECT_GT(reach, 1 + 8 + 14);
    EXPECT_LE(reach, 2 + 8 + 30);
    g.ZoomYOut();
    g.ZoomYOut();
    g.ZoomYOut(); // 2: neither captions nor level bars
    ASSERT_EQ(window.GetState().RowHeight, 2);
    EXPECT_EQ(marks(80).first, 0);
}

TEST_F(NoteEditorTest, BeyondTheEndOfAShortPieceTheAreaIsGrey)
{
    TNoteEditor& window = Open(Document());
    TNEViewGeometry& g = window.GetGeometry();
    g.ZoomXOut();
    g.ZoomXOut(); // one pixel per column: the 4 s piece is 400 pixels wide
    window.GetGeometry().FlushRepaint();
    const int end = g.XOfTime(window.GetDocument()->TotalLength);
    ASSERT_LT(end + 20, window.MainPaintBox->width());
    const QImage image = NoteArea();
    const QRgb face = QApplication::palette().color(QPalette::Button).rgb();
    EXPECT_EQ(image.pixel(end + 10, 20), face);
    EXPECT_EQ(image.pixel(end - 10, 20), Rgb(GetNEColorScheme()->MIDISheet.Background));
}

TEST_F(NoteEditorTest, TheWindowOpensOnTheKeysTheNotesUse)
{
    // The key rows are drawn from the top (key 83 here); notes low in the range must be in view at
    // once, and the view stays at the start of the piece.
    for (int low : {20, 40, 80}) {
        TPtr<TNotes> notes = TPtr<TNotes>::New();
        notes->AddNote(2200, 22050, low, -624, 0, 1, 1);
        notes->AddNote(22050, 44100, low + 3, -624, 0, 1, 1);
        TNoteEditor& window = Open(CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Take"), {700, 400});
        const TNEViewGeometry& g = window.GetGeometry();
        EXPECT_TRUE(g.IsKeyVisible(low) && g.IsKeyVisible(low + 3)) << low;
        EXPECT_EQ(window.GetState().ViewStart, 0) << low;
    }
}

TEST_F(NoteEditorTest, TheStaveBelowThePianoRollOpensAtMostTwoFifthsHigh)
{
    TNoteEditorViewFlags& view = GetGenData()->NoteEditor.View;
    view.StaffShown = true;
    view.StavePosition = 0;
    TNoteEditor& window = Open(Document(), {800, 540});
    QApplication::processEvents();
    auto* splitter = window.findChild<QSplitter*>(QStringLiteral("MainStaveSplitter"));
    ASSERT_NE(splitter, nullptr);
    ASSERT_FALSE(window.StaveBottomPanel->isHidden());
    const QList<int> sizes = splitter->sizes();
    const int stave = sizes[splitter->indexOf(window.StaveBottomPanel)];
    const int roll = sizes[splitter->indexOf(window.MainClientPanel)];
    EXPECT_GT(stave, 0);
    EXPECT_LE(stave, (stave + roll) * 2 / 5);
}

// The stave keeps the height the user gave it: in the next window at each of its places, and when
// it moves from below the notes to above them and back.
TEST_F(NoteEditorTest, TheStaveKeepsItsHeightFromWindowToWindowAndFromPlaceToPlace)
{
    TNoteEditorViewFlags& view = GetGenData()->NoteEditor.View;
    view.StaffShown = true;
    const auto stavePanel = [](TNoteEditor& window, int position) {
        return position == 0 ? window.StaveBottomPanel
            : position == 1  ? window.StaveTopPanel
                             : window.dxStaveDockPanel->widget();
    };
    for (const auto& [position, height] : {std::pair{0, 250}, std::pair{1, 230}, std::pair{2, 260}}) {
        view.StavePosition = uint8_t(position);
        {
            TNoteEditor& first = Open(Document(), {900, 700});
            QWidget* panel = stavePanel(first, position);
            if (position == 2)
                first.dxStaveDockPanel->resize(first.dxStaveDockPanel->width(),
                                               height + first.dxStaveDockPanel->height() - panel->height());
            else
                first.GetStavePanel()->SetPanelHeight(panel, height); // as the splitter's drag does
            QApplication::processEvents();
            ASSERT_EQ(panel->height(), height) << position;
            first.BeforeCloseQuery();
            editor.reset();
        }
        TNoteEditor& second = Open(Document(), {900, 700});
        EXPECT_FALSE(stavePanel(second, position)->isHidden()) << position;
        EXPECT_EQ(stavePanel(second, position)->height(), height) << position;
        editor.reset();
    }

    // A move takes the height the stave shows along.
    view.StavePosition = 0;
    TNoteEditor& window = Open(Document(), {900, 700});
    window.GetStavePanel()->SetPanelHeight(window.StaveBottomPanel, 250);
    QApplication::processEvents();
    ASSERT_EQ(window.StaveBottomPanel->height(), 250);
    for (const auto& [to, panel] : {std::pair{1, window.StaveTopPanel}, std::pair{0, window.StaveBottomPanel}}) {
        view.StavePosition = uint8_t(to);
        window.ApplyViewOptions(true); // as the options dialog does
        QApplication::processEvents();
        EXPECT_FALSE(panel->isHidden()) << to;
        EXPECT_EQ(panel->height(), 250) << to;
    }
    EXPECT_TRUE(window.StaveTopPanel->isHidden());
}

TEST_F(NoteEditorTest, TheStavesScrollBarOpensInTheMiddle)
{
    TNoteEditorViewFlags& view = GetGenData()->NoteEditor.View;
    view.StaffShown = true;
    view.StavePosition = 0;
    // Lower than the stave, so that it scrolls.
    SaveNEWindowProperties({{"StaveBottomPanel.Height", 100}});
    TNoteEditor& window = Open(Document(), {900, 700});
    QScrollBar* bar = window.GetStavePanel()->StaveScrollBarY;
    ASSERT_TRUE(bar->isEnabled());
    ASSERT_GT(bar->maximum(), bar->minimum());
    EXPECT_EQ(bar->value(), bar->minimum() + (bar->maximum() - bar->minimum()) / 2);
    // Half of what does not fit lies above the panel.
    const int hidden = TNEStave::TotalHeight - window.GetStavePanel()->StavePaintBox->height();
    EXPECT_NEAR(window.GetStave().VerticalScroll, hidden / 2, 1);
}

TEST_F(NoteEditorTest, TheSlowPlaybackSpinShowsTheOptionsPercent)
{
    TNoteEditorOptions& o = GetGenData()->NoteEditor;
    o.SlowPlaybackPercent = 80;
    TNoteEditor& window = Open(Document());
    EXPECT_EQ(window.dxTempPlayMIDISpin->value(), 80);
    // The options dialog applies its values to the window.
    o.SlowPlaybackPercent = 120;
    window.ApplyViewOptions(false);
    EXPECT_EQ(window.dxTempPlayMIDISpin->value(), 120);
    // What the spin shows is what is stored.
    o.SlowPlaybackPercent = 50;
    window.StoreViewOptions();
    EXPECT_EQ(o.SlowPlaybackPercent, 120);
}

// Whether two icons show the same picture at the small size.
bool SamePicture(const QIcon& a, const QIcon& b)
{
    return !a.isNull() && a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

TEST_F(NoteEditorTest, EveryToolbarCommandHasAPictureAtBothSizes)
{
    TNoteEditor& window = Open(Document(true)); // with a source: the audio play modes too
    int checked = 0;
    std::vector<QAction*> actions;
    for (QToolBar* bar : window.findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            if (!action->isSeparator() && !qobject_cast<QWidgetAction*>(action))
                actions.push_back(action);
    for (QMenu* menu : {window.PlayWhereMenu, window.PlayWhatMenu})
        for (QAction* action : menu->actions())
            actions.push_back(action);
    for (QAction* action : actions) {
        const std::string name =
            action->objectName().isEmpty() ? action->text().toStdString() : action->objectName().toStdString();
        const QList<QSize> sizes = action->icon().availableSizes();
        EXPECT_TRUE(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(24, 24))) << name;
        for (const int size : {16, 24}) {
            // Something is drawn, and not everywhere.
            const QImage picture = action->icon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
            int opaque = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    opaque += qAlpha(picture.pixel(x, y)) > 128 ? 1 : 0;
            EXPECT_GT(opaque, size * size / 20) << name << " " << size;
            EXPECT_LT(opaque, size * size * 9 / 10) << name << " " << size;
        }
        ++checked;
    }
    EXPECT_GE(checked, 30);
    // The pictures differ from command to command.
    std::vector<QImage> seen;
    for (QToolBar* bar : {window.ToolsBar, window.EditBar, window.SelectionBar, window.MiscBar, window.ZoomBar})
        for (QAction* action : bar->actions())
            if (!action->isSeparator()) {
                const QImage picture = action->icon().pixmap(16, 16).toImage();
                EXPECT_EQ(std::count(seen.begin(), seen.end(), picture), 0) << action->objectName().toStdString();
                seen.push_back(picture);
            }
}

TEST_F(NoteEditorTest, StartStopAndThePlayChoicesShowTheStatesPicture)
{
    TNoteEditor& window = Open(Document(true));
    const auto action = [&window](const char* name) { return window.findChild<QAction*>(QString::fromLatin1(name)); };
    QAction* startStop = action("doStartStopPlay");
    QWidget* startStopButton = window.PlayCtrlBar->widgetForAction(startStop);
    ASSERT_NE(startStopButton, nullptr);
    TFakePlayers players;
    window.SetPlaybackBackend(&players);
    EXPECT_TRUE(SamePicture(startStop->icon(), action("doPlay")->icon()));
    startStop->trigger();
    ASSERT_TRUE(window.IsPlaying());
    EXPECT_TRUE(SamePicture(startStop->icon(), action("doPlayStop")->icon()));
    EXPECT_TRUE(SamePicture(qobject_cast<QToolButton*>(startStopButton)->icon(), action("doPlayStop")->icon()));
    startStop->trigger();
    ASSERT_FALSE(window.IsPlaying());
    EXPECT_TRUE(SamePicture(startStop->icon(), action("doPlay")->icon()));
    window.SetPlaybackBackend(nullptr);

    // The sub-menus and their toolbar buttons show the chosen mode.
    QToolButton* where =
        qobject_cast<QToolButton*>(window.PlayCtrlBar->widgetForAction(window.PlayWhereMenu->menuAction()));
    QToolButton* what =
        qobject_cast<QToolButton*>(window.PlayCtrlBar->widgetForAction(window.PlayWhatMenu->menuAction()));
    ASSERT_TRUE(where && what);
    EXPECT_TRUE(SamePicture(where->icon(), action("doSetStartPlayModeToEnd")->icon()));
    EXPECT_TRUE(SamePicture(what->icon(), action("doPlayMIDIMode")->icon()));
    for (const char* mode : {"doSetStartPlayModeAll", "doSetStartPlayModeScreen", "doSetStartPlayModeSelection",
                             "doSetStartPlayModeToEnd"}) {
        action(mode)->trigger();
        EXPECT_TRUE(SamePicture(where->icon(), action(mode)->icon())) << mode;
    }
    for (const char* mode : {"doPlayMIDISlowMode", "doPlaySourceMode", "doPlayBothMode", "doPlayMIDIMode"}) {
        action(mode)->trigger();
        EXPECT_TRUE(SamePicture(what->icon(), action(mode)->icon())) << mode;
    }
}

TEST_F(NoteEditorTest, BarsWithoutBeatsShowRedOnTheGridAndTheRuler)
{
    TPtr<TNEData> document = Document();
    TBars& bars = document->Notes->Bars;
    const TBar& normal = *bars.insert(TBar(22050, 66150)).first;
    normal.ResetBeats(bars);
    const TBar& long12 = *bars.insert(TBar(66150, 66150 + 12 * 22050)).first;
    long12.ResetBeats(bars);
    ASSERT_TRUE(normal.BeatsOn);
    ASSERT_FALSE(long12.BeatsOn);
    document->FitTotalLength();
    GetGenData()->NoteEditor.ShowBarGrid = true;
    GetGenData()->NoteEditor.ShowBarsOnTimeRuler = true;
    TNoteEditor& window = Open(document);
    TNEViewGeometry& g = window.GetGeometry();
    g.ZoomXOut();
    g.ZoomXOut();
    g.FlushRepaint();
    const QImage image = NoteArea();
    const int y = g.RowTopOfKey(70) + 3; // below the notes
    EXPECT_EQ(image.pixel(g.XOfTime(22050), y), Rgb(GetNEColorScheme()->MIDISheet.Bars));
    EXPECT_EQ(image.pixel(g.XOfTime(66150), y), qRgb(255, 0, 0));
    const QImage ruler = window.TimeLinePaintBox->grab().toImage();
    EXPECT_EQ(ruler.pixel(g.XOfTime(66150), ruler.height() - 2), qRgb(255, 0, 0));
    EXPECT_EQ(ruler.pixel(g.XOfTime(22050), ruler.height() - 2), Rgb(GetNEColorScheme()->MIDISheet.Bars));
}

// With bars on the time ruler, the bar numbers get a band of their own under the seconds: they are
// large enough to read, never drawn over a time label, and whole at the ruler's edge.
TEST_F(NoteEditorTest, BarNumbersOnTheRulerAreReadableBesideTheSeconds)
{
    TPtr<TNEData> document = Document();
    TBars& bars = document->Notes->Bars;
    for (uint32_t second = 0; second < 8; ++second)
        bars.insert(TBar(second * 22050, (second + 1) * 22050));
    document->FitTotalLength();
    TNoteEditor& window = Open(document);
    window.GetGeometry().ZoomXOut(); // two seconds a hundred pixels or so: a label at most bars
    window.GetGeometry().FlushRepaint();
    QApplication::processEvents();
    const QImage seconds = window.TimeLinePaintBox->grab().toImage();
    window.findChild<QAction*>(QStringLiteral("doToggleBarsOnTimeLine"))->trigger();
    QApplication::processEvents();
    const QImage both = window.TimeLinePaintBox->grab().toImage();
    EXPECT_GT(both.height(), seconds.height());
    const QColor blue(Rgb(0xE29C37));
    int top = both.height(), bottom = -1, inked = 0;
    for (int y = 0; y < both.height(); ++y)
        for (int x = 0; x < both.width(); ++x) {
            const QColor seen = both.pixelColor(x, y); // the number's ink, its smoothed edges too
            if (std::abs(seen.red() - blue.red()) + std::abs(seen.green() - blue.green()) +
                    std::abs(seen.blue() - blue.blue()) >
                90)
                continue;
            ++inked;
            top = std::min(top, y), bottom = std::max(bottom, y);
            // No time label (dark ink of the seconds scale) lies under a bar number.
            if (y < seconds.height()) {
                EXPECT_GE(qGray(seconds.pixel(x, y)), 128) << x << "," << y;
            }
        }
    ASSERT_GT(inked, 0);
    EXPECT_GE(bottom - top + 1, 8); // digits about as tall as the time labels' small ones

    // The first bar begins at the ruler's left edge: its number is there, whole, right of the edge.
    TBarBeatList marks;
    window.GetState().GetVisibleBars(marks);
    ASSERT_FALSE(marks.empty());
    ASSERT_EQ(window.GetGeometry().XOfTime(marks.begin()->Time), 0);
    QFont font = window.TimeLinePaintBox->font();
    font.setPixelSize(std::max(1, both.height() / 3));
    font.setBold(true);
    // The columns of ink of an image from x on (rows top..bottom), and where they begin.
    const auto inkRun = [&](const QImage& image, int& x) {
        const auto hasInk = [&](int column) {
            for (int y = top; y <= bottom; ++y) {
                const QColor seen = image.pixelColor(column, y);
                if (std::abs(seen.red() - blue.red()) + std::abs(seen.green() - blue.green()) +
                        std::abs(seen.blue() - blue.blue()) <=
                    90)
                    return true;
            }
            return false;
        };
        while (x < image.width() && !hasInk(x))
            ++x;
        int end = x;
        while (end < image.width() && hasInk(end))
            ++end;
        return end - x;
    };
    // The same number drawn whole, away from any edge.
    QImage whole(both.width(), both.height(), QImage::Format_RGB32);
    whole.fill(both.pixel(both.width() - 1, bottom));
    {
        QPainter painter(&whole);
        painter.setFont(font);
        painter.setPen(blue);
        painter.drawText(20, bottom, QString::number(marks.begin()->BarNumber));
    }
    int wholeFirst = 0, first = 0;
    const int wholeWidth = inkRun(whole, wholeFirst);
    ASSERT_GT(wholeWidth, 2);
    const int width = inkRun(both, first);
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 3) << "the first number is missing";
    EXPECT_EQ(width, wholeWidth) << "the number is cut";
}

TEST_F(NoteEditorTest, TheStatusBarNamesTheNoteUnderTheMouse)
{
    TNoteEditor& window = Open(Document());
    const TNEViewGeometry& g = window.GetGeometry();
    QTest::mouseMove(window.MainPaintBox, QPoint(g.XOfTime(11025), g.RowTopOfKey(78) + 4));
    QApplication::processEvents();
    EXPECT_EQ(window.StatusPanels[0]->text(), "Mute");
    EXPECT_EQ(window.StatusPanels[2]->text(), "Key: F#-6");
    EXPECT_EQ(window.StatusPanels[3]->text(), "Vel: 100");
    EXPECT_EQ(window.StatusPanels[8]->text(), "Selected: 0");
    QTest::mouseMove(window.MainPaintBox, QPoint(g.XOfTime(22050) + 40, g.RowTopOfKey(78) + 4));
    QApplication::processEvents();
    EXPECT_EQ(window.StatusPanels[0]->text(), "");
    EXPECT_EQ(window.StatusPanels[2]->text(), "Key: ");
}

TEST_F(NoteEditorTest, SavingAsMidiWritesTheNotesAndKeepsTheDocument)
{
    TNoteEditor& window = Open(Document());
    const std::string midi = files.file("take.mid");
    EXPECT_EQ(window.SaveToFile(midi), TNESaveResult::WrittenNotBound);
    EXPECT_TRUE(host.Bound.empty());
    EXPECT_FALSE(window.GetDocument()->Saved);
    // The sounding notes (muted ones are not played).
    const std::vector<TTimedNote> read = ReadWithIndependentReader(midi, files.file("pair.py"));
    ASSERT_EQ(read.size(), 2u);
    for (const TTimedNote& note : read) {
        EXPECT_NEAR(note.begin, 2200 / 22050.0, 0.002);
        EXPECT_NEAR(note.end, 1.0, 0.002);
    }
    std::vector<int> keys;
    for (const TTimedNote& note : read)
        keys.push_back(note.key);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{100, 104}));

    const std::string own = files.file("take.zne");
    EXPECT_EQ(window.SaveToFile(own), TNESaveResult::Saved);
    EXPECT_EQ(host.Bound, std::vector<std::string>{own});
    EXPECT_EQ(LoadNEData(own)->Notes->GetNoteCount(), 4u);
}

TEST_F(NoteEditorTest, AFailedSaveSaysSoAndChangesNothing)
{
    TNoteEditor& window = Open(Document());
    TScriptedMessageBoxes boxes;
    EXPECT_EQ(window.SaveToFile(files.file("missing/folder/take.zne")), TNESaveResult::Failed);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error writing Sarvel Editor file");
    EXPECT_TRUE(host.Bound.empty());
    EXPECT_TRUE(window.GetDocument()->FilePath.empty());
}

TEST_F(NoteEditorTest, ASecondWindowFindsTheLayoutAndOptionsTheFirstLeft)
{
    {
        TNoteEditor& first = Open(Document());
        first.addDockWidget(Qt::LeftDockWidgetArea, first.dxTrackEditorDockPanel);
        first.addToolBar(Qt::BottomToolBarArea, first.ZoomBar);
        first.NoteMapBar->hide();
        first.BeforeCloseQuery();
        editor.reset();
    }
    EXPECT_FALSE(GetGenData()->NoteEditor.NoteMapVisible);
    TNoteEditor& second = Open(Document());
    EXPECT_EQ(second.dockWidgetArea(second.dxTrackEditorDockPanel), Qt::LeftDockWidgetArea);
    EXPECT_EQ(second.toolBarArea(second.ZoomBar), Qt::BottomToolBarArea);
    EXPECT_FALSE(second.IsNoteMapVisible());
}

// A floating Track Editor kept beyond the screen and taller than it (a larger screen then, or one
// that is gone) opens wholly on the screen there is now.
TEST_F(NoteEditorTest, AFloatingTrackEditorKeptOffTheScreenOpensOnIt)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    {
        TNoteEditor& first = Open(Document());
        QDockWidget* dock = first.dxTrackEditorDockPanel;
        dock->setFloating(true);
        QApplication::processEvents();
        dock->setGeometry(room.right() + 400, room.bottom() - 100, 300, room.height() + 200);
        first.BeforeCloseQuery();
        editor.reset();
    }
    TNoteEditor& second = Open(Document());
    const QDockWidget* dock = second.dxTrackEditorDockPanel;
    ASSERT_TRUE(dock->isFloating());
    EXPECT_TRUE(room.contains(dock->frameGeometry()));
    editor.reset();
    // The next window has the designed layout again.
    SaveNELayout(NEDockKey, {});
}

TEST_F(NoteEditorTest, PlayerMessagesEndOrStopMidiPlaybackOnly)
{
    TNoteEditor& window = Open(Document());
    struct Case {
        unsigned message;
        int playMode;
        int requested;
    };
    const Case cases[] = {{ZM_PLAY_END, 0, 0},
                          {ZM_PLAYER_TAKEN, 0, 7},
                          {ZM_PLAYER_TAKEN, 1, 7},
                          {ZM_PLAYER_TAKEN, 2, -1},
                          {ZM_PLAY_END, 3, -1}};
    for (const Case& c : cases) {
        window.SetPlayState(5);
        window.SetPlayMode(c.playMode);
        PostWindowMessage(TWindowRef(&window), c.message);
        QApplication::processEvents();
        EXPECT_EQ(window.GetLastRequestedPlayState(), c.requested == -1 ? 5 : c.requested)
            << c.message << " in mode " << c.playMode;
    }
}

// The shared notes player's device goes away while the editor plays (its sound server stopped): playback ends at once
// and a box says why; the next Play opens the device anew.
TEST_F(NoteEditorTest, MidiPlaybackThatLosesItsDeviceEndsWithABox)
{
    TMidiTestEnvironment midi;
    TScriptedMessageBoxes boxes;
    TNoteEditor& window = Open(Document());
    window.SetPlayMode(TNEPlayback::pmMIDI);
    ASSERT_TRUE(window.SetPlayState(1));
    midi.Clock.Service.Advance(100);
    midi.Out.Lose(-1);
    midi.Clock.Service.Advance(0);
    QApplication::processEvents();
    EXPECT_FALSE(window.IsPlaying());
    EXPECT_EQ(window.GetPlayState(), 0);
    std::vector<std::string> shown;
    for (const auto& box : boxes.Shown)
        shown.push_back(box.Caption + ": " + box.Text);
    EXPECT_EQ(shown,
              std::vector<std::string>{"Error Playing MIDI: The MIDI output device was lost: the sound server "
                                       "stopped or the device was removed."});

    midi.Out.Clear();
    window.SetPlayState(7);
    EXPECT_TRUE(window.SetPlayState(1));
    EXPECT_TRUE(window.IsPlaying());
    const std::vector<std::string> lines = midi.Timeline();
    EXPECT_EQ(lines.empty() ? "" : lines.front(), "100: open 0");
    // The shared player gives the recording device back before it goes.
    window.SetPlayState(7);
    EXPECT_EQ(boxes.Shown.size(), 1u);
}

TEST_F(NoteEditorTest, TheWheelAtTheEndGrowsThePieceAndBackShrinksIt)
{
    TNoteEditor& window = Open(Document(), {500, 500});
    TNECurrentState& s = window.GetState();
    const uint32_t fitted = s.TotalLength;
    ASSERT_TRUE(s.HScrollEnabled);
    window.ScrollBarX->setValue(window.ScrollBarX->maximum());
    ASSERT_TRUE(window.IsViewNearEnd());
    window.MouseWheel(120, false);
    EXPECT_EQ(s.TotalLength, fitted + 22050);
    window.MouseWheel(120, false);
    EXPECT_EQ(s.TotalLength, fitted + 2 * 22050);
    EXPECT_EQ(window.GetDocument()->TotalLength, s.TotalLength);
    window.ScrollBarX->setValue(0);
    window.MouseWheel(-120, false);
    EXPECT_EQ(s.TotalLength, fitted);
}

// Held with Shift over the notes, the wheel scrolls the keys the way it does over the vertical
// scroll bar itself.
TEST_F(NoteEditorTest, ShiftAndTheWheelScrollTheKeysLikeTheScrollBar)
{
    TNoteEditor& window = Open(Document(), {500, 500});
    ASSERT_TRUE(window.GetState().VScrollEnabled);
    const int middle = window.ScrollBarY->maximum() / 2;
    auto wheel = [&](QWidget* target, int delta, Qt::KeyboardModifiers modifiers) {
        window.ScrollBarY->setValue(middle);
        const QPointF at(target->width() / 2, target->height() / 2);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        return window.ScrollBarY->value() - middle;
    };
    for (int delta : {120, -120}) {
        const int overBar = wheel(window.ScrollBarY, delta, Qt::NoModifier);
        const int overNotes = wheel(window.MainPaintBox, delta, Qt::ShiftModifier);
        ASSERT_NE(overBar, 0) << delta;
        EXPECT_NE(overNotes, 0) << delta;
        EXPECT_EQ(overNotes > 0, overBar > 0) << delta;
    }
}

TEST_F(NoteEditorTest, HoldingTheEndArrowAtTheEndGrowsThePieceAndLettingGoRefitsIt)
{
    TNoteEditor& window = Open(Document(), {500, 500});
    TNECurrentState& s = window.GetState();
    const uint32_t fitted = s.TotalLength;
    QScrollBar* bar = window.ScrollBarX;
    ASSERT_TRUE(bar->isEnabled());
    // Away from the end the arrow only scrolls.
    QTest::mousePress(bar, Qt::LeftButton, {}, ArrowOf(bar, true));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, ArrowOf(bar, true));
    EXPECT_EQ(s.TotalLength, fitted);
    EXPECT_GT(bar->value(), 0);

    // At the end every step of the held arrow adds a second and keeps the view at the end.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(window.IsViewNearEnd());
    QTest::mousePress(bar, Qt::LeftButton, {}, ArrowOf(bar, true));
    EXPECT_EQ(s.TotalLength, fitted + 22050);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); // the held arrow's next step
    EXPECT_EQ(s.TotalLength, fitted + 2 * 22050);
    EXPECT_EQ(window.GetDocument()->TotalLength, s.TotalLength);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GE(s.GetViewEnd(), int32_t(s.TotalLength) - 7 * 55);
    // Let go at the end: the length fits the view's right edge, so the grown piece stays (to the
    // column: with a view a whole number of columns wide, the bar's end shows one column short of it).
    const uint32_t viewEnd = uint32_t(s.GetViewEnd());
    ASSERT_GT(viewEnd, fitted + 22050);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, ArrowOf(bar, true));
    EXPECT_EQ(s.TotalLength, viewEnd);
    EXPECT_EQ(window.GetDocument()->TotalLength, viewEnd);

    // Back at the start a release shrinks the piece to what the notes need.
    bar->setValue(0);
    QTest::mousePress(bar, Qt::LeftButton, {}, ArrowOf(bar, false));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, ArrowOf(bar, false));
    EXPECT_EQ(s.TotalLength, fitted);
    EXPECT_EQ(window.GetDocument()->TotalLength, fitted);
}

TEST_F(NoteEditorTest, AShorterPieceShowsTheDocumentsCutSpectrum)
{
    GetGenData()->NoteEditor.NoteMapVisible = true;
    TPtr<TNEData> document = Document(true);
    TNoteEditor& window = Open(document);
    ASSERT_TRUE(window.IsNoteMapVisible());
    const auto noteMap = [&] { return window.PositionBarImage->grab().toImage(); };
    const TPtr<HSpectralMatrix> kept = window.GetSpectrum();
    const HSpectralMatrix* opened = kept.Get();
    ASSERT_EQ(opened, document->GSData->Matrix.Get());
    // Longer: the same matrix.
    window.GetGeometry().SetTotalLength(document->TotalLength + 22050);
    EXPECT_EQ(window.GetSpectrum().Get(), opened);
    // Shorter: the document cuts a matrix of its own, which the window takes.
    window.GetGeometry().SetTotalLength(256 * 100);
    ASSERT_TRUE(document->GSData->Matrix);
    EXPECT_EQ(window.GetSpectrum().Get(), document->GSData->Matrix.Get());
    EXPECT_LE(window.GetSpectrum()->BarCount, 100);
    EXPECT_EQ(opened->BarCount, 400) << "the matrix the window opened with is left alone";

    // The Note Map shows the cut piece at once, as hiding and showing it again would make it.
    const QImage atOnce = noteMap();
    QAction* showNoteMap = window.findChild<QAction*>(QStringLiteral("doShowPostitionBar"));
    showNoteMap->trigger();
    showNoteMap->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(window.IsNoteMapVisible());
    EXPECT_EQ(noteMap(), atOnce);
}

TEST_F(NoteEditorTest, TheNoteMapShowsTheSelectionAndWherePlaybackStartsAndIs)
{
    GetGenData()->NoteEditor.NoteMapVisible = true;
    TNoteEditor& window = Open(Document());
    ASSERT_TRUE(window.IsNoteMapVisible());
    const TNEViewGeometry& g = window.GetGeometry();
    TNEPaintBox* map = window.PositionBarImage;
    const int width = map->width(), height = map->height();
    const QRgb play = Rgb(GetNEColorScheme()->MIDISheet.PlayPosition);
    const auto picture = [&] { return map->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const auto playPixels = [&](const QImage& image, int x) {
        int count = 0;
        for (int y = 0; y < height; ++y)
            count += image.pixel(x, y) == play;
        return count;
    };

    // Where playback starts: a dotted line.
    window.GetPlayback().SetStartPosition(44100);
    QImage image = picture();
    const int startX = g.MapXOfTime(44100, width);
    EXPECT_EQ(window.NoteMapStartX, startX);
    EXPECT_GT(playPixels(image, startX), height / 4);
    EXPECT_LT(playPixels(image, startX), height);
    EXPECT_EQ(window.NoteMapPlayX, -1) << "no play shape while idle";

    // The selection: a frame over the selected notes' time and keys (80 down to 74).
    const QPoint inside(g.MapXOfTime(11025, width), g.MapYOfKey(77, height));
    const QRgb before = image.pixel(inside);
    TNoteArray all;
    window.GetDocument()->Notes->GetAllNotes(all);
    for (TNote* note : all)
        window.GetSelection().Add(note);
    image = picture();
    EXPECT_NE(image.pixel(inside), before);
    EXPECT_EQ(image.pixel(g.MapXOfTime(44100 + 22050, width), g.MapYOfKey(77, height)), before) << "outside";

    // Playing: a two-pixel shape at the play position, which moves with it.
    TFakePlayers players;
    players.Ms = 500;
    window.SetPlaybackBackend(&players);
    ASSERT_TRUE(window.SetPlayState(1));
    image = picture();
    const int at = g.MapXOfTime(uint32_t(window.GetPlayPosition()), width);
    EXPECT_EQ(window.NoteMapPlayX, at);
    EXPECT_EQ(playPixels(image, at), height);
    EXPECT_EQ(playPixels(image, at + 1), height);
    players.Ms = 2500;
    window.MainPaintBox->repaint(); // the play line moves, and the Note Map with it
    QApplication::processEvents();
    EXPECT_EQ(window.NoteMapPlayX, g.MapXOfTime(uint32_t(window.GetPlayPosition()), width));
    EXPECT_GT(window.NoteMapPlayX, at);
    window.SetPlayState(7);
    picture();
    EXPECT_EQ(window.NoteMapPlayX, -1);
    window.SetPlaybackBackend(nullptr);
}

TEST_F(NoteEditorTest, TheWindowsStoredPropertiesComeBackInTheNextWindow)
{
    {
        TNoteEditor& first = Open(Document());
        first.TrackColorCustoms[3] = 0x123456;
        first.TrackColorDialogOptions = QColorDialog::DontUseNativeDialog;
        // The floating stave's height is stored as the user gives it.
        GetGenData()->NoteEditor.View.StavePosition = 2;
        first.ApplyViewOptions(true);
        QDockWidget* dock = first.dxStaveDockPanel;
        dock->resize(300, 210 + dock->height() - dock->widget()->height());
        GetGenData()->NoteEditor.View.StavePosition = 0;
        first.ApplyViewOptions(true);
        first.StaveTopPanel->resize(first.StaveTopPanel->width(), 150);
        first.dxTrackEditorDockPanel->hide();
        editor.reset();
    }
    const std::map<std::string, int> stored = LoadNEWindowProperties();
    for (const char* name :
         {"TrackEditorColorDialog.Options", "dxTrackEditorDockPanel.Height", "dxTrackEditorDockPanel.Left",
          "dxTrackEditorDockPanel.Top", "dxTrackEditorDockPanel.Visible", "dxTrackEditorDockPanel.Width",
          "dxTrackEditorDockPanel.AutoHide", "StaveBottomPanel.Height", "StaveAtDockPanel.Height",
          "StaveTopPanel.Height"})
        EXPECT_TRUE(stored.count(name)) << name;
    EXPECT_FALSE(LoadNEWindowText("TrackEditorColorDialog.CustomColors").empty());

    GetGenData()->NoteEditor.TrackEditorVisible = false; // the view option agrees with the store
    TNoteEditor& second = Open(Document());
    EXPECT_EQ(second.TrackColorCustoms[3], 0x123456u);
    EXPECT_EQ(second.TrackColorDialogOptions, int(QColorDialog::DontUseNativeDialog));
    // The top panel shares the splitter with the piano roll: hidden, its height is the splitter's,
    // and the stored one is what comes back when the stave moves there; so with the floating one,
    // whose hidden dock the window's dock layout sizes.
    EXPECT_EQ(stored.at("StaveTopPanel.Height"), 150);
    EXPECT_EQ(stored.at("StaveAtDockPanel.Height"), 210);
    EXPECT_TRUE(second.dxTrackEditorDockPanel->isHidden());
    editor.reset();

    // Damaged values leave what the window would have without them.
    SaveNEWindowText("TrackEditorColorDialog.CustomColors", "12,zz");
    SaveNEWindowProperties({{"StaveTopPanel.Height", -5}, {"TrackEditorColorDialog.Options", 1 << 20}});
    TNoteEditor& third = Open(Document());
    EXPECT_EQ(third.TrackColorCustoms[3], QColorDialog::customColor(3).rgb() & 0xFFFFFFu);
    EXPECT_EQ(third.TrackColorDialogOptions, 0);
    EXPECT_GE(third.StaveTopPanel->height(), 0);
}

TEST(NEWindowStore, CustomColoursAreSixteenHexNumbers)
{
    TNECustomColors colors{};
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = uint32_t(i * 0x10101 + 0xAB);
    const std::string text = FormatCustomColors(colors);
    EXPECT_EQ(ParseCustomColors(text), colors);
    std::string fifteen = text.substr(0, text.rfind(','));
    for (const std::string& bad : {std::string(), fifteen, text + ",0", text + ",", "," + text, fifteen + ",1000000",
                                   fifteen + ",-1", fifteen + ",x1", fifteen + ", 1"})
        EXPECT_FALSE(ParseCustomColors(bad)) << bad;
}

} // namespace
