/*
 * Turns mouse events from the note area, the piano keyboard, the time ruler and the Note Map into
 * selections, previews, view moves and edits. The current tool decides what an event means: a
 * press may switch to a temporary tool such as the rubber band, note drag or bar drag, and the
 * release finishes it and returns to the tool before. Edits run through one pending operation,
 * which is started, applied on each move, finished and then dropped. The press position, the hit
 * note and the flags set on press are shared between the handlers, so the order of press, move and
 * release matters.
 */
#include "editor/window/NEMouseTools.h"

#include <algorithm>

TNEMouseTools::TNEMouseTools(TNEEditorModel& model, TNEViewGeometry& geometry, TNESelectionCommands& selection,
                             INEMouseHost& host)
    : Model(model), Geometry(geometry), Selection(selection), Host(host)
{
    SavedSelectionMode = GetSelectionMode();
}

TNEMouseTools::~TNEMouseTools()
{
    // Whatever the play tool sounds stops with the window.
    for (const auto& [note, copy] : Sounding)
        Host.StopNote(copy);
}

// ---- the tools ----------------------------------------------------------------------------------

void TNEMouseTools::SetTool(int tool)
{
    // The delete tool begins with nothing selected and an operation ready, because DeleteHitNote
    // makes the note under the cursor the whole selection.
    if (tool == mtDelete) {
        Selection.ResetSelection();
        State().RequestInvalidate();
        Arm();
    }
    // One tool is remembered, not a stack. Setting the current tool again makes PreviousTool equal
    // to it, after which RestoreTool has nothing older to return to.
    PreviousTool = Tool;
    Tool = tool;
    Host.ToolChanged();
}

void TNEMouseTools::Arm()
{
    Pending = std::make_unique<TNEDelete_Operation>(&State());
}

// Leaves PreviousTool as it is, so a second call in a row keeps the same tool. Unlike SetTool it
// neither resets the selection nor arms a delete; DeleteHitNote arms one itself when none is
// pending.
void TNEMouseTools::RestoreTool()
{
    Tool = PreviousTool;
    Host.ToolChanged();
}

// DragKind is 0 for no drag, 1 for moving the body, 2 for the left edge and 3 for the right. Here
// the left edge becomes 0, the right edge 1, and both other kinds 2.
int TNEMouseTools::GetResizeEdge() const
{
    return DragKind == 2 ? 0 : DragKind == 3 ? 1 : 2;
}

// Edge 0 or 1 enters the note drag with that edge; another value ends it and goes back to the tool
// before. With edge 1, DragKind becomes 3 and GetResizeEdge answers 1 again.
void TNEMouseTools::SetResizeEdge(int edge)
{
    if (edge == 0 || edge == 1) {
        DragKind = edge == 0 ? 2 : 3;
        SetTool(mtNoteDrag);
    } else {
        DragKind = 0;
        RestoreTool();
    }
}

// The mode in force is saved before it is replaced. Mode 1 adds to the selection; other values
// replace it.
void TNEMouseTools::SetSelectionMode(int mode)
{
    SavedSelectionMode = GetSelectionMode();
    Selection.AddMode = mode == 1;
}

// ---- the note area ------------------------------------------------------------------------------

