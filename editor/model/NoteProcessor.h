// The note processor makes every change to the notes of a note-editor document undoable. Operations
// change only the working copies in the selection group; Commit compares them with the document
// notes, applies the differences and records them as one step of its log. Deleted notes are not
// destroyed while an undo can bring them back: they move into the processor's bin. So a record's
// note pointer names the same note object for as long as the record exists (the note lives either
// in the document or in the bin), and a note is only destroyed together with the last record that
// can bring it back (DropRedoTail, Clear).
//
// Undo and redo run one code path per record: a modified record always holds the note's other
// values and swaps them with the note's on every run, so the two directions cannot drift apart.
#pragma once

#include "editor/model/UndoStack.h"
#include "model/Notes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TNoteGroup;
class TNECurrentState;

class TNoteProcessor : public TUndoProcessor {
public:
    enum TKind : uint8_t { Created = 0, Deleted = 1, Modified = 2, Reselect = 3, EdgeMark = 4, GroupMarker = 5 };

    // One log record.
    struct Operation {
        uint8_t Kind = GroupMarker;
        TNote* Note = nullptr; // null in edge marks and group markers
        bool Bound = false;    // edge mark: the saved edge was bound to a snapshot
        TSimpleNote Values;    // see the kinds: the created copy, the deleted or other values, ...
    };

    TNoteProcessor(TNoteGroup* selection, TNECurrentState* state, TUndoProcessor* owner);
    ~TNoteProcessor() override;

    // The document notes to log against. Another collection than before clears the history.
    void SetNotes(const TPtr<TNotes>& notes);
    const TPtr<TNotes>& GetNotes() const { return Notes; }
    // The document notes that overlap [from, to).
    void CollectNotes(TNoteArray& notes, int64_t from, int64_t to) const;
    // Applies and logs the selection group's changes as one step (and, with glue, a second step that
    // joins overlapping notes of the same key); true when a step was recorded.
    bool Commit(bool glue);
    // Forgets all history and deletes the notes in the bin.
    void Clear();

    bool CanUndo() const override;
    bool CanRedo() const override;
    void Undo() override;
    void Redo() override;
    bool IsUndoVisible() const override;
    bool IsRedoVisible() const override;
    void FocusUndo() override;
    void FocusRedo() override;

    const std::vector<Operation>& GetLog() const { return Log; }
    std::size_t GetCursor() const { return Cursor; }
    const TNotes& GetBin() const { return *Bin; }

private:
    void BeginGroup();
    bool EndGroup();
    void DropRedoTail();
    void Append(uint8_t kind, TNote* note, const TSimpleNote& values);
    void LogSelection();
    void LogEdgeMarks();
    void DeleteNote(TNote* note);
    bool GlueOverlapping(TNote* note);
    bool GlueNotes(TNote* note, TNote* other);
    // Moves a note into the document (true) or into the bin (false), leaving the selection.
    void MoveNote(TNote* note, bool intoDocument);
    // The shared undo/redo action of a change record.
    void RunChange(Operation& record, bool redo);
    bool IsChange(const Operation& record) const { return record.Kind <= Modified; }
    bool NamesVisibleNote(const Operation& record) const;

    bool RedoPossible = false;
    bool GroupOpen = false;
    int32_t GroupDepth = 0;
    std::size_t GroupMarkerPosition = 0;
    TPtr<TNotes> Notes;
    std::unique_ptr<TNotes> Bin;
    std::vector<Operation> Log;
    std::size_t Cursor = 0;
    TNoteGroup* Selection;
    TNECurrentState* State;
};
