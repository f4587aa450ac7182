#include "realtime/ui/FormRealTime.h"
#include "tests/support/ModalGuard.h"

#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/ui/ServerWaitInput.h"
#include "model/MidData.h"
#include "model/Notes.h"
#include "platform/BoundedServerAccess.h"
#include "platform/Synth.h"
#include "platform/WaveDevices.h"
#include "settings/ui/Settings.h"
#include "tests/audio/MidiTestSupport.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/realtime/TwoNotesWave.h"
#include "tests/support/MenuKeys.h"
#include "tests/support/SynthOutputs.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>

using namespace zarn::test;

namespace {

struct TSetup {
    int Row;
    TRealTimeSliders Sliders;
};

// Counts the engine set-ups of a window (and still sets the engine up).
std::vector<TSetup>& CountSetups(TFormRealTime& form)
{
    auto setups = std::make_shared<std::vector<TSetup>>();
    form.SetupEngine = [setups](TRealTimeZarn& engine, int row, const TRealTimeSliders& sliders, const int* w) {
        setups->push_back({row, sliders});
        return SetupRealTimeAlgorithm(engine, row, sliders, w);
    };
    static std::vector<std::shared_ptr<std::vector<TSetup>>> keep;
    keep.push_back(setups);
    return *setups;
}

// Runs the body once the modal loop of the named modal window has started.
void WhenModal(const char* window, std::function<void()> body)
{
    QTimer::singleShot(0, [arranged = zarn::test::ArrangeModal(window), body = std::move(body)] {
        ProcessEventsUntil([] { return QApplication::activeModalWidget() != nullptr; });
        body();
    });
}

// Keeps every box and the level the window's meter showed as the box came.
class TBoxesOverTheMeter : public TScriptedMessageBoxes {
public:
    int Show(const TMessageBox& box) override
    {
        Levels.push_back(Form ? Form->LeftPBar->value() : -1);
        return TScriptedMessageBoxes::Show(box);
    }
    QPointer<TFormRealTime> Form;
    std::vector<int> Levels;
};

// A MIDI output whose open waits for its sound server as the synthesizer's output does: within the answer bound, for
// as long as the server is held. Installed for its lifetime.
class THeldMidiOut : public TTestMidiOutBackend {
public:
    THeldMidiOut() { SetMidiOutBackend(this); }
    ~THeldMidiOut() override
    {
        SetMidiOutBackend(nullptr);
        Answer();
    }
    unsigned Open(int device, TMidiHandle& handle) override
    {
        handle = 0;
        if (!RunAnswered([answered = Answered] { answered.wait(); }))
            return MIDI_HUNG;
        return TTestMidiOutBackend::Open(device, handle);
    }
    void Answer()
    {
        if (!Answering)
            Server.set_value();
        Answering = true;
    }

private:
    bool Answering = false;
    std::promise<void> Server;
    std::shared_future<void> Answered = Server.get_future().share();
};

} // namespace

TEST(FormRealTime, CaptionTableNamesTheWindowsObjects)
{
    TFormRealTime form;
    EXPECT_TRUE(MissingCaptionTargets(&form, GetFormRealTimeCaptions()).empty());
    EXPECT_EQ(form.windowTitle(), "RealTime Recognition");
    EXPECT_EQ(form.findChild<QObject*>("dxBarManager1")->property("category").toString(), "Default");
    EXPECT_EQ(form.findChild<QWidget*>("dxBarButton5")->toolTip(), "Set Recognition Settings");
    form.doSettings->setEnabled(false); // the button keeps its own tip when its action changes
    EXPECT_EQ(form.findChild<QWidget*>("dxBarButton5")->toolTip(), "Set Recognition Settings");
    EXPECT_EQ(form.TrackBarRelGate2->toolTip(), "Number of voices");
    ASSERT_EQ(form.AlgorithmListBox->count(), 3);
    EXPECT_EQ(form.AlgorithmListBox->item(0)->text(), "Polyphonic - Sensors");
    EXPECT_EQ(form.AlgorithmListBox->item(2)->text(), "Monophonic - Sensors");
}

