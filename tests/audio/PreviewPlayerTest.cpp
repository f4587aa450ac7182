#include "audio/PreviewPlayer.h"

#include "foundation/GenData.h"

#include "MidiTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace zarn::test;
using TLines = std::vector<std::string>;

namespace {

class PreviewPlayerTest : public ::testing::Test {
protected:
    PreviewPlayerTest() { GetGenData()->MIDIOutDevice.clear(); }
    ~PreviewPlayerTest() override { GetGenData()->MIDIOutDevice.clear(); }

    // A note of the given length in samples, on channel 1, key 60 + offset.
    static TSimpleNote Note(uint32_t length, uint8_t offset = 0, uint8_t patch = 0)
    {
        return TSimpleNote(0, length, 36 + offset, 0, patch, 0, 1);
    }

    TMidiTestEnvironment env;
};

TEST_F(PreviewPlayerTest, ASecondLongNoteSoundsASecondAndTheDeviceClosesAfter1300Ms)
{
    TNoteMIDIStream stream;
    stream.PlayNote(Note(22050));
    EXPECT_TRUE(stream.IsOpen());
    env.Clock.Service.Advance(1299);
    EXPECT_TRUE(stream.IsOpen());
    env.Clock.Service.Advance(1);
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(env.Timeline(), (TLines{"0: open 0", "0: C0 00", "0: 90 3C 7F", "1000: 80 3C 00", "1300: close 0"}));
}

TEST_F(PreviewPlayerTest, OverlappingPreviewsKeepTheDeviceOpenUntilTheLaterOneEnds)
{
    TNoteMIDIStream stream;
    stream.PlayNote(Note(22050));
    env.Clock.Service.Advance(800);
    stream.PlayNote(Note(22050, 4, 200)); // patch 200: no programme change
    env.Clock.Service.Advance(600);
    EXPECT_TRUE(stream.IsOpen()); // the first close entry fired at 1300 with the second note pending
    env.Clock.Service.Advance(1000);
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(env.Timeline(),
              (TLines{"0: open 0", "0: C0 00", "0: 90 3C 7F", "800: 90 40 7F", "1000: 80 3C 00", "1800: 80 40 00",
                      "2100: close 0"}));
}

TEST_F(PreviewPlayerTest, MutedAndEmptyNotesStaySilentButArmTheirTimers)
{
    TNoteMIDIStream stream;
    TSimpleNote muted = Note(22050);
    muted.SetFlag(TNoteFlags::fSounding, false);
    stream.PlayNote(muted);
    EXPECT_EQ(stream.PendingCount(), 2u);
    stream.PlayNote(Note(0, 2)); // no note timer can be set for no duration; the close entry is made
    EXPECT_EQ(stream.PendingCount(), 3u);
    env.Clock.Service.Advance(2000);
    EXPECT_EQ(env.Timeline(), (TLines{"0: open 0", "1000: 80 3C 00", "1300: close 0"}));
}

TEST_F(PreviewPlayerTest, ClosingSilencesAtOnceAndALaterPreviewOpensAgain)
{
    TNoteMIDIStream stream;
    stream.PlayNote(Note(22050));
    env.Clock.Service.Advance(200);
    stream.Close();
    EXPECT_EQ(stream.PendingCount(), 0u);
    EXPECT_EQ(env.Out.OpenDevices(), 0);
    env.Clock.Service.Advance(2000); // the killed timers never fire
    stream.PlayNote(Note(11025, 1));
    env.Clock.Service.Advance(1000);
    EXPECT_EQ(env.Timeline(),
              (TLines{"0: open 0", "0: C0 00", "0: 90 3C 7F", "200: 80 3C 00", "200: close 0", "2200: open 0",
                      "2200: C0 00", "2200: 90 3D 7F", "2700: 80 3D 00", "3000: close 0"}));
}

TEST_F(PreviewPlayerTest, NotesSwitchedOnByHandAreSwitchedOffWhenThePlayerCloses)
{
    GetGenData()->MIDIOutDevice = "Port Two";
    {
        TNoteMIDIStream stream;
        stream.StartNote(Note(100, 7, 5));
        stream.StartNote(Note(100, 9));
        stream.StopNote(Note(100, 9));
        env.Clock.Service.Advance(10);
    } // the window closes while key 67 is still down
    EXPECT_EQ(env.Timeline(),
              (TLines{"0: open 2", "0: C0 05", "0: 90 43 7F", "0: C0 00", "0: 90 45 7F", "0: 80 45 00", "10: 80 43 00",
                      "10: close 2"}));
}

TEST_F(PreviewPlayerTest, ADeviceThatCannotOpenFailsThePreviewWithItsText)
{
    env.Out.OpenResult = MIDI_ALLOCATED;
    TNoteMIDIStream stream;
    EXPECT_EQ(FailureText([&] { stream.PlayNote(Note(22050)); }), "TNoteMIDIStream: MIDIOutOpen error.");
    stream.StartNote(Note(22050));
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_TRUE(env.Timeline().empty());
}

// The device went away while a preview held it open (its sound server stopped): the next note, a preview or one
// started by hand, gives the slot back and opens the device anew.
TEST_F(PreviewPlayerTest, ANoteAfterTheDeviceWentAwayOpensItAnew)
{
    TNoteMIDIStream stream;
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "preview" : "started");
        stream.StartNote(Note(22050, 2));
        env.Out.Lose(-1);
        env.Out.Clear();
        if (preview)
            stream.PlayNote(Note(22050));
        else
            stream.StartNote(Note(22050));
        EXPECT_EQ(env.Timeline(), (TLines{"0: 80 3E 00", "0: close 0", "0: open 0", "0: C0 00", "0: 90 3C 7F"}));
        stream.Close();
    }
}

} // namespace
