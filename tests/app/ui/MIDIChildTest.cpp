// The MIDI document window: opening and the slider, playing through the shared notes player on the
// manual clock, the player's messages, Sync Play with a fake audio window, the document commands
// with fake dialogs, the properties dialog, saving and opening MIDI files from the main window.
#include "app/ui/MIDIChild.h"
#include "app/ui/MidiPropertyForm.h"
#include "app/ui/MidiWindowServices.h"
#include "app/ui/NoteEditorChild.h"
#include "app/ui/ProgramWiring.h"
#include "audio/NotesPlayer.h"
#include "editor/model/NEData.h"
#include "foundation/Msgs.h"
#include "model/MidiFile.h"
#include "model/ZarnState.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/audio/MidiTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/GermanMessages.h"
#include "tests/support/IndependentMidiReader.h"
#include "tests/support/ModalGuard.h"
#include "tests/support/WindowSystem.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <filesystem>
#include <functional>

namespace {

using namespace zarn::test;

// Notes from 0 to `samples` (22050 per second) with two programmes on channel 1 and a drum note.
TPtr<TMidData> NewMidiData(uint32_t samples = 22050)
{
    auto data = TPtr<TMidData>::New();
    data->Name = "Song";
    data->Notes->AddNote(0, samples / 2, 40, 0, 3, 1, 1);
    data->Notes->AddNote(samples / 2, samples, 75, 0, 3, 1, 1);
    data->Notes->AddNote(0, samples / 4, 20, 0, 0, 1, 10);
    return data;
}

// A stand-in for the audio window: records what the MIDI window asks of it and, like the real one,
// tells its listener when it stops and keeps it until it is taken back.
struct FakeAudioWindow {
    TDummyWindow* Window = nullptr;
    IWaveWindowListener* Listener = nullptr;
    std::vector<std::string> Calls;

    void Install(TMidiWindowServices& services)
    {
        services.OpenSourceWaveWindow = [this](const TPtr<TGSData>& data, bool keepFront) -> TMDIChild* {
            Calls.push_back(std::string("open ") + (data ? "source" : "none") + (keepFront ? " front" : ""));
            return data ? Window : nullptr;
        };
        services.SelectWaveRangeAndPause = [this](TMDIChild*, int begin, int end) {
            Calls.push_back("select " + std::to_string(begin) + " " + std::to_string(end));
        };
        services.PlayWaveWindow = [this](TMDIChild*, IWaveWindowListener* listener) {
            Calls.push_back("play");
            Listener = listener;
        };
        services.StopWaveWindow = [this](TMDIChild*) {
            Calls.push_back("stop");
            if (Listener)
                Listener->OnWaveStopped();
        };
        services.DetachWaveWindowListener = [this](IWaveWindowListener* listener) {
            if (Listener == listener)
                Listener = nullptr;
        };
    }
};

class MidiWindow : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        GetGenData()->StartupWizard = false;
        GetMidiWindowServices() = TMidiWindowServices();
        Start();
    }
    void TearDown() override
    {
        GetMidiWindowServices() = TMidiWindowServices();
        ShellTest::TearDown();
    }
    TMIDIChild* Open(TPtr<TMidData> data)
    {
        TMIDIChild* window = OpenMidiDocument(data);
        Settle();
        return window;
    }
    void Advance(unsigned ms)
    {
        env.Clock.Service.Advance(ms);
        Deliver();
    }
    static QString Position(TMIDIChild* window) { return window->StatusPanel2->text(); }
    // Saves the window's notes as the next of the saved files (saved0.mid, saved1.mid, …), adds its
    // path to them and closes the window; false when the save failed.
    bool SaveAndClose(TMIDIChild* window, std::vector<std::string>& saved)
    {
        saved.push_back(files.file("saved" + std::to_string(saved.size()) + ".mid"));
        const bool written = window->SaveToFile(saved.back());
        window->close();
        Settle();
        return written;
    }

    TMidiTestEnvironment env;
    TempDir files;
};

TEST_F(MidiWindow, OpensWithTheSliderScaledToTheLengthAndRefusesShortFiles)
{
    auto shortData = NewMidiData(2204); // 99 ms
    EXPECT_EQ(FailureText([&] { CreateMidiWindow(shortData); }), "MIDI file too short");
    EXPECT_EQ(shortData->Window, nullptr);
    EXPECT_TRUE(GetZarnState()->GetList().empty());

    TMIDIChild* window = Open(NewMidiData(2205));
    EXPECT_EQ(window->GetLengthMs(), 100);
    EXPECT_EQ(window->TrackBar1->maximum(), 2);
    EXPECT_EQ(window->TrackBar1->tickInterval(), 20);
    EXPECT_EQ(Position(window), "00:00:00.000");
    EXPECT_TRUE(window->doPlay->isEnabled());
    EXPECT_FALSE(window->doStop->isEnabled());
    EXPECT_FALSE(window->doOpenSource->isEnabled());
    EXPECT_FALSE(window->doShowFeatures->isEnabled()); // no analysis dialog installed
    EXPECT_FALSE(window->doEditMidi->isEnabled());
    EXPECT_EQ(window->SaveDlg.Title, "Save MIDI File");
    EXPECT_TRUE(MissingCaptionTargets(window, GetMIDIChildCaptions()).empty());

    // A second window on the same document is refused with an exception whose text can be shown.
    std::string refused;
    try {
        CreateMidiWindow(window->GetMidData());
    } catch (const std::runtime_error& error) {
        refused = error.what();
    }
    EXPECT_EQ(refused, "Window is already opened on this data.");

    // The user moves the slider: the position follows it.
    TMIDIChild* longWindow = Open(NewMidiData(882000));
    EXPECT_EQ(longWindow->TrackBar1->tickInterval(), 200);
    longWindow->TrackBar1->setValue(400);
    EXPECT_EQ(longWindow->GetPositionMs(), 20000);
    EXPECT_EQ(Position(longWindow), "00:00:20.000");
    EXPECT_EQ(longWindow->GetPlayManager()->GetPosition(), 441000);
}

