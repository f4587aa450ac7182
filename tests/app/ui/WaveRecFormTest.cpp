// The wave recording dialog over the virtual input device: monitoring, recording into temporary or
// chosen files, Done, Cancel, the keyboard, the plug-in state and RecordAndOpenWave.
#include "app/ui/WaveRecForm.h"
#include "app/ui/MDIChild.h"
#include "audio/WavData.h"
#include "foundation/GenData.h"
#include "foundation/HFile.h"
#include "foundation/MessageBoxes.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/support/FileDialogKeys.h"
#include "tests/support/ModalGuard.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

using namespace zarn::test;
namespace fs = std::filesystem;

class WaveRecDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        wave->Generator = [](std::uint64_t frame, unsigned) {
            return static_cast<int>(std::lround(16384 * std::sin(2 * M_PI * 440 * frame / 22050.0)));
        };
        wave->InputFrameLimit = 0; // nothing arrives until a test lets it
        *GetGenData() = zGenData();
        SetTempFolder(temp.path().string());
        previousRunner = SetSaveDialogRunner([this](QWidget*, const TSaveDialogSpec& dialog, const std::string&) {
            EXPECT_EQ(dialog.Filter, "PCM Wave Files|*.wav");
            EXPECT_EQ(dialog.DefaultExt, "wav");
            return chosen;
        });
    }
    void TearDown() override
    {
        SetSaveDialogRunner(previousRunner);
        SetTempFolder("");
    }
    // Lets `frames` more frames arrive (whole device buffers of 100 ms) and waits until the recorder
    // wrote them.
    void Feed(TWaveRecForm& form, unsigned frames)
    {
        const unsigned before = form.GetRecorder().GetWriter().GetDataSize();
        wave->InputFrameLimit = wave->FramesGenerated() + frames;
        ASSERT_TRUE(ProcessEventsUntil([&] {
            return form.GetRecorder().GetState() != TWaveFileRecorder::Recording ||
                form.GetRecorder().GetWriter().GetDataSize() >= before + frames * 2;
        }));
    }
    std::vector<fs::path> TempFiles() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(temp.path()))
            files.push_back(entry.path());
        return files;
    }

    TVirtualWaveScope wave;
    TScriptedMessageBoxes boxes;
    TempDir temp, chosenFolder;
    std::string chosen;
    TSaveDialogRunner previousRunner;
};

TEST_F(WaveRecDialog, RecordsATemporaryFileAndDoneHandsItOver)
{
    TWaveRecForm form;
    EXPECT_TRUE(MissingCaptionTargets(&form, GetWaveRecFormCaptions()).empty());
    EXPECT_EQ(form.windowTitle(), "Wave Recorder");
    EXPECT_EQ(form.SamplesPerSecCombo->currentText(), "44100");
    form.SamplesPerSecCombo->setCurrentIndex(1); // 22050 mono 16
    form.show();
    EXPECT_TRUE(form.IsMonitoring());
    EXPECT_TRUE(form.MeterCBox->isChecked());
    EXPECT_EQ(form.TimeL->text(), "00:00:00.000");

    // R records (through Prepare), R again pauses.
    QTest::keyClick(&form, Qt::Key_R);
    ASSERT_EQ(form.GetRecorder().GetState(), TWaveFileRecorder::Recording) << form.GetRecorder().GetErrorText();
    EXPECT_FALSE(form.doRecord->isEnabled());
    EXPECT_TRUE(form.doPause->isEnabled());
    EXPECT_FALSE(form.ChannelsGroupBox->isEnabled());
    Feed(form, 22050);
    QTest::keyClick(&form, Qt::Key_R);
    EXPECT_EQ(form.GetRecorder().GetState(), TWaveFileRecorder::FileOpen);
    EXPECT_EQ(form.TimeL->text(), "00:00:01.000");
    EXPECT_EQ(form.BytesL->text(),
              QString::fromStdString(FormatByteCount(44100, QLocale().groupSeparator().toStdString())));
    form.Timer1Timer();
    EXPECT_NEAR(form.LeftPBar->value(), 185, 2); // a sine of half the full scale: about -9 dB
    EXPECT_EQ(form.RightPBar->value(), form.LeftPBar->value());

    const std::string path = form.GetFile()->GetPath();
    EXPECT_EQ(fs::path(path).parent_path(), temp.path());
    EXPECT_EQ(fs::path(path).extension(), ".wav");
    EXPECT_EQ(fs::path(path).filename().string().rfind("z_Rec", 0), 0u);

    form.DoneBtnClick();
    EXPECT_EQ(form.result(), WaveRecResultKept);
    EXPECT_FALSE(form.GetRecorder().GetRecorder().IsRunning());
    std::string taken;
    bool temporary = false;
    form.TakeRecording(taken, temporary);
    EXPECT_EQ(taken, path);
    EXPECT_TRUE(temporary);
    EXPECT_TRUE(form.GetFile().IsEmpty());
    ASSERT_TRUE(fs::exists(path)); // handed over: no longer deleted by the dialog

    // The recording reads back as 22050 Hz audio of one second.
    TPtr<TWavData> document;
    TWavData::Open(path, document, false);
    EXPECT_EQ(document->SourceLength, 22050);
    EXPECT_TRUE(boxes.Shown.empty());
    fs::remove(path);
}

