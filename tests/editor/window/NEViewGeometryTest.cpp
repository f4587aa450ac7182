// The note editor's view geometry: conversions, scroll-bar layout, zoom limits, scrolling, the note
// and note edge under the mouse, cursor kinds, auto-scroll, repaint coalescing and length changes.
#include "editor/window/NEViewGeometry.h"
#include "../model/NEFakeView.h"
#include "model/GSData.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class TFakeHost : public INEGeometryHost {
public:
    TNEToolState Tool;
    bool BarHit = false;
    int SyncRepaints = 0, Invalidations = 0, Rebuilds = 0, ScrollBarUpdates = 0, Scrubs = 0, Reapplied = 0;
    int TimerInterval = -1, KindChanges = 0, LastKind = -1, StaveRefreshes = 0, LengthChanges = 0;

    void ApplyScrollBars(const TNEScrollBarModel&, const TNEScrollBarModel&) override { ++ScrollBarUpdates; }
    void RebuildBackground(int32_t, int32_t) override { ++Rebuilds; }
    TNEToolState GetToolState() override { return Tool; }
    bool FindBarAt(int32_t) override { return BarHit; }
    void ReapplyDrag() override { ++Reapplied; }
    void PlayToolScrub(int32_t) override { ++Scrubs; }
    void SetCursorKind(int kind) override { ++KindChanges, LastKind = kind; }
    void SetAutoScrollTimer(int interval) override { TimerInterval = interval; }
    void Repaint(bool synchronous) override { ++(synchronous ? SyncRepaints : Invalidations); }
    void DocumentLengthChanged(bool) override { ++LengthChanges; }
    void RefreshStave() override { ++StaveRefreshes; }
};

// A document of 60 s without spectral data in a paint box of 800 x 400 pixels: 220 samples per
// column, 4 pixels per column, 84 rows of 8 pixels (672 pixels: the rows scroll).
class Geometry : public ::testing::Test, public TEditorFixture {
protected:
    TFakeHost Host;
    TNEViewGeometry Geo{*Model, &Host};

    Geometry()
    {
        Document->TotalLength = 60 * 22050;
        State().SetDocument(Document);
        Geo.SetPaintBoxSize(800, 400);
        Geo.Initialize(Document.Get());
        Geo.Relayout();
    }
    TNote* AddNote(uint32_t begin, uint32_t end, uint8_t key)
    {
        TNote* note = Notes().AddNote(begin, end, key, 0, 0, 1, 1);
        Geo.UpdateVisibleNotes();
        return note;
    }
    void Cursor(int32_t x, int32_t y) { View.X = x, View.Y = y; }
};

TEST_F(Geometry, ADocumentWithoutSpectralDataShows84RowsAt220SamplesPerColumn)
{
    EXPECT_EQ(State().LowestKey, 0);
    EXPECT_EQ(State().KeyCount, 84);
    EXPECT_DOUBLE_EQ(State().SamplesPerColumn, 220.0);
    EXPECT_EQ(State().PixelsPerColumn, 4);
    EXPECT_EQ(State().RowHeight, 8);

    auto gs = TPtr<TGSData>::New();
    gs->Matrix = MakeHSpectralMatrix();
    gs->Matrix->Resize(12, 60, 441.0, 100, 1);
    Document->GSData = gs;
    Geo.Initialize(Document.Get());
    EXPECT_EQ(State().LowestKey, 12);
    EXPECT_EQ(State().KeyCount, 60);
    EXPECT_DOUBLE_EQ(State().SamplesPerColumn, 441.0);
}

