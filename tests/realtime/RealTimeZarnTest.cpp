/*
 * Drives the real-time engine against virtual wave and MIDI devices: captured samples reach a
 * detector, and the recorder turns its band flags into MIDI messages, window messages and a
 * recording that becomes notes. Further tests cover changes of detector and device, settings
 * passed to the capture thread, and devices that fail, vanish or stop answering. Capture runs on
 * its own thread, so the tests wait for frame counts or poll flags within a time limit. Where
 * device scopes are used, they are declared before the engine so that they outlive it.
 */
#include "realtime/RealTimeZarn.h"
#include "realtime/RealTimeCorr1.h"

#include "audio/MidiOut.h"
#include "model/Notes.h"
#include "tests/audio/MidiTestSupport.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/realtime/FakeDetector.h"
#include "tests/realtime/TwoNotesWave.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace zarn::test;

TEST(RealTimeZarn, RecognisesAWaveThroughTheCaptureBackend)
{
    TMidiTestEnvironment midi;
    TVirtualWaveScope wave;
    // The samples must be two seconds at 44100 Hz, the rate at which the algorithm of row 1
    // captures.
    const auto samples = ThroughWaveFile(TwoNotes(22050), 44100);
    ASSERT_NEAR(static_cast<double>(samples.size()), 2.0 * 44100, 2);
    (*wave).Generator = [&](std::uint64_t frame, unsigned) { return frame < samples.size() ? samples[frame] : 0; };
    (*wave).InputFrameLimit = 0; // nothing is captured before the clock is reset and recording runs

    TRealTimeZarn engine;
    // Weights are thousandths of a gain, so 1000 leaves a band unchanged.
    int weights[84];
    std::fill(std::begin(weights), std::end(weights), 1000);
    ASSERT_TRUE(SetupRealTimeAlgorithm(engine, 1, TRealTimeSliders{}, weights));
    ASSERT_NE(engine.GetCorrelator(), nullptr);
    EXPECT_EQ(engine.GetWaveRecorder().GetSampleRate(), 44100u);
    EXPECT_FLOAT_EQ(engine.GetCorrelator()->GetLevelFloor(), -40.0f);

    TMessageWindow window, autoWindow;
    engine.SetAutoStartTarget(&autoWindow, ZM_RT_AUTOSTART);
    engine.StartWindowOut(&window, ZM_RT_NOTE);
    ASSERT_TRUE(engine.StartMidiOut()) << engine.GetErrorText();
    ASSERT_TRUE(engine.Start()) << engine.GetErrorText();
    engine.ClearRecording();
    engine.ResetClock();
    engine.StartRecording(true);
    (*wave).InputFrameLimit = samples.size();
    // The recorder clock moves in whole frames of 441 samples. A wave one or two samples short of
    // 88200 never completes its last frame, so the wait allows for one frame less.
    ASSERT_TRUE(WaitForRecorderClock(engine, static_cast<int64_t>(samples.size()) - 441));
    EXPECT_GT(engine.GetRecordingTime(), 0);
    engine.StopRecording();
    engine.Stop();
    // Messages posted during capture stay queued until they are delivered here; after Stop no
    // further ones can join them.
    Deliver();

    // The status is in the low byte, then the note, then the velocity: 0x644590 is a note-on for
    // note 69 at velocity 100. Band 0 is note 24, so band 45 gives 69 and band 48 gives 72, or
    // 0x48. The leading 0xC0 is the program change sent when the output starts.
    const std::vector<uint32_t> expected = {0xC0, 0x644590, 0x4580, 0x644890, 0x4880};
    EXPECT_EQ(midi.Out.Messages(), expected);
    ASSERT_EQ(window.Received.size(), 4u);
    // Bit 31 marks a note-on, and the bits from 24 up hold the note number. Building the value as
    // unsigned keeps it from being sign-extended when it is widened.
    EXPECT_EQ(window.Received[0].WParam, static_cast<std::intptr_t>(0x80000000u | (69u << 24)));
    EXPECT_EQ(window.Received[3].WParam, static_cast<std::intptr_t>(72u << 24));
    // Two notes sound, but only the first one triggers the auto start.
    EXPECT_EQ(autoWindow.Received.size(), 1u);

    TNotes notes;
    engine.RecordingToNotes(notes);
    TNoteArray all;
    notes.GetAllNotes(all);
    ASSERT_EQ(all.size(), 2u);
    // Times at 22050 Hz, counted from the first note (the auto start); latency-corrected onsets.
    EXPECT_EQ(all[0]->GetPitch(), 45);
    EXPECT_EQ(all[1]->GetPitch(), 48);
    // The tolerance is 60 ms, or six detector frames of 10 ms. The onsets are compared by their
    // distance, 0.8 s, so a shift common to both does not matter.
    EXPECT_NEAR(all[0]->GetDuration(), 0.5 * 22050, 0.06 * 22050);
    EXPECT_NEAR(all[1]->GetBegin() - all[0]->GetBegin(), 0.8 * 22050, 0.06 * 22050);
    EXPECT_EQ(all[0]->Level, -624);
}

