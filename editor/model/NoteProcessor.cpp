/*
 * Keeps the undo log of a note document and runs it both ways. Commit turns the differences
 * between the group's snapshots and the document notes into records behind a group marker; Undo
 * walks Cursor back to that marker, Redo forward to the next one. Reselect records and edge marks
 * are logged ahead of the changes, so an undo meets them last, when the notes are back in place.
 * Cursor equals the log's size after a commit and stands on the undone step's marker after an
 * undo, which DropRedoTail and Redo rely on.
 */
#include "editor/model/NoteProcessor.h"

#include "editor/model/NECurrentState.h"
#include "editor/model/NoteGroup.h"

#include <algorithm>

TNoteProcessor::TNoteProcessor(TNoteGroup* selection, TNECurrentState* state, TUndoProcessor* owner)
    : TUndoProcessor(owner), Notes(TPtr<TNotes>::New()), Bin(std::make_unique<TNotes>()), Selection(selection),
      State(state)
{
}

TNoteProcessor::~TNoteProcessor() = default;

// The same collection keeps its history. A null pointer is replaced by a fresh empty collection,
// so Notes can be used without a null check.
void TNoteProcessor::SetNotes(const TPtr<TNotes>& notes)
{
    if (notes.Get() == Notes.Get())
        return;
    Clear();
    Notes = notes ? notes : TPtr<TNotes>::New();
}

void TNoteProcessor::CollectNotes(TNoteArray& notes, int64_t from, int64_t to) const
{
    Notes->GetNotesInRange(notes, from, to);
}

void TNoteProcessor::Clear()
{
    Log.clear();
    Cursor = 0;
    RedoPossible = false;
    GroupOpen = false;
    GroupDepth = 0;
    Bin = std::make_unique<TNotes>();
}

void TNoteProcessor::Append(uint8_t kind, TNote* note, const TSimpleNote& values)
{
    Operation record;
    record.Kind = kind;
    record.Note = note;
    record.Values = values;
    Log.push_back(record);
}

void TNoteProcessor::BeginGroup()
{
    if (GroupOpen) {
        ++GroupDepth;
        return;
    }
    GroupOpen = true;
    GroupDepth = 1;
    GroupMarkerPosition = Log.size();
    TSimpleNote marker;
    marker.Flags = TNoteFlags::fDefault;
    Append(GroupMarker, nullptr, marker);
}

bool TNoteProcessor::EndGroup()
{
    bool hasRecords = false;
    // Only the outermost close ends the group. A marker with nothing behind it is taken off again,
    // because Redo and CanRedo expect a record after the marker that Cursor stands on.
    if (--GroupDepth <= 0) {
        GroupDepth = 0;
        GroupOpen = false;
        if (Log.size() == GroupMarkerPosition + 1)
            Log.pop_back();
        else
            hasRecords = Log.size() > GroupMarkerPosition + 1;
    }
    Cursor = Log.size();
    return hasRecords;
}

void TNoteProcessor::DropRedoTail()
{
    if (Cursor >= Log.size())
        return;
    // Only Created records lead to a note that must be destroyed here. The undo has put the note
    // of a Deleted record back into the document, unless the note's own Created record was undone
    // as well and covers it.
    for (std::size_t i = Cursor; i < Log.size(); ++i)
        if (Log[i].Kind == Created && Log[i].Note)
            Log[i].Note->Delete(); // it lies in the bin: its step is undone
    Log.resize(Cursor);
    RedoPossible = false;
}

void TNoteProcessor::LogSelection()
{
    for (auto& [note, entry] : Selection->GetEntries())
        if (note)
            Append(Reselect, note, *note);
}

void TNoteProcessor::LogEdgeMarks()
{
    // One record serves both directions: Begin holds the saved edge for undo, End the current edge
    // for redo, and fDeleted says that the current edge is a free time. With a saved free edge at
    // 960 and a current edge bound to a note, Begin is 960 and fDeleted stays clear, so undo sets
    // 960 and redo binds the edge again.
    auto mark = [&](const TNoteGroup::GroupEdge& saved, const TNoteGroup::GroupEdge& current) {
        Operation record;
        record.Kind = EdgeMark;
        record.Bound = saved.IsBound();
        if (!record.Bound)
            record.Values.SetBegin(uint32_t(saved.GetTime()));
        if (!current.GetNote()) {
            record.Values.SetFlag(TNoteFlags::fDeleted, true);
            record.Values.SetEnd(uint32_t(current.GetTime()));
        }
        Log.push_back(record);
    };
    mark(Selection->SavedLeftEdge, Selection->LeftEdge);
    mark(Selection->SavedRightEdge, Selection->RightEdge);
}

