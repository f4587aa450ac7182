// The note editor's playback without a window: the play state machine against fake players (what
// each state plays, failures, loop restarts, stop), the play modes, the latency-corrected position,
// and the metronome notes.
#include "editor/window/NEPlayback.h"
#include "editor/window/NEPlayCommands.h"

#include "../model/NEFakeView.h"
#include "foundation/GenData.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class TFakePlayers : public INEPlaybackBackend {
public:
    struct TLoad {
        size_t Notes;
        int Tempo;
        int64_t FromMs, ToMs;
    };
    std::vector<TLoad> Loads;
    std::vector<std::pair<int32_t, int32_t>> AudioRanges;
    int Resumes = 0, SyncedResumes = 0, MidiStops = 0, AudioPlays = 0, AudioStops = 0;
    bool HasAudio = false, AudioPlaying = false, Fail = false, AudioFails = false;
    int64_t MidiMs = 0;
    int32_t AudioSamples = 0;
    TPtr<TNotes> LastNotes;

    void LoadNotes(const TNotes& notes, int tempo, int64_t fromMs, int64_t toMs) override
    {
        if (Fail)
            throw std::runtime_error("No MIDI output device.");
        Loads.push_back({notes.GetNoteCount(), tempo, fromMs, toMs});
        LastNotes = CloneNotes(notes);
    }
    void ResumeMidi(ITimeManager* clock) override
    {
        ++Resumes;
        SyncedResumes += clock != nullptr;
    }
    void StopMidi() override { ++MidiStops; }
    int64_t GetMidiPositionMs() override { return MidiMs; }
    bool FindAudioWindow(bool) override { return HasAudio; }
    void SelectAudioRangeAndPause(int32_t begin, int32_t end) override { AudioRanges.emplace_back(begin, end); }
    void PlayAudio() override
    {
        if (AudioFails)
            throw std::runtime_error("No wave output device.");
        ++AudioPlays;
        AudioPlaying = true;
    }
    void StopAudio() override
    {
        ++AudioStops;
        AudioPlaying = false;
    }
    bool IsAudioPlaying() override { return AudioPlaying; }
    int32_t GetAudioPosition() override { return AudioSamples; }
};

class TFakeWindow : public INEPlaybackView {
public:
    bool Playing = false, TimerRunning = false;
    std::vector<std::string> Errors;
    void SetPlaying(bool playing) override { Playing = playing; }
    void StartPositionTimer() override { TimerRunning = true; }
    void StopPositionTimer() override { TimerRunning = false; }
    void ShowError(const std::string& caption, const std::string& text) override
    {
        Errors.push_back(caption + ": " + text);
    }
    int GetSlowPlaybackSpin() override { return 30; }
};

class NEPlaybackTest : public ::testing::Test, public TEditorFixture {
protected:
    void SetUp() override
    {
        *GetGenData() = zGenData();
        Notes().AddNote(22050, 44100, 40, -624, 0, 1, 1); // 1 s .. 2 s
        Notes().AddNote(88200, 99225, 42, -624, 0, 1, 1); // 4 s .. 4.5 s
        Document->TotalLength = 220500;                   // 10 s
        State().TotalLength = 220500;
        State().ViewStart = 44100; // the view shows 2 s .. 6.5 s (1000 pixels of 100 samples)
    }
    TFakePlayers players;
    TFakeWindow window;
    TNEViewGeometry geometry{*Model, nullptr};
    TNEPlayback playback{*Model, geometry, players, window, 1000};
};

TEST_F(NEPlaybackTest, EachPlayStatePlaysItsRangeAndStopEndsIt)
{
    struct Case {
        int state;
        int64_t fromMs, toMs;
    };
    const Case cases[] = {
        {1, 0, 10000},    // all
        {2, 2000, 6535},  // the screen, from one sample after the view start
        {4, 2000, 10000}, // to the end from the view start
        {5, 500, 10000},  // from the start position
    };
    playback.SetStartPosition(11025);
    for (const Case& c : cases) {
        players.Loads.clear();
        ASSERT_TRUE(playback.SetPlayState(c.state)) << c.state;
        EXPECT_EQ(playback.GetPlayState(), c.state);
        EXPECT_TRUE(window.Playing);
        EXPECT_TRUE(window.TimerRunning);
        ASSERT_EQ(players.Loads.size(), 1u) << c.state;
        EXPECT_EQ(players.Loads[0].FromMs, c.fromMs) << c.state;
        EXPECT_EQ(players.Loads[0].ToMs, c.toMs) << c.state;
        EXPECT_EQ(players.Loads[0].Tempo, 100);
        const int stops = players.MidiStops;
        EXPECT_TRUE(playback.SetPlayState(7));
        EXPECT_EQ(playback.GetPlayState(), 0);
        EXPECT_FALSE(window.Playing);
        EXPECT_FALSE(window.TimerRunning);
        EXPECT_EQ(players.MidiStops, stops + 1);
    }
    // Another state while playing: the first stops, the second starts.
    playback.SetPlayState(1);
    const int stops = players.MidiStops;
    playback.SetPlayState(2);
    EXPECT_EQ(players.MidiStops, stops + 1);
    EXPECT_EQ(playback.GetPlayState(), 2);
    EXPECT_TRUE(window.Errors.empty());
}