TEST(RealTimeZarn, ChangesDetectorsAndRestartsAtTheNewRate)
{
    TMidiTestEnvironment midi;
    TVirtualWaveScope wave;
    (*wave).Generator = [](std::uint64_t, unsigned) { return 0; };

    TRealTimeZarn engine;
    // An engine without a detector refuses to start and says why.
    EXPECT_FALSE(engine.Start());
    EXPECT_EQ(engine.GetErrorText(), "Null WaveProcessor.");
    ASSERT_TRUE(engine.SetDetector(TRealTimeZarn::DetectorCorrelator));
    ASSERT_TRUE(engine.Start());
    engine.SetMinNoteLength(100);
    // The minimum length is set in milliseconds but kept in samples: 100 ms are 4410 at 44100 Hz.
    // The change to 22050 Hz below has to recompute it to 2205.
    EXPECT_EQ(engine.GetRecorder().MinNoteLength, 4410);
    INoteDetectorIface* before = engine.GetDetector();
    EXPECT_TRUE(engine.SetDetector(TRealTimeZarn::DetectorCorrelator)); // same type: nothing
    EXPECT_EQ(engine.GetDetector(), before);

    engine.StartRecording(false);
    ASSERT_TRUE(engine.SetDetector(TRealTimeZarn::DetectorSensors));
    ASSERT_NE(engine.GetSensors(), nullptr);
    EXPECT_TRUE(engine.IsRunning());
    EXPECT_FALSE(engine.IsRecording()); // a detector change ends the recording
    EXPECT_EQ(engine.GetWaveRecorder().GetSampleRate(), 22050u);
    EXPECT_EQ(engine.GetRecorder().MinNoteLength, 2205);
    EXPECT_EQ(engine.GetRecorder().BandCount, 84);
    // The latest attempt to open an input shows that the restart reached the device with the new
    // rate, not just the recorder's own setting.
    EXPECT_EQ((*wave).InputAttempts().back().Format.Rate, 22050u);

    EXPECT_FALSE(engine.SetMidiOutDevice(3)); // the mapper and two ports
    // A device number out of range is refused without an error text, unlike the failed open
    // further down.
    EXPECT_EQ(engine.GetErrorText(), "");
    EXPECT_TRUE(engine.SetMidiOutDevice(2));
    ASSERT_TRUE(engine.StartMidiOut());
    EXPECT_TRUE(engine.SetMidiOutDevice(1)); // moves the playing output
    EXPECT_TRUE(engine.IsMidiOutStarted());
    midi.Out.OpenResult = MIDI_ALLOCATED;
    // A move whose open fails leaves the output stopped; it does not return to the port that was
    // playing.
    EXPECT_FALSE(engine.SetMidiOutDevice(0));
    EXPECT_FALSE(engine.GetErrorText().empty());
    EXPECT_FALSE(engine.IsMidiOutStarted());
    midi.Out.OpenResult = MIDI_NOERROR;
    EXPECT_TRUE(engine.StartMidiOut()); // tries again
    engine.Stop();
    EXPECT_TRUE(engine.SetDetector(TRealTimeZarn::DetectorNone));
    EXPECT_EQ(engine.GetDetector(), nullptr);
}

