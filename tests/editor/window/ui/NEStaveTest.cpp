// The stave view offscreen: the score font's glyphs at their reference points, the header (metre
// digits and key signature), line thickness, the scroll state, and where the window puts the stave
// panel for each position (the floating one's height and place on every road that places it
// again), and a chord that following the play position brings into view.
#include "editor/window/ui/NEStave.h"

#include "audio/NotesPlayer.h"
#include "editor/model/NECurrentState.h"
#include "editor/window/NEColorScheme.h"
#include "editor/window/NEPlugin.h"
#include "editor/window/NEWindowStore.h"
#include "editor/window/ui/NEActionBinder.h"
#include "editor/window/ui/NEDialogEntries.h"
#include "editor/window/ui/NEOptions.h"
#include "editor/window/ui/NEPaintBox.h"
#include "editor/window/ui/NoteEditor.h"
#include "foundation/GenData.h"
#include "tests/audio/MidiTestSupport.h"
#include "tests/support/ModalGuard.h"

#include <QApplication>
#include <QDockWidget>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using zarn::test::ArrangeModal;

namespace {

bool LoadScoreFont()
{
    static const int id =
        QFontDatabase::addApplicationFont(QString::fromUtf8(ZARN_SOURCE_DIR) + QStringLiteral("/data/zarnscore.ttf"));
    return id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("ZarnScore"));
}

// The bounding box of the non-white pixels in [x0, x1) x [y0, y1); empty when there are none.
QRect Ink(const QImage& image, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    if (x1 < 0)
        x1 = image.width();
    if (y1 < 0)
        y1 = image.height();
    int left = x1, right = -1, top = y1, bottom = -1;
    for (int y = std::max(0, y0); y < std::min(y1, image.height()); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, image.width()); ++x)
            if (qGray(image.pixel(x, y)) < 160) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

class StaveRender : public ::testing::Test {
protected:
    TNEStave Stave;
    TNotes Notes;
    QImage Image{800, 800, QImage::Format_RGB32};

    void SetUp() override
    {
        ASSERT_TRUE(LoadScoreFont());
        Stave.Collector.Notes = &Notes;
        Stave.Colours.Note = 0;
        Stave.Colours.Bars = 0;
        Image.fill(Qt::white);
    }
    template <typename F> void Draw(F draw)
    {
        QPainter canvas(&Image);
        canvas.setFont(Stave.MakeFont());
        canvas.setPen(Qt::black);
        draw(canvas);
    }
};

TEST_F(StaveRender, EveryGlyphSitsInItsMetricBoxAtTheReferencePoint)
{
    Stave.SetZoom(4); // 124-pixel font: 0.124 pixels per thousandth
    const double scale = 4 * 31 / 1000.0;
    const int x = 200, u = 100;
    const int y = Stave.Y(u);
    for (int g = 1; g < sgGlyphCount; ++g) {
        Image.fill(Qt::white);
        Draw([&](QPainter& canvas) { Stave.DrawGlyph(canvas, g, x, u); });
        const TStaveGlyph& m = StaveGlyphs[g];
        const double refY = y + 4 * m.Shift;
        const QRect ink = Ink(Image);
        ASSERT_FALSE(ink.isNull()) << "glyph " << g;
        const double left = x, right = x + m.Width * scale;
        const double top = refY - m.Above * scale, bottom = refY + m.Below * scale;
        EXPECT_GE(ink.left(), left - 2) << g;
        EXPECT_LE(ink.right(), right + 2) << g;
        EXPECT_GE(ink.top(), top - 2) << g;
        EXPECT_LE(ink.bottom(), bottom + 2) << g;
        // Heads, stems and digits fill their boxes: the stems meet the heads' edges.
        const bool fills = (g >= sgHead0 && g <= sgDrumStemDown) || g >= sgDigit0;
        if (fills) {
            EXPECT_NEAR(ink.left(), left, 2) << g;
            EXPECT_NEAR(ink.right(), right, 2) << g;
            EXPECT_NEAR(ink.top(), top, 2) << g;
            EXPECT_NEAR(ink.bottom(), bottom, 2) << g;
        }
    }
}

