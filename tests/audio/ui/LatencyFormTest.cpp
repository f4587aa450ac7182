/*
 * Drives the latency calibration form through mouse clicks, key events and window messages, and
 * checks its labels, button states and message boxes. In wave mode the clicks go to a virtual
 * output device, which the tests move forward by consuming its data; in MIDI mode a fake player
 * reports whatever position a test has set. A run goes from choosing the mode through Start, taps
 * near beats 700 ms apart and an end of playback to either an accepted latency or one box with the
 * reason. The fixture installs the device, data folder, fake player and box recorder that the
 * tests share.
 */
#include "audio/ui/LatencyForm.h"
#include "tests/support/ModalGuard.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ui/Captions.h"
#include "model/Notes.h"
#include "platform/Paths.h"
#include "platform/VirtualWaveDevices.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <thread>

namespace {

using zarn::test::ProcessEventsUntil;
using zarn::test::TVirtualWaveScope;

// Keeps the owner and notes of the last successful Play, and answers Stop and GetLossText by
// comparing the caller with that owner. A test thus sees whether the form passes the same window
// throughout a run.
class TFakeClicks : public ILatencyClicksPlayer {
public:
    void Play(const TWindowRef& owner, const TPtr<TNotes>& notes) override
    {
        // Throws before anything is recorded, so a refused start leaves Owner, Notes and Plays as
        // they were.
        if (fail)
            throw std::runtime_error("Cannot open MIDI device.");
        Owner = owner;
        Notes = notes;
        ++Plays;
    }
    void Stop(const TWindowRef& owner) override
    {
        // A Stop from a window other than the current owner is not counted, so an expected count
        // of 1 also proves that the right window asked.
        if (owner == Owner)
            ++Stops;
    }
    // Time stands still between the tests' own assignments, which makes each MIDI tap land on an
    // exact millisecond.
    unsigned GetPositionMs() override { return Position; }
    std::string GetLossText(const TWindowRef& owner) override { return owner == Owner ? Loss : std::string(); }

    TWindowRef Owner;
    std::string Loss;
    TPtr<TNotes> Notes;
    unsigned Position = 0;
    int Plays = 0;
    int Stops = 0;
    bool fail = false;
};

class LatencyFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests advance the output themselves with Consume, so tap positions do not depend on
        // real time.
        wave->ManualOutput = true;
        // The form looks for tapping.wav under this folder. Setting it for each test also undoes
        // the change made by the test that points it at an empty folder.
        SetProgramFolder(std::string(ZARN_SOURCE_DIR) + "/data");
        SetLatencyClicksPlayer(clicks);
    }
    // The player is installed through a global function, so it is taken out again before the
    // fixture's own members go.
    void TearDown() override { SetLatencyClicksPlayer(nullptr); }

    // Plays the click track until the form's player reaches ms.
    void PlayTo(TNELatencyForm& form, unsigned ms)
    {
        TWavePlayer& player = form.GetWavePlayer();
        ASSERT_TRUE(ProcessEventsUntil([&] {
            const unsigned at = player.GetPosition();
            if (at >= ms)
                return true;
            // Asks for just the bytes that remain up to ms, so the position does not run past the
            // wanted tap time. At 88200 bytes per second, for example, 44 ms would be 3880 bytes.
            // The minimum of 1 keeps a remainder that rounds down to zero from stalling the loop;
            // a round that consumed nothing sleeps for 1 ms before the next try.
            if (wave->Consume(std::max(1u, (ms - at) * player.GetOutputFormat().BytesPerSecond() / 1000)) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return false;
        }));
    }

    // Taps the beats at the offsets (ms) in the MIDI mode and ends playback with the message.
    void TapMidi(TNELatencyForm& form, const std::vector<int>& offsets, unsigned endMessage)
    {
        QTest::mouseClick(form.StartBtn, Qt::LeftButton);
        ASSERT_TRUE(form.IsRunning());
        for (size_t i = 0; i < offsets.size(); ++i) {
            // Beat i lies at 700 * (i + 1) ms, so with an offset of 25 the first three taps come
            // at 725, 1425 and 2125 ms.
            clicks->Position = static_cast<unsigned>(700 * (i + 1) + offsets[i]);
            QTest::mouseClick(form.AddBarBtn, Qt::LeftButton);
        }
        // The end message is posted, not handled at once, so events must run until the form has
        // left its running state. Callers can check the result as soon as this returns.
        PostWindowMessage(&form, endMessage, 0, 0);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !form.IsRunning(); }));
    }

    // These members outlive the form, which is a local of each test body and is destroyed before
    // TearDown runs.
    TVirtualWaveScope wave;
    std::shared_ptr<TFakeClicks> clicks = std::make_shared<TFakeClicks>();
    TScriptedMessageBoxes boxes;
};

