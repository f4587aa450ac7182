/*
 * Runs playback as a state machine: SetPlayState picks the time range for a state, PlayRange or
 * PlaySelectedNotes hands it to the notes player, the audio window or both, and a failed start
 * falls back to idle through SetPlayState(7). StopPlayback reads PlayState, PlayMode and Playing
 * to decide what to stop, so they must still hold their old values when it runs. During playback
 * PositionTimerTick refreshes the audio clock, scrolls the view and finds the end of the audio,
 * while the end of plain MIDI arrives through PlayerMessage.
 */
#include "editor/window/NEPlayback.h"

#include "foundation/GenData.h"
#include "foundation/Msgs.h"

#include <algorithm>

namespace {

// A step of the source's audio window failed while the notes play with it: it is told under the audio's caption.
struct TSourceFailure {
    // Empty when something other than a std::exception was thrown; Guarded then shows "Unknown
    // Error".
    std::string Text;
};

// Runs a step of the source's audio window; what it throws comes out as a TSourceFailure.
template <class TStep> decltype(auto) SourceStep(TStep&& step)
{
    try {
        return step();
    } catch (const std::exception& e) {
        throw TSourceFailure{e.what()};
    } catch (...) {
        throw TSourceFailure{};
    }
}

} // namespace

// ---- playback -----------------------------------------------------------------------------------

TNEPlayback::TNEPlayback(TNEEditorModel& model, TNEViewGeometry& geometry, INEPlaybackBackend& backend,
                         INEPlaybackView& view, int32_t audioOffset)
    : Model(model), Geometry(geometry), Backend(&backend), View(view), AudioOffset(audioOffset)
{
}

// The view is told only of changes, so a loop restart that succeeds, with Playing still true, does
// not reach it.
void TNEPlayback::SetPlaying(bool playing)
{
    if (Playing == playing)
        return;
    Playing = playing;
    View.SetPlaying(playing);
}

bool TNEPlayback::SetPlayState(int s)
{
    if (s == PlayState)
        return true;
    // A change between running states takes two calls: from 4 to 1, the call with 7 brings
    // PlayState to 0, then the second call takes the start branch below.
    if (PlayState != 0 && s >= 1 && s <= 6) {
        SetPlayState(7);
        return SetPlayState(s);
    }
    bool result = true;
    if (s == 0) {
        StopPlayback();
        const int ran = PlayState;
        // A recording (6) does not loop. PlayState is cleared first, or the nested call would
        // return at once as already in that state. RestartFromZero matters to state 4 only: it
        // would otherwise begin at ViewStart, which may have scrolled along with playback.
        if (Loop && ran >= 1 && ran <= 5) {
            PlayState = 0;
            RestartFromZero = true;
            result = SetPlayState(ran);
            RestartFromZero = false;
            return result;
        }
        SetPlaying(false);
        State().RequestInvalidate();
        PlayState = 0;
    } else if (s >= 1 && s <= 5) {
        // The state first: the view's rules ask IsPlaying when told.
        PlayState = s;
        SetPlaying(true);
        // The length is unsigned and is capped to fit the signed sample times.
        const int32_t total = int32_t(std::min<uint32_t>(State().TotalLength, INT32_MAX));
        switch (s) {
        case 1:
            result = PlayRange(0, total);
            break;
        case 2:
            result = PlayRange(State().ViewStart + 1, State().TimeAtX(State().ViewWidth));
            break;
        case 3:
            result = PlaySelection();
            break;
        case 4:
            result = PlayRange(RestartFromZero ? 0 : State().ViewStart, total);
            break;
        default:
            result = PlayRange(StartPosition, total);
            if (result)
                State().RequestInvalidate();
            break;
        }
    } else if (s == 6) {
        const int32_t total = int32_t(std::min<uint32_t>(State().TotalLength, INT32_MAX));
        // Recording goes on even when no notes can be played. PlayState is still 0 here, so the
        // SetPlayState(7) of a failed PlayRange does not finish the recording. It does stop the
        // position timer, which is why the timer is started after it.
        if (!PlayRange(StartPosition, total))
            View.StartPositionTimer();
        PlayState = 6;
        SetPlaying(true);
    } else if (s == 7) {
        StopPlayback();
        SetPlaying(false);
        PlayState = 0;
        State().RequestInvalidate();
    }
    RestartFromZero = false;
    return result;
}