void TNEMouseTools::MainMouseDown(const TNEMouseEvent& e)
{
    // Recorded before the early return below, since MainMouseMove and MainMouseUp compare against
    // the press position whatever the press led to.
    TNECurrentState& s = State();
    s.PressX = e.X;
    s.PressY = e.Y;
    s.PressTime = s.TimeAtX(e.X);
    s.PressKey = s.KeyAtY(e.Y);
    Geometry.UpdateCursor();
    if (Host.IsPlaying() || !Geometry.IsInNoteArea(e.X, e.Y))
        return;
    TNote* hit = s.HitNote;
    // A Ctrl press just sounds the note or key. It returns before the tool is looked at, so it
    // selects nothing and arms no drag.
    if (e.Button == TNEMouseEvent::Left && e.Ctrl) {
        if (hit)
            PreviewNote(*hit);
        else
            PreviewKey(s.KeyAtY(e.Y));
        return;
    }
    if (e.Button == TNEMouseEvent::Left) {
        int32_t lineTime = 0;
        bool barLine = false;
        if (Tool == mtDelete) {
            // The press is replayed as a move with the left button held, so a single click and a
            // sweep delete through the same path. Its position equals the press position, so it
            // cannot start an armed drag.
            TNEMouseEvent move = e;
            move.Button = TNEMouseEvent::None;
            move.LeftDown = true;
            MainMouseMove(move);
        } else if ((Tool == mtEdit || Tool == mtNewNote) && hit) {
            // Must be read before the next call puts the note into the selection. On release it
            // tells a note selected by this very press from one that was selected already.
            PressedNoteWasUnselected = !hit->HasFlag(TNoteFlags::fSelected);
            Selection.AddHitNoteToSelection();
            Host.RepaintNotes();
            // The drag waits for the first move away from the press position, so a plain click
            // changes no note.
            DragArmed = true;
        } else if ((Tool == mtEdit || Tool == mtNewNote) && Geometry.IsBarUnderCursor() &&
                   FindBarAt(e.X, lineTime, barLine)) {
            // Only a bar line the user sees (bar grid on, the sizing cursor over it) is dragged.
            StartBarMove(e.X, e.Shift);
        } else if (Tool == mtNewNote) {
            StartCreateNote();
        } else if (Tool == mtEdit) {
            StartRubberBand(e.X, e.Y, TNESelectionCommands::Free);
        } else if (Tool == mtPlayTool) {
            StartPlayTool(s.TimeAtX(e.X));
        }
    } else if (e.Button == TNEMouseEvent::Right) {
        // The edit tool is left out because ending its action here would clear the selection or
        // reduce it to the hit note. Other tools finish what they were doing.
        if (Tool != mtEdit)
            EndMouseAction(true);
        // A selection of several notes survives a right click; otherwise the hit note becomes the
        // selection.
        if (s.HitNote && !Model.Selection.HasSeveralNotes())
            Selection.SelectHitNote();
    }
    Host.StaveLayoutStale();
}

// Disarms first, so one press starts at most one drag. The result says that a drag was armed, not
// that an operation began: StartDragOperation does nothing without a hit note.
bool TNEMouseTools::StartArmedDrag()
{
    if (!DragArmed)
        return false;
    DragArmed = false;
    StartDragOperation();
    return true;
}

void TNEMouseTools::MainMouseMove(const TNEMouseEvent& e)
{
    if (Host.IsPlaying())
        return;
    TNECurrentState& s = State();
    // Runs before UpdateCursor, so the kind of drag follows from the hit note and cursor as they
    // stood before this move. The switch below then already sees the note drag and applies this
    // same move.
    if (e.X != s.PressX || e.Y != s.PressY)
        StartArmedDrag();
    Geometry.UpdateCursor();
    Host.UpdateCursorRuler();
    Host.ShowNoteOrLabels();
    switch (Tool) {
    case mtRubberBand:
        if (e.LeftDown) {
            Selection.UpdateSelectionRect(e.X, e.Y, true, true);
            Geometry.UpdateAutoScroll(true, true);
        } else {
            // Released outside the window: the next move over the note area ends the rubber band.
            FinishRubberBand();
            Host.StaveLayoutStale();
        }
        break;
    case mtNoteDrag:
        ApplyOperation();
        Geometry.UpdateAutoScroll(true, true);
        Host.StaveLayoutStale();
        break;
    case mtDelete:
        if (e.LeftDown && !e.Ctrl) {
            DeleteHitNote();
            Host.StaveLayoutStale();
        }
        break;
    case mtBarDrag:
        ApplyOperation();
        Geometry.UpdateAutoScroll(true, true);
        break;
    case mtPlayTool:
        if (e.LeftDown)
            PlayToolScrub(s.TimeAtX(e.X));
        break;
    default:
        break;
    }
    Geometry.FlushRepaint();
}

