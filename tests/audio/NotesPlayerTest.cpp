#include "audio/NotesPlayer.h"

#include "audio/MidiOut.h"

#include "MidiTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace zarn::test;
using TLines = std::vector<std::string>;

namespace {

// Notes at 22050 units per second: half a second is 11025.
class NotesPlayerTest : public ::testing::Test {
protected:
    NotesPlayerTest()
    {
        // key 60 and 62 on channel 1 with programme 0, key 64 on channel 2 with programme 5
        notes.AddNote(0, 11025, 36, 0, 0, 0, 1);
        notes.AddNote(11025, 22050, 38, 0, 0, 0, 1);
        notes.AddNote(22050, 33075, 40, 0, 5, 0, 2);
        // never sent: muted, a working mark, channels 0 and 17
        notes.AddNote(2000, 3000, 50, 0, 0, 0, 1)->SetFlag(TNoteFlags::fSounding, false);
        notes.AddNote(2000, 3000, 51, 0, 0, 0, 1)->SetFlag(TNoteFlags::fMark2, true);
        notes.AddNote(2000, 3000, 52, 0, 0, 0, 1)->SetFlag(TNoteFlags::fMapMark, true);
        notes.AddNote(4000, 5000, 53, 0, 0, 0, 0);
        notes.AddNote(4000, 5000, 54, 0, 0, 0, 17);
    }