TEST_F(Geometry, ConversionsFollowTheScrollPositions)
{
    // 220 samples per 4 pixels: 55 samples a pixel.
    struct Case {
        int32_t scrollX, scrollY;
        int64_t time;
        int32_t x;
        int32_t y, key, rowTop;
    } cases[] = {
        {0, 0, 2200, 40, 0, 83, 0},          {0, 0, 0, 0, 7, 83, 0},
        {0, 0, 2145, 39, 8, 82, 8},          {10, 16, 2200 + 2200, 40, 0, 81, 0},
        {10, 16, 2200, 0, 671 - 16, 0, 648}, {100, 272, 22000, 0, 399, 0, 392},
    };
    for (const Case& c : cases) {
        Geo.ScrollBarXChanged(c.scrollX);
        Geo.ScrollBarYChanged(c.scrollY);
        EXPECT_EQ(State().ViewStart, int32_t(c.scrollX * 220)) << c.time;
        EXPECT_EQ(State().VerticalOffset, c.scrollY) << c.time;
        EXPECT_EQ(Geo.XOfTime(c.time), c.x) << c.time;
        EXPECT_EQ(Geo.TimeOfX(c.x), c.time) << c.time;
        EXPECT_EQ(Geo.KeyOfY(c.y), c.key) << c.y;
        EXPECT_EQ(Geo.RowTopOfKey(c.key), c.rowTop) << c.key;
    }
}

TEST_F(Geometry, LayoutSetsUpBothScrollBars)
{
    // 1323000 / 220 = 6013.6: 6014 columns; 800 / 4 = 200 columns shown, page 201.
    const TNEScrollBarModel& x = Geo.ScrollBarX();
    EXPECT_TRUE(x.Enabled);
    EXPECT_TRUE(State().HScrollEnabled);
    EXPECT_EQ(x.Maximum, 6013);
    EXPECT_EQ(x.PageSize, 201);
    EXPECT_EQ(x.LargeChange, 150);
    EXPECT_EQ(x.SmallChange, 13);
    EXPECT_EQ(x.MaxPosition(), 6014 - 201);
    const TNEScrollBarModel& y = Geo.ScrollBarY();
    EXPECT_TRUE(y.Enabled);
    EXPECT_EQ(y.Maximum, 672);
    EXPECT_EQ(y.PageSize, 400);
    EXPECT_EQ(y.LargeChange, 300);
    EXPECT_EQ(y.SmallChange, 26);
    EXPECT_EQ(Host.ScrollBarUpdates, 1);

    Geo.ScrollBarXChanged(1000000); // beyond the end: clamped
    EXPECT_EQ(x.Position, 6014 - 201);
    EXPECT_EQ(State().ViewStart, (6014 - 201) * 220);

    // The position survives a resize while scrolling stays active, clamped to the new range.
    Geo.SetPaintBoxSize(1600, 400);
    Geo.Relayout();
    EXPECT_EQ(x.Position, 6014 - 401);
}

TEST_F(Geometry, AWholeDocumentInViewDisablesScrollingAndEndsTheNoteArea)
{
    Geo.SetPaintBoxSize(800, 700);
    Geo.SetTotalLength(22050); // 100.2 columns: 400 pixels
    EXPECT_FALSE(Geo.ScrollBarX().Enabled);
    EXPECT_FALSE(Geo.ScrollBarY().Enabled);
    EXPECT_EQ(State().ViewStart, 0);
    EXPECT_EQ(Geo.DrawnWidth(), 400);
    EXPECT_EQ(Geo.DrawnHeight(), 672);
    EXPECT_TRUE(Geo.IsInNoteArea(399, 671));
    EXPECT_FALSE(Geo.IsInNoteArea(400, 10));
    EXPECT_FALSE(Geo.IsInNoteArea(10, 672));
    Cursor(500, 10);
    EXPECT_EQ(Geo.UpdateCursor(), ckOutside);
    Cursor(100, 10);
    EXPECT_EQ(Geo.UpdateCursor(), ckEmpty);
    EXPECT_EQ(Host.KindChanges, 2);
    Geo.UpdateCursor();
    EXPECT_EQ(Host.KindChanges, 2); // the same kind is not handed on again
}