void TNEMouseTools::MainMouseUp(const TNEMouseEvent& e)
{
    if (Host.IsPlaying() || e.Button != TNEMouseEvent::Left)
        return;
    TNECurrentState& s = State();
    // Worked out before EndMouseAction, which may change the tool. A press on an empty spot has
    // normally started a rubber band by now, so that release does not count as a click.
    const bool click = e.X == s.PressX && e.Y == s.PressY && Tool == mtEdit;
    Geometry.UpdateCursor();
    // Alt or Ctrl held at release protects the selection in the edit tool; the other tools ignore
    // this argument.
    EndMouseAction(!e.Alt && !e.Ctrl);
    if (click && !PressedNoteWasUnselected && !s.HitNote)
        Selection.ResetSelection();
    Host.StaveLayoutStale();
    s.RequestInvalidate();
    s.GetView()->RedrawPositionBar();
    Host.ArrangeTrackFrames();
    // Cleared last, because EndMouseAction and the click test above still read the press flags. A
    // drag left armed would start on the next move with no button held.
    DragArmed = false;
    PressedNoteWasUnselected = false;
}

// Finishes whatever the current tool has under way. The play tool stays selected afterwards, while
// the rubber band and both drags return to the tool before them.
void TNEMouseTools::EndMouseAction(bool plainRelease)
{
    TNECurrentState& s = State();
    switch (Tool) {
    case mtEdit:
        if (!plainRelease)
            break;
        if (!s.HitNote) {
            Selection.ResetSelection();
        } else if (s.HitNote->HasFlag(TNoteFlags::fSelected)) {
            TNoteGroup& group = Model.Selection;
            // Without add mode the click leaves the hit note as the whole selection. In add mode
            // it toggles: with A and B selected, clicking B removes it, while clicking C keeps it,
            // since the press had just added C.
            if (!Selection.AddMode) {
                group.Clear();
                group.Add(s.HitNote);
                Selection.SelectionChanged();
            } else if (!PressedNoteWasUnselected) {
                group.Remove(s.HitNote);
                Selection.SelectionChanged();
            }
        }
        Host.ArrangeTrackFrames();
        break;
    case mtRubberBand:
        FinishRubberBand();
        break;
    case mtNoteDrag:
        FinishDrag();
        break;
    case mtBarDrag:
        FinishBarOperation();
        break;
    case mtPlayTool:
        StopPlayTool();
        break;
    default:
        break;
    }
}

void TNEMouseTools::StartRubberBand(int32_t x, int32_t y, TNESelectionCommands::TRectMode mode)
{
    Selection.StartMode = mode;
    Selection.BeginSelectionRect(x, y);
    // Switching tools here makes PreviousTool the one FinishRubberBand returns to.
    SetTool(mtRubberBand);
}

// Serves the note area, the piano and the ruler alike, so it clears both origin marks. The tool
// test keeps a call outside a rubber band from switching tools.
void TNEMouseTools::FinishRubberBand()
{
    Selection.EndSelectionRect();
    PianoRubberBand = false;
    TimeLineRubberBand = false;
    if (Tool == mtRubberBand)
        RestoreTool();
    Geometry.StopAutoScroll();
}

// ---- the piano keyboard -------------------------------------------------------------------------

void TNEMouseTools::PianoMouseDown(const TNEMouseEvent& e)
{
    if (Host.IsPlaying() || Tool != mtEdit || e.Button != TNEMouseEvent::Left)
        return;
    const TNECurrentState& s = State();
    // Ignores the strip below the last key and anything below the view.
    if (e.Y >= std::min(s.KeyCount * s.RowHeight, s.ViewHeight))
        return;
    PianoPreviewKey = s.KeyAtY(e.Y);
    PreviewKey(PianoPreviewKey);
    PianoRubberBand = true;
    // The band begins at time 0 and PianoMouseMove stretches it to the total length, so whole rows
    // are covered whatever the horizontal scroll.
    StartRubberBand(s.XAtTime(0), e.Y, TNESelectionCommands::WholeRows);
}