TEST_F(NEPlaybackTest, NothingToPlayOrAFailingPlayerLeavesTheWindowIdle)
{
    // The screen shows no note from 7 s on: MIDI playback has nothing to play and says nothing.
    State().ViewStart = 154350;
    EXPECT_FALSE(playback.SetPlayState(2));
    EXPECT_EQ(playback.GetPlayState(), 0);
    EXPECT_FALSE(window.Playing);
    EXPECT_TRUE(window.Errors.empty());
    // Play Selection with nothing selected and no time span does nothing.
    EXPECT_FALSE(playback.SetPlayState(3));
    // Audio without an audio window fails silently as well.
    playback.SetPlayMode(TNEPlayback::pmAudio);
    EXPECT_FALSE(playback.SetPlayState(1));
    EXPECT_TRUE(window.Errors.empty());
    // A player that cannot start is reported with its text.
    playback.SetPlayMode(TNEPlayback::pmMIDI);
    players.Fail = true;
    EXPECT_FALSE(playback.SetPlayState(1));
    EXPECT_EQ(playback.GetPlayState(), 0);
    EXPECT_FALSE(window.Playing);
    ASSERT_EQ(window.Errors.size(), 1u);
    EXPECT_EQ(window.Errors[0], "Error Playing MIDI: No MIDI output device.");
}

TEST_F(NEPlaybackTest, LoopRestartsTheSameRangeButPlayToEndFromZero)
{
    playback.Loop = true;
    playback.SetPlayState(4);
    playback.PlayerMessage(true); // the end of playback
    EXPECT_EQ(playback.GetPlayState(), 4);
    ASSERT_EQ(players.Loads.size(), 2u);
    EXPECT_EQ(players.Loads[1].FromMs, 0);
    playback.SetPlayState(7);
    playback.SetPlayState(2);
    playback.PlayerMessage(true);
    EXPECT_EQ(playback.GetPlayState(), 2);
    EXPECT_EQ(players.Loads.back().FromMs, 2000);
    // The player taken by another window stops for good, loop or not.
    playback.PlayerMessage(false);
    EXPECT_EQ(playback.GetPlayState(), 0);
    EXPECT_FALSE(window.Playing);
    // Without loop the end is the end.
    playback.Loop = false;
    playback.SetPlayState(1);
    playback.PlayerMessage(true);
    EXPECT_EQ(playback.GetPlayState(), 0);
}

// The notes player's device was lost: playback stops in every mode that plays notes, the audio with it, and does not
// start again, looping or not; the box says why.
TEST_F(NEPlaybackTest, ALostMidiDeviceStopsPlaybackInEveryModeWithABox)
{
    players.HasAudio = true;
    playback.Loop = true;
    for (const int mode : {TNEPlayback::pmMIDI, TNEPlayback::pmMIDISlow, TNEPlayback::pmAudioAndMIDI}) {
        SCOPED_TRACE(mode);
        window.Errors.clear();
        playback.SetPlayMode(mode);
        ASSERT_TRUE(playback.SetPlayState(1));
        const size_t loads = players.Loads.size();
        const int midiStops = players.MidiStops, audioStops = players.AudioStops;
        playback.MidiLost("The MIDI output device was lost.");
        EXPECT_EQ(playback.GetPlayState(), 0);
        EXPECT_FALSE(window.Playing);
        EXPECT_FALSE(window.TimerRunning);
        EXPECT_EQ(players.Loads.size(), loads);
        EXPECT_EQ(players.MidiStops, midiStops + 1);
        EXPECT_EQ(players.AudioStops, audioStops + (mode == TNEPlayback::pmAudioAndMIDI ? 1 : 0));
        EXPECT_EQ(window.Errors, std::vector<std::string>{"Error Playing MIDI: The MIDI output device was lost."});
    }
}

