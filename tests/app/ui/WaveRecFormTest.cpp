// The wave recording dialog over the virtual input device: monitoring, recording into temporary or
// chosen files, Done, Cancel, the keyboard, the plug-in state and RecordAndOpenWave.
#include "app/ui/WaveRecForm.h"
#include "app/ui/MDIChild.h"
#include "app/ui/WaveChild.h"
#include "audio/AudioFileProbe.h"
#include "audio/WavData.h"
#include "foundation/GenData.h"
#include "foundation/HFile.h"
#include "foundation/MessageBoxes.h"
#include "foundation/SessionEnding.h"
#include "model/ZarnState.h"
#include "platform/WaveFormatAdapter.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FileDialogKeys.h"
#include "tests/support/ModalGuard.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace zarn::test;
namespace fs = std::filesystem;

enum TAnswer { AnswerDone, AnswerCancel, AnswerEscape, AnswerCloseBox };

// Answers the dialog as the user does: its buttons, the Esc key, the close box.
void AnswerDialog(TWaveRecForm& form, TAnswer answer)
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

const char* AnswerName(TAnswer answer)
{
    return answer == AnswerDone  ? "Done"
        : answer == AnswerCancel ? "Cancel"
        : answer == AnswerEscape ? "Esc"
                                 : "close box";
}

// The data size a WAV file's header tells when it tells the file's own length (a recording closed
// whole); -1 otherwise.
long long WholeWavDataSize(const std::string& path)
{
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    if (bytes.size() < 46)
        return -1;
    const auto le32 = [&bytes](std::size_t at) {
        return static_cast<unsigned long long>(bytes[at]) | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
            static_cast<unsigned long long>(bytes[at + 3]) << 24;
    };
    if (le32(4) + 8 != bytes.size() || le32(42) + 46 != bytes.size())
        return -1;
    return static_cast<long long>(le32(42));
}

// Keeps every box and what the dialog's meters showed as the box came.
class TBoxesOverTheMeters : public TScriptedMessageBoxes {
public:
    int Show(const TMessageBox& box) override
    {
        Meters.push_back(Form ? std::pair(Form->LeftPBar->value(), Form->RightPBar->value()) : std::pair(-1, -1));
        return TScriptedMessageBoxes::Show(box);
    }
    QPointer<TWaveRecForm> Form;
    std::vector<std::pair<int, int>> Meters;
};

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
    TBoxesOverTheMeters boxes;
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
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form)); // where the letter R is heard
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

// The letter R records and pauses as soon as the dialog opens, whatever control has the focus: the
// rate list, which has it first, never takes it for its search by typing. Upper case records too;
// Alt+R is no R.
TEST_F(WaveRecDialog, TheLetterRRecordsAndPausesWhateverHasTheFocus)
{
    TWaveRecForm form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_EQ(QApplication::focusWidget(), form.SamplesPerSecCombo);
    const auto state = [&form] { return form.GetRecorder().GetState(); };

    QTest::keyClick(form.SamplesPerSecCombo, Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(state(), TWaveFileRecorder::Idle);
    QTest::keyClick(form.SamplesPerSecCombo, Qt::Key_R);
    ASSERT_EQ(state(), TWaveFileRecorder::Recording) << boxes.Transcript();
    EXPECT_EQ(form.SamplesPerSecCombo->currentText(), "44100");
    // The format controls are off while recording: the key goes where the focus went, or to the
    // dialog itself.
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
    QTest::keyClick(focused, Qt::Key_R);
    EXPECT_EQ(state(), TWaveFileRecorder::FileOpen);
    for (QWidget* widget : {static_cast<QWidget*>(form.MeterCBox), static_cast<QWidget*>(form.CancelBtn),
                            static_cast<QWidget*>(form.DoneBtn)}) {
        SCOPED_TRACE(widget->objectName().toStdString());
        widget->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), widget);
        const int before = state();
        QTest::keyClick(widget, Qt::Key_R, Qt::ShiftModifier);
        EXPECT_EQ(state(),
                  before == TWaveFileRecorder::Recording ? TWaveFileRecorder::FileOpen : TWaveFileRecorder::Recording);
        QTest::keyClick(widget, Qt::Key_R, Qt::AltModifier);
        EXPECT_NE(state(), before);
    }
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
    form.CancelBtnClick();
    EXPECT_TRUE(TempFiles().empty());
}