TEST_F(WaveRecDialog, CancelDeletesATemporaryRecordingAndKeepsAChosenFile)
{
    {
        TWaveRecForm form;
        form.show();
        form.doRecordExecute();
        Feed(form, 4410);
        ASSERT_EQ(TempFiles().size(), 1u);
        form.CancelBtnClick();
        EXPECT_TRUE(TempFiles().empty());
        EXPECT_FALSE(form.HasResult());
    }
    GetGenData()->RecordToTempFiles = false;
    chosen = chosenFolder.file("mine.wav");
    TWaveRecForm form;
    form.show();
    form.doRecordExecute();
    Feed(form, 4410);
    form.doStopExecute();
    EXPECT_EQ(form.GetRecorder().GetState(), TWaveFileRecorder::Idle);
    EXPECT_TRUE(form.IsMonitoring()); // Stop keeps the capture for the meter
    form.close();
    EXPECT_TRUE(fs::exists(chosen));
    EXPECT_EQ(fs::file_size(chosen), 46u + 4410u * 2);
    EXPECT_TRUE(TempFiles().empty());

    // Cancelled while recording over a chosen file: the file stays as it was.
    const std::vector<unsigned char> recorded = ReadFileBytes(chosen);
    {
        TWaveRecForm again;
        again.show();
        again.doRecordExecute();
        Feed(again, 8820); // longer than the recording kept
        again.CancelBtnClick();
        EXPECT_FALSE(again.HasResult());
    }
    EXPECT_EQ(ReadFileBytes(chosen), recorded);
    EXPECT_EQ(FilesIn(chosenFolder.path()), std::vector<std::string>{"mine.wav"});

    // A cancelled save dialog leaves everything as it was.
    chosen.clear();
    TWaveRecForm other;
    other.show();
    other.doRecordExecute();
    EXPECT_EQ(other.GetRecorder().GetState(), TWaveFileRecorder::Idle);
    EXPECT_TRUE(boxes.Shown.empty());
}

// Recording to a file chosen in the program's own save dialog (driven by keys) asks before a file that
// exists is recorded over: No goes back to the dialog, and Esc there records nothing; Yes prepares
// the recording, and Cancel then leaves the older file as it was.
TEST_F(WaveRecDialog, AChosenFileThatExistsIsAskedAboutFirst)
{
    SetSaveDialogRunner(previousRunner); // the program's own dialog
    GetGenData()->RecordToTempFiles = false;
    const std::string older = chosenFolder.file("older.wav");
    WriteFileText(older, "older");
    const TArrangedModal recorder("TWaveRecForm"); // shown while the save dialog waits
    for (const Qt::Key answer : {Qt::Key_N, Qt::Key_Y}) {
        SCOPED_TRACE(answer == Qt::Key_Y ? "Yes" : "No");
        TWaveRecForm form;
        form.show();
        TSaveByKeys result;
        QTimer::singleShot(0, [&, arranged = ArrangeModal("QFileDialog", "QMessageBox")] {
            result = SaveWithKeys(QString::fromStdString(older), answer);
        });
        EXPECT_EQ(form.doPrepareExecute(), answer == Qt::Key_Y);
        EXPECT_EQ(result.Asked.toStdString(), "older.wav already exists.\nDo you want to replace it?");
        EXPECT_EQ(result.Stayed, answer == Qt::Key_N) << "No goes back to the dialog";
        form.CancelBtnClick();
        EXPECT_EQ(ReadFileBytes(older), (std::vector<unsigned char>{'o', 'l', 'd', 'e', 'r'}));
    }
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown[0].Text;
}

TEST_F(WaveRecDialog, DoneWithoutAFrameEndsWithoutRecording)
{
    TWaveRecForm form;
    form.show();
    ASSERT_TRUE(form.doPrepareExecute());
    EXPECT_EQ(form.GetRecorder().GetState(), TWaveFileRecorder::FileOpen);
    EXPECT_TRUE(form.doStop->isEnabled());
    EXPECT_FALSE(form.doPause->isEnabled());
    form.DoneBtnClick();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(TempFiles().empty());
}