TEST_F(LatencyFormTest, CaptionsAndIdleState)
{
    TNELatencyForm form;
    EXPECT_EQ(form.windowTitle(), "Calibrate Device Latency");
    EXPECT_EQ(form.AddBarBtn->text(), "Use Any Key to Tap");
    EXPECT_EQ(form.Label1->text(), "Latency:");
    EXPECT_EQ(form.Label2->text(), "ms");
    EXPECT_EQ(form.StartBtn->text(), "Start");
    EXPECT_EQ(form.StopBtn->text(), "Stop");
    EXPECT_EQ(form.ButtonOK->text(), "OK");
    EXPECT_EQ(form.CloseBtn->text(), "Cancel");
    EXPECT_EQ(form.HelpBtn->text(), "Help");
    // The mode is set before the idle state is checked: nothing has been measured yet, so only
    // Start is on offer and OK has no latency to accept.
    ASSERT_TRUE(form.SetMode(TNELatencyForm::WaveMode));
    EXPECT_EQ(form.LabelLatency->text(), "0");
    EXPECT_TRUE(form.StartBtn->isEnabled());
    EXPECT_FALSE(form.StopBtn->isEnabled());
    EXPECT_FALSE(form.AddBarBtn->isEnabled());
    EXPECT_FALSE(form.ButtonOK->isEnabled());
}

TEST_F(LatencyFormTest, WaveTapsOnTheClickTrackGiveAShownLatency)
{
    TNELatencyForm form;
    ASSERT_TRUE(form.SetMode(TNELatencyForm::WaveMode));
    form.show();
    QTest::mouseClick(form.StartBtn, Qt::LeftButton);
    ASSERT_TRUE(form.IsRunning()) << (boxes.Shown.empty() ? "" : boxes.Shown.back().Text);
    EXPECT_TRUE(form.StopBtn->isEnabled());

    PlayTo(form, 300);
    // The keys go to the Stop button itself, where a space would normally press it; the form has
    // to take them first.
    QTest::keyClick(form.StopBtn, Qt::Key_Space); // before 450 ms: not counted, and no click on Stop
    EXPECT_TRUE(form.IsRunning());
    EXPECT_TRUE(form.GetTaps().empty());
    for (unsigned beat = 1; beat <= 20; ++beat) {
        // Odd beats are tapped 44 ms late and even ones 36 ms late: beat 1 at 744 ms, beat 2 at
        // 1436 ms. Ten taps of each kind average (44 + 36) / 2 = 40, the result expected at the
        // end.
        PlayTo(form, 700 * beat + (beat % 2 ? 44 : 36));
        QTest::keyPress(form.StopBtn, Qt::Key_A);
        QTest::keyPress(form.StopBtn, Qt::Key_A); // held down: still one tap
        EXPECT_TRUE(form.AddBarBtn->isDown());
        QTest::keyRelease(form.StopBtn, Qt::Key_A);
        EXPECT_FALSE(form.AddBarBtn->isDown());
    }
    ASSERT_EQ(form.GetTaps().size(), 20u);
    EXPECT_EQ(form.GetTaps()[0], 44);
    EXPECT_EQ(form.GetTaps()[1], 36);
    EXPECT_EQ(form.LabelLatency->text(), "36"); // the last tap is shown while tapping

    // The click track plays out: the end message computes the result.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        // Consumes a piece per round and lets events run in between, until the form has handled
        // the end of playback and enabled OK.
        wave->Consume(11025);
        return form.ButtonOK->isEnabled();
    }));
    EXPECT_FALSE(form.IsRunning());
    EXPECT_EQ(form.LabelLatency->text(), "40");
    EXPECT_TRUE(boxes.Shown.empty());
}