// Cancel throws a temporary recording away. A file chosen in the save dialog keeps what was recorded
// into it however the dialog closes, recording or paused: a new file holds it, and over an older file
// it takes that file's place, as Stop puts it there; nothing is left beside it.
TEST_F(WaveRecDialog, CancelDeletesATemporaryRecordingAndAChosenFileKeepsWhatWasRecorded)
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
    const std::vector<unsigned char> olderBytes = PcmWav(44100, 1, 16, std::vector<unsigned char>(3000, 0x21));
    for (const bool older : {false, true})
        for (const bool paused : {false, true})
            for (const TAnswer answer : {AnswerCancel, AnswerEscape, AnswerCloseBox}) {
                SCOPED_TRACE(std::string(older ? "over an older file" : "into a new file") +
                             (paused ? ", paused, " : ", recording, ") + AnswerName(answer));
                for (const auto& entry : fs::directory_iterator(chosenFolder.path()))
                    fs::remove(entry.path());
                chosen = chosenFolder.file("mine.wav");
                if (older)
                    WriteFileBytes(chosen, olderBytes);
                TWaveRecForm form;
                form.show();
                form.doRecordExecute();
                Feed(form, 4410);
                if (paused)
                    form.doPauseExecute();
                const unsigned recorded = form.GetRecorder().GetWriter().GetDataSize();
                ASSERT_GE(recorded, 4410u * 2);
                AnswerDialog(form, answer);
                EXPECT_FALSE(form.isVisible());
                EXPECT_FALSE(form.HasResult());
                EXPECT_FALSE(form.GetRecorder().GetRecorder().IsRunning());
                EXPECT_EQ(FilesIn(chosenFolder.path()), std::vector<std::string>{"mine.wav"});
                EXPECT_EQ(WholeWavDataSize(chosen), static_cast<long long>(recorded));
            }
    EXPECT_TRUE(TempFiles().empty());

    // A cancelled save dialog leaves everything as it was.
    chosen.clear();
    TWaveRecForm other;
    other.show();
    other.doRecordExecute();
    EXPECT_EQ(other.GetRecorder().GetState(), TWaveFileRecorder::Idle);
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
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

enum TCutMode { IntoATemporaryFile, IntoANewFile, OverAnOlderFile };

// A take that cannot be prepared leaves nothing on disk that was not there: no temporary file made
// for it, no chosen file made for it, and a chosen file that was there stays as it was.
TEST_F(WaveRecDialog, APrepareThatFailsLeavesNoFileItMade)
{
    wave->AcceptInput = [](const TPcmFormat&) { return false; };
    const fs::path older = chosenFolder.path() / "older.wav";
    WriteFileBytes(older.string(), {});
    for (const TCutMode mode : {IntoATemporaryFile, IntoANewFile, OverAnOlderFile}) {
        SCOPED_TRACE(mode == IntoATemporaryFile ? "temporary file" : mode == IntoANewFile ? "new file" : "older file");
        boxes.Shown.clear();
        GetGenData()->RecordToTempFiles = mode == IntoATemporaryFile;
        chosen = (mode == OverAnOlderFile ? older : chosenFolder.path() / "new.wav").string();
        TWaveRecForm form;
        form.show();
        EXPECT_FALSE(form.doPrepareExecute());
        ASSERT_EQ(boxes.Shown.size(), 1u) << boxes.Transcript();
        EXPECT_EQ(boxes.Shown[0].Caption, "Prepare recording");
        // Nothing is left while the dialog stays open.
        EXPECT_TRUE(TempFiles().empty());
        EXPECT_EQ(FilesIn(chosenFolder.path()), std::vector<std::string>{"older.wav"});
        EXPECT_TRUE(fs::is_empty(older));
        form.CancelBtnClick();
    }
}

