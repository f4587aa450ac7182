/*
 * Answers, from a set of play conditions passed in, how a play, record or zoom action should
 * appear, looking it up by name. Three tables cover the actions that stand for one value of a
 * state or mode, and a chain of name tests covers the rest. A separate test names the actions held
 * back by text focus. Nothing is kept between calls.
 */
#include "editor/window/NEPlayCommands.h"

// The result is reset first, so whatever a branch does not set keeps the default of
// TNEActionState. An unknown name returns false and leaves that default.
bool GetPlayActionState(const std::string& name, const TNEPlayConditions& c, TNEActionState& out)
{
    out = TNEActionState();
    struct TChecked {
        const char* Name;
        int Value;
    };
    static const TChecked States[] = {{"doPlayAll", 1}, {"doPlayScreen", 2}, {"doPlaySelected", 3}, {"doPlayToEnd", 4}};
    static const TChecked StartModes[] = {{"doSetStartPlayModeAll", 1},
                                          {"doSetStartPlayModeScreen", 2},
                                          {"doSetStartPlayModeSelection", 3},
                                          {"doSetStartPlayModeToEnd", 4}};
    static const TChecked Modes[] = {
        {"doPlayMIDIMode", 0}, {"doPlayMIDISlowMode", 1}, {"doPlaySourceMode", 2}, {"doPlayBothMode", 3}};
    for (const TChecked& s : States)
        if (name == s.Name) {
            out.Checked = c.PlayState == s.Value;
            // An empty selection disables playing it: 500 to 500 is disabled, 500 to 501 enabled.
            // The matching start mode below has no such condition.
            if (s.Value == 3)
                out.Enabled = c.SelectionLeft < c.SelectionRight;
            return true;
        }
    for (const TChecked& s : StartModes)
        if (name == s.Name) {
            out.Checked = c.StartMode == s.Value;
            return true;
        }
    for (const TChecked& s : Modes)
        if (name == s.Name) {
            out.Checked = c.PlayMode == s.Value;
            // Modes 0 and 1 are shown regardless, 2 and 3 only with a source. Checked is set even
            // for a hidden mode.
            out.Visible = s.Value < 2 || c.HasSource;
            return true;
        }
    if (name == "doPlay") {
        out.Checked = c.Playing;
    } else if (name == "doPause") {
        out.Enabled = c.Playing;
    } else if (name == "doPlayStop") {
        out.Checked = !c.Activity;
    } else if (name == "doLoopPlayMode") {
        out.Checked = c.Loop;
    } else if (name == "doPlayBarMetronome") {
        out.Checked = c.Metronome;
        out.Enabled = !c.Playing;
    } else if (name == "doMIDIRecordStart") {
        // State 6 is the exception that keeps this action enabled while it is itself running;
        // playing in another state, such as 1, disables it.
        out.Enabled = !c.Playing || c.PlayState == 6;
        out.Checked = c.PlayState == 6;
    } else if (name == "doZoomIn") {
        out.Enabled = c.CanZoomIn;
    } else if (name == "doZoomOut") {
        out.Enabled = c.CanZoomOut;
    } else if (name != "doStartStopPlay" && name != "doForward" && name != "doRewind" && name != "doZoomNormal" &&
               name != "doZoomNormalNoCaption" && name != "doZoomXIn" && name != "doZoomXOut" && name != "doZoomYIn" &&
               name != "doZoomYOut" && name != "doScrollToBegin" && name != "doScrollToEnd" &&
               name != "doScrollScreenBackward" && name != "doScrollScreenForward" && name != "doTempSlowPlayChange") {
        // The names listed in the condition above are known actions without a state of their own,
        // so they return true with the defaults. A new action of that kind must be added there, or
        // it is reported as unknown.
        return false;
    }
    return true;
}

// Matches whole names exactly, so "doPlay" is not blocked although "doPlayStop" is.
bool IsBlockedByTextFocus(const std::string& name)
{
    return name == "doStartStopPlay" || name == "doPlayStop" || name == "doPlayScreen";
}
