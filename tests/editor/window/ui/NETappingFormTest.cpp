// The tapping tool's window offscreen: its idle and active controls, keys as the system sends them
// (a held key repeats), F1, Esc, the tap button, Reset; and the tool run from a note editor with
// fake players, tapping bars into the piece.
#include "editor/window/ui/NETappingForm.h"

#include "../../model/NEFakeView.h"
#include "audio/NotesPlayer.h"
#include "editor/window/NEColorScheme.h"
#include "editor/window/NEPlugin.h"
#include "editor/window/ui/NoteEditor.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ui/ZarnSpinEdit.h"
#include "tests/audio/MidiTestSupport.h"
#include "tests/editor/window/ui/NEFakePlayers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

class NETappingFormTest : public ::testing::Test, public TEditorFixture {
protected:
    void SetUp() override
    {
        View.OnStartTapping = [this](bool show, bool audio, int speed) {
            Starts.emplace_back(show, audio, speed);
            return true;
        };
        View.OnStopTapping = [this] { ++Stops; };
        View.OnTap = [this] { ++Taps; };
        State().ViewStart = 12300;
    }
    void Key(QEvent::Type type, Qt::Key key, bool autoRepeat = false)
    {
        QKeyEvent e(type, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(form.StartBtn, &e);
    }
    // Which of Start, Stop, Reset, the tap button, Audio and MIDI are enabled.
    std::tuple<bool, bool, bool, bool, bool, bool> Enabled() const
    {
        return {form.StartBtn->isEnabled(),  form.StopBtn->isEnabled(), form.ResetBtn->isEnabled(),
                form.AddBarBtn->isEnabled(), form.RBSour->isEnabled(),  form.RBMIDI->isEnabled()};
    }

    TNETappingForm form;
    std::vector<std::tuple<bool, bool, int>> Starts;
    int Stops = 0, Taps = 0;
};

TEST_F(NETappingFormTest, KeysTapOncePerPressWhileActiveAndEscStopsThenCloses)
{
    form.Prepare(&State(), false);
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Tapping Tool");
    // Without spectral data the audio choice is off and MIDI is chosen.
    EXPECT_EQ(Enabled(), std::make_tuple(true, false, true, false, false, true));
    EXPECT_TRUE(form.RBMIDI->isChecked());
    // Idle: keys tap nothing (and reach the controls).
    Key(QEvent::KeyPress, Qt::Key_A);
    Key(QEvent::KeyRelease, Qt::Key_A);
    EXPECT_EQ(Taps, 0);

    form.SMIDISpeed->SetValue(55);
    form.ShowPositionCBox->setChecked(false);
    form.StartBtn->click();
    ASSERT_EQ(Starts.size(), 1u);
    EXPECT_EQ(Starts[0], std::make_tuple(false, false, 55));
    EXPECT_EQ(Enabled(), std::make_tuple(false, true, false, true, false, false));
    EXPECT_FALSE(form.SMIDISpeed->isEnabled());

    // A held key: one press, then the system's repeats (release and press pairs), then the release.
    Key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(form.AddBarBtn->isDown());
    for (int i = 0; i < 3; ++i) {
        Key(QEvent::KeyRelease, Qt::Key_Space, true);
        Key(QEvent::KeyPress, Qt::Key_Space, true);
    }
    Key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(Taps, 1);
    EXPECT_FALSE(form.AddBarBtn->isDown());
    Key(QEvent::KeyPress, Qt::Key_A);
    Key(QEvent::KeyRelease, Qt::Key_A);
    EXPECT_EQ(Taps, 2);
    // F1 never taps: it shows the tool's help; the tap button taps when it goes down.
    std::vector<int> helpShown;
    SetHelpHandler([&helpShown](int context) { helpShown.push_back(context); });
    Key(QEvent::KeyPress, Qt::Key_F1);
    Key(QEvent::KeyRelease, Qt::Key_F1);
    SetHelpHandler({});
    EXPECT_EQ(Taps, 2);
    EXPECT_EQ(helpShown, std::vector<int>{TNETappingForm::HelpContext});
    QTest::mousePress(form.AddBarBtn, Qt::LeftButton);
    QTest::mouseRelease(form.AddBarBtn, Qt::LeftButton);
    EXPECT_EQ(Taps, 3);

    // Esc stops an active tool, and closes an idle one.
    Key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(Stops, 1);
    EXPECT_EQ(Enabled(), std::make_tuple(true, false, true, false, false, true));
    EXPECT_TRUE(form.isVisible());
    Key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Stops, 2);
    EXPECT_EQ(Taps, 3);
}