TEST_F(StaveRender, MetreDigitsStandOnTheFourthAndSecondLines)
{
    Stave.Accolade = Stave.Clef = Stave.Tonality = false;
    Stave.Staves[stBass].Shown = false;
    Stave.SetZoom(4);
    Notes.Bars.MetreUp = 3;
    Notes.Bars.MetreDown = 4;
    Draw([&](QPainter& canvas) { Stave.PaintHeader(canvas, 800, 800); });
    const int line4 = Stave.Y(Stave.UnitOfPosition(stTreble, 6)), line2 = Stave.Y(Stave.UnitOfPosition(stTreble, 2));
    const int margin = Stave.LeftMargin; // a dotted line stands there
    const QRect three = Ink(Image, 0, line4 - 20, margin, line4 + 20);
    const QRect four = Ink(Image, 0, line2 - 20, margin, line2 + 20);
    ASSERT_FALSE(three.isNull());
    ASSERT_FALSE(four.isNull());
    const QRect both = Ink(Image, 0, 0, margin, 800);
    EXPECT_NEAR(both.top(), line4 - 200 * 0.124, 2);
    EXPECT_NEAR(both.bottom(), line2 + 200 * 0.124, 2);
    // 3 and 4 have different widths: the narrower one is centred on the wider one.
    EXPECT_NEAR(three.center().x(), four.center().x(), 2);
}

TEST_F(StaveRender, TwelveEightCentresTheEightUnderTheTwelve)
{
    Stave.Accolade = Stave.Clef = Stave.Tonality = false;
    Stave.Staves[stBass].Shown = false;
    Stave.SetZoom(4);
    Notes.Bars.MetreUp = 12;
    Notes.Bars.MetreDown = 8;
    int32_t end = 0;
    Draw([&](QPainter& canvas) { end = Stave.PaintHeader(canvas, 800, 800); });
    const int line4 = Stave.Y(Stave.UnitOfPosition(stTreble, 6)), line2 = Stave.Y(Stave.UnitOfPosition(stTreble, 2));
    const QRect twelve = Ink(Image, 0, line4 - 20, end, line4 + 20);
    const QRect eight = Ink(Image, 0, line2 - 20, end, line2 + 20);
    EXPECT_NEAR(twelve.center().x(), eight.center().x(), 2);
    EXPECT_GT(twelve.width(), eight.width() + 15);
    EXPECT_EQ(end, 4 + 4 * (5 + 7) + 4); // zoom, digits 1 and 2, zoom
    EXPECT_EQ(Stave.LeftMargin, end);
}

TEST_F(StaveRender, MetresAboveNinetyNineAreLeftOutOfTheHeader)
{
    Stave.Accolade = Stave.Clef = Stave.Tonality = false;
    for (uint32_t up : {100u, 255u}) {
        Notes.Bars.MetreUp = up;
        Notes.Bars.MetreDown = 4;
        Image.fill(Qt::white);
        int32_t end = -1;
        Draw([&](QPainter& canvas) { EXPECT_NO_THROW(end = Stave.PaintHeader(canvas, 800, 800)); });
        EXPECT_EQ(end, 0);
    }
    Notes.Bars.MetreUp = 4;
    Notes.Bars.MetreDown = 128;
    int32_t end = -1;
    Draw([&](QPainter& canvas) { end = Stave.PaintHeader(canvas, 800, 800); });
    EXPECT_EQ(end, 0);
}

