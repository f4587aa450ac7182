// The dialogs of the note-editor window that the edit operations call. The window (editor/window)
// implements INEDialogs with its forms; tests use a fake that answers from a script. Each call is
// modal and runs on the window's thread; false means the user cancelled.
#pragma once

#include "editor/model/NEView.h"
#include "model/Notes.h"

#include <cstdint>

// Which note fields a dialog shows as set (in) and applies (out).
struct NENotePropertyFlags {
    bool IsTimeValid = false;
    bool IsKeyValid = false;
    bool IsVelocityValid = false;
    bool IsDurationValid = false;
    bool IsChannelValid = false;
    bool IsTrackValid = false;
    bool IsPatchValid = false;
};

// The settings record of the selection filter.
struct NENoteFilterSettings {
    int Mode = 0; // 0 select, 1 add to the selection, 2 narrow the selection
    bool FocusOnSelection = false;
    bool NothingSelected = false; // set for the dialog when the selection is empty
    NENoteAttributes FromValues;  // Time and Duration hold sample counts
    NENoteAttributes ToValues;
    NENotePropertyFlags InFilter;   // which criteria are on
    NENotePropertyFlags IsNegative; // the "not" switch of each criterion
};

// What the quantize dialog answers.
struct TNEQuantizeChoice {
    bool Onsets = true;
    bool Ends = false;
    uint32_t Division = 16; // the step's note value: 2, 3, 4, 6, 8, 12, 16, 24, 32 or 48 steps per whole note
};

class INEDialogs {
public:
    virtual ~INEDialogs() = default;
    // Shows the template note with the flags; on OK the template holds the chosen values and the
    // flags tell which fields to apply.
    virtual bool EditSelectedNoteAttributes(TSimpleNote& note, NENotePropertyFlags& flags) = 0;
    // A shift in semitones.
    virtual bool ExecuteNETransposeDialog(int8_t& shift) = 0;
    // In: the document's metre.
    virtual bool ExecuteNEQuantizeDialog(uint32_t metreUp, uint32_t metreDown, TNEQuantizeChoice& choice) = 0;
    // A signed velocity change.
    virtual bool ExecuteNEVelocityDialog(int32_t& delta) = 0;
    virtual bool ExecuteNoteFilterDialog(NENoteFilterSettings& settings) = 0;
};
