#include "platform/MidiDevices.h"
#include "platform/Synth.h"
#include "platform/TimerService.h"

#include "tests/support/SynthOutputs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

using zarn::test::TEnvironment;

TEST(MidiDevices, MessageLengthFollowsTheStatusByte)
{
    const struct {
        uint32_t status;
        int length;
    } cases[] = {{0x80, 3}, {0x9F, 3}, {0xB0, 3}, {0xC5, 2}, {0xD0, 2}, {0xE3, 3},
                 {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF8, 1}, {0xFE, 1}, {0x40, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(MidiMessageLength(c.status | 0x7F7F00), c.length) << std::hex << c.status;
}

TEST(MidiDevices, PortNamesLoseTheirChangingNumbers)
{
    EXPECT_EQ(StableMidiPortName("Midi Through:Midi Through Port-0 14:0"), "Midi Through:Midi Through Port-0");
    EXPECT_EQ(StableMidiPortName("USB Keys:USB Keys MIDI 1 24:0"), "USB Keys:USB Keys MIDI 1");
    EXPECT_EQ(StableMidiPortName("Plain name"), "Plain name");
    EXPECT_EQ(StableMidiPortName("Ends in 12"), "Ends in 12");
}

TEST(MidiDevices, EveryResultCodeOfTheLayerHasAText)
{
    for (unsigned code : {MIDI_ERROR, MIDI_BADDEVICEID, MIDI_ALLOCATED, MIDI_INVALHANDLE, MIDI_NODRIVER, MIDI_NOMEM})
        EXPECT_FALSE(GetMidiDeviceErrorText(code).empty()) << code;
    EXPECT_TRUE(GetMidiDeviceErrorText(12345).empty());
}

TEST(MidiDevices, TheRecordingBackendLogsWithTheTimerClock)
{
    TManualTimerScope clock;
    TTestMidiOutBackend backend;
    backend.DeviceNames = {"Port A"};
    TMidiHandle mapper = 0, port = 0;
    ASSERT_EQ(backend.Open(-1, mapper), unsigned(MIDI_NOERROR));
    ASSERT_EQ(backend.Open(0, port), unsigned(MIDI_NOERROR));
    TMidiHandle none = 0;
    EXPECT_EQ(backend.Open(1, none), unsigned(MIDI_BADDEVICEID));
    clock.Service.Advance(7);
    EXPECT_EQ(backend.SendShort(port, 0x403C90), unsigned(MIDI_NOERROR));
    EXPECT_EQ(backend.Close(mapper), unsigned(MIDI_NOERROR));
    EXPECT_EQ(backend.SendShort(mapper, 0x90), unsigned(MIDI_INVALHANDLE));
    const auto records = backend.Records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2].Kind, TTestMidiOutBackend::TKind::Short);
    EXPECT_EQ(records[2].Device, 0);
    EXPECT_EQ(records[2].Time, 7u);
    EXPECT_EQ(records[3].Device, -1);
    EXPECT_EQ(backend.OpenDevices(), 1);
}

TEST(MidiDevices, TheInjectingBackendDeliversOnlyToStartedDevicesAndNotAfterClose)
{
    TTestMidiInBackend backend;
    backend.DeviceNames = {"Keys"};
    std::vector<uint32_t> got;
    TMidiHandle handle = 0;
    ASSERT_EQ(backend.Open(
                  0, [&](unsigned, uint32_t packed, uint32_t) { got.push_back(packed); }, handle),
              unsigned(MIDI_NOERROR));
    EXPECT_FALSE(backend.Inject(1, 0));
    backend.Start(handle);
    EXPECT_TRUE(backend.Inject(2, 0));
    backend.Close(handle);
    EXPECT_FALSE(backend.Inject(3, 0));
    EXPECT_EQ(got, std::vector<uint32_t>{2});
}

// Without a sequencer (as on a build machine) RtMidi throws; the lists are then empty and opening
// fails with a code. With one, the names carry no client:port numbers.
TEST(MidiDevices, TheRealBackendsNeverFailHard)
{
    TRtMidiOutBackend out;
    const unsigned count = out.Count();
    for (unsigned i = 0; i < count; ++i)
        EXPECT_EQ(out.Name(i), StableMidiPortName(out.Name(i)));
    TMidiHandle handle = 0;
    EXPECT_NE(out.Open(static_cast<int>(count), handle), unsigned(MIDI_NOERROR));
    EXPECT_EQ(handle, 0u);

    TRtMidiInBackend in;
    const unsigned inputs = in.Count();
    EXPECT_NE(in.Open(
                  inputs, [](unsigned, uint32_t, uint32_t) {}, handle),
              unsigned(MIDI_NOERROR));
}

