/*
 * Turns key presses and mouse clicks into bar lines while the music plays. A key press passes
 * through the filter, which answers with an action; the tool's logic carries that action out
 * through TNECurrentState, and the editor's side starts the player and collects the taps in one
 * operation per run. That operation exists only from a successful start until the next stop, so
 * taps outside a run do nothing. The filter depends on seeing both presses and releases, and each
 * change between idle and active resets it.
 */
#include "editor/window/NETapping.h"

#include "audio/Latency.h"
#include "editor/window/NEPlayback.h"

// ---- keys ---------------------------------------------------------------------------------------

bool TNETapKeyFilter::IsTapKey(int virtualKey)
{
    // The same keys tap in the latency calibration.
    return IsLatencyTapKey(virtualKey);
}

TNETapKeyFilter::TAction TNETapKeyFilter::KeyDown(int virtualKey, bool autoRepeat, bool active)
{
    // A repeated Esc is swallowed: the press that stops a run leaves the tool idle, so a repeat
    // taken as a new press would go on to close the tool.
    if (virtualKey == EscapeKey)
        return autoRepeat ? kaIgnored : active ? kaStop : kaClose;
    if (!IsTapKey(virtualKey) || !active)
        return kaNone;
    // A held key repeats; only its first press taps.
    if (autoRepeat || !KeyReleased)
        return kaIgnored;
    // One flag serves all keys: with A held, pressing B gives kaIgnored, and once A is released
    // the next press of B taps.
    ButtonDown = true;
    KeyReleased = false;
    return kaTap;
}

bool TNETapKeyFilter::KeyUp(int virtualKey, bool autoRepeat, bool active)
{
    const bool tapKey = IsTapKey(virtualKey);
    // The system's repeat sends releases of a key that is still held: they release nothing.
    if (autoRepeat)
        return active && tapKey;
    if (tapKey)
        ButtonDown = false;
    // A real release of any key arms the next tap, even while idle. A tap key still held cannot
    // tap again through this, as its repeats arrive with autoRepeat set.
    KeyReleased = true;
    return active && tapKey;
}

// ---- the tool window's logic --------------------------------------------------------------------

void TNETappingTool::Open(TNECurrentState* state, bool audioAvailable)
{
    State = state;
    AudioAvailable = audioAvailable;
    ViewStart = state ? state->ViewStart : 0;
    SetActive(false);
}

void TNETappingTool::SetActive(bool active)
{
    Active = active;
    Keys.Reset();
}

bool TNETappingTool::Start(bool showPosition, bool useAudio, int speedPercent)
{
    const bool started = State && State->StartTapping(showPosition, useAudio && AudioAvailable, speedPercent);
    // A failed start also lands in the idle state, even if the tool was active before the call.
    SetActive(started);
    return started;
}

void TNETappingTool::Stop()
{
    if (State)
        State->StopTapping();
    SetActive(false);
}

void TNETappingTool::Reset()
{
    if (State) {
        // The stop comes first because ending a run may itself move the view to the play position.
        State->StopTapping();
        State->ScrollToTime(ViewStart);
    }
    SetActive(false);
}

void TNETappingTool::Close()
{
    if (State)
        State->StopTapping();
    Active = false;
}

bool TNETappingTool::MouseTap()
{
    if (!Active || !State)
        return false;
    State->Tap();
    return true;
}

TNETapKeyFilter::TAction TNETappingTool::KeyDown(int virtualKey, bool autoRepeat)
{
    const TNETapKeyFilter::TAction action = Keys.KeyDown(virtualKey, autoRepeat, Active);
    switch (action) {
    case TNETapKeyFilter::kaTap:
        if (State)
            State->Tap();
        break;
    case TNETapKeyFilter::kaStop:
        Stop();
        break;
    default:
        break;
    }
    return action;
}

// ---- the editor's side --------------------------------------------------------------------------

TNETapping::TNETapping(TNEEditorModel& model, TNEPlayback& playback, INETappingWindow& window)
    : Model(model), Playback(playback), Window(window)
{
}

TNETapping::~TNETapping() = default;

void TNETapping::ToolOpened()
{
    ToolOpen = true;
    Playback.Tapping = true;
    SavedPlayMode = Playback.GetPlayMode();
}

void TNETapping::ToolClosed()
{
    // This has to run while Playback.Tapping is still set, since it returns at once when the flag
    // is clear and the taps would not be committed.
    StopTappingPlayback();
    ToolOpen = false;
    Playback.Tapping = false;
    Window.SetTappingPlayMode(SavedPlayMode);
}

bool TNETapping::StartTappingPlayback(bool showPosition, bool useAudio, int speedPercent)
{
    StopTappingPlayback();
    Playback.SetPlayState(7);
    // The mode to come back to is the one from before the tool opened, not that of an earlier run
    // of the same tool.
    if (!ToolOpen)
        SavedPlayMode = Playback.GetPlayMode();
    // Audio wins over the speed: with audio, 50 percent still gives pmAudio; without it, 50 gives
    // pmMIDISlow and 100 gives pmMIDI.
    const int mode = useAudio ? TNEPlayback::pmAudio
        : speedPercent != 100 ? TNEPlayback::pmMIDISlow
                              : TNEPlayback::pmMIDI;
    Window.SetTappingPlayMode(mode);
    Playback.TappingSpeed = speedPercent;
    Playback.Tapping = true;
    Playback.ShowPosition = showPosition;
    if (!Playback.SetPlayState(4))
        return false;
    if (TBarProcessor* processor = Model.State.GetBarProcessor()) {
        Operation = std::make_unique<TTapBar_BarOperation>(&Model.State, processor);
        Operation->Start();
    }
    return true;
}

void TNETapping::StopTappingPlayback()
{
    if (!Playback.Tapping)
        return;
    if (!Playback.ShowPosition)
        Playback.FollowPlayPosition();
    Playback.SetPlayState(7);
    // While the tool stays open the editor still counts as tapping between runs.
    Playback.Tapping = ToolOpen;
    if (Operation) {
        Operation->Finish();
        Operation.reset();
        if (const TPtr<TNEData>& document = Model.State.GetDocument())
            document->MarkUnsaved();
        Model.State.RequestInvalidate();
    }
}

int32_t TNETapping::GetTapTime() const
{
    return Playback.GetPlayPosition();
}

void TNETapping::TapBarAtPlayPosition()
{
    if (!Operation || !Playback.IsPlaying())
        return;
    Operation->AddTap(GetTapTime());
    Model.State.RequestInvalidate();
    if (Playback.ShowPosition)
        Playback.FollowPlayPosition();
}

void TNETapping::PlaybackEnded()
{
    // Playback may already have ended by now, so a pending operation alone is reason enough to go
    // on and commit it.
    if (!Operation && !Playback.IsPlaying())
        return;
    Window.SetTappingToolIdle();
    StopTappingPlayback();
}