void TNEPlayback::StopPlayback()
{
    View.StopPositionTimer();
    if (Playing && PlayState != 0) {
        State().RequestInvalidate();
        if (PlayMode != pmAudio)
            Backend->StopMidi();
        // Asking with false keeps a stop from opening an audio window.
        if ((PlayMode == pmAudio || PlayMode == pmAudioAndMIDI) && Backend->FindAudioWindow(false))
            Backend->StopAudio();
    }
    if (PlayState == 6)
        View.FinishRecording();
}

// Both MIDI modes need at least one note in the range; the modes with audio start without that
// check. On false the state is already back to 0 through SetPlayState(7).
bool TNEPlayback::PlayRange(int32_t from, int32_t to)
{
    bool started = false;
    TNoteArray found;
    if (const TPtr<TNotes> notes = State().GetNotes())
        notes->GetNotesInRange(found, from, to);
    switch (PlayMode) {
    case pmMIDI:
        started = !found.empty() && PlayMidiRange(from, to, 100);
        break;
    case pmMIDISlow:
        started = !found.empty() && PlayMidiRange(from, to, Tapping ? TappingSpeed : SlowPercent);
        break;
    case pmAudio:
        started = PlaySourceRange(from, to);
        break;
    default:
        started = PlayAudioAndMidi(from, to);
        break;
    }
    if (!started)
        SetPlayState(7);
    return started;
}

// A start that returns false shows no box; only an exception does. TSourceFailure also replaces
// the caption, so that a source error during audio + MIDI is not reported as a MIDI error.
template <class TStart> bool TNEPlayback::Guarded(const std::string& caption, TStart&& start)
{
    std::string shown = caption;
    std::string text;
    try {
        return start();
    } catch (const TSourceFailure& failure) {
        shown = TranslateText("Error Playing Source", 10927);
        text = failure.Text;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
    }
    View.ShowError(shown, text.empty() ? TranslateText("Unknown Error", 10155) : text);
    return false;
}

void TNEPlayback::LoadNotesPlayer(const TNotes& notes, int32_t from, int32_t to, int percent)
{
    if (Metronome) {
        // The clicks go into a copy, so the document's notes stay as they are. They reach to the
        // end of the piece even when the notes end earlier.
        TPtr<TNotes> copy = CloneNotes(notes);
        AddMetronomeNotes(*copy, std::max(copy->GetLength(), State().TotalLength));
        Backend->LoadNotes(*copy, percent, MsOfSamples(from), MsOfSamples(to));
    } else {
        Backend->LoadNotes(notes, percent, MsOfSamples(from), MsOfSamples(to));
    }
}

void TNEPlayback::AddMetronomeNotes(TNotes& notes, uint32_t length)
{
    TBarBeatList beats;
    notes.Bars.GetBeatsInRange(0, length, beats, false);
    for (const TBarBeat& beat : beats) {
        // Cast to unsigned, a negative time would become a huge one.
        if (beat.Time < 0)
            continue;
        notes.AddNote(uint32_t(beat.Time), uint32_t(beat.Time) + 11025, 18, beat.BarLine ? -1086 : -1548, 0, 10, 10);
    }
}

bool TNEPlayback::PlayMidiRange(int32_t from, int32_t to, int percent)
{
    return Guarded(TranslateText("Error Playing MIDI", 10405), [&] {
        const TPtr<TNotes> notes = State().GetNotes();
        if (!notes)
            return false;
        LoadNotesPlayer(*notes, from, to, percent);
        // The notes are loaded but still paused, so the view is in place before the first sound.
        if (!Geometry.IsTimeVisible(from))
            Geometry.SetViewStart(from);
        Backend->ResumeMidi(nullptr);
        View.StartPositionTimer();
        return true;
    });
}

bool TNEPlayback::PlaySourceRange(int32_t from, int32_t to)
{
    return Guarded(TranslateText("Error Playing Source", 10927), [&] {
        if (!Backend->FindAudioWindow(true))
            return false;
        // The audio window counts from the start of the recording: with an AudioOffset of 44100,
        // document time 22050 is selected at 66150.
        Backend->SelectAudioRangeAndPause(from + AudioOffset, to + AudioOffset);
        Backend->PlayAudio();
        View.StartPositionTimer();
        Geometry.ScrollToTime(from);
        return true;
    });
}

// Runs before the notes player resumes on SyncClock and again on timer ticks, so that the notes
// keep following the audio's real position.
void TNEPlayback::SnapshotAudio()
{
    SyncClock.SetPlayMode(PlayMode);
    if (PlayMode == pmAudioAndMIDI)
        SyncClock.SetAudioPosition(Backend->GetAudioPosition());
}