void TNEMouseTools::PianoMouseMove(const TNEMouseEvent& e)
{
    const TNECurrentState& s = State();
    if (Tool == mtRubberBand && PianoRubberBand) {
        const int32_t y = std::min(Geometry.DrawnHeight(), e.Y);
        // The length is unsigned; capping it before the cast keeps a very long piece from turning
        // into a negative time.
        Selection.UpdateSelectionRect(s.XAtTime(int32_t(std::min<uint32_t>(s.TotalLength, INT32_MAX))), y, false, true);
        Geometry.UpdateAutoScroll(false, true);
        // One pixel up, so a band ending exactly on a row border sounds the row it covers and not
        // the next one.
        const int32_t key = s.KeyAtY(y - 1);
        // Sounds a key once when the band reaches it, not on each move within the same row, and
        // skips positions outside the keyboard.
        if (key != PianoPreviewKey && key >= s.LowestKey && key < s.LowestKey + s.KeyCount) {
            PianoPreviewKey = key;
            PreviewKey(key);
        }
    }
    Host.UpdateCursorRuler();
}

void TNEMouseTools::PianoMouseUp(const TNEMouseEvent& e)
{
    (void)e;
    if (Tool != mtRubberBand || !PianoRubberBand)
        return;
    PianoPreviewKey = -1;
    FinishRubberBand();
    State().RequestInvalidate();
    State().GetView()->RedrawPositionBar();
}

// ---- the time ruler -----------------------------------------------------------------------------

void TNEMouseTools::TimeLineMouseDown(const TNEMouseEvent& e)
{
    TNECurrentState& s = State();
    s.PressX = e.X;
    // Stands for a position just above the note area, since a press on the ruler has no row of its
    // own.
    s.PressY = -1;
    s.PressTime = s.TimeAtX(e.X);
    s.PressKey = s.KeyAtY(-1);
    s.TimeLineMoved = false;
    // A press away from a beat or bar line starts nothing yet; the rubber band begins with the
    // first move in TimeLineMouseMove.
    if (!Host.IsPlaying() && Tool == mtEdit && e.Button == TNEMouseEvent::Left && Host.AreBarsOnTimeRuler() &&
        FindBarAt(e.X))
        StartBarMove(e.X, e.Shift);
}

void TNEMouseTools::TimeLineMouseMove(const TNEMouseEvent& e)
{
    TNECurrentState& s = State();
    s.TimeLineMoved = true;
    if (Tool == mtRubberBand && TimeLineRubberBand) {
        Selection.UpdateSelectionRect(e.X, s.KeyCount * s.RowHeight, true, false);
        Geometry.UpdateAutoScroll(true, false);
    } else if (Tool == mtBarDrag) {
        ApplyOperation();
        Geometry.UpdateAutoScroll(true, true);
    } else if (e.LeftDown) {
        if (!Host.IsPlaying() && Tool == mtEdit && e.X >= 0 && e.X < Geometry.DrawnWidth()) {
            TimeLineRubberBand = true;
            // Starts at the top of the content even when it is scrolled out of view, and the
            // branch above extends the band to the bottom of the last row, so whole columns are
            // selected.
            StartRubberBand(e.X, -s.VerticalOffset, TNESelectionCommands::WholeColumns);
        }
    } else if (e.X >= Geometry.DrawnWidth()) {
        Host.SetTimeLineCursor(2);
    } else {
        // Cursor 1 marks a beat or bar line that can be dragged, 0 plain ruler, and 2 above the
        // area past the drawn width.
        Host.SetTimeLineCursor(Host.AreBarsOnTimeRuler() && FindBarAt(e.X) ? 1 : 0);
    }
    Host.UpdateCursorRuler();
}

void TNEMouseTools::TimeLineMouseUp(const TNEMouseEvent& e)
{
    if (Tool == mtRubberBand && TimeLineRubberBand) {
        FinishRubberBand();
        State().RequestInvalidate();
        State().GetView()->RedrawPositionBar();
    } else if (Tool == mtBarDrag) {
        EndMouseAction(!e.Alt && !e.Ctrl);
    }
}

// ---- the Note Map -------------------------------------------------------------------------------