TEST_F(StaveRender, KeySignatureAccidentalsStandOnTheirPositions)
{
    struct Case {
        int Key;
        int Staff;
        int First, Second; // staff positions of the first two accidentals
    };
    const Case cases[] = {{2, stTreble, 8, 5}, {-2, stTreble, 4, 7}, {2, stBass, 6, 3}, {-2, stBass, 2, 5}};
    for (const Case& c : cases) {
        Stave.Accolade = Stave.Clef = Stave.Meter = false;
        Stave.Staves[stTreble].Shown = c.Staff == stTreble;
        Stave.Staves[stBass].Shown = c.Staff == stBass;
        Stave.SetZoom(4);
        Stave.VerticalScroll = c.Staff == stBass ? 40 : 0;
        Notes.Key = int8_t(c.Key);
        Stave.RefreshNotationContext();
        Image.fill(Qt::white);
        int32_t end = 0;
        Draw([&](QPainter& canvas) { end = Stave.PaintHeader(canvas, 800, 800); });
        const int glyph = c.Key < 0 ? sgFlat : sgSharp;
        const int advance = 4 * 6 + 4;
        EXPECT_EQ(end, 4 + 2 * advance) << c.Key;
        const QRect a = Ink(Image, 4, 0, 4 + advance - 2, 800);
        const QRect b = Ink(Image, 4 + advance, 0, 4 + 2 * advance - 2, 800);
        ASSERT_FALSE(a.isNull() || b.isNull()) << c.Key;
        const double off = (StaveGlyphs[glyph].Below - StaveGlyphs[glyph].Above) * 0.124 / 2;
        EXPECT_NEAR((a.top() + a.bottom()) / 2.0, Stave.Y(Stave.UnitOfPosition(c.Staff, c.First)) + off, 2) << c.Key;
        EXPECT_NEAR((b.top() + b.bottom()) / 2.0, Stave.Y(Stave.UnitOfPosition(c.Staff, c.Second)) + off, 2) << c.Key;
    }
}

TEST(StaveScroll, PageAndPositionFollowTheHeight)
{
    struct Case {
        int Zoom, Height, Position;
        bool Enabled;
        int Page, Scroll, NewPosition;
    };
    const Case cases[] = {
        {1, 100, 15, true, 5952, 0, 15},
        {2, 100, 7024, true, 2976, 118, 7024},
        {2, 100, 9000, true, 2976, 118, 7024} /* beyond the range */,
        {1, 168, 15, false, 10000, 0, 0},
        {3, 600, 15, false, 10000, 0, 0},
        {4, 300, 0, true, 4464, 0, 0},
    };
    for (const Case& c : cases) {
        TNEStave stave;
        stave.SetZoom(c.Zoom);
        stave.ScrollBar.Position = c.Position;
        stave.UpdateScrollState(c.Height);
        EXPECT_EQ(stave.ScrollBar.Enabled, c.Enabled) << c.Zoom << " " << c.Height;
        EXPECT_EQ(stave.ScrollBar.PageSize, c.Page) << c.Zoom << " " << c.Height;
        EXPECT_EQ(stave.VerticalScroll, c.Scroll) << c.Zoom << " " << c.Height;
        EXPECT_EQ(stave.ScrollBar.Position, c.NewPosition) << c.Zoom << " " << c.Height;
    }
}

// ---- in the window ------------------------------------------------------------------------------------

class StaveWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadScoreFont());
        *GetGenData() = zGenData();
        *GetNEColorScheme() = GetDefaultNEColorScheme();
    }
    TNoteEditor& Open(int position, bool shown = true, bool noteAtStart = false, uint32_t chordAt = 0)
    {
        GetGenData()->NoteEditor.View.StavePosition = static_cast<unsigned char>(position);
        GetGenData()->NoteEditor.View.StaffShown = shown;
        TPtr<TNotes> notes = TPtr<TNotes>::New();
        notes->Key = Key;
        notes->AddNote(22050, 33075, 64 - 24, 0, 0, 0, 1); // E, a quarter at 120
        notes->AddNote(22050, 33075, 65 - 24, 0, 0, 0, 1); // F# in G major: no sign
        notes->AddNote(44100, 55125, 77 - 24, 0, 0, 0, 1); // F natural
        if (noteAtStart)
            notes->AddNote(0, 11025, 67 - 24, 0, 0, 0, 1); // G, the piece's first note
        if (chordAt != 0) {
            notes->AddNote(chordAt, chordAt + 11025, 64 - 24, 0, 0, 0, 1); // E and G
            notes->AddNote(chordAt, chordAt + 11025, 67 - 24, 0, 0, 0, 1);
        }
        document = CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Take");
        editor = std::make_unique<TNoteEditor>(document, nullptr);
        if (TitleBarInside) {
            // A title bar of the dock's own lies inside its frame, as the one X11 gets does.
            auto* title = new QLabel(QStringLiteral("Stave"));
            title->setFixedHeight(21);
            editor->dxStaveDockPanel->setTitleBarWidget(title);
        }
        if (EditorPlace.isValid())
            editor->setGeometry(EditorPlace);
        else
            editor->resize(1000, 700);
        if (InitializeHidden) {
            // As the workspace opens a window: made ready first, shown where it was put.
            editor->Initialize();
            EXPECT_TRUE(editor->dxStaveDockPanel->isHidden()) << "the stave waits for its window";
            editor->show();
        } else {
            editor->show();
            editor->Initialize();
        }
        QApplication::processEvents();
        return *editor;
    }
    QImage StaveImage()
    {
        return editor->GetStavePanel()->StavePaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The note colour's pixels around the head of a note at that time and treble position.
    int NoteHits(const QImage& image, int64_t time, int position, int zoom = 1)
    {
        const TNEStave& stave = editor->GetStave();
        const auto colour = GetNEColorScheme()->StaveColors.Note;
        const QRgb note = QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF).rgb();
        const int x = stave.XOfTime(time);
        const int y = stave.Y(stave.UnitOfPosition(stTreble, position));
        int hits = 0;
        for (int dx = 0; dx < 12 * zoom; ++dx)
            for (int dy = -3 * zoom; dy <= 3 * zoom; ++dy)
                hits += image.valid(x + dx, y + dy) && image.pixel(x + dx, y + dy) == note ? 1 : 0;
        return hits;
    }
    int Key = 1; // the key signature of the next document
    bool TitleBarInside = false;   // the next window's floating stave has its title inside its frame
    bool InitializeHidden = false; // the next window is made ready before it shows
    QRect EditorPlace;           // where the next window opens (invalid: 1000 x 700 anywhere)
    TPtr<TNEData> document;
    std::unique_ptr<TNoteEditor> editor;
};