// A sound server's mono source that opens 22050 and 44100 Hz but not 11025 Hz: every format the dialog
// offers monitors and records in that format, at its length.
TEST_F(WaveRecDialog, EveryFormatRecordsOnADeviceThatOpensOnlySomeOfThem)
{
    wave->AcceptInput = [](const TPcmFormat& f) { return f.Channels == 1 && (f.Rate == 22050 || f.Rate == 44100); };
    SetWaveBackend(MakeFormatAdaptingBackend(GetWaveBackend())); // as the real backend does
    GetGenData()->RecordToTempFiles = true;
    for (int rateIndex : {0, 1, 2})
        for (bool stereo : {false, true})
            for (bool eightBits : {true, false}) {
                TWaveRecForm form;
                form.SamplesPerSecCombo->setCurrentIndex(rateIndex);
                (stereo ? form.StereoRB : form.MonoRB)->setChecked(true);
                (eightBits ? form.RB8 : form.RB16)->setChecked(true);
                const unsigned rate = form.SamplesPerSecCombo->currentText().toUInt();
                const unsigned short channels = stereo ? 2 : 1, bits = eightBits ? 8 : 16;
                SCOPED_TRACE(::testing::Message() << rate << "/" << channels << "/" << bits);
                form.show();
                EXPECT_TRUE(form.IsMonitoring());
                EXPECT_TRUE(form.MeterCBox->isChecked());
                form.doRecordExecute();
                ASSERT_EQ(form.GetRecorder().GetState(), TWaveFileRecorder::Recording)
                    << form.GetRecorder().GetErrorText() << boxes.Transcript();
                // One second of the device's frames, then the recorder stops with all of it written.
                const unsigned deviceRate = wave->InputAttempts().back().Format.Rate;
                wave->InputFrameLimit = wave->FramesGenerated() + deviceRate;
                ASSERT_TRUE(wave->WaitForFrames(wave->InputFrameLimit.load(), 10000));
                form.GetRecorder().Stop(true);
                const std::vector<unsigned char> bytes = ReadFileBytes(form.GetFile()->GetPath());
                ASSERT_GE(bytes.size(), 46u);
                auto field = [&bytes](std::size_t at, int size) {
                    unsigned value = 0;
                    for (int i = size - 1; i >= 0; --i)
                        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
                    return value;
                };
                EXPECT_EQ(field(22, 2), channels);
                EXPECT_EQ(field(24, 4), rate);
                EXPECT_EQ(field(34, 2), bits);
                EXPECT_EQ(WholeWavDataSize(form.GetFile()->GetPath()), rate * channels * (bits / 8u));
                form.CancelBtnClick();
            }
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
    EXPECT_TRUE(TempFiles().empty());
}