TEST_F(Geometry, VisibilityOfTimesKeysAndNotes)
{
    Geo.ScrollBarXChanged(100); // view start 22000, 44000 samples wide
    Geo.ScrollBarYChanged(100); // rows from key 71 (top, partly) to key 21 (bottom, partly)
    EXPECT_FALSE(Geo.IsTimeVisible(21999));
    EXPECT_TRUE(Geo.IsTimeVisible(22000));
    EXPECT_TRUE(Geo.IsTimeVisible(22000 + 43999));
    EXPECT_FALSE(Geo.IsTimeVisible(22000 + 44000));
    EXPECT_TRUE(Geo.IsKeyVisible(71));
    EXPECT_FALSE(Geo.IsKeyVisible(72));
    EXPECT_TRUE(Geo.IsKeyVisible(21));
    EXPECT_FALSE(Geo.IsKeyVisible(20)); // row top 404: below the view

    EXPECT_TRUE(Geo.IsNoteVisible(nullptr));
    TNote* note = AddNote(10000, 40000, 40); // middle 25000
    EXPECT_TRUE(Geo.IsNoteVisible(note));
    TNote* early = AddNote(0, 40000, 40); // middle 20000
    EXPECT_FALSE(Geo.IsNoteVisible(early));
    EXPECT_TRUE(Geo.IsNoteInTimeView(early));
    early->SetFlag(TNoteFlags::fVisible, false);
    EXPECT_FALSE(Geo.IsNoteInTimeView(early));
}

TEST_F(Geometry, ScrollToTimeCentresOnlyTimesOutOfView)
{
    Geo.ScrollToTime(30000); // visible: nothing moves
    EXPECT_EQ(State().ViewStart, 0);
    // w = 800 x 55 = 44000 samples; position trunc((220000 - 22000) / 220) = 900.
    Geo.ScrollToTime(220000);
    EXPECT_EQ(Geo.ScrollBarX().Position, 900);
    EXPECT_EQ(State().ViewStart, 198000);
    Geo.SetViewStart(22050);
    EXPECT_EQ(Geo.ScrollBarX().Position, 100);
    EXPECT_EQ(State().ViewStart, 22000);

    // CenterOn moves only when something is out of view; the rows follow the key.
    Geo.CenterOn(30000, 60);
    EXPECT_EQ(Geo.ScrollBarY().Position, 0);
    Geo.CenterOn(30000, 30); // row top (83 - 30) x 8 = 424, less half the view
    EXPECT_EQ(Geo.ScrollBarY().Position, 424 - 200);
    Geo.CenterOn(30000, 0); // clamped to the last position
    EXPECT_EQ(Geo.ScrollBarY().Position, 672 - 400);
}

TEST_F(Geometry, ZoomStepsKeepTheirLimits)
{
    struct Case {
        int32_t ppc, row;
        bool canIn, canOut;
    } cases[] = {
        {32, 32, false, true}, {32, 16, true, true}, {1, 2, true, false}, {1, 4, true, true}, {4, 8, true, true},
    };
    for (const Case& c : cases) {
        State().PixelsPerColumn = c.ppc;
        State().RowHeight = c.row;
        EXPECT_EQ(Geo.CanZoomIn(false), c.canIn) << c.ppc << "/" << c.row;
        EXPECT_EQ(Geo.CanZoomOut(false), c.canOut) << c.ppc << "/" << c.row;
        EXPECT_FALSE(Geo.CanZoomIn(true));
        EXPECT_FALSE(Geo.CanZoomOut(true));
    }

    State().PixelsPerColumn = 32;
    State().RowHeight = 16;
    Geo.ZoomIn(); // only the rows grow
    EXPECT_EQ(State().PixelsPerColumn, 32);
    EXPECT_EQ(State().RowHeight, 32);
    Geo.ZoomIn();
    EXPECT_EQ(State().RowHeight, 32);

    State().PixelsPerColumn = 1;
    State().RowHeight = 4;
    Geo.ZoomOut(); // only the rows shrink
    EXPECT_EQ(State().PixelsPerColumn, 1);
    EXPECT_EQ(State().RowHeight, 2);
    Geo.ZoomOut();
    EXPECT_EQ(State().RowHeight, 2);

    Geo.ZoomNormal();
    EXPECT_EQ(State().PixelsPerColumn, 4);
    EXPECT_EQ(State().RowHeight, 8);
}

