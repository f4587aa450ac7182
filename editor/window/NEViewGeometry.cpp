/*
 * Maps sample times and keys to pixels for the note view, and keeps scrolling, zooming and the
 * visible range consistent. The two scroll-bar models hold the position, in columns across and in
 * pixels down. A scroll, zoom or length change adjusts a bar or a size and then runs Relayout,
 * which recomputes the ranges, derives ViewStart and VerticalOffset from the bars, refreshes the
 * visible notes or the background and informs the host. TLock suppresses nested relayouts, so code
 * that takes it must call Relayout itself afterwards. Nothing is laid out before Initialize has
 * run. The cursor code works on the visible notes which the last layout collected.
 */
#include "editor/window/NEViewGeometry.h"

#include "editor/model/NEEditorModel.h"
#include "model/GSData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The limits are 64 bits wide so that values are compared before they are narrowed.
constexpr int64_t Int32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t Int32Max = std::numeric_limits<int32_t>::max();

int32_t Saturate(int64_t value)
{
    return int32_t(std::clamp(value, Int32Min, Int32Max));
}

// Truncates toward zero and saturates; not-a-number gives 0.
int32_t TruncToInt32(double value)
{
    // Only not-a-number differs from itself. The clamp would let it through, and converting it to
    // an integer is undefined.
    if (!(value == value))
        return 0;
    return int32_t(std::clamp(std::trunc(value), double(Int32Min), double(Int32Max)));
}

int64_t CeilToInt64(double value)
{
    if (!(value == value))
        return 0;
    // The bounds lie just inside the 64-bit range, so the conversion is defined for infinities
    // too.
    return int64_t(std::clamp(std::ceil(value), -9.0e18, 9.0e18));
}

// Stands in when no host is given, so Host is never null and its calls need no checks.
INEGeometryHost NoHost;

} // namespace

// ---- the scroll-bar model ------------------------------------------------------------------------

void TNEScrollBarModel::Setup(int32_t maximum, int32_t pageSize, int32_t largeChange, int32_t smallChange)
{
    auto atLeastOne = [](int32_t value) { return value < 2 ? 1 : value; };
    PageSize = LargeChange = SmallChange = 1;
    Maximum = atLeastOne(maximum);
    PageSize = atLeastOne(pageSize);
    LargeChange = atLeastOne(largeChange);
    SmallChange = atLeastOne(smallChange);
    // The kept position is clamped last, as its limit depends on both the new maximum and the new
    // page size.
    SetPosition(Position);
}

int32_t TNEScrollBarModel::MaxPosition() const
{
    // The last page ends at Maximum: with a maximum of 100 and a page of 20 the position can reach
    // 81, showing 81 to 100. A page larger than the range gives 0.
    return Saturate(std::max<int64_t>(0, int64_t(Maximum) - PageSize + 1));
}

bool TNEScrollBarModel::SetPosition(int64_t position)
{
    // The 64-bit parameter lets callers pass unchecked sums; values below 0 or past the end settle
    // at the nearest limit.
    const int32_t clamped = int32_t(std::clamp<int64_t>(position, 0, MaxPosition()));
    const bool changed = clamped != Position;
    Position = clamped;
    return changed;
}

// ---- the geometry --------------------------------------------------------------------------------

class TNEViewGeometry::TLock {
public:
    // A counter rather than a flag lets locks nest; relayouts resume when the outermost one is
    // released.
    explicit TLock(TNEViewGeometry& owner) : Owner(owner) { ++Owner.RelayoutLock; }
    ~TLock() { --Owner.RelayoutLock; }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

private:
    TNEViewGeometry& Owner;
};

TNEViewGeometry::TNEViewGeometry(TNEEditorModel& model, INEGeometryHost* host)
    : Model(model), Host(host ? host : &NoHost)
{
}

void TNEViewGeometry::SetHost(INEGeometryHost* host)
{
    Host = host ? host : &NoHost;
}

TNECurrentState& TNEViewGeometry::State() const
{
    return Model.State;
}

void TNEViewGeometry::Initialize(const TNEData* document)
{
    double samples = DefaultSamplesPerColumn;
    int32_t lowest = 0;
    int32_t count = DefaultKeyCount;
    uint32_t length = 1;
    if (document) {
        length = document->TotalLength;
        if (document->GSData && document->GSData->Matrix) {
            const HSpectralMatrix& matrix = *document->GSData->Matrix;
            // An unusable bar length leaves the default in place, and the key range is taken over
            // only when the matrix has at least one note, so a damaged matrix still gives a view
            // that can be drawn.
            if (matrix.BarLength > 0 && std::isfinite(matrix.BarLength))
                samples = matrix.BarLength;
            if (matrix.NoteCount >= 1) {
                lowest = matrix.StartNote;
                count = matrix.NoteCount;
            }
        }
    }
    Initialize(samples, lowest, count, length);
}