// Set in the environment of the process whose small file system the dialog records onto: the folder
// to mount it on.
constexpr const char* CutVariable = "ZARN_TEST_RECORDER_DIALOG_CUT";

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
            for (const TAnswer answer : {AnswerDone, AnswerCancel, AnswerEscape, AnswerCloseBox}) {
                SCOPED_TRACE(std::string(mode == IntoATemporaryFile ? "temporary file"
                                             : mode == IntoANewFile ? "new file"
                                                                    : "older file") +
                             ", " + AnswerName(answer) + (toldAtTheAnswer ? ", found as it is answered" : ""));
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

// The sound server goes away in the middle of a recording (a warning, then the old buffer again at once): the
// recording ends there, whole, with nothing repeated, and the box says that the input device was lost, where the
// take is and what Done and Cancel do; the level falls to nothing beside the unticked Level. The meter alone loses
// it too, falls the same way, and says so once. Once the server is back, the next Record records.
TEST_F(WaveRecDialog, ALostInputDeviceEndsTheRecordingAndTheBoxSaysWhereTheTakeIs)
{
    auto metersRead = [](TWaveRecForm& form) { return std::pair(form.LeftPBar->value(), form.RightPBar->value()); };
    const std::string lost = "The wave input device was lost: the sound server stopped or the device was removed.";
    for (const TAnswer answer : {AnswerDone, AnswerCancel}) {
        SCOPED_TRACE(AnswerName(answer));
        boxes.Shown.clear();
        boxes.Meters.clear();
        GetGenData()->RecordToTempFiles = true;
        TWaveRecForm form;
        boxes.Form = &form;
        form.SamplesPerSecCombo->setCurrentIndex(1); // 22050 mono 16
        form.show();
        QTest::mouseClick(form.ToolBar->widgetForAction(form.doRecord), Qt::LeftButton);
        ASSERT_EQ(form.GetRecorder().GetState(), TWaveFileRecorder::Recording) << boxes.Transcript();
        const std::string path = form.GetFile()->GetPath();
        Feed(form, 22050);
        ASSERT_TRUE(ProcessEventsUntil([&] { return metersRead(form).first > 0; }));
        (*wave).ServerLost = true;
        ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes.Shown.empty(); }));
        ASSERT_EQ(boxes.Shown.size(), 1u) << boxes.Transcript();
        EXPECT_EQ(boxes.Shown[0].Caption, "Start Recording");
        EXPECT_EQ(boxes.Shown[0].Text,
                  "The recording was cut short.\n" + lost + "\nWhat was recorded until then is in " + path +
                      ".\nDone opens it. Cancel or closing the recorder deletes it.");
        EXPECT_EQ(boxes.Meters[0], std::pair(0, 0)) << "the meters stood at their last level behind the box";
        EXPECT_EQ(form.TimeL->text(), "00:00:01.000");
        EXPECT_EQ(WholeWavDataSize(path), 44100);
        EXPECT_FALSE(form.doRecord->isEnabled());  // the take waits for Done or Cancel
        EXPECT_FALSE(form.MeterCBox->isChecked()); // the meter stands still
        EXPECT_FALSE(form.GetRecorder().GetRecorder().IsRunning());
        // The dialog goes on for a while: one loss, one box.
        int ticks = 0;
        QObject::connect(form.Timer1, &QTimer::timeout, &form, [&ticks] { ++ticks; });
        EXPECT_TRUE(ProcessEventsUntil([&] { return ticks >= 5; }));
        EXPECT_EQ(boxes.Shown.size(), 1u) << boxes.Transcript();
        EXPECT_EQ(metersRead(form), std::pair(0, 0));
        (*wave).ServerLost = false;
        AnswerDialog(form, answer);
        EXPECT_FALSE(form.isVisible());
        if (answer == AnswerDone) {
            EXPECT_EQ(form.result(), WaveRecResultKept);
            std::string taken;
            bool temporary = false;
            form.TakeRecording(taken, temporary);
            EXPECT_EQ(taken, path);
            EXPECT_EQ(WholeWavDataSize(path), 44100);
            fs::remove(path);
        } else {
            EXPECT_FALSE(form.HasResult());
            EXPECT_FALSE(fs::exists(path));
        }
    }

    // Only the meter runs when the server goes: it stops, once, and says why; back, Record records.
    boxes.Shown.clear();
    boxes.Meters.clear();
    TWaveRecForm form;
    boxes.Form = &form;
    form.show();
    ASSERT_TRUE(form.MeterCBox->isChecked());
    (*wave).InputFrameLimit = (*wave).FramesGenerated() + 22050;
    ASSERT_TRUE(ProcessEventsUntil([&] { return metersRead(form).first > 0; }));
    (*wave).ServerLost = true;
    ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes.Shown.empty(); }));
    EXPECT_EQ(boxes.Meters[0], std::pair(0, 0));
    EXPECT_EQ(boxes.Shown[0].Caption, "Starting Device");
    EXPECT_EQ(boxes.Shown[0].Text, lost);
    EXPECT_FALSE(form.MeterCBox->isChecked());
    EXPECT_TRUE(form.doRecord->isEnabled());
    int ticks = 0;
    QObject::connect(form.Timer1, &QTimer::timeout, &form, [&ticks] { ++ticks; });
    EXPECT_TRUE(ProcessEventsUntil([&] { return ticks >= 5; }));
    EXPECT_EQ(boxes.Shown.size(), 1u) << boxes.Transcript();
    EXPECT_EQ(metersRead(form), std::pair(0, 0));
    (*wave).ServerLost = false;
    QTest::mouseClick(form.ToolBar->widgetForAction(form.doRecord), Qt::LeftButton);
    ASSERT_EQ(form.GetRecorder().GetState(), TWaveFileRecorder::Recording) << boxes.Transcript();
    EXPECT_TRUE(form.MeterCBox->isChecked());
    Feed(form, 4410);
    EXPECT_GT(form.GetRecorder().GetWriter().GetDataSize(), 0u);
    AnswerDialog(form, AnswerCancel);
    EXPECT_EQ(boxes.Shown.size(), 1u) << boxes.Transcript();
}

