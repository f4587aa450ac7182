// Note operations: every change the user makes to notes runs as an operation, a small state machine
// that edits the snapshots of the selection group (Start, then Apply on every mouse move or once for
// a command, then Finish on release) and hands the group to the note processor's commit at the end,
// which turns the differences into one undo step. The window keeps at most one pending operation.
#pragma once

#include "editor/model/NECurrentState.h"

#include <cstdint>

// Every edit keeps note times within 0 .. LatestNoteTime (the window reads times as signed 32-bit
// values), with no note ending before it begins.
constexpr uint32_t LatestNoteTime = MaxNoteTime;

// A shift of dt samples for every note of the order, limited so that no note ends after
// LatestNoteTime and, with limitBelow, none starts before 0. Times are read as the window's signed
// values, so a note that a drag pushed before 0 for the moment still counts as early.
int32_t LimitShift(const TNoteGroup::TOrder& order, int64_t dt, bool limitBelow);
// Moves a snapshot by dt samples keeping its duration, in the wrapping 32-bit arithmetic of note
// times: a note pushed before 0 gets a "negative" start that ClipNoteToArea recognises.
void ShiftSnapshot(TSimpleNote& note, int32_t dt);

class TNEOperation {
public:
    explicit TNEOperation(TNECurrentState* state) : State(state) {}
    virtual ~TNEOperation() = default;
    virtual bool Start() = 0;
    virtual bool Apply() = 0;
    virtual void Finish() = 0;

protected:
    TNECurrentState* State;
};

class TNENoteOperation : public TNEOperation {
public:
    enum : uint8_t { NotStarted = 0, Started = 1, NothingToCommit = 2, Changed = 3, Committed = 4 };

    using TNEOperation::TNEOperation;
    // Saves the group's edges as the operation's starting edges.
    bool Start() override;
    bool Apply() override { return true; }
    // Commits when the snapshots changed.
    void Finish() override;

    uint8_t GetStatus() const { return Status; }

protected:
    TNoteGroup& Group() const { return *State->GetSelection(); }

    uint8_t Status = NotStarted;
};

// Marks every snapshot deleted; the commit deletes the notes.
class TNEDelete_Operation : public TNENoteOperation {
public:
    using TNENoteOperation::TNENoteOperation;
    bool Apply() override;
};

// Moves the selection with the cursor (time and key); a release outside the view cancels.
class TNEMove_Operation : public TNENoteOperation {
public:
    using TNENoteOperation::TNENoteOperation;
    bool Start() override;
    bool Apply() override;
    void Finish() override;

private:
    int32_t LastKey = 0;
    int32_t LastTime = 0;
};

// Drags the start or end edge of the group's only note.
class TNEResize_Operation : public TNENoteOperation {
public:
    using TNENoteOperation::TNENoteOperation;
    bool Start() override;
    bool Apply() override;
    void Finish() override;

private:
    TSimpleNote* Note() const;
    void SetStartEdge(TSimpleNote& note, int32_t e);
    void SetEndEdge(TSimpleNote& note, int32_t e);

    uint8_t Edge = 2;
    int32_t Offset = 0;
};

// Creates a note at the press and stretches it while dragging; a click gives the default duration.
class TNECreate_Operation : public TNENoteOperation {
public:
    explicit TNECreate_Operation(TNECurrentState* state);
    bool Start() override;
    bool Apply() override;
    void Finish() override;

private:
    TNEResize_Operation Resize;
    TSimpleNote NewNote;
};

// Inverts the sounding flag of every selected note.
class TNEMuteSelected_Operation : public TNENoteOperation {
public:
    using TNENoteOperation::TNENoteOperation;
    bool Apply() override;
};