TEST(MidiDevices, TheRealMapperAcceptsEveryMessageWithoutASoundDevice)
{
    setenv("ZARN_SYNTH_AUDIO", "none", 1);
    TRtMidiOutBackend out;
    TMidiHandle mapper = 0;
    ASSERT_EQ(out.Open(-1, mapper), unsigned(MIDI_NOERROR));
    for (uint32_t status = 0x80; status <= 0xFF; ++status)
        EXPECT_EQ(out.SendShort(mapper, status | 0x7F4000), unsigned(MIDI_NOERROR));
    EXPECT_EQ(out.Reset(mapper), unsigned(MIDI_NOERROR));
    EXPECT_EQ(out.Close(mapper), unsigned(MIDI_NOERROR));
}

// The real mapper where no sound server runs (none is started for the program either) and no sound card answers: its
// open fails as one that cannot be reached, as a wave device's does, and the synthesizer's output counts no user. With
// no output wanted ("none") it opens and stays silent.
TEST(MidiDevices, TheRealMapperWithoutAnyOutputCannotBeReached)
{
    zarn::test::TempDir folder;
    std::ofstream(folder.file("client.conf")) << "autospawn = no\n";
    const std::string nowhere = "unix:" + folder.file("no-server");
    TEnvironment server("PULSE_SERVER", nowhere.c_str());
    TEnvironment config("PULSE_CLIENTCONFIG", folder.file("client.conf").c_str());
    struct stat info;
    const bool cards = stat("/dev/snd", &info) == 0;
    const int users = GetSharedSynth()->GetAudioUsers();
    for (const char* choice : {"", "pulseaudio"}) {
        SCOPED_TRACE(choice);
        if (!*choice && cards)
            continue; // ALSA's default device is the choice's second
        TEnvironment synthAudio("ZARN_SYNTH_AUDIO", choice);
        TRtMidiOutBackend out;
        TMidiHandle mapper = 0;
        EXPECT_EQ(out.Open(-1, mapper), unsigned(MIDI_UNREACHABLE));
        EXPECT_EQ(mapper, 0u);
        EXPECT_EQ(GetSharedSynth()->GetAudioUsers(), users);
        EXPECT_FALSE(GetSharedSynth()->HasAudio());
    }
    EXPECT_EQ(GetMidiDeviceErrorText(MIDI_UNREACHABLE),
              "The MIDI output device cannot be reached: its sound server does not run or the device is not there.");

    TEnvironment synthAudio("ZARN_SYNTH_AUDIO", "none");
    TRtMidiOutBackend out;
    TMidiHandle mapper = 0;
    ASSERT_EQ(out.Open(-1, mapper), unsigned(MIDI_NOERROR));
    EXPECT_EQ(GetSharedSynth()->GetAudioUsers(), users + 1);
    EXPECT_FALSE(GetSharedSynth()->HasAudio());
    EXPECT_EQ(out.Close(mapper), unsigned(MIDI_NOERROR));
    EXPECT_EQ(GetSharedSynth()->GetAudioUsers(), users);
}

