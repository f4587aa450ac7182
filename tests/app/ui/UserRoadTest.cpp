// The road a user takes, with the program's own wiring: a WAV file on the command line opens in the
// audio window, the whole file is transcribed with the default settings, the note editor shows the
// notes over the spectrogram, and "Save as MIDI" writes a file that an independent reader reads back
// with the same notes while the editor keeps its document. And a
// recording from the (virtual) input device opens in the audio window. And the general options close on OK.
#include "app/ui/MIDIChild.h"
#include "tests/support/ModalGuard.h"
#include "app/ui/NoteEditorChild.h"
#include "app/ui/ProgramWiring.h"
#include "app/ui/WaveChild.h"
#include "app/ui/WaveRecForm.h"
#include "audio/AudioFileProbe.h"
#include "audio/WaveFileWriter.h"
#include "editor/window/ui/NEPaintBox.h"
#include "model/MidData.h"
#include "model/Notes.h"
#include "settings/ui/Options.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/recognition/SyntheticMusic.h"
#include "tests/support/IndependentMidiReader.h"

#include <QAction>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

using namespace zarn::test;

class UserRoad : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        WireProgramAsStarted();
        previousRunner =
            SetSaveDialogRunner([this](QWidget*, const TSaveDialogSpec&, const std::string&) { return chosen; });
        // The composition analysis opens after a transcription (an option on by default): the user
        // looks at it and closes it.
        dialogCloser.setInterval(50);
        QObject::connect(&dialogCloser, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog && dialog->objectName() == "ShowFeaturesForm") {
                analysisShown = true;
                dialog->accept();
            }
        });
        dialogCloser.start();
    }
    void TearDown() override
    {
        dialogCloser.stop();
        SetSaveDialogRunner(previousRunner);
        ShellTest::TearDown();
        // No UnwireProgram: it shuts the shared MIDI output down for the tests after this one.
    }

    // A 16-bit mono WAV file of a synthesised melody.
    std::string MakeMelody(const std::string& name, double seconds)
    {
        return WriteMelodyFile(files.file(name), seconds);
    }

    TempDir files;
    std::string chosen;
    TSaveDialogRunner previousRunner;
    QTimer dialogCloser;
    bool analysisShown = false;
};

std::multiset<int> Pitches(const TNotes& notes)
{
    TNoteArray all;
    notes.GetAllNotes(all);
    std::multiset<int> pitches;
    for (const auto& note : all)
        pitches.insert(note->GetPitch());
    return pitches;
}

