// TNEStave: the note editor's stave view. It draws the notes of the visible time range on a grand
// staff (treble and bass) with the score font "ZarnScore": staff and bar lines, a header with brace,
// clefs, key signature and metre, then note heads, stems, flags, accidentals, dots and ledger lines
// as the stave layout (StaveLayout.h) places them. Its time axis is the piano roll's, so a chord
// stands under the notes it shows.
//
// Coordinates: x of a time is the piano roll's x (plus the x origin, or the left margin in the
// floating panel); y of a stave unit u is zoom x (u - vertical scroll). Staff position p lies at
// u = staff base - 3p. The score font is 31 pixels high at zoom 1; a glyph drawn at (x, u) has its
// reference point there (its text cell's top is 39 x zoom pixels higher, one more zoom step at
// zooms above 1).
//
// TNEStavePanel is the widget around it: the paint box, and at its right the vertical scroll bar and
// the two zoom buttons. The window moves the panel into whichever of its three stave panels shows
// the stave.
#pragma once

#include "editor/window/StaveLayout.h"
#include "foundation/GenData.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>

class QMenu;
class QAction;
class QDockWidget;
class QSplitter;
class NEColorsOfStave;
class QPainter;
class QScrollBar;
class QToolButton;
class TNECurrentState;

// The vertical scroll bar of the stave: range 0..Maximum, a page and two step sizes.
struct TStaveScrollBar {
    int32_t Maximum = 10000;
    int32_t PageSize = 10000;
    int32_t LargeChange = 5000;
    int32_t SmallChange = 1000;
    int32_t Position = 15;
    bool Enabled = false;
};

// The stave colours, as 0x00BBGGRR values of the colour scheme.
struct TStaveColours {
    int32_t Note = 0, SelectedNote = 0xFF, Bars = 0, BarsWithBeats = 0, BarsWithoutBeats = 0x8080FF,
            MutedNote = 0x808080, Background = 0xFFFFFF, PlayPosition = 0xFF;
};

class TNEStave : public TStaveMetrics {
public:
    struct TStaffLines {
        int32_t Base; // the bottom line, in stave units
        bool Shown;
    };
    static constexpr int32_t LineSpacing = 6;
    static constexpr int32_t TotalHeight = 168;
    static constexpr int32_t FontHeightAtZoom1 = -31;
    static constexpr const char* FontFace = "ZarnScore";

    bool ShowSelectionOnly = false;
    bool Accolade = true, Clef = true, Tonality = true, Meter = true;
    TStaffLines Staves[2] = {{90, true}, {126, true}};
    int32_t XOrigin = 0;
    int32_t LeftMargin = 0;
    int32_t VerticalScroll = 0;
    int32_t SavedWidth = 0, SavedHeight = 168;
    bool Shown = true;
    int Position = 0; // 0 below the piano roll, 1 above, 2 in the floating panel, 3 hidden
    TStaveScrollBar ScrollBar;
    TStaveColours Colours;
    uint32_t PlayCursorTime = 0;

    TStaveUnits Units{this};
    TStaveCollector Collector;

    TNEStave() = default;
    TNEStave(const TNEStave&) = delete;
    TNEStave& operator=(const TNEStave&) = delete;

    // Binds the window's state (view geometry, document, selection); refreshes the notation context.
    // The saved size becomes the paint box's width and the height of the panel the stave goes to
    // (TotalHeight when that is below 1); the scroll bar starts over.
    void Attach(TNECurrentState* state, int32_t paintBoxWidth = 0, int32_t panelHeight = 0);
    TNECurrentState* GetState() const { return State; }
    // Key signature of the document and the view's flat-notation and staff options.
    void RefreshNotationContext();
    bool GetFlatNotation() const { return FlatNotation; }
    void SetFlatNotation(bool on) { FlatNotation = on; }

    // Zoom 1..4 (other values are limited); the font follows and the layout is made stale.
    void SetZoom(int zoom);
    int GetZoom() const { return Zoom; }
    int FontPixelHeight() const { return -FontHeightAtZoom1 * Zoom; }
    QFont MakeFont() const;

    // The nine view flags of the general options, and setting the six that the stave keeps.
    TNoteEditorViewFlags GetViewFlags() const;
    void SetViewFlags(const TNoteEditorViewFlags& flags);
    // After an edit, a zoom or option change: lay out again at the next paint.
    void Changed() { Units.Invalidate(); }

    // ---- coordinates ----------------------------------------------------------------------------
    int32_t XOfTime(int64_t time) const;
    // The x from which notes are drawn: the piano roll's left edge beside it (notes at the start of
    // the piece stand over the header), the header's end in the floating panel.
    int32_t NotesFrom() const;
    int32_t Y(int64_t unit) const { return int32_t(Zoom * (unit - VerticalScroll)); }
    int32_t UnitOfPosition(int staff, int position) const { return Staves[staff].Base - position * 6 / 2; }
    // The text cell's top-left corner for a glyph drawn at (x, u).
    int32_t GlyphTop(int glyph, int32_t unit) const;

    // ---- drawing ----------------------------------------------------------------------------------
    // Paints the stave into a paint box of width x height pixels.
    void Paint(QPainter& canvas, int width, int height, const QRect& clip);
    // Draws glyph g with its reference point at (x, u) in the current pen colour.
    void DrawGlyph(QPainter& canvas, int glyph, int32_t x, int32_t unit) const;
    // The header; sets the left margin. Returns the x where it ends.
    int32_t PaintHeader(QPainter& canvas, int width, int height);
    // The x where the header ends, without drawing; sets the left margin as PaintHeader does.
    int32_t HeaderEnd();
    // The scroll state for a paint box of that height.
    void UpdateScrollState(int paintBoxHeight);