TEST_F(MidiWindow, PlaysPausesAndStopsThroughTheSharedPlayer)
{
    TMIDIChild* window = Open(NewMidiData());
    IPlayWindowManager* manager = window->GetPlayManager();
    window->PlayMidi(false);
    EXPECT_TRUE(window->IsPlayingNow());
    EXPECT_TRUE(GetZarnMidiOut().IsOwner(window->GetWindowRef()));
    EXPECT_FALSE(window->doPlay->isEnabled());
    EXPECT_TRUE(window->doPause->isEnabled());
    EXPECT_FALSE(window->doTranspose->isEnabled()); // not while playing
    Advance(300);
    window->PlayPosTimerTimer();
    EXPECT_EQ(window->GetPositionMs(), 300);
    EXPECT_EQ(Position(window), "00:00:00.300");

    // Space pauses while playing, and resumes from the paused state.
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(window->IsPaused());
    EXPECT_TRUE(manager->IsPlaying());
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(window->IsPlayingNow());

    // The end of playback rewinds to 0 and gives the player up.
    Advance(2000);
    EXPECT_FALSE(window->IsPlayingNow());
    EXPECT_FALSE(window->IsPaused());
    EXPECT_EQ(window->GetPositionMs(), 0);
    EXPECT_FALSE(GetZarnMidiOut().IsOwner(window->GetWindowRef()));
    EXPECT_TRUE(window->doTranspose->isEnabled());
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(MidiWindow, AnotherWindowTakingThePlayerLeavesThePositionAndTheEndMessageRewinds)
{
    TMIDIChild* first = Open(NewMidiData());
    TMIDIChild* second = Open(NewMidiData());
    first->SetPosition(400);
    first->PlayMidi(false);
    Advance(100);
    first->PlayPosTimerTimer();
    second->PlayMidi(false); // takes the player: the first window gets 2027
    Deliver();
    EXPECT_FALSE(first->IsPlayingNow());
    EXPECT_FALSE(first->IsPaused());
    EXPECT_EQ(first->GetPositionMs(), 500);
    EXPECT_TRUE(second->IsPlayingNow());
    EXPECT_TRUE(GetZarnMidiOut().IsOwner(second->GetWindowRef()));

    // 33772 is ignored; 33770 rewinds.
    second->OnPlayerMessage(33772);
    EXPECT_TRUE(second->IsPlayingNow());
    second->SetPosition(700);
    second->OnPlayerMessage(ZM_PLAY_END);
    EXPECT_EQ(second->GetPositionMs(), 0);
    EXPECT_FALSE(second->IsPlayingNow());
}

TEST_F(MidiWindow, SyncPlayAndTheAudioWindowStopEachOther)
{
    FakeAudioWindow audio;
    audio.Window = OpenDummy("Take", WINDATA_AUDIO);
    audio.Install(GetMidiWindowServices());
    auto data = NewMidiData();
    TGSData::Create(MakeHSpectralMatrix(), nullptr, "", 2000, 24050, data->GSData);
    TMIDIChild* window = Open(data);
    EXPECT_TRUE(window->doOpenSource->isEnabled());

    window->PlaySyncSafe();
    EXPECT_EQ(audio.Calls, (std::vector<std::string>{"open source front", "select 2000 24050", "play"}));
    EXPECT_TRUE(window->IsSync());
    EXPECT_TRUE(window->IsPlayingNow());
    EXPECT_EQ(audio.Listener, window->GetWaveWindowListener());

    // Stopping the MIDI window stops the audio window.
    window->Stop();
    EXPECT_EQ(audio.Calls.back(), "stop");
    EXPECT_FALSE(window->IsSync());
    EXPECT_FALSE(window->IsPlayingNow());
    EXPECT_FALSE(GetZarnMidiOut().IsOwner(window->GetWindowRef()));

    // The audio window stopping stops the MIDI window through the listener.
    audio.Calls.clear();
    window->GetPlayManager(); // play mode Sync through the play manager
    window->doPlayModeSync->trigger();
    window->GetPlayManager()->Play();
    ASSERT_TRUE(window->IsSync());
    audio.Listener->OnWaveStopped();
    EXPECT_FALSE(window->IsPlayingNow());
    EXPECT_FALSE(window->IsPaused());
    EXPECT_EQ(window->GetPositionMs(), 0);

    // A window that goes during Sync Play, or after it, takes its listener back from the audio
    // window, which keeps it after stopping.
    window->PlaySyncSafe();
    ASSERT_TRUE(audio.Listener);
    delete window;
    EXPECT_EQ(audio.Listener, nullptr);
    EXPECT_EQ(audio.Calls.back(), "stop");

    TMIDIChild* stopped = Open(data);
    stopped->PlaySyncSafe();
    stopped->Stop();
    ASSERT_EQ(audio.Listener, stopped->GetWaveWindowListener());
    delete stopped;
    EXPECT_EQ(audio.Listener, nullptr);
    EXPECT_TRUE(boxes.Shown.empty());
}

// The device goes away while the window plays (its sound server stopped): playback ends where it was, in Sync Play
// the audio window's too, and a box says why; the next Play opens the device anew.
TEST_F(MidiWindow, PlaybackThatLosesItsDeviceEndsThereWithABox)
{
    FakeAudioWindow audio;
    audio.Window = OpenDummy("Take", WINDATA_AUDIO);
    audio.Install(GetMidiWindowServices());
    auto data = NewMidiData(22050 * 4);
    TGSData::Create(MakeHSpectralMatrix(), nullptr, "", 2000, 90200, data->GSData);
    TMIDIChild* window = Open(data);
    for (const bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "Sync Play" : "Play");
        boxes.Shown.clear();
        audio.Calls.clear();
        window->SetPosition(0);
        if (sync)
            window->PlaySyncSafe();
        else
            window->PlayMidi(false);
        ASSERT_TRUE(window->IsPlayingNow());
        Advance(300);
        env.Out.Lose(-1);
        Advance(0);
        EXPECT_FALSE(window->IsPlayingNow());
        EXPECT_FALSE(window->IsPaused());
        EXPECT_FALSE(window->IsSync());
        EXPECT_FALSE(GetZarnMidiOut().IsOwner(window->GetWindowRef()));
        if (!sync) {
            EXPECT_EQ(window->GetPositionMs(), 300);
        }
        EXPECT_EQ(audio.Calls.empty() ? "" : audio.Calls.back(), sync ? "stop" : "");
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Caption, "Error Playing MIDI");
        EXPECT_EQ(boxes.Shown[0].Text,
                  "The MIDI output device was lost: the sound server stopped or the device was removed.");
    }
    env.Out.Clear();
    window->PlayMidi(false);
    EXPECT_TRUE(window->IsPlayingNow());
    ASSERT_FALSE(env.Timeline().empty());
    EXPECT_EQ(env.Timeline().front().substr(env.Timeline().front().find(':')), ": open 0");
    window->Stop();
    EXPECT_EQ(boxes.Shown.size(), 1u);
}

TEST_F(MidiWindow, SyncPlayWithoutSourceReportsIt)
{
    FakeAudioWindow audio;
    audio.Install(GetMidiWindowServices());
    TMIDIChild* window = Open(NewMidiData());
    window->PlaySyncSafe();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error in Sync Playback");
    EXPECT_EQ(boxes.Shown[0].Text, "Cannot find corresponding Source File");
    EXPECT_FALSE(window->IsPlayingNow());
}

TEST_F(MidiWindow, TransposeAsksBeforeDeletingNotesAndMarksTheDocument)
{
    int shift = 0;
    GetMidiWindowServices().ExecuteTransposeDialog = [&](int& value) {
        EXPECT_EQ(value, 0);
        value = shift;
        return true;
    };
    auto data = NewMidiData();
    data->Saved = true;
    TMIDIChild* window = Open(data);

    shift = 0; // nothing to do
    window->doTranspose->trigger();
    EXPECT_TRUE(data->Saved);

    shift = 12; // pitch 75 would leave the range: the user declines
    boxes.Answer(mrNo);
    window->doTranspose->trigger();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Transpose");
    EXPECT_EQ(data->Notes->GetNoteCount(), 3u);
    EXPECT_TRUE(data->Saved);

    boxes.Answer(mrYes);
    window->doTranspose->trigger();
    EXPECT_EQ(data->Notes->GetNoteCount(), 2u);
    EXPECT_FALSE(data->Saved);

    shift = -5; // nothing leaves the range: no question
    window->doTranspose->trigger();
    EXPECT_EQ(boxes.Shown.size(), 2u);
    TNoteArray all;
    data->Notes->GetAllNotes(all);
    std::multiset<int> pitches;
    for (TNote* note : all)
        pitches.insert(note->GetPitch());
    EXPECT_EQ(pitches, (std::multiset<int>{20, 47})); // the drum note stays at 20
}

