/*
 * Maps between the window's pixels and the document's samples and keys, and keeps the document
 * length, the visible notes and the window in step. Time conversions go through ColumnsToSamples,
 * with ViewStart as the left edge, and saturate at the int32 range. A change of length goes to the
 * document first, then to TotalLength, and last to the view, which redraws. Without a document,
 * the bar queries give empty or false results.
 */
#include "editor/model/NECurrentState.h"

#include "editor/model/BarProcessor.h"
#include "editor/model/NoteProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr uint32_t LengthRoom = 66150; // three seconds after the last note

// Drops the fraction toward zero and saturates: -2.7 gives -2, 1e12 gives 2147483647. NaN is
// caught first because the clamp would let it through to an undefined cast.
int32_t ClampToInt32(double value)
{
    if (!(value == value))
        return 0;
    return int32_t(std::clamp(std::trunc(value), double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

uint32_t SaturatingAdd(uint32_t a, uint32_t b)
{
    return a > std::numeric_limits<uint32_t>::max() - b ? std::numeric_limits<uint32_t>::max() : a + b;
}

} // namespace

TNECurrentState::TNECurrentState(INEView* view, TNoteGroup* selection) : View(view), Selection(selection) {}

void TNECurrentState::SetDocument(const TPtr<TNEData>& document)
{
    Document = document;
    TotalLength = document ? document->TotalLength : 1;
}

TPtr<TNotes> TNECurrentState::GetNotes() const
{
    return Document ? Document->Notes : TPtr<TNotes>();
}

// A zero, negative or non-finite column size counts as 1.0, so callers can divide by the result.
// 256 samples and 4 pixels per column give 64.
double TNECurrentState::ColumnsToSamples() const
{
    const double samples = SamplesPerColumn > 0 && std::isfinite(SamplesPerColumn) ? SamplesPerColumn : 1.0;
    return samples / double(std::max(PixelsPerColumn, 1));
}

void TNECurrentState::ReadCursor()
{
    if (CursorReader)
        CursorReader->ReadCursor(CursorX, CursorY);
}

int32_t TNECurrentState::TimeAtX(int32_t x) const
{
    return ClampToInt32(double(x) * ColumnsToSamples() + ViewStart);
}

// Rows count down from the highest key: with 84 keys from 0, rows of 10 pixels and an offset of
// 20, y = 35 lies in row 5, key 78. The result is not limited to the key range.
int32_t TNECurrentState::KeyAtY(int32_t y) const
{
    const int64_t rows = (int64_t(VerticalOffset) + y) / std::max(RowHeight, 1);
    return int32_t(std::clamp<int64_t>(int64_t(LowestKey) + KeyCount - rows - 1, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

int32_t TNECurrentState::XAtTime(int32_t time) const
{
    return ClampToInt32((double(time) - ViewStart) / ColumnsToSamples());
}

bool TNECurrentState::IsPointInView(int32_t x, int32_t y) const
{
    // The document can end before the view does: with 6400 samples left at 64 per pixel, x = 100
    // is already outside an 800-pixel view.
    const int64_t width =
        std::min<int64_t>(ViewWidth, ClampToInt32((double(TotalLength) - ViewStart) / ColumnsToSamples()));
    const int64_t height = std::min<int64_t>(ViewHeight, int64_t(KeyCount) * RowHeight - VerticalOffset);
    return x >= 0 && x < width && y >= 0 && y < height;
}

bool TNECurrentState::IsTimeVisible(int64_t time) const
{
    // Needed before the pixel test: truncation toward zero would put a time just left of the view
    // at pixel 0.
    if (time < ViewStart)
        return false;
    const int64_t width =
        std::min<int64_t>(ViewWidth, ClampToInt32((double(TotalLength) - ViewStart) / ColumnsToSamples()));
    return ClampToInt32((double(time) - ViewStart) / ColumnsToSamples()) < width;
}

bool TNECurrentState::IsCursorInView()
{
    ReadCursor();
    return IsPointInView(CursorX, CursorY);
}

int32_t TNECurrentState::GetCursorTime()
{
    ReadCursor();
    return TimeAtX(CursorX);
}

int32_t TNECurrentState::GetCursorKey()
{
    ReadCursor();
    return KeyAtY(CursorY);
}

int32_t TNECurrentState::GetViewEnd() const
{
    return ClampToInt32(double(ViewWidth) * ColumnsToSamples() + ViewStart);
}

int32_t TNECurrentState::GetSnapDistance() const
{
    return ClampToInt32(ColumnsToSamples() * 3);
}

void TNECurrentState::GetVisibleBars(TBarBeatList& list) const
{
    list.clear();
    const TPtr<TNotes> notes = GetNotes();
    if (!notes)
        return;
    notes->Bars.GetBeatsInRange(ViewStart, GetViewEnd(), list, true);
    if (!ActiveBars.Left.Copy.Active && !ActiveBars.Right.Copy.Active)
        return;
    // A dragged bar's beats are taken from its edited copy; both sides are gathered first, then
    // merged into the document's list.
    TBarBeatList active;
    if (ActiveBars.Left.Copy.Active)
        ActiveBars.Left.Copy.GetBeats(active);
    if (ActiveBars.Right.Copy.Active) {
        TBarBeatList right;
        ActiveBars.Right.Copy.GetBeats(right);
        active.Merge(right);
    }
    list.Merge(active);
}

bool TNECurrentState::CanDeleteBar() const
{
    const TPtr<TNotes> notes = GetNotes();
    TBarBeat beat;
    // The place tested is the last press, not the current cursor. At 64 samples per pixel the
    // search distance is 192 samples, and a beat that is not a bar line gives false.
    return notes && notes->Bars.FindNearestBeat(PressTime, GetSnapDistance(), beat) && beat.BarLine;
}

bool TNECurrentState::CanInsertBar() const
{
    const TPtr<TNotes> notes = GetNotes();
    if (!notes)
        return false;
    TBarBeatList list;
    // A new line needs the minimum bar length free of bar lines on both sides of the press;
    // ordinary beats do not count.
    const int64_t margin = TBars::GetMinBarLength();
    notes->Bars.GetBeatsInRange(int64_t(PressTime) - margin, int64_t(PressTime) + margin, list, false);
    return std::none_of(list.begin(), list.end(), [](const TBarBeat& b) { return b.BarLine; });
}

void TNECurrentState::ClearActiveBars()
{
    for (TActiveBar* slot : {&ActiveBars.Left, &ActiveBars.Right}) {
        if (slot->Bar)
            slot->Bar->Active = false;
        slot->Copy.Active = false;
        slot->Bar = nullptr;
    }
}

bool TNECurrentState::CommitActiveBars()
{
    return BarProcessor && BarProcessor->CommitActiveBars();
}

void TNECurrentState::ApplyNoteFields(const std::vector<bool>& intMask, const std::vector<bool>& byteMask,
                                      const TSimpleNote& source)
{
    IntFields.Apply(intMask, source, Selection->GetOrder());
    ByteFields.Apply(byteMask, source, Selection->GetOrder());
}

bool TNECurrentState::CommitNotes(bool refresh)
{
    if (Document)
        Document->MarkUnsaved();
    const bool changed = NoteProcessor && NoteProcessor->Commit(View->JoinOverlappingNotes());
    // The commit may change which notes lie in view, so the list is rebuilt even when no refresh
    // is asked for.
    UpdateVisibleNotes();
    if (refresh) {
        View->RequestInvalidate();
        View->RedrawPositionBar();
        View->SyncTrackFrames();
    }
    return changed;
}

void TNECurrentState::ExtendLength(uint32_t time, bool scroll)
{
    if (time <= TotalLength)
        return;
    if (Document)
        Document->SetTotalLength(time, false);
    TotalLength = time;
    if (scroll) {
        // The view jumps to the new end. The scroll position counts columns, not pixels, and
        // rounds up: 132300 samples at 256 per column give 517.
        ViewStart = int32_t(std::min<uint32_t>(time, std::numeric_limits<int32_t>::max()));
        const double samples = SamplesPerColumn > 0 && std::isfinite(SamplesPerColumn) ? SamplesPerColumn : 1.0;
        View->SetScrollPositionX(ClampToInt32(std::ceil(double(time) / samples)));
    }
    View->UpdateScrollRangeX();
    View->RedrawPositionBar();
}

uint32_t TNECurrentState::EnsureLength(uint32_t time, bool scroll)
{
    // The result is the wanted length, not the actual one: time 22050 gives 88200 even if the
    // document already has 100000.
    const uint32_t wanted = SaturatingAdd(time, LengthRoom);
    ExtendLength(wanted, scroll);
    return wanted;
}

uint32_t TNECurrentState::UpdateTotalLength(uint32_t minimum)
{
    const TPtr<TNotes> notes = GetNotes();
    uint32_t candidate = SaturatingAdd(notes ? notes->GetLength() : 0, LengthRoom);
    // Unlike ExtendLength, this can also shorten the document, down to the largest of these
    // demands; with no notes and no larger demand that is 66150.
    candidate = std::max({candidate, View->GetSpectralLength(), minimum, View->GetPlayStartPosition(),
                          uint32_t(Selection->RightEdge.GetTime())});
    if (candidate == TotalLength)
        return candidate;
    if (Document)
        Document->SetTotalLength(candidate, false);
    TotalLength = candidate;
    View->UpdateScrollRangeX();
    View->RedrawPositionBar();
    View->RefreshView();
    return candidate;
}

void TNECurrentState::UpdateVisibleNotes()
{
    VisibleNotes.clear();
    if (const TPtr<TNotes> notes = GetNotes())
        notes->GetNotesInRange(VisibleNotes, ViewStart, GetViewEnd());
}

void TNECurrentState::RequestInvalidate() const
{
    View->RequestInvalidate();
    View->RedrawPositionBar();
}

void TNECurrentState::RequestRepaint() const
{
    View->RequestRepaint();
    View->RedrawPositionBar();
}

int32_t TNECurrentState::GetDefaultDuration() const
{
    // The attribute counts seconds: 2 gives 44100 samples.
    return ClampToInt32(View->GetDefaultNoteAttributes().Duration * 22050);
}

uint8_t TNECurrentState::GetDefaultTrack() const
{
    return uint8_t(View->GetDefaultNoteAttributes().Track);
}

int32_t TNECurrentState::GetDefaultLevel() const
{
    // The same conversion is applied to recorded notes, so both use one level scale.
    return VelocityToLevel(View->GetDefaultNoteAttributes().Velocity);
}

uint8_t TNECurrentState::GetDefaultChannel() const
{
    return uint8_t(View->GetDefaultNoteAttributes().Channel);
}

uint8_t TNECurrentState::GetDefaultPatch() const
{
    return uint8_t(View->GetDefaultNoteAttributes().Patch);
}