void TNoteProcessor::MoveNote(TNote* note, bool intoDocument)
{
    if (intoDocument) {
        note->SetOwner(Notes.Get());
        return;
    }
    // Removing the note from the selection erases its group entry, so a loop over the entries must
    // step past it before calling this.
    State->RemoveNoteFromStave(note);
    Selection->Remove(note);
    note->SetOwner(Bin.get());
}

void TNoteProcessor::DeleteNote(TNote* note)
{
    Append(Deleted, note, *note);
    MoveNote(note, false);
}

bool TNoteProcessor::Commit(bool glue)
{
    TNoteGroup::TBatch batch(*Selection);
    bool result = false;
    DropRedoTail();
    BeginGroup();
    LogSelection();
    LogEdgeMarks();
    Log.reserve(Log.size() + std::size_t(Selection->GetCount()) * (glue ? 3 : 2));

    bool changed = false;
    auto& entries = Selection->GetEntries();
    // The loop changes the container it walks, so each branch finds its next position before the
    // entry goes or takes it from Erase. The snapshot is copied because it has to outlive its
    // entry.
    for (auto it = entries.begin(); it != entries.end();) {
        TNote* note = it->second.Note;
        const TSimpleNote copy = it->second.Snapshot;
        const bool deleted = copy.HasFlag(TNoteFlags::fDeleted);
        if (!note && deleted) {
            it = Selection->Erase(it);
        } else if (note && deleted) {
            Append(Deleted, note, *note);
            ++it; // the move below erases the member
            MoveNote(note, false);
            changed = true;
        } else if (note && *note == copy) {
            ++it;
        } else if (note) {
            Append(Modified, note, *note);
            note->Assign(copy);
            ++it;
            changed = true;
        } else {
            TNote* created = Notes->AddNote(copy.GetBegin(), copy.GetEnd(), copy.GetPitch(), copy.Level, copy.Patch,
                                            copy.GetTrack(), copy.Channel);
            Append(Created, created, copy);
            it = Selection->Erase(it);
            Selection->Add(created); // a new key: equal to its snapshot, so a later visit changes nothing
            changed = true;
        }
    }
    // The two edge marks make this group non-empty even when no note differed, so a step is
    // recorded on each call.
    if (EndGroup()) {
        StepAdded(this);
        result = true;
    }
    Selection->Refresh();

    if (glue) {
        BeginGroup();
        const std::size_t before = Log.size();
        LogSelection();
        if (Log.size() > before)
            LogEdgeMarks();
        TNoteArray members;
        Selection->GetNotes(members);
        bool glued = false;
        for (TNote* note : members) {
            // An earlier pass of this loop may have glued a member away, which also took it out of
            // the selection. FindSnapshot then finds nothing and the member is skipped.
            if (!note || !Selection->FindSnapshot(note) || !GlueOverlapping(note))
                continue;
            glued = true;
            Selection->Remove(note);
            Selection->Add(note);
        }
        const bool hasRecords = EndGroup();
        if (glued) {
            StepAdded(this);
            result = true;
            changed = true;
        } else if (hasRecords) {
            // Nothing was joined, so the step holds just selection records. EndGroup has set
            // Cursor behind it, so Undo walks back over this step alone and restores the
            // selection, and DropRedoTail cuts it from the log.
            Undo();
            DropRedoTail();
        }
    }
    if (changed)
        State->InvalidateStaveLayout();
    return result;
}

bool TNoteProcessor::GlueOverlapping(TNote* note)
{
    TNoteArray found;
    Notes->GetNotesInArea(found, note->GetPitch(), note->GetPitch(), note->GetBegin(), note->GetEnd());
    if (found.size() <= 1)
        return false;
    bool glued = false;
    for (TNote* other : found)
        if (other != note && GlueNotes(note, other))
            glued = true;
    return glued;
}

bool TNoteProcessor::GlueNotes(TNote* note, TNote* other)
{
    if (!note->HasFlag(TNoteFlags::fVisible) || !other->HasFlag(TNoteFlags::fVisible))
        return false;
    const uint32_t begin = std::min(note->GetBegin(), other->GetBegin());
    const uint32_t end = std::max(note->GetEnd(), other->GetEnd());
    const int32_t level = std::max(note->Level, other->Level);
    // The deletion is logged before the change, so an undo first restores the note's own values
    // and then brings the other note back. Joining 0..480 with 400..960 gives one note 0..960 with
    // the higher level of the two.
    DeleteNote(other);
    Append(Modified, note, *note);
    note->SetBegin(begin);
    note->SetEnd(end);
    note->Level = level;
    return true;
}

bool TNoteProcessor::CanUndo() const
{
    return !GroupOpen && Cursor > 0;
}

bool TNoteProcessor::CanRedo() const
{
    return RedoPossible && Cursor + 1 < Log.size();
}

