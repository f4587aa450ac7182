/*
 * Carries out delete, move, resize, create and mute on the snapshots of the selection group. Start
 * records the group's edges and the cursor or the dragged edge, Apply changes the snapshots and
 * sets the status to Changed, and Finish commits them through the editor state. Delete and mute
 * call the base Start from Apply, while create hands its dragging and its commit to an inner
 * resize operation.
 */
#include "editor/model/NoteOperations.h"

#include <algorithm>
#include <cstdlib>

void ShiftSnapshot(TSimpleNote& note, int32_t dt)
{
    // The duration is taken before the start moves. The sums are unsigned, so a negative dt works
    // by wrapping: 100..250 shifted by -30 becomes 70..220.
    const uint32_t duration = note.GetEnd() - note.GetBegin();
    const uint32_t begin = note.GetBegin() + uint32_t(dt);
    note.SetBegin(begin);
    note.SetEnd(begin + duration);
}

// Each note can only narrow dt, so the group moves as a block and keeps its spacing. With
// limitBelow, starts at 40 and 100 turn a shift of -70 into -40 for both. The arithmetic is 64-bit
// so that neither the differences nor the negations overflow.
int32_t LimitShift(const TNoteGroup::TOrder& order, int64_t dt, bool limitBelow)
{
    for (const TSimpleNote* s : order) {
        const int64_t begin = int32_t(s->GetBegin());
        const int64_t end = std::max<int64_t>(int32_t(s->GetEnd()), begin);
        // A note already beyond the limit is not moved further on, nor pulled back by the limit.
        dt = std::min(dt, std::max<int64_t>(int64_t(LatestNoteTime) - end, 0));
        if (limitBelow)
            dt = std::max(dt, std::min<int64_t>(-begin, 0));
    }
    return int32_t(std::clamp<int64_t>(dt, INT32_MIN, INT32_MAX));
}

bool TNENoteOperation::Start()
{
    Group().SavedLeftEdge = Group().LeftEdge;
    Group().SavedRightEdge = Group().RightEdge;
    Status = Started;
    return true;
}

void TNENoteOperation::Finish()
{
    // A second Finish does nothing, because the first one leaves the status at Committed or
    // NothingToCommit.
    if (Status != Changed)
        return;
    if (State->CommitNotes(true)) {
        State->UpdateTotalLength(0);
        Status = Committed;
    } else {
        Status = NothingToCommit;
    }
}

bool TNEDelete_Operation::Apply()
{
    TNENoteOperation::Start();
    for (TSimpleNote* s : Group().GetOrder())
        s->SetFlag(TNoteFlags::fDeleted, true);
    Status = Changed;
    return true;
}

bool TNEMove_Operation::Start()
{
    TNENoteOperation::Start();
    LastTime = State->GetCursorTime();
    LastKey = State->GetCursorKey();
    return true;
}

bool TNEMove_Operation::Apply()
{
    const int32_t t = State->GetCursorTime();
    const int32_t k = State->GetCursorKey();
    const int32_t dt = LimitShift(Group().GetOrder(), int64_t(t) - LastTime, false);
    const int32_t dk = k - LastKey;
    for (TSimpleNote* s : Group().GetOrder()) {
        ShiftSnapshot(*s, dt);
        // The key wraps at 256, so 2 moved by -5 becomes 253, and moving back by 5 gives 2 again.
        s->SetPitch(uint8_t((int(s->GetPitch()) + dk) & 0xFF));
    }
    LastTime = t;
    LastKey = k;
    TNoteGroup& group = Group();
    // A bound edge has already moved with its snapshot; a bare time has to be shifted here by the
    // same dt.
    if (!group.LeftEdge.GetNote())
        group.LeftEdge.SetTime(int32_t(uint32_t(group.LeftEdge.GetTime()) + uint32_t(dt)));
    if (group.RightEdge.GetNote()) {
        State->EnsureLength(uint32_t(group.RightEdge.GetTime()), false);
    } else {
        group.RightEdge.SetTime(int32_t(uint32_t(group.RightEdge.GetTime()) + uint32_t(dt)));
        State->ExtendLength(uint32_t(group.RightEdge.GetTime()), false);
    }
    Status = Changed;
    State->RequestRepaint();
    return true;
}

void TNEMove_Operation::Finish()
{
    TNoteGroup& group = Group();
    if (!State->IsCursorInView()) {
        // Ending outside the view cancels the move. The edges are put back before Refresh, which
        // copies them into the saved edges and then replaces the shifted snapshots with fresh
        // copies of the document notes.
        group.LeftEdge = group.SavedLeftEdge;
        group.RightEdge = group.SavedRightEdge;
        group.Refresh();
        State->UpdateTotalLength(0);
        State->RequestRepaint();
        Status = NothingToCommit;
        return;
    }
    const TNEClipArea area = TNEClipArea::ForDocument(State->TotalLength);
    for (TSimpleNote* s : group.GetOrder())
        ClipNoteToArea(area, *s);
    if (!group.RightEdge.GetNote() && uint32_t(group.RightEdge.GetTime()) > State->TotalLength)
        group.RightEdge.SetTime(int32_t(State->TotalLength));
    TNENoteOperation::Finish();
}

TSimpleNote* TNEResize_Operation::Note() const
{
    return Group().GetOrder().empty() ? nullptr : Group().GetOrder().front();
}