    TMidiTestEnvironment env;
    TNotes notes;
    TMessageWindow window;
};

const TLines WholeScore = {
    "0: open 0",   "0: C0 00",       "0: 90 3C 7F",    "500: 80 3C 00", "500: 90 3E 7F", "1000: 80 3E 00",
    "1000: C1 05", "1000: 91 40 7F", "1500: 81 40 00", "1500: reset",   "1500: close 0",
};

TEST_F(NotesPlayerTest, PlaysTheScoreOnTimeAndPostsTheEndMessage)
{
    ZarnMidiOut out;
    out.Play(&window, notes, false, 100, nullptr);
    TNotesPlayer& player = out.GetPlayer();
    EXPECT_EQ(player.GetState(), TNotesPlayer::psPlaying);
    env.Clock.Service.Advance(499); // ticks at the events of the notes that are not sent move the position
    EXPECT_EQ(player.GetPosition(), 4983u);
    env.Clock.Service.Advance(1);
    EXPECT_EQ(player.GetPosition(), 11025u);
    env.Clock.Service.Advance(2000);
    EXPECT_EQ(env.Timeline(), WholeScore);
    EXPECT_EQ(player.GetState(), TNotesPlayer::psReady);
    EXPECT_EQ(env.Clock.Service.Pending(), 0u);
    Deliver();
    EXPECT_EQ(window.Received,
              (std::vector<TMessageWindow::TMessage>{{ZM_PLAY_END, reinterpret_cast<std::intptr_t>(&player)}}));
    // The player's copy keeps no note marked as playing.
    TNoteArray all;
    player.GetNotes()->GetAllNotes(all);
    for (TNote* note : all)
        EXPECT_FALSE(note->HasFlag(TNoteFlags::fPlaying));
}

TEST_F(NotesPlayerTest, HalfTempoDoublesEveryTime)
{
    ZarnMidiOut out;
    out.Play(&window, notes, false, 50, nullptr);
    env.Clock.Service.Advance(5000);
    EXPECT_EQ(env.Timeline(),
              (TLines{"0: open 0", "0: C0 00", "0: 90 3C 7F", "1000: 80 3C 00", "1000: 90 3E 7F", "2000: 80 3E 00",
                      "2000: C1 05", "2000: 91 40 7F", "3000: 81 40 00", "3000: reset", "3000: close 0"}));
}

TEST_F(NotesPlayerTest, SeekingForgetsProgrammesAndSkipsNotesBeginningThere)
{
    ZarnMidiOut out;
    out.Play(&window, notes, false, 100, nullptr);
    env.Clock.Service.Advance(100);
    out.Seek(&window, 250); // 5512 units, 249 ms; programme 0 of channel 1 goes again with the next note
    env.Clock.Service.Advance(300);
    out.Seek(&window, 1000); // the note beginning at 1000 ms counts as sent and is not started
    env.Clock.Service.Advance(2000);
    EXPECT_EQ(env.Timeline(),
              (TLines{"0: open 0", "0: C0 00", "0: 90 3C 7F", "100: reset", "351: 80 3C 00", "351: C0 00",
                      "351: 90 3E 7F", "400: reset", "900: 81 40 00", "900: 80 3E 00", "900: reset", "900: close 0"}));
    // The key the second seek left held is switched off when playback ends.
}

TEST_F(NotesPlayerTest, PlayRestartsOutsideTheRangeAndEndsAtOnceWhenNothingIsLeft)
{
    TNotesPlayer player;
    player.SetOwner(&window, ZM_PLAY_END);
    ASSERT_TRUE(player.SetNotes(notes, 22050));
    EXPECT_FALSE(player.SetNotes(notes, 22050));
    EXPECT_EQ(player.GetErrorText(), "Invalid sequencer state.");

    // Range [500 ms, 1000 ms]: the note beginning at the range start sounds.
    player.SetRangeStart(11025, 500);
    player.SetRangeEnd(22050, 1000);
    ASSERT_TRUE(player.Play());
    env.Clock.Service.Advance(1000);
    EXPECT_EQ(env.Timeline(),
              (TLines{"0: open 0", "0: 80 3C 00", "0: C0 00", "0: 90 3E 7F", "500: 80 3E 00", "500: C1 05",
                      "500: 91 40 7F", "1000: 81 40 00", "1000: reset", "1000: close 0"}));
    // Played to the end of the range; the position stands at the range end, outside the range, so
    // the next Play starts at the range start again.
    env.Out.Clear();
    player.SetRangeStart(33075, 1500); // nothing left to play from there
    Deliver();
    window.Received.clear();
    EXPECT_TRUE(player.Play());
    EXPECT_EQ(player.GetState(), TNotesPlayer::psReady);
    Deliver();
    EXPECT_EQ(window.Received.size(), 1u);
    EXPECT_EQ(env.Out.OpenDevices(), 0);
}

TEST_F(NotesPlayerTest, PauseKeepsThePositionOfTheLastTick)
{
    ZarnMidiOut out;
    out.Play(&window, notes, false, 100, nullptr);
    TNotesPlayer& player = out.GetPlayer();
    env.Clock.Service.Advance(700);
    out.Pause(&window);
    EXPECT_EQ(player.GetState(), TNotesPlayer::psPaused);
    EXPECT_EQ(player.GetPositionMs(), 500); // the last tick, not the moment of the pause
    env.Clock.Service.Advance(5000);
    out.Resume(&window, nullptr);
    env.Clock.Service.Advance(2000);
    EXPECT_EQ(
        env.Timeline(),
        (TLines{"0: open 0", "0: C0 00", "0: 90 3C 7F", "500: 80 3C 00", "500: 90 3E 7F", "700: reset",
                "6200: 80 3E 00", "6200: C1 05", "6200: 91 40 7F", "6700: 81 40 00", "6700: reset", "6700: close 0"}));
}

TEST_F(NotesPlayerTest, AnOutsideClockDrivesThePosition)
{
    struct TClock : ITimeManager {
        unsigned Now = 0;
        unsigned Start() override { return Now; }
        unsigned GetTime() override { return Now; }
    } clock;
    ZarnMidiOut out;
    out.Play(&window, notes, true, 100, nullptr);
    out.Resume(&window, &clock);
    TNotesPlayer& player = out.GetPlayer();
    clock.Now = 250;
    player.UpdatePosition();
    EXPECT_EQ(player.GetPositionMs(), 250);
    EXPECT_EQ(player.GetPosition(), 5512u);
    clock.Now = 500;
    env.Clock.Service.Advance(90); // the first tick (for a note that is not sent) finds the clock at the next note
    EXPECT_EQ(env.Timeline().back(), "90: 90 3E 7F");
    out.Stop(&window);
    EXPECT_EQ(player.GetState(), TNotesPlayer::psIdle);
}

TEST_F(NotesPlayerTest, TakingThePlayerTellsThePreviousOwner)
{
    TMessageWindow second;
    ZarnMidiOut out;
    out.Play(&window, notes, false, 100, nullptr);
    env.Clock.Service.Advance(100);
    out.Play(&second, notes, false, 100, nullptr);
    out.Play(&second, notes, false, 100, nullptr); // the same owner is told nothing
    out.Seek(&window, 1000);                       // not the owner: nothing happens
    out.Pause(&window);
    EXPECT_EQ(out.GetPlayer().GetState(), TNotesPlayer::psPlaying);
    Deliver();
    const auto taken = TMessageWindow::TMessage{ZM_PLAYER_TAKEN, reinterpret_cast<std::intptr_t>(&out)};
    EXPECT_EQ(window.Received, std::vector<TMessageWindow::TMessage>{taken});
    EXPECT_TRUE(second.Received.empty());
    EXPECT_TRUE(out.IsOwner(&second));

    out.Release(&second);
    Deliver();
    EXPECT_TRUE(second.Received.empty());
    EXPECT_FALSE(out.GetOwner());
    EXPECT_EQ(env.Out.OpenDevices(), 0);

    // A closed owner window is never posted to.
    auto gone = std::make_unique<TMessageWindow>();
    out.Play(gone.get(), notes, false, 100, nullptr);
    gone.reset();
    out.Play(&second, notes, false, 100, nullptr);
    out.Release(nullptr);
    Deliver();
}

TEST_F(NotesPlayerTest, FailuresThrowTheTextAndLeaveNoOwner)
{
    ZarnMidiOut out;
    env.Out.OpenResult = MIDI_ALLOCATED;
    EXPECT_EQ(FailureText([&] { out.Play(&window, notes, false, 100, nullptr); }),
              GetMidiDeviceErrorText(MIDI_ALLOCATED));
    EXPECT_FALSE(out.GetOwner());
    env.Out.OpenResult = MIDI_NOERROR;

    env.Clock.Service.FailSetEvent = true;
    EXPECT_EQ(FailureText([&] { out.Play(&window, notes, false, 100, nullptr); }), "Can't set timer event.");
    EXPECT_EQ(out.GetPlayer().GetState(), TNotesPlayer::psReady);
    EXPECT_EQ(env.Out.OpenDevices(), 0);
    env.Clock.Service.FailSetEvent = false;

    EXPECT_FALSE(out.GetPlayer().SetDevice(3));
    EXPECT_EQ(FailureText([&] { out.SetDeviceByName("Nothing like it"); }), "(no failure)");
}

TEST_F(NotesPlayerTest, ChangingTheDeviceWhilePlayingContinuesOnTheNewOne)
{
    ZarnMidiOut out;
    out.Play(&window, notes, false, 100, nullptr);
    env.Clock.Service.Advance(600);
    out.SetDeviceByName("Port Two");
    EXPECT_EQ(out.GetPlayer().GetDevice(), 2u);
    env.Clock.Service.Advance(2000);
    const TLines lines = env.Timeline();
    EXPECT_EQ(lines[5], "600: 80 3E 00"); // the old device's held key, at the stop
    EXPECT_EQ(lines[8], "600: open 2");
    EXPECT_EQ(lines.back(), "1600: close 2");
    Deliver();
    EXPECT_EQ(window.Received.size(), 1u); // the end message, not one for the device change
}

} // namespace