TEST(RealTimeZarn, AnnouncesEveryArmedAutoStartAndShowsFramesUnderTheLock)
{
    TMidiTestEnvironment midi;
    TFakeDetector detector(84, 44100, 0);
    TRealTimeZarn engine;
    TNoteRecorder& recorder = engine.GetRecorder();
    // The fake detector is wired to the engine's recorder by hand, so frames run on this thread
    // without a wave device. Running is set directly because Start is never called here.
    recorder.Attach(&detector);
    detector.SetNoteHandler(&recorder);
    recorder.Running = true;
    TMessageWindow window;
    engine.SetAutoStartTarget(&window, ZM_RT_AUTOSTART);
    // The auto-start output posts once and then stays quiet until it is stopped, so two messages
    // after two rounds show that the engine readies it again each time.
    for (int round = 0; round < 2; ++round) {
        engine.ClearRecording();
        engine.ResetClock();
        engine.StartRecording(true);
        EXPECT_TRUE(engine.IsAutoRecording());
        // An armed recording is not yet a recording: a silent frame leaves it waiting, and the
        // first frame with a note starts it.
        detector.Frame({});
        EXPECT_FALSE(engine.IsRecording());
        detector.Frame({30}, 0.25f);
        EXPECT_TRUE(engine.IsRecording());
        detector.Frame({});
        engine.StopRecording();
    }
    Deliver();
    EXPECT_EQ(window.Received.size(), 2u);

    // The arrays are left uninitialised, so the checks rely on CopyFrame filling the 84 entries it
    // reports.
    bool flags[128];
    float levels[128];
    detector.Frame({31}, 0.5f);
    ASSERT_EQ(recorder.CopyFrame(flags, levels), 84);
    EXPECT_TRUE(flags[31]);
    EXPECT_FALSE(flags[30]);
    EXPECT_FLOAT_EQ(levels[31], 0.5f);
    recorder.Running = false;
    // The detector belongs to this test, so the recorder lets go of it before both go out of
    // scope.
    recorder.Attach(nullptr);
}

TEST(RealTimeZarn, SetsUpEachAlgorithmRow)
{
    int weights[84];
    // A rising ramp gives each band its own gain, so a mix-up of bands would show: band 83 has
    // weight 830, a gain of 0.83.
    for (int b = 0; b < 84; ++b)
        weights[b] = b * 10;
    // The gate slider has six steps per decibel, counted downward from 0 dB, so 60 means -10 dB.
    // The threshold slider is divided by 240, so 48 means 0.2.
    const TRealTimeSliders sliders{60, 48, 192}; // gate -10 dB
    struct TRow {
        int Row;
        bool Monophonic;
        float BandWidth, Threshold;
    } rows[] = {{0, false, 0.02f, 48 / 240.0f}, {2, true, 0.06f, 48 / 240.0f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Row);
        TRealTimeZarn engine;
        ASSERT_TRUE(SetupRealTimeAlgorithm(engine, r.Row, sliders, weights));
        TAdvancedSensorsIface* s = engine.GetSensors();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(engine.GetWaveRecorder().GetSampleRate(), 22050u);
        EXPECT_EQ(s->GetMonophonic(), r.Monophonic);
        EXPECT_TRUE(s->GetBandGainsEnabled());
        EXPECT_FALSE(s->GetAutoTune());
        EXPECT_FLOAT_EQ(s->GetBandWidth(), r.BandWidth);
        EXPECT_FLOAT_EQ(s->GetThreshold(), r.Threshold);
        EXPECT_FLOAT_EQ(s->GetLevelFloor(), -10.0f);
        EXPECT_FLOAT_EQ(s->GetBandGains()[83], 0.83f);
        // Only the monophonic row is held to a fixed reattack setting: off.
        if (r.Row == 2) {
            EXPECT_FALSE(s->GetReattackCheck());
        }
    }
    // Row 1 uses the correlator where rows 0 and 2 use the sensors, so its settings are read
    // through the other accessor.
    TRealTimeZarn engine;
    ASSERT_TRUE(SetupRealTimeAlgorithm(engine, 1, sliders, weights));
    TRealTimeCorr1* c = engine.GetCorrelator();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->GetBandGainsEnabled());
    EXPECT_TRUE(c->GetDecayCheck());
    EXPECT_FALSE(c->GetAutoTune());
    EXPECT_FLOAT_EQ(c->GetLevelFloor(), -10.0f);
    EXPECT_EQ(RealTimeAlgorithms[1].TextId, 10348);
}

