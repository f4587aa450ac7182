// The note-editor window's view geometry, without widgets: how document time (samples at 22050 per
// second) maps to pixel columns and band indices to pixel rows, the two scroll bars as plain models
// (maximum, page, position), zoom, scrolling and centring, the note and note edge under the mouse,
// the cursor kind, auto-scroll while dragging beyond the view, repaint coalescing and changing the
// document length.
//
// The geometry fields themselves live in the editor state (TNECurrentState: view start, total length,
// view size, pixels per column, samples per column, lowest key, key count, row height, vertical
// offset, cursor, hit note, visible notes), which the edit operations read as well. TNEViewGeometry
// keeps what only the window needs (scroll-bar models, cursor kind, auto-scroll direction, pending
// repaint flags, relayout lock, the columns of the built background) and reaches the widgets through
// INEGeometryHost. Everything runs on the window's thread.
//
// Conversions truncate toward zero and saturate at the 32-bit range, so extreme inputs never
// overflow. Before Initialize the layout does nothing; before the first Relayout the conversions
// use the state's start values (never dividing by zero).
#pragma once

#include <cstdint>

class TNote;
class TNEData;
class TNEEditorModel;
class TNECurrentState;

// One scroll bar. Position runs from 0 to MaxPosition() = Maximum - PageSize + 1, as with the
// system scroll bars; a Qt scroll bar shows it with SetupScrollBar (foundation/ui/Drawing.h) and
// setValue(Position).
struct TNEScrollBarModel {
    int32_t Maximum = 1;
    int32_t PageSize = 1;
    int32_t LargeChange = 1;
    int32_t SmallChange = 1;
    int32_t Position = 0;
    bool Enabled = false;

    // The shared set-up rule: page size and both changes first go to 1, then each value is set,
    // with any value below 2 replaced by 1. The position is kept within the new range.
    void Setup(int32_t maximum, int32_t pageSize, int32_t largeChange, int32_t smallChange);
    int32_t MaxPosition() const;
    // Clamped to 0 .. MaxPosition(); true when the position changed.
    bool SetPosition(int64_t position);
};

// The mouse cursor shown over the notes. A window maps the kinds to its platform cursors:
// 0 and 8 forbidden, 1 cross, 2, 4 and 6 west-east sizing, 3 and 5 drag, 7 pointing hand,
// 9 arrow, 10 horizontal split.
enum TNECursorKind : int {
    ckOutside = 0,   // outside the note area
    ckEmpty = 1,     // empty area, rubber band, or a note whose edges cannot be edited
    ckLeftEdge = 2,  // left edge of a note, or a bar line
    ckBody = 3,      // body of a note
    ckRightEdge = 4, // right edge of a note
    ckMoving = 5,    // notes being moved
    ckEdgeDrag = 6,  // note edge or bar line being dragged
    ckDelete = 7,    // delete tool
    ckPlaying = 8,   // playing
    ckNewNote = 9,   // new-note tool over an empty area
    ckPlayTool = 10, // play tool
};

// What HitTestNoteEdge finds.
enum TNENoteEdge : int { neNone = 0, neLeft = 1, neBody = 2, neRight = 3 };

// Auto-scroll directions.
enum TNEAutoScroll : int { asNone = 0, asLeft = 1, asRight = 2, asUp = 3, asDown = 4 };

// The mouse tools and drag states of the window.
enum TNEMouseTool : int {
    mtEdit = 0,
    mtRubberBand = 1,
    mtNoteDrag = 2,
    mtDelete = 3,
    mtNewNote = 4,
    mtBarDrag = 5,
    mtPlayTool = 6,
};

// What the cursor rules need to know of the window's tool and play state.
struct TNEToolState {
    int Tool = mtEdit;
    bool Playing = false;        // the window is playing: cursor kind 8
    bool DragMovesNotes = false; // with mtNoteDrag: moving (kind 5) rather than resizing (kind 6)
    bool BarGridShown = false;   // bar lines are drawn in the note area
};