// The sound server goes away while the clicks play: the calibration ends without a result and says why, as a
// failure of the calibration; while it is away Start says that playback cannot start, as the device cannot be
// reached; once the server is back, Start plays again.
TEST_F(LatencyFormTest, ALostOutputDeviceEndsTheCalibrationAndSaysSo)
{
    TNELatencyForm form;
    ASSERT_TRUE(form.SetMode(TNELatencyForm::WaveMode));
    form.show();
    QTest::mouseClick(form.StartBtn, Qt::LeftButton);
    ASSERT_TRUE(form.IsRunning());
    PlayTo(form, 1000);
    // One tap is already recorded when the device goes, yet OK must stay disabled afterwards.
    QTest::keyClick(form.StopBtn, Qt::Key_A);
    wave->ServerLost = true;
    wave->Consume(4410);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form.IsRunning(); }));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Calibration Error");
    EXPECT_EQ(boxes.Shown[0].Text,
              "The wave output device was lost: the sound server stopped or the device was removed.");
    EXPECT_FALSE(form.ButtonOK->isEnabled());
    EXPECT_TRUE(form.StartBtn->isEnabled());
    // The lost output must be closed by the form, or the later Start would meet a handle that is
    // still open.
    EXPECT_EQ(wave->OpenOutputs(), 0u);
    QTest::mouseClick(form.StartBtn, Qt::LeftButton);
    EXPECT_FALSE(form.IsRunning());
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[1].Caption, "Playback Error");
    EXPECT_EQ(boxes.Shown[1].Text,
              "The wave output device cannot be reached: its sound server does not run or the device is not there.");
    EXPECT_TRUE(form.StartBtn->isEnabled());
    wave->ServerLost = false;
    QTest::mouseClick(form.StartBtn, Qt::LeftButton);
    EXPECT_TRUE(form.IsRunning());
    // The count is still 2, so the restart raised no further box.
    EXPECT_EQ(boxes.Shown.size(), 2u);
}

// The MIDI clicks' device goes away while they play: the calibration ends without a result, however even the taps, and
// says why.
TEST_F(LatencyFormTest, ALostMidiDeviceEndsTheCalibrationAndSaysSo)
{
    TNELatencyForm form;
    form.SetMode(TNELatencyForm::MidiMode);
    // The text is set before Start, and the run still begins; the form reports the loss when
    // playback ends. Without it, twenty taps at 40 ms would be an acceptable result.
    clicks->Loss = "The MIDI output device was lost: the sound server stopped or the device was removed.";
    TapMidi(form, std::vector<int>(20, 40), ZM_PLAY_END);
    EXPECT_EQ(clicks->Stops, 1);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Calibration Error");
    EXPECT_EQ(boxes.Shown[0].Text, clicks->Loss);
    EXPECT_FALSE(form.ButtonOK->isEnabled());
    EXPECT_TRUE(form.StartBtn->isEnabled());
}