void TNEMouseTools::NoteMapMouseDown(const TNEMouseEvent& e)
{
    if (e.Button != TNEMouseEvent::Left)
        return;
    int32_t w = 1, h = 1;
    Host.GetNoteMapSize(w, h);
    const TNECurrentState& s = State();
    const TNEMapRect r = Geometry.ViewRectToPositionBar(0, 0, s.ViewWidth, s.ViewHeight, w, h);
    if (e.X >= r.Left && e.X < r.Right && e.Y >= r.Top && e.Y < r.Bottom) {
        // Keeps the distance between the pointer and the centre of the view rectangle, so grabbing
        // it off centre does not make the view jump. With edges 40 and 80, a press at 70 stores
        // 10, and moving to 75 centres the view on 65.
        MapGrabX = e.X - (r.Left + r.Right) / 2;
        MapGrabY = e.Y - (r.Top + r.Bottom) / 2;
    } else {
        // A press outside the rectangle centres the view there at once, and a drag that follows
        // goes on from that point.
        MapGrabX = MapGrabY = 0;
        TNEMouseEvent move = e;
        move.LeftDown = true;
        NoteMapMouseMove(move);
    }
}

void TNEMouseTools::NoteMapMouseMove(const TNEMouseEvent& e)
{
    int32_t w = 1, h = 1;
    Host.GetNoteMapSize(w, h);
    if (e.LeftDown)
        Geometry.CenterViewOn(Geometry.TimeOfMapX(e.X - MapGrabX, w), Geometry.KeyOfMapY(e.Y - MapGrabY, h));
    const TNECurrentState& s = State();
    // Read after the view may have moved, so the cursor matches the rectangle's new place.
    const TNEMapRect r = Geometry.ViewRectToPositionBar(0, 0, s.ViewWidth, s.ViewHeight, w, h);
    Host.SetNoteMapCursor(e.X >= r.Left && e.X < r.Right && e.Y >= r.Top && e.Y < r.Bottom);
    Geometry.FlushRepaint();
}

void TNEMouseTools::NoteMapMouseUp(const TNEMouseEvent& e)
{
    if (e.Button == TNEMouseEvent::Right)
        Host.OpenNoteMapMenu(e.X, e.Y);
    TNECurrentState& s = State();
    // Refits the total length to the time at the right edge of the view. A negative time is raised
    // to 0 first, as the unsigned cast would make it huge.
    s.UpdateTotalLength(uint32_t(std::max(0, s.TimeAtX(s.ViewWidth))));
}

// ---- previews -----------------------------------------------------------------------------------

void TNEMouseTools::PreviewNote(const TSimpleNote& note)
{
    // Works on a copy, so stretching a very short note until it can be heard leaves the document's
    // note unchanged.
    TSimpleNote copy = note;
    if (copy.GetEnd() < copy.GetBegin() + uint32_t(MinPreviewLength))
        copy.SetEnd(copy.GetBegin() + uint32_t(MinPreviewLength));
    Host.PreviewNote(copy);
}

void TNEMouseTools::PreviewKey(int32_t key)
{
    const TNECurrentState& s = State();
    const TSimpleNote note(0, KeyPreviewLength, uint8_t(std::clamp(key, 0, 255)), KeyPreviewLevel, s.GetDefaultPatch(),
                           s.GetDefaultTrack(), s.GetDefaultChannel());
    PreviewNote(note);
}

// ---- the play tool ------------------------------------------------------------------------------

void TNEMouseTools::StartPlayTool(int32_t time)
{
    PlayToolActive = true;
    // The first scrub then has no distance behind it and sounds the notes lying under the pointer.
    PreviousScrubTime = time;
    PlayToolScrub(time);
}