// A rectangle in Note Map pixels.
struct TNEMapRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// What the geometry asks of its window. Every hook has an empty default, so a test (or a window
// under construction) overrides only what it needs.
class INEGeometryHost {
public:
    virtual ~INEGeometryHost() = default;

    // Shows the two models on the window's scroll bars. Called by Relayout with the relayout lock
    // held, so the scroll bars' change handlers (ScrollBarXChanged/ScrollBarYChanged) stay silent.
    virtual void ApplyScrollBars(const TNEScrollBarModel& x, const TNEScrollBarModel& y) { (void)x, (void)y; }
    // Rebuilds the spectral background for the given visible columns (the visible notes are
    // already rebuilt).
    virtual void RebuildBackground(int32_t firstColumn, int32_t columnCount) { (void)firstColumn, (void)columnCount; }
    virtual TNEToolState GetToolState() { return {}; }
    // The bar hit test at a paint-box x (a bar or beat line within snapping distance).
    virtual bool FindBarAt(int32_t x) { return (void)x, false; }
    // After a layout: while dragging notes or a bar line, apply the pending operation again.
    virtual void ReapplyDrag() {}
    // After a layout with the play tool: scrub at that time.
    virtual void PlayToolScrub(int32_t time) { (void)time; }
    // After every layout: fit the rubber band to the new geometry; move the Note Map's view frame.
    virtual void RefreshSelectionRect() {}
    virtual void MoveNoteMapView() {}
    // The paint box shows a cursor of a new kind.
    virtual void SetCursorKind(int kind) { (void)kind; }
    // Runs the auto-scroll timer at that interval in ms; 0 stops it.
    virtual void SetAutoScrollTimer(int intervalMs) { (void)intervalMs; }
    // Repaints the main, piano and time-line boxes and the stave's top panel: at once (synchronous)
    // or by invalidating them.
    virtual void Repaint(bool synchronous) { (void)synchronous; }
    // The stave's layout must be redone (horizontal zoom).
    virtual void InvalidateStaveLayout() {}
    // SetTotalLength: the document took its new length (the stave regroups, the spectral matrix is
    // taken again); at the end, the stave is refreshed.
    virtual void DocumentLengthChanged(bool shortened) { (void)shortened; }
    virtual void RefreshStave() {}
};

class TNEViewGeometry {
public:
    static constexpr int32_t MinPixelsPerColumn = 1, MaxPixelsPerColumn = 32, DefaultPixelsPerColumn = 4;
    static constexpr int32_t MinRowHeight = 2, MaxRowHeight = 32, DefaultRowHeight = 8;
    static constexpr double DefaultSamplesPerColumn = 220.0; // without spectral data
    static constexpr int32_t DefaultKeyCount = 84;

    // model: the window's editor model (state, selection, undo); host: the window (may be null).
    // Neither is owned; both outlive the geometry.
    TNEViewGeometry(TNEEditorModel& model, INEGeometryHost* host);
    TNEViewGeometry(const TNEViewGeometry&) = delete;
    TNEViewGeometry& operator=(const TNEViewGeometry&) = delete;

    // Null: no window (every hook does nothing).
    void SetHost(INEGeometryHost* host);
    TNECurrentState& State() const;

    // ---- set-up -------------------------------------------------------------------------------
    // Takes the time and key scale of the document: the spectral matrix's frame step, first band and
    // band count, else 220.0 samples per column, band 0 and 84 keys; the total length; 4 pixels per
    // column and row height 8. Marks the window initialised; the caller then calls Relayout.
    void Initialize(const TNEData* document);
    // The same with explicit values (samples per column > 0, key count >= 1; others are corrected).
    void Initialize(double samplesPerColumn, int32_t lowestKey, int32_t keyCount, uint32_t totalLength);
    bool IsInitialized() const { return Initialized; }
    // The size of the main paint box; Relayout takes it over.
    void SetPaintBoxSize(int32_t width, int32_t height);

