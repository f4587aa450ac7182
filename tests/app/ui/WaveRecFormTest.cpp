// The wave recording dialog over the virtual input device: monitoring, recording into temporary or
// chosen files, Done, Cancel, the keyboard, the plug-in state and RecordAndOpenWave.
#include "app/ui/WaveRecForm.h"
#include "app/ui/MDIChild.h"
#include "audio/WavData.h"
#include "foundation/GenData.h"
#include "foundation/HFile.h"
#include "foundation/MessageBoxes.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/support/AudioFixtures.h"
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
#include <QToolBar>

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

enum TCutMode { IntoATemporaryFile, IntoANewFile, OverAnOlderFile };
enum TCutAnswer { AnswerDone, AnswerCancel, AnswerEscape, AnswerCloseBox };

// Answers the dialog as the user does: its buttons, the Esc key, the close box.
void AnswerDialog(TWaveRecForm& form, TCutAnswer answer)
{
    switch (answer) {
    case AnswerDone:
        QTest::mouseClick(form.DoneBtn, Qt::LeftButton);
        break;
    case AnswerCancel:
        QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
        break;
    case AnswerEscape:
        QTest::keyClick(&form, Qt::Key_Escape);
        break;
    case AnswerCloseBox:
        form.close();
        break;
    }
}

// The disk fills while the dialog records onto a 400 KB file system: as it records by default (into
// a new temporary file), into a new file chosen in the save dialog, and over an older file of 6.0 s
// chosen there. Before the answer nothing has changed on disk but the take: the box says that the
// recording was cut short, why, where the take is and what Done and Cancel (or closing) do with it,
// and each answer then does exactly that. A cut that the dialog finds only as it is answered is told
// first, and the dialog stays for the answer.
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
    const std::string cut = "The recording was cut short.\nCannot write file: " + std::string(std::strerror(ENOSPC)) +
        "\nWhat was recorded until then ";
    const std::string older = folder + "/older.wav";
    const std::vector<unsigned char> olderBytes = PcmWav(22050, 1, 16, std::vector<unsigned char>(6 * 44100, 0x21));
    for (const bool toldAtTheAnswer : {false, true})
        for (const TCutMode mode : {IntoATemporaryFile, IntoANewFile, OverAnOlderFile})
            for (const TCutAnswer answer : {AnswerDone, AnswerCancel, AnswerEscape, AnswerCloseBox}) {
                SCOPED_TRACE(std::string(mode == IntoATemporaryFile ? "temporary file"
                                             : mode == IntoANewFile ? "new file"
                                                                    : "older file") +
                             ", " +
                             (answer == AnswerDone         ? "Done"
                                  : answer == AnswerCancel ? "Cancel"
                                  : answer == AnswerEscape ? "Esc"
                                                           : "close box") +
                             (toldAtTheAnswer ? ", found as it is answered" : ""));
                for (const auto& entry : fs::directory_iterator(folder))
                    fs::remove_all(entry.path());
                boxes.Shown.clear();
                GetGenData()->RecordToTempFiles = mode == IntoATemporaryFile;
                chosen = mode == OverAnOlderFile ? older : folder + "/new.wav";
                if (mode == OverAnOlderFile)
                    WriteFileBytes(older, olderBytes);
                const std::uint64_t room = disk.FreeBytes();

                TWaveRecForm form; // 44100 Hz mono 16 bits: 88,200 bytes a second
                form.show();
                if (toldAtTheAnswer)
                    form.Timer1->stop();
                QTest::mouseClick(form.ToolBar->widgetForAction(form.doRecord), Qt::LeftButton);
                ASSERT_EQ(form.GetRecorder().GetState(), TWaveFileRecorder::Recording) << boxes.Transcript();
                const std::string path = form.GetFile()->GetPath();
                const std::string take = mode == OverAnOlderFile ? folder + "/older (take 1).wav" : path;
                wave->InputFrameLimit = wave->FramesGenerated() + 20 * 44100; // far more than the disk takes
                if (toldAtTheAnswer) {
                    ASSERT_TRUE(ProcessEventsUntil(
                        [&] { return form.GetRecorder().GetState() == TWaveFileRecorder::Idle; }, 60000));
                    EXPECT_TRUE(boxes.Shown.empty());
                    AnswerDialog(form, answer);
                    EXPECT_TRUE(form.isVisible()) << "the answer waits until the cut is told";
                } else {
                    // The dialog's timer finds the failure.
                    ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes.Shown.empty(); }, 60000));
                }
                ASSERT_EQ(boxes.Shown.size(), 1u) << boxes.Transcript();
                EXPECT_EQ(boxes.Shown[0].Caption, "Start Recording");
                std::string said = cut + "is in " + take + ".\nDone puts it in place of " + older +
                    " and opens it. Cancel or closing the recorder deletes it and leaves " + older + " as it was.";
                if (mode == IntoATemporaryFile)
                    said = cut + "is in " + path + ".\nDone opens it. Cancel or closing the recorder deletes it.";
                else if (mode == IntoANewFile)
                    said = cut + "is kept in " + path +
                        ".\nDone opens it. Cancel or closing the recorder leaves it there.";
                EXPECT_EQ(boxes.Shown[0].Text, said);
                EXPECT_FALSE(form.doRecord->isEnabled()); // the take waits for Done or Cancel
                const unsigned recorded = form.GetRecorder().GetWriter().GetDataSize();
                EXPECT_GE(recorded, room * 9 / 10);
                EXPECT_EQ(form.BytesL->text(),
                          QString::fromStdString(FormatByteCount(recorded, QLocale().groupSeparator().toStdString())));
                // Until the answer, the take is where the box says and an older file as it was.
                EXPECT_EQ(fs::file_size(take), 46u + recorded);
                if (mode == OverAnOlderFile) {
                    EXPECT_EQ(ReadFileBytes(older), olderBytes);
                }

                AnswerDialog(form, answer);
                EXPECT_FALSE(form.isVisible());
                EXPECT_EQ(boxes.Shown.size(), 1u) << boxes.Transcript();
                if (answer == AnswerDone) {
                    // Kept: in place of the older file, and handed over whole (the audio document
                    // opens it at 22050 Hz: a frame for every two recorded).
                    EXPECT_EQ(form.result(), WaveRecResultKept);
                    std::string taken;
                    bool temporary = false;
                    form.TakeRecording(taken, temporary);
                    EXPECT_EQ(taken, path);
                    EXPECT_EQ(temporary, mode == IntoATemporaryFile);
                    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{fs::path(path).filename().string()});
                    TPtr<TWavData> document;
                    TWavData::Open(taken, document, false);
                    EXPECT_NEAR(document->SourceLength, recorded / 4, 1);
                } else if (mode == IntoATemporaryFile) {
                    EXPECT_FALSE(form.HasResult());
                    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{});
                } else {
                    // A new file keeps the take; an older file is as it was, with nothing beside it.
                    EXPECT_FALSE(form.HasResult());
                    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{fs::path(chosen).filename().string()});
                    if (mode == IntoANewFile) {
                        EXPECT_EQ(fs::file_size(chosen), 46u + recorded);
                    } else {
                        EXPECT_EQ(ReadFileBytes(older), olderBytes);
                    }
                }
            }
}

TEST_F(WaveRecDialog, ARecordingCutShortIsToldAndEachAnswerDoesWhatTheBoxSays)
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
