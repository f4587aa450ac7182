// The editor state: the one object through which the note operations, the note processor and the
// selection commands see the note-editor window: view geometry, the last press and cursor position,
// the notes in view, the dragged bars, and forwarding operations into the window (INEView).
// All times are sample positions at 22050 samples per second; a key is a band index 0..83.
#pragma once

#include "editor/model/NEData.h"
#include "editor/model/NEView.h"
#include "editor/model/NoteFields.h"
#include "editor/model/NoteGroup.h"
#include "model/Bars.h"

#include <cstdint>

class TNoteProcessor;
class TBarProcessor;

class TNECurrentState {
public:
    // The two bars beside a bar line being dragged: the document bar (null when the slot is free)
    // and its edited copy, whose Active flag marks the slot as in use.
    struct TActiveBar {
        const TBar* Bar = nullptr;
        TBar Copy;
    };
    struct TActiveBars {
        TActiveBar Left;  // ends at the dragged line
        TActiveBar Right; // starts there
    };

    generalizator<uint32_t> IntFields = MakeIntFields();
    generalizator<uint8_t> ByteFields = MakeByteFields();
    TActiveBars ActiveBars;
    int32_t ViewStart = 0;
    uint32_t TotalLength = 1;
    int32_t ViewWidth = 1;
    // Pixels per spectral column. Starts at 1 (not 0) and every conversion treats values below 1 as
    // 1, so no conversion divides by zero before the window's first layout.
    int32_t PixelsPerColumn = 1;
    double SamplesPerColumn = 1.0;
    bool HScrollEnabled = false;
    int32_t LowestKey = 0;
    int32_t KeyCount = 1;
    int32_t ViewHeight = 1;
    int32_t VerticalOffset = 0;
    int32_t RowHeight = 1;
    bool VScrollEnabled = false;
    int32_t CursorX = 0, CursorY = 0;
    int32_t PressTime = 0;
    int32_t PressKey = 0;
    int32_t PressX = 0, PressY = 0; // PressY is -1 for a press in the time line
    TCursorReader* CursorReader = nullptr;
    int32_t RightDragLimit = 0, LeftDragLimit = 0;
    bool LeftDragLimitSet = false, RightDragLimitSet = false;
    TNote* HitNote = nullptr;
    bool TimeLineMoved = false;
    bool ShiftReleased = true;
    TNoteArray VisibleNotes;
    bool UndoFocused = false, RedoFocused = false;

    // view: the window (or a fake); selection: its group; the document and the note processor are
    // set by the window (SetDocument, SetNoteProcessor) before the first operation.
    TNECurrentState(INEView* view, TNoteGroup* selection);

    void SetDocument(const TPtr<TNEData>& document);
    void SetNoteProcessor(TNoteProcessor* processor) { NoteProcessor = processor; }
    void SetBarProcessor(TBarProcessor* processor) { BarProcessor = processor; }
    TBarProcessor* GetBarProcessor() const { return BarProcessor; }
    const TPtr<TNEData>& GetDocument() const { return Document; }
    TNoteGroup* GetSelection() const { return Selection; }
    TPtr<TNotes> GetNotes() const;
    INEView* GetView() const { return View; }

    // View coordinates. The cursor position is refreshed from the cursor reader first.
    void ReadCursor();
    int32_t TimeAtX(int32_t x) const;
    int32_t KeyAtY(int32_t y) const;
    int32_t XAtTime(int32_t time) const;
    bool IsPointInView(int32_t x, int32_t y) const;
    // The time lies in the visible part of the document: at or after ViewStart and left of the
    // smaller of the view's width and the document's end.
    bool IsTimeVisible(int64_t time) const;
    bool IsCursorInView();
    int32_t GetCursorTime();
    int32_t GetCursorKey();
    // trunc(ViewWidth x SamplesPerColumn / PixelsPerColumn + ViewStart).
    int32_t GetViewEnd() const;
    // Three pixels in samples.
    int32_t GetSnapDistance() const;

    void GetVisibleBars(TBarBeatList& list) const;
    bool CanDeleteBar() const;
    bool CanInsertBar() const;
    void ClearActiveBars();
    // Records the active-bar slots through the bar processor; true when something changed.
    bool CommitActiveBars();

    // Gives every snapshot of the selection the template's fields chosen by the masks (one bit per
    // accessor): the IntFields before the ByteFields, so a note is moved before it gets its duration.
    void ApplyNoteFields(const std::vector<bool>& intMask, const std::vector<bool>& byteMask,
                         const TSimpleNote& source);

    // Commits the selection group's changes as an undo step (joining overlapping notes when the
    // window's option says so); true when anything changed.
    bool CommitNotes(bool refresh);
    void ExtendLength(uint32_t time, bool scroll);
    uint32_t EnsureLength(uint32_t time, bool scroll);
    uint32_t UpdateTotalLength(uint32_t minimum);
    // The document notes overlapping the visible time range.
    void UpdateVisibleNotes();

    bool IsNoteVisible(const TNote* note) const { return View->IsNoteVisible(note); }
    void ScrollToTime(int32_t time) const { View->ScrollToTime(time); }
    void CenterOnNote(const TNote* note) const { View->CenterOnNote(note); }
    void RequestInvalidate() const;
    void RequestRepaint() const;
    void InvalidateStaveLayout() const { View->InvalidateStaveLayout(); }
    void RemoveNoteFromStave(TNote* note) const { View->RemoveNoteFromStave(note); }
    int GetResizeEdge() const { return View->GetResizeEdge(); }
    void SetResizeEdge(int edge) const { View->SetResizeEdge(edge); }

    int32_t GetDefaultDuration() const;
    uint8_t GetDefaultTrack() const;
    int32_t GetDefaultLevel() const;
    uint8_t GetDefaultChannel() const;
    uint8_t GetDefaultPatch() const;

    void NoteClipboardChanged() const { View->NoteClipboardChanged(); }
    bool StartTapping(bool showPosition, bool useAudio, int speedPercent) const
    {
        return View->StartTappingPlayback(showPosition, useAudio, speedPercent);
    }
    void StopTapping() const { View->StopTappingPlayback(); }
    void Tap() const { View->TapBarAtPlayPosition(); }
    bool StartRecordTimer() const { return View->StartRecordTimer(); }
    bool StopPlayback() const { return View->StopPlayback(); }
    void ResetUndoFocus() { UndoFocused = RedoFocused = false; }

private:
    double ColumnsToSamples() const; // samples per pixel

    INEView* View;
    TNoteGroup* Selection;
    TPtr<TNEData> Document;
    TNoteProcessor* NoteProcessor = nullptr;
    TBarProcessor* BarProcessor = nullptr;
};
