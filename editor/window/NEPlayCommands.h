// The rules of the note editor's play, zoom and scroll commands: when each is enabled, checked and
// shown, from the window's state at update time. Plain functions, so that the window's action
// mechanism calls them and tests read them without a window.
#pragma once

#include "editor/window/NEActions.h"

#include <cstdint>
#include <string>

struct TNEPlayConditions {
    bool Playing = false;  // playing mode with an active play state
    bool Activity = false; // the window is in its playing mode
    int PlayState = 0, StartMode = 4, PlayMode = 0;
    bool Loop = false, Metronome = false;
    bool HasSource = false; // the document has spectral data and so a source recording
    bool TextFocus = false; // a text edit (such as the slow-playback spin) has the focus
    int32_t SelectionLeft = 0, SelectionRight = 0;
    bool CanZoomIn = true, CanZoomOut = true;
};

// The state of the action with that name; false when it is none of the play, zoom and scroll actions.
bool GetPlayActionState(const std::string& name, const TNEPlayConditions& c, TNEActionState& out);
// The commands that do nothing while a text edit has the focus (its keys go to the edit).
bool IsBlockedByTextFocus(const std::string& name);