void TNEViewGeometry::Initialize(double samplesPerColumn, int32_t lowestKey, int32_t keyCount, uint32_t totalLength)
{
    TNECurrentState& state = State();
    state.SamplesPerColumn =
        samplesPerColumn > 0 && std::isfinite(samplesPerColumn) ? samplesPerColumn : DefaultSamplesPerColumn;
    state.LowestKey = lowestKey;
    state.KeyCount = std::max(keyCount, 1);
    state.TotalLength = std::max<uint32_t>(totalLength, 1);
    state.PixelsPerColumn = DefaultPixelsPerColumn;
    state.RowHeight = DefaultRowHeight;
    state.ViewWidth = PaintWidth;
    state.ViewHeight = PaintHeight;
    // No layout yields a first column of -1, so the first Relayout is sure to build the
    // background.
    BuiltFirst = -1;
    BuiltCount = 0;
    Initialized = true;
}

void TNEViewGeometry::SetPaintBoxSize(int32_t width, int32_t height)
{
    // The size is only stored; the next layout copies it into the state. At least one pixel is
    // kept so that later sizes are never zero or negative.
    PaintWidth = std::max(width, 1);
    PaintHeight = std::max(height, 1);
}

double TNEViewGeometry::SamplesPerPixel() const
{
    const TNECurrentState& state = State();
    const double samples =
        state.SamplesPerColumn > 0 && std::isfinite(state.SamplesPerColumn) ? state.SamplesPerColumn : 1.0;
    return samples / double(std::max(state.PixelsPerColumn, 1));
}

void TNEViewGeometry::ReadCursor()
{
    State().ReadCursor();
}

// ---- conversions ---------------------------------------------------------------------------------

int32_t TNEViewGeometry::XOfTime(int64_t time) const
{
    const TNECurrentState& state = State();
    const double samples =
        state.SamplesPerColumn > 0 && std::isfinite(state.SamplesPerColumn) ? state.SamplesPerColumn : 1.0;
    // With 512 samples and 4 pixels per column, a time 1280 samples after the view start gives x
    // 10. Truncation goes toward zero, so a time 100 samples before the start gives 0 and not -1.
    return TruncToInt32(double(time - state.ViewStart) * std::max(state.PixelsPerColumn, 1) / samples);
}

int32_t TNEViewGeometry::TimeOfX(int64_t x) const
{
    const TNECurrentState& state = State();
    const double samples =
        state.SamplesPerColumn > 0 && std::isfinite(state.SamplesPerColumn) ? state.SamplesPerColumn : 1.0;
    // Going to a time and back can lose a pixel: from a view start of 0, with 500 samples and 3
    // pixels per column, x 1 gives time 166, which maps back to x 0.
    return TruncToInt32(double(x) * samples / std::max(state.PixelsPerColumn, 1) + state.ViewStart);
}

int32_t TNEViewGeometry::KeyOfY(int64_t y) const
{
    const TNECurrentState& state = State();
    // Rows are counted from the highest key at the top: with keys 0 to 87, rows 8 pixels high and
    // no offset, y 0 is key 87 and y 8 is key 86.
    const int64_t rows = (y + state.VerticalOffset) / std::max(state.RowHeight, 1);
    return Saturate(int64_t(state.LowestKey) + state.KeyCount - rows - 1);
}

int32_t TNEViewGeometry::RowTopOfKey(int64_t key) const
{
    const TNECurrentState& state = State();
    // The key is widened before the arithmetic, so keys far outside the range give a saturated
    // position rather than an overflow.
    return Saturate((int64_t(state.LowestKey) + state.KeyCount - 1 - key) * std::max(state.RowHeight, 1) -
                    state.VerticalOffset);
}

int32_t TNEViewGeometry::DrawnWidth() const
{
    // The smaller of the document's end and the view's edge, so the empty space after a short
    // document is not part of the note area.
    return std::min(XOfTime(State().TotalLength), State().ViewWidth);
}

int32_t TNEViewGeometry::DrawnHeight() const
{
    const TNECurrentState& state = State();
    return Saturate(std::min<int64_t>(int64_t(state.KeyCount) * std::max(state.RowHeight, 1) - state.VerticalOffset,
                                      state.ViewHeight));
}

bool TNEViewGeometry::IsInNoteArea(int32_t x, int32_t y) const
{
    return x >= 0 && x < DrawnWidth() && y >= 0 && y < DrawnHeight();
}

bool TNEViewGeometry::IsTimeVisible(int64_t time) const
{
    // The start is compared in samples because XOfTime gives 0 for times slightly before the view,
    // which would then pass as visible.
    return time >= State().ViewStart && XOfTime(time) < DrawnWidth();
}