TEST_F(MidiWindow, SetInstrumentStartsAtTheCommonProgrammeAndWritesIt)
{
    std::vector<int> offered;
    int answer = 128;
    bool confirm = true;
    GetMidiWindowServices().ExecuteInstrumentDialog = [&](int& programme) {
        offered.push_back(programme);
        programme = answer;
        return confirm;
    };
    auto data = NewMidiData(); // programmes 3, 3 and 0 (drums)
    data->Saved = true;
    TMIDIChild* window = Open(data);
    window->doSetInstrument->trigger(); // mixed: "<Undefined>", and choosing it changes nothing
    EXPECT_EQ(offered.back(), 128);
    EXPECT_TRUE(data->Saved);

    answer = 33;
    window->doSetInstrument->trigger();
    EXPECT_EQ(CommonProgramme(*data->Notes), 33);
    EXPECT_FALSE(data->Saved);
    EXPECT_EQ(window->GetRememberedInstrument(), 33);

    confirm = false;
    window->doSetInstrument->trigger();
    EXPECT_EQ(offered.back(), 33);
    EXPECT_EQ(window->GetRememberedInstrument(), 33);

    // A document whose notes share one programme starts there.
    auto uniform = TPtr<TMidData>::New();
    uniform->Notes->AddNote(0, 22050, 30, 0, 5, 1, 1);
    TMIDIChild* other = Open(uniform);
    other->doSetInstrument->trigger();
    EXPECT_EQ(offered.back(), 5);
}

TEST_F(MidiWindow, AssociatesAudioAndRunsTheAnalysis)
{
    const std::string wav = files.file("take.wav");
    WriteFileBytes(wav, PcmWav(22050, 1, 16, std::vector<unsigned char>(44100)));
    std::vector<std::string> offered;
    std::string answer = wav;
    GetMidiWindowServices().BrowseOriginalAudioFile = [&](const std::string& path) {
        offered.push_back(path);
        return answer;
    };
    int analysed = 0;
    GetMidiWindowServices().ShowFeatures = [&](const TPtr<TFeatures>&, const TPtr<TNotes>&) {
        return ++analysed == 2; // the second run changes something
    };
    auto data = NewMidiData();
    data->Saved = true;
    TMIDIChild* window = Open(data);
    window->doShowFeatures->trigger();
    EXPECT_TRUE(data->Saved);
    window->doShowFeatures->trigger();
    EXPECT_FALSE(data->Saved);

    data->Saved = true;
    window->doAssociateWithSource->trigger();
    ASSERT_TRUE(data->GSData);
    EXPECT_EQ(data->GSData->AudioSource->FilePath, wav);
    EXPECT_EQ(data->GSData->From, 0);
    EXPECT_EQ(data->GSData->To, 22050);
    EXPECT_TRUE(data->GSData->Matrix);
    EXPECT_TRUE(data->Saved); // associating does not mark the document
    EXPECT_TRUE(window->doOpenSource->isEnabled());

    // The next association offers the current source; a file that is not audio is reported.
    answer = files.file("notes.txt");
    WriteFileText(answer, "text");
    window->doAssociateWithSource->trigger();
    EXPECT_EQ(offered, (std::vector<std::string>{"", wav}));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error opening Source File");
    EXPECT_NE(boxes.Shown[0].Text.find(" " + answer + " "), std::string::npos);
    EXPECT_EQ(data->GSData->AudioSource->FilePath, wav);

    // A pipe named as audio is refused at once and said to be one.
    zarn::test::TFifoGuard pipe(files.file("pipe.aif"));
    answer = pipe.Path();
    window->doAssociateWithSource->trigger();
    EXPECT_FALSE(pipe.Blocked());
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[1].Text,
              "This is not a regular file (a pipe, device or socket); it is not opened " + pipe.Path() + " ");
    EXPECT_EQ(data->GSData->AudioSource->FilePath, wav);
}

// Runs the properties dialog on the notes; `act` works the open dialog, then `button` ends it.
bool RunProperties(const TPtr<TNotes>& notes, std::function<void(TMidiPropertyForm&)> act, const char* button)
{
    QTimer::singleShot(0, [act, button] {
        TMidiPropertyForm& form = MidiPropertyForm();
        act(form);
        form.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    });
    return ExecuteMidiPropertiesDialog(notes, "Song");
}

TEST_F(MidiWindow, PropertiesDialogWritesBackWhatChanged)
{
    auto notes = TPtr<TNotes>::New();
    notes->Key = 1;
    notes->Bars.MetreDown = 8;
    std::string shownKey, shownDenominator, caption;
    EXPECT_FALSE(RunProperties(
        notes,
        [&](TMidiPropertyForm& form) {
            shownKey = form.SMidiKey->currentText().toStdString();
            shownDenominator = form.SMidiMeterD->currentText().toStdString();
            caption = form.windowTitle().toStdString();
        },
        "OKBtn"));
    EXPECT_EQ(shownKey, "1 sharp (G/Em)");
    EXPECT_EQ(shownDenominator, "8");
    EXPECT_EQ(caption, "Song properties");
    EXPECT_TRUE(MidiPropertyForm().Notes.IsEmpty());
    EXPECT_TRUE(MissingCaptionTargets(&MidiPropertyForm(), GetMidiPropertyFormCaptions()).empty());

    EXPECT_TRUE(RunProperties(
        notes, [](TMidiPropertyForm& form) { form.CopyrightEdit->setText("(c) 2026"); }, "OKBtn"));
    EXPECT_EQ(notes->Copyright, "(c) 2026");

    GetAlgData()->GetItem("MIDI.Tempo").SetValue(200);
    EXPECT_FALSE(RunProperties(
        notes,
        [](TMidiPropertyForm& form) {
            form.DefaultBtn->click();
            EXPECT_EQ(form.SMidiTempo->value(), 200);
        },
        "CancelBtn"));
    EXPECT_EQ(notes->Bars.Tempo, 120.0);

    // A key accepted in the analysis stays even when the dialog is cancelled.
    GetMidiWindowServices().ShowFeatures = [](const TPtr<TFeatures>& features, const TPtr<TNotes>& analysed) {
        EXPECT_TRUE(features.IsEmpty());
        analysed->Key = -3;
        return true;
    };
    std::string keyAfterAnalysis;
    EXPECT_TRUE(RunProperties(
        notes,
        [&](TMidiPropertyForm& form) {
            form.DetectBtn->click();
            keyAfterAnalysis = form.SMidiKey->currentText().toStdString();
        },
        "CancelBtn"));
    EXPECT_EQ(keyAfterAnalysis, "3 flats (Eb/Cm)");
    EXPECT_EQ(notes->Key, -3);
}

// Minimised and brought back by the window manager, the dialog is no new opening: what the user
// changed in it stays, and OK writes it.
TEST_F(MidiWindow, PropertiesDialogKeepsTheEditsWhenBroughtBackFromMinimised)
{
    auto notes = TPtr<TNotes>::New();
    std::string shown;
    EXPECT_TRUE(RunProperties(
        notes,
        [&](TMidiPropertyForm& form) {
            form.CopyrightEdit->setText("(c) 2026");
            WindowManagerMinimises(&form);
            WindowManagerRestores(&form);
            shown = form.CopyrightEdit->text().toStdString();
        },
        "OKBtn"));
    EXPECT_EQ(shown, "(c) 2026");
    EXPECT_EQ(notes->Copyright, "(c) 2026");
}

TEST_F(MidiWindow, PropertiesDialogOpensWhereItOpenedFirst)
{
    auto notes = TPtr<TNotes>::New();
    std::vector<QPoint> places;
    for (int opening = 0; opening < 3; ++opening)
        RunProperties(
            notes, [&](TMidiPropertyForm& form) { places.push_back(form.geometry().topLeft()); }, "CancelBtn");
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[1], places[0]);
    EXPECT_EQ(places[2], places[0]);
}

