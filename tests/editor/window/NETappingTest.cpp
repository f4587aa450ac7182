// The tapping tool without a window: which keys tap (a held key once, never F1, Esc stops or
// closes), the tool's states, the tap times against fake players (also at half speed, where the
// latency is scaled as for the shown play position), the bars built from taps as one undo step,
// Reset keeping them, and the end of playback while tapping.
#include "editor/window/NETapping.h"
#include "editor/window/NEPlayback.h"

#include "../model/NEFakeView.h"
#include "foundation/GenData.h"

#include <gtest/gtest.h>

namespace {

class TFakePlayers : public INEPlaybackBackend {
public:
    std::vector<int> Tempos;
    bool HasAudio = false, AudioPlaying = false;
    int64_t MidiMs = 0;
    int32_t AudioSamples = 0;
    int MidiStops = 0;

    void LoadNotes(const TNotes&, int tempo, int64_t, int64_t) override { Tempos.push_back(tempo); }
    void ResumeMidi(ITimeManager*) override {}
    void StopMidi() override { ++MidiStops; }
    int64_t GetMidiPositionMs() override { return MidiMs; }
    bool FindAudioWindow(bool) override { return HasAudio; }
    void SelectAudioRangeAndPause(int32_t, int32_t) override {}
    void PlayAudio() override { AudioPlaying = true; }
    void StopAudio() override { AudioPlaying = false; }
    bool IsAudioPlaying() override { return AudioPlaying; }
    int32_t GetAudioPosition() override { return AudioSamples; }
};

// The window: its play mode commands, the tool's controls, and the end of tapping playback.
class TFakeWindow : public INEPlaybackView, public INETappingWindow {
public:
    TNEPlayback* Playback = nullptr;
    TNETapping* Tapping = nullptr;
    TNETappingTool* Tool = nullptr;
    int IdleCalls = 0;
    std::vector<std::string> Errors;
    void SetPlaying(bool) override {}
    void StartPositionTimer() override {}
    void StopPositionTimer() override {}
    void ShowError(const std::string& caption, const std::string& text) override
    {
        Errors.push_back(caption + ": " + text);
    }
    void TappingPlaybackEnded() override { Tapping->PlaybackEnded(); }
    void SetTappingPlayMode(int mode) override { Playback->SetPlayMode(mode); }
    void SetTappingToolIdle() override
    {
        ++IdleCalls;
        Tool->SetActive(false);
    }
};

class NETappingTest : public ::testing::Test, public TEditorFixture {
protected:
    void SetUp() override
    {
        *GetGenData() = zGenData();
        GetGenData()->MIDILatency = 100;
        GetGenData()->WaveLatency = 200;
        Notes().AddNote(22050, 44100, 40, -624, 0, 1, 1);
        Notes().AddNote(88200, 110250, 42, -624, 0, 1, 1);
        Document->TotalLength = 441000; // 20 s
        State().TotalLength = 441000;
        State().SetDocument(Document);
        geometry.SetPaintBoxSize(1000, 840);
        geometry.Initialize(Document.Get());
        geometry.Relayout();
        geometry.SetViewStart(44100);
        OpenedAt = State().ViewStart; // 2 s, to a column
        ASSERT_NEAR(OpenedAt, 44100, 300);
        window.Playback = &playback;
        window.Tapping = &tapping;
        window.Tool = &tool;
        View.OnStartTapping = [this](bool show, bool audio, int speed) {
            return tapping.StartTappingPlayback(show, audio, speed);
        };
        View.OnStopTapping = [this] { tapping.StopTappingPlayback(); };
        View.OnTap = [this] { tapping.TapBarAtPlayPosition(); };
    }

    // The tool as the editor opens it.
    void OpenTool(bool audioAvailable)
    {
        tapping.ToolOpened();
        tool.Open(&State(), audioAvailable);
    }
    void TapAtMs(int64_t ms)
    {
        players.MidiMs = ms;
        tool.KeyDown(32, false);
        tool.KeyUp(32, false);
    }
    std::vector<std::pair<int32_t, int32_t>> Spans()
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const TBar& bar : Notes().Bars)
            out.emplace_back(bar.Start, bar.End);
        return out;
    }

    TFakePlayers players;
    TFakeWindow window;
    TNEViewGeometry geometry{*Model, nullptr};
    TNEPlayback playback{*Model, geometry, players, window, 1000};
    TNETapping tapping{*Model, playback, window};
    TNETappingTool tool;
    int32_t OpenedAt = 0;
};