bool TNEViewGeometry::IsKeyVisible(int64_t key) const
{
    const TNECurrentState& state = State();
    // The bottom edge of the key's row: a row partly cut off at the top still counts as visible,
    // as does one that ends exactly at 0.
    const int64_t bottom =
        (int64_t(state.LowestKey) + state.KeyCount - key) * std::max(state.RowHeight, 1) - state.VerticalOffset;
    return bottom >= 0 && RowTopOfKey(key) < DrawnHeight();
}

bool TNEViewGeometry::IsNoteVisible(const TNote* note) const
{
    // A null note counts as visible. A real one is judged by its middle, so a note longer than the
    // view can be visible with both ends outside, while one with only an end showing is not.
    if (!note)
        return true;
    const int64_t middle = (int64_t(note->GetBegin()) + note->GetEnd()) / 2;
    return IsTimeVisible(middle) && IsKeyVisible(note->GetPitch());
}

bool TNEViewGeometry::IsNoteInTimeView(const TNote* note) const
{
    // Unlike IsNoteVisible this takes any overlap with the time range, ignores the key and rejects
    // hidden notes.
    return note && note->HasFlag(TNoteFlags::fVisible) && int64_t(note->GetBegin()) <= TimeOfX(State().ViewWidth) &&
        int64_t(note->GetEnd()) >= State().ViewStart;
}

void TNEViewGeometry::GetVisibleColumns(int32_t& firstColumn, int32_t& columnCount) const
{
    const TNECurrentState& state = State();
    const double samples =
        state.SamplesPerColumn > 0 && std::isfinite(state.SamplesPerColumn) ? state.SamplesPerColumn : 1.0;
    // ViewStart is a truncated column start, and the added sample makes up for it. With 100.5
    // samples per column, column 3 starts at 301; 301 / 100.5 would truncate to 2, while 302 /
    // 100.5 gives 3.
    firstColumn = TruncToInt32((double(state.ViewStart) + 1) / samples);
    const int64_t toEnd = CeilToInt64(double(state.TotalLength) / samples) - firstColumn;
    // Two columns more than fit whole, so that one cut at the right edge is covered: 803 pixels at
    // 4 per column give 202. The columns left in the document limit this further down.
    const int64_t inView = int64_t(state.ViewWidth) / std::max(state.PixelsPerColumn, 1) + 2;
    columnCount = Saturate(std::max<int64_t>(0, std::min(toEnd, inView)));
}

// ---- Note Map ------------------------------------------------------------------------------------

uint32_t TNEViewGeometry::MapSamplesPerPixel(int32_t mapWidth) const
{
    // The length is at least 66150 samples in practice, but a narrow document must not divide by 0.
    return std::max<uint32_t>(1, State().TotalLength / uint32_t(std::max(mapWidth, 1)));
}

int32_t TNEViewGeometry::MapXOfTime(uint32_t time, int32_t mapWidth) const
{
    return Saturate(time / MapSamplesPerPixel(mapWidth));
}

uint32_t TNEViewGeometry::TimeOfMapX(int32_t x, int32_t mapWidth) const
{
    // The product is formed in 64 bits and then capped; an x left of the map counts as 0.
    const uint64_t time = uint64_t(std::max(x, 0)) * MapSamplesPerPixel(mapWidth);
    return uint32_t(std::min<uint64_t>(time, std::numeric_limits<uint32_t>::max()));
}

int32_t TNEViewGeometry::MapYOfKey(int32_t key, int32_t mapHeight) const
{
    const TNECurrentState& state = State();
    // Multiplying before dividing keeps the precision. The highest key maps to 0, and lower keys
    // go down the map.
    return Saturate(int64_t(mapHeight) * (int64_t(state.LowestKey) + state.KeyCount - key - 1) /
                    std::max(state.KeyCount, 1));
}

int32_t TNEViewGeometry::KeyOfMapY(int32_t y, int32_t mapHeight) const
{
    const TNECurrentState& state = State();
    return Saturate(int64_t(std::max(state.KeyCount, 1)) * (int64_t(mapHeight) - y) / std::max(mapHeight, 1) +
                    state.LowestKey);
}

TNEMapRect TNEViewGeometry::ViewRectToPositionBar(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mapWidth,
                                                  int32_t mapHeight) const
{
    // Negative times are raised to 0 first; cast to unsigned they would become huge and land at
    // the far end of the map.
    auto mapX = [&](int32_t x) { return MapXOfTime(uint32_t(std::max(TimeOfX(x), 0)), mapWidth); };
    return {mapX(x1), MapYOfKey(KeyOfY(y1), mapHeight), mapX(x2), MapYOfKey(KeyOfY(y2), mapHeight)};
}

// ---- layout --------------------------------------------------------------------------------------

