// The document windows as the program wires them together: Sync Play between a real MIDI window and
// the real audio window (also without a sound card), the associated audio opened through the
// one-audio-window question, a transcription without notes, every hook the windows call filled after
// the wiring, one action per shortcut wherever the focus is, the mixer buttons' rule, the places of the
// dialogs the program opens again and again, and web links without a browser.
#include "app/ui/ProgramWiring.h"
#include "app/WizardHooks.h"
#include "app/ui/AboutBox.h"
#include "app/ui/BatchForm.h"
#include "app/ui/MIDIChild.h"
#include "app/ui/MidiPropertyForm.h"
#include "app/ui/MidiWindowServices.h"
#include "app/ui/TranscriptionWizard.h"
#include "app/ui/WaveChild.h"
#include "app/ui/WaveRecForm.h"
#include "audio/AudioFileProbe.h"
#include "audio/WavData.h"
#include "audio/WaveFileWriter.h"
#include "editor/window/ui/NETappingForm.h"
#include "foundation/AlgData.h"
#include "foundation/ui/LongOperationForm.h"
#include "foundation/ui/Shell.h"
#include "model/GSData.h"
#include "model/MidData.h"
#include "realtime/ui/FormRealTime.h"
#include "recognition/Conversion.h"
#include "recognition/TuningDetection.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/audio/MidiTestSupport.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/support/AudioFixtures.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcutEvent>
#include <QTest>

#include <map>
#include <set>

namespace {

using namespace zarn::test;

class ProgramWiring : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        InstallAudioFileProbe();
        // Start-up loads the first run's options (wizard on), and the main window's first tick can come
        // before the test could switch it off again: the wizard command itself is a no-op here.
        WireProgramWithoutWizard();
        Start();
        // The first run's options come with start-up (the default scheme): set them afterwards.
        GetGenData()->AskSaveWave = false;
        GetGenData()->AskSaveMIDI = false;
    }
    // No UnwireProgram in TearDown: it shuts the shared MIDI output down for the tests after this one.

    std::string MakeWav(const std::string& name, unsigned frames)
    {
        const std::string path = files.file(name);
        TWaveFileWriter writer;
        EXPECT_TRUE(writer.Open(path.c_str(), 22050, 1, 16));
        std::vector<int16_t> samples = SineSamples(22050, 1, frames, 440.0);
        writer.Write(samples.data(), static_cast<unsigned>(samples.size() * sizeof(int16_t)));
        writer.Close();
        return path;
    }

    // Notes over the first second whose spectral data came from the audio file.
    static TPtr<TMidData> MidiOn(const std::string& audioPath)
    {
        auto data = TPtr<TMidData>::New();
        data->Name = "Song";
        data->Notes->AddNote(0, 11025, 40, 0, 3, 1, 1);
        data->Notes->AddNote(11025, 22050, 45, 0, 3, 1, 1);
        TPtr<TWavData> audio;
        TWavData::Open(audioPath, audio, false);
        TGSData::Create(MakeHSpectralMatrix(), audio, "", 0, 22050, data->GSData);
        return data;
    }

    int AudioWindowCount() const
    {
        int count = 0;
        for (QMdiSubWindow* sub : form->GetMdiArea()->subWindowList())
            count += qobject_cast<TWaveChild*>(sub->widget()) != nullptr;
        return count;
    }

    TVirtualWaveScope wave;
    TMidiTestEnvironment midi;
    TempDir files;
};

TEST_F(ProgramWiring, AMidiWindowThatGoesAfterSyncPlayLeavesNoListenerBehind)
{
    const std::string path = MakeWav("take.wav", 44100);
    OpenDocumentFile(path);
    Settle();
    TWaveChild* audio = GetWaveWindow();
    ASSERT_NE(audio, nullptr);
    TMIDIChild* window = OpenMidiDocument(MidiOn(path));
    Settle();

    window->PlaySyncSafe();
    ASSERT_TRUE(window->IsSync());
    window->Stop();
    QPointer<TMIDIChild> gone = window;
    window->parentWidget()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 5000));
    EXPECT_EQ(audio->GetListener(), nullptr);
    // Play All tells the listener the audio window had; there must be none of a window gone.
    audio->PlayAll();
    audio->Stop();
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown.front().Caption << ": " << boxes.Shown.front().Text;
}