TEST_F(Geometry, HorizontalZoomKeepsTheCentreColumn)
{
    Geo.ScrollBarXChanged(1000); // page 201: centre column about 1100
    Geo.ZoomXIn();               // 8 pixels: page 101, position 1000 + 201 / 4
    EXPECT_EQ(State().PixelsPerColumn, 8);
    EXPECT_EQ(Geo.ScrollBarX().PageSize, 101);
    EXPECT_EQ(Geo.ScrollBarX().Position, 1050);
    Geo.ZoomXOut(); // back to 4 pixels: 1050 - 101 / 2
    EXPECT_EQ(Geo.ScrollBarX().Position, 1000);

    Geo.ScrollBarYChanged(100);
    Geo.ZoomYIn(); // (100 + 400 / 4) x 2
    EXPECT_EQ(State().RowHeight, 16);
    EXPECT_EQ(Geo.ScrollBarY().Position, 400);
    Geo.ZoomYOut(); // (400 - 200) / 2
    EXPECT_EQ(Geo.ScrollBarY().Position, 100);
}

// Default Zoom from any zoom keeps the time and the key at the centre of the view in its centre,
// so the notes that were in view stay in view.
TEST_F(Geometry, DefaultZoomKeepsTheCentreOfTheView)
{
    struct Case {
        int xSteps, ySteps; // > 0 zoom in, < 0 zoom out
    } cases[] = {{3, 2}, {-2, -2}, {2, -1}, {-2, 1}};
    for (const Case& c : cases) {
        Geo.ZoomNormal();
        Geo.ScrollBarXChanged(3000);
        Geo.ScrollBarYChanged(150);
        for (int i = 0; i < std::abs(c.xSteps); ++i)
            c.xSteps > 0 ? Geo.ZoomXIn() : Geo.ZoomXOut();
        for (int i = 0; i < std::abs(c.ySteps); ++i)
            c.ySteps > 0 ? Geo.ZoomYIn() : Geo.ZoomYOut();
        const int64_t time = Geo.TimeOfX(State().ViewWidth / 2);
        const int32_t key = Geo.KeyOfY(State().ViewHeight / 2);
        const bool keysScrolled = State().VScrollEnabled; // else every key was in view
        Geo.ZoomNormal();
        EXPECT_EQ(State().PixelsPerColumn, 4);
        EXPECT_EQ(State().RowHeight, 8);
        EXPECT_NEAR(double(Geo.TimeOfX(State().ViewWidth / 2)), double(time), 2 * 220.0) << c.xSteps;
        if (keysScrolled) {
            EXPECT_NEAR(Geo.KeyOfY(State().ViewHeight / 2), key, 1) << c.ySteps;
        }
    }
}

TEST_F(Geometry, OverlappingNotesPreferTheSelectedThenTheLaterOne)
{
    TNote* first = AddNote(1100, 5500, 83);
    TNote* second = AddNote(2200, 6600, 83);
    Cursor(60, 3);
    EXPECT_EQ(Geo.FindNoteAt(60, 3), second); // both unselected: the later in the array
    Selection().Add(first);
    EXPECT_EQ(Geo.FindNoteAt(60, 3), first);
    EXPECT_EQ(Geo.FindNoteAt(60, 9), nullptr); // another key
    EXPECT_EQ(Geo.FindNoteAt(200, 3), nullptr);
    first->SetFlag(TNoteFlags::fVisible, false);
    EXPECT_EQ(Geo.FindNoteAt(60, 3), second);
    Cursor(-1, 3); // the cursor, not the point, must be in the note area
    EXPECT_EQ(Geo.FindNoteAt(60, 3), nullptr);
}