TEST_F(StaveWindow, EachPositionPutsThePanelInItsPlace)
{
    for (int position = 0; position < 4; ++position) {
        TNoteEditor& e = Open(position);
        TNEStavePanel* panel = e.GetStavePanel();
        EXPECT_EQ(!e.StaveBottomPanel->isHidden(), position == 0) << position;
        EXPECT_EQ(!e.StaveTopPanel->isHidden(), position == 1) << position;
        EXPECT_EQ(!e.dxStaveDockPanel->isHidden(), position == 2) << position;
        if (position < 3) {
            EXPECT_EQ(panel->parentWidget(), panel->PanelOf(position)) << position;
            EXPECT_TRUE(panel->isVisible()) << position;
        }
        if (position == 2) {
            EXPECT_TRUE(e.dxStaveDockPanel->isFloating());
        }
        EXPECT_EQ(e.GetStave().GetViewFlags().StavePosition, position);
        editor.reset();
    }
    // A stave that is not shown stays hidden whatever its position.
    TNoteEditor& e = Open(0, false);
    EXPECT_TRUE(e.StaveBottomPanel->isHidden());
}

// The floating stave keeps the height of its panel and the top edge of its window on every road
// that places it again, where the dock's title bar lies inside the dock's frame as on X11. The
// first time it floats in a window it opens over that window, within the screen.
TEST_F(StaveWindow, TheFloatingStaveKeepsItsHeightAndPlaceOnEveryRoad)
{
    const int stored = 200; // the panel's height when the last window closed
    SaveNEWindowProperties({{"StaveAtDockPanel.Height", stored}});
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    TitleBarInside = true;
    EditorPlace = QRect(screen.x() + screen.width() / 8, screen.y() + screen.height() / 10, screen.width() * 3 / 4,
                        screen.height() * 3 / 4);
    Open(2);
    const auto dock = [this] { return editor->dxStaveDockPanel; };
    ASSERT_FALSE(dock()->isHidden());
    ASSERT_GT(dock()->height() - dock()->widget()->height(), 20) << "the title bar lies inside the dock";
    // Its title bar its own, the dock's geometry is the whole window.
    const QRect over(editor->mapToGlobal(QPoint(0, 0)), editor->size());
    EXPECT_TRUE(over.contains(dock()->geometry())) << "over its editor";
    EXPECT_TRUE(screen.contains(dock()->geometry())) << "within the screen";
    EXPECT_EQ(dock()->widget()->height(), stored);
    const int placedTop = dock()->geometry().top();
    // The user moves it up a little.
    dock()->move(dock()->pos() - QPoint(30, 40));
    QApplication::processEvents();
    const int movedTop = dock()->geometry().top();

    const auto place = [this](int position) {
        GetGenData()->NoteEditor.View.StavePosition = uint8_t(position);
        editor->ApplyViewOptions(true); // as the options dialog does after OK
    };
    const auto options = [this](bool ok) {
        TNEOptions& form = NEOptionsForm();
        QTimer::singleShot(0, &form, [arranged = ArrangeModal("TNEOptions"), &form, ok] {
            (ok ? form.OKBtn : form.CancelBtn)->click();
        });
        EXPECT_EQ(ExecuteNEOptionsDialog(editor.get(), 0), ok ? 1 : 2);
    };
    const auto staff = [this] { editor->GetActionBinder().Action("doShowStave")->trigger(); };
    const struct {
        const char* Road;
        std::function<void()> Go;
        int Top; // a new window has the stave over it again
    } roads[] = {
        {"down and floating again", [&] { place(0), place(2); }, movedTop},
        {"above and floating again", [&] { place(1), place(2); }, movedTop},
        {"options OK", [&] { options(true); }, movedTop},
        {"options Cancel", [&] { options(false); }, movedTop},
        {"Staff off and on", [&] { staff(), staff(); }, movedTop},
        {"a new editor window", [&] { editor.reset(), Open(2); }, placedTop},
        {"a new window the workspace shows", [&] { InitializeHidden = true, editor.reset(), Open(2); }, placedTop},
    };
    for (const auto& road : roads)
        for (int time = 1; time <= 3; ++time) {
            road.Go();
            QApplication::processEvents();
            ASSERT_FALSE(dock()->isHidden()) << road.Road << " " << time;
            EXPECT_EQ(dock()->widget()->height(), stored) << road.Road << " " << time;
            EXPECT_EQ(dock()->geometry().top(), road.Top) << road.Road << " " << time;
        }
}