    // ---- conversions (the view's pixels, y counted from the top of the paint box) ---------------
    int32_t XOfTime(int64_t time) const;    // trunc((t - view start) x ppc / spc)
    int32_t TimeOfX(int64_t x) const;       // trunc(x x spc / ppc + view start)
    int32_t KeyOfY(int64_t y) const;        // lowest + count - (y + offset) / row height - 1
    int32_t RowTopOfKey(int64_t key) const; // (lowest + count - 1 - k) x row height - offset
    int32_t DrawnWidth() const;             // min(x of total length, view width)
    int32_t DrawnHeight() const;            // min(count x row height - offset, view height)
    bool IsInNoteArea(int32_t x, int32_t y) const;
    bool IsTimeVisible(int64_t time) const;
    bool IsKeyVisible(int64_t key) const;
    // Null counts as visible; else the middle time (begin + end) / 2 and the key are visible.
    bool IsNoteVisible(const TNote* note) const;
    // The note carries the visible flag and overlaps [view start, time of view width].
    bool IsNoteInTimeView(const TNote* note) const;
    // The spectral columns the background covers: F = trunc((view start + 1) / spc),
    // V = min(ceil(total / spc) - F, view width / ppc + 2), never below 0.
    void GetVisibleColumns(int32_t& firstColumn, int32_t& columnCount) const;

    // ---- Note Map (a picture of mapWidth x mapHeight pixels of the whole document) --------------
    // Samples per map pixel: total length / map width, at least 1.
    uint32_t MapSamplesPerPixel(int32_t mapWidth) const;
    int32_t MapXOfTime(uint32_t time, int32_t mapWidth) const;
    uint32_t TimeOfMapX(int32_t x, int32_t mapWidth) const; // x below 0 counts as 0
    int32_t MapYOfKey(int32_t key, int32_t mapHeight) const;
    int32_t KeyOfMapY(int32_t y, int32_t mapHeight) const;
    // The map rectangle of the view rectangle (x1, y1)-(x2, y2).
    TNEMapRect ViewRectToPositionBar(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mapWidth,
                                     int32_t mapHeight) const;

    // ---- layout and scrolling -------------------------------------------------------------------
    // Recomputes the scroll bars, view start and vertical offset from the paint box size and the
    // scroll positions, refreshes the visible notes (and the background when the visible columns
    // moved), then runs the after-layout steps. Nothing happens before Initialize or while the
    // relayout lock is held.
    void Relayout();
    bool IsRelayoutLocked() const { return RelayoutLock > 0; }
    // The scroll bars' change handlers: store the position; unless the lock is held, relayout and
    // request a repaint.
    void ScrollBarXChanged(int32_t position);
    void ScrollBarYChanged(int32_t position);
    const TNEScrollBarModel& ScrollBarX() const { return BarX; }
    const TNEScrollBarModel& ScrollBarY() const { return BarY; }
    // Maximum of the horizontal bar := ceil(total / spc) - 1, keeping its other values; relayouts.
    void UpdateScrollRangeX();
    // Nothing when t is visible; else centres t horizontally.
    void ScrollToTime(int64_t time);
    // The horizontal position := trunc(t / spc), so t becomes the left edge.
    void SetViewStart(int64_t time);
    // Nothing when t and k are both visible; else CenterViewOn.
    void CenterOn(int64_t time, int32_t key);
    void CenterViewOn(int64_t time, int32_t key);
    // Only the vertical part of CenterViewOn.
    void CenterViewOnKey(int32_t key);
    // Null does nothing; else CenterOn the note's middle and key.
    void CenterOnNote(const TNote* note);
    // The visible-notes array := the notes overlapping [view start, time of view width].
    void UpdateVisibleNotes();
    // The visible notes and then the background (RebuildBackground) for the visible columns.
    void UpdateView();
    // round(view width x spc / ppc + view start) + round(spc / ppc x 7) >= total length.
    bool IsViewNearEnd() const;
    // The piece (and the document) grows by one second and the view moves to its new end.
    void ExtendByOneSecond();
    // The horizontal bar's end arrow pressed: near the end the piece grows by one second and the
    // position becomes round(total / spc), so holding the arrow keeps extending. True when it grew.
    bool ScrollXEndArrow();
    // The mouse wheel on a bar (120 a notch): the position moves by delta x page size / 1200.
    void WheelScroll(bool vertical, int delta);
    int32_t BuiltFirstColumn() const { return BuiltFirst; }
    int32_t BuiltColumnCount() const { return BuiltCount; }