TEST_F(Geometry, EdgeGripsFollowTheNoteWidth)
{
    EXPECT_EQ(TNEViewGeometry::GripWidth(40), 10);
    EXPECT_EQ(TNEViewGeometry::GripWidth(100), 10);
    EXPECT_EQ(TNEViewGeometry::GripWidth(20), 5);
    EXPECT_EQ(TNEViewGeometry::GripWidth(8), 2);
    EXPECT_EQ(TNEViewGeometry::GripWidth(7), 1);

    // A note 40 pixels wide from x 100 (5500 .. 7700 samples) on key 83.
    TNote* note = AddNote(5500, 7700, 83);
    struct Case {
        int32_t x;
        int edge;
    } cases[] = {{98, neNone},  {99, neLeft},   {109, neLeft},  {110, neBody},
                 {130, neBody}, {131, neRight}, {140, neRight}, {141, neNone}};
    for (const Case& c : cases)
        EXPECT_EQ(Geo.HitTestNoteEdge(note, c.x, 3), c.edge) << c.x;
    EXPECT_EQ(Geo.HitTestNoteEdge(note, 120, 9), neNone); // another row
    EXPECT_EQ(Geo.HitTestNoteEdge(nullptr, 120, 3), neNone);

    // 7 pixels wide: one-pixel grips.
    TNote* small = AddNote(11000, 11000 + 7 * 55, 82);
    EXPECT_EQ(Geo.HitTestNoteEdge(small, 200, 11), neLeft);
    EXPECT_EQ(Geo.HitTestNoteEdge(small, 201, 11), neBody);
    EXPECT_EQ(Geo.HitTestNoteEdge(small, 207, 11), neRight);
}

TEST_F(Geometry, ANarrowNoteResizesExceptNearTheDocumentEnd)
{
    TNote* narrow = AddNote(5500, 5555, 83); // one pixel at x 100
    EXPECT_EQ(Geo.HitTestNoteEdge(narrow, 101, 3), neRight);
    EXPECT_EQ(Geo.HitTestNoteEdge(narrow, 99, 3), neRight);
    EXPECT_EQ(Geo.HitTestNoteEdge(narrow, 104, 3), neNone);

    const uint32_t end = State().TotalLength;
    Geo.SetViewStart(end - 22000);                               // the document end in view
    TNote* atEnd = AddNote(end - 5 * 55 - 55, end - 5 * 55, 83); // ends 5 pixels before the end
    const int32_t f = Geo.XOfTime(atEnd->GetEnd());
    EXPECT_EQ(Geo.HitTestNoteEdge(atEnd, f, 3), neBody);
    TNote* before = AddNote(end - 6 * 55 - 55, end - 6 * 55, 82); // 6 pixels before: resizes
    EXPECT_EQ(Geo.HitTestNoteEdge(before, Geo.XOfTime(before->GetEnd()), 11), neRight);
}

TEST_F(Geometry, CursorKindsFollowToolsEdgesAndBars)
{
    TNote* note = AddNote(5500, 7700, 83); // x 100 .. 140
    struct Case {
        int tool;
        bool playing, movesNotes, barGrid, barHit;
        int32_t x;
        int kind;
    } cases[] = {
        {mtEdit, false, false, false, false, 100, ckLeftEdge},
        {mtEdit, false, false, false, false, 120, ckBody},
        {mtEdit, false, false, false, false, 140, ckRightEdge},
        {mtNewNote, false, false, false, false, 120, ckBody},
        {mtEdit, false, false, false, false, 300, ckEmpty},
        {mtNewNote, false, false, false, false, 300, ckNewNote},
        {mtEdit, false, false, true, true, 300, ckLeftEdge},
        {mtNewNote, false, false, true, false, 300, ckNewNote},
        {mtRubberBand, false, false, false, false, 120, ckEmpty},
        {mtNoteDrag, false, true, false, false, 120, ckMoving},
        {mtNoteDrag, false, false, false, false, 120, ckEdgeDrag},
        {mtBarDrag, false, false, false, false, 120, ckLeftEdge},
        {mtDelete, false, false, false, false, 120, ckDelete},
        {mtPlayTool, false, false, false, false, 120, ckPlayTool},
        {mtEdit, true, false, false, false, 120, ckPlaying},
        {mtBarDrag, true, false, false, false, 120, ckLeftEdge},
    };
    for (const Case& c : cases) {
        Host.Tool = {c.tool, c.playing, c.movesNotes, c.barGrid};
        Host.BarHit = c.barHit;
        Cursor(c.x, 3);
        EXPECT_EQ(Geo.UpdateCursor(), c.kind) << c.tool << " at " << c.x;
    }
    EXPECT_EQ(State().HitNote, note);

    // A note that is not selected while another is, or several selected notes: no edges.
    Host.Tool = {};
    TNote* other = AddNote(22000, 23100, 80);
    Selection().Add(other);
    Cursor(100, 3);
    EXPECT_EQ(Geo.UpdateCursor(), ckBody);
    Selection().Add(note);
    EXPECT_EQ(Geo.UpdateCursor(), ckBody);
    Selection().Remove(other);
    EXPECT_EQ(Geo.UpdateCursor(), ckLeftEdge);
}