// Set in the environment of the process whose small file system the dialog records onto: the folder
// to mount it on.
constexpr const char* CutVariable = "ZARN_TEST_RECORDER_DIALOG_CUT";

// The disk fills while the dialog records, as it records by default (into a new temporary file) and
// into a chosen older file: the dialog says that the recording was cut short, why and where what was
// recorded is kept, and keeps it also when it is closed before it could say so.
TEST_F(WaveRecDialog, CutShortInItsOwnProcess)
{
    const char* root = std::getenv(CutVariable);
    if (!root)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    const std::string folder = root;
    // Before the capture starts a thread: its threads see the small file system too.
    SmallFileSystem disk(folder, 400 << 10);
    if (!disk.Active())
        std::_Exit(NoSmallFileSystem);
    SetTempFolder(folder);
    const std::string reason = std::string("Cannot write file: ") + std::strerror(ENOSPC);
    const auto cutShort = [&](const std::string& path) {
        return "The recording was cut short.\n" + reason + "\nWhat was recorded until then is kept in " + path + ".";
    };
    {
        TWaveRecForm form;
        form.StereoRB->setChecked(true); // 44100 Hz stereo: 176,400 bytes a second
        form.show();
        form.doRecordExecute();
        ASSERT_EQ(form.GetRecorder().GetState(), TWaveFileRecorder::Recording) << boxes.Transcript();
        const std::string path = form.GetFile()->GetPath();
        wave->InputFrameLimit = 20 * 44100; // far more than the disk takes
        // The dialog's timer finds the failure.
        ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes.Shown.empty(); }, 60000));
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Caption, "Start Recording");
        EXPECT_EQ(boxes.Shown[0].Text, cutShort(path));
        EXPECT_TRUE(form.doRecord->isEnabled());
        EXPECT_FALSE(form.doStop->isEnabled());
        const unsigned recorded = form.GetRecorder().GetWriter().GetDataSize();
        EXPECT_EQ(form.BytesL->text(),
                  QString::fromStdString(FormatByteCount(recorded, QLocale().groupSeparator().toStdString())));
        form.DoneBtnClick();
        EXPECT_EQ(form.result(), WaveRecResultKept);
        std::string taken;
        bool temporary = false;
        form.TakeRecording(taken, temporary);
        EXPECT_EQ(taken, path);
        // At least 90 % of the disk is audio, which the audio document opens whole (at 22050 Hz: a
        // frame for every two recorded).
        EXPECT_GE(recorded, (400u << 10) * 9 / 10);
        TPtr<TWavData> document;
        TWavData::Open(taken, document, false);
        EXPECT_NEAR(document->SourceLength, recorded / 8, 1);
        EXPECT_EQ(boxes.Shown.size(), 1u);
        fs::remove(taken);
    }

    // Into an older file chosen in the save dialog; the dialog is closed before its timer could tell.
    boxes.Shown.clear();
    GetGenData()->RecordToTempFiles = false;
    chosen = folder + "/mine.wav";
    WriteFileBytes(chosen, std::vector<unsigned char>(100000, 1));
    TWaveRecForm form;
    form.StereoRB->setChecked(true);
    form.show();
    form.doRecordExecute();
    ASSERT_EQ(form.GetRecorder().GetState(), TWaveFileRecorder::Recording) << boxes.Transcript();
    form.Timer1->stop();
    wave->InputFrameLimit = wave->FramesGenerated() + 20 * 44100;
    ASSERT_TRUE(ProcessEventsUntil([&] { return form.GetRecorder().GetState() == TWaveFileRecorder::Idle; }, 60000));
    EXPECT_EQ(ReadFileBytes(chosen), std::vector<unsigned char>(100000, 1)); // until the recording ends
    EXPECT_TRUE(boxes.Shown.empty());
    const unsigned recorded = form.GetRecorder().GetWriter().GetDataSize();
    form.close();
    EXPECT_FALSE(form.HasResult());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, cutShort(chosen));
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"mine.wav"});
    TPtr<TWavData> document;
    TWavData::Open(chosen, document, false);
    EXPECT_GE(recorded, (300u << 10) * 9 / 10);
    EXPECT_NEAR(document->SourceLength, recorded / 8, 1);
}

