#include "realtime/NoteOut.h"
#include "realtime/NoteRecorder.h"

#include "tests/audio/MidiTestSupport.h"
#include "tests/realtime/FakeDetector.h"

#include <gtest/gtest.h>

using namespace zarn::test;

namespace {

// A recorder attached to a fake detector, running.
struct TRig {
    TFakeDetector Detector{84, 44100, 30};
    TNoteRecorder Recorder;
    TRig()
    {
        Recorder.Attach(&Detector);
        Detector.SetNoteHandler(&Recorder);
        Recorder.Running = true;
    }
};

} // namespace

TEST(NoteRecorder, BuildsTheMessageTableWithTranspositionLimits)
{
    TRig rig;
    auto& r = rig.Recorder;
    EXPECT_EQ(r.MessageTable[0][0], NoteOnMessage(0, 24, 100));
    EXPECT_EQ(r.MessageTable[83][1], NoteOffMessage(0, 107));
    EXPECT_EQ(r.MessageTable[45][0], 0x00644590u);
    EXPECT_EQ(r.ProgramChangeMessage(), 0xC0u);
    r.SetTranspose(-30); // band 0 would be note -6
    EXPECT_EQ(r.MessageTable[5][0], 0u);
    EXPECT_EQ(r.MessageTable[6][0], NoteOnMessage(0, 0, 100));
    r.SetTranspose(30); // band 83 would be note 137
    EXPECT_EQ(r.MessageTable[73][1], NoteOffMessage(0, 127));
    EXPECT_EQ(r.MessageTable[74][1], 0u);
    r.SetChannel(3);
    r.SetVelocity(90);
    EXPECT_EQ(r.MessageTable[0][0], NoteOnMessage(3, 54, 90));
    EXPECT_EQ(r.ProgramChangeMessage(), 0xC3u);
    EXPECT_EQ(r.GetBandLatency(10), 1323); // 30 ms at 44100 Hz

    TNoteRecorder none;
    none.Attach(nullptr);
    EXPECT_EQ(none.BandCount, 0);
    EXPECT_EQ(none.GetBandLatency(0), 0);
}

TEST(NoteRecorder, SendsNoteDifferencesToTheMidiOutputOnce)
{
    TMidiTestEnvironment env;
    TRig rig;
    auto* out = new TRTMidiOut(1); // "Port One"
    rig.Recorder.AddOutput(out);
    rig.Recorder.AddOutput(out); // listed once
    EXPECT_EQ(rig.Recorder.Outputs.size(), 1u);
    out->Start();
    rig.Detector.Frame({45});
    rig.Detector.Frame({45, 0});
    rig.Detector.Frame({0});
    // While recognition is stopped a frame changes neither the clock nor the outputs.
    const int64_t clock = rig.Recorder.SampleClock;
    rig.Recorder.Running = false;
    rig.Detector.Frame({});
    EXPECT_EQ(rig.Recorder.SampleClock, clock);
    rig.Recorder.Running = true;
    out->Stop();
    out->Stop(); // inactive: nothing
    rig.Recorder.ResetNotes();
    const std::vector<uint32_t> expected = {0xC0, 0x644590, 0x641890, 0x4580, 0x1880};
    EXPECT_EQ(env.Out.Messages(), expected);
    EXPECT_EQ(clock, 3 * 441);
}

TEST(NoteRecorder, StartSoundsHeldNotesOnlyWhileRecognitionRuns)
{
    TMidiTestEnvironment env;
    TRig rig;
    auto* out = new TRTMidiOut(0);
    rig.Recorder.AddOutput(out);
    rig.Detector.Frame({50});
    // The detector is already working on the next frame: Start sounds what the last frame held.
    rig.Detector.SetFlags({51});
    out->Start(); // running: sounds band 50 at once
    out->AllNotesOff();
    out->AllNotesOff(); // the second does nothing
    const std::vector<uint32_t> first = {0xC0, 0x644A90, 0x4A80};
    EXPECT_EQ(env.Out.Messages(), first);
    out->Stop();
    env.Out.Clear();
    rig.Recorder.Running = false;
    out->Start(); // stopped: nothing until the next frame
    EXPECT_TRUE(env.Out.Messages().empty());
}

TEST(NoteRecorder, PostsNoteEventsAndAutoStartToWindows)
{
    TMidiTestEnvironment env; // manual clock and a Qt application
    TMessageWindow window, autoWindow;
    TRig rig; // band latency 30 ms
    rig.Recorder.StartTick = GetTimerService().GetTime();
    auto* notes = new TRTWindowOut(&window, ZM_RT_NOTE);
    auto* autoStart = new TRTAutoStart(&autoWindow, ZM_RT_AUTOSTART);
    rig.Recorder.AddOutput(notes);
    rig.Recorder.AddFirstNoteListener(autoStart);
    rig.Recorder.SetAutoStart(true);
    notes->Start();
    env.Clock.Service.Advance(10);
    rig.Detector.Frame({45}); // 10 ms - 30 ms: clamped to 0
    env.Clock.Service.Advance(90);
    rig.Detector.Frame({});
    rig.Detector.Frame({46});        // the auto start has fired already
    rig.Recorder.SetAutoStart(true); // armed again: fires at the next note, but posts only after a Stop
    rig.Detector.Frame({46});
    Deliver();
    const std::vector<TMessageWindow::TMessage> expected = {
        {ZM_RT_NOTE, 0x80000000 | (69 << 24), 0},
        {ZM_RT_NOTE, 69 << 24, 70},
        {ZM_RT_NOTE, 0x80000000 | (70 << 24), 70},
    };
    EXPECT_EQ(window.Received, expected);
    ASSERT_EQ(autoWindow.Received.size(), 1u);
    EXPECT_EQ(autoWindow.Received[0], (TMessageWindow::TMessage{ZM_RT_AUTOSTART, 0, 0}));
    autoStart->Stop();
    rig.Recorder.SetAutoStart(true);
    rig.Detector.Frame({47});
    Deliver();
    EXPECT_EQ(autoWindow.Received.size(), 2u);
}