TEST_F(MidiWindow, PropertiesCommandDropsShortLeadingBarsWhenTheMetreChanged)
{
    auto data = NewMidiData();
    data->Notes->Bars.insert(TBar{});
    data->Saved = true;
    TMIDIChild* window = Open(data);
    QTimer::singleShot(0, [] {
        MidiPropertyForm().SMidiMeterU->setValue(3);
        MidiPropertyForm().OKBtn->click();
    });
    window->doProperty->trigger();
    EXPECT_EQ(data->Notes->Bars.MetreUp, 3u);
    EXPECT_TRUE(data->Notes->Bars.empty());
    EXPECT_FALSE(data->Saved);
}

// A 4/4 file (120 ticks per quarter) of sixteen quarter notes, one on each beat of four bars, that
// starts at the first tempo and changes to each later one at its tick.
std::string TempoFile(const std::string& path, const std::vector<TTempoEvent>& tempi)
{
    hmid file;
    file.tempo = tempi.front().microseconds;
    for (int i = 0; i < 16; ++i) {
        file.AddDelta(1, 0);
        file.AddNoteOn(1, static_cast<unsigned char>(60 + i % 12), 100, 1);
        file.AddDelta(1, 120);
        file.AddNoteOff(1, static_cast<unsigned char>(60 + i % 12), 1);
    }
    long tick = 0;
    for (std::size_t i = 1; i < tempi.size(); ++i) {
        file.AddDelta(0, static_cast<unsigned>(tempi[i].tick - tick));
        file.AddTempo(tempi[i].microseconds);
        tick = tempi[i].tick;
    }
    WriteFileBytes(path, file.GetBytes());
    return path;
}

TEST_F(MidiWindow, ANewMetreKeepsTheTempoShownAndEveryNoteInTime)
{
    const struct {
        const char* what;
        std::vector<TTempoEvent> tempi;
        int metreUp, denominatorEntry;
    } cases[] = {
        {"104 bpm, 3/4", {{0, 576923}}, 3, 2},
        {"120 then 60, 3/4", {{0, 500000}, {960, 1000000}}, 3, 2},
        {"120 then 60, 6/8", {{0, 500000}, {960, 1000000}}, 6, 3},
        {"120 then 60, 2/2", {{0, 500000}, {960, 1000000}}, 2, 1},
        {"60 then 25, 3/4", {{0, 1000000}, {240, 2400000}}, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = TempoFile(files.file("source.mid"), c.tempi);
        // What the file saves as when nothing changes: the tempi it has, as the writer puts them.
        const std::string plain = files.file("plain.mid");
        TMidData::LoadMidiFile(source)->SaveToFile(plain);
        const TTempoReport expected = ReadTempoWithIndependentReader(plain, files.file("tempo.py"));
        ASSERT_EQ(expected.Tempi.size(), c.tempi.size());

        TPtr<TMidData> data = TMidData::LoadMidiFile(source);
        const int shown = data->Notes->Bars.GetStoredTempo();
        TMIDIChild* window = Open(data);
        QTimer::singleShot(0, [&c] {
            MidiPropertyForm().SMidiMeterU->setValue(c.metreUp);
            MidiPropertyForm().SMidiMeterD->setCurrentIndex(c.denominatorEntry);
            MidiPropertyForm().OKBtn->click();
        });
        window->doProperty->trigger();
        // Each window keeps its file: a file of its own per case.
        const std::string saved = files.file("saved" + std::to_string(&c - cases) + ".mid");
        ASSERT_TRUE(window->SaveToFile(saved));

        // The tempi and where they change, up to the rounding of bar lines to whole samples.
        const TTempoReport report = ReadTempoWithIndependentReader(saved, files.file("tempo.py"));
        ASSERT_EQ(report.Tempi.size(), expected.Tempi.size());
        for (std::size_t i = 0; i < report.Tempi.size(); ++i) {
            EXPECT_EQ(report.Tempi[i].tick, expected.Tempi[i].tick) << i;
            EXPECT_NEAR(report.Tempi[i].microseconds, expected.Tempi[i].microseconds,
                        expected.Tempi[i].microseconds / 10000)
                << i;
        }
        const std::vector<TTimedNote> before = ReadWithIndependentReader(source, files.file("notes.py"));
        const std::vector<TTimedNote> after = ReadWithIndependentReader(saved, files.file("notes.py"));
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_NEAR(after[i].begin, before[i].begin, 0.002) << i;
            EXPECT_NEAR(after[i].end, before[i].end, 0.002) << i;
        }
        const TPtr<TMidData> reopened = TMidData::LoadMidiFile(saved);
        EXPECT_EQ(reopened->Notes->Bars.GetStoredTempo(), shown);
        EXPECT_EQ(reopened->Notes->Bars.MetreUp, uint32_t(c.metreUp));
        EXPECT_EQ(reopened->Notes->Bars.MetreDown, 1u << c.denominatorEntry);
    }
}

// A file as MIDI files come: 480 ticks per quarter, the tempo `microseconds`, the metre (4/4: nine
// and a half bars) and a quarter note on every quarter, 38 in all.
std::string QuarterNotesFile(const std::string& path, int microseconds, int metreUp = 4, int denominatorExponent = 2)
{
    hmid file;
    file.tempo = microseconds;
    file.division = 480;
    file.numerator = metreUp;
    file.denominatorExponent = denominatorExponent;
    for (int i = 0; i < 38; ++i) {
        file.AddDelta(1, 0);
        file.AddNoteOn(1, static_cast<unsigned char>(60 + i % 12), 100, 1);
        file.AddDelta(1, 480);
        file.AddNoteOff(1, static_cast<unsigned char>(60 + i % 12), 1);
    }
    WriteFileBytes(path, file.GetBytes());
    return path;
}

// Runs the window's MIDI properties, lets `edit` work the dialog and presses OK; a dialog that stays
// open after that is cancelled. True when it closed on OK.
bool EditProperties(TMIDIChild* window, std::function<void(TMidiPropertyForm&)> edit)
{
    bool closedOnOk = false;
    QTimer::singleShot(0, [&, arranged = ArrangeModal("TMidiPropertyForm")] {
        TMidiPropertyForm& form = MidiPropertyForm();
        edit(form);
        form.OKBtn->click();
        closedOnOk = !form.isVisible();
        if (!closedOnOk)
            form.CancelBtn->click();
    });
    window->doProperty->trigger();
    return closedOnOk;
}

// The same with the tempo (0: as shown) and the metre set.
bool SetTempoAndMetre(TMIDIChild* window, int tempo, int metreUp, int denominatorEntry)
{
    return EditProperties(window, [&](TMidiPropertyForm& form) {
        if (tempo > 0)
            form.SMidiTempo->setValue(tempo);
        form.SMidiMeterU->setValue(metreUp);
        form.SMidiMeterD->setCurrentIndex(denominatorEntry);
    });
}