// The sound server is down before the dialog opens: the meter stays unticked without a box; ticking Level and
// Record each say that the input device cannot be reached, and no take is left behind. Once the server runs, Record
// records.
TEST_F(WaveRecDialog, AServerDownBeforeRecordSaysTheDeviceCannotBeReached)
{
    const std::string unreachable =
        "The wave input device cannot be reached: its sound server does not run or the device is not there.";
    GetGenData()->RecordToTempFiles = true;
    (*wave).ServerLost = true;
    TWaveRecForm form;
    form.show();
    EXPECT_FALSE(form.MeterCBox->isChecked());
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
    form.MeterCBox->click();
    EXPECT_FALSE(form.MeterCBox->isChecked());
    ASSERT_EQ(boxes.Shown.size(), 1u) << boxes.Transcript();
    EXPECT_EQ(boxes.Shown[0].Caption, "Starting Device");
    EXPECT_EQ(boxes.Shown[0].Text, unreachable);
    QTest::mouseClick(form.ToolBar->widgetForAction(form.doRecord), Qt::LeftButton);
    EXPECT_EQ(form.GetRecorder().GetState(), TWaveFileRecorder::Idle);
    ASSERT_EQ(boxes.Shown.size(), 2u) << boxes.Transcript();
    EXPECT_EQ(boxes.Shown[1].Caption, "Prepare recording");
    EXPECT_EQ(boxes.Shown[1].Text, unreachable);
    EXPECT_TRUE(fs::is_empty(temp.path()));
    (*wave).ServerLost = false;
    QTest::mouseClick(form.ToolBar->widgetForAction(form.doRecord), Qt::LeftButton);
    ASSERT_EQ(form.GetRecorder().GetState(), TWaveFileRecorder::Recording) << boxes.Transcript();
    AnswerDialog(form, AnswerCancel);
    EXPECT_EQ(boxes.Shown.size(), 2u) << boxes.Transcript();
}

// Set in the environment of the process whose disk is full when the dialog records: the folder to
// mount a small file system on.
constexpr const char* FullDiskVariable = "ZARN_TEST_RECORDER_FULL_DISK";

// Record on a full disk says why it cannot ("Cannot write file: No space left on device"), as the
// box about a recording cut short does, into a temporary file, a new file and over an older file;
// nothing is left behind and an older file stays as it was.
TEST_F(WaveRecDialog, FullDiskInItsOwnProcess)
{
    const char* root = std::getenv(FullDiskVariable);
    if (!root)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    const std::string folder = root;
    SmallFileSystem disk(folder, 256 << 10);
    if (!disk.Active())
        std::_Exit(NoSmallFileSystem);
    SetTempFolder(folder);
    const std::string older = folder + "/older.wav";
    const std::vector<unsigned char> olderBytes = PcmWav(22050, 1, 16, std::vector<unsigned char>(1000, 0x21));
    WriteFileBytes(older, olderBytes);
    {
        const int filler = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(filler, 0);
        const std::vector<char> block(4096, 'x');
        while (::write(filler, block.data(), block.size()) > 0) {}
        ASSERT_EQ(errno, ENOSPC);
        ::close(filler);
    }
    for (const TCutMode mode : {IntoATemporaryFile, IntoANewFile, OverAnOlderFile}) {
        SCOPED_TRACE(mode == IntoATemporaryFile ? "temporary file" : mode == IntoANewFile ? "new file" : "older file");
        boxes.Shown.clear();
        GetGenData()->RecordToTempFiles = mode == IntoATemporaryFile;
        chosen = mode == OverAnOlderFile ? older : folder + "/new.wav";
        TWaveRecForm form;
        form.show();
        QTest::mouseClick(form.ToolBar->widgetForAction(form.doRecord), Qt::LeftButton);
        EXPECT_EQ(form.GetRecorder().GetState(), TWaveFileRecorder::Idle);
        ASSERT_EQ(boxes.Shown.size(), 1u) << boxes.Transcript();
        EXPECT_EQ(boxes.Shown[0].Caption, "Prepare recording");
        EXPECT_EQ(boxes.Shown[0].Text, "Cannot write file: " + std::string(std::strerror(ENOSPC)));
        EXPECT_EQ(boxes.Shown[0].Icon, TMessageBox::ErrorIcon);
        form.CancelBtnClick();
        EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"filler", "older.wav"}));
        EXPECT_EQ(ReadFileBytes(older), olderBytes);
    }
}

