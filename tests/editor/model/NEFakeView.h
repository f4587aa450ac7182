// A headless stand-in for the note-editor window: fixed geometry, a cursor the test moves, and
// counters of what the model asked of the window. Scenarios drive operations as presses, moves and
// releases.
#pragma once

#include "editor/model/NEEditorModel.h"
#include "editor/model/NoteOperations.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

class TFakeView : public INEView, public TCursorReader {
public:
    int32_t X = 0, Y = 0;
    int ResizeEdge = 2;
    bool Join = false;
    int Repaints = 0, Invalidates = 0, StaveInvalidations = 0;
    // The selection count as the status bar shows it, and how often it was reported.
    uint32_t ShownCount = 0;
    int CountReports = 0;
    std::vector<const TNote*> Centered;
    TNEEditorModel* Model = nullptr;
    // Tapping and scrolling, where a test connects them.
    std::function<bool(bool, bool, int)> OnStartTapping;
    std::function<void()> OnStopTapping, OnTap;
    std::vector<int32_t> ScrolledTo;

    void ReadCursor(int32_t& x, int32_t& y) override { x = X, y = Y; }
    bool IsNoteVisible(const TNote* note) override
    {
        const TNECurrentState& s = Model->State;
        return int64_t(note->GetEnd()) > s.ViewStart && int64_t(note->GetBegin()) < s.GetViewEnd();
    }
    void ScrollToTime(int32_t time) override { ScrolledTo.push_back(time); }
    void CenterOnNote(const TNote* note) override { Centered.push_back(note); }
    void RequestInvalidate() override { ++Invalidates; }
    void RequestRepaint() override { ++Repaints; }
    void RedrawPositionBar() override {}
    void InvalidateStaveLayout() override { ++StaveInvalidations; }
    void RemoveNoteFromStave(TNote*) override {}
    void UpdateScrollRangeX() override {}
    void SetScrollPositionX(int32_t) override {}
    void RefreshView() override {}
    void SyncTrackFrames() override {}
    void SetResizeEdge(int edge) override { ResizeEdge = edge; }
    int GetResizeEdge() override { return ResizeEdge; }
    uint32_t GetSpectralLength() override { return 0; }
    uint32_t GetPlayStartPosition() override { return 0; }
    NENoteAttributes GetDefaultNoteAttributes() override
    {
        NENoteAttributes a;
        a.Velocity = 90;
        a.Duration = 0.5;
        a.Patch = 5;
        a.Track = 2;
        a.Channel = 3;
        return a;
    }
    bool JoinOverlappingNotes() override { return Join; }
    void NoteClipboardChanged() override {}
    bool StartTappingPlayback(bool showPosition, bool useAudio, int speed) override
    {
        return OnStartTapping && OnStartTapping(showPosition, useAudio, speed);
    }
    void StopTappingPlayback() override
    {
        if (OnStopTapping)
            OnStopTapping();
    }
    void TapBarAtPlayPosition() override
    {
        if (OnTap)
            OnTap();
    }
    bool StartRecordTimer() override { return true; }
    bool StopPlayback() override { return true; }
    void ShowSelectedCount(uint32_t count) override
    {
        ShownCount = count;
        ++CountReports;
    }
};

// A model over a document, with a view of 1000 x 840 pixels: 100 samples per pixel from time 0,
// 84 key rows of 10 pixels (key 83 at the top).
class TEditorFixture {
public:
    TFakeView View;
    TPtr<TNEData> Document = TPtr<TNEData>::New();
    std::unique_ptr<TNEEditorModel> Model;

    TEditorFixture()
    {
        Document->Notes = TPtr<TNotes>::New();
        Document->TotalLength = 1000000;
        Model = std::make_unique<TNEEditorModel>(&View, Document);
        View.Model = Model.get();
        TNECurrentState& s = Model->State;
        s.CursorReader = &View;
        s.ViewWidth = 1000;
        s.ViewHeight = 840;
        s.PixelsPerColumn = 1;
        s.SamplesPerColumn = 100;
        s.LowestKey = 0;
        s.KeyCount = 84;
        s.RowHeight = 10;
    }

    TNotes& Notes() { return *Document->Notes; }
    TNECurrentState& State() { return Model->State; }
    TNoteGroup& Selection() { return Model->Selection; }
    TUndoManager& Undo() { return Model->UndoManager; }

    static int32_t XOf(int32_t time) { return time / 100; }
    static int32_t YOf(int key) { return (83 - key) * 10 + 5; }

    // A press records the press fields as the window does.
    void Press(int32_t x, int32_t y)
    {
        View.X = x, View.Y = y;
        TNECurrentState& s = State();
        s.PressX = x, s.PressY = y;
        s.PressTime = s.TimeAtX(x);
        s.PressKey = s.KeyAtY(y);
    }
    void MoveTo(int32_t x, int32_t y, TNEOperation& op)
    {
        View.X = x, View.Y = y;
        op.Apply();
    }

    // Every note's values (the selected flag left out), in a fixed order.
    using TValues = std::tuple<uint32_t, uint32_t, int, int32_t, int, int, int, uint32_t>;
    std::vector<TValues> Snapshot()
    {
        TNoteArray notes;
        Notes().GetAllNotes(notes);
        std::vector<TValues> out;
        for (const TNote* n : notes)
            out.emplace_back(n->GetBegin(), n->GetEnd(), n->GetPitch(), n->Level, n->Patch, n->GetTrack(), n->Channel,
                             n->Flags & ~TNoteFlags::fSelected);
        std::sort(out.begin(), out.end());
        return out;
    }
};