TEST_F(MidiWindow, TheTempoAndMetreSetAreTheSavedFilesAndTheWindowShowsThemAfterReopening)
{
    // Files whose tempo is no whole number of samples per beat, read into bars at whole milliseconds.
    const struct {
        int microseconds, tempo;
    } sources[] = {{576923, 104}, {451127, 133}};
    const int tempi[] = {0, 30, 80, 97, 104, 133, 250}; // 0: left as shown
    const struct {
        int up, entry;
    } metres[] = {{4, 2}, {3, 2}, {5, 2}, {2, 1}, {6, 3}, {7, 3}, {9, 3}, {13, 3}, {1, 0}, {11, 4}};
    struct Case {
        std::string what, saved;
        int microseconds, tempo, up, entry;
    };
    std::vector<Case> cases;
    for (std::size_t s = 0; s < std::size(sources); ++s) {
        const auto& source = sources[s];
        const std::string sourcePath = QuarterNotesFile(files.file("source.mid"), source.microseconds);
        for (std::size_t t = 0; t < std::size(tempi); ++t) {
            const int set = tempi[t];
            const int tempo = set ? set : source.tempo;
            for (std::size_t m = 0; m < std::size(metres); ++m) {
                const auto& metre = metres[m];
                // Each source with every metre as shown; a tempo set, from one source or the other.
                // Bars of 10 s and more are left out: longer ones are refused, and bars of 10 s laid
                // from lines at whole milliseconds that a new tempo stretches may be a little longer
                // (tested below).
                if ((set && (t + m) % 2 != s) || metre.up * 24 >= (1 << metre.entry) * tempo)
                    continue;
                const Case c{std::to_string(source.tempo) + " bpm set to " + std::to_string(set) + ", metre " +
                                 std::to_string(metre.up) + "/" + std::to_string(1 << metre.entry),
                             files.file("saved" + std::to_string(cases.size()) + ".mid"),
                             set ? 60000000 / set : source.microseconds,
                             tempo,
                             metre.up,
                             metre.entry};
                SCOPED_TRACE(c.what);
                TPtr<TMidData> data = TMidData::LoadMidiFile(sourcePath);
                TMIDIChild* window = Open(data);
                ASSERT_TRUE(SetTempoAndMetre(window, set, metre.up, metre.entry));
                ASSERT_TRUE(window->SaveToFile(c.saved));
                window->close();
                Settle();
                cases.push_back(c);
            }
        }
    }
    // A new metre first, then a new tempo.
    {
        TPtr<TMidData> data = TMidData::LoadMidiFile(QuarterNotesFile(files.file("source.mid"), 576923));
        TMIDIChild* window = Open(data);
        ASSERT_TRUE(SetTempoAndMetre(window, 0, 5, 2));
        ASSERT_TRUE(SetTempoAndMetre(window, 80, 5, 2));
        cases.push_back({"104 bpm, metre 5/4, then tempo 80", files.file("metre-then-tempo.mid"), 750000, 80, 5, 2});
        ASSERT_TRUE(window->SaveToFile(cases.back().saved));
    }

    std::vector<std::string> paths;
    for (const Case& c : cases)
        paths.push_back(c.saved);
    const std::vector<TFileReading> readings = ReadFilesWithIndependentReader(paths, files.file("read.py"));
    ASSERT_EQ(readings.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        // The tempo set (or the file's own), rounded once, from the start and throughout.
        EXPECT_EQ(readings[k].Tempo.Tempi, (std::vector<TTempoEvent>{{0, c.microseconds}}));
        // Every note stays on its beat: note i on quarter i.
        const std::vector<TTimedNote>& notes = readings[k].Notes;
        ASSERT_EQ(notes.size(), 38u);
        for (std::size_t i = 0; i < notes.size(); ++i) {
            EXPECT_NEAR(notes[i].begin * 1e6 / c.microseconds, double(i), 0.01) << i;
            EXPECT_NEAR(notes[i].end * 1e6 / c.microseconds, double(i + 1), 0.01) << i;
        }
        const TMidiPropertyValues shown = ReadMidiProperties(*TMidData::LoadMidiFile(c.saved)->Notes);
        EXPECT_EQ(shown.Tempo, c.tempo);
        EXPECT_EQ(shown.MetreUp, c.up);
        EXPECT_EQ(shown.DenominatorEntry, c.entry);
    }
}

// Everything of a document that a refused change must leave: bars, tempo, metre and note times.
std::string DocumentState(const TNotes& notes)
{
    std::string state = std::to_string(notes.Bars.Tempo) + " " + std::to_string(notes.Bars.MetreUp) + "/" +
        std::to_string(notes.Bars.MetreDown) + " bars";
    for (const TBar& bar : notes.Bars) {
        state += " " + std::to_string(bar.Start);
        for (const int32_t beat : bar.Offbeats)
            state += "," + std::to_string(beat);
    }
    state += " notes";
    TNoteArray all;
    notes.GetAllNotes(all);
    for (const TNote* note : all)
        state += " " + std::to_string(note->GetBegin()) + "-" + std::to_string(note->GetEnd());
    return state;
}