TEST(RealTimeZarn, DetectorChangesRunOnTheCaptureThreadWhileCaptureRuns)
{
    TVirtualWaveScope wave;
    (*wave).Generator = [](std::uint64_t frame, unsigned) { return static_cast<int>(frame % 200) * 50 - 5000; };
    TRealTimeZarn engine;
    int weights[84];
    std::fill(std::begin(weights), std::end(weights), 1000);
    ASSERT_TRUE(SetupRealTimeAlgorithm(engine, 0, TRealTimeSliders{}, weights));

    // Stopped: at once, on this thread.
    std::thread::id where;
    engine.ChangeDetector([&](TRealTimeZarn&) { where = std::this_thread::get_id(); });
    EXPECT_EQ(where, std::this_thread::get_id());

    ASSERT_TRUE(engine.Start()) << engine.GetErrorText();
    std::atomic<bool> applied{false};
    // With capture running, the change has to be carried out on the capture thread, so the thread
    // id recorded here must differ from that of the test.
    engine.ChangeDetector([&](TRealTimeZarn&) {
        where = std::this_thread::get_id();
        // Set after the thread id is stored: a thread that sees true here can also read the id
        // without a race.
        applied = true;
    });
    // A row of the same detector type, the sliders and the equalizer all go the same way.
    SetupRealTimeAlgorithm(engine, 2, TRealTimeSliders{120, 60, 96}, weights);
    // Order matters. Row 2 brings gate 120, or -20 dB, and weights of 1000; the calls after it
    // must win and leave -10 dB and a gain of 0.5 for band 10.
    SetRealTimeGate(engine, 60);
    SetRealTimeThreshold(engine, 0.25f);
    SetRealTimeBandGain(engine, 10, 500);
    // Polls for at most 200 * 5 ms, one second, so a change that is never applied fails the test
    // instead of hanging it.
    for (int i = 0; i < 200 && !applied; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(applied);
    const std::uint64_t seen = (*wave).FramesGenerated();
    // The flag covers only the first change. Another 2205 frames, a tenth of a second at 22050 Hz,
    // give the capture thread buffers in which to apply the later ones.
    ASSERT_TRUE((*wave).WaitForFrames(seen + 2205, 5000));
    // Stopping first lets this thread read the detector's settings while no capture thread changes
    // them.
    engine.Stop();
    EXPECT_NE(where, std::this_thread::get_id());
    TAdvancedSensorsIface* s = engine.GetSensors();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->GetMonophonic());
    EXPECT_FLOAT_EQ(s->GetLevelFloor(), -10.0f);
    EXPECT_FLOAT_EQ(s->GetThreshold(), 0.25f);
    EXPECT_FLOAT_EQ(s->GetBandGains()[10], 0.5f);

    // What the capture thread had no buffer left to apply is applied by Stop.
    (*wave).InputFrameLimit = 0;
    ASSERT_TRUE(engine.Start());
    SetRealTimeGate(engine, 120);
    engine.Stop();
    // The pointer is still good because neither the restart nor the gate change replaces the
    // detector. 120 steps are -20 dB.
    EXPECT_FLOAT_EQ(s->GetLevelFloor(), -20.0f);
}