    // The hidden freeze commands: every group of a selected note in the display range.
    void ToggleFreezeSelected();
    void ChangeAndFreezeSelected();

private:
    // Draws the header on canvas, or only measures it when canvas is null.
    int32_t Header(QPainter* canvas, int width, int height);
    void LayOutVisible(int width);
    void PaintEntries(QPainter& canvas, int width);
    void DrawEntry(QPainter& canvas, const TOnStaveGroup& group, const TNoteOnStave& entry, bool ledgerPass);
    void DrawThickHorizontal(QPainter& canvas, int32_t x0, int32_t x1, int32_t y) const;
    void FillVertical(QPainter& canvas, int32_t x, int32_t width, const QColor& colour, int height) const;
    int32_t StavesTop() const;
    int32_t StavesBottom() const;
    bool AnyStaffShown() const { return Staves[0].Shown || Staves[1].Shown; }
    bool IsEntrySelected(const TNoteOnStave& entry) const;
    bool AnyNoteUnderHeader(int width) const;
    int64_t DisplayFrom() const;
    int64_t DisplayTo(int width) const;

    TNECurrentState* State = nullptr;
    bool FlatNotation = true;
    bool ScrollUpdating = false;
    bool HeaderBehindNotes = false;
};

// The window's places for the stave panel.
struct TStavePlaces {
    QWidget* Bottom = nullptr;     // StaveBottomPanel: under the piano roll, in Splitter
    QWidget* Top = nullptr;        // StaveTopPanel: above the piano roll
    QDockWidget* Dock = nullptr;   // dxStaveDockPanel ("Stave"), floating
    QWidget* DockPanel = nullptr;  // StaveAtDockPanel, inside Dock
    QSplitter* Splitter = nullptr; // MainStaveSplitter
    QWidget* PianoRoll = nullptr;  // MainPaintBox: its left edge is the stave's x origin
};

class TNEStavePanel : public QWidget {
    Q_OBJECT
public:
    explicit TNEStavePanel(TNEStave& stave, QWidget* parent = nullptr);

    TStavePlaces Places;
    // The time of the play line at each paint (0: none); the window shows the piano roll's.
    std::function<uint32_t()> PlayCursorSource;
    // While the stave floats: the height of its panel each time the dock shows or, shown, changes
    // its size.
    std::function<void(int panelHeight)> FloatingHeightChanged;
    // Moves the stave into the panel of a position (0 below, 1 above, 2 floating, other: hidden;
    // 255 keeps the position) with that height (negative: the current panel's height). The height is
    // always the panel's: floating, the dock around it gets whatever its title bar and border add.
    void SetPosition(int position, int height);
    // Shows the stave at a position with its current or saved height, or hides it when the stave
    // is not shown.
    void ApplyPosition(int position);
    // The panel of a position (null for a hidden stave).
    QWidget* PanelOf(int position) const;
    // Above or below the piano roll: the panel takes that height in the splitter they share.
    void SetPanelHeight(QWidget* panel, int height);
    // After a zoom: the panel's height follows the stave's, within the room there is.
    void FitHeightToZoom();
    void ApplyColours(const NEColorsOfStave& colours, int32_t playPosition);

    QWidget* StavePaintBox = nullptr;
    QWidget* StaveRightPanel = nullptr;
    QScrollBar* StaveScrollBarY = nullptr;
    QToolButton *StaveZoomYInBtn = nullptr, *StaveZoomYOutBtn = nullptr;
    QMenu* StavePopupMenu = nullptr;
    QAction *StaveVerticalZoomInMenuItem = nullptr, *StaveVerticalZoomOutMenuItem = nullptr,
            *StaveVerticalZoomResetMenuItem = nullptr, *StaveIgnoreDurationsMenuItem = nullptr,
            *StaveUseTempoForNoteValuesMenuItem = nullptr, *StaveShowSelectionOnlyMenuItem = nullptr,
            *StaveUseFlatsForFlatTonality = nullptr, *StaveFreezeSelectedNotesForm = nullptr,
            *StaveChangeAndFreezeSelectedNotesForm = nullptr;

    // The zoom commands: zoom + 1, - 1 (within 1..4) and 1.
    void ZoomIn();
    void ZoomOut();
    void ZoomReset();
    // Zoom menu state, the tick marks of the options, then a repaint.
    void UpdateMenus();
    // Stave changed: stale layout and a repaint.
    void StaveChanged();
    // Shows the scroll model on the scroll bar (the bar's change handler stays silent meanwhile).
    void UpdateScrollState();
    void Translate();
    // Called by the panel's mouse wheel and its scroll bar.
    void ScrollBarChanged(int position);

    TNEStave& Stave;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Places the floating dock with the panel at that height and shows it, once its editor shows.
    void ShowFloating(int height);
    // What the floating dock adds to the height of its panel, measured on the dock: its title bar
    // and border where it draws them itself (as on X11), nothing where the window system's frame
    // lies outside it.
    int FloatingFrameHeight() const;
    // Where the dock of that size opens the first time: at the bottom of the editor it belongs to,
    // centred, within the screen.
    QPoint FirstFloatingPlace(QSize size) const;
    // Notes where the floating dock is while it shows, so that it comes back there.
    void KeepFloatingPlace();
    // A tool window stays above the window it belongs to: the floating dock's is the main window its
    // editor shows in now, not the window it was made in.
    void KeepAboveMainWindow();

    bool EventFilterInstalled = false;
    bool FloatingPlaceKept = false;
    bool FloatingWaits = false; // floating, the dock waits for its editor to show
    QPoint FloatingPlace; // the dock's top-left corner (its own title bar included)
};