TEST(FormRealTime, TheAlgorithmListSpeaksTheProgramsLanguage)
{
    TempDir german;
    std::filesystem::copy_file(ZARN_SOURCE_DIR "/data/Localizations/Deutsch.txt", german.file("translate.txt"));
    ASSERT_TRUE(LoadMessageTable(german.path().string(), ""));
    TFormRealTime form;
    LoadMessageTable("", "");
    ASSERT_EQ(form.AlgorithmListBox->count(), 3);
    EXPECT_EQ(form.AlgorithmListBox->item(0)->text(), "Polyphon - Sensoren");
    EXPECT_EQ(form.AlgorithmListBox->item(1)->text(), "Monophon - Korrelatoren");
    EXPECT_EQ(form.AlgorithmListBox->item(2)->text(), "Monophon - Sensoren");
}

TEST(FormRealTime, ApplyingAStateSetsTheEngineUpOnce)
{
    TFormRealTime form;
    // The default state: row 0, gate 240 (-40 dB), "Polyphony" 60, "Harm. filter" 192.
    EXPECT_EQ(form.SelectedRow(), 0);
    EXPECT_EQ(form.GetEngine().GetDetectorType(), TRealTimeZarn::DetectorSensors);
    EXPECT_TRUE(form.GBPanel1->isVisibleTo(&form));
    TRealTimeState state;
    form.DialogToState(state);
    EXPECT_EQ(state.Algorithm, "Polyphonic - Sensors");
    EXPECT_EQ(state, [] {
        TRealTimeState s;
        s.Algorithm = "Polyphonic - Sensors";
        return s;
    }());

    std::vector<TSetup>& setups = CountSetups(form);
    TRealTimeState mono;
    mono.Algorithm = "Monophonic - Sensors";
    mono.Gate = 120;
    mono.Polyphony = 10;
    mono.HarmFilter = 30;
    mono.RecognizeNow = false;
    form.StateToDialog(mono);
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].Row, 2);
    EXPECT_EQ(setups[0].Sliders.Gate, 120);
    EXPECT_EQ(setups[0].Sliders.HarmFilter, 30);
    EXPECT_TRUE(form.GBPanel2->isVisibleTo(&form));
    EXPECT_FALSE(form.GBPanel1->isVisibleTo(&form));
    TRealTimeState back;
    form.DialogToState(back);
    EXPECT_EQ(back, mono);

    // The correlator row shows the disabled slider; a name that matches no row selects row 0.
    mono.Algorithm = "Monophonic - Correlators";
    form.StateToDialog(mono);
    EXPECT_EQ(form.GetEngine().GetDetectorType(), TRealTimeZarn::DetectorCorrelator);
    EXPECT_TRUE(form.GBPanel3->isVisibleTo(&form));
    EXPECT_FALSE(form.TrackBar1->isEnabled());
    mono.Algorithm = "Polyphonie - Capteurs";
    form.StateToDialog(mono);
    EXPECT_EQ(form.SelectedRow(), 0);
    EXPECT_EQ(setups.size(), 3u);

    // A slider moved by the user changes the detector, not the set-up.
    form.TrackBarRelGate1->setValue(120);
    EXPECT_EQ(setups.size(), 3u);
}

TEST(FormRealTime, KeysRecordAndStopAndDoneWithoutNotesClosesPlainly)
{
    TMidiTestEnvironment midi;
    TVirtualWaveScope wave;
    (*wave).InputFrameLimit = 0;
    TFormRealTime form;
    form.show();
    ASSERT_TRUE(form.GetEngine().IsRunning());
    EXPECT_TRUE(form.CheckBoxWaveIn->isChecked());
    EXPECT_TRUE(form.CheckBoxMidiOut->isChecked());
    EXPECT_FALSE(form.doStop->isEnabled());

    QTest::keyClick(&form, Qt::Key_R);
    EXPECT_TRUE(form.GetEngine().IsRecording());
    EXPECT_TRUE(form.doStop->isEnabled());
    EXPECT_FALSE(form.AlgorithmListBox->isEnabled());
    QTest::keyClick(&form, Qt::Key_A); // nothing while recording
    EXPECT_FALSE(form.GetEngine().IsAutoRecording());
    QTest::keyClick(&form, Qt::Key_R);
    EXPECT_FALSE(form.GetEngine().IsRecording());
    ASSERT_TRUE(form.GetNotes());
    EXPECT_EQ(form.GetNotes()->GetNoteCount(), 0u);
    EXPECT_TRUE(form.AlgorithmListBox->isEnabled());

    // An auto record waits for its first note; Stop finishes an empty recording.
    QTest::keyClick(&form, Qt::Key_A);
    EXPECT_TRUE(form.GetEngine().IsAutoRecording());
    EXPECT_FALSE(form.doAutoRecord->isEnabled());
    form.doStop->trigger();
    EXPECT_EQ(form.GetNotes()->GetNoteCount(), 0u);

    form.DoneBtn->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.GetEngine().IsRunning());
    EXPECT_FALSE(form.GetEngine().IsMidiOutStarted());
}