// The device goes away while the notes play (its sound server stopped): playback ends there at once, as its end does,
// and says why to the owner only; the next Play opens the device anew.
TEST_F(NotesPlayerTest, ADeviceLostWhilePlayingEndsPlaybackThereAndSaysSo)
{
    ZarnMidiOut out;
    TMessageWindow other;
    out.Play(&window, notes, false, 100, nullptr);
    TNotesPlayer& player = out.GetPlayer();
    env.Clock.Service.Advance(600);
    env.Out.Lose(-1);
    env.Clock.Service.Advance(0);
    EXPECT_EQ(player.GetState(), TNotesPlayer::psReady);
    EXPECT_EQ(player.GetPositionMs(), 600);
    EXPECT_EQ(env.Clock.Service.Pending(), 0u);
    EXPECT_TRUE(player.HasDeviceFailed());
    EXPECT_EQ(player.GetError(), unsigned(MIDI_LOST));
    EXPECT_EQ(out.GetLossText(&window),
              "The MIDI output device was lost: the sound server stopped or the device was removed.");
    EXPECT_EQ(out.GetLossText(&other), "");
    const TLines lines = env.Timeline();
    EXPECT_EQ(TLines(lines.end() - 3, lines.end()), (TLines{"600: 80 3E 00", "600: reset", "600: close 0"}));
    Deliver();
    EXPECT_EQ(window.Received,
              (std::vector<TMessageWindow::TMessage>{{ZM_PLAY_END, reinterpret_cast<std::intptr_t>(&player)}}));

    env.Out.Clear();
    out.Play(&window, notes, false, 100, nullptr);
    EXPECT_FALSE(player.HasDeviceFailed());
    env.Clock.Service.Advance(2000);
    EXPECT_EQ(env.Timeline().front(), "600: open 0");
    EXPECT_EQ(env.Timeline().back(), "2100: close 0");
}

// Paused, the player hears of the loss without a word; playing on gives its slot back and opens the device anew, or
// says that it cannot be reached.
TEST_F(NotesPlayerTest, APausedPlayerWhoseDeviceWentAwayOpensItAnewToPlayOn)
{
    ZarnMidiOut out;
    out.Play(&window, notes, false, 100, nullptr);
    env.Clock.Service.Advance(300);
    out.Pause(&window);
    env.Out.Lose(-1);
    env.Clock.Service.Advance(0);
    EXPECT_EQ(out.GetPlayer().GetState(), TNotesPlayer::psPaused);
    env.Out.Clear();

    env.Out.OpenResult = MIDI_UNREACHABLE;
    EXPECT_EQ(FailureText([&] { out.Resume(&window, nullptr); }),
              "The MIDI output device cannot be reached: its sound server does not run or the device is not there.");
    env.Out.OpenResult = MIDI_NOERROR;
    out.Resume(&window, nullptr);
    EXPECT_EQ(out.GetPlayer().GetState(), TNotesPlayer::psPlaying);
    env.Clock.Service.Advance(300);
    // The slot given back switches off its held key; playing on goes from the last tick (226 ms).
    EXPECT_EQ(env.Timeline(),
              (TLines{"300: 80 3C 00", "300: close 0", "300: open 0", "574: 80 3C 00", "574: C0 00", "574: 90 3E 7F"}));
    Deliver();
    EXPECT_TRUE(window.Received.empty());
    out.Stop(&window);
}