void TNEViewGeometry::LayoutHorizontal()
{
    // Horizontal positions are whole columns. The bar is used only when the document is wider than
    // the view; otherwise it is disabled and the view starts at 0.
    TNECurrentState& state = State();
    const double samples = state.SamplesPerColumn;
    const int32_t ppc = std::max(state.PixelsPerColumn, 1);
    state.ViewWidth = PaintWidth;
    const int64_t columns = state.ViewWidth / ppc;
    const int64_t maximumColumn = CeilToInt64(double(state.TotalLength) / samples);
    int64_t position = 0;
    if (state.ViewWidth < TruncToInt32(double(state.TotalLength) * ppc / samples)) {
        const int64_t page = columns + 1;
        if (state.HScrollEnabled) {
            // The limit equals the largest position the bar allows after the Setup below. It can
            // be negative when the page covers all columns, and then the position becomes 0.
            position = std::min(maximumColumn - page, int64_t(BarX.Position));
            if (position < 1)
                position = 0;
        } else {
            // The bar was off until now, so there is no earlier position to keep and the view
            // starts at the beginning.
            state.HScrollEnabled = true;
            BarX.Enabled = true;
        }
        // With 1000 columns and an 800-pixel view at 4 pixels per column, the page is 201, the
        // last position 799, a large step 150 and a small one 13.
        BarX.Setup(Saturate(maximumColumn - 1), Saturate(page), Saturate(page * 3 / 4), Saturate(page / 15));
        BarX.SetPosition(position);
    } else {
        state.HScrollEnabled = false;
        BarX.Enabled = false;
        BarX.Position = 0;
    }
    // The view therefore begins on a column boundary, truncated to a whole sample.
    state.ViewStart = TruncToInt32(double(BarX.Position) * samples);
}

void TNEViewGeometry::LayoutVertical()
{
    TNECurrentState& state = State();
    state.ViewHeight = PaintHeight;
    const int64_t total = int64_t(state.KeyCount) * std::max(state.RowHeight, 1);
    int64_t position = 0;
    if (state.ViewHeight < total) {
        if (state.VScrollEnabled) {
            // Vertical positions are pixels. This limit is one less than the bar itself would
            // allow, so that the lowest row ends exactly at the bottom edge.
            position = std::min(total - state.ViewHeight, int64_t(BarY.Position));
            if (position < 1)
                position = 0;
        } else {
            // When the bar is first needed the position is 0, which shows the highest keys.
            state.VScrollEnabled = true;
            BarY.Enabled = true;
        }
        BarY.Setup(Saturate(total), state.ViewHeight, state.ViewHeight * 3 / 4, state.ViewHeight / 15);
        BarY.SetPosition(position);
    } else {
        state.VScrollEnabled = false;
        BarY.Enabled = false;
        BarY.Position = 0;
    }
    state.VerticalOffset = BarY.Position;
}

void TNEViewGeometry::Relayout()
{
    if (!Initialized || RelayoutLock > 0)
        return;
    TNECurrentState& state = State();
    {
        // If the host's bars report their new values back while they are being set, the changed
        // handlers only store the position instead of starting another layout.
        TLock lock(*this);
        LayoutHorizontal();
        LayoutVertical();
        // The same formula as in GetVisibleColumns, so that the result can be compared with
        // BuiltFirst.
        const int32_t first = TruncToInt32((double(state.ViewStart) + 1) / state.SamplesPerColumn);
        // The background is rebuilt when the first column moved or too few columns were built for
        // the width. A purely vertical scroll usually needs only the note list.
        if (first != BuiltFirst || BuiltCount < state.ViewWidth / std::max(state.PixelsPerColumn, 1) + 1)
            UpdateView();
        else
            UpdateVisibleNotes();
        Host->ApplyScrollBars(BarX, BarY);
    }
    const TNEToolState tool = Host->GetToolState();
    // During a drag the same cursor position now stands for another time or key, so the drag is
    // applied again to the moved view.
    if (tool.Tool == mtNoteDrag || tool.Tool == mtBarDrag) {
        Host->ReapplyDrag();
        Host->InvalidateStaveLayout();
    } else {
        if (tool.Tool == mtPlayTool)
            Host->PlayToolScrub(TimeOfX(state.CursorX));
        RequestInvalidate();
    }
    state.ResetUndoFocus();
    Host->RefreshSelectionRect();
    Host->MoveNoteMapView();
}

void TNEViewGeometry::ScrollBarXChanged(int32_t position)
{
    // The position is stored even under a lock, and the relayout that follows the lock picks it
    // up.
    BarX.SetPosition(position);
    if (RelayoutLock > 0)
        return;
    Relayout();
    RequestRepaint();
}

void TNEViewGeometry::ScrollBarYChanged(int32_t position)
{
    BarY.SetPosition(position);
    if (RelayoutLock > 0)
        return;
    Relayout();
    RequestRepaint();
}

