// Dialogs of the note-editor window answered by the test: each returns the scripted answer and
// values, and counts its calls.
#pragma once

#include "editor/model/NEDialogs.h"

#include <functional>

class TFakeDialogs : public INEDialogs {
public:
    bool Ok = true;
    // Attributes: the callback edits the template and the flags as the user would.
    std::function<void(TSimpleNote&, NENotePropertyFlags&)> EditAttributes;
    NENotePropertyFlags ShownFlags;
    int8_t Shift = 0;
    TNEQuantizeChoice Quantize;
    int32_t VelocityDelta = 0;
    std::function<void(NENoteFilterSettings&)> EditFilter;
    NENoteFilterSettings ShownFilter;
    int Calls = 0;

    bool EditSelectedNoteAttributes(TSimpleNote& note, NENotePropertyFlags& flags) override
    {
        ++Calls;
        ShownFlags = flags;
        if (Ok && EditAttributes)
            EditAttributes(note, flags);
        return Ok;
    }
    bool ExecuteNETransposeDialog(int8_t& shift) override
    {
        ++Calls;
        shift = Shift;
        return Ok;
    }
    bool ExecuteNEQuantizeDialog(uint32_t, uint32_t, TNEQuantizeChoice& choice) override
    {
        ++Calls;
        choice = Quantize;
        return Ok;
    }
    bool ExecuteNEVelocityDialog(int32_t& delta) override
    {
        ++Calls;
        delta = VelocityDelta;
        return Ok;
    }
    bool ExecuteNoteFilterDialog(NENoteFilterSettings& settings) override
    {
        ++Calls;
        ShownFilter = settings;
        if (Ok && EditFilter)
            EditFilter(settings);
        return Ok;
    }
};