TEST_F(NEPlaybackTest, AudioModesPlayTheSourceWithItsOffsetAndEndWhenTheAudioStops)
{
    players.HasAudio = true;
    playback.SetPlayMode(TNEPlayback::pmAudio);
    ASSERT_TRUE(playback.SetPlayState(1));
    ASSERT_EQ(players.AudioRanges.size(), 1u);
    EXPECT_EQ(players.AudioRanges[0], std::make_pair(1000, 221500));
    EXPECT_TRUE(players.Loads.empty());
    // MIDI messages do not end audio playback; the position timer sees the audio stop.
    playback.PlayerMessage(true);
    EXPECT_EQ(playback.GetPlayState(), 1);
    players.AudioPlaying = false;
    playback.PositionTimerTick();
    EXPECT_EQ(playback.GetPlayState(), 0);

    // Audio + MIDI: the notes follow the audio clock; changing the mode while playing restarts.
    playback.SetPlayMode(TNEPlayback::pmAudioAndMIDI);
    ASSERT_TRUE(playback.SetPlayState(4));
    EXPECT_EQ(players.SyncedResumes, 1);
    playback.SetPlayMode(TNEPlayback::pmMIDISlow);
    EXPECT_EQ(playback.GetPlayState(), 4);
    EXPECT_EQ(players.Loads.back().Tempo, 50);
    EXPECT_EQ(players.SyncedResumes, 1);
}

// Audio + MIDI, over a range and over the selection: a failure of the audio is told under the audio's caption, one of
// the notes under the MIDI caption, and the window stays idle.
TEST_F(NEPlaybackTest, AudioAndMidiTellsAFailureUnderTheCaptionOfThePlayerThatFailed)
{
    struct TCase {
        bool AudioFails, MidiFails;
        int State;
        const char* Error;
    };
    const TCase cases[] = {
        {true, false, 1, "Error Playing Source: No wave output device."},
        {true, false, 3, "Error Playing Source: No wave output device."},
        {false, true, 1, "Error Playing MIDI: No MIDI output device."},
        {false, true, 3, "Error Playing MIDI: No MIDI output device."},
    };
    players.HasAudio = true;
    playback.SetPlayMode(TNEPlayback::pmAudioAndMIDI);
    TNoteArray first;
    Notes().GetNotesInRange(first, 0, 44100);
    ASSERT_FALSE(first.empty());
    Selection().Add(first[0]);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Error);
        SCOPED_TRACE(c.State);
        players.AudioFails = c.AudioFails;
        players.Fail = c.MidiFails;
        window.Errors.clear();
        EXPECT_FALSE(playback.SetPlayState(c.State));
        EXPECT_EQ(playback.GetPlayState(), 0);
        EXPECT_FALSE(window.Playing);
        EXPECT_EQ(window.Errors, std::vector<std::string>{c.Error});
    }
}

TEST_F(NEPlaybackTest, ThePlayPositionLagsByTheLatencies)
{
    GetGenData()->MIDILatency = 100;
    GetGenData()->WaveLatency = 100;
    EXPECT_EQ(playback.GetPlayPosition(), 0); // idle: the start position
    playback.SetPlayState(1);
    players.MidiMs = 1000;
    EXPECT_EQ(playback.GetPlayPosition(), 900 * 22050 / 1000);
    playback.SetPlayState(7);
    playback.SetPlayMode(TNEPlayback::pmMIDISlow);
    playback.SetPlayState(1);
    EXPECT_EQ(playback.GetPlayPosition(), 950 * 22050 / 1000); // 50 % of the latency
    playback.SetPlayState(7);
    players.HasAudio = true;
    playback.SetPlayMode(TNEPlayback::pmAudio);
    playback.SetPlayState(1);
    players.AudioSamples = 50000;
    EXPECT_EQ(playback.GetPlayPosition(), 50000 - 1000 - 2205);
    // Pause keeps the position as the start of the next playback.
    playback.Pause();
    EXPECT_EQ(playback.GetPlayState(), 0);
    EXPECT_EQ(playback.GetStartPosition(), 50000 - 1000 - 2205);
}

