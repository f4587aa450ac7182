// Note operations of the editor's commands, each one undo step over the selection: the attributes
// and transpose dialogs, align and quantize, the relative velocity change, the note clipboard
// (copy, cut, paste) and the flag changes of a whole track or of every note (mute, hide, delete
// track, show all). Dialogs go through INEDialogs. Window thread only.
#pragma once

#include "editor/model/NEDialogs.h"
#include "editor/model/NoteOperations.h"

#include <cstdint>
#include <vector>

// ---- dialog operations ----

// Applies the fields chosen in the attributes dialog to every selected note.
class TNEDlgMody_Operation : public TNENoteOperation {
public:
    TNEDlgMody_Operation(TNECurrentState* state, INEDialogs* dialogs) : TNENoteOperation(state), Dialogs(dialogs) {}
    // Sets the masks to the fields all selected notes share.
    bool Start() override;
    // Runs the dialog; false on cancel or without a selection (nothing changes then).
    bool Apply() override;

    std::vector<bool> IntMask;  // Time, Duration, Level
    std::vector<bool> ByteMask; // Key, Channel, Track, Patch

private:
    INEDialogs* Dialogs;
};

// Shifts the keys of the selection (drum-channel notes keep theirs); keys leaving 0..83 delete the
// note. A shift of 0 changes nothing.
class TNEDlgTranspose_Operation : public TNENoteOperation {
public:
    TNEDlgTranspose_Operation(TNECurrentState* state, INEDialogs* dialogs) : TNENoteOperation(state), Dialogs(dialogs)
    {
    }
    bool Apply() override;

private:
    INEDialogs* Dialogs;
};

// ---- align, quantize, velocity ----

// The bar-grid snap of quantization: the nearest grid point to time (ties to the later one), with a
// grid of steps of the note value of division steps to the whole note inside the beat that holds the
// time (a beat being the note value of the metre's denominator), each point at its exact place in the
// beat and the beat's end the last one; near a bar with beats the edge of that bar; else the time
// itself. step receives the grid step used, in whole samples.
uint32_t SnapToBarGrid(const TBars& bars, uint32_t time, uint32_t division, uint32_t& step);

class TNEAlign : public TNENoteOperation {
public:
    TNEAlign(TNECurrentState* state, INEDialogs* dialogs) : TNENoteOperation(state), Dialogs(dialogs) {}
    bool Start() override { return false; }
    bool Apply() override { return false; }
    void Finish() override {}

    // Every selected note starts where the earliest starts (durations kept); with fewer than two
    // notes nothing is recorded.
    void AlignOnsets();
    // Every selected note ends where the latest ends.
    void AlignEnds();
    // False when no bar with beats lies under the selection (the window reports it); true otherwise,
    // also when the user cancels.
    bool Quantize();

private:
    INEDialogs* Dialogs;
};

class TNERelativeOperation : public TNENoteOperation {
public:
    TNERelativeOperation(TNECurrentState* state, INEDialogs* dialogs) : TNENoteOperation(state), Dialogs(dialogs) {}
    bool Start() override { return false; }
    bool Apply() override { return false; }
    void Finish() override {}

    // Adds the dialog's change to every selected note's velocity, keeping it within 1..127.
    void EditVelocity();

    int32_t Delta = 0;

private:
    INEDialogs* Dialogs;
};

// ---- clipboard ----

// The note clipboard shared by every editor window of the program.
struct TNEClipboard {
    std::vector<TSimpleNote> Notes; // the snapshots at the last copy or cut, in insertion order
    int32_t LeftTime = 0, RightTime = 0;
    bool LeftBound = false, RightBound = false; // the edge was bound to a snapshot
};
TNEClipboard& GetNEClipboard();

class TNEBuffer_Operation : public TNENoteOperation {
public:
    using TNENoteOperation::TNENoteOperation;
    virtual bool CanApply() const = 0;

protected:
    // Copies the selection into the clipboard; false (clipboard unchanged) when it is empty.
    bool CopyToClipboard();
};

class TNECopy_BufferOperation : public TNEBuffer_Operation {
public:
    using TNEBuffer_Operation::TNEBuffer_Operation;
    bool Apply() override;
    bool CanApply() const override;
};

class TNECut_BufferOperation : public TNEBuffer_Operation {
public:
    explicit TNECut_BufferOperation(TNECurrentState* state) : TNEBuffer_Operation(state), Delete(state) {}
    bool Apply() override;
    bool CanApply() const override;

private:
    TNEDelete_Operation Delete;
};

class TNEPaste_BufferOperation : public TNEBuffer_Operation {
public:
    using TNEBuffer_Operation::TNEBuffer_Operation;
    // Pastes at the press point when asked and it lies in the view, else at the view start; the
    // pasted notes become the selection. False when the clipboard is empty.
    bool Paste(bool atPress);
    bool CanApply() const override;
};

// ---- whole document and tracks ----

class TNETrackOperation : public TNENoteOperation {
public:
    using TNENoteOperation::TNENoteOperation;
    using TSetter = void (*)(TSimpleNote&, bool);

    // Sets the flag on every note of the track (every note for track -1) as one step; the
    // selection is kept, minus notes that became invisible.
    void ApplyToTrack(int track, TSetter setter, bool value);
};

class TNEShowAllOperation : public TNETrackOperation {
public:
    using TNETrackOperation::TNETrackOperation;
    bool Apply() override;
};

class TNEMuteTrackOperation : public TNETrackOperation {
public:
    using TNETrackOperation::TNETrackOperation;
    bool Execute(int track, bool sounding);
};

class TNEHideTrackOperation : public TNETrackOperation {
public:
    using TNETrackOperation::TNETrackOperation;
    bool Execute(int track, bool visible);
};

class TNEDeleteTrackOperation : public TNETrackOperation {
public:
    using TNETrackOperation::TNETrackOperation;
    bool Execute(int track);
};