// The window plays its notes through the built-in synthesizer while it is open; closing it gives the device back, so
// that the synthesizer's sound output stops with its last user. Opened again, it takes the device again.
TEST(FormRealTime, ClosingTheWindowLetsTheSynthesizersOutputGo)
{
    const std::string before = std::getenv("ZARN_SYNTH_AUDIO") ? std::getenv("ZARN_SYNTH_AUDIO") : "";
    setenv("ZARN_SYNTH_AUDIO", "none", 1);
    TVirtualWaveScope wave;
    (*wave).InputFrameLimit = 0;
    const std::shared_ptr<TSynth> synth = GetSharedSynth();
    const int users = synth->GetAudioUsers();
    TFormRealTime form;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        form.show();
        ASSERT_TRUE(form.GetEngine().IsMidiOutStarted());
        EXPECT_EQ(synth->GetAudioUsers(), users + 1);
        form.DoneBtn->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(synth->GetAudioUsers(), users);
    }
    setenv("ZARN_SYNTH_AUDIO", before.c_str(), 1);
}

// The synthesizer's output goes away while the window plays its notes (its sound server stopped) and the input goes on:
// one box says so, "Play MIDI notes" goes off and recognition goes on. Checked again while no server runs, a box says
// that the device cannot be reached; once one runs, checking it makes the output anew, and it plays.
TEST(FormRealTime, AMidiOutputThatLosesItsServerSaysSoAndStartsAnew)
{
    TScriptedMessageBoxes boxes;
    TTestSynthOutputs outputs;
    TVirtualWaveScope wave;
    (*wave).InputFrameLimit = 0;
    const std::shared_ptr<TSynth> synth = GetSharedSynth();
    const int users = synth->GetAudioUsers();
    TFormRealTime form;
    form.show();
    ASSERT_TRUE(form.GetEngine().IsMidiOutStarted());
    ASSERT_TRUE(form.GetEngine().IsRunning());
    ASSERT_TRUE(outputs.RenderOnward());

    outputs.LoseAll();
    form.Timer1Timer();
    form.Timer1Timer();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Real Time Converter");
    EXPECT_EQ(boxes.Shown[0].Text,
              "The MIDI output device was lost: the sound server stopped or the device was removed.");
    EXPECT_FALSE(form.CheckBoxMidiOut->isChecked());
    EXPECT_TRUE(form.GetEngine().IsRunning());

    outputs.Unreachable = true;
    form.CheckBoxMidiOut->click();
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[1].Text,
              "The MIDI output device cannot be reached: its sound server does not run or the device is not there.");
    EXPECT_FALSE(form.CheckBoxMidiOut->isChecked());
    outputs.Unreachable = false;
    form.CheckBoxMidiOut->click();
    EXPECT_TRUE(form.CheckBoxMidiOut->isChecked());
    EXPECT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(outputs.Started(), 2);
    EXPECT_TRUE(outputs.RenderOnward());
    EXPECT_EQ(synth->GetAudioUsers(), users + 1);
    form.DoneBtn->click();
    EXPECT_EQ(synth->GetAudioUsers(), users);
    EXPECT_EQ(outputs.Running(), 0);
}

// The window opens with both options on while the sound server is held: its MIDI output and its input wait for the
// server within one answer bound together. The MIDI output's start is given up after the bound; the input's then takes
// a single look. Once the server answers, what was let go returns.
TEST(FormRealTime, OpeningWithAHeldServerWaitsOneBoundForBothDevices)
{
    THeldMidiOut midi;
    TVirtualWaveScope wave;
    TWaveBoundsScope bound(1000);
    TFormRealTime form;
    ASSERT_TRUE(form.CheckBoxMidiOut->isChecked());
    ASSERT_TRUE(form.CheckBoxWaveIn->isChecked());
    const unsigned waiting = GetWaveAccessesWaiting();
    const unsigned cutShort = GetServerWaitsCutShort();
    (*wave).Hold();
    form.show();
    EXPECT_EQ(GetServerWaitsCutShort(), cutShort + 1);
    EXPECT_FALSE(form.GetEngine().IsMidiOutStarted());
    EXPECT_FALSE(form.GetEngine().IsRunning());
    EXPECT_FALSE(form.CheckBoxMidiOut->isChecked());
    EXPECT_FALSE(form.CheckBoxWaveIn->isChecked());
    (*wave).Answer();
    midi.Answer();
    EXPECT_TRUE(ProcessEventsUntil([&] { return GetWaveAccessesWaiting() == waiting; }));
    form.DoneBtn->click();
}

