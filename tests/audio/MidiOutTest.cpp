#include "audio/MidiOut.h"
#include "audio/NotesPlayer.h"
#include "platform/Synth.h"

#include "MidiTestSupport.h"
#include "tests/support/SynthOutputs.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zarn::test;

namespace {

class MidiOutManager : public ::testing::Test {
protected:
    TMidiTestEnvironment env;
    TMO manager;
};

TEST_F(MidiOutManager, SlotsShareOneDeviceThatClosesWithTheLastSlot)
{
    int a = -1, b = -1;
    ASSERT_EQ(manager.Open(a, 1), 0u);
    ASSERT_EQ(manager.Open(b, 1), 0u);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(env.Out.OpenDevices(), 1);
    manager.Send(a, 0x403C90);
    manager.Send(b, 0x403E90);
    env.Clock.Service.Advance(10);

    // Each slot's own held keys are switched off when it is given back, also while others still use
    // the device; only the last close waits and closes the device.
    manager.Close(a);
    EXPECT_EQ(env.Clock.Service.Slept, 0u);
    EXPECT_EQ(manager.DeviceCount(), 1u);
    manager.Close(b);
    EXPECT_EQ(env.Clock.Service.Slept, 100u);
    EXPECT_EQ(manager.DeviceCount(), 0u);
    EXPECT_EQ(env.Out.OpenDevices(), 0);
    EXPECT_EQ(env.Timeline(),
              (std::vector<std::string>{"0: open 1", "0: 90 3C 40", "0: 90 3E 40", "10: 80 3C 00", "10: 80 3E 00",
                                        "10: close 1"}));
}

TEST_F(MidiOutManager, AFreedSlotInTheMiddleIsReusedAndTheLastSlotShrinksTheTable)
{
    int s[3];
    for (int& slot : s)
        ASSERT_EQ(manager.Open(slot, 0), 0u);
    manager.Send(s[1], 0x7F4091);
    manager.Close(s[1]);
    EXPECT_TRUE(manager.IsSlotFree(1));
    EXPECT_EQ(manager.SlotCount(), 3u);
    EXPECT_EQ(manager.Send(s[1], 0x90), unsigned(MIDI_INVALHANDLE));

    int again = -1;
    ASSERT_EQ(manager.Open(again, 2), 0u);
    EXPECT_EQ(again, 1);
    EXPECT_EQ(manager.DeviceCount(), 2u);
    env.Out.Clear();
    manager.Close(again); // the reused slot holds none of its former user's keys
    EXPECT_EQ(env.Timeline(), (std::vector<std::string>{"0: close 2"}));

    manager.Close(s[2]);
    EXPECT_EQ(manager.SlotCount(), 2u);
    EXPECT_EQ(manager.Send(7, 0x90), unsigned(MIDI_ERROR));
    manager.Close(s[0]);
    manager.Close(s[0]); // closing twice does nothing
    EXPECT_EQ(env.Out.OpenDevices(), 0);
}

TEST_F(MidiOutManager, ProgrammeChangesAreDroppedWhileTheSwitchIsOn)
{
    int slot = -1;
    ASSERT_EQ(manager.Open(slot, 0), 0u);
    SetMidiOutNoProgramChange(true);
    EXPECT_EQ(manager.Send(slot, 0x10C5), 0u);
    EXPECT_EQ(manager.Send(slot, 0x403C95), 0u);
    SetMidiOutNoProgramChange(false);
    EXPECT_EQ(manager.Send(slot, 0x10C5), 0u);
    EXPECT_EQ(env.Out.Messages(), (std::vector<uint32_t>{0x403C95, 0x10C5}));
    manager.Close(slot);
}

TEST_F(MidiOutManager, FailuresOfTheDeviceAreReportedAndRecordNothing)
{
    env.Out.OpenResult = MIDI_ALLOCATED;
    int slot = -1;
    EXPECT_EQ(manager.Open(slot, 1), unsigned(MIDI_ALLOCATED));
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(manager.SlotCount(), 0u);
    EXPECT_EQ(manager.DeviceCount(), 0u);

    env.Out.OpenResult = MIDI_NOERROR;
    ASSERT_EQ(manager.Open(slot, 1), 0u);
    env.Out.SendResult = MIDI_NOMEM;
    EXPECT_EQ(manager.Send(slot, 0x403C90), unsigned(MIDI_NOMEM));
    env.Out.SendResult = MIDI_NOERROR;
    env.Out.Clear();
    manager.Close(slot); // the failed note-on was not marked as held
    EXPECT_EQ(env.Timeline(), (std::vector<std::string>{"0: close 1"}));
}

// A device that goes away is lost for every slot on it, and the watches of those slots alone hear of it; a slot asked
// for on it makes it anew for all (or fails with the reason, taking no slot); a slot given back hears nothing more.
TEST_F(MidiOutManager, ADeviceThatGoesAwayIsLostForItsSlotsUntilASlotMakesItAnew)
{
    int a = -1, b = -1, other = -1;
    ASSERT_EQ(manager.Open(a, 0), 0u);
    ASSERT_EQ(manager.Open(b, 0), 0u);
    ASSERT_EQ(manager.Open(other, 1), 0u);
    std::vector<std::string> heard;
    manager.WatchLoss(a, [&] { heard.push_back("a"); });
    manager.WatchLoss(other, [&] { heard.push_back("other"); });
    EXPECT_FALSE(manager.IsLost(a));

    env.Out.Lose(-1);
    EXPECT_EQ(heard, std::vector<std::string>{"a"});
    EXPECT_TRUE(manager.IsLost(a));
    EXPECT_TRUE(manager.IsLost(b));
    EXPECT_FALSE(manager.IsLost(other));

    env.Out.RenewResult = MIDI_UNREACHABLE;
    int c = -1;
    EXPECT_EQ(manager.Open(c, 0), unsigned(MIDI_UNREACHABLE));
    EXPECT_EQ(manager.SlotCount(), 3u);
    env.Out.RenewResult = MIDI_NOERROR;
    ASSERT_EQ(manager.Open(c, 0), 0u);
    EXPECT_FALSE(manager.IsLost(a));
    EXPECT_FALSE(manager.IsLost(b));

    manager.Close(a);
    env.Out.Lose(-1);
    EXPECT_EQ(heard, std::vector<std::string>{"a"});
    EXPECT_EQ(env.Timeline(), (std::vector<std::string>{"0: open 0", "0: open 1", "0: renew 0", "0: renew 0"}));
    manager.Close(b);
    manager.Close(c);
    manager.Close(other);
}

TEST_F(MidiOutManager, ResetSilencesEveryChannelThenResetsTheDevice)
{
    int slot = -1;
    ASSERT_EQ(manager.Open(slot, 0), 0u);
    env.Out.Clear();
    manager.Reset(slot);
    const auto messages = env.Out.Messages();
    ASSERT_EQ(messages.size(), 32u);
    for (uint32_t c = 0; c < 16; ++c) {
        EXPECT_EQ(messages[c], 0xB0 | c | (121u << 8));
        EXPECT_EQ(messages[16 + c], 0xB0 | c | (123u << 8));
    }
    EXPECT_EQ(env.Timeline().back(), "0: reset");
    manager.Close(slot);
}

TEST_F(MidiOutManager, TheEndOfTheProgramSwitchesOffHeldKeysAndRefusesEverythingAfter)
{
    int a = -1, b = -1;
    manager.Open(a, 0);
    manager.Open(b, 2);
    manager.Send(a, 0x003C90); // a note-on with velocity 0 also counts as held
    manager.Send(b, 0x404599);
    manager.Close(a); // a free slot is switched off already
    env.Out.Clear();
    manager.Shutdown();
    EXPECT_EQ(env.Timeline(), (std::vector<std::string>{"0: 89 45 00", "0: close 2"}));
    EXPECT_EQ(manager.Open(a, 0), unsigned(MIDI_ERROR));
    EXPECT_EQ(manager.Send(b, 0x90), unsigned(MIDI_ERROR));
    manager.Close(b);
    manager.Reset(b);
    EXPECT_EQ(env.Out.OpenDevices(), 0);
}

TEST_F(MidiOutManager, DevicesAreFoundByTheirExactName)
{
    EXPECT_EQ(GetMidiOutDeviceCount(), 3u);
    EXPECT_EQ(GetMidiOutDeviceName(0), "MIDI Mapper");
    EXPECT_EQ(GetMidiOutDeviceName(2), "Port Two");
    EXPECT_EQ(GetMidiOutDeviceName(3), "");
    EXPECT_EQ(FindMidiOutDevice("Port Two"), 2u);
    EXPECT_EQ(FindMidiOutDevice("port two"), 0u);
    EXPECT_EQ(FindMidiOutDevice("Port Tw"), 0u);
    EXPECT_EQ(FindMidiOutDevice("Gone"), 0u);

    EXPECT_EQ(GetMidiOutErrorText(MIDI_BADDEVICEID), GetMidiDeviceErrorText(MIDI_BADDEVICEID));
    env.Out.DeviceNames.clear(); // only the mapper: a bad device id reads as "no driver"
    EXPECT_EQ(GetMidiOutErrorText(MIDI_BADDEVICEID), GetMidiDeviceErrorText(MIDI_NODRIVER));
}

// The real mapper with its audio output turned off: the synthesizer renders what the manager sends.
TEST(MidiMapper, ANoteSentThroughTheMapperRendersIntoAudibleSamples)
{
    setenv("ZARN_SYNTH_AUDIO", "none", 1);
    int slot = -1;
    ASSERT_EQ(OpenMidiOut(slot, FindMidiOutDevice("MIDI Mapper")), 0u);
    std::shared_ptr<TSynth> synth = GetSharedSynth();
    ASSERT_FALSE(synth->HasAudio());
    std::vector<int16_t> samples(2 * 8820);
    synth->Render(samples.data(), 8820);
    EXPECT_EQ(SendMidiOut(slot, 0x18C0), 0u);   // programme 24 (a guitar) on channel 1
    EXPECT_EQ(SendMidiOut(slot, 0x704590), 0u); // A 440, velocity 112
    synth->Render(samples.data(), 8820);
    double energy = 0;
    for (int16_t s : samples)
        energy += double(s) * s;
    EXPECT_GT(energy / samples.size(), 1000.0); // an RMS above about 30 on the 16-bit scale
    CloseMidiOut(slot);
}

// The notes player on the real mapper, whose synthesizer's output ends by itself as one whose sound server went away:
// playback ends there and says why, the output is given back, and the next Play makes it anew and renders again.
TEST(MidiMapper, PlaybackEndsWithALostSynthesizerOutputAndTheNextPlayMakesItAnew)
{
    EnsureQtApplication();
    TTestSynthOutputs outputs;
    TManualTimerScope clock;
    TMessageWindow window;
    TNotes notes;
    notes.AddNote(0, 22050 * 10, 36, 0, 0, 0, 1);
    ZarnMidiOut out;
    out.Play(&window, notes, false, 100, nullptr);
    ASSERT_TRUE(outputs.RenderOnward());
    outputs.LoseAll();
    clock.Service.Advance(0);
    EXPECT_EQ(out.GetPlayer().GetState(), TNotesPlayer::psReady);
    EXPECT_EQ(out.GetLossText(&window),
              "The MIDI output device was lost: the sound server stopped or the device was removed.");
    EXPECT_EQ(outputs.Running(), 0);
    EXPECT_FALSE(GetSharedSynth()->IsAudioLost());

    out.Play(&window, notes, false, 100, nullptr);
    EXPECT_EQ(outputs.Started(), 2);
    EXPECT_TRUE(outputs.RenderOnward());
    out.Stop(&window);
    EXPECT_EQ(outputs.Running(), 0);
}

} // namespace
