// The note editor's mouse: the tool state machine (edit, delete, new note and play tool, with the
// drag states rubber band, note drag and bar-line drag), what a press, a move and a release do on the
// note area, the piano keyboard, the time ruler and the Note Map, the Ctrl previews, and the one
// pending edit operation through which every mouse edit reaches the model (each finished operation is
// one undo step).
//
// A plain class: the window turns its Qt mouse events into TNEMouseEvent and hands them over; what
// the mouse needs of the window (sounding notes, repaints, the stave, the track frames, the status
// bar) it asks through INEMouseHost. Window thread only.
#pragma once

#include "editor/model/BarOperations.h"
#include "editor/model/NEEditorModel.h"
#include "editor/model/SelectionCommands.h"
#include "editor/window/NEViewGeometry.h"

#include <cstdint>
#include <map>
#include <memory>

// One mouse event in pixels of the surface it happened on.
struct TNEMouseEvent {
    enum TButton { None, Left, Right, Middle };
    int32_t X = 0, Y = 0;
    TButton Button = None; // the button pressed or released (None for a move)
    bool LeftDown = false; // the left button is held (after a press, before a release)
    bool Shift = false, Ctrl = false, Alt = false;
};

class INEMouseHost {
public:
    virtual ~INEMouseHost() = default;
    // The window plays: the mouse does nothing in the note area.
    virtual bool IsPlaying() { return false; }
    // The preview stream: a note for its duration; a note switched on and off.
    virtual void PreviewNote(const TSimpleNote& note) { (void)note; }
    virtual void StartNote(const TSimpleNote& note) { (void)note; }
    virtual void StopNote(const TSimpleNote& note) { (void)note; }
    // The notes layer repaints at once.
    virtual void RepaintNotes() {}
    virtual void StaveLayoutStale() {}
    virtual void ArrangeTrackFrames() {}
    // The status bar: the hit note, else the selection's summary, else empty labels.
    virtual void ShowNoteOrLabels() {}
    virtual void UpdateCursorRuler() {}
    // The tool or drag state changed (the window re-checks its tool actions and suspends or resumes
    // its commands).
    virtual void ToolChanged() {}
    // The time ruler's cursor: 0 default, 1 west-east sizing, 2 no entry.
    virtual void SetTimeLineCursor(int kind) { (void)kind; }
    // The Note Map's cursor: true for the four-way sizing cursor.
    virtual void SetNoteMapCursor(bool sizeAll) { (void)sizeAll; }
    // A right-button release over the Note Map opens the menu of the bar that holds it.
    virtual void OpenNoteMapMenu(int32_t x, int32_t y) { (void)x, (void)y; }
    // Bar lines are drawn on the time ruler.
    virtual bool AreBarsOnTimeRuler() { return false; }
    // The Note Map's size in pixels.
    virtual void GetNoteMapSize(int32_t& width, int32_t& height) { width = height = 1; }
};

class TNEMouseTools {
public:
    static constexpr int32_t MinPreviewLength = 4410; // 0.2 s
    static constexpr int32_t KeyPreviewLength = 22050;
    static constexpr int32_t KeyPreviewLevel = -1548; // velocity 60

    TNEMouseTools(TNEEditorModel& model, TNEViewGeometry& geometry, TNESelectionCommands& selection,
                  INEMouseHost& host);
    ~TNEMouseTools();
    TNEMouseTools(const TNEMouseTools&) = delete;
    TNEMouseTools& operator=(const TNEMouseTools&) = delete;

    // ---- the tools ----------------------------------------------------------------------------
    // Selecting the delete tool clears the selection and arms a fresh delete operation; selecting
    // any tool (also the current one) remembers the current one as the previous tool.
    void SetTool(int tool);
    void RestoreTool();
    int GetTool() const { return Tool; }
    int GetPreviousTool() const { return PreviousTool; }
    bool IsDragging() const { return Tool == mtNoteDrag || Tool == mtBarDrag; }
    // Rubber band, note drag or bar-line drag: the window's commands wait.
    bool IsInDragState() const { return Tool == mtRubberBand || Tool == mtNoteDrag || Tool == mtBarDrag; }
    // 0 none, 1 move, 2 left edge, 3 right edge.
    int GetDragKind() const { return DragKind; }
    // The model's resize edge: 0 start, 1 end, 2 none (INEView::GetResizeEdge/SetResizeEdge).
    int GetResizeEdge() const;
    void SetResizeEdge(int edge);
    // 0 replace, 1 add.
    void SetSelectionMode(int mode);
    int GetSelectionMode() const { return Selection.AddMode ? 1 : 0; }
    int GetSavedSelectionMode() const { return SavedSelectionMode; }
    // The rubber band being drawn started on the time ruler (whole columns).
    bool IsTimeLineRubberBand() const { return Tool == mtRubberBand && TimeLineRubberBand; }