// The window opens by its command with both options on while the sound server is held: the road from the command to
// the shown window (the input device's lookup, then the MIDI output's and the input's starts) waits one bound: once the
// lookup was given up, the MIDI output's start takes a single look. The window shows both options off, but keeps what
// the user chose: once the server answers, the next opening starts both.
TEST(FormRealTime, OpeningByItsCommandWithAHeldServerWaitsOneBoundAndKeepsTheOptions)
{
    TServerWaitWatch watch;
    TScriptedMessageBoxes boxes;
    THeldMidiOut midi;
    TVirtualWaveScope wave;
    TWaveBoundsScope bound(300);
    TRealTimePlugin& plugin = GetRealTimePlugin();
    std::unique_ptr<TFormRealTime> form = std::make_unique<TFormRealTime>();
    plugin.Attach(form.get());
    plugin.GetRealTimeState() = TRealTimeState{};
    const unsigned waiting = GetWaveAccessesWaiting();
    const unsigned cutShort = GetServerWaitsCutShort();
    (*wave).Hold();
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "answering");
        bool recognising = !held;
        bool playing = !held;
        unsigned cut = 0;
        WhenModal("FormRealTime", [&] {
            TFormRealTime& window = *plugin.GetForm();
            cut = GetServerWaitsCutShort() - cutShort;
            recognising = window.GetEngine().IsRunning() && window.CheckBoxWaveIn->isChecked();
            playing = window.GetEngine().IsMidiOutStarted() && window.CheckBoxMidiOut->isChecked();
            window.CancelBtn->click();
        });
        StartRealTimeRecognition({});
        EXPECT_EQ(recognising, !held);
        EXPECT_EQ(playing, !held);
        EXPECT_EQ(cut, 1u);
        EXPECT_TRUE(plugin.GetRealTimeState().RecognizeNow);
        EXPECT_TRUE(plugin.GetRealTimeState().PlayMidi);
        (*wave).Answer();
        midi.Answer();
        EXPECT_TRUE(ProcessEventsUntil([&] { return GetWaveAccessesWaiting() == waiting; }));
    }
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST(FormRealTime, RecordingAWaveOpensARealTimeMidiDocument)
{
    TScriptedMessageBoxes boxes;
    TMidiTestEnvironment midi;
    TVirtualWaveScope wave;
    const auto samples = ThroughWaveFile(TwoNotes(22050), 44100);
    (*wave).Generator = [&](std::uint64_t frame, unsigned) { return frame < samples.size() ? samples[frame] : 0; };
    (*wave).InputFrameLimit = 0; // nothing is played before Record

    TRealTimePlugin& plugin = GetRealTimePlugin();
    std::unique_ptr<TFormRealTime> form = std::make_unique<TFormRealTime>();
    plugin.Attach(form.get());
    plugin.GetRealTimeState() = TRealTimeState{};
    plugin.GetRealTimeState().Algorithm = "Monophonic - Correlators";

    bool recorded = false;
    WhenModal("FormRealTime", [&] {
        TFormRealTime& window = *plugin.GetForm();
        window.doRecord->trigger();
        (*wave).InputFrameLimit = samples.size();
        recorded = WaitForRecorderClock(window.GetEngine(), static_cast<int64_t>(samples.size()) - 441);
        window.DoneBtn->click();
    });
    TPtr<TMidData> opened;
    StartRealTimeRecognition([&](const TPtr<TMidData>& document) { opened = document; });

    ASSERT_TRUE(recorded);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->Name, "RealTime");
    TNoteArray notes;
    opened->Notes->GetAllNotes(notes);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]->GetPitch(), 45);
    EXPECT_EQ(notes[1]->GetPitch(), 48);
    EXPECT_NEAR(notes[0]->GetDuration(), 0.5 * 22050, 0.06 * 22050);
    EXPECT_TRUE(boxes.Shown.empty());
    // The window's values went back into the state.
    EXPECT_EQ(plugin.GetRealTimeState().Algorithm, "Monophonic - Correlators");

    // Done without a recording opens nothing.
    WhenModal("FormRealTime", [&] { plugin.GetForm()->DoneBtn->click(); });
    opened = TPtr<TMidData>();
    StartRealTimeRecognition([&](const TPtr<TMidData>& document) { opened = document; });
    EXPECT_FALSE(opened);
    plugin.Attach(nullptr);
}