TEST_F(NEPlaybackTest, TheMetronomeAddsItsNotesToWhatIsPlayedOnly)
{
    TBar bar(0, 44100);
    bar.ResetBeats(Notes().Bars);
    Notes().Bars.insert(bar);
    playback.Metronome = true;
    playback.SetPlayState(1);
    ASSERT_TRUE(players.LastNotes);
    EXPECT_EQ(Notes().GetNoteCount(), 2u);
    TNoteArray all, clicks;
    players.LastNotes->GetAllNotes(all);
    for (TNote* n : all)
        if (n->Channel == 10)
            clicks.push_back(n);
    ASSERT_GE(clicks.size(), 2u);
    EXPECT_EQ(clicks[0]->GetBegin(), 0u);
    EXPECT_EQ(clicks[0]->GetDuration(), 11025u);
    EXPECT_EQ(clicks[0]->GetPitch(), 18);
    EXPECT_EQ(clicks[0]->Level, -1086); // the bar line, velocity 80
    EXPECT_EQ(clicks[1]->Level, -1548); // a beat, velocity 60
    EXPECT_EQ(clicks[1]->GetTrack(), 10);
}

} // namespace

namespace {

TEST(NEPlayCommandsTest, TheRulesFollowTheWindowState)
{
    struct Case {
        const char* name;
        TNEPlayConditions c;
        bool enabled, checked, visible;
    };
    TNEPlayConditions idle;
    TNEPlayConditions playingAll = idle;
    playingAll.Playing = playingAll.Activity = true;
    playingAll.PlayState = 1;
    TNEPlayConditions recording = playingAll;
    recording.PlayState = 6;
    TNEPlayConditions selection = idle;
    selection.SelectionRight = 100;
    TNEPlayConditions source = idle;
    source.HasSource = true;
    source.PlayMode = 3;
    const Case cases[] = {
        {"doPlaySelected", idle, false, false, true}, // both edges 0
        {"doPlaySelected", selection, true, false, true},
        {"doPlayAll", playingAll, true, true, true},
        {"doPause", idle, false, false, true},
        {"doPause", playingAll, true, false, true},
        {"doPlayStop", idle, true, true, true},
        {"doPlayStop", playingAll, true, false, true},
        {"doPlaySourceMode", idle, true, false, false}, // shown only with a source
        {"doPlayBothMode", source, true, true, true},
        {"doPlayBarMetronome", playingAll, false, false, true},
        {"doMIDIRecordStart", playingAll, false, false, true},
        {"doMIDIRecordStart", recording, true, true, true},
        {"doSetStartPlayModeToEnd", idle, true, true, true}, // the start mode at first
        {"doScrollScreenForward", playingAll, true, false, true},
    };
    for (const Case& c : cases) {
        TNEActionState state;
        ASSERT_TRUE(GetPlayActionState(c.name, c.c, state)) << c.name;
        EXPECT_EQ(state.Enabled, c.enabled) << c.name;
        EXPECT_EQ(state.Checked, c.checked) << c.name;
        EXPECT_EQ(state.Visible, c.visible) << c.name;
    }
    TNEActionState state;
    EXPECT_FALSE(GetPlayActionState("doUndo", idle, state));
    EXPECT_TRUE(IsBlockedByTextFocus("doStartStopPlay"));
    EXPECT_FALSE(IsBlockedByTextFocus("doPlayAll"));
}

} // namespace

TEST_F(NEPlaybackTest, FollowingThePlayPositionNeverScrollsPastTheEndOfThePiece)
{
    // 10 s at 100 samples per column in a view 1000 pixels wide.
    geometry.SetPaintBoxSize(1000, 400);
    geometry.Initialize(100.0, 0, 88, 220500);
    const int64_t span = int64_t(1000) * 100 / State().PixelsPerColumn;
    geometry.Relayout();
    playback.Tapping = true;
    ASSERT_TRUE(playback.SetPlayState(4));
    int32_t last = 0;
    for (int64_t ms = 0; ms <= 10500; ms += 50) {
        players.MidiMs = ms;
        playback.FollowPlayPosition();
        const int64_t viewEnd = State().ViewStart + span;
        ASSERT_LE(viewEnd, 220500) << ms;
        ASSERT_GE(State().ViewStart, last) << ms; // only forward
        last = State().ViewStart;
    }
    EXPECT_GT(last, 220500 - span - 200);
}