TEST_F(StaveWindow, NotesAppearRightOfTheHeaderInTheNoteColour)
{
    Open(0);
    const QImage image = StaveImage();
    const TNEStave& stave = editor->GetStave();
    ASSERT_GT(stave.LeftMargin, 0);
    const QRgb note =
        QColor(GetNEColorScheme()->StaveColors.Note & 0xFF, (GetNEColorScheme()->StaveColors.Note >> 8) & 0xFF,
               (GetNEColorScheme()->StaveColors.Note >> 16) & 0xFF)
            .rgb();
    // The chord's heads at the x of 1 s, E on the bottom line of the treble staff.
    const int x = stave.XOfTime(22050);
    const int y = stave.Y(stave.UnitOfPosition(stTreble, 0));
    int hits = 0;
    for (int dx = 0; dx < 12; ++dx)
        for (int dy = -3; dy <= 3; ++dy)
            hits += image.pixel(x + dx, y + dy) == note ? 1 : 0;
    EXPECT_GT(hits, 10);
    // One chord group for E and F#, the lone F natural with a natural sign.
    const auto& groups = stave.Units.Groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.begin()->second->Members.size(), 2u);
    EXPECT_EQ(std::next(groups.begin())->second->Members[0]->Accidental, sgNatural);
}

// Above and below the piano roll the stave's time axis is the piano roll's at every zoom and with
// the widest key signature: a chord stands under its notes. Notes at the start of the piece, which
// the header would hide, are drawn over it. In the floating panel notes start right of the header.
TEST_F(StaveWindow, TheTimeAxisIsThePianoRollsAndTheFirstNotesStayInSight)
{
    for (int key : {0, 7}) {
        for (int position : {0, 1, 2}) {
            Key = key;
            Open(position, true, true);
            editor->resize(1000, 1000); // room for the treble staff at every zoom
            QApplication::processEvents();
            TNEStavePanel* panel = editor->GetStavePanel();
            const TNEStave& stave = editor->GetStave();
            for (int zoom = 1; zoom <= 4; ++zoom) {
                SCOPED_TRACE(testing::Message() << "key " << key << " position " << position << " zoom " << zoom);
                if (zoom > 1)
                    panel->ZoomIn();
                ASSERT_EQ(stave.GetZoom(), zoom);
                QApplication::processEvents();
                panel->StaveScrollBarY->setValue(0); // the treble staff in sight
                const QImage image = StaveImage();
                if (position == 2) {
                    EXPECT_EQ(stave.XOfTime(0), stave.LeftMargin);
                } else {
                    // The chord at 1 s: the same x in the window for the stave and the piano roll.
                    const QPoint onStave = panel->StavePaintBox->mapTo(editor.get(), QPoint(stave.XOfTime(22050), 0));
                    const QPoint onRoll =
                        editor->MainPaintBox->mapTo(editor.get(), QPoint(editor->GetGeometry().XOfTime(22050), 0));
                    EXPECT_EQ(onStave.x(), onRoll.x());
                    EXPECT_EQ(stave.XOfTime(0), stave.XOrigin);
                }
                if (key == 7 && zoom == 4 && position != 2) {
                    EXPECT_LT(stave.XOfTime(0), stave.LeftMargin); // the header is wider than the piano keys
                }
                // G, the first note, on the second treble line.
                EXPECT_GT(NoteHits(image, 0, 2, zoom), 10 * zoom);
            }
            editor.reset();
        }
    }
}