// Sync Play without a sound card: one box under the Sync Play caption, and nothing goes on playing.
TEST_F(ProgramWiring, SyncPlayWithoutASoundCardReportsOnce)
{
    const std::string path = MakeWav("take.wav", 44100);
    OpenDocumentFile(path);
    Settle();
    TWaveChild* audio = GetWaveWindow();
    ASSERT_NE(audio, nullptr);
    TMIDIChild* window = OpenMidiDocument(MidiOn(path));
    Settle();
    wave->Outputs = 0;

    window->PlaySyncSafe();
    Settle();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error in Sync Playback");
    EXPECT_FALSE(window->IsPlayingNow());
    EXPECT_FALSE(window->IsSync());
    EXPECT_FALSE(audio->GetPlayFlags().Playing);
}

TEST_F(ProgramWiring, OpeningTheAssociatedAudioAsksBeforeClosingTheAudioWindow)
{
    GetGenData()->AskClosePreviousWave = true;
    const std::string first = MakeWav("first.wav", 44100);
    const std::string second = MakeWav("second.wav", 44100);
    OpenDocumentFile(first);
    Settle();
    TMIDIChild* window = OpenMidiDocument(MidiOn(second));
    Settle();

    boxes.Answer(mrNo);
    window->doOpenSource->trigger();
    Settle();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("Only one Audio file may be opened at a time."), std::string::npos);
    EXPECT_EQ(AudioWindowCount(), 1);
    EXPECT_EQ(GetWaveWindow()->GetWavData()->FilePath, first);

    boxes.Answer(mrYes);
    window->doOpenSource->trigger();
    Settle();
    EXPECT_EQ(AudioWindowCount(), 1);
    ASSERT_NE(GetWaveWindow(), nullptr);
    EXPECT_EQ(GetWaveWindow()->GetWavData()->FilePath, second);
}

// A transcription that finds no notes says so and ends as a failure, in the audio window and on the
// wizards' road, whichever result window the options ask for.
TEST_F(ProgramWiring, ATranscriptionWithoutNotesSaysSoAndIsNoSuccess)
{
    GetGenData()->OpenCompositionAnalysis = false;
    const std::string path = files.file("silence.wav");
    TWaveFileWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), 22050, 1, 16));
    const std::vector<int16_t> silence(44100, 0);
    writer.Write(silence.data(), static_cast<unsigned>(silence.size() * sizeof(int16_t)));
    writer.Close();
    OpenDocumentFile(path);
    Settle();
    TWaveChild* audio = GetWaveWindow();
    ASSERT_NE(audio, nullptr);
    for (const bool noteEditor : {true, false}) {
        SCOPED_TRACE(noteEditor);
        GetGenData()->OpenNoteEditor = noteEditor;
        boxes.Shown.clear();
        audio->doSelectAll->trigger();
        audio->doTranscribe->trigger();
        Settle();
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Caption, "Error in conversion process");
        EXPECT_EQ(boxes.Shown[0].Text, "No notes were found.");
        EXPECT_EQ(form->GetMdiArea()->subWindowList().size(), 1);
        EXPECT_EQ(FailureText([] { GetWizardHooks().TranscribeWaveWindow(); }), "No notes were found.");
    }
}