TEST_F(WaveRecDialog, RecordOnAFullDiskSaysWhy)
{
    if (std::getenv(FullDiskVariable))
        GTEST_SKIP();
    TempDir root;
    const int status =
        RunTestInOwnProcess("WaveRecDialog.FullDiskInItsOwnProcess",
                            {std::string(FullDiskVariable) + "=" + root.path().string()}, std::chrono::seconds(120));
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

// The recorder as the program runs it, from its main window.
class RecorderInTheProgram : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        WireProgramAsStarted();
        wave->Generator = [](std::uint64_t frame, unsigned) {
            return static_cast<int>(std::lround(16384 * std::sin(2 * M_PI * 440 * frame / 22050.0)));
        };
        wave->InputFrameLimit = 0; // nothing arrives until a test lets it
        SetTempFolder(files.path().string());
        previousRunner =
            SetSaveDialogRunner([this](QWidget*, const TSaveDialogSpec&, const std::string&) { return chosen; });
    }
    void TearDown() override
    {
        SetSaveDialogRunner(previousRunner);
        ShellTest::TearDown();
        SetBoxesUnanswerable(false);
        SetSessionEnding(false);
        SetTempFolder("");
    }
    // The recorder while it is the modal window, else null.
    static TWaveRecForm* Recorder() { return qobject_cast<TWaveRecForm*>(QApplication::activeModalWidget()); }

    TVirtualWaveScope wave;
    TempDir files;
    std::string chosen;
    TSaveDialogRunner previousRunner;
};

// Ctrl+R with an audio window that holds an unsaved recording: "close previous?" Yes, "save?" No.
// The recording answered No is gone from the disk before the recorder opens, not only once it closes.
TEST_F(RecorderInTheProgram, ARecordingAnsweredNoIsGoneBeforeTheRecorderOpens)
{
    Start();
    const std::string take = files.file("z_Rec1.wav");
    WriteFileBytes(take, PcmWav(22050, 1, 16, Pcm16Bytes(SineSamples(22050, 1, 22050, 440))));
    {
        TPtr<TWavData> document;
        TWavData::Open(take, document, true);
        ASSERT_NE(OpenWaveDocument(document), nullptr);
    }
    Settle();
    ASSERT_TRUE(GetZarnState()->GetWaveWindow());
    boxes.Answer(mrYes);
    boxes.Answer(mrNo);
    bool seen = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (!Recorder())
            return;
        seen = true;
        answer.stop();
        EXPECT_FALSE(fs::exists(take)) << "the recording answered No waits for the recorder to close";
        Recorder()->CancelBtnClick();
    });
    answer.start(0);
    const TArrangedModal recorder("WaveRecForm");
    // From an event loop, as the key reaches the program: a deletion deferred there never runs in the
    // recorder's own loop.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        form->doRecordWave->trigger();
        loop.quit();
    });
    loop.exec();
    EXPECT_TRUE(seen);
    EXPECT_EQ(boxes.Shown.size(), 2u) << boxes.Transcript();
    EXPECT_FALSE(GetZarnState()->GetWaveWindow());
    EXPECT_TRUE(Exit());
}

// Set in the environment of the process whose session ends while the recorder records: "<where>
// <how>[ <signal>]" (where: temporary, new, older; how: recording, paused, cut; signal: hangup for
// SIGHUP, interrupt for SIGINT, else SIGTERM), and the folder to record in.
constexpr const char* SessionEndVariable = "ZARN_TEST_RECORDER_SESSION_END";
constexpr const char* SessionFolderVariable = "ZARN_TEST_RECORDER_SESSION_FOLDER";