TEST_F(MidiWindow, TheDialogSaysWhyATempoOrMetreCannotBeHeldAndKeepsTheDocument)
{
    // Three and a half hours at 250 bpm, a note on every bar: at 30 bpm it would last 29 h 10 min.
    auto longPiece = TPtr<TMidData>::New();
    longPiece->Name = "Long";
    longPiece->Notes->Bars.Tempo = 250;
    for (int32_t b = 0; b < 13125; ++b) {
        const int32_t start = b * 4 * 5292;
        TBar bar(start, start + 4 * 5292);
        bar.Offbeats = {start + 5292, start + 2 * 5292, start + 3 * 5292};
        longPiece->Notes->Bars.insert(bar);
        longPiece->Notes->AddNote(uint32_t(start), uint32_t(start + 5292), 40, 0, 0, 1, 1);
    }
    longPiece->Notes->Bars.Renumber();
    const struct {
        const char* what;
        TPtr<TMidData> data;
        int tempo, up, entry;
        std::string message;
    } cases[] = {
        // Bars a sample longer than 10 s.
        {"a hair under 30 bpm, 5/4", TMidData::LoadMidiFile(QuarterNotesFile(files.file("30.mid"), 2000010)), 0, 5, 2,
         "At this tempo a bar of 5/4 lasts 10.00005 s; bars may last at most 10 s."},
        {"60 bpm, 6/2", TMidData::LoadMidiFile(QuarterNotesFile(files.file("60.mid"), 1000000)), 0, 6, 1,
         "At this tempo a bar of 6/2 lasts 12.0 s; bars may last at most 10 s."},
        {"104 bpm to 30, 6/4", TMidData::LoadMidiFile(QuarterNotesFile(files.file("104.mid"), 576923)), 30, 6, 2,
         "At this tempo a bar of 6/4 lasts 12.0 s; bars may last at most 10 s."},
        {"3.5 h at 250 bpm to 30", longPiece, 30, 4, 2,
         "At this tempo notes would reach later than a file can hold (27 h 3 min)."},
        // 60 bpm, 25 bpm from the third quarter on: the first bar is short enough, the later ones
        // are not.
        {"60 then 25, 5/4", TMidData::LoadMidiFile(TempoFile(files.file("slow1.mid"), {{0, 1000000}, {240, 2400000}})),
         0, 5, 2, "The bar of 5/4 at 9.2 s would last 12.0 s; bars may last at most 10 s."},
        {"60 then 25, to 50",
         TMidData::LoadMidiFile(TempoFile(files.file("slow2.mid"), {{0, 1000000}, {240, 2400000}})), 50, 4, 2,
         "The bar of 4/4 at 6.8 s would last 11.5 s; bars may last at most 10 s."},
        {"60 then 25, to 57",
         TMidData::LoadMidiFile(TempoFile(files.file("slow3.mid"), {{0, 1000000}, {240, 2400000}})), 57, 4, 2,
         "The bar of 4/4 at 6.8 s would last 10.1 s; bars may last at most 10 s."},
        // 120 bpm, then bars of 10.4 s (which hold no beats): each spans four quarters of 2.6 s.
        {"120 then bars of 10.4 s, 5/4",
         TMidData::LoadMidiFile(TempoFile(files.file("slow4.mid"), {{0, 500000}, {480, 2600000}})), 0, 5, 2,
         "The bar of 5/4 at 4.6 s would last 13.0 s; bars may last at most 10 s."},
        {"120 then bars of 10.4 s, to 90 and 3/4",
         TMidData::LoadMidiFile(TempoFile(files.file("slow5.mid"), {{0, 500000}, {480, 2600000}})), 90, 3, 2,
         "The bar of 3/4 at 7.2 s would last 10.4 s; bars may last at most 10 s."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.data->Saved = true;
        const std::string before = DocumentState(*c.data->Notes);
        TMIDIChild* window = Open(c.data);
        boxes.Shown.clear();
        // The dialog stays open after OK, with the values it had.
        EXPECT_FALSE(SetTempoAndMetre(window, c.tempo, c.up, c.entry));
        EXPECT_EQ(boxes.Shown.size(), 1u);
        if (!boxes.Shown.empty()) {
            EXPECT_EQ(boxes.Shown[0].Text, c.message);
        }
        EXPECT_EQ(DocumentState(*c.data->Notes), before);
        EXPECT_TRUE(c.data->Saved);
        window->close();
        Settle();
    }
}

using TGerman = zarn::test::GermanMessages;

// The one dialog outlives a change of the message table (as the tests make it): its key list, like
// its captions, speaks the table's language of the moment it opens.
TEST_F(MidiWindow, TheKeyListSpeaksTheLanguageOfTheMomentTheDialogOpens)
{
    auto notes = TPtr<TNotes>::New();
    notes->Key = 1;
    const auto shownKey = [&] {
        std::string shown;
        RunProperties(
            notes, [&](TMidiPropertyForm& form) { shown = form.SMidiKey->currentText().toStdString(); }, "CancelBtn");
        return shown;
    };
    {
        TGerman german;
        EXPECT_EQ(shownKey(), "1 Kreuz (G/Em)");
    }
    EXPECT_EQ(shownKey(), "1 sharp (G/Em)");
}

TEST_F(MidiWindow, TheRefusalGivesItsNumbersInTheLanguagesDecimalSign)
{
    TGerman german;
    const struct {
        std::string source;
        int tempo, up;
        std::string message;
    } cases[] = {
        {QuarterNotesFile(files.file("30.mid"), 2000010), 0, 5,
         "Bei diesem Tempo dauert ein 5/4-Takt 10,00005 s; Takte dürfen höchstens 10 s dauern."},
        {TempoFile(files.file("slow.mid"), {{0, 1000000}, {240, 2400000}}), 50, 4,
         "Der 4/4-Takt bei 6,8 s würde 11,5 s dauern; Takte dürfen höchstens 10 s dauern."},
    };
    for (const auto& c : cases) {
        TMIDIChild* window = Open(TMidData::LoadMidiFile(c.source));
        boxes.Shown.clear();
        EXPECT_FALSE(SetTempoAndMetre(window, c.tempo, c.up, 2));
        EXPECT_EQ(boxes.Shown.size(), 1u);
        if (!boxes.Shown.empty()) {
            EXPECT_EQ(boxes.Shown[0].Text, c.message);
        }
        window->GetMidData()->Saved = true;
        window->close();
        Settle();
    }
}

// A piece at 60 bpm that slows to 25 from its third quarter on, retimed or laid in a new metre: the
// saved file holds the tempo set, with the slow passage as much slower, and every note on its beat.
TEST_F(MidiWindow, ATempoOrMetreThatKeepsEveryBarShortEnoughIsSavedAsSet)
{
    const std::string source = TempoFile(files.file("source.mid"), {{0, 1000000}, {240, 2400000}});
    const struct {
        int tempo, up, entry;
    } cases[] = {{0, 3, 2}, {70, 4, 2}, {58, 4, 2}, {70, 6, 3}};
    std::vector<std::string> saved;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tempo) + " " + std::to_string(c.up));
        TMIDIChild* window = Open(TMidData::LoadMidiFile(source));
        ASSERT_TRUE(SetTempoAndMetre(window, c.tempo, c.up, c.entry));
        ASSERT_TRUE(SaveAndClose(window, saved));
    }
    const std::vector<TFileReading> readings = ReadFilesWithIndependentReader(saved, files.file("read.py"));
    ASSERT_EQ(readings.size(), std::size(cases));
    for (std::size_t k = 0; k < readings.size(); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(std::to_string(c.tempo) + " " + std::to_string(c.up));
        const double tempo = c.tempo ? c.tempo : 60;
        // Quarter i starts at i beats of the tempo set for the first two, 2.4 beats each after them.
        const std::vector<TTimedNote>& notes = readings[k].Notes;
        ASSERT_EQ(notes.size(), 16u);
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const double quarters = i < 2 ? double(i) : 2 + (double(i) - 2) * 2.4;
            EXPECT_NEAR(notes[i].begin, quarters * 60 / tempo, 0.002) << i;
        }
        const TMidiPropertyValues shown = ReadMidiProperties(*TMidData::LoadMidiFile(saved[k])->Notes);
        EXPECT_EQ(shown.Tempo, int(tempo));
        EXPECT_EQ(shown.MetreUp, c.up);
        EXPECT_EQ(shown.DenominatorEntry, c.entry);
    }
}

// Slow files: a bar longer than 10 s holds no beats, yet spans the beats of its metre, and the
// slowest tempo a file holds is read at whole milliseconds. A tempo and metre whose bars all last
// 10 s at most are saved as set, and a tempo left as it is stays the file's, with every note on its
// beat.
TEST_F(MidiWindow, SlowFilesTakeTheMetreTheirBarsCanHoldAndKeepTheTempoSet)
{
    const std::string twenty = QuarterNotesFile(files.file("20.mid"), 3000000);
    const std::string slowest = QuarterNotesFile(files.file("slowest.mid"), 0xFFFFFF);
    const struct {
        const char* what;
        std::string source;
        bool copyrightOnly;
        int tempo, up, entry; // tempo 0: as shown
        std::vector<TTempoEvent> tempi;
        std::function<double(int)> quarterAt; // the time of quarter i in seconds
    } cases[] = {
        {"20 bpm to 2/4", twenty, false, 0, 2, 2, {{0, 3000000}}, [](int i) { return 3.0 * i; }},
        // Thirteen bars and one that reaches past the old bars at their pace.
        {"20 bpm to 3/4", twenty, false, 0, 3, 2, {{0, 3000000}}, [](int i) { return 3.0 * i; }},
        {"20 bpm to 60 and 3/4", twenty, false, 60, 3, 2, {{0, 1000000}}, [](int i) { return double(i); }},
        {"120 bpm, then bars of 10.4 s, to 3/4",
         TempoFile(files.file("10.4.mid"), {{0, 500000}, {480, 2600000}}),
         false,
         0,
         3,
         2,
         {{0, 500000}, {480, 2600000}},
         [](int i) { return i < 4 ? 0.5 * i : 2 + 2.6 * (i - 4); }},
        // Bars of exactly 10 s from the start, in a new metre or at a new tempo.
        {"120 bpm to 30 and 5/4",
         QuarterNotesFile(files.file("120.mid"), 500000),
         false,
         30,
         5,
         2,
         {{0, 2000000}},
         [](int i) { return 2.0 * i; }},
        {"4/4 at 2500000 us to 8/8",
         QuarterNotesFile(files.file("24.mid"), 2500000),
         false,
         0,
         8,
         3,
         {{0, 2500000}},
         [](int i) { return 2.5 * i; }},
        {"3/4 at 2500000 us to 4/4",
         QuarterNotesFile(files.file("24-3.mid"), 2500000, 3, 2),
         false,
         0,
         4,
         2,
         {{0, 2500000}},
         [](int i) { return 2.5 * i; }},
        // Bars of 9.99996 s, whose lines at whole milliseconds lie 10 s apart.
        {"3/4 at 2499990 us to 4/4",
         QuarterNotesFile(files.file("24-less.mid"), 2499990, 3, 2),
         false,
         0,
         4,
         2,
         {{0, 2499990}},
         [](int i) { return 2.49999 * i; }},
        {"the slowest tempo, a new copyright",
         slowest,
         true,
         0,
         4,
         2,
         {{0, 0xFFFFFF}},
         [](int i) { return 16.777215 * i; }},
        {"the slowest tempo to 60", slowest, false, 60, 4, 2, {{0, 1000000}}, [](int i) { return double(i); }},
    };
    std::vector<std::string> saved;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMIDIChild* window = Open(TMidData::LoadMidiFile(c.source));
        EXPECT_TRUE(
            c.copyrightOnly
                ? EditProperties(window, [](TMidiPropertyForm& form) { form.CopyrightEdit->setText("(c) 2026"); })
                : SetTempoAndMetre(window, c.tempo, c.up, c.entry));
        ASSERT_TRUE(SaveAndClose(window, saved));
    }
    const std::vector<TFileReading> readings = ReadFilesWithIndependentReader(saved, files.file("read.py"));
    ASSERT_EQ(readings.size(), std::size(cases));
    for (std::size_t k = 0; k < readings.size(); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.what);
        const TTempoReport& file = readings[k].Tempo;
        EXPECT_EQ(file.Tempi, c.tempi);
        EXPECT_EQ(file.Metres, (std::vector<TMetreEvent>{{0, c.up, 1 << c.entry}}));
        // Note i on quarter i: at tick 120 i and at its time.
        const std::vector<TTimedNote>& notes = readings[k].Notes;
        ASSERT_EQ(file.NoteTicks.size(), notes.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(file.NoteTicks[i], long(120 * i)) << i;
            EXPECT_NEAR(notes[i].begin, c.quarterAt(int(i)), 0.002) << i;
        }
        const TMidiPropertyValues shown = ReadMidiProperties(*TMidData::LoadMidiFile(saved[k])->Notes);
        EXPECT_EQ(shown.Tempo, 60000000 / c.tempi.front().microseconds);
        EXPECT_EQ(shown.MetreUp, c.up);
        EXPECT_EQ(shown.DenominatorEntry, c.entry);
    }
}