// A cancel while the tuning is measured, the first stage of a transcription, is an orderly stop: the
// audio window shows no box and opens no result, and a batch stopped there shows nothing either.
TEST_F(ProgramWiring, ACancelWhileTheTuningIsMeasuredShowsNothing)
{
    const halgdat saved = *GetAlgData();
    GetAlgData()->TuningDetectGlobal.SetValue(1);
    GetAlgData()->TuningDetectGlobalIfLocalUsed.SetValue(1);
    // The cancel is asked for before the worker starts, so the tuning stops at its first check
    // point, however the threads are scheduled.
    int tunings = 0;
    const TLongTaskRunner previous =
        SetLongTaskRunner([&](TLongTask& task, const std::string&, const std::string&, const std::string&) {
            if (dynamic_cast<TAutoTuneTask*>(&task)) {
                ++tunings;
                task.Cancelled = true;
            }
            ExecuteLongTask(task, [](TLongTaskWorker&) {});
        });
    const std::string path = MakeWav("take.wav", 3 * 22050);
    OpenDocumentFile(path);
    Settle();
    TWaveChild* audio = GetWaveWindow();
    ASSERT_NE(audio, nullptr);
    audio->doSelectAll->trigger();
    audio->doTranscribe->trigger();
    Settle();
    EXPECT_EQ(tunings, 1);
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
    EXPECT_EQ(form->GetMdiArea()->subWindowList().size(), 1);

    TBatchConvertForm batch;
    batch.FilesLBox->addItem(QString::fromStdString(path));
    batch.OutputDirEdit->setText(QString::fromStdString(files.path().string()));
    batch.SaveMIDICBox->setChecked(true);
    batch.SaveZNECBox->setChecked(false);
    batch.ConvertListedFiles();
    EXPECT_EQ(tunings, 2);
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
    EXPECT_FALSE(std::filesystem::exists(files.file("take.mid")));
    SetLongTaskRunner(previous);
    *GetAlgData() = saved;
}

// Every shortcut belongs to one action wherever the focus is: in the main window, in the audio
// window and in a MIDI window, with all three open. The shortcuts are caught before any action runs.
TEST_F(ProgramWiring, EveryShortcutReachesOneActionWhereverTheFocusIs)
{
    OpenDocumentFile(MakeWav("take.wav", 44100));
    Settle();
    auto data = TPtr<TMidData>::New();
    data->Notes->AddNote(0, 22050, 40, 0, 3, 1, 1);
    TMIDIChild* midi = OpenMidiDocument(data);
    Settle();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    TShortcutCatcher catcher;

    std::set<int> keys;
    for (QAction* action : form->findChildren<QAction*>())
        for (const QKeySequence& sequence : action->shortcuts())
            if (sequence.count() == 1)
                keys.insert(sequence[0].toCombined());
    ASSERT_FALSE(keys.empty());

    const std::vector<std::pair<std::string, QWidget*>> places = {
        {"main window", form->GetMdiArea()}, {"audio window", GetWaveWindow()}, {"MIDI window", midi}};
    qApp->installEventFilter(&catcher);
    for (const auto& [place, widget] : places) {
        form->GetMdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(widget->parentWidget()));
        widget->setFocus();
        for (const int combined : keys) {
            const QKeyCombination key = QKeyCombination::fromCombined(combined);
            catcher.Ambiguous.clear();
            QTest::keyClick(widget, key.key(), key.keyboardModifiers());
            EXPECT_TRUE(catcher.Ambiguous.empty()) << place << ": " << catcher.Ambiguous.front();
        }
    }
    qApp->removeEventFilter(&catcher);
}

// The mixer buttons of the recorder and of real-time recognition follow the main window's mixer
// command: all on with a mixer program, all off without.
TEST_F(ProgramWiring, EveryMixerButtonFollowsTheMixerCommandsRule)
{
    const std::pair<const char*, QAction*> mixers[] = {
        {"main window", form->doShowMixer},
        {"recorder", WaveRecForm().doMixer},
        {"real-time recognition", RealTimeForm(form.get()).doMixer},
    };
    for (const auto& [window, action] : mixers)
        EXPECT_EQ(action->isEnabled(), HasVolumeControl()) << window;
}