void TNEViewGeometry::UpdateScrollRangeX()
{
    const int64_t maximum = CeilToInt64(double(State().TotalLength) / State().SamplesPerColumn) - 1;
    // Only the maximum changes here; the page and steps are kept until Relayout works them out
    // again, and Relayout also switches the bar on or off if the new length calls for it.
    BarX.Setup(Saturate(maximum), BarX.PageSize, BarX.LargeChange, BarX.SmallChange);
    Relayout();
}

void TNEViewGeometry::ScrollToTime(int64_t time)
{
    if (IsTimeVisible(time))
        return;
    const TNECurrentState& state = State();
    // The view's width in samples: 800 pixels at 128 samples each are 102400. To show time 512000
    // at 512 samples per column, half of that is taken off and the bar goes to column 900.
    const int64_t width = TruncToInt32(double(state.ViewWidth) * SamplesPerPixel());
    {
        TLock lock(*this);
        BarX.SetPosition(TruncToInt32(double(time - width / 2) / state.SamplesPerColumn));
    }
    Relayout();
}

void TNEViewGeometry::SetViewStart(int64_t time)
{
    // Positions are whole columns, so the view may start up to one column before the time asked
    // for.
    ScrollBarXChanged(TruncToInt32(double(time) / State().SamplesPerColumn));
}

void TNEViewGeometry::CenterOn(int64_t time, int32_t key)
{
    // If either the time or the key is out of view, both directions are centred, not just the one
    // that needs it.
    if (IsTimeVisible(time) && IsKeyVisible(key))
        return;
    CenterViewOn(time, key);
}

void TNEViewGeometry::CenterViewOn(int64_t time, int32_t key)
{
    const TNECurrentState& state = State();
    {
        TLock lock(*this);
        // A direction without a scroll bar already shows everything and is left alone.
        if (state.HScrollEnabled) {
            const int64_t width = TruncToInt32(double(state.ViewWidth) * SamplesPerPixel());
            BarX.SetPosition(TruncToInt32(double(time - width / 2) / state.SamplesPerColumn));
        }
        if (state.VScrollEnabled)
            BarY.SetPosition(CentredOffsetOfKey(key));
    }
    Relayout();
}

void TNEViewGeometry::CenterViewOnKey(int32_t key)
{
    if (!State().VScrollEnabled)
        return;
    {
        TLock lock(*this);
        BarY.SetPosition(CentredOffsetOfKey(key));
    }
    Relayout();
}

int64_t TNEViewGeometry::CentredOffsetOfKey(int32_t key) const
{
    const TNECurrentState& state = State();
    // Puts the top of the row at half the view height: with keys 0 to 87, rows of 8 and a height
    // of 400, key 40 has its top at 376, so the offset is 176. The result may be out of range; the
    // bar's SetPosition clamps it.
    return (int64_t(state.LowestKey) + state.KeyCount - key - 1) * state.RowHeight - state.ViewHeight / 2;
}

void TNEViewGeometry::CenterOnNote(const TNote* note)
{
    if (!note)
        return;
    CenterOn((int64_t(note->GetBegin()) + note->GetEnd()) / 2, note->GetPitch());
}

void TNEViewGeometry::UpdateVisibleNotes()
{
    TNECurrentState& state = State();
    // FindNoteAt searches only this list, so it has to be collected again whenever the time range
    // in view or the notes change.
    state.VisibleNotes.clear();
    if (const TPtr<TNotes> notes = state.GetNotes())
        notes->GetNotesInRange(state.VisibleNotes, state.ViewStart, TimeOfX(state.ViewWidth));
}

void TNEViewGeometry::UpdateView()
{
    UpdateVisibleNotes();
    // The two members record which columns the host is asked to build; Relayout compares against
    // them to skip needless rebuilding.
    GetVisibleColumns(BuiltFirst, BuiltCount);
    Host->RebuildBackground(BuiltFirst, BuiltCount);
}

bool TNEViewGeometry::IsViewNearEnd() const
{
    const TNECurrentState& state = State();
    const double perPixel = SamplesPerPixel();
    // Seven pixels' worth of samples is allowed as a margin, so the view counts as near the end
    // slightly before it reaches it.
    return std::llround(double(state.ViewWidth) * perPixel + state.ViewStart) + std::llround(perPixel * 7) >=
        int64_t(state.TotalLength);
}

void TNEViewGeometry::ExtendByOneSecond()
{
    TNECurrentState& state = State();
    // The sum is formed in 64 bits and capped at the 32-bit signed limit, because the conversions
    // above return times as int32_t.
    const uint32_t longer = uint32_t(std::min<uint64_t>(uint64_t(state.TotalLength) + 22050, uint64_t(Int32Max)));
    state.ExtendLength(longer, true);
    // The range must grow before the scroll, or the new position would be clamped to the old end.
    UpdateScrollRangeX();
    ScrollBarXChanged(Saturate(std::llround(double(state.TotalLength) / state.SamplesPerColumn)));
}