TEST_F(Geometry, AutoScrollSpeedsUpWithTheDistance)
{
    struct Case {
        int32_t x, y;
        int direction, interval;
    } cases[] = {
        {400, 200, asNone, 0},         {800, 200, asRight, 100},       {800 + 237, 200, asRight, 21},
        {800 + 240, 200, asRight, 20}, {800 + 5000, 200, asRight, 20}, {-30, 200, asLeft, 90},
        {400, -3, asUp, 99},           {400, 430, asDown, 90},         {-30, 430, asLeft, 90}, // horizontal wins
    };
    for (const Case& c : cases) {
        Cursor(c.x, c.y);
        EXPECT_EQ(Geo.UpdateAutoScroll(true, true), c.interval) << c.x << "," << c.y;
        EXPECT_EQ(Geo.GetAutoScrollDirection(), c.direction) << c.x << "," << c.y;
        EXPECT_EQ(Host.TimerInterval, c.interval);
    }
    Cursor(400, 430);
    EXPECT_EQ(Geo.UpdateAutoScroll(true, false), 0); // vertical not asked

    Geo.AutoScrollStep(asRight);
    EXPECT_EQ(Geo.ScrollBarX().Position, 13);
    Geo.AutoScrollStep(asDown);
    EXPECT_EQ(Geo.ScrollBarY().Position, 8);
    Geo.AutoScrollStep(asLeft);
    Geo.AutoScrollStep(asUp);
    EXPECT_EQ(Geo.ScrollBarX().Position, 0);
    EXPECT_EQ(Geo.ScrollBarY().Position, 0);
    Geo.StopAutoScroll();
    EXPECT_EQ(Host.TimerInterval, 0);

    // Rows that fit never scroll vertically.
    Geo.SetPaintBoxSize(800, 700);
    Geo.Relayout();
    Cursor(400, 900);
    EXPECT_EQ(Geo.UpdateAutoScroll(true, true), 0);
}

TEST_F(Geometry, RepaintRequestsAreCoalescedUntilTheTimerTick)
{
    Geo.FlushRepaint(); // the layout asked for one invalidate
    EXPECT_EQ(Host.Invalidations, 1);
    Geo.FlushRepaint();
    EXPECT_EQ(Host.Invalidations, 1); // nothing pending: nothing done

    for (int i = 0; i < 5; ++i) {
        Geo.RequestInvalidate();
        Geo.RequestRepaint();
    }
    const int kinds = Host.KindChanges;
    Cursor(-5, -5);
    Geo.FlushRepaint();
    EXPECT_EQ(Host.SyncRepaints, 1); // a repaint beats an invalidate
    EXPECT_EQ(Host.Invalidations, 1);
    EXPECT_FALSE(Geo.IsRepaintPending());
    EXPECT_FALSE(Geo.IsInvalidatePending());
    EXPECT_EQ(Host.KindChanges, kinds + 1); // the cursor was updated
    EXPECT_EQ(Host.LastKind, ckOutside);

    Geo.ScrollBarXChanged(20); // a scroll bar change relayouts and asks for a repaint
    Geo.FlushRepaint();
    EXPECT_EQ(Host.SyncRepaints, 2);
}