// The dialogs the program makes once and opens again and again each open where they opened first:
// centred over the main window with their whole frame on the work area, also with the main window at
// the foot of the screen. Their frame does not move them (a window manager may frame a dialog only
// once it has opened).
TEST_F(ProgramWiring, ItsReusedDialogsOpenWhereTheyOpenedFirst)
{
    TMainForm& main = *form;
    // As the program makes them: the batch conversion's over the main window, the progress window
    // of every long task at start-up.
    TBatchConvertForm batch(&main);
    TiLongOperationForm progress(&main);
    const std::initializer_list<QDialog*> dialogs = {&WaveRecForm(), &RealTimeForm(&main), &MakeTappingTool(&main),
                                                     &batch, &progress};
    const QRect room = main.screen()->availableGeometry();
    for (bool atTheFoot : {false, true}) {
        if (atTheFoot) {
            main.move(room.left() + 40, room.bottom() - 200);
            QApplication::processEvents();
        }
        const QRect over(main.mapToGlobal(QPoint(0, 0)), main.size());
        for (QDialog* dialog : dialogs) {
            SCOPED_TRACE(std::string(dialog->metaObject()->className()) + (atTheFoot ? " at the foot" : ""));
            ASSERT_EQ(dialog->parentWidget(), &main);
            std::vector<QPoint> places, framePlaces;
            for (int opening = 0; opening < 3; ++opening) {
                dialog->show();
                QApplication::processEvents();
                places.push_back(dialog->geometry().topLeft());
                framePlaces.push_back(dialog->pos());
                // A dialog wider than the work area keeps the left of its frame on it.
                const QRect frame = dialog->frameGeometry();
                EXPECT_TRUE(frame.width() > room.width() ? room.contains(frame.topLeft()) : room.contains(frame));
                dialog->reject();
                QApplication::processEvents();
            }
            const QRect client = dialog->geometry(), frame = dialog->frameGeometry();
            const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                                   frame.right() - client.right(), frame.bottom() - client.bottom());
            EXPECT_EQ(places, std::vector<QPoint>(3, DialogPlace(over, dialog->size(), margins, room)));
            EXPECT_EQ(framePlaces, std::vector<QPoint>(3, framePlaces.front()));
        }
    }
}

// A web link that no browser opens says so, with the address, from every window that has one.
TEST_F(ProgramWiring, WebLinksWithoutABrowserSaySo)
{
    QObject nowhere; // a handler without the method: the desktop cannot open the address
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &nowhere, "noSuchMethod");
    form->findChild<QAction*>(QStringLiteral("WebSite1"))->trigger();
    TAboutBox about;
    about.Label11Click();
    TTranscribeWizardForm wizard;
    wizard.GoToWebSamplesBtnClick();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    ASSERT_EQ(boxes.Shown.size(), 3u);
    for (const TMessageBox& box : boxes.Shown) {
        EXPECT_EQ(box.Text.rfind("The web page cannot be opened: no web browser was found.\nhttps://", 0), 0u)
            << box.Text;
    }
}

