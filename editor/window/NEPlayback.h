// The note editor's playback: the play state machine (all, screen, selection, to the end, from the
// start position, MIDI recording; 7 asks to stop), the play modes (MIDI, MIDI slowly, audio, audio +
// MIDI in step with the audio window), loop playback, the metronome, the latency-corrected play
// position and the position timer that follows and ends playback.
//
// A plain class: the players are reached through INEPlaybackBackend (the shared notes player and the
// source's audio window; tests use fakes) and the window through INEPlaybackView. Everything runs on
// the window's thread except TNESyncPlayTimeManager::GetRawTime, which the notes player calls on its
// timer thread: it reads only atomics.
#pragma once

#include "audio/Latency.h"
#include "editor/model/NEEditorModel.h"
#include "editor/window/NESyncClock.h"
#include "editor/window/NEViewGeometry.h"

#include <atomic>
#include <cstdint>
#include <string>

class INEPlaybackBackend {
public:
    virtual ~INEPlaybackBackend() = default;
    // The shared notes player: takes the notes, prepared but paused at the tempo, plays between the
    // two times in ms and stands at the first. Throws with the player's text on failure.
    virtual void LoadNotes(const TNotes& notes, int tempoPercent, int64_t fromMs, int64_t toMs) = 0;
    // Starts the loaded notes (clock: null for the player's own clock). Throws on failure.
    virtual void ResumeMidi(ITimeManager* clock) = 0;
    virtual void StopMidi() = 0;
    virtual int64_t GetMidiPositionMs() = 0;
    // The audio window of the source (opened when open is set and there is none); false without one.
    // Throws what opening throws.
    virtual bool FindAudioWindow(bool open) = 0;
    virtual void SelectAudioRangeAndPause(int32_t begin, int32_t end) = 0;
    virtual void PlayAudio() = 0;
    virtual void StopAudio() = 0;
    virtual bool IsAudioPlaying() = 0;
    // The audio player's position in samples of the source recording.
    virtual int32_t GetAudioPosition() = 0;
};

class INEPlaybackView {
public:
    virtual ~INEPlaybackView() = default;
    // The window's activity: playing disables the commands without rules of their own.
    virtual void SetPlaying(bool playing) = 0;
    virtual void StartPositionTimer() = 0;
    virtual void StopPositionTimer() = 0;
    virtual void ShowError(const std::string& caption, const std::string& text) = 0;
    // The current value of the "Slow Playback" spin.
    virtual int GetSlowPlaybackSpin() { return 50; }
    // MIDI recording (play state 6): start, the time recorded so far, taking the notes recorded so
    // far, finishing (one undo step).
    virtual bool IsRecording() { return false; }
    virtual int32_t GetRecordTime() { return 0; }
    virtual void ApplyRecording() {}
    virtual void FinishRecording() {}
    // Playback ended by itself (the audio ran out, the notes player ended or was taken) while the
    // tapping tool plays: the tool returns to idle and tapping playback stops.
    virtual void TappingPlaybackEnded() {}
};

class TNEPlayback {
public:
    enum TPlayMode { pmMIDI = 0, pmMIDISlow = 1, pmAudio = 2, pmAudioAndMIDI = 3 };
    static_assert(pmAudioAndMIDI == TNESyncPlayTimeManager::AudioAndMidiMode);
    static constexpr int32_t SampleRate = 22050;
    static int64_t MsOfSamples(int64_t x) { return x * 1000 / SampleRate; }
    static int64_t SamplesOfMs(int64_t m) { return m * SampleRate / 1000; }

    // audioOffset: where the transcribed range begins in the source recording.
    TNEPlayback(TNEEditorModel& model, TNEViewGeometry& geometry, INEPlaybackBackend& backend, INEPlaybackView& view,
                int32_t audioOffset);
    // Replaces the players (tests); only while idle.
    void SetBackend(INEPlaybackBackend& backend) { Backend = &backend; }
    TNEPlayback(const TNEPlayback&) = delete;
    TNEPlayback& operator=(const TNEPlayback&) = delete;

    // 1..6 start that state (stopping a running one first), 0 reports the end (restarting when looping),
    // 7 stops. True when the state was entered.
    bool SetPlayState(int state);
    void Play() { SetPlayState(StartMode); }
    void StopPlaying() { SetPlayState(7); }
    void Pause();
    void GoToEnd();
    void GoToStart();
    // The start mode (1..4) Play uses; while playing, playback switches to it first. False when that
    // switch failed (the mode stays).
    bool SetStartMode(int mode);
    void SetPlayMode(int mode);
    void SetStartPosition(int32_t samples) { StartPosition = samples; }

    int GetPlayState() const { return PlayState; }
    int GetStartMode() const { return StartMode; }
    int GetPlayMode() const { return PlayMode; }
    int32_t GetStartPosition() const { return StartPosition; }
    bool IsPlaying() const { return Playing && PlayState != 0; }
    bool GetActivityPlaying() const { return Playing; }
    bool Loop = false;
    // The option's slow percentage (5..400).
    int SlowPercent = 50;
    bool Metronome = false;
    // Tapping: the speed replaces the slow percentage of MIDI played slowly (its tempo and latency
    // correction); without ShowPosition the view stays where it is while tapping.
    bool Tapping = false;
    int TappingSpeed = 100;
    bool ShowPosition = true;

    // Samples, latency corrected.
    int32_t GetPlayPosition();
    // The position timer's tick.
    void PositionTimerTick();
    // The window's messages: the notes player ended (true) or was taken by another window (false).
    void PlayerMessage(bool ended);
    // The notes player ended because its device was lost (the text says so): playback stops in every play mode (a
    // MIDI recording keeps what it took; the tapping tool goes idle), and the box says why.
    void MidiLost(const std::string& text);
    // The audio window's playback stopped.
    void AudioStopped();
    // Scrolls the view to the play position when it is outside, and repaints.
    void FollowPlayPosition();

    TNESyncPlayTimeManager& GetSyncClock() { return SyncClock; }
    // The notes the metronome adds: one per bar line (velocity 80) and beat (60), 0.5 s long on
    // key 18, channel and track 10.
    static void AddMetronomeNotes(TNotes& notes, uint32_t length);

private:
    TNECurrentState& State() const { return Model.State; }
    void SetPlaying(bool playing);
    void StopPlayback();
    bool PlayRange(int32_t from, int32_t to);
    bool PlayMidiRange(int32_t from, int32_t to, int percent);
    bool PlaySourceRange(int32_t from, int32_t to);
    bool PlayAudioAndMidi(int32_t from, int32_t to);
    bool PlaySelection();
    bool PlaySelectedNotes();
    void LoadNotesPlayer(const TNotes& notes, int32_t from, int32_t to, int percent);
    // Runs a start of playback; an exception is shown under the caption and counts as not started.
    template <class TStart> bool Guarded(const std::string& caption, TStart&& start);
    void SnapshotAudio();

    TNEEditorModel& Model;
    TNEViewGeometry& Geometry;
    INEPlaybackBackend* Backend;
    INEPlaybackView& View;
    int32_t AudioOffset;
    TNESyncPlayTimeManager SyncClock;

    bool Playing = false;
    int PlayState = 0;
    int StartMode = 4;
    int PlayMode = pmMIDI;
    int32_t StartPosition = 0;
    bool RestartFromZero = false;
};