TEST_F(LatencyFormTest, UnevenTappingIsReportedAndEvenTappingAccepted)
{
    TNELatencyForm form;
    form.SetMode(TNELatencyForm::MidiMode);
    std::vector<int> uneven;
    // Offsets alternate between 0 and 130 ms. Their mean of 65 would look like a plausible
    // latency, so the form has to judge the spread as well.
    for (int i = 0; i < 20; ++i)
        uneven.push_back(i % 2 ? 130 : 0);
    // The other end message is used here: playback taken over by another player must also lead to
    // an evaluation of the taps.
    TapMidi(form, uneven, ZM_PLAYER_TAKEN);
    EXPECT_EQ(clicks->Plays, 1);
    EXPECT_EQ(clicks->Owner.Get(), &form);
    EXPECT_EQ(clicks->Notes->GetNoteCount(), 21u);
    EXPECT_EQ(clicks->Stops, 1);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error calculating latency");
    EXPECT_EQ(boxes.Shown[0].Text, "The tapping was too uneven to determine the latency.\n Please, try once again.");
    EXPECT_FALSE(form.ButtonOK->isEnabled());

    // The same form runs again after the rejection. Sixteen equal taps give 25, which shows that
    // the uneven ones no longer count.
    TapMidi(form, std::vector<int>(16, 25), ZM_PLAY_END);
    EXPECT_EQ(form.LabelLatency->text(), "25");
    EXPECT_TRUE(form.ButtonOK->isEnabled());
    EXPECT_EQ(boxes.Shown.size(), 1u);
}

TEST_F(LatencyFormTest, CalibrateMidiReturnsTheAcceptedLatency)
{
    TNELatencyForm form;
    zarn::test::TArrangedModal arranged("TNELatencyForm"); // both calibrations below run it
    // CalibrateMidi blocks in a modal loop, so the taps and the click on OK are queued beforehand
    // and run inside that loop.
    QTimer::singleShot(0, &form, [&] {
        TapMidi(form, std::vector<int>(18, 61), ZM_PLAY_END);
        QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
    });
    int latency = -1;
    EXPECT_TRUE(form.CalibrateMidi(latency));
    EXPECT_EQ(latency, 61);

    QTimer::singleShot(0, &form, [&] { QTest::mouseClick(form.CloseBtn, Qt::LeftButton); });
    latency = -1;
    EXPECT_FALSE(form.CalibrateMidi(latency));
    // Cancelling leaves the caller's variable untouched, so the -1 set before the call survives.
    EXPECT_EQ(latency, -1);
}

TEST_F(LatencyFormTest, EscapeStopsARunningCalibrationThenCloses)
{
    TNELatencyForm form;
    form.SetMode(TNELatencyForm::MidiMode);
    form.show();
    QTest::mouseClick(form.StartBtn, Qt::LeftButton);
    ASSERT_TRUE(form.IsRunning());
    // The first Escape stops the clicks but keeps the window open; the second, with nothing
    // running, rejects the dialog.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.IsRunning());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(clicks->Stops, 1);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(LatencyFormTest, FailuresAreShownInBoxes)
{
    TNELatencyForm form;
    // The click track is missing.
    zarn::test::TempDir empty;
    SetProgramFolder(empty.path().string());
    int latency = 0;
    // No click is queued for a modal loop here: the missing track must make the call return false
    // by itself.
    EXPECT_FALSE(form.CalibrateWave(latency));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Calibration Error");
    EXPECT_EQ(boxes.Shown[0].Text, "Cannot find \"tapping.wav\".\nReinstall the program, please.");

    // No wave output device: playback cannot start.
    SetProgramFolder(std::string(ZARN_SOURCE_DIR) + "/data");
    wave->Outputs = 0;
    // Choosing wave mode succeeds even with no output device; the lack of one is reported at
    // Start.
    ASSERT_TRUE(form.SetMode(TNELatencyForm::WaveMode));
    QTest::mouseClick(form.StartBtn, Qt::LeftButton);
    EXPECT_FALSE(form.IsRunning());
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[1].Caption, "Playback Error");
    EXPECT_EQ(boxes.Shown[1].Text, "There is no wave output device.");

    // The MIDI player refuses.
    clicks->fail = true;
    form.SetMode(TNELatencyForm::MidiMode);
    QTest::mouseClick(form.StartBtn, Qt::LeftButton);
    EXPECT_FALSE(form.IsRunning());
    ASSERT_EQ(boxes.Shown.size(), 3u);
    EXPECT_EQ(boxes.Shown[2].Caption, "Playback Error");
    EXPECT_EQ(boxes.Shown[2].Text, "Cannot open MIDI device.");
}

} // namespace