bool TNEPlayback::PlayAudioAndMidi(int32_t from, int32_t to)
{
    return Guarded(TranslateText("Error Playing MIDI", 10405), [&] {
        if (!SourceStep([&] { return Backend->FindAudioWindow(true); }))
            return false;
        const TPtr<TNotes> notes = State().GetNotes();
        if (!notes)
            return false;
        // Loading comes before the audio starts, so that only the resume is left once the
        // recording sounds.
        LoadNotesPlayer(*notes, from, to, 100);
        SourceStep([&] {
            Backend->SelectAudioRangeAndPause(from + AudioOffset, to + AudioOffset);
            Backend->PlayAudio();
        });
        SnapshotAudio();
        Backend->ResumeMidi(&SyncClock);
        View.StartPositionTimer();
        return true;
    });
}

bool TNEPlayback::PlaySelection()
{
    const TNoteGroup& group = Model.Selection;
    const int32_t left = group.LeftEdge.GetTime(), right = group.RightEdge.GetTime();
    // A selection without notes can still be played if its edges enclose some time.
    if (group.GetCount() == 0 && !(left < right)) {
        SetPlayState(7);
        return false;
    }
    if (PlayMode == pmAudio)
        return PlayRange(left, right);
    const bool started = PlaySelectedNotes();
    // PlayRange stops by itself when it fails, but PlaySelectedNotes only returns false.
    if (!started)
        SetPlayState(7);
    return started;
}

bool TNEPlayback::PlaySelectedNotes()
{
    const TNoteGroup& group = Model.Selection;
    const bool any = group.GetCount() != 0;
    if (!any && PlayMode != pmAudioAndMIDI)
        return false;
    return Guarded(TranslateText("Error Playing MIDI", 10405), [&] {
        int32_t begin = 0, end = 0;
        // With audio the selection's edges set the range; MIDI alone runs from the first note's
        // begin to the last note's end, without the silence around them.
        if (PlayMode == pmAudioAndMIDI) {
            begin = group.LeftEdge.GetTime();
            end = group.RightEdge.GetTime();
        } else {
            begin = int32_t(group.FirstNote()->GetBegin());
            end = int32_t(group.LastNote()->GetEnd());
        }
        if (any) {
            TNotes selected;
            if (const TPtr<TNotes> notes = State().GetNotes())
                selected.Bars = notes->Bars;
            // The bars copied above give the metronome its beats, which it reads from the notes it
            // is handed.
            std::vector<TSimpleNote> snapshots;
            group.GetSnapshots(snapshots);
            for (const TSimpleNote& note : snapshots)
                selected.AddNoteCopy(note);
            LoadNotesPlayer(selected, begin, end, PlayMode == pmMIDISlow ? View.GetSlowPlaybackSpin() : 100);
        } else {
            // PlaySourceRange has a guard of its own and shows its errors itself, so the outer
            // guard adds no second box.
            return PlaySourceRange(begin, end);
        }
        if (PlayMode == pmAudioAndMIDI) {
            if (!SourceStep([&] { return Backend->FindAudioWindow(true); }))
                return false;
            SourceStep([&] { Backend->SelectAudioRangeAndPause(begin + AudioOffset, end + AudioOffset); });
        }
        if (!Geometry.IsTimeVisible(begin))
            Geometry.SetViewStart(begin);
        if (PlayMode == pmAudioAndMIDI) {
            SourceStep([&] { Backend->PlayAudio(); });
            SnapshotAudio();
            Backend->ResumeMidi(&SyncClock);
        } else {
            Backend->ResumeMidi(nullptr);
        }
        View.StartPositionTimer();
        return true;
    });
}

int32_t TNEPlayback::GetPlayPosition()
{
    if (PlayState == 6)
        return View.GetRecordTime();
    if (!IsPlaying())
        return StartPosition;
    const zGenData* options = GetGenData();
    switch (PlayMode) {
    case pmMIDI:
        return int32_t(SamplesOfMs(Backend->GetMidiPositionMs() - options->MIDILatency));
    case pmMIDISlow: {
        const int64_t percent = Tapping ? TappingSpeed : SlowPercent;
        // The position counts in the notes' own time, so the latency scales with the tempo: 40 ms
        // at 50 percent is 20 ms, or 441 samples.
        return int32_t(SamplesOfMs(Backend->GetMidiPositionMs() - percent * options->MIDILatency / 100));
    }
    default:
        // Turns recording time back into document time. The result can be negative just after a
        // start at 0.
        return int32_t(int64_t(Backend->GetAudioPosition()) - AudioOffset - SamplesOfMs(options->WaveLatency));
    }
}