bool TNEViewGeometry::ScrollXEndArrow()
{
    if (!IsViewNearEnd())
        return false;
    // The extension already moves the view to the new end; true tells the caller that this
    // happened.
    ExtendByOneSecond();
    return true;
}

void TNEViewGeometry::WheelScroll(bool vertical, int delta)
{
    // Forward goes up the keys, as the wheel over the vertical scroll bar does, and on in time.
    TNEScrollBarModel& bar = vertical ? BarY : BarX;
    // The step follows the page size: a delta of 120 with a page of 201 moves 20 positions. Small
    // deltas can truncate to 0 and then move nothing.
    const int64_t step = int64_t(delta) * bar.PageSize / 1200;
    const int64_t position = int64_t(bar.Position) + (vertical ? -step : step);
    if (vertical)
        ScrollBarYChanged(Saturate(position));
    else
        ScrollBarXChanged(Saturate(position));
}

// ---- zoom ----------------------------------------------------------------------------------------

void TNEViewGeometry::ZoomXIn()
{
    TNECurrentState& state = State();
    if (state.PixelsPerColumn >= MaxPixelsPerColumn)
        return;
    // Both values are read before Relayout replaces them. Doubling the column width halves the
    // page, and moving on by a quarter of the old page keeps the centre: position 100 with page 40
    // has its centre at 120, and position 110 with page 20 has the same.
    const int64_t position = BarX.Position, page = BarX.PageSize;
    state.PixelsPerColumn *= 2;
    Host->InvalidateStaveLayout();
    Relayout();
    ScrollBarXChanged(Saturate(position + page / 4));
}

void TNEViewGeometry::ZoomXOut()
{
    TNECurrentState& state = State();
    if (state.PixelsPerColumn < 2)
        return;
    const int64_t position = BarX.Position, page = BarX.PageSize;
    state.PixelsPerColumn /= 2;
    Host->InvalidateStaveLayout();
    Relayout();
    // The reverse of zooming in: from position 110 with page 20, going back by 10 gives 100 with
    // page 40, and the centre stays at 120.
    ScrollBarXChanged(Saturate(position - page / 2));
}

void TNEViewGeometry::ZoomYIn()
{
    TNECurrentState& state = State();
    if (state.RowHeight >= MaxRowHeight)
        return;
    const int64_t position = BarY.Position, page = BarY.PageSize;
    state.RowHeight *= 2;
    Relayout();
    // Vertical positions are pixels, so they scale along with the rows. Position 100 with page 400
    // has its centre at 300, which becomes 600; the new position 400 puts the centre there.
    ScrollBarYChanged(Saturate((position + page / 4) * 2));
}

void TNEViewGeometry::ZoomYOut()
{
    TNECurrentState& state = State();
    if (state.RowHeight < 3)
        return;
    const int64_t position = BarY.Position, page = BarY.PageSize;
    state.RowHeight /= 2;
    Relayout();
    // Position 400 with page 400 gives 100, which moves the centre from 600 to 300, matching rows
    // half as high.
    ScrollBarYChanged(Saturate((position - page / 2) / 2));
}

void TNEViewGeometry::ZoomIn()
{
    {
        // The lock turns the relayouts inside both zooms into no-ops; their new positions are
        // stored, and the single call below lays everything out once.
        TLock lock(*this);
        ZoomXIn();
        ZoomYIn();
    }
    Relayout();
}

void TNEViewGeometry::ZoomOut()
{
    {
        TLock lock(*this);
        ZoomXOut();
        ZoomYOut();
    }
    Relayout();
}

void TNEViewGeometry::ZoomNormal()
{
    TNECurrentState& state = State();
    // The middle of the view stays where it is: the time and the key row at its centre.
    const double centreTime = double(state.ViewStart) + double(state.ViewWidth) / 2 * SamplesPerPixel();
    // A fractional row number, which stays valid when the row height changes; a pixel offset would
    // not.
    const double centreRow =
        (double(state.VerticalOffset) + double(state.ViewHeight) / 2) / std::max(state.RowHeight, 1);
    {
        TLock lock(*this);
        state.PixelsPerColumn = DefaultPixelsPerColumn;
        Host->InvalidateStaveLayout();
        state.RowHeight = DefaultRowHeight;
    }
    Relayout(); // the scroll ranges of the new sizes
    {
        TLock lock(*this);
        const double halfWidth = double(state.ViewWidth) / 2 * SamplesPerPixel();
        // The positions can be set only now: SetPosition clamps against the bar's range, and
        // before the first Relayout that was still the range of the old zoom.
        BarX.SetPosition(int64_t(std::max(0.0, centreTime - halfWidth) / state.SamplesPerColumn));
        BarY.SetPosition(int64_t(std::max(0.0, centreRow * state.RowHeight - double(state.ViewHeight) / 2)));
    }
    Relayout();
}