void TNEMouseTools::PlayToolScrub(int32_t time)
{
    if (!PlayToolActive)
        return;
    const TNECurrentState& s = State();
    const int32_t low = s.TimeAtX(7);
    // std::clamp needs its lower bound not above the upper one, which a very narrow view would
    // otherwise break.
    const int32_t high = std::max(low, s.TimeAtX(s.ViewWidth - 7));
    const int64_t t = std::clamp(time, low, high);
    const int64_t previous = PreviousScrubTime;
    // Every note that sounds somewhere between the last position and this one, so that a short
    // note swept over between two mouse positions still sounds.
    std::map<const TNote*, TSimpleNote> now;
    for (const TNote* note : s.VisibleNotes) {
        const int64_t begin = note->GetBegin(), end = note->GetEnd();
        // The first half covers a sweep forwards, the second one backwards. A note from 100 to 120
        // sounds when the pointer goes from 50 to 200 by the first, and from 200 to 50 by the
        // second.
        if ((begin < t && end > previous) || (begin < previous && end > t))
            now.emplace(note, TSimpleNote(*note));
    }
    // Both maps are ordered by note pointer, so one parallel walk sorts them out: a note just in
    // the old map stops, one just in the new map starts, and one in both goes on.
    auto old = Sounding.begin();
    auto fresh = now.begin();
    while (old != Sounding.end() || fresh != now.end()) {
        if (fresh == now.end() || (old != Sounding.end() && old->first < fresh->first)) {
            Host.StopNote(old->second);
            ++old;
        } else if (old == Sounding.end() || fresh->first < old->first) {
            Host.StartNote(fresh->second);
            ++fresh;
        } else {
            fresh->second = old->second; // keeps sounding as it was started
            ++old, ++fresh;
        }
    }
    // Replaced after the walk, which still reads the old copies in order to stop them.
    Sounding = std::move(now);
    PreviousScrubTime = int32_t(t);
    State().RequestInvalidate();
    Geometry.UpdateAutoScroll(true, true);
}

void TNEMouseTools::StopPlayTool()
{
    // Cleared first, so later moves with the play tool do not sound anything until the next press.
    PlayToolActive = false;
    State().RequestInvalidate();
    Geometry.StopAutoScroll();
    for (const auto& [note, copy] : Sounding)
        Host.StopNote(copy);
    Sounding.clear();
}

// ---- the pending operation ----------------------------------------------------------------------

void TNEMouseTools::StartOperation()
{
    if (Pending)
        Pending->Start();
}

void TNEMouseTools::ApplyOperation()
{
    if (Pending)
        Pending->Apply();
}

void TNEMouseTools::FinishOperation()
{
    if (Pending)
        Pending->Finish();
}

void TNEMouseTools::ApplyAndFinishOperation()
{
    if (!Pending)
        return;
    Pending->Apply();
    Pending->Finish();
}

void TNEMouseTools::DropOperation()
{
    Pending.reset();
}

void TNEMouseTools::StartCreateNote()
{
    Geometry.UpdateCursor();
    Pending = std::make_unique<TNECreate_Operation>(&State());
    // Start selects the new note alone and switches to the note drag by its end (SetResizeEdge).
    Pending->Start();
    Pending->Apply();
}

// Takes over from an armed press. DragKind is set before the operation starts, so GetResizeEdge
// already gives the right answer while it runs; both edges share one operation type and differ in
// DragKind alone.
void TNEMouseTools::StartDragOperation()
{
    if (!State().HitNote)
        return;
    SetTool(mtNoteDrag);
    switch (Geometry.GetCursorKind()) {
    case ckLeftEdge:
        DragKind = 2;
        Pending = std::make_unique<TNEResize_Operation>(&State());
        break;
    case ckBody:
        DragKind = 1;
        Pending = std::make_unique<TNEMove_Operation>(&State());
        break;
    case ckRightEdge:
        DragKind = 3;
        Pending = std::make_unique<TNEResize_Operation>(&State());
        break;
    default:
        break;
    }
    Geometry.UpdateCursor();
    StartOperation();
}

// The operation is finished before it is destroyed, and the visible notes and cursor are refreshed
// after that, once the notes have their final positions.
void TNEMouseTools::FinishDrag()
{
    FinishOperation();
    DropOperation();
    DragKind = 0;
    RestoreTool();
    Geometry.UpdateVisibleNotes();
    Geometry.UpdateCursor();
    Geometry.StopAutoScroll();
}