TEST_F(UserRoad, OpenTranscribeAndSaveAsMidi)
{
    TVirtualWaveScope wave;
    const std::string melody = MakeMelody("melody.wav", 4.0);
    TMainForm& main = Start({melody});
    ASSERT_TRUE(ProcessEventsUntil([] { return GetWaveWindow() != nullptr; }));
    TWaveChild* audio = GetWaveWindow();
    EXPECT_EQ(audio->GetWavData()->SourcePath, melody);

    audio->doSelectAll->trigger();
    ASSERT_TRUE(audio->doTranscribe->isEnabled());
    {
        TArrangedModal arranged("ShowFeaturesForm"); // the analysis after the transcription
        audio->doTranscribe->trigger();
        Settle();
    }
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown.front().Caption << ": " << boxes.Shown.front().Text;
    EXPECT_TRUE(analysisShown);

    // The result: the note editor on the notes, active, with "Save as MIDI" enabled.
    auto* result = qobject_cast<TNoteEditorChild*>(main.GetActiveDocumentWindow());
    ASSERT_NE(result, nullptr);
    TNoteEditor* editor = result->GetEditor();
    ASSERT_TRUE(editor->IsInitialized());
    EXPECT_TRUE(editor->IsSpectrumShown());
    const TNotes& notes = *editor->GetDocument()->Notes;
    // Most of the melody's notes are found (pitch indices are MIDI numbers less 24).
    std::multiset<int> found = Pitches(notes);
    int matched = 0;
    const std::vector<zarn::synth::TNoteEvent> played = zarn::synth::MelodyEvents(4.0);
    for (const auto& event : played)
        if (auto it = found.find(event.Midi - 24); it != found.end()) {
            found.erase(it);
            ++matched;
        }
    EXPECT_GE(matched * 4, int(played.size()) * 3) << matched << " of " << played.size();
    EXPECT_EQ(main.GetMdiArea()->subWindowList().size(), 2);
    // The notes are in view: the first ones lie among the visible notes.
    EXPECT_FALSE(editor->GetState().VisibleNotes.empty());
    main.UpdateMenuItems();
    ASSERT_TRUE(main.doSaveAsMIDI->isEnabled());
    // The notes are drawn: with a note in view, the note area holds pixels of its track's colour.
    const TNote* inView = editor->GetState().VisibleNotes.front();
    editor->GetGeometry().CenterViewOn(inView->GetBegin(), inView->GetPitch());
    const QImage area = editor->MainPaintBox->grab().toImage();
    const uint32_t bgr = editor->GetDocument()->Properties->GetTrackColor(inView->GetTrack());
    const QRgb frame = qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    int framePixels = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            framePixels += area.pixel(x, y) == frame;
    EXPECT_GT(framePixels, 0);
    // The README's pictures of this moment (run on a real display): ZARN_SCREENSHOT=file.png the
    // arranged windows, ZARN_EDITOR_SCREENSHOT=file.png the note editor alone with the melody in view.
    if (const char* picture = std::getenv("ZARN_SCREENSHOT")) {
        main.resize(900, 620);
        main.doCustomArrange->trigger();
        Settle();
        QTest::qWait(300);
        main.grab().save(QString::fromLocal8Bit(picture));
    }
    if (const char* picture = std::getenv("ZARN_EDITOR_SCREENSHOT")) {
        main.resize(1200, 760);
        main.GetMdiArea()->activeSubWindow()->showMaximized();
        Settle();
        const int middle = *std::next(Pitches(notes).begin(), long(notes.GetNoteCount() / 2));
        editor->GetGeometry().CenterViewOn(editor->GetState().ViewStart, middle);
        editor->GetGeometry().SetViewStart(0);
        Settle();
        QTest::qWait(300);
        main.grab().save(QString::fromLocal8Bit(picture));
    }

    const QString caption = result->windowTitle();
    chosen = files.file("melody.mid");
    main.doSaveAsMIDI->trigger();
    Settle();
    EXPECT_TRUE(boxes.Shown.empty());
    // Written, but the window still stands for its note-editor document.
    EXPECT_EQ(result->GetLastSaveResult(), TNESaveResult::WrittenNotBound);
    EXPECT_EQ(result->windowTitle(), caption);
    EXPECT_TRUE(editor->GetDocument()->FilePath.empty());
    const std::vector<TTimedNote> read = ReadWithIndependentReader(chosen, files.file("pair.py"));
    std::multiset<int> readKeys;
    for (const TTimedNote& note : read)
        readKeys.insert(note.key - 24);
    EXPECT_EQ(readKeys, Pitches(notes));
    const TPtr<TMidData> saved = TMidData::LoadMidiFile(chosen);
    EXPECT_EQ(Pitches(*saved->Notes), Pitches(notes));

    // Opening the saved file shows it in a MIDI window of its own.
    OpenDocumentFile(chosen);
    Settle();
    auto* shown = qobject_cast<TMIDIChild*>(main.GetActiveDocumentWindow());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Pitches(*shown->GetMidData()->Notes), Pitches(notes));
    EXPECT_TRUE(boxes.Shown.empty());
    boxes.Answer(mrNo); // the transcription is not kept as a note-editor file
    EXPECT_TRUE(Exit());
}