    // ---- zoom (ppc 1..32, row height 2..32, powers of two) ---------------------------------------
    void ZoomXIn();
    void ZoomXOut();
    void ZoomYIn();
    void ZoomYOut();
    void ZoomIn();  // both, with one layout
    void ZoomOut(); // both, with one layout
    void ZoomNormal();
    // The enabling rules of the zoom commands.
    bool CanZoomIn(bool playing) const;
    bool CanZoomOut(bool playing) const;

    // ---- the mouse ------------------------------------------------------------------------------
    // The note under the point, or null when the cursor is outside the note area: selected visible
    // notes first, then any visible note, each scanned from the end of the visible-notes array.
    TNote* FindNoteAt(int32_t x, int32_t y);
    // 0 none, 1 left edge, 2 body, 3 right edge of the note at the point.
    int HitTestNoteEdge(const TNote* note, int32_t x, int32_t y) const;
    // The width of the grips at either end of a note drawn width pixels wide.
    static int32_t GripWidth(int32_t width);
    // The cursor kind while editing (the rules of the tools, the edges and the bar lines).
    int ComputeCursorKind();
    // Reads the mouse, finds the hit note, computes the kind (8 while playing, 2 during a bar drag)
    // and hands a changed kind to the host. Returns the kind.
    int UpdateCursor();
    int GetCursorKind() const { return CursorKind; }
    bool IsBarUnderCursor() const { return BarUnderCursor; }

    // ---- auto-scroll ----------------------------------------------------------------------------
    // Direction and timer from the mouse beyond the view's borders (only along axes that scroll):
    // interval 100 - distance / 3 ms, 20 ms from 240 pixels on. Returns the interval (0: stopped).
    int UpdateAutoScroll(bool horizontal, bool vertical);
    // One timer tick: left and right move the horizontal bar by its small change, up and down the
    // vertical bar by one row.
    void AutoScrollStep(int direction);
    void StopAutoScroll();
    int GetAutoScrollDirection() const { return AutoScrollDirection; }
    static int AutoScrollInterval(int32_t distance);

    // ---- repaint coalescing ---------------------------------------------------------------------
    void RequestInvalidate() { InvalidatePending = true; }
    void RequestRepaint() { RepaintPending = true; }
    // The repaint timer's tick: a pending repaint (at once) beats a pending invalidate; after
    // either, UpdateCursor; both flags are cleared.
    void FlushRepaint();
    bool IsInvalidatePending() const { return InvalidatePending; }
    bool IsRepaintPending() const { return RepaintPending; }

    // ---- document length ------------------------------------------------------------------------
    // Gives the document its new length (at least 1). Shortening cuts the document and empties the
    // undo history (undo, bar undo and the note log): it cannot be undone. The selection is
    // cleared and the document marked unsaved.
    void SetTotalLength(uint32_t newLength);
    void ClearUndoHistory();

private:
    // The vertical offset that puts the key's row in the middle of the view.
    int64_t CentredOffsetOfKey(int32_t key) const;
    class TLock;
    void LayoutHorizontal();
    void LayoutVertical();
    double SamplesPerPixel() const;
    void ReadCursor();

    TNEEditorModel& Model;
    INEGeometryHost* Host;
    TNEScrollBarModel BarX, BarY;
    int32_t PaintWidth = 1, PaintHeight = 1;
    int RelayoutLock = 0;
    bool Initialized = false;
    int32_t BuiltFirst = -1, BuiltCount = 0;
    int CursorKind = -1;
    bool BarUnderCursor = false;
    int AutoScrollDirection = asNone;
    bool InvalidatePending = false, RepaintPending = false;
};