bool TNEViewGeometry::CanZoomIn(bool playing) const
{
    // Zooming stays possible while at least one direction has not reached its limit, matching
    // ZoomIn, where each direction checks its own limit.
    return !playing && !(State().PixelsPerColumn >= MaxPixelsPerColumn && State().RowHeight >= MaxRowHeight);
}

bool TNEViewGeometry::CanZoomOut(bool playing) const
{
    return !playing && !(State().PixelsPerColumn <= MinPixelsPerColumn && State().RowHeight < 3);
}

// ---- the mouse -----------------------------------------------------------------------------------

TNote* TNEViewGeometry::FindNoteAt(int32_t x, int32_t y)
{
    TNECurrentState& state = State();
    ReadCursor();
    if (!IsInNoteArea(state.CursorX, state.CursorY))
        return nullptr;
    // One pixel covers a span of time, and any note overlapping that span is hit, so notes shorter
    // than a pixel can still be found.
    const int64_t t1 = TimeOfX(x);
    const int64_t t2 = TimeOfX(int64_t(x) + 1);
    const int64_t key = KeyOfY(y);
    auto hits = [&](const TNote* note) {
        return note && note->HasFlag(TNoteFlags::fVisible) && note->GetPitch() == key &&
            int64_t(note->GetBegin()) <= t2 && int64_t(note->GetEnd()) >= t1;
    };
    const TNoteArray& notes = state.VisibleNotes;
    // Where notes overlap, a selected one wins over the others; within each pass the note latest
    // in the list wins.
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
        if (hits(*it) && (*it)->HasFlag(TNoteFlags::fSelected))
            return *it;
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
        if (hits(*it))
            return *it;
    return nullptr;
}

int32_t TNEViewGeometry::GripWidth(int32_t width)
{
    // Widths of 7, 8, 20 and 100 pixels give grips of 1, 2, 5 and 10.
    return width < 8 ? 1 : std::min(width / 4, 10);
}

int TNEViewGeometry::HitTestNoteEdge(const TNote* note, int32_t x, int32_t y) const
{
    if (!note || note->GetPitch() != KeyOfY(y))
        return neNone;
    const int64_t d = XOfTime(note->GetBegin());
    const int64_t f = XOfTime(note->GetEnd());
    const int64_t width = f - d;
    const int64_t grip = GripWidth(Saturate(width));
    // A note this narrow has no room for separate zones, so near its end it counts as the right
    // edge. Less than 6 pixels from the end of the document it counts as the body instead.
    if (width < 2 && std::llabs(x - f) < 3)
        return int64_t(XOfTime(State().TotalLength)) - f < 6 ? neBody : neRight;
    // The left zone reaches one pixel outside the note. For a note from x 100 to 140 the grip is
    // 10: 99 to 109 is the left edge, 110 to 130 the body and 131 to 140 the right edge.
    if (d - 1 <= x && x < d + grip)
        return neLeft;
    if (d + grip <= x && x <= f - grip)
        return neBody;
    if (f - grip < x && x <= f)
        return neRight;
    return neNone;
}

int TNEViewGeometry::ComputeCursorKind()
{
    // The flag tells a press whether a bar line shows under the mouse now: never an earlier answer.
    BarUnderCursor = false;
    const TNECurrentState& state = State();
    if (!IsInNoteArea(state.CursorX, state.CursorY))
        return ckOutside;
    const TNEToolState tool = Host->GetToolState();
    // An active tool or drag decides the cursor before any note or bar is looked at.
    switch (tool.Tool) {
    case mtRubberBand:
        return ckEmpty;
    case mtNoteDrag:
        return tool.DragMovesNotes ? ckMoving : ckEdgeDrag;
    case mtBarDrag:
        return ckEdgeDrag;
    case mtDelete:
        return ckDelete;
    case mtPlayTool:
        return ckPlayTool;
    default:
        break;
    }
    const TNote* hit = state.HitNote;
    const TNoteGroup& selection = *state.GetSelection();
    // Edge cursors appear only when a drag would concern a single note: the hit note is selected
    // or nothing is, and no more than one note is selected. Otherwise a hit shows the body cursor.
    if (hit && (hit->HasFlag(TNoteFlags::fSelected) || selection.GetCount() == 0) && !selection.HasSeveralNotes()) {
        // Indexed by the result of HitTestNoteEdge, so the order of this table must match the
        // values none, left, body and right.
        static constexpr int ByEdge[] = {ckEmpty, ckLeftEdge, ckBody, ckRightEdge};
        return ByEdge[HitTestNoteEdge(hit, state.CursorX, state.CursorY)];
    }
    if (hit)
        return ckBody;
    // Bars are looked up only when no note was hit, so a note covers the bar line beneath it.
    if (tool.BarGridShown) {
        BarUnderCursor = Host->FindBarAt(state.CursorX);
        if (BarUnderCursor)
            return ckLeftEdge;
    }
    return tool.Tool == mtNewNote ? ckNewNote : ckEmpty;
}