void TNoteProcessor::RunChange(Operation& record, bool redo)
{
    TNote* note = record.Note;
    switch (record.Kind) {
    case Created:
    case Deleted:
        // A created note enters the document on redo and the bin on undo; a deleted one goes the
        // other way. Undoing a deletion compares false with false, which gives true: into the
        // document.
        MoveNote(note, (record.Kind == Created) == redo);
        break;
    case Modified: {
        // Whether a note is selected is the selection group's business, not the record's.
        TSimpleNote other = record.Values;
        other.SetFlag(TNoteFlags::fSelected, note->HasFlag(TNoteFlags::fSelected));
        record.Values = *note;
        note->Assign(other);
        break;
    }
    default:
        return;
    }
    // Undo selects through the reselect records instead. Redo passes over those, because they
    // describe the selection before the step.
    if (redo && record.Kind != Deleted)
        Selection->Add(note);
}

void TNoteProcessor::Undo()
{
    if (!CanUndo())
        return;
    const Operation* edgeMarks[2] = {nullptr, nullptr}; // right mark first, then left
    int marks = 0;
    TNoteGroup::TBatch batch(*Selection);
    Selection->Clear();
    while (Cursor > 0) {
        Operation& record = Log[--Cursor];
        if (record.Kind == GroupMarker)
            break;
        if (IsChange(record))
            RunChange(record, false);
        else if (record.Kind == Reselect)
            Selection->Add(record.Note);
        else if (record.Kind == EdgeMark && marks < 2)
            edgeMarks[marks++] = &record;
    }
    if (edgeMarks[1] && !edgeMarks[1]->Bound)
        Selection->LeftEdge.SetTime(int32_t(edgeMarks[1]->Values.GetBegin()));
    if (edgeMarks[0] && !edgeMarks[0]->Bound)
        Selection->RightEdge.SetTime(int32_t(edgeMarks[0]->Values.GetBegin()));
    RedoPossible = true;
    State->UpdateTotalLength(0);
    State->InvalidateStaveLayout();
}

void TNoteProcessor::Redo()
{
    if (!CanRedo())
        return;
    const Operation* edgeMarks[2] = {nullptr, nullptr}; // left mark first, then right
    int marks = 0;
    TNoteGroup::TBatch batch(*Selection);
    Selection->Clear();
    while (++Cursor < Log.size()) {
        Operation& record = Log[Cursor];
        if (record.Kind == GroupMarker)
            break;
        if (IsChange(record))
            RunChange(record, true);
        else if (record.Kind == EdgeMark && marks < 2)
            edgeMarks[marks++] = &record;
    }
    // FirstNote and LastNote are read below while the batch is still open, so the group is
    // refreshed by hand first.
    Selection->Refresh();
    auto restore = [](const Operation* mark, TNoteGroup::GroupEdge& edge, TSimpleNote* bound) {
        if (!mark)
            return;
        if (mark->Values.HasFlag(TNoteFlags::fDeleted))
            edge.SetTime(int32_t(mark->Values.GetEnd()));
        else
            edge.Bind(bound);
    };
    restore(edgeMarks[0], Selection->LeftEdge, Selection->FirstNote());
    restore(edgeMarks[1], Selection->RightEdge, Selection->LastNote());
    State->UpdateTotalLength(0);
    State->InvalidateStaveLayout();
}

bool TNoteProcessor::NamesVisibleNote(const Operation& record) const
{
    return record.Kind != EdgeMark && record.Note && State->IsNoteVisible(record.Note);
}

bool TNoteProcessor::IsUndoVisible() const
{
    if (!CanUndo())
        return false;
    // The index is tested and then lowered, so the walk starts at Cursor - 1 and ends before a
    // wrapped index could be read. Reselect records count here as well as changes.
    for (std::size_t i = Cursor; i-- > 0 && Log[i].Kind != GroupMarker;)
        if (NamesVisibleNote(Log[i]))
            return true;
    return false;
}

bool TNoteProcessor::IsRedoVisible() const
{
    if (!CanRedo())
        return false;
    for (std::size_t i = Cursor + 1; i < Log.size() && Log[i].Kind != GroupMarker; ++i)
        if (NamesVisibleNote(Log[i]))
            return true;
    return false;
}

void TNoteProcessor::FocusUndo()
{
    if (CanUndo() && IsChange(Log[Cursor - 1]))
        State->CenterOnNote(Log[Cursor - 1].Note);
}

void TNoteProcessor::FocusRedo()
{
    if (!CanRedo())
        return;
    std::size_t i = Cursor + 1;
    // The selection records lead the step, so the first record past them is its first change.
    while (i < Log.size() && (Log[i].Kind == Reselect || Log[i].Kind == EdgeMark))
        ++i;
    if (i < Log.size() && IsChange(Log[i]))
        State->CenterOnNote(Log[i].Note);
}