TEST(NETapKeys, TheTapKeysAreThePrintableNavigationKeypadFunctionAndPunctuationKeys)
{
    struct Case {
        int key;
        bool taps;
    };
    const Case cases[] = {
        {32, true},   {33, true},   {40, true},   {48, true},   {65, true},   {90, true},  {96, true},
        {111, true},  {113, true},  {135, true},  {186, true},  {192, true},  {219, true}, {223, true},
        {8, false},   {9, false},   {13, false},  {16, false},  {17, false},  {18, false}, {27, false},
        {91, false},  {92, false},  {93, false},  {95, false},  {112, false}, // F1, the help key
        {136, false}, {144, false}, {193, false}, {218, false}, {224, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TNETapKeyFilter::IsTapKey(c.key), c.taps) << c.key;
}

TEST(NETapKeys, AHeldKeyTapsOnceAndEscStopsOrCloses)
{
    TNETapKeyFilter keys;
    using A = TNETapKeyFilter;
    // Idle: tap keys belong to the controls, Esc closes.
    EXPECT_EQ(keys.KeyDown(32, false, false), A::kaNone);
    EXPECT_EQ(keys.KeyDown(27, false, false), A::kaClose);
    // Active: the first press taps; the system's repeats (presses and releases) and a second press
    // without a release do not.
    EXPECT_EQ(keys.KeyDown(65, false, true), A::kaTap);
    EXPECT_TRUE(keys.IsButtonDown());
    EXPECT_TRUE(keys.KeyUp(65, true, true));
    EXPECT_EQ(keys.KeyDown(65, true, true), A::kaIgnored);
    EXPECT_EQ(keys.KeyDown(66, false, true), A::kaIgnored);
    EXPECT_TRUE(keys.KeyUp(65, false, true));
    EXPECT_FALSE(keys.IsButtonDown());
    EXPECT_EQ(keys.KeyDown(65, false, true), A::kaTap);
    // Any key's release lets the next press tap; a key that is not a tap key leaves the button.
    EXPECT_FALSE(keys.KeyUp(16, false, true));
    EXPECT_TRUE(keys.IsButtonDown());
    EXPECT_EQ(keys.KeyDown(66, false, true), A::kaTap);
    keys.KeyUp(66, false, true);
    // F1 never taps; Esc stops while active.
    EXPECT_EQ(keys.KeyDown(112, false, true), A::kaNone);
    EXPECT_EQ(keys.KeyDown(27, false, true), A::kaStop);
}

TEST_F(NETappingTest, TapTimesAreThePlayPositionCorrectedAsShown)
{
    // MIDI at full speed: 2000 ms less the 100 ms latency.
    OpenTool(false);
    ASSERT_TRUE(tool.Start(true, false, 100));
    EXPECT_EQ(playback.GetPlayMode(), TNEPlayback::pmMIDI);
    players.MidiMs = 2000;
    EXPECT_EQ(tapping.GetTapTime(), 1900 * 22050 / 1000);
    tool.Stop();

    // MIDI at 50 %: the player's clock runs on score time, so 100 ms of output latency is 50 ms of
    // the piece. The tap lands where the music was heard, as the shown play position does.
    ASSERT_TRUE(tool.Start(true, false, 50));
    EXPECT_EQ(playback.GetPlayMode(), TNEPlayback::pmMIDISlow);
    EXPECT_EQ(players.Tempos.back(), 50); // the tool's speed, not the editor's slow percentage
    EXPECT_EQ(tapping.GetTapTime(), 1950 * 22050 / 1000);
    EXPECT_EQ(tapping.GetTapTime(), playback.GetPlayPosition());
    players.MidiMs = 30;
    EXPECT_EQ(tapping.GetTapTime(), int32_t(-20 * 22050 / 1000)); // negative: the bar clamps it
    tool.Stop();
    tapping.ToolClosed();

    // Audio: the source's position less the transcription's offset and the wave latency.
    players.HasAudio = true;
    OpenTool(true);
    ASSERT_TRUE(tool.Start(true, true, 50));
    EXPECT_EQ(playback.GetPlayMode(), TNEPlayback::pmAudio);
    players.AudioSamples = 100000;
    EXPECT_EQ(tapping.GetTapTime(), 100000 - 1000 - 200 * 22050 / 1000);
    tool.Stop();
}

TEST_F(NETappingTest, TapsBecomeBarsInOneUndoStepAndResetKeepsThem)
{
    OpenTool(false);
    Document->Saved = true;
    ASSERT_TRUE(tool.Start(true, false, 50));
    ASSERT_TRUE(tool.IsActive());
    // 100 ms latency at 50 %: every tap stands 50 ms earlier in the piece.
    TapAtMs(1050);
    TapAtMs(3050);
    TapAtMs(5050);
    // Holding a key taps once.
    players.MidiMs = 6050;
    tool.KeyDown(65, false);
    tool.KeyDown(65, true);
    tool.KeyDown(65, true);
    EXPECT_EQ(Spans().size(), 3u);
    tool.KeyUp(65, false);
    tool.Reset();
    const std::vector<std::pair<int32_t, int32_t>> expected = {{22050, 66150}, {66150, 110250}, {110250, 132300}};
    EXPECT_EQ(Spans(), expected);
    EXPECT_FALSE(tool.IsActive());
    EXPECT_FALSE(playback.IsPlaying());
    EXPECT_EQ(View.ScrolledTo, std::vector<int32_t>{OpenedAt}); // the view start when the tool opened
    EXPECT_FALSE(Document->Saved);
    // Not active: keys and the mouse tap nothing.
    TapAtMs(7000);
    EXPECT_FALSE(tool.MouseTap());
    EXPECT_EQ(Spans(), expected);
    // All taps of the run are one undo step.
    Undo().Undo();
    EXPECT_TRUE(Spans().empty());
    EXPECT_FALSE(Undo().CanUndo());
}

TEST_F(NETappingTest, WithoutAudioTheNotesPlayAndThePlayModeComesBackOnClosing)
{
    playback.SetPlayMode(TNEPlayback::pmAudioAndMIDI);
    OpenTool(false);
    // Asked for audio without spectral data: the notes play.
    ASSERT_TRUE(tool.Start(true, true, 100));
    EXPECT_EQ(playback.GetPlayMode(), TNEPlayback::pmMIDI);
    tool.Stop();
    ASSERT_TRUE(tool.Start(true, false, 40));
    tool.Stop();
    // Nothing to play (no notes from the view start on): the tool stays idle.
    geometry.SetViewStart(200000);
    EXPECT_FALSE(tool.Start(true, false, 100));
    EXPECT_FALSE(tool.IsActive());
    tool.Close();
    tapping.ToolClosed();
    EXPECT_EQ(playback.GetPlayMode(), TNEPlayback::pmAudioAndMIDI);
    EXPECT_FALSE(playback.Tapping);
}

TEST_F(NETappingTest, TheEndOfPlaybackReturnsTheToolToIdleAndCommitsTheTaps)
{
    players.HasAudio = true;
    OpenTool(true);
    // Show position off: the view stays while tapping and catches up when tapping stops.
    ASSERT_TRUE(tool.Start(false, true, 100));
    players.AudioSamples = 200000;
    playback.PositionTimerTick();
    EXPECT_EQ(State().ViewStart, OpenedAt);
    tool.MouseTap();
    players.AudioSamples = 250000;
    tool.MouseTap();
    EXPECT_EQ(State().ViewStart, OpenedAt);
    // The audio runs out.
    players.AudioPlaying = false;
    playback.PositionTimerTick();
    EXPECT_EQ(window.IdleCalls, 1);
    EXPECT_FALSE(tool.IsActive());
    EXPECT_FALSE(playback.IsPlaying());
    EXPECT_GT(State().ViewStart, 200000);
    EXPECT_EQ(Spans().size(), 1u);
    EXPECT_TRUE(Undo().CanUndo());

    // The notes player ends or is taken.
    geometry.SetViewStart(OpenedAt);
    for (const bool ended : {true, false}) {
        ASSERT_TRUE(tool.Start(true, false, 100));
        playback.PlayerMessage(ended);
        EXPECT_FALSE(tool.IsActive()) << ended;
        EXPECT_FALSE(playback.IsPlaying()) << ended;
    }
    EXPECT_EQ(window.IdleCalls, 3);
    // Its device is lost: the tool goes idle as well, and the box says why.
    ASSERT_TRUE(tool.Start(true, false, 100));
    playback.MidiLost("The MIDI output device was lost.");
    EXPECT_FALSE(tool.IsActive());
    EXPECT_FALSE(playback.IsPlaying());
    EXPECT_EQ(window.IdleCalls, 4);
    EXPECT_EQ(window.Errors, std::vector<std::string>{"Error Playing MIDI: The MIDI output device was lost."});
}

} // namespace