TEST(RealTimeZarn, WaveDeviceFailuresStopRecognitionWithTheDevicesError)
{
    TVirtualWaveScope wave;
    (*wave).Inputs = 2;
    TRealTimeZarn engine;
    ASSERT_TRUE(engine.SetDetector(TRealTimeZarn::DetectorSensors));
    ASSERT_TRUE(engine.Start());

    // A device change that cannot start again on the new device.
    (*wave).AcceptInput = [](const TPcmFormat&) { return false; };
    // Recognition was running, so the change includes a restart. The device refuses every format,
    // and the engine must end up stopped with a reason, not half running.
    EXPECT_FALSE(engine.SetWaveInDevice(2));
    EXPECT_FALSE(engine.IsRunning());
    EXPECT_FALSE(engine.GetRecorder().Running.load());
    EXPECT_FALSE(engine.GetErrorText().empty());
    (*wave).AcceptInput = nullptr;
    EXPECT_TRUE(engine.SetWaveInDevice(1));
    // A successful change clears the text left by the failed one.
    EXPECT_TRUE(engine.GetErrorText().empty());

    // A device that fails during capture ends the capture thread: one that reports an error, and one whose
    // sound server goes away (it warns, or says nothing, and hands over its old buffer again at once).
    struct TRoad {
        const char* Name;
        bool Fails;
        bool Warns;
    };
    // Counts the lost streams across all roads, since they share one wave scope: the second road
    // waits for 1, the third for 2.
    unsigned stopped = 0;
    for (const TRoad& road :
         {TRoad{"error", true, true}, TRoad{"lost, warned", false, true}, TRoad{"lost, unwarned", false, false}}) {
        SCOPED_TRACE(road.Name);
        ASSERT_TRUE(engine.Start());
        EXPECT_FALSE(engine.HasCaptureFailed());
        (*wave).LossWarns = road.Warns;
        (road.Fails ? (*wave).InputFails : (*wave).ServerLost) = true;
        // The failure shows up on the capture thread, so poll for it, for at most 400 * 5 ms, two
        // seconds.
        for (int i = 0; i < 400 && !engine.HasCaptureFailed(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(engine.HasCaptureFailed());
        // The lost stream has stopped calling back: it uses no time.
        if (!road.Fails) {
            EXPECT_TRUE((*wave).WaitForStoppedStreams(++stopped, 5000));
        }
        // The failure is taken once: taking it stops recognition with the device's error.
        EXPECT_TRUE(engine.TakeCaptureFailure());
        EXPECT_FALSE(engine.IsRunning());
        EXPECT_FALSE(engine.HasCaptureFailed());
        EXPECT_FALSE(engine.TakeCaptureFailure());
        EXPECT_EQ(engine.GetErrorText(),
                  "The wave input device was lost: the sound server stopped or the device was removed.");
        // While the server is away nothing starts; once it is back, the next start captures afresh.
        if (!road.Fails) {
            EXPECT_FALSE(engine.Start());
            EXPECT_FALSE(engine.IsRunning());
        }
        (*wave).InputFails = false;
        (*wave).ServerLost = false;
        ASSERT_TRUE(engine.Start());
        EXPECT_FALSE(engine.HasCaptureFailed());
        // Counting on from the current total proves fresh capture; frames from earlier roads would
        // already satisfy a plain 2205.
        const std::uint64_t seen = (*wave).FramesGenerated();
        EXPECT_TRUE((*wave).WaitForFrames(seen + 2205, 5000));
        engine.Stop();
    }
}

// A sound server that stops answering: Stop returns all the same, within the answer bound, with the reason; once the
// server answers, recognition starts again.
TEST(RealTimeZarn, StopReturnsWhenTheServerStopsAnswering)
{
    TVirtualWaveScope wave;
    TWaveBoundsScope bound(1000);
    TRealTimeZarn engine;
    ASSERT_TRUE(engine.SetDetector(TRealTimeZarn::DetectorSensors));
    ASSERT_TRUE(engine.Start());
    EXPECT_TRUE((*wave).WaitForFrames(2205, 5000));
    (*wave).Hold();
    engine.Stop();
    EXPECT_FALSE(engine.IsRunning());
    // One stop is still held up inside the server, which shows that the engine returned without
    // waiting for it to finish.
    EXPECT_EQ((*wave).BlockedStops(), 1u);
    EXPECT_EQ(engine.GetErrorText(), "The wave input device stopped answering: its sound server does not respond.");
    (*wave).Answer();
    // The held stop has to finish before the new start, so that the restart meets a server with no
    // old call pending.
    ASSERT_TRUE((*wave).WaitForStopsFinishedAfterBlocking(1, 5000));
    ASSERT_TRUE(engine.Start());
    // The successful start has cleared the reason left by the blocked stop, and the normal stop
    // below must not set a new one.
    EXPECT_TRUE(engine.GetErrorText().empty());
    const std::uint64_t seen = (*wave).FramesGenerated();
    EXPECT_TRUE((*wave).WaitForFrames(seen + 2205, 5000));
    engine.Stop();
    EXPECT_TRUE(engine.GetErrorText().empty());
}

// The MIDI output's device goes away while it plays (its sound server stopped): the loss is taken once, stopping the
// output with the device's text; the next start opens the device anew, for the output that other users hold too, or
// says that it cannot be reached.
TEST(RealTimeZarn, AMidiOutputThatLostItsDeviceStopsOnceAndStartsAnew)
{
    TMidiTestEnvironment midi;
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "the device shared" : "the device its own");
        // In the shared round this second user keeps the device open, so the engine cannot get a
        // new one just by closing its own hold.
        int other = -1;
        if (shared) {
            ASSERT_EQ(OpenMidiOut(other, 0), 0u);
        }
        TRealTimeZarn engine;
        ASSERT_TRUE(engine.StartMidiOut());
        EXPECT_FALSE(engine.TakeMidiOutLoss());
        midi.Out.Lose(-1);
        EXPECT_TRUE(engine.TakeMidiOutLoss());
        EXPECT_EQ(engine.GetErrorText(),
                  "The MIDI output device was lost: the sound server stopped or the device was removed.");
        EXPECT_FALSE(engine.IsMidiOutStarted());
        EXPECT_FALSE(engine.TakeMidiOutLoss());

        // Drops what was logged so far, so that the timeline below begins after the loss.
        midi.Out.Clear();
        (shared ? midi.Out.RenewResult : midi.Out.OpenResult) = MIDI_UNREACHABLE;
        EXPECT_FALSE(engine.StartMidiOut());
        EXPECT_EQ(
            engine.GetErrorText(),
            "The MIDI output device cannot be reached: its sound server does not run or the device is not there.");
        midi.Out.RenewResult = midi.Out.OpenResult = MIDI_NOERROR;
        ASSERT_TRUE(engine.StartMidiOut());
        EXPECT_TRUE(engine.IsMidiOutStarted());
        EXPECT_FALSE(engine.TakeMidiOutLoss());
        // Two starts follow the loss, one refused and one successful. A shared device is renewed
        // in place both times, which gives two lines; a device of the engine's own is closed once,
        // with one open line for the two starts together.
        const std::vector<std::string> anew = shared ? std::vector<std::string>{"0: renew 0", "0: renew 0"}
                                                     : std::vector<std::string>{"0: close 0", "0: open 0"};
        std::vector<std::string> lines;
        // The timeline can hold other lines too, so only those about opening, closing and renewing
        // are compared.
        for (const std::string& line : midi.Timeline())
            if (line.find("open") != std::string::npos || line.find("close") != std::string::npos ||
                line.find("renew") != std::string::npos)
                lines.push_back(line);
        EXPECT_EQ(lines, anew);
        // Both holds on the port are given up before the next round, the engine's first and then
        // the second user's.
        engine.ReleaseMidiOut();
        if (shared)
            CloseMidiOut(other);
    }
}