TEST_F(WaveRecDialog, ARecordingCutShortByAFullDiskIsKeptAndTold)
{
    if (std::getenv(CutVariable))
        GTEST_SKIP();
    TempDir root;
    const int status =
        RunTestInOwnProcess("WaveRecDialog.CutShortInItsOwnProcess",
                            {std::string(CutVariable) + "=" + root.path().string()}, std::chrono::seconds(300));
    if (status == NoSmallFileSystem)
        GTEST_SKIP() << "the system refused a file system of the test's own (only root may mount one)";
    EXPECT_EQ(status, 0);
}

TEST_F(WaveRecDialog, FormatChangesRestartMonitoringAndTheMeterSwitches)
{
    TWaveRecForm form;
    form.show();
    TWaveRecorder& capture = form.GetRecorder().GetRecorder();
    EXPECT_EQ(capture.GetSampleRate(), 44100u);
    form.StereoRB->click();
    EXPECT_EQ(capture.GetChannels(), 2);
    form.RB8->click();
    EXPECT_EQ(capture.GetBitsPerSample(), 8);
    form.SamplesPerSecCombo->setCurrentIndex(0);
    form.FormatControlClick();
    EXPECT_EQ(capture.GetSampleRate(), 11025u);
    EXPECT_TRUE(capture.IsRunning());

    form.MeterCBox->click(); // off
    EXPECT_FALSE(form.IsMonitoring());
    EXPECT_FALSE(capture.IsRunning());
    form.MonoRB->click(); // stays off in the new format
    EXPECT_FALSE(capture.IsRunning());
    form.MeterCBox->click();
    EXPECT_TRUE(capture.IsRunning());
    EXPECT_EQ(capture.GetChannels(), 1);

    // A device that refuses the format: reported under "Starting Device" from the check box only.
    wave->AcceptInput = [](const TPcmFormat&) { return false; };
    form.RB16->click();
    EXPECT_FALSE(form.IsMonitoring());
    EXPECT_FALSE(form.MeterCBox->isChecked());
    EXPECT_TRUE(boxes.Shown.empty());
    form.MeterCBox->click();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Starting Device");
}

TEST_F(WaveRecDialog, ThePluginKeepsTheFormatAndRecordAndOpenWaveOpensTheRecording)
{
    TWaveRecForm form;
    TWaveRecPlugin plugin;
    EXPECT_EQ(plugin.GetName(), "Wave Recorder");
    plugin.Attach(&form);
    plugin.GetRecState() = TWaveRecState();
    plugin.GetRecState().Rate = 48000; // not in the list: the list stays
    plugin.GetRecState().Channels = 2;
    plugin.GetRecState().Bits = 8;
    plugin.StateToDialog();
    EXPECT_EQ(form.SamplesPerSecCombo->currentText(), "44100");
    EXPECT_TRUE(form.StereoRB->isChecked());
    EXPECT_TRUE(form.RB8->isChecked());
    form.SamplesPerSecCombo->setCurrentIndex(0);
    form.MonoRB->setChecked(true);
    plugin.DialogToState();
    EXPECT_EQ(plugin.GetRecState().Rate, 11025);
    EXPECT_EQ(plugin.GetRecState().Channels, 1);
    EXPECT_EQ(plugin.GetRecState().Bits, 8);

    // The program's plug-in runs the program's dialog.
    GetWaveRecPlugin().Attach(&form);
    GetWaveRecPlugin().GetRecState() = TWaveRecState();
    TPtr<TWinData> opened;
    TWaveDocumentOpener previous = SetWaveDocumentOpener([&](const TPtr<TWinData>& document) { opened = document; });
    QTimer::singleShot(0, [this, &form] {
        form.doRecordExecute();
        Feed(form, 11025);
        form.DoneBtnClick();
    });
    zarn::test::TArrangedModal arranged("WaveRecForm"); // the dialog that the plug-in runs
    EXPECT_TRUE(RecordAndOpenWave());
    ASSERT_TRUE(opened);
    auto audio = StaticPtrCast<TWavData>(opened);
    EXPECT_EQ(audio->SourceLength, 11025);
    EXPECT_TRUE(audio->FilePath.empty()); // a temporary recording stays unsaved
    EXPECT_EQ(GetWaveRecPlugin().GetRecState().Rate, 22050);

    // Cancelled: nothing is opened.
    opened.Release();
    QTimer::singleShot(0, [&form] { form.CancelBtnClick(); });
    EXPECT_FALSE(RecordAndOpenWave());
    EXPECT_FALSE(opened);
    SetWaveDocumentOpener(previous);
    GetWaveRecPlugin().Attach(nullptr);
    audio.Release();
    EXPECT_TRUE(TempFiles().empty());
}

} // namespace