// Files whose tempo or metre the dialog cannot show (it shows them at the end of its ranges), and
// files with bars of 10 s and more, which a new key, mode or copyright leaves as they are.
TEST_F(MidiWindow, TheDialogWritesOnlyWhatTheUserChanged)
{
    const struct {
        const char* what;
        int microseconds, up, exponent;
    } sources[] = {
        {"300 bpm", 200000, 4, 2},
        {"20 bpm, bars of 12 s", 3000000, 4, 2},
        {"6/32", 500000, 6, 5},
        {"40/4", 200000, 40, 2},
        {"12/4 at 60, bars of 12 s", 1000000, 12, 2},
        {"24 bpm, bars of 10 s", 2500000, 4, 2},
    };
    std::vector<std::string> plain, saved;
    for (const auto& source : sources) {
        SCOPED_TRACE(source.what);
        const std::string path = QuarterNotesFile(files.file("source" + std::to_string(plain.size()) + ".mid"),
                                                  source.microseconds, source.up, source.exponent);
        plain.push_back(files.file("plain" + std::to_string(plain.size()) + ".mid"));
        TMidData::LoadMidiFile(path)->SaveToFile(plain.back());
        TPtr<TMidData> data = TMidData::LoadMidiFile(path);
        const std::string before = DocumentState(*data->Notes);
        TMIDIChild* window = Open(data);
        ASSERT_TRUE(EditProperties(window, [](TMidiPropertyForm& form) {
            form.CopyrightEdit->setText("(c) 2026");
            form.SMidiKey->setCurrentIndex(9);
            form.SMidiMinor->setChecked(true);
        }));
        EXPECT_EQ(DocumentState(*data->Notes), before);
        EXPECT_EQ(data->Notes->Copyright, "(c) 2026");
        EXPECT_EQ(data->Notes->Key, 2);
        EXPECT_TRUE(data->Notes->Minor);
        ASSERT_TRUE(SaveAndClose(window, saved));
    }
    // The saved files time their notes and reopen as the files saved unchanged do.
    std::vector<std::string> both = plain;
    both.insert(both.end(), saved.begin(), saved.end());
    const std::vector<TFileReading> readings = ReadFilesWithIndependentReader(both, files.file("read.py"));
    ASSERT_EQ(readings.size(), 2 * std::size(sources));
    for (std::size_t k = 0; k < std::size(sources); ++k) {
        SCOPED_TRACE(sources[k].what);
        const TFileReading &unchanged = readings[k], &changed = readings[k + std::size(sources)];
        EXPECT_EQ(changed.Tempo.Tempi, unchanged.Tempo.Tempi);
        ASSERT_EQ(changed.Notes.size(), unchanged.Notes.size());
        for (std::size_t i = 0; i < changed.Notes.size(); ++i)
            EXPECT_NEAR(changed.Notes[i].begin, unchanged.Notes[i].begin, 0.0005) << i;
        const TPtr<TMidData> reopened = TMidData::LoadMidiFile(saved[k]);
        EXPECT_EQ(reopened->Notes->Bars.Tempo, TMidData::LoadMidiFile(plain[k])->Notes->Bars.Tempo);
        EXPECT_EQ(reopened->Notes->Bars.MetreUp, uint32_t(sources[k].up));
        EXPECT_EQ(reopened->Notes->Bars.MetreDown, 1u << sources[k].exponent);
    }

    // What the user changes is written, beside what the dialog could not show: the metre of a 6/32
    // file, the 16 picked in its list, a new metre at 300 bpm, and 250 set on a 300 bpm file.
    const struct {
        const char* what;
        int microseconds, up, exponent;
        std::function<void(TMidiPropertyForm&)> edit;
        double tempo;
        uint32_t metreUp, metreDown;
    } changes[] = {
        {"6/32 to 5/32", 500000, 6, 5, [](TMidiPropertyForm& form) { form.SMidiMeterU->setValue(5); }, 120, 5, 32},
        {"6/32 to 6/16", 500000, 6, 5,
         [](TMidiPropertyForm& form) {
             form.SMidiMeterD->setCurrentIndex(3);
             form.SMidiMeterD->setCurrentIndex(4);
         },
         120, 6, 16},
        {"300 bpm to 3/4", 200000, 4, 2, [](TMidiPropertyForm& form) { form.SMidiMeterU->setValue(3); }, 300, 3, 4},
        {"300 bpm to 250", 200000, 4, 2,
         [](TMidiPropertyForm& form) {
             form.SMidiTempo->setValue(200);
             form.SMidiTempo->setValue(250);
         },
         250, 4, 4},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        TPtr<TMidData> data =
            TMidData::LoadMidiFile(QuarterNotesFile(files.file("change.mid"), c.microseconds, c.up, c.exponent));
        TMIDIChild* window = Open(data);
        ASSERT_TRUE(EditProperties(window, c.edit));
        EXPECT_EQ(data->Notes->Bars.Tempo, c.tempo);
        EXPECT_EQ(data->Notes->Bars.MetreUp, c.metreUp);
        EXPECT_EQ(data->Notes->Bars.MetreDown, c.metreDown);
        window->GetMidData()->Saved = true;
        window->close();
        Settle();
    }
}