TEST_F(Geometry, ShorteningEmptiesUndoAndLengtheningKeepsIt)
{
    Model->BarProcessor.InsertDefaultBars();
    Notes().AddNote(1000, 2000, 40, 0, 0, 1, 1);
    ASSERT_TRUE(Model->BarProcessor.CanUndo() || Model->UndoManager.CanUndo());
    TNote* note = Notes().AddNote(3000, 4000, 41, 0, 0, 1, 1);
    Selection().Add(note);
    Document->Saved = true;

    Geo.SetTotalLength(90 * 22050);
    EXPECT_TRUE(Model->BarProcessor.CanUndo() || Model->UndoManager.CanUndo());
    EXPECT_EQ(State().TotalLength, 90u * 22050);
    EXPECT_EQ(Document->TotalLength, 90u * 22050);
    EXPECT_EQ(Geo.ScrollBarX().Maximum, 9021 - 1); // ceil(1984500 / 220) - 1
    EXPECT_EQ(Selection().GetCount(), 0u);
    EXPECT_FALSE(Document->Saved);
    EXPECT_EQ(Host.StaveRefreshes, 1);

    // A note beyond the new end, selected and under the mouse, goes with the cut: nothing keeps it.
    TNote* cut = Notes().AddNote(40 * 22050, 41 * 22050, 50, 0, 0, 1, 1);
    Geo.SetViewStart(40 * 22050);
    Geo.UpdateVisibleNotes();
    Selection().Add(cut);
    State().HitNote = cut;
    Geo.SetTotalLength(30 * 22050);
    EXPECT_EQ(State().HitNote, nullptr);
    EXPECT_EQ(Selection().GetCount(), 0u);
    EXPECT_EQ(Notes().GetNoteCount(), 2u);
    for (const TNote* note : State().VisibleNotes)
        EXPECT_LT(note->GetEnd(), 30u * 22050);
    EXPECT_FALSE(Model->BarProcessor.CanUndo());
    EXPECT_FALSE(Model->UndoManager.CanUndo());
    EXPECT_FALSE(Model->UndoManager.CanRedo());
    EXPECT_EQ(Document->TotalLength, 30u * 22050);
    EXPECT_EQ(Host.LengthChanges, 2);
}

TEST_F(Geometry, TheEndArrowAndTheWheelExtendThePieceNearItsEnd)
{
    EXPECT_FALSE(Geo.ScrollXEndArrow()); // at the start: nothing grows
    Geo.WheelScroll(false, 120);         // a notch: a tenth of the page of 201
    EXPECT_EQ(Geo.ScrollBarX().Position, 20);
    Geo.WheelScroll(true, 240); // forward goes up the keys, as over the scroll bar
    EXPECT_EQ(Geo.ScrollBarY().Position, 0);
    Geo.WheelScroll(true, -120);
    EXPECT_EQ(Geo.ScrollBarY().Position, 40);

    Geo.SetViewStart(State().TotalLength);
    EXPECT_TRUE(Geo.IsViewNearEnd());
    const uint32_t before = State().TotalLength;
    EXPECT_TRUE(Geo.ScrollXEndArrow());
    EXPECT_EQ(State().TotalLength, before + 22050);
    EXPECT_EQ(Document->TotalLength, before + 22050);
    EXPECT_EQ(Geo.ScrollBarX().Position, Geo.ScrollBarX().MaxPosition());
    EXPECT_TRUE(Geo.IsTimeVisible(before + 22050 - 300)); // the last, partial column lies beyond the page
    EXPECT_TRUE(Geo.ScrollXEndArrow());                   // holding the arrow keeps extending
    EXPECT_EQ(State().TotalLength, before + 44100);
}

TEST_F(Geometry, RelayoutRebuildsTheBackgroundOnlyWhenTheColumnsMove)
{
    const int rebuilds = Host.Rebuilds;
    Geo.Relayout();
    EXPECT_EQ(Host.Rebuilds, rebuilds);
    int32_t first = 0, count = 0;
    Geo.GetVisibleColumns(first, count);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 202);
    Geo.ScrollBarXChanged(5);
    EXPECT_EQ(Host.Rebuilds, rebuilds + 1);
    EXPECT_EQ(Geo.BuiltFirstColumn(), 5);

    // During a drag the pending operation is applied again; with the play tool the layout scrubs.
    Host.Tool.Tool = mtNoteDrag;
    Geo.Relayout();
    EXPECT_EQ(Host.Reapplied, 1);
    Host.Tool.Tool = mtPlayTool;
    Geo.Relayout();
    EXPECT_EQ(Host.Scrubs, 1);
    State().UndoFocused = true;
    Geo.Relayout();
    EXPECT_FALSE(State().UndoFocused);
}