TEST(FormRealTime, SettingsOkKeepsTheWindowsCurrentValues)
{
    TMidiTestEnvironment midi;
    TVirtualWaveScope wave;
    (*wave).InputFrameLimit = 0;
    TRealTimePlugin& plugin = GetRealTimePlugin();
    auto form = std::make_unique<TFormRealTime>();
    plugin.Attach(form.get());
    plugin.GetRealTimeState() = TRealTimeState{};
    plugin.StateToDialog();

    // The user moves a slider and picks another algorithm, then confirms the recognition settings.
    form->TrackBarRelGate2->setValue(100);
    form->AlgorithmListBox->setCurrentRow(2);
    WhenModal("TSettings", [] {
        auto* settings = qobject_cast<TSettings*>(QApplication::activeModalWidget());
        ASSERT_NE(settings, nullptr);
        settings->OKBtn->click();
    });
    form->doSettingsExecute();
    EXPECT_EQ(form->SelectedRow(), 2);
    EXPECT_EQ(form->TrackBarRelGate2->value(), 100);
    EXPECT_EQ(form->GetEngine().GetDetectorType(), TRealTimeZarn::DetectorSensors);
    EXPECT_EQ(plugin.GetRealTimeState().HarmFilter, 100);
    plugin.Attach(nullptr);
}

TEST(FormRealTime, Screenshot)
{
    const char* folder = std::getenv("ZARN_SHOTS");
    if (!folder)
        GTEST_SKIP() << "ZARN_SHOTS not set";
    TMidiTestEnvironment midi;
    TVirtualWaveScope wave;
    const auto samples = ThroughWaveFile(TwoNotes(22050), 22050);
    (*wave).Generator = [&](std::uint64_t frame, unsigned) { return samples[frame % samples.size()]; };
    (*wave).InputFrameLimit = 0;
    TFormRealTime form;
    form.show();
    form.doRecord->trigger();
    for (int tick = 0; tick < 120; ++tick) {
        (*wave).InputFrameLimit = (tick + 1) * 22050 / 40;
        (*wave).WaitForFrames((tick + 1) * 22050 / 40, 1000);
        QTest::qWait(5);
        form.Timer1Timer();
    }
    form.grab().save(QString::fromLocal8Bit(folder) + "/realtime.png");
    form.ExpandBtn->click();
    QApplication::processEvents();
    form.grab().save(QString::fromLocal8Bit(folder) + "/realtime-narrow.png");
    form.reject();
}