TEST_F(MidiWindow, SavesAStandardMidiFileAndReportsFailures)
{
    auto data = NewMidiData();
    TMIDIChild* window = Open(data);
    const std::string path = files.file("song.mid");
    EXPECT_TRUE(window->SaveToFile(path));
    EXPECT_TRUE(data->Saved);
    EXPECT_EQ(window->windowTitle().toStdString(), path);
    EXPECT_EQ(TMidData::LoadMidiFile(path)->Notes->GetNoteCount(), 3u);

    EXPECT_FALSE(window->SaveToFile(files.file("missing/folder/song.mid")));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error writing MIDI file");

    GetGenData()->AskSaveMIDI = false;
    EXPECT_FALSE(window->AskToSaveOnClose());
}

TEST_F(MidiWindow, OpeningAMidiFileSaysWhichNotesMovedIntoTheEditorsKeys)
{
    WireProgramWithoutWizard();
    // One track: key 21 (A0, below C1) and key 60, a quarter note each at 120 ticks per quarter.
    const std::vector<unsigned char> smf = {'M', 'T', 'h', 'd',  0,  0,   0,    6,    0,  0,    0,  1,    0,    120,
                                            'M', 'T', 'r', 'k',  0,  0,   0,    20,   0,  0x90, 21, 100,  0x78, 0x80,
                                            21,  0,   0,   0x90, 60, 100, 0x78, 0x80, 60, 0,    0,  0xFF, 0x2F, 0};
    const std::string path = files.file("low.mid");
    WriteFileBytes(path, smf);
    OpenDocumentFile(path);
    Settle();
    auto* window = qobject_cast<TMIDIChild*>(form->GetActiveDocumentWindow());
    ASSERT_NE(window, nullptr);
    TNoteArray notes;
    window->GetMidData()->Notes->GetAllNotes(notes);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]->GetPitch() % 12, 9) << "still an A";
    EXPECT_LT(notes[0]->GetPitch(), 84);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "MIDI Import");
    EXPECT_EQ(boxes.Shown[0].Text,
              "Notes below C1: 1, moved up by whole octaves into C1 to B1 (the first at 0.000 s).\n" + path);
}

TEST_F(MidiWindow, OpeningAMidiFileSaysThatItsTimeSignatureWasRefused)
{
    WireProgramWithoutWizard();
    // One track: a time signature of 3/128, then key 60 for a quarter note at 120 ticks per quarter.
    const std::vector<unsigned char> smf = {'M',  'T',  'h', 'd',  0,  0,   0,    6,    0,  0,    0,    1,    0,    120,
                                            'M',  'T',  'r', 'k',  0,  0,   0,    20,   0,  0xFF, 0x58, 4,    3,    7,
                                            0x18, 0x08, 0,   0x90, 60, 100, 0x78, 0x80, 60, 0,    0,    0xFF, 0x2F, 0};
    const std::string path = files.file("metre.mid");
    WriteFileBytes(path, smf);
    OpenDocumentFile(path);
    Settle();
    auto* window = qobject_cast<TMIDIChild*>(form->GetActiveDocumentWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetMidData()->Notes->Bars.MetreDown, 4u);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "MIDI Import");
    EXPECT_EQ(boxes.Shown[0].Text,
              "Time signature 3/128 at 0.000 s refused (bars hold numerators of 1 to 99 and "
              "denominators up to 64); the bars are laid in 4/4.\n" +
                  path);
}

TEST_F(MidiWindow, TheMainWindowOpensMidiFilesInMidiWindows)
{
    WireProgramWithoutWizard();
    const std::string path = files.file("tune.mid");
    NewMidiData()->SaveToFile(path);
    OpenDocumentFile(path);
    Settle();
    auto* window = qobject_cast<TMIDIChild*>(form->GetActiveDocumentWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetMidData()->Notes->GetNoteCount(), 3u);
    OpenDocumentFile(path); // the same file: the window comes to the front, no second one
    Settle();
    EXPECT_EQ(form->GetMdiArea()->subWindowList().size(), 1);

    WriteFileText(files.file("notes.txt"), "text");
    OpenDocumentFile(files.file("notes.txt"));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Unknown file type\n" + files.file("notes.txt"));

    // A note-editor document opens in the note editor, not in a MIDI window.
    const std::string piece = files.file("piece.zne");
    TPtr<TMidData> notes = NewMidiData();
    CreateNEData(nullptr, notes->Notes, nullptr, "Piece")->SaveToFile(piece);
    OpenDocumentFile(piece);
    Settle();
    auto* editor = qobject_cast<TNoteEditorChild*>(form->GetActiveDocumentWindow());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetEditor()->GetDocument()->Notes->GetNoteCount(), 3u);
    EXPECT_EQ(boxes.Shown.size(), 1u);
    SetDocumentOpener({});
}

// The window's keys where the keyboard is in a window just opened (by the open road and by Ctrl+O)
// and after a click in each of its areas: Space plays and pauses, Ctrl+Return hands the notes to the
// note editor.
TEST_F(MidiWindow, TheWindowsKeysWorkWhereverTheKeyboardIsAfterOpeningAndClicks)
{
    enum TPlace { Opened, OpenedWithCtrlO, Slider, StatusBar, ToolBar, Panel };
    enum TEffect { Plays, Pauses, OpensTheNoteEditor };
    const char* const placeNames[] = {"opened",           "opened with Ctrl+O", "slider clicked", "status bar clicked",
                                      "tool bar clicked", "panel clicked"};
    WireProgramWithoutWizard();
    const std::string path = files.file("tune.mid");
    NewMidiData()->SaveToFile(path);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    for (const TPlace place : {Opened, OpenedWithCtrlO, Slider, StatusBar, ToolBar, Panel})
        for (const auto& [keys, effect] : std::initializer_list<std::pair<const char*, TEffect>>{
                 {"Space", Plays}, {"Space, Space", Pauses}, {"Ctrl+Return", OpensTheNoteEditor}}) {
            SCOPED_TRACE(std::string(placeNames[place]) + ", " + keys);
            OpenFileThere(path, place == OpenedWithCtrlO);
            auto* window = qobject_cast<TMIDIChild*>(form->GetActiveDocumentWindow());
            ASSERT_NE(window, nullptr);
            switch (place) {
            case Slider:
                ClickAt(window->TrackBar1, QPoint(2, window->TrackBar1->height() / 2));
                break;
            case StatusBar:
                ClickAt(window->dxStatusBar, window->dxStatusBar->rect().center());
                break;
            case ToolBar:
                ClickAt(window->MainBar, QPoint(window->MainBar->width() - 4, window->MainBar->height() / 2));
                break;
            case Panel:
                ClickAt(window->TrackBar1->parentWidget(), QPoint(2, 2));
                break;
            default:
                break;
            }
            Settle();
            EXPECT_TRUE(KeyboardIn(window));
            PressWhereTheKeyboardIs(keys);
            Settle();
            EXPECT_EQ(window->IsPlayingNow(), effect == Plays);
            EXPECT_EQ(window->IsPaused(), effect == Pauses);
            EXPECT_EQ(GetZarnMidiOut().IsOwner(window->GetWindowRef()), effect != OpensTheNoteEditor);
            auto* editor = qobject_cast<TNoteEditorChild*>(form->GetActiveDocumentWindow());
            EXPECT_EQ(editor != nullptr, effect == OpensTheNoteEditor);
            if (editor) {
                EXPECT_EQ(editor->GetEditor()->GetDocument()->Notes->GetNoteCount(), 3u);
                boxes.Answer(mrNo); // the editor's new document is not kept
            }
            window->Stop();
            form->GetMdiArea()->closeAllSubWindows();
            Settle();
            ASSERT_TRUE(form->GetMdiArea()->subWindowList().isEmpty()) << boxes.Transcript();
            if (editor) {
                ASSERT_EQ(boxes.Shown.size(), 1u) << boxes.Transcript();
                boxes.Shown.clear();
            }
            EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
        }
    SetDocumentOpener({});
}

} // namespace