// Zooming the stave makes its panel taller, so that the whole stave shows, as long as the piano
// roll keeps a third of the height; beyond that the stave scrolls to every line. Reset shrinks it.
TEST_F(StaveWindow, ZoomingGrowsThePanelOrLetsItScroll)
{
    for (int position : {0, 1}) {
        SCOPED_TRACE(position);
        Open(position);
        editor->resize(1000, 900);
        QApplication::processEvents();
        TNEStavePanel* panel = editor->GetStavePanel();
        const TNEStave& stave = editor->GetStave();
        panel->ZoomIn();
        QApplication::processEvents();
        EXPECT_GE(panel->StavePaintBox->height(), 2 * TNEStave::TotalHeight);
        EXPECT_FALSE(panel->StaveScrollBarY->isEnabled());
        EXPECT_EQ(stave.VerticalScroll, 0);
        panel->ZoomIn();
        panel->ZoomIn();
        QApplication::processEvents();
        const int height = panel->StavePaintBox->height();
        EXPECT_GT(height, 2 * TNEStave::TotalHeight);
        EXPECT_GE(editor->MainPaintBox->height(), height / 3);
        ASSERT_TRUE(panel->StaveScrollBarY->isEnabled());
        panel->StaveScrollBarY->setValue(panel->StaveScrollBarY->maximum());
        EXPECT_GE(stave.VerticalScroll * 4 + height, 4 * TNEStave::TotalHeight - 4); // the bottom is reached
        panel->ZoomReset();
        QApplication::processEvents();
        EXPECT_LE(panel->StavePaintBox->height(), TNEStave::TotalHeight + 2);
        editor.reset();
    }
}

// Above the piano roll, as below it, the stave's panel is resized with the splitter between them.
TEST_F(StaveWindow, TheSplitterResizesTheStaveAboveThePianoRoll)
{
    Open(1);
    auto* splitter = editor->findChild<QSplitter*>(QStringLiteral("MainStaveSplitter"));
    ASSERT_NE(splitter, nullptr);
    const int index = splitter->indexOf(editor->StaveTopPanel);
    ASSERT_GE(index, 0);
    QSplitterHandle* handle = splitter->handle(index + 1);
    ASSERT_TRUE(handle && handle->isVisible());
    const int before = editor->StaveTopPanel->height();
    const QPoint from(handle->width() / 2, handle->height() / 2);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(0, 60), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPoint(0, 60), Qt::NoButton);
    QApplication::processEvents();
    EXPECT_NEAR(editor->StaveTopPanel->height(), before + 60, 2);
}