// The window's keys (R, A) reach it whichever control has the focus, with its toolbar shown or
// hidden (it cannot float); no key belongs to two of its actions.
TEST(FormRealTime, RecordKeysReachTheWindowWhicheverControlHasTheFocus)
{
    using namespace zarn::test;
    TMidiTestEnvironment midi;
    TVirtualWaveScope wave;
    (*wave).InputFrameLimit = 0;
    TFormRealTime form;
    form.show();
    ASSERT_TRUE(form.GetEngine().IsRunning());
    EXPECT_TRUE(SharedKeys(form.findChildren<QAction*>()).empty());
    EXPECT_TRUE(PutToolBars(&form, TBarState::Floating).isEmpty());
    struct TKey {
        QWidget* Target;
        Qt::KeyboardModifiers Modifiers;
    } keys[] = {{form.AlgorithmListBox, Qt::NoModifier},
                {form.AlgorithmListBox, Qt::ShiftModifier},
                {form.TrackBarAbsGate, Qt::ShiftModifier},
                {form.CheckBoxMidiOut, Qt::NoModifier}};
    for (const TBarState state : {TBarState::Docked, TBarState::Hidden}) {
        const QList<QToolBar*> changed = PutToolBars(&form, state);
        EXPECT_EQ(changed.isEmpty(), state == TBarState::Docked);
        for (const TKey& k : keys) {
            SCOPED_TRACE(std::string(BarStateName(state)) + " " + k.Target->metaObject()->className());
            const int row = form.SelectedRow();
            QTest::keyClick(k.Target, Qt::Key_R, k.Modifiers);
            EXPECT_TRUE(form.GetEngine().IsRecording());
            QTest::keyClick(k.Target, Qt::Key_R, k.Modifiers);
            EXPECT_FALSE(form.GetEngine().IsRecording());
            QTest::keyClick(k.Target, Qt::Key_A, k.Modifiers);
            EXPECT_TRUE(form.GetEngine().IsAutoRecording());
            form.doStop->trigger();
            EXPECT_EQ(form.SelectedRow(), row); // the list did not take the letter
        }
        PutToolBarsBack(changed);
    }
    // Other keys still reach the controls.
    form.AlgorithmListBox->setCurrentRow(0);
    QTest::keyClick(form.AlgorithmListBox, Qt::Key_Down);
    EXPECT_EQ(form.SelectedRow(), 1);
    QTest::keyClick(form.AlgorithmListBox, Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(form.GetEngine().IsRecording());
    form.DoneBtn->click();
}

// The window has no default button: Return where the keyboard is as it opens presses none of its
// buttons (not the picture's "<<").
TEST(FormRealTime, ReturnPressesNoButton)
{
    TMidiTestEnvironment midi;
    TVirtualWaveScope wave;
    (*wave).InputFrameLimit = 0;
    TFormRealTime form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    std::vector<std::string> pressed;
    for (QPushButton* button : form.findChildren<QPushButton*>())
        QObject::connect(button, &QPushButton::clicked, &form,
                         [&pressed, button] { pressed.push_back(button->objectName().toStdString()); });
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->window(), &form);
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_EQ(pressed, std::vector<std::string>{});
    EXPECT_TRUE(form.isVisible());
    form.DoneBtn->click();
}