// SIGTERM, SIGHUP or SIGINT while the program's recorder records (or pauses, or holds a take that a
// full disk cut short, waiting for its answer): the program ends with 0, and the disk is as a kill would leave
// it, but every take whole: where it was written (the temporary file, the new file chosen, the take
// beside an older file, which stays as it was). No box is shown.
TEST_F(RecorderInTheProgram, SessionEndInItsOwnProcess)
{
    const char* how = std::getenv(SessionEndVariable);
    const char* root = std::getenv(SessionFolderVariable);
    if (!how || !root)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    std::istringstream words(how);
    std::string where, step, signal;
    words >> where >> step >> signal;
    const int endSignal = signal == "hangup" ? SIGHUP : signal == "interrupt" ? SIGINT : SIGTERM;
    // As a program started from a terminal has them, whatever the test program was started with.
    std::signal(SIGHUP, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    const std::string folder = root;
    std::unique_ptr<SmallFileSystem> disk;
    if (step == "cut") {
        disk = std::make_unique<SmallFileSystem>(folder, 400 << 10);
        if (!disk->Active())
            std::_Exit(NoSmallFileSystem);
    }
    const std::string older = folder + "/older.wav";
    const std::vector<unsigned char> olderBytes = PcmWav(22050, 1, 16, std::vector<unsigned char>(2 * 44100, 0x21));
    chosen = where == "older" ? older : folder + "/new.wav";
    if (where == "older")
        WriteFileBytes(older, olderBytes);

    form = std::make_unique<TMainForm>(std::vector<std::string>{});
    TMainForm* main = form.get();
    // After the main window read the options.
    SetTempFolder(folder);
    GetGenData()->RecordToTempFiles = where == "temporary";
    bool opened = false, recording = false, ended = false;
    std::string path;
    unsigned recorded = 0;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!opened) {
            // From the program's own loop, where the session's end is heard.
            if (QThread::currentThread()->loopLevel() == 1) {
                opened = true;
                QTimer::singleShot(0, main, [main] { main->doRecordWave->trigger(); });
            }
            return;
        }
        TWaveRecForm* recorder = Recorder();
        if (!recorder || ended)
            return;
        TWaveFileRecorder& capture = recorder->GetRecorder();
        if (!recording) {
            recording = true;
            recorder->doRecordExecute();
            ASSERT_EQ(capture.GetState(), TWaveFileRecorder::Recording) << boxes.Transcript();
            path = recorder->GetFile()->GetPath();
            // Far more than the small disk takes; else one second, all of it written before the end.
            wave->InputFrameLimit = wave->FramesGenerated() + (step == "cut" ? 20 : 1) * 22050;
            return;
        }
        if (step == "cut" ? !capture.HasCutTake() || boxes.Shown.empty() : capture.GetWriter().GetDataSize() < 44100)
            return;
        if (step == "paused")
            recorder->doPauseExecute();
        recorded = capture.GetWriter().GetDataSize();
        ended = true;
        watch.stop();
        ::kill(::getpid(), endSignal);
    });
    watch.start();
    const TArrangedModal arranged("WaveRecForm"); // ended by the session's end
    EXPECT_EQ(RunMainWindow(*form), 0);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Only the box that told of the cut, before the end.
    EXPECT_EQ(boxes.Shown.size(), step == "cut" ? 1u : 0u) << boxes.Transcript();

    const std::string take = where == "older" ? folder + "/older (take 1).wav" : path;
    if (where != "temporary") {
        EXPECT_EQ(path, chosen);
    }
    EXPECT_GT(recorded, 0u);
    EXPECT_EQ(WholeWavDataSize(take), static_cast<long long>(recorded));
    std::vector<std::string> left = {fs::path(take).filename().string()};
    if (where == "older") {
        EXPECT_EQ(ReadFileBytes(older), olderBytes);
        left = {"older (take 1).wav", "older.wav"};
    }
    EXPECT_EQ(FilesIn(folder), left);
}

TEST_F(RecorderInTheProgram, TheSessionsEndKeepsEveryRecordingWhole)
{
    if (std::getenv(SessionEndVariable))
        GTEST_SKIP();
    bool refused = false;
    for (const char* how :
         {"temporary recording", "temporary paused", "new recording", "new paused", "older recording", "older paused",
          "temporary cut", "new cut", "older cut", "temporary recording hangup", "new recording interrupt"}) {
        TempDir root;
        fs::create_directory(root.file("documents"));
        const int status = RunTestInOwnProcess("RecorderInTheProgram.SessionEndInItsOwnProcess",
                                               {std::string(SessionEndVariable) + "=" + how,
                                                std::string(SessionFolderVariable) + "=" + root.file("documents"),
                                                "XDG_DATA_HOME=" + root.file("data"),
                                                "XDG_CONFIG_HOME=" + root.file("config"), "HOME=" + root.file("home")},
                                               std::chrono::seconds(120));
        if (status == NoSmallFileSystem) {
            refused = true;
            continue;
        }
        EXPECT_EQ(status, 0) << how << " (-1: the program did not end)";
    }
    if (refused)
        GTEST_SKIP() << "the system refused a file system of the test's own (only root may mount one)";
}

} // namespace