// An output whose thread ends by itself (its sound server went away) while a user holds it is lost: the watches hear of
// it once, on that thread, and a renewal makes it anew for its users without counting one more, or says that it cannot
// be reached. An output that its last user stops, or that a renewal replaces, is no loss.
TEST(Synth, AnOutputThatEndsByItselfIsLostUntilItIsMadeAnew)
{
    zarn::test::TTestSynthOutputs outputs;
    TSynth synth;
    std::atomic<int> heard{0};
    const int watch = synth.WatchAudioLoss([&heard] { ++heard; });
    ASSERT_EQ(synth.StartAudio(), TSynth::TStart::Started);
    ASSERT_TRUE(outputs.RenderOnward());
    EXPECT_FALSE(synth.IsAudioLost());

    outputs.LoseAll();
    EXPECT_TRUE(synth.IsAudioLost());
    EXPECT_FALSE(synth.HasAudio());
    EXPECT_EQ(heard.load(), 1);

    outputs.Unreachable = true;
    EXPECT_EQ(synth.RenewAudio(), TSynth::TStart::Unreachable);
    EXPECT_TRUE(synth.IsAudioLost());
    outputs.Unreachable = false;
    EXPECT_EQ(synth.RenewAudio(), TSynth::TStart::Started);
    EXPECT_FALSE(synth.IsAudioLost());
    EXPECT_EQ(outputs.Started(), 2);
    EXPECT_EQ(outputs.Running(), 1);
    EXPECT_TRUE(outputs.RenderOnward());
    EXPECT_EQ(synth.GetAudioUsers(), 1);

    // A second user's start after a loss makes the output anew too, and counts.
    outputs.LoseAll();
    EXPECT_EQ(synth.StartAudio(), TSynth::TStart::Started);
    EXPECT_EQ(synth.GetAudioUsers(), 2);
    EXPECT_EQ(outputs.Started(), 3);
    EXPECT_FALSE(synth.IsAudioLost());
    EXPECT_EQ(heard.load(), 2);

    synth.StopAudio();
    synth.StopAudio();
    EXPECT_EQ(outputs.Running(), 0);
    EXPECT_FALSE(synth.IsAudioLost());
    EXPECT_EQ(heard.load(), 2);

    // A lost output that its last user stops is lost no more; a watch taken back hears nothing.
    ASSERT_EQ(synth.StartAudio(), TSynth::TStart::Started);
    synth.UnwatchAudioLoss(watch);
    outputs.LoseAll();
    EXPECT_TRUE(synth.IsAudioLost());
    synth.StopAudio();
    EXPECT_FALSE(synth.IsAudioLost());
    EXPECT_EQ(heard.load(), 2);
}

// The real mapper on such an output: its handles are lost with it, a watch of one hears of it, and a renewal through
// either handle makes the output anew for both, or fails as one that cannot be reached.
TEST(MidiDevices, TheRealMappersHandlesAreLostWithTheSynthesizersOutput)
{
    zarn::test::TTestSynthOutputs outputs;
    const int users = GetSharedSynth()->GetAudioUsers();
    TRtMidiOutBackend out;
    TMidiHandle first = 0, second = 0;
    ASSERT_EQ(out.Open(-1, first), unsigned(MIDI_NOERROR));
    ASSERT_EQ(out.Open(-1, second), unsigned(MIDI_NOERROR));
    std::atomic<int> heard{0};
    out.WatchLoss(first, [&heard] { ++heard; });
    EXPECT_FALSE(out.IsLost(first));

    outputs.LoseAll();
    EXPECT_TRUE(out.IsLost(first));
    EXPECT_TRUE(out.IsLost(second));
    EXPECT_EQ(heard.load(), 1);
    outputs.Unreachable = true;
    EXPECT_EQ(out.Renew(second), unsigned(MIDI_UNREACHABLE));
    outputs.Unreachable = false;
    EXPECT_EQ(out.Renew(second), unsigned(MIDI_NOERROR));
    EXPECT_FALSE(out.IsLost(first));
    EXPECT_TRUE(outputs.RenderOnward());
    EXPECT_EQ(GetSharedSynth()->GetAudioUsers(), users + 2);

    // A closed handle's watch hears nothing more.
    EXPECT_EQ(out.Close(first), unsigned(MIDI_NOERROR));
    outputs.LoseAll();
    EXPECT_EQ(heard.load(), 1);
    EXPECT_TRUE(out.IsLost(second));
    EXPECT_EQ(out.Close(second), unsigned(MIDI_NOERROR));
    EXPECT_EQ(GetSharedSynth()->GetAudioUsers(), users);
    EXPECT_EQ(GetMidiDeviceErrorText(MIDI_LOST),
              "The MIDI output device was lost: the sound server stopped or the device was removed.");
}

TEST(Synth, ANoteRendersIntoAudibleSamples)
{
    auto synth = std::make_shared<TSynth>();
    ASSERT_TRUE(synth->HasSoundFont()) << TSynth::SoundFontPath();
    EXPECT_FALSE(synth->HasAudio());
    std::vector<int16_t> samples(2 * 4410);
    synth->Render(samples.data(), 4410);
    int silentPeak = 0;
    for (int16_t s : samples)
        silentPeak = std::max(silentPeak, std::abs(int(s)));
    EXPECT_LE(silentPeak, 2); // dither only

    synth->SendShort(0x00C0);   // programme 0 on channel 1
    synth->SendShort(0x643C90); // middle C, velocity 100
    synth->Render(samples.data(), 4410);
    int peak = 0;
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 500);

    synth->Reset();
    synth->Render(samples.data(), 4410); // the release tail
    synth->Render(samples.data(), 4410);
    int after = 0;
    for (int16_t s : samples)
        after = std::max(after, std::abs(int(s)));
    EXPECT_LT(after, peak);
}

} // namespace