bool TNEResize_Operation::Start()
{
    TNENoteOperation::Start();
    const int edge = State->GetResizeEdge();
    TSimpleNote* note = Note();
    if (edge != 0 && edge != 1) {
        Edge = 2;
        return false;
    }
    Edge = uint8_t(edge);
    const int32_t cursor = State->GetCursorTime();
    // Keeps the distance between cursor and edge, so the edge does not jump when the drag begins:
    // gripped at 1010 with the end at 1000, a cursor at 1100 gives 1090.
    if (note)
        Offset = cursor - int32_t(Edge == 1 ? note->GetEnd() : note->GetBegin());
    return true;
}

// A position out of range is ignored rather than clamped, here and in SetEndEdge, so the edge
// stays where it was.
void TNEResize_Operation::SetStartEdge(TSimpleNote& note, int32_t e)
{
    if (e < 0)
        return;
    note.SetBegin(uint32_t(e));
}

void TNEResize_Operation::SetEndEdge(TSimpleNote& note, int32_t e)
{
    if (e < 0 || uint32_t(e) >= State->TotalLength)
        return;
    note.SetEnd(uint32_t(e));
    State->EnsureLength(uint32_t(e), false);
}

bool TNEResize_Operation::Apply()
{
    TSimpleNote* note = Note();
    if (Group().HasSeveralNotes() || !note || Edge == 2)
        return false;
    int32_t e = State->GetCursorTime() - Offset;
    e = std::min(e, State->GetViewEnd());
    e = std::max(e, State->ViewStart);
    const int32_t start = int32_t(note->GetBegin());
    const int32_t end = int32_t(note->GetEnd());
    // Dragging one edge across the other swaps their roles, and Edge keeps the new role for the
    // next call. For a note 100..200 whose start is dragged to 250, the start becomes 200 and the
    // end 250.
    if (Edge == 0 && e > end) {
        Edge = 1;
        note->SetBegin(note->GetEnd());
        SetEndEdge(*note, e);
    } else if (Edge == 1 && e < start) {
        Edge = 0;
        note->SetEnd(note->GetBegin());
        SetStartEdge(*note, e);
    } else if (Edge == 0) {
        SetStartEdge(*note, e);
    } else {
        SetEndEdge(*note, e);
    }
    TNoteGroup& group = Group();
    if (uint32_t(e) < uint32_t(group.LeftEdge.GetTime()))
        group.LeftEdge.Bind(note);
    else if (uint32_t(e) > uint32_t(group.RightEdge.GetTime()))
        group.RightEdge.Bind(note);
    Status = Changed;
    State->RequestRepaint();
    return true;
}

void TNEResize_Operation::Finish()
{
    // A note dragged to zero length is committed one sample long.
    if (TSimpleNote* note = Note(); note && note->GetDuration() == 0)
        note->SetEnd(note->GetBegin() + 1);
    TNENoteOperation::Finish();
}

TNECreate_Operation::TNECreate_Operation(TNECurrentState* state) : TNENoteOperation(state), Resize(state)
{
    NewNote.Tag = 0;
    NewNote.Flags = TNoteFlags::fDefault;
}

bool TNECreate_Operation::Start()
{
    TNENoteOperation::Start();
    NewNote.Channel = State->GetDefaultChannel();
    NewNote.Level = State->GetDefaultLevel();
    NewNote.SetTrack(State->GetDefaultTrack());
    NewNote.Patch = State->GetDefaultPatch();

    const int64_t t = State->GetCursorTime();
    const int64_t k = State->GetCursorKey();
    const int64_t length = State->TotalLength;
    // Start and end are held within the document: with a length of 1000, a cursor at 400 gives
    // 400..401 and one at 1200 gives the empty 1000..1000.
    int64_t start = std::min(t, length);
    if (start <= 0)
        start = 0;
    const int64_t end = std::clamp<int64_t>(std::min(t + 1, length), 0, length);
    int64_t key = std::min<int64_t>(k, int64_t(State->LowestKey) + State->KeyCount - 1);
    if (key <= 0)
        key = 0;
    NewNote.SetBegin(uint32_t(start));
    NewNote.SetEnd(uint32_t(end));
    NewNote.SetPitch(uint8_t(std::min<int64_t>(key, 255)));

    TNoteGroup& group = Group();
    group.SavedLeftEdge = group.LeftEdge;
    group.SavedRightEdge = group.RightEdge;
    group.Clear();
    NewNote.SetFlag(TNoteFlags::fSelected, true);
    group.AddSimpleNote(NewNote);
    // Resize.Start reads this edge back and measures its offset from the group's first snapshot,
    // so both must be in place before it runs.
    State->SetResizeEdge(1);
    return Resize.Start();
}

bool TNECreate_Operation::Apply()
{
    return Resize.Apply();
}

void TNECreate_Operation::Finish()
{
    State->ReadCursor();
    // Less than 3 pixels from the press point counts as a click and gives the default duration:
    // pressed at x 200, releasing at 202 is a click and at 203 a drag.
    const bool click = std::abs(int64_t(State->CursorX) - State->XAtTime(State->PressTime)) < 3;
    if (click && !Group().GetOrder().empty()) {
        TSimpleNote* note = Group().GetOrder().front();
        note->SetEnd(note->GetBegin() + uint32_t(std::max(State->GetDefaultDuration(), 0)));
    }
    // The Changed status was set on Resize, not on this operation, so the commit has to go through
    // it, and before the group is emptied.
    Resize.Finish();
    Group().Clear();
}

bool TNEMuteSelected_Operation::Apply()
{
    TNENoteOperation::Start();
    // Each snapshot is toggled by itself, so a mixed selection swaps its sounding and muted notes.
    for (TSimpleNote* s : Group().GetOrder())
        s->Flags ^= TNoteFlags::fSounding;
    Status = Changed;
    State->RequestInvalidate();
    return true;
}