TEST_F(StaveWindow, ZoomThreeDrawsThreePixelLines)
{
    Open(0);
    TNEStavePanel* panel = editor->GetStavePanel();
    panel->ZoomIn();
    panel->ZoomIn();
    ASSERT_EQ(editor->GetStave().GetZoom(), 3);
    EXPECT_EQ(editor->GetStave().FontPixelHeight(), 93);
    EXPECT_FALSE(panel->StaveVerticalZoomInMenuItem->isEnabled() && editor->GetStave().GetZoom() == 4);
    EXPECT_TRUE(panel->StaveVerticalZoomOutMenuItem->isEnabled());
    const QImage image = StaveImage();
    const TNEStave& stave = editor->GetStave();
    const int column = image.width() - 30;
    int checked = 0;
    for (const auto& staff : stave.Staves) {
        for (int line = 0; line < 5; ++line) {
            const int y = stave.Y(staff.Base - 6 * line);
            if (y - 3 < 0 || y + 4 >= image.height())
                continue;
            int dark = 0;
            for (int dy = -3; dy <= 4; ++dy)
                dark += qGray(image.pixel(column, y + dy)) < 200 ? 1 : 0;
            EXPECT_EQ(dark, 3) << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
    panel->ZoomReset();
    EXPECT_EQ(editor->GetStave().GetZoom(), 1);
    EXPECT_FALSE(panel->StaveVerticalZoomResetMenuItem->isEnabled());
}

// Playback follows the play position with a page jump. A chord just beyond the stave's right edge
// was grouped by the paint before the jump but not laid out; after the jump it is the only chord
// in view and must still be drawn, with the play line before it.
TEST_F(StaveWindow, AChordReachedByFollowingThePlayPositionIsDrawn)
{
    Open(0);
    const TNECurrentState& state = editor->GetState();
    const int width = editor->GetStavePanel()->StavePaintBox->width();
    StaveImage();
    const int64_t viewEnd = int64_t(state.ViewStart) + int64_t(editor->GetStave().SamplesPerPixel * width);
    const uint32_t chord = uint32_t(viewEnd + 2 * editor->GetStave().GetLayoutWindow());
    editor.reset();

    zarn::test::TMidiTestEnvironment midi;
    Open(0, true, false, chord);
    StaveImage();
    TNoteArray notes;
    document->Notes->GetAllNotes(notes);
    const TOnStaveGroup* group = notes.back()->StaveGroup;
    ASSERT_NE(group, nullptr); // grouped in the margin beyond the right edge
    ASSERT_FALSE(group->LaidOut);
    ASSERT_FALSE(editor->GetGeometry().IsTimeVisible(chord));

    editor->SetPlayMode(TNEPlayback::pmMIDI);
    ASSERT_TRUE(editor->SetPlayState(1));
    // The play position a little before the chord, beyond the right edge: the view jumps.
    const int64_t ms = (int64_t(chord) - editor->GetStave().GetLayoutWindow() / 2) * 1000 / 22050;
    GetZarnMidiOut().Seek(TWindowRef(editor.get()), ms + GetGenData()->MIDILatency);
    editor->GetPlayback().PositionTimerTick();
    ASSERT_TRUE(editor->GetGeometry().IsTimeVisible(chord));
    const int32_t position = editor->GetPlayback().GetPlayPosition();
    const QImage image = StaveImage();
    EXPECT_TRUE(group->LaidOut);
    EXPECT_GT(NoteHits(image, chord, 0), 10); // E on the bottom line
    EXPECT_GT(NoteHits(image, chord, 2), 10); // G on the second
    // The stave shows the play line where the piano roll does, and none once playback stops.
    const TNEStave& stave = editor->GetStave();
    const auto line = stave.Colours.PlayPosition;
    const QRgb red = QColor(line & 0xFF, (line >> 8) & 0xFF, (line >> 16) & 0xFF).rgb();
    const int x = stave.XOfTime(position);
    EXPECT_EQ(image.pixel(x, image.height() / 2), red);
    EXPECT_EQ(image.pixel(x + 1, image.height() / 2), red);
    editor->SetPlayState(7);
    QApplication::processEvents();
    EXPECT_NE(StaveImage().pixel(x, image.height() / 2), red);
}

TEST_F(StaveWindow, DeletingNotesWhileTheStaveHoldsThemLeavesNoLink)
{
    Open(0);
    StaveImage(); // lays out
    TNoteArray all;
    document->Notes->GetAllNotes(all);
    ASSERT_NE(all[0]->StaveGroup, nullptr);
    all[0]->Delete();
    EXPECT_TRUE(editor->GetStave().Units.CheckConsistency());
    document->Notes->Clear();
    EXPECT_TRUE(editor->GetStave().Units.Groups().empty());
    StaveImage();
}

} // namespace