void TNEMouseTools::DeleteHitNote()
{
    TNECurrentState& s = State();
    TNote* hit = s.HitNote;
    if (!hit)
        return;
    // Whatever was selected is dropped, so the operation runs with the hit note as the whole
    // selection.
    Model.Selection.Clear();
    Model.Selection.Add(hit);
    if (!Pending)
        Arm();
    ApplyAndFinishOperation();
    // The note is gone: nothing may keep pointing at it. The next note gets a fresh operation.
    s.HitNote = nullptr;
    Model.Selection.Clear();
    Arm();
    Geometry.UpdateVisibleNotes();
}

void TNEMouseTools::DeleteSelectedNotes()
{
    RunCommandOperation(std::make_unique<TNEDelete_Operation>(&State()), false);
    // The note under the cursor may be among those deleted, so the pointer is cleared before the
    // refreshes below.
    State().HitNote = nullptr;
    Geometry.UpdateVisibleNotes();
    Host.ShowNoteOrLabels();
    Host.RepaintNotes();
    Geometry.UpdateCursor();
}

void TNEMouseTools::MuteSelectedNotes()
{
    RunCommandOperation(std::make_unique<TNEMuteSelected_Operation>(&State()), false);
}

// Runs a menu-style command in one go, replacing any pending operation, including the delete
// tool's armed one.
void TNEMouseTools::RunCommandOperation(std::unique_ptr<TNEOperation> operation, bool start)
{
    Pending = std::move(operation);
    if (start)
        StartOperation();
    ApplyAndFinishOperation();
    DropOperation();
    // Selecting the same tool again gives the delete tool a fresh armed operation and an empty
    // selection. For the other tools it reports the tool again and makes PreviousTool equal to it.
    SetTool(Tool);
}

void TNEMouseTools::ReapplyDrag()
{
    if (IsDragging())
        ApplyOperation();
}

// ---- bar lines ----------------------------------------------------------------------------------

bool TNEMouseTools::FindBarAt(int32_t x, int32_t& time, bool& barLine) const
{
    const TPtr<TNotes> notes = State().GetNotes();
    if (!notes)
        return false;
    TBarBeat beat;
    const TNECurrentState& s = State();
    // The snap distance is the tolerance, raised to at least 1 so that a zero snap can still
    // match. On failure time and barLine are left as the caller set them.
    if (!notes->Bars.FindNearestBeat(s.TimeAtX(x), std::max(1, s.GetSnapDistance()), beat))
        return false;
    time = beat.Time;
    barLine = beat.BarLine;
    return true;
}

bool TNEMouseTools::FindBarAt(int32_t x) const
{
    int32_t time = 0;
    bool barLine = false;
    return FindBarAt(x, time, barLine);
}

bool TNEMouseTools::StartBarMove(int32_t x, bool proportional)
{
    int32_t time = 0;
    bool barLine = false;
    if (!FindBarAt(x, time, barLine))
        return false;
    // The drag is measured from the line itself, not from the pixel pressed, so the line does not
    // jump by the distance it was missed by.
    State().PressTime = time;
    // Shift matters for bar lines alone; a beat inside a bar has one kind of move.
    if (!barLine)
        Pending = std::make_unique<TMoveBeat_BarOperation>(&State());
    else if (proportional)
        Pending = std::make_unique<TMoveBarProportionally_BarOperation>(&State());
    else
        Pending = std::make_unique<TMoveBar_BarOperation>(&State());
    // Nothing has switched tools yet, so a refusal just clears the marked bars and drops the
    // operation. The delete tool's armed operation was replaced above, hence the new one.
    if (!Pending->Start()) {
        State().ClearActiveBars();
        DropOperation();
        if (Tool == mtDelete)
            Arm();
        return false;
    }
    SetTool(mtBarDrag);
    return true;
}

// Ends a bar drag from the note area or the ruler. Finish comes before the drop, which destroys
// the operation, and the document is marked unsaved once the change is complete.
void TNEMouseTools::FinishBarOperation()
{
    FinishOperation();
    DropOperation();
    RestoreTool();
    Geometry.StopAutoScroll();
    if (const TPtr<TNEData>& document = State().GetDocument())
        document->MarkUnsaved();
    State().RequestInvalidate();
}