    // ---- the surfaces -------------------------------------------------------------------------
    void MainMouseDown(const TNEMouseEvent& e);
    void MainMouseMove(const TNEMouseEvent& e);
    void MainMouseUp(const TNEMouseEvent& e);
    void PianoMouseDown(const TNEMouseEvent& e);
    void PianoMouseMove(const TNEMouseEvent& e);
    void PianoMouseUp(const TNEMouseEvent& e);
    void TimeLineMouseDown(const TNEMouseEvent& e);
    void TimeLineMouseMove(const TNEMouseEvent& e);
    void TimeLineMouseUp(const TNEMouseEvent& e);
    void NoteMapMouseDown(const TNEMouseEvent& e);
    void NoteMapMouseMove(const TNEMouseEvent& e);
    void NoteMapMouseUp(const TNEMouseEvent& e);
    // Ends what the current tool is doing (plainRelease: neither Alt nor Ctrl was held).
    void EndMouseAction(bool plainRelease);

    // ---- previews -----------------------------------------------------------------------------
    void PreviewNote(const TSimpleNote& note);
    void PreviewKey(int32_t key);
    int32_t GetPianoPreviewKey() const { return PianoPreviewKey; }

    // ---- the play tool ------------------------------------------------------------------------
    void StartPlayTool(int32_t time);
    void PlayToolScrub(int32_t time);
    void StopPlayTool();
    bool IsPlayToolActive() const { return PlayToolActive; }
    int32_t GetScrubTime() const { return PreviousScrubTime; }
    size_t GetSoundingCount() const { return Sounding.size(); }

    // ---- the pending operation and the edits that use it --------------------------------------
    void StartOperation();
    void ApplyOperation();
    void FinishOperation();
    void ApplyAndFinishOperation();
    void DropOperation();
    bool HasPendingOperation() const { return bool(Pending); }
    void StartCreateNote();
    void StartDragOperation();
    // A press on a note armed a drag that no move has started yet: it starts now (true).
    bool StartArmedDrag();
    void FinishDrag();
    void DeleteHitNote();
    // The commands that run an operation of their own, then select the current tool again.
    void DeleteSelectedNotes();
    void MuteSelectedNotes();
    void RunCommandOperation(std::unique_ptr<TNEOperation> operation, bool start);
    // After a layout while dragging: apply the pending operation again (the cursor moved over the
    // notes).
    void ReapplyDrag();

    // ---- bar lines ----------------------------------------------------------------------------
    // A bar or beat line within three pixels of x; fills its time and whether it is a bar line.
    bool FindBarAt(int32_t x, int32_t& time, bool& barLine) const;
    bool FindBarAt(int32_t x) const;
    // Starts dragging the line at x (with proportional beats when proportional); tool 5.
    bool StartBarMove(int32_t x, bool proportional);
    void FinishBarOperation();

private:
    TNECurrentState& State() const { return Model.State; }
    void Arm();
    bool IsLeftEdgeKind(int kind) const;
    void StartRubberBand(int32_t x, int32_t y, TNESelectionCommands::TRectMode mode);
    void FinishRubberBand();

    TNEEditorModel& Model;
    TNEViewGeometry& Geometry;
    TNESelectionCommands& Selection;
    INEMouseHost& Host;
    std::unique_ptr<TNEOperation> Pending;

    int Tool = mtEdit;
    int PreviousTool = mtEdit;
    int DragKind = 0;
    int SavedSelectionMode = 0;
    bool DragArmed = false;
    bool PressedNoteWasUnselected = false;
    int32_t PianoPreviewKey = -1;
    bool PianoRubberBand = false;
    bool TimeLineRubberBand = false;
    int32_t MapGrabX = 0, MapGrabY = 0;
    bool PlayToolActive = false;
    int32_t PreviousScrubTime = 0;
    // The notes the play tool sounds, ordered by identity, with the copy that was started.
    std::map<const TNote*, TSimpleNote> Sounding;
};