TEST(FormRealTime, WaveDeviceFailuresLeaveTheRunningStateWithABox)
{
    TBoxesOverTheMeter boxes;
    TMidiTestEnvironment midi;
    TVirtualWaveScope wave;
    (*wave).Inputs = 2;
    TFormRealTime form;
    boxes.Form = &form;
    form.show();
    ASSERT_TRUE(form.GetEngine().IsRunning());

    // The options name another device that cannot capture.
    const std::string before = GetGenData()->WaveInDevice;
    GetGenData()->WaveInDevice = "Virtual Input 2";
    (*wave).AcceptInput = [](const TPcmFormat&) { return false; };
    TRealTimeState state;
    form.DialogToState(state);
    form.StateToDialog(state);
    GetGenData()->WaveInDevice = before;
    (*wave).AcceptInput = nullptr;
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Changing WAVE Input device");
    EXPECT_FALSE(boxes.Shown[0].Text.empty());
    EXPECT_FALSE(form.GetEngine().IsRunning());
    EXPECT_FALSE(form.CheckBoxWaveIn->isChecked());

    // The device fails during a recording: recognition ends, the recording is kept.
    form.CheckBoxWaveIn->click();
    ASSERT_TRUE(form.GetEngine().IsRunning());
    form.doRecord->trigger();
    ASSERT_TRUE(form.GetEngine().IsRecording());
    (*wave).InputFails = true;
    EXPECT_TRUE(ProcessEventsUntil([&] { return !form.GetEngine().IsRunning(); }));
    // The window goes on for half a second (twenty ticks of its timer): one failure, one box.
    int ticks = 0;
    QObject::connect(form.Timer1, &QTimer::timeout, &form, [&ticks] { ++ticks; });
    EXPECT_TRUE(ProcessEventsUntil([&] { return ticks >= 20; }));
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[1].Caption, "Real Time Converter");
    EXPECT_EQ(boxes.Shown[1].Text,
              "The wave input device was lost: the sound server stopped or the device was removed.");
    EXPECT_FALSE(form.CheckBoxWaveIn->isChecked());
    EXPECT_FALSE(form.GetEngine().IsRecording());
    EXPECT_TRUE(form.GetNotes());
    EXPECT_TRUE(form.doRecord->isEnabled());

    // A later start captures afresh: its failure is a new one, with a box of its own. A sound server that goes
    // away (a warning, then its old buffer again at once) ends it the same way, its stream stops and the level
    // falls to nothing.
    (*wave).InputFails = false;
    ASSERT_EQ(form.GetEngine().GetWaveRecorder().IsRunning(), false); // no device thread reads the generator
    (*wave).Generator = [](std::uint64_t frame, unsigned) {
        return static_cast<int>(8000 * std::sin(static_cast<double>(frame) * 0.0627));
    };
    form.CheckBoxWaveIn->click();
    ASSERT_TRUE(form.GetEngine().IsRunning());
    EXPECT_FALSE(form.GetEngine().HasCaptureFailed());
    form.doRecord->trigger();
    ASSERT_TRUE(form.GetEngine().IsRecording());
    ASSERT_TRUE(ProcessEventsUntil([&] { return form.LeftPBar->value() > 0; }));
    (*wave).ServerLost = true;
    EXPECT_TRUE(ProcessEventsUntil([&] { return !form.GetEngine().IsRunning(); }));
    EXPECT_TRUE((*wave).WaitForStoppedStreams(1, 5000));
    ASSERT_EQ(boxes.Shown.size(), 3u);
    EXPECT_EQ(boxes.Shown[2].Text,
              "The wave input device was lost: the sound server stopped or the device was removed.");
    EXPECT_EQ(boxes.Levels[2], 0) << "the meter stood at its last level behind the box";
    EXPECT_FALSE(form.CheckBoxWaveIn->isChecked());
    EXPECT_FALSE(form.GetEngine().IsRecording());
    // The time shows what was captured, nothing of the old buffer handed over again.
    const std::uint64_t captured = (*wave).FramesGenerated();
    EXPECT_LE(form.GetEngine().GetRecordingTime(), captured);
    ticks = 0;
    EXPECT_TRUE(ProcessEventsUntil([&] { return ticks >= 3; }));
    EXPECT_EQ(form.LeftPBar->value(), 0);
    // While the server is away a start says that the device cannot be reached.
    form.CheckBoxWaveIn->click();
    EXPECT_FALSE(form.GetEngine().IsRunning());
    EXPECT_FALSE(form.CheckBoxWaveIn->isChecked());
    ASSERT_EQ(boxes.Shown.size(), 4u);
    EXPECT_EQ(boxes.Shown[3].Caption, "Real Time Converter");
    EXPECT_EQ(boxes.Shown[3].Text,
              "The wave input device cannot be reached: its sound server does not run or the device is not there.");
    // The server is back: the next start works.
    (*wave).ServerLost = false;
    form.CheckBoxWaveIn->click();
    EXPECT_TRUE(form.GetEngine().IsRunning());
    form.DoneBtn->click();
}

TEST(FormRealTime, ControlsChangeTheDetectorWhileItRecognises)
{
    // Under ThreadSanitizer this shows that no setting is written beside the capture thread.
    TMidiTestEnvironment midi;
    TVirtualWaveScope wave;
    (*wave).Generator = [](std::uint64_t frame, unsigned) {
        return static_cast<int>(8000 * std::sin(static_cast<double>(frame) * 0.0627));
    };
    TFormRealTime form;
    GetRealTimePlugin().Attach(&form);
    form.show();
    ASSERT_TRUE(form.GetEngine().IsRunning());
    for (int i = 0; i < 6; ++i) {
        form.AlgorithmListBox->setCurrentRow(i % 2 == 0 ? 2 : 0); // both rows use the sensors
        form.TrackBarAbsGate->setValue(240 - i * 20);
        form.TrackBarRelGate1->setValue(i * 30);
        form.TrackBarRelGate2->setValue(200 - i * 30);
        GetRealTimePlugin().OnGainChanged(i * 10, 500);
        form.SetBandGain(i * 10 + 1, 700);
        const std::uint64_t seen = (*wave).FramesGenerated();
        ASSERT_TRUE((*wave).WaitForFrames(seen + 441, 5000));
        QCoreApplication::processEvents();
    }
    form.DoneBtn->click();
    GetRealTimePlugin().Attach(nullptr);
    TAdvancedSensorsIface* s = form.GetEngine().GetSensors();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->GetMonophonic());
    EXPECT_FLOAT_EQ(s->GetLevelFloor(), -140 / 6.0f);
    EXPECT_FLOAT_EQ(s->GetBandGains()[50], 0.5f);
    EXPECT_FLOAT_EQ(s->GetBandGains()[51], 0.7f);
}