TEST_F(UserRoad, ARecordingOpensInTheAudioWindow)
{
    TVirtualWaveScope wave;
    wave->Generator = [](std::uint64_t frame, unsigned) {
        return static_cast<int>(std::lround(12000 * std::sin(2 * M_PI * 330 * frame / 22050.0)));
    };
    wave->InputFrameLimit = 0;
    SetTempFolder(files.path().string());
    TMainForm& main = Start();
    ASSERT_TRUE(main.doRecordWave->isEnabled());
    QTimer::singleShot(0, [&] {
        TWaveRecForm& form = WaveRecForm();
        form.doRecordExecute();
        wave->InputFrameLimit = wave->FramesGenerated() + 22050;
        ProcessEventsUntil([&] { return form.GetRecorder().GetWriter().GetDataSize() >= 22050 * 2; });
        form.DoneBtnClick();
    });
    {
        TArrangedModal arranged("WaveRecForm");
        main.doRecordWave->trigger();
        Settle();
    }
    TWaveChild* audio = GetWaveWindow();
    ASSERT_NE(audio, nullptr);
    EXPECT_GE(audio->GetLength(), 4000);
    EXPECT_TRUE(audio->GetWavData()->FilePath.empty()); // an unsaved recording in a temporary file
    EXPECT_NE(audio->GetWavData()->SourcePath.find("z_Rec"), std::string::npos);
    EXPECT_TRUE(boxes.Shown.empty());
    boxes.Answer(mrNo); // not saved on exit
    EXPECT_TRUE(Exit());
    SetTempFolder("");
}

// With an audio window open, the recorder asks first whether the audio window may close: after No
// nothing is recorded (a recording would have nowhere to open). And it never records over the file
// an open window shows.
TEST_F(UserRoad, TheRecorderAsksFirstAndNeverRecordsOverAnOpenFile)
{
    TVirtualWaveScope wave;
    wave->InputFrameLimit = 0;
    SetTempFolder(files.path().string());
    GetGenData()->AskClosePreviousWave = true;
    const std::string melody = MakeMelody("melody.wav", 1.0);
    TMainForm& main = Start({melody});
    ASSERT_TRUE(ProcessEventsUntil([] { return GetWaveWindow() != nullptr; }));
    const auto size = std::filesystem::file_size(melody);

    bool recorderShown = false;
    QTimer::singleShot(0, [&] {
        TWaveRecForm& form = WaveRecForm();
        recorderShown = form.isVisible();
        if (!recorderShown)
            return;
        form.doRecordExecute();
        wave->InputFrameLimit = wave->FramesGenerated() + 22050;
        ProcessEventsUntil([&] { return form.GetRecorder().GetWriter().GetDataSize() >= 22050 * 2; });
        form.DoneBtnClick();
    });
    boxes.Answer(mrNo);
    {
        TArrangedModal arranged("WaveRecForm");
        main.doRecordWave->trigger();
        Settle();
    }
    EXPECT_FALSE(recorderShown);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("Only one Audio file may be opened at a time."), std::string::npos);
    ASSERT_NE(GetWaveWindow(), nullptr);
    EXPECT_EQ(GetWaveWindow()->GetWavData()->FilePath, melody);

    // Recording into the file the audio window shows is refused before the file is touched.
    boxes.Shown.clear();
    GetGenData()->RecordToTempFiles = false;
    chosen = melody;
    {
        TWaveRecForm form;
        form.show();
        form.doRecordExecute();
        EXPECT_EQ(form.GetRecorder().GetState(), TWaveFileRecorder::Idle);
        form.close();
    }
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Prepare recording");
    EXPECT_EQ(boxes.Shown[0].Text, "Some other window is associated with this file.\nPlease close it first.");
    EXPECT_EQ(std::filesystem::file_size(melody), size);
    SetTempFolder("");
}

} // namespace

// Options -> General Options, then OK with nothing changed: the dialog closes and keeps the options.
TEST_F(UserRoad, GeneralOptionsCloseOnOkWithNothingChanged)
{
    TMainForm& main = Start();
    const bool askSaveWave = GetGenData()->AskSaveWave;
    const std::string waveOut = GetGenData()->WaveOutDevice;
    bool stillOpen = true;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TOptions*>(QApplication::activeModalWidget());
        if (!form)
            return;
        form->OKBtn->click();
        stillOpen = form->isVisible();
        if (stillOpen)
            form->CancelBtn->click();
    });
    {
        zarn::test::TArrangedModal arranged("TOptions");
        main.doGeneralOptions->trigger();
        Settle();
    }
    EXPECT_FALSE(stillOpen);
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(GetGenData()->AskSaveWave, askSaveWave);
    EXPECT_EQ(GetGenData()->WaveOutDevice, waveOut);
    EXPECT_TRUE(Exit());
}