void TNEPlayback::PositionTimerTick()
{
    if ((PlayMode == pmAudio || PlayMode == pmAudioAndMIDI) && Backend->FindAudioWindow(false)) {
        SnapshotAudio();
        // Loop applies here, since SetPlayState(0) reports an end and not a stop. While tapping,
        // the view is told instead and the tick ends.
        if (!Backend->IsAudioPlaying() || int64_t(GetPlayPosition()) > int64_t(State().TotalLength)) {
            if (Tapping && IsPlaying()) {
                View.TappingPlaybackEnded();
                return;
            }
            SetPlayState(0);
        }
    }
    if (!Tapping || ShowPosition)
        FollowPlayPosition();
    if (PlayState == 6) {
        // Taken before the end check, so that the latest notes are in when SetPlayState(7)
        // finishes the recording.
        View.ApplyRecording();
        if (int64_t(GetPlayPosition()) > int64_t(State().TotalLength))
            SetPlayState(7);
    }
}

void TNEPlayback::FollowPlayPosition()
{
    if (!IsPlaying())
        return;
    const TNECurrentState& s = State();
    const int32_t p = GetPlayPosition();
    // State 2 plays what the screen shows, so the view stays put. Otherwise the position lands a
    // tenth of the width from the left: 800 pixels at 256 samples per one-pixel column give 80 *
    // 256 = 20480 samples of lead.
    if (PlayState != 2 && !Geometry.IsTimeVisible(p)) {
        const double back = double(s.ViewWidth / 10) * s.SamplesPerColumn / std::max(1, s.PixelsPerColumn);
        Geometry.SetViewStart(int64_t(p) - int64_t(back));
    }
    State().RequestInvalidate();
}

void TNEPlayback::AudioStopped()
{
    if (Tapping && IsPlaying())
        View.TappingPlaybackEnded();
    else
        SetPlayState(7);
}

void TNEPlayback::PlayerMessage(bool ended)
{
    if (Tapping && IsPlaying()) {
        View.TappingPlaybackEnded();
        return;
    }
    // A recording may outlast the notes played with it, and with audio the timer tick decides on
    // the end.
    if (PlayState == 6 || PlayMode == pmAudio || PlayMode == pmAudioAndMIDI)
        return;
    SetPlayState(ended ? 0 : 7);
}

void TNEPlayback::MidiLost(const std::string& text)
{
    if (Tapping && IsPlaying())
        View.TappingPlaybackEnded();
    else if (PlayState != 0)
        SetPlayState(7);
    View.ShowError(TranslateText("Error Playing MIDI", 10405), text);
}

void TNEPlayback::Pause()
{
    // Read before the stop, because an idle GetPlayPosition returns the old StartPosition.
    const int32_t p = GetPlayPosition();
    SetPlayState(7);
    StartPosition = p;
    Geometry.ScrollToTime(p);
}

void TNEPlayback::GoToEnd()
{
    if (IsPlaying())
        SetPlayState(7);
    StartPosition = int32_t(std::min<uint32_t>(State().TotalLength, INT32_MAX));
    Geometry.ScrollToTime(StartPosition);
}

void TNEPlayback::GoToStart()
{
    const bool was = IsPlaying();
    if (was)
        SetPlayState(7);
    StartPosition = 0;
    // Scrolls before Play, because start mode 4 begins at the left edge of the view.
    Geometry.ScrollToTime(0);
    if (was)
        Play();
}

bool TNEPlayback::SetStartMode(int mode)
{
    // A failed switch leaves playback stopped, as the old state was ended first.
    if (IsPlaying() && !SetPlayState(mode))
        return false;
    StartMode = mode;
    return true;
}

void TNEPlayback::SetPlayMode(int mode)
{
    const int running = PlayState;
    if (running != 0) {
        // Stops under the old mode, which tells StopPlayback which players are running. The same
        // state then starts afresh from its own range, not from the current position; a recording
        // is finished first.
        SetPlayState(7);
        PlayMode = mode;
        SyncClock.SetPlayMode(mode);
        SetPlayState(running);
        return;
    }
    PlayMode = mode;
    SyncClock.SetPlayMode(mode);
}