int TNEViewGeometry::UpdateCursor()
{
    TNECurrentState& state = State();
    ReadCursor();
    // HitNote has to be set before ComputeCursorKind, which reads it.
    state.HitNote = FindNoteAt(state.CursorX, state.CursorY);
    const TNEToolState tool = Host->GetToolState();
    int kind = tool.Playing ? int(ckPlaying) : ComputeCursorKind();
    // A bar drag has the last word, even outside the note area or during playback.
    if (tool.Tool == mtBarDrag)
        kind = ckLeftEdge;
    if (kind != CursorKind) {
        CursorKind = kind;
        Host->SetCursorKind(kind);
    }
    return kind;
}

// ---- auto-scroll ---------------------------------------------------------------------------------

int TNEViewGeometry::AutoScrollInterval(int32_t distance)
{
    const int32_t third = distance / 3;
    // The farther the mouse is outside, the shorter the interval: a distance of 0 gives 100, 30
    // gives 90, and from 240 on it stays at 20.
    return third >= 80 ? 20 : 100 - third;
}

int TNEViewGeometry::UpdateAutoScroll(bool horizontal, bool vertical)
{
    TNECurrentState& state = State();
    int direction = asNone;
    int32_t distance = 0;
    ReadCursor();
    if (vertical && state.VScrollEnabled) {
        if (state.CursorY < 0) {
            direction = asUp;
            distance = Saturate(-int64_t(state.CursorY));
        } else if (state.CursorY >= state.ViewHeight) {
            direction = asDown;
            distance = Saturate(int64_t(state.CursorY) - state.ViewHeight);
        }
    }
    // Checked after the vertical direction and therefore stronger: with the mouse beyond a corner
    // the view scrolls sideways, at a speed set by the horizontal distance.
    if (horizontal && state.HScrollEnabled) {
        if (state.CursorX >= state.ViewWidth) {
            direction = asRight;
            distance = Saturate(int64_t(state.CursorX) - state.ViewWidth);
        } else if (state.CursorX < 0) {
            direction = asLeft;
            distance = Saturate(-int64_t(state.CursorX));
        }
    }
    AutoScrollDirection = direction;
    const int interval = direction == asNone ? 0 : AutoScrollInterval(distance);
    Host->SetAutoScrollTimer(interval);
    return interval;
}

void TNEViewGeometry::AutoScrollStep(int direction)
{
    const int32_t row = std::max(State().RowHeight, 1);
    switch (direction) {
    case asLeft:
        // A sideways step is the bar's small change in columns, while a vertical step is one key
        // row in pixels. The bar clamps both at its ends.
        ScrollBarXChanged(Saturate(int64_t(BarX.Position) - BarX.SmallChange));
        break;
    case asRight:
        ScrollBarXChanged(Saturate(int64_t(BarX.Position) + BarX.SmallChange));
        break;
    case asUp:
        ScrollBarYChanged(Saturate(int64_t(BarY.Position) - row));
        break;
    case asDown:
        ScrollBarYChanged(Saturate(int64_t(BarY.Position) + row));
        break;
    default:
        break;
    }
}

void TNEViewGeometry::StopAutoScroll()
{
    AutoScrollDirection = asNone;
    Host->SetAutoScrollTimer(0);
}

// ---- repaint coalescing --------------------------------------------------------------------------

void TNEViewGeometry::FlushRepaint()
{
    // A pending repaint takes precedence over a pending invalidate, so one flush makes a single
    // host call. With neither pending the cursor is left alone too.
    if (RepaintPending)
        Host->Repaint(true);
    else if (InvalidatePending)
        Host->Repaint(false);
    else
        return;
    UpdateCursor();
    RepaintPending = InvalidatePending = false;
}

// ---- document length -----------------------------------------------------------------------------

void TNEViewGeometry::ClearUndoHistory()
{
    Model.ClearUndoHistory();
}

void TNEViewGeometry::SetTotalLength(uint32_t newLength)
{
    TNECurrentState& state = State();
    newLength = std::max<uint32_t>(newLength, 1);
    // Compared before the model takes the new length, while the state still holds the old one.
    const bool shortening = newLength < state.TotalLength;
    // The model lets go of every note and bar the cut may remove before the document takes the
    // length, and forgets the history when it shortens.
    Model.SetTotalLength(newLength);
    Host->DocumentLengthChanged(shortening);
    UpdateScrollRangeX();
    // Relayout rebuilds the background only when the first column moved or too few columns were
    // built, so a changed end needs this explicit rebuild.
    UpdateView();
    RequestInvalidate();
    Host->RefreshStave();
}