TEST_F(NETappingFormTest, ResetStopsAndScrollsBackToWhereTheViewWas)
{
    form.Prepare(&State(), true);
    form.show();
    EXPECT_TRUE(form.RBSour->isEnabled());
    EXPECT_TRUE(form.RBSour->isChecked());
    form.StartBtn->click();
    EXPECT_EQ(Starts.back(), std::make_tuple(true, true, 100));
    EXPECT_FALSE(form.ResetBtn->isEnabled());
    State().ViewStart = 99999; // the view followed the music
    form.StopBtn->click();
    form.ResetBtn->click();
    EXPECT_EQ(Stops, 2);
    EXPECT_EQ(View.ScrolledTo, std::vector<int32_t>{12300});
    EXPECT_TRUE(form.StartBtn->isEnabled());
    form.CloseBtn->click();
    EXPECT_FALSE(form.isVisible());
}

// An editor over eight notes, one a second, without spectral data.
std::unique_ptr<TNoteEditor> OpenEditor()
{
    *GetGenData() = zGenData();
    *GetNEColorScheme() = GetDefaultNEColorScheme();
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    for (int i = 0; i < 8; ++i)
        notes->AddNote(uint32_t(i) * 22050, uint32_t(i) * 22050 + 11025, 60, -624, 0, 1, 1);
    notes->Tracks.resize(2);
    auto editor =
        std::make_unique<TNoteEditor>(CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Take"), nullptr);
    editor->resize(900, 600);
    editor->show();
    editor->Initialize();
    QApplication::processEvents();
    return editor;
}

TEST(NETappingInEditor, NotesPlayedSlowlyAreFollowedInThePiecesTime)
{
    // The shared notes player on a recording device and a clock that stands still.
    zarn::test::TMidiTestEnvironment midi;
    std::unique_ptr<TNoteEditor> editor = OpenEditor();
    GetGenData()->MIDILatency = 100;
    editor->GetPlayback().SlowPercent = 50;
    editor->SetPlayMode(TNEPlayback::pmMIDISlow);
    ASSERT_TRUE(editor->SetPlayState(1));
    // At 2 s of the piece (4 s of playing at half speed) the latency stands for 50 ms of the piece.
    GetZarnMidiOut().Seek(TWindowRef(editor.get()), 2000);
    EXPECT_EQ(editor->GetPlayback().GetPlayPosition(), 1950 * 22050 / 1000);
    editor->SetPlayState(7);
}

TEST(NETappingInEditor, F5OpensTheToolAndTapsBecomeBarsOfThePiece)
{
    std::unique_ptr<TNoteEditor> owned = OpenEditor();
    TNoteEditor& editor = *owned;
    zarn::test::TFakePlayers midi;
    editor.SetPlaybackBackend(&midi);
    editor.SetPlayMode(TNEPlayback::pmAudio);
    QAction* command = editor.findChild<QAction*>("doTappingMode");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->shortcut(), QKeySequence(Qt::Key_F5));

    bool ran = false;
    QTimer::singleShot(0, [&] {
        TNETappingForm* tool = GetTappingTool();
        ASSERT_NE(tool, nullptr);
        // The keyboard focus stays in the editor here (no window manager moves it): the editor's
        // own Space (play and stop) must still leave the keys to the tool.
        EXPECT_FALSE(tool->RBSour->isEnabled()); // no spectral data
        tool->StartBtn->click();
        EXPECT_TRUE(editor.IsPlaying());
        EXPECT_EQ(editor.GetPlayMode(), TNEPlayback::pmMIDI);
        for (const int64_t ms : {1000, 3000, 5000}) {
            midi.Ms = ms + GetGenData()->MIDILatency;
            QTest::keyClick(tool, Qt::Key_Space);
        }
        tool->StopBtn->click();
        ran = true;
        tool->CloseBtn->click();
    });
    command->trigger();
    ASSERT_TRUE(ran);
    EXPECT_FALSE(editor.IsPlaying());
    EXPECT_EQ(editor.GetPlayMode(), TNEPlayback::pmAudio); // as before the tool
    EXPECT_TRUE(editor.doToggleBarsGrid->isChecked());
    std::vector<std::pair<int32_t, int32_t>> bars;
    for (const TBar& bar : editor.GetDocument()->Notes->Bars)
        bars.emplace_back(bar.Start, bar.End);
    EXPECT_EQ(bars, (std::vector<std::pair<int32_t, int32_t>>{{22050, 66150}, {66150, 110250}}));
    EXPECT_FALSE(editor.GetDocument()->Saved);
}

} // namespace