TEST_F(Geometry, TheNoteMapNeverDividesByZero)
{
    // 1323000 samples over 600 map pixels: 2205 samples a pixel; 84 keys over 84 pixels.
    EXPECT_EQ(Geo.MapSamplesPerPixel(600), 2205u);
    EXPECT_EQ(Geo.MapXOfTime(22050, 600), 10);
    EXPECT_EQ(Geo.TimeOfMapX(10, 600), 22050u);
    EXPECT_EQ(Geo.MapYOfKey(83, 84), 0);
    EXPECT_EQ(Geo.MapYOfKey(0, 84), 83);
    EXPECT_EQ(Geo.KeyOfMapY(0, 84), 84);
    EXPECT_EQ(Geo.KeyOfMapY(84, 84), 0);
    const TNEMapRect r = Geo.ViewRectToPositionBar(0, 0, 800, 400, 600, 84);
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Right, 44000 / 2205);
    EXPECT_EQ(r.Top, 0);
    EXPECT_EQ(r.Bottom, 84 - 33 - 1); // key 33 at y 400

    State().TotalLength = 100; // shorter than the map is wide
    EXPECT_EQ(Geo.MapSamplesPerPixel(600), 1u);
    EXPECT_EQ(Geo.MapXOfTime(50, 600), 50);
    EXPECT_EQ(Geo.MapSamplesPerPixel(0), 100u);
}

TEST_F(Geometry, NothingIsLaidOutBeforeInitialisation)
{
    TNEViewGeometry fresh(*Model, nullptr);
    fresh.Relayout(); // no host, not initialised: nothing happens, nothing crashes
    EXPECT_FALSE(fresh.ScrollBarX().Enabled);
    EXPECT_EQ(fresh.XOfTime(1000), Geo.XOfTime(1000));
    fresh.FlushRepaint();
    fresh.RequestRepaint();
    fresh.FlushRepaint();
}

// A window whose scroll bars report every change back, as Qt's valueChanged does.
class TEchoingHost : public INEGeometryHost {
public:
    TNEViewGeometry* Geo = nullptr;
    int Applied = 0;
    void ApplyScrollBars(const TNEScrollBarModel& x, const TNEScrollBarModel& y) override
    {
        ++Applied;
        Geo->ScrollBarXChanged(x.Position);
        Geo->ScrollBarYChanged(y.Position);
    }
};

TEST_F(Geometry, ScrollBarsSetUpByALayoutDoNotStartAnother)
{
    TEchoingHost echo;
    echo.Geo = &Geo;
    Geo.SetHost(&echo);
    Geo.ScrollBarXChanged(50);
    EXPECT_EQ(echo.Applied, 1); // one layout, not a cascade
    EXPECT_EQ(Geo.ScrollBarX().Position, 50);
    EXPECT_EQ(State().ViewStart, 50 * 220);
    EXPECT_TRUE(Geo.IsRepaintPending());
    Geo.ZoomIn();
    EXPECT_EQ(echo.Applied, 2); // both zoom steps, one layout
    Geo.SetHost(nullptr);
    Geo.Relayout(); // without a window nothing is called
}

TEST(ScrollBarModel, SetupReplacesSmallValuesAndKeepsThePositionInRange)
{
    TNEScrollBarModel bar;
    bar.Setup(100, 10, 7, 0);
    EXPECT_EQ(bar.SmallChange, 1);
    EXPECT_EQ(bar.MaxPosition(), 91);
    EXPECT_TRUE(bar.SetPosition(95));
    EXPECT_EQ(bar.Position, 91);
    EXPECT_FALSE(bar.SetPosition(91));
    bar.Setup(50, 10, 7, 1);
    EXPECT_EQ(bar.Position, 41);
    bar.Setup(-5, -5, 0, 0);
    EXPECT_EQ(bar.Maximum, 1);
    EXPECT_EQ(bar.PageSize, 1);
    EXPECT_EQ(bar.Position, 1);
    EXPECT_TRUE(bar.SetPosition(-20));
    EXPECT_EQ(bar.Position, 0);
}

} // namespace