// Every hook a window calls is filled by the program's wiring; only the note editor's are left to it.
TEST_F(ProgramWiring, FillsEveryWindowHookButTheNoteEditors)
{
    std::map<std::string, bool> filled;
    const TMidiWindowServices& services = GetMidiWindowServices();
    filled["OpenSourceWaveWindow"] = bool(services.OpenSourceWaveWindow);
    filled["StopAndPauseWaveWindow"] = bool(services.StopAndPauseWaveWindow);
    filled["SelectWaveRangeAndPause"] = bool(services.SelectWaveRangeAndPause);
    filled["PlayWaveWindow"] = bool(services.PlayWaveWindow);
    filled["StopWaveWindow"] = bool(services.StopWaveWindow);
    filled["DetachWaveWindowListener"] = bool(services.DetachWaveWindowListener);
    filled["GetWavePlayerPosition"] = bool(services.GetWavePlayerPosition);
    filled["ShowFeatures"] = bool(services.ShowFeatures);
    // BrowseOriginalAudioFile empty means the main window's dialog; the transpose and instrument
    // dialogs and OpenNoteEditorFromMidiWindow belong to the note editor.

    const TDocumentRoad& road = GetDocumentRoad();
    filled["FindWindowByFile"] = bool(road.FindWindowByFile);
    filled["BringWindowToFront"] = bool(road.BringWindowToFront);
    filled["CloseAudioWindowIfAllowed"] = bool(road.CloseAudioWindowIfAllowed);
    filled["LoadAudio"] = bool(road.LoadAudio);
    filled["LoadMidi"] = bool(road.LoadMidi);
    filled["LoadNoteEditor"] = bool(road.LoadNoteEditor);
    filled["LoadAudioSource"] = bool(road.LoadAudioSource);
    filled["OpenWaveWindow"] = bool(road.OpenWaveWindow);
    filled["OpenMidiWindow"] = bool(road.OpenMidiWindow);
    filled["OpenNoteEditorWindow"] = bool(road.OpenNoteEditorWindow);
    filled["ShowWMFDialog"] = bool(road.ShowWMFDialog);

    const TShellCommands& commands = GetShellCommands();
    filled["RecordAndOpenWave"] = bool(commands.RecordAndOpenWave);
    filled["StartRealTimeRecognition"] = bool(commands.StartRealTimeRecognition);
    filled["RunBatchConversion"] = bool(commands.RunBatchConversion);
    filled["RunStartupWizard"] = bool(commands.RunStartupWizard);
    filled["ShowRecognitionSettings"] = bool(commands.ShowRecognitionSettings);
    filled["ShowEqualizer"] = bool(commands.ShowEqualizer);
    filled["ShowGeneralOptions"] = bool(commands.ShowGeneralOptions);
    filled["ShowLanguageManager"] = bool(commands.ShowLanguageManager);
    filled["ShowAboutBox"] = bool(commands.ShowAboutBox);

    const TShellDevices& devices = GetShellDevices();
    filled["SetMidiOutDevice"] = bool(devices.SetMidiOutDevice);
    filled["SetNeverSendProgramChange"] = bool(devices.SetNeverSendProgramChange);
    filled["SetWaveWindowOutputDevice"] = bool(devices.SetWaveWindowOutputDevice);
    filled["IsWaveWindowOpen"] = bool(devices.IsWaveWindowOpen);

    const TWizardHooks& hooks = GetWizardHooks();
    filled["TranscribeWaveWindow"] = bool(hooks.TranscribeWaveWindow);
    filled["BatchConvert"] = bool(hooks.BatchConvert);
    filled["Wizard RecordAndOpenWave"] = bool(hooks.RecordAndOpenWave);
    filled["Wizard ShowRecognitionSettings"] = bool(hooks.ShowRecognitionSettings);
    filled["RefreshEqualizer"] = bool(hooks.RefreshEqualizer);

    const TConversionShell& shell = GetConversionShell();
    filled["ShowCompositionAnalysis"] = bool(shell.ShowCompositionAnalysis);
    filled["SaveNoteEditorDocument"] = bool(shell.SaveNoteEditorDocument);
    filled["ShowDocumentWindow"] = bool(shell.ShowDocumentWindow);
    filled["ShowNoteEditorDocument"] = bool(shell.ShowNoteEditorDocument);

    for (const auto& [name, isFilled] : filled)
        EXPECT_TRUE(isFilled) << name;

    // What the hook enables: the analysis in the MIDI window and in its properties dialog.
    auto data = TPtr<TMidData>::New();
    data->Notes->AddNote(0, 22050, 40, 0, 3, 1, 1);
    TMIDIChild* window = OpenMidiDocument(data);
    Settle();
    EXPECT_TRUE(window->doShowFeatures->isEnabled());
    TMidiPropertyForm& properties = MidiPropertyForm();
    properties.Notes = data->Notes;
    properties.FormShow();
    EXPECT_TRUE(properties.DetectBtn->isEnabled());
}

} // namespace
