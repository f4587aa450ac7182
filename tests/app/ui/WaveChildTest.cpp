// The audio window in the main window: opening audio files, the overview, the selection by mouse and
// fields, playback on the virtual wave device, saving as WAV and the caption table.
#include "app/ui/WaveChild.h"
#include "app/ui/DocumentWindows.h"
#include "app/ui/FileDialogs.h"

#include "app/ui/ShellWindows.h"
#include "audio/AudioFileProbe.h"
#include "audio/Hwav.h"
#include "audio/WaveFileWriter.h"
#include "audio/WavePlayer.h"
#include "foundation/LongTask.h"
#include "foundation/Msgs.h"
#include "foundation/ui/LongOperationForm.h"
#include "foundation/ui/ZarnSpinEdit.h"
#include "model/ZarnState.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FileDialogKeys.h"
#include "tests/support/ModalGuard.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace {

using namespace zarn::test;

// Counts the stops it is told of.
class TCountingListener : public IWaveWindowListener {
public:
    void OnWaveStopped() override { ++Stops; }
    int Stops = 0;
};

class AudioWindow : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        GetGenData()->StartupWizard = false;
        GetGenData()->AskSaveWave = false;
        InstallAudioFileProbe();
        WireDocumentRoad();
        Start();
    }
    void TearDown() override
    {
        SetWaveTranscriber({});
        ShellTest::TearDown();
    }

    // A 16-bit WAV file of a sine at 22050 Hz.
    std::string MakeWav(const std::string& name, unsigned frames, unsigned channels = 2)
    {
        const std::string path = files.file(name);
        TWaveFileWriter writer;
        EXPECT_TRUE(writer.Open(path.c_str(), 22050, channels, 16));
        std::vector<int16_t> samples = SineSamples(22050, channels, frames, 440.0);
        writer.Write(samples.data(), static_cast<unsigned>(samples.size() * sizeof(int16_t)));
        writer.Close();
        return path;
    }

    TWaveChild* Open(const std::string& path)
    {
        OpenDocumentFile(path);
        Settle();
        return GetWaveWindow();
    }

    // File > Open of the main window, the dialog answered with the path.
    TWaveChild* OpenWithTheOpenCommand(const std::string& path)
    {
        const TOpenDialogRunner previous =
            SetOpenDialogRunner([path](QWidget*, const std::string&, const std::string&, const std::string&,
                                       const std::string&) { return path; });
        form->doOpenFile->trigger();
        SetOpenDialogRunner(previous);
        Settle();
        return GetWaveWindow();
    }

    static std::vector<int> ReadAll(const std::string& path, unsigned char mode)
    {
        hwav source(22050);
        EXPECT_EQ(source.Open(path), 0);
        source.SetChannelMode(mode);
        std::vector<int> samples;
        source.GetSamples(samples, 0, source.GetLength());
        return samples;
    }

    TVirtualWaveScope wave;
    TempDir files;
};

TEST_F(AudioWindow, OpensAStereoFileWithItsOverviewAndChannelActions)
{
    // Without a transcription hook (another test may have wired the program's).
    const TWaveTranscriber previous = SetWaveTranscriber(nullptr);
    TWaveChild* window = Open(MakeWav("take.wav", 22050));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetLength(), 22050);
    EXPECT_EQ(window->GetOverview().Paint, WaveWindow::TWaveOverview::PaintStereo);
    // The same sine of amplitude 8000 in both channels.
    const WaveWindow::TWaveOverview& overview = window->GetOverview();
    EXPECT_GT(*std::max_element(overview.Max1.begin(), overview.Max1.end()), 32768 + 7900);
    EXPECT_LT(*std::min_element(overview.Min2.begin(), overview.Min2.end()), 32768 - 7900);
    EXPECT_EQ(overview.Max1, overview.Max2);
    EXPECT_TRUE(window->doChannelLeft->isVisible());
    EXPECT_FALSE(window->LeftPanel->isHidden());
    EXPECT_EQ(window->GetChannelView(), 2);
    EXPECT_EQ(window->GetWavData()->Source->GetChannelMode(), hwav::ModeMean);
    EXPECT_DOUBLE_EQ(window->EndPosSpin->GetMaxValue(), 1.0);
    EXPECT_EQ(window->LengthLabel->text(), "1.000s");
    EXPECT_FALSE(window->doTranscribe->isEnabled()); // no transcription hook
    SetWaveTranscriber(previous);

    window->doChannelRight->trigger();
    EXPECT_EQ(window->GetWavData()->Source->GetChannelMode(), hwav::ModeRight);

    // The same file again brings the window forward; a second audio file asks to close the first.
    OpenDocumentFile(window->GetWavData()->SourcePath);
    Settle();
    EXPECT_EQ(form->GetMdiArea()->subWindowList().size(), 1);
    const std::string second = MakeWav("second.wav", 8000, 1);
    boxes.Answer(mrNo);
    OpenDocumentFile(second);
    Settle();
    EXPECT_EQ(GetWaveWindow(), window);
    boxes.Answer(mrYes);
    TWaveChild* mono = Open(second);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->GetWavData()->SourcePath, second);
    EXPECT_EQ(mono->GetOverview().Paint, WaveWindow::TWaveOverview::PaintMono);
    EXPECT_FALSE(mono->doChannelLeft->isVisible());
    EXPECT_TRUE(mono->LeftPanel->isHidden());
    EXPECT_EQ(form->GetMdiArea()->subWindowList().size(), 1);
}

// File > Save As of the audio and the MIDI window onto a file that exists asks first, in the program's
// own dialog driven by keys: No goes back to the dialog (and Esc there keeps the file), Yes replaces it.
TEST_F(AudioWindow, SaveAsOfEveryWindowAsksBeforeItReplacesAFile)
{
    const std::vector<unsigned char> smf = {'M', 'T', 'h', 'd', 0,   0,   0, 6,    0,  0, 0,    1,    0,    120,
                                            'M', 'T', 'r', 'k', 0,   0,   0, 12,   0,  0x90, 60, 100, 0x78, 0x80,
                                            60,  0,   0,   0xFF, 0x2F, 0};
    WriteFileBytes(files.file("take.mid"), smf);
    const struct {
        const char* Opened;
        const char* Older;
        const char* Magic; // how the file the window writes begins
    } windows[] = {{"take.wav", "older.wav", "RIFF"}, {"take.mid", "older.mid", "MThd"}};
    MakeWav("take.wav", 8000);
    for (const auto& w : windows) {
        OpenDocumentFile(files.file(w.Opened));
        Settle();
        ASSERT_NE(form->GetActiveDocumentWindow(), nullptr) << w.Opened;
        const std::string older = files.file(w.Older);
        for (const Qt::Key answer : {Qt::Key_N, Qt::Key_Y}) {
            SCOPED_TRACE(std::string(w.Opened) + (answer == Qt::Key_Y ? ", Yes" : ", No"));
            WriteFileText(older, "older");
            TSaveByKeys result;
            QTimer::singleShot(0, [&, arranged = ArrangeModal("QFileDialog", "QMessageBox")] {
                result = SaveWithKeys(QString::fromStdString(older), answer);
            });
            form->doSaveAs->trigger();
            Settle();
            EXPECT_EQ(result.Asked.toStdString(), std::string(w.Older) + " already exists.\nDo you want to replace it?");
            EXPECT_EQ(result.Stayed, answer == Qt::Key_N) << "No goes back to the dialog";
            const std::vector<unsigned char> bytes = ReadFileBytes(older);
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 4)),
                      answer == Qt::Key_Y ? w.Magic : "olde");
        }
    }
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown[0].Text;
}

TEST_F(AudioWindow, RefusesFilesShorterThan4000Samples)
{
    boxes.Shown.clear();
    const std::string path = MakeWav("short.wav", 3999);
    EXPECT_EQ(Open(path), nullptr);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error opening file");
    EXPECT_EQ(boxes.Shown[0].Text, "Audio file is too short\n" + path);
    EXPECT_TRUE(form->GetMdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(GetZarnState()->GetList().empty());

    TWaveChild* window = Open(MakeWav("enough.wav", 4000, 1));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetOverview().Paint, WaveWindow::TWaveOverview::PaintMono);
}

// What the user is told when a limit on threads refuses the thread of a command.
const std::string NoMoreThreads = "The system lets ZARN start no more threads. The limit on the processes and "
                                  "threads of this user (ulimit -u), or of the group the program runs in, is "
                                  "reached. Close some programs or raise the limit, then try again.";

// The overview is built on a worker thread. One that the system refuses while there is memory for its
// stack was refused by a limit on threads: File > Open says so, naming the file, and no window
// stays; once the thread can be made, the file opens.
TEST_F(AudioWindow, AWorkerThreadALimitOnThreadsRefusesIsToldAsSuch)
{
    const std::string path = MakeWav("take.wav", 22050);
    const TWorkerStartHook previous = SetWorkerStartHook(
        [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); });
    boxes.Shown.clear();
    TWaveChild* refused = OpenWithTheOpenCommand(path);
    SetWorkerStartHook(previous);
    EXPECT_EQ(refused, nullptr);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error opening file");
    EXPECT_EQ(boxes.Shown[0].Text, NoMoreThreads + "\n" + path);
    EXPECT_TRUE(form->GetMdiArea()->subWindowList().isEmpty());

    boxes.Shown.clear();
    ASSERT_NE(OpenWithTheOpenCommand(path), nullptr);
    EXPECT_TRUE(boxes.Shown.empty());
}

// Set in the environment of the process that opens a file under a limit on threads.
constexpr const char* ThreadLimitVariable = "ZARN_TEST_OPEN_UNDER_THREAD_LIMIT";
constexpr int OpenedOnceThereWasRoom = 0, NoLimit = 3, ToldOtherwise = 4, OpenedUnderTheLimit = 5, NotOpenedAfter = 6;

// As main runs it, with the progress window: File > Open of a WAV under a limit that leaves the
// user no thread more than the program has, then again with the limit raised.
TEST_F(AudioWindow, UnderALimitOnThreadsInItsOwnProcess)
{
    if (!std::getenv(ThreadLimitVariable))
        GTEST_SKIP() << "the part of the test below that runs under the limit, in a process of its own";
    TiLongOperationForm progressWindow(form.get());
    const std::string path = MakeWav("take.wav", 22050);
    if (!LimitThreadsToNowAnd(0, {files.path()}))
        std::_Exit(NoLimit);
    boxes.Shown.clear();
    if (OpenWithTheOpenCommand(path))
        std::_Exit(OpenedUnderTheLimit);
    if (boxes.Shown.size() != 1 || boxes.Shown[0].Text != NoMoreThreads + "\n" + path) {
        std::fprintf(stderr, "told: %s\n", boxes.Transcript().c_str());
        std::_Exit(ToldOtherwise);
    }
    // The user raises the limit.
    rlimit limit{};
    ::getrlimit(RLIMIT_NPROC, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NPROC, &limit);
    boxes.Shown.clear();
    const bool opened = OpenWithTheOpenCommand(path) != nullptr && boxes.Shown.empty();
    std::_Exit(opened ? OpenedOnceThereWasRoom : NotOpenedAfter);
}

// Under a real limit on the threads of the user, File > Open of a WAV says that the limit refused the
// program a thread, and the file opens once the limit is raised.
TEST(AudioWindowUnderALimit, OpeningAWavSaysALimitOnThreadsRefusedIt)
{
    if (std::getenv(ThreadLimitVariable))
        GTEST_SKIP();
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can run a process as a user of its own";
    TempDir root;
    const int outcome =
        RunTestInOwnProcess("AudioWindow.UnderALimitOnThreadsInItsOwnProcess",
                            {std::string(ThreadLimitVariable) + "=1", "XDG_DATA_HOME=" + root.file("data"),
                             "XDG_CONFIG_HOME=" + root.file("config"), "HOME=" + root.file("home")},
                            std::chrono::seconds(120));
    if (outcome == NoLimit)
        GTEST_SKIP() << "the system refused the process a user of its own";
    EXPECT_EQ(outcome, OpenedOnceThereWasRoom);
}

TEST_F(AudioWindow, CancellingTheOverviewOpensWithWhatWasBuilt)
{
    // The run is cancelled before its worker starts, so it stops at its first check point (after
    // column 0), however the threads are scheduled.
    TLongTaskRunner previous =
        SetLongTaskRunner([](TLongTask& task, const std::string&, const std::string&, const std::string&) {
            task.Cancelled = true;
            ExecuteLongTask(task, [](TLongTaskWorker&) {});
        });
    TWaveChild* window = Open(MakeWav("take.wav", 22050));
    SetLongTaskRunner(previous);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(boxes.Shown.empty());
    const WaveWindow::TWaveOverview& overview = window->GetOverview();
    EXPECT_EQ(overview.Paint, WaveWindow::TWaveOverview::PaintStereo);
    EXPECT_EQ(overview.Max1[4999], WaveWindow::Silence);
    EXPECT_EQ(overview.Min2[4999], WaveWindow::Silence);
    // The channel actions keep their earlier visibility (hidden in a new window).
    EXPECT_FALSE(window->doChannelLeft->isVisible());
    EXPECT_EQ(window->GetChannelView(), 2);
}

TEST_F(AudioWindow, PlaybackErrorsShowABoxAndKeepTheFlags)
{
    TWaveChild* window = Open(MakeWav("take.wav", 22050));
    ASSERT_NE(window, nullptr);
    wave->AcceptOutput = [](const TPcmFormat&) { return false; };
    window->doPlay->trigger();
    window->doPlayAll->trigger();
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[0].Caption, "File Playback Error");
    EXPECT_FALSE(boxes.Shown[0].Text.empty());
    EXPECT_EQ(boxes.Shown[1].Caption, "File Playback Error");
    EXPECT_FALSE(boxes.Shown[1].Text.empty());
    EXPECT_FALSE(window->GetPlayFlags().Playing || window->GetPlayFlags().Paused);
}

TEST_F(AudioWindow, SelectsByMouseAndFields)
{
    TWaveChild* window = Open(MakeWav("take.wav", 44100));
    ASSERT_NE(window, nullptr);
    window->resize(800, 300);
    Settle();
    QWidget* box = reinterpret_cast<QWidget*>(window->PaintBox1);
    const int w = box->width();
    const auto xOf = [&](int sample) { return WaveWindow::SampleToX(sample, w, 44100); };

    // A drag from 1/4 to 1/2 of the box.
    const int x1 = w / 4, x2 = w / 2;
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(x1, 10));
    QTest::mouseMove(box, QPoint(x2, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(x2, 10), box->mapToGlobal(QPointF(x2, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(x2, 10));
    EXPECT_EQ(window->GetSelStart(), WaveWindow::XToSample(x1, w, 44100));
    EXPECT_EQ(window->GetSelEnd(), WaveWindow::XToSample(x2, w, 44100));
    EXPECT_DOUBLE_EQ(window->BegPosSpin->GetValue(), WaveWindow::RoundSeconds(window->GetSelStart() / 22050.0));

    // A tiny drag is a click: nothing changes.
    const int before = window->GetSelStart();
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(w - 20, 10));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(w - 20, 10));
    EXPECT_EQ(window->GetSelStart(), before);

    // Dragging the end edge moves only the end.
    const int endX = xOf(window->GetSelEnd());
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(endX, 10));
    QMouseEvent drag(QEvent::MouseMove, QPointF(w - 10, 10), box->mapToGlobal(QPointF(w - 10, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drag);
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(w - 10, 10));
    EXPECT_EQ(window->GetSelStart(), before);
    EXPECT_EQ(window->GetSelEnd(), WaveWindow::XToSample(w - 10, w, 44100));

    // Typing 0 in the end field with the start at 1.000 gives the minimum selection.
    window->BegPosSpin->SetValue(1.0);
    window->EndPosSpin->SetValue(0.0);
    EXPECT_EQ(window->GetSelStart(), 22050);
    EXPECT_EQ(window->GetSelEnd(), 22270);
    window->RefreshSelectionFields();
    EXPECT_DOUBLE_EQ(window->EndPosSpin->GetValue(), 1.01);

    window->SetSelection(1000, 5000);
    window->doSelectFromStart->trigger();
    EXPECT_EQ(window->GetSelStart(), 0);
    EXPECT_EQ(window->GetSelEnd(), 5000);
    window->SetSelection(1000, 5000);
    window->doSelectToEnd->trigger();
    EXPECT_EQ(window->GetSelStart(), 1000);
    EXPECT_EQ(window->GetSelEnd(), 44100);
    window->SetSelection(5000, 5000);
    EXPECT_EQ(window->GetSelStart(), 1000);
    EXPECT_EQ(window->LengthLabel->text(), "1.955s");
}

// A field whose text is no number leaves the selection alone; leaving the field or pressing Enter
// says so and shows the selection again.
TEST_F(AudioWindow, SelectionFieldsRefuseWhatIsNoNumber)
{
    TWaveChild* window = Open(MakeWav("take.wav", 44100));
    ASSERT_NE(window, nullptr);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    window->SetSelection(1000, 5000);
    for (ZarnSpin::TZarnSpinEdit* spin : {window->BegPosSpin, window->EndPosSpin})
        for (const char* text : {"inf", "-inf", "nan", "1e999"})
            for (const bool enter : {false, true}) {
                SCOPED_TRACE(spin->objectName().toStdString() + " " + text + (enter ? " Enter" : " leave"));
                boxes.Shown.clear();
                const QString shown = spin->Text();
                spin->setFocus();
                spin->SetText(text);
                EXPECT_EQ(window->GetSelStart(), 1000);
                EXPECT_EQ(window->GetSelEnd(), 5000);
                if (enter)
                    QTest::keyClick(spin, Qt::Key_Return);
                else
                    (spin == window->BegPosSpin ? window->EndPosSpin : window->BegPosSpin)->setFocus();
                EXPECT_EQ(window->GetSelStart(), 1000);
                EXPECT_EQ(window->GetSelEnd(), 5000);
                EXPECT_EQ(spin->Text(), shown);
                ASSERT_EQ(boxes.Shown.size(), 1u);
                EXPECT_EQ(boxes.Shown[0].Text, "Incorrect Value in Dialog");
            }
    // A number still moves the selection as it is typed.
    window->EndPosSpin->setFocus();
    window->EndPosSpin->SetText("1.5");
    EXPECT_EQ(window->GetSelEnd(), 33075);
}

TEST_F(AudioWindow, PlaysTheSelectionToItsEndAndReturnsToStopped)
{
    TWaveChild* window = Open(MakeWav("take.wav", 22050));
    ASSERT_NE(window, nullptr);
    window->SetSelection(2205, 11025);
    TCountingListener listener;
    window->PlaySelection(false, &listener);
    EXPECT_TRUE(window->GetPlayFlags().Playing);
    EXPECT_FALSE(window->doPlay->isEnabled());
    EXPECT_TRUE(window->doStop->isEnabled());
    EXPECT_EQ(GetSharedWavePlayer().GetRangeStart(), 100u);
    EXPECT_EQ(GetSharedWavePlayer().GetRangeEnd(), 500u);
    // The window stops, and the shared player lets go of the file (on a loaded machine the two were once
    // seen a round of events apart).
    EXPECT_TRUE(ProcessEventsUntil([&] {
        return !window->GetPlayFlags().Playing && GetSharedWavePlayer().GetState() == TWavePlayer::NoFile;
    }));
    EXPECT_FALSE(window->GetPlayFlags().Playing);
    EXPECT_EQ(GetSharedWavePlayer().GetState(), TWavePlayer::NoFile);
    EXPECT_FALSE(window->GetPlayFlags().Paused);
    EXPECT_TRUE(window->doPlay->isEnabled());
    EXPECT_FALSE(window->doStop->isEnabled());
    EXPECT_EQ(listener.Stops, 0); // the end of playback does not tell the listener
    EXPECT_FALSE(wave->Played().empty());
    EXPECT_TRUE(boxes.Shown.empty());
}

// The sound server goes away while the window plays: playback ends where it was, as at its end, the box says the
// output device was lost; while it is away Play says the device cannot be reached, and once the server is back the
// window plays again.
TEST_F(AudioWindow, ALostOutputDeviceEndsPlaybackAndSaysSo)
{
    wave->ManualOutput = true;
    TWaveChild* window = Open(MakeWav("take.wav", 22050));
    ASSERT_NE(window, nullptr);
    window->doPlayAll->trigger();
    ASSERT_TRUE(window->GetPlayFlags().Playing) << boxes.Transcript();
    wave->Consume(4410);
    wave->ServerLost = true;
    wave->Consume(4410);
    // The window's timer may see the player stopped before the end message, which brings the box, arrives.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window->GetPlayFlags().Playing && !boxes.Shown.empty(); }));
    ASSERT_EQ(boxes.Shown.size(), 1u) << boxes.Transcript();
    EXPECT_EQ(boxes.Shown[0].Caption, "File Playback Error");
    EXPECT_EQ(boxes.Shown[0].Text,
              "The wave output device was lost: the sound server stopped or the device was removed.");
    EXPECT_TRUE(window->doPlay->isEnabled());
    EXPECT_FALSE(window->doStop->isEnabled());
    EXPECT_EQ(wave->OpenOutputs(), 0u);
    window->doPlayAll->trigger();
    EXPECT_FALSE(window->GetPlayFlags().Playing);
    ASSERT_EQ(boxes.Shown.size(), 2u) << boxes.Transcript();
    EXPECT_EQ(boxes.Shown[1].Caption, "File Playback Error");
    EXPECT_EQ(boxes.Shown[1].Text,
              "The wave output device cannot be reached: its sound server does not run or the device is not there.");
    EXPECT_TRUE(window->doPlay->isEnabled());
    wave->ServerLost = false;
    window->doPlayAll->trigger();
    EXPECT_TRUE(window->GetPlayFlags().Playing);
    EXPECT_EQ(boxes.Shown.size(), 2u) << boxes.Transcript();
    window->doStop->trigger();
}

TEST_F(AudioWindow, PauseStopSpaceAndCloseWhilePlaying)
{
    wave->ManualOutput = true; // nothing plays out until consumed
    TWaveChild* window = Open(MakeWav("take.wav", 22050));
    ASSERT_NE(window, nullptr);

    // Pause when idle prepares the selection; Play Selection then starts it.
    window->Pause();
    EXPECT_TRUE(window->GetPlayFlags().Paused);
    EXPECT_EQ(GetSharedWavePlayer().GetState(), TWavePlayer::Prepared);
    window->doPlay->trigger();
    EXPECT_TRUE(window->GetPlayFlags().Playing);
    EXPECT_FALSE(window->GetPlayFlags().Paused);

    // Space pauses, space again plays the selection.
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(window->GetPlayFlags().Paused);
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(window->GetPlayFlags().Playing);

    // Play All while the selection plays restarts on the whole file and tells the listener.
    TCountingListener listener;
    window->Stop();
    window->PlaySelection(false, &listener);
    window->PlayAll();
    EXPECT_EQ(listener.Stops, 1);
    EXPECT_TRUE(window->GetPlayFlags().PlayingAll);
    EXPECT_EQ(GetSharedWavePlayer().GetRangeEnd(), 1000u);
    window->doStop->trigger();
    EXPECT_EQ(listener.Stops, 2);
    EXPECT_FALSE(window->GetPlayFlags().Playing);

    // Closing while playing stops playback first and tells the listener.
    window->PlaySelection(false, &listener);
    ASSERT_EQ(GetSharedWavePlayer().GetState(), TWavePlayer::Playing);
    form->GetMdiArea()->closeAllSubWindows();
    Settle();
    EXPECT_EQ(GetWaveWindow(), nullptr);
    EXPECT_EQ(listener.Stops, 3);
    EXPECT_EQ(GetSharedWavePlayer().GetState(), TWavePlayer::NoFile);
    EXPECT_EQ(wave->OpenOutputs(), 0u);
}

TEST_F(AudioWindow, ListenerThatGoesAwayIsDropped)
{
    TWaveChild* window = Open(MakeWav("take.wav", 22050));
    ASSERT_NE(window, nullptr);
    {
        TCountingListener listener;
        window->PlaySelection(false, &listener);
        DetachWaveWindowListener(&listener);
    }
    EXPECT_EQ(window->GetListener(), nullptr);
    window->Stop();
}

TEST_F(AudioWindow, SaveAsWritesAWavThatReadsBackEqual)
{
    const std::string source = MakeWav("take.wav", 30000);
    TWaveChild* window = Open(source);
    ASSERT_NE(window, nullptr);
    window->SetSelection(1000, 9000);

    // The same file under another name writes nothing and only marks the document saved.
    const auto written = std::filesystem::last_write_time(source);
    std::filesystem::create_symlink(source, files.file("link.wav"));
    EXPECT_TRUE(window->SaveToFile(files.file("link.wav")));
    EXPECT_EQ(std::filesystem::last_write_time(source), written);
    EXPECT_EQ(ReadAll(source, 0).size(), 30000u);

    const std::string target = files.file("copy.wav");
    EXPECT_TRUE(window->SaveToFile(target));
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(ReadAll(target, 0), ReadAll(source, 0));
    EXPECT_EQ(ReadAll(target, 1), ReadAll(source, 1));
    EXPECT_EQ(GetWaveWindow(), window);
    EXPECT_EQ(window->GetWavData()->SourcePath, target);
    EXPECT_EQ(window->GetSelStart(), 1000);
    EXPECT_EQ(window->GetSelEnd(), 9000);
    EXPECT_EQ(window->GetOverview().Paint, WaveWindow::TWaveOverview::PaintStereo);
    EXPECT_EQ(window->SaveDlg.Title, "Save Audio as Wave (Uncompressed)");
    EXPECT_EQ(window->GetSaveName(), "copy.wav");

    // A target that cannot be written: the error box, and the window stays on its document.
    EXPECT_FALSE(window->SaveToFile(files.file("missing/folder/x.wav")));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error writing WAVE file");
    EXPECT_EQ(window->GetWavData()->SourcePath, target);
}

// File → Open takes the same road as the command line, without the arrangement afterwards: the
// window opens at the size it asks for, within the work area.
TEST_F(AudioWindow, OpensAtItsOwnSizeWithoutAnArrangement)
{
    form->resize(1200, 900);
    Settle();
    TWaveChild* window = Open(MakeWav("take.wav", 30000));
    ASSERT_NE(window, nullptr);
    const QSize area = form->GetMdiArea()->viewport()->size();
    ASSERT_GE(area.width(), 640);
    ASSERT_GE(area.height(), 290);
    EXPECT_GE(window->width(), 640);
    EXPECT_GE(window->height(), 290);
    EXPECT_LE(window->parentWidget()->width(), area.width());
    EXPECT_LE(window->parentWidget()->height(), area.height());
}

// Save As starts beside the audio file, as Save as MIDI starts beside its document.
TEST_F(AudioWindow, SaveAsStartsInTheFolderOfTheAudioFile)
{
    std::string offered;
    const TSaveDialogRunner previous =
        SetSaveDialogRunner([&offered](QWidget*, const TSaveDialogSpec&, const std::string& initialName) {
            offered = initialName;
            return std::string();
        });
    TWaveChild* window = Open(MakeWav("take.wav", 30000));
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->SaveAs());
    SetSaveDialogRunner(previous);
    EXPECT_EQ(offered, files.file("take"));
}

TEST_F(AudioWindow, TranscribeHandsTheSelectionToTheHook)
{
    TPtr<TWavData> handed;
    SetWaveTranscriber([&](TWaveChild&, const TPtr<TWavData>& document) { handed = document; });
    TWaveChild* window = Open(MakeWav("take.wav", 8000));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->doTranscribe->isEnabled());
    window->doTranscribe->trigger();
    EXPECT_EQ(handed, window->GetWavData());

    SetWaveTranscriber([](TWaveChild&, const TPtr<TWavData>&) { throw std::runtime_error("no detector"); });
    window->doTranscribe->trigger();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error in conversion process");
    EXPECT_EQ(boxes.Shown[0].Text, "no detector");
}

TEST_F(AudioWindow, DeviceHooksAndCaptionTable)
{
    WireWaveWindow();
    EXPECT_FALSE(GetShellDevices().IsWaveWindowOpen());
    TWaveChild* window = Open(MakeWav("take.wav", 8000));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(GetShellDevices().IsWaveWindowOpen());
    EXPECT_NO_THROW(GetShellDevices().SetWaveWindowOutputDevice(GetWaveOutDeviceName(1)));
    EXPECT_EQ(GetSharedWavePlayer().GetDeviceId(), 0);
    EXPECT_TRUE(MissingCaptionTargets(window, GetWaveChildCaptions()).empty());
    EXPECT_EQ(window->doTranscribe->text(), "&Transcribe Audio into MIDI");
    EXPECT_EQ(window->SourceToolbar->windowTitle(), "Playback");
    GetShellDevices() = TShellDevices();
}

// Opened and arranged as the command line does it, in the work area the main window leaves beside
// its tips panel at its default size, the audio window shows every control of its tool rows and the
// time line, mono and stereo, in English and in German.
TEST_F(AudioWindow, OpensWithEveryControlInSight)
{
    TempDir german;
    std::filesystem::copy_file(ZARN_SOURCE_DIR "/data/Localizations/Deutsch.txt", german.file("translate.txt"));
    form->resize(820, 700);
    Settle();
    for (const bool inGerman : {false, true}) {
        if (inGerman) {
            ASSERT_TRUE(LoadMessageTable(german.path().string(), ""));
        }
        for (const unsigned channels : {1u, 2u}) {
            SCOPED_TRACE(std::string(inGerman ? "German, " : "English, ") + (channels == 1 ? "mono" : "stereo"));
            TWaveChild* window = Open(MakeWav("take.wav", 22050, channels));
            ASSERT_NE(window, nullptr);
            EXPECT_LE(window->parentWidget()->width(), form->GetMdiArea()->viewport()->width());
            form->CustomArrangeWindows();
            QApplication::processEvents();
            const QRect inside = window->rect();
            for (QToolBar* row : {window->SourceToolbar, window->SelectionToolbar})
                for (QAction* action : row->actions()) {
                    if (action->isSeparator() || !action->isVisible())
                        continue;
                    QWidget* control = row->widgetForAction(action);
                    ASSERT_NE(control, nullptr);
                    EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
                    const QRect at(control->mapTo(window, QPoint(0, 0)), control->size());
                    EXPECT_TRUE(inside.contains(at)) << control->objectName().toStdString();
                }
            const auto* timeLine = window->findChild<QWidget*>(QStringLiteral("TimeLine"));
            ASSERT_NE(timeLine, nullptr);
            EXPECT_TRUE(timeLine->isVisible());
            EXPECT_GE(timeLine->height(), 27);
            form->GetMdiArea()->closeAllSubWindows();
            Settle();
        }
    }
    LoadMessageTable("", "");
}

// The options keep the default device under a name that does not depend on the language. A stored
// device that is not there (gone, or a name kept while another language was chosen) gives way to the
// default device with one note, and the audio file opens all the same.
TEST_F(AudioWindow, OpensWhateverOutputDeviceTheOptionsName)
{
    const struct {
        std::string Stored;
        int DeviceId; // -1: the mapper
        bool Noted;
    } cases[] = {
        {"Wave Mapper", -1, false},          {GetWaveOutDeviceName(0), -1, false},
        {GetWaveOutDeviceName(1), 0, false}, {"Wave-Mapper", -1, true},
        {"Gone Device", -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        boxes.Shown.clear();
        GetGenData()->WaveOutDevice = c.Stored;
        TWaveChild* window = Open(MakeWav("take.wav", 8000));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(GetSharedWavePlayer().GetDeviceId(), c.DeviceId);
        ASSERT_EQ(boxes.Shown.size(), c.Noted ? 1u : 0u);
        if (c.Noted) {
            EXPECT_EQ(boxes.Shown[0].Caption, "Selecting Device");
            EXPECT_EQ(boxes.Shown[0].Text,
                      "This WAVE device does not exist: \"" + c.Stored + "\"\nThe default device is used instead.");
            EXPECT_EQ(GetGenData()->WaveOutDevice, "Wave Mapper");
        }
        form->GetMdiArea()->closeAllSubWindows();
        Settle();
    }

    // The sound server is down and lists no device: the stored name is not taken for a device that is gone and
    // stays in the options; Play tries the default device and says that it cannot be reached.
    boxes.Shown.clear();
    wave->Outputs = 0;
    wave->ServerLost = true;
    GetGenData()->WaveOutDevice = "Virtual Output 1";
    TWaveChild* window = Open(MakeWav("take.wav", 8000));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
    EXPECT_EQ(GetGenData()->WaveOutDevice, "Virtual Output 1");
    EXPECT_EQ(GetSharedWavePlayer().GetDeviceId(), -1);
    window->doPlayAll->trigger();
    EXPECT_FALSE(window->GetPlayFlags().Playing);
    ASSERT_EQ(boxes.Shown.size(), 1u) << boxes.Transcript();
    EXPECT_EQ(boxes.Shown[0].Caption, "File Playback Error");
    EXPECT_EQ(boxes.Shown[0].Text,
              "The wave output device cannot be reached: its sound server does not run or the device is not there.");
    wave->ServerLost = false;
    form->GetMdiArea()->closeAllSubWindows();
    Settle();
}

// The window's keys where the keyboard is in a window just opened (by the open road and by Ctrl+O)
// and after a click in each of its areas: Space plays the selection and pauses it, Ctrl+Return
// transcribes, Ctrl+A selects all. The Transcribe button takes Space only once Tab moved the keyboard
// to it; a click on it transcribes and leaves the keyboard where the window's keys work.
TEST_F(AudioWindow, TheWindowsKeysWorkWhereverTheKeyboardIsAfterOpeningAndClicks)
{
    enum TPlace {
        Opened,
        OpenedWithCtrlO,
        OpenedByReopen,
        Waveform,
        TimeLine,
        PlaybackBar,
        SelectionBar,
        TranscribeClicked,
        TabToButton,
        TabAround
    };
    enum TEffect { PlaysSelection, Pauses, Transcribes, SelectsAll };
    struct TCase {
        TPlace Place;
        const char* Keys;
        TEffect Effect;
    };
    const char* const placeNames[] = {"opened",
                                      "opened with Ctrl+O",
                                      "opened by File > Reopen",
                                      "waveform clicked",
                                      "time line clicked",
                                      "playback bar clicked",
                                      "selection bar clicked",
                                      "Transcribe clicked",
                                      "Tab to Transcribe",
                                      "Tab round to the waveform"};
    std::vector<TCase> cases;
    for (const TPlace place :
         {Opened, OpenedWithCtrlO, OpenedByReopen, Waveform, TimeLine, PlaybackBar, SelectionBar, TranscribeClicked})
        for (const auto& [keys, effect] :
             std::initializer_list<std::pair<const char*, TEffect>>{{"Space", PlaysSelection},
                                                                    {"Space, Space", Pauses},
                                                                    {"Ctrl+Return", Transcribes},
                                                                    {"Ctrl+A", SelectsAll}})
            cases.push_back({place, keys, effect});
    cases.push_back({TabToButton, "Space", Transcribes});
    cases.push_back({TabAround, "Space", PlaysSelection});

    wave->ManualOutput = true; // playback lasts until the test ends it
    int transcriptions = 0;
    SetWaveTranscriber([&](TWaveChild&, const TPtr<TWavData>&) { ++transcriptions; });
    const std::string path = MakeWav("take.wav", 22050, 1);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const auto focus = [] { return QApplication::focusWidget(); };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(placeNames[c.Place]) + ", " + c.Keys);
        TWaveChild* window = nullptr;
        if (c.Place == OpenedWithCtrlO) {
            OpenWithCtrlO(path);
            window = GetWaveWindow();
        } else if (c.Place == OpenedByReopen) {
            auto* reopen = form->findChild<QMenu*>(QStringLiteral("dxReopenBarSubItem"));
            ASSERT_NE(reopen, nullptr);
            emit reopen->aboutToShow();
            ASSERT_FALSE(reopen->actions().isEmpty());
            reopen->actions().front()->trigger(); // the file opened before
            Settle();
            window = GetWaveWindow();
        } else {
            window = Open(path);
        }
        ASSERT_NE(window, nullptr);
        window->SetSelection(1000, 5000);
        const auto area = [window](const char* name) { return window->findChild<QWidget*>(name); };
        const auto clickEmptyEnd = [&](QWidget* bar) { ClickAt(bar, QPoint(bar->width() - 4, bar->height() / 2)); };
        QToolButton* transcribe = nullptr;
        for (QToolButton* button : window->SourceToolbar->findChildren<QToolButton*>())
            if (button->defaultAction() == window->doTranscribe)
                transcribe = button;
        ASSERT_NE(transcribe, nullptr);
        switch (c.Place) {
        case Waveform:
            ClickAt(area("PaintBox1"), area("PaintBox1")->rect().center());
            break;
        case TimeLine:
            ClickAt(area("TimeLine"), area("TimeLine")->rect().center());
            break;
        case PlaybackBar:
            clickEmptyEnd(window->SourceToolbar);
            break;
        case SelectionBar:
            clickEmptyEnd(window->SelectionToolbar);
            break;
        case TranscribeClicked:
            ClickAt(transcribe, transcribe->rect().center());
            break;
        case TabToButton:
            PressWhereTheKeyboardIs("Tab");
            EXPECT_EQ(focus(), transcribe);
            break;
        case TabAround: // the keyboard goes round the window's controls and the main window's
            for (int presses = 0; presses < 2 || (presses < 40 && focus() != area("PaintBox1")); ++presses)
                PressWhereTheKeyboardIs("Tab");
            EXPECT_EQ(focus(), area("PaintBox1"));
            break;
        default:
            break;
        }
        Settle();
        const int transcribedBefore = transcriptions;
        EXPECT_TRUE(KeyboardIn(window));
        PressWhereTheKeyboardIs(c.Keys);
        Settle();
        const WaveWindow::TPlayFlags& flags = window->GetPlayFlags();
        EXPECT_EQ(transcriptions - transcribedBefore, c.Effect == Transcribes ? 1 : 0);
        EXPECT_EQ(flags.Playing, c.Effect == PlaysSelection);
        EXPECT_EQ(flags.Paused, c.Effect == Pauses);
        EXPECT_FALSE(flags.PlayingAll);
        if (c.Effect == PlaysSelection || c.Effect == Pauses) {
            EXPECT_EQ(GetSharedWavePlayer().GetRangeStart(), WaveWindow::SamplesToMs(1000));
            EXPECT_EQ(GetSharedWavePlayer().GetState(),
                      c.Effect == PlaysSelection ? TWavePlayer::Playing : TWavePlayer::Prepared);
        }
        EXPECT_EQ(window->GetSelStart(), c.Effect == SelectsAll ? 0 : 1000);
        EXPECT_EQ(window->GetSelEnd(), c.Effect == SelectsAll ? 22050 : 5000);
        EXPECT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
        form->GetMdiArea()->closeAllSubWindows();
        Settle();
        ASSERT_EQ(GetWaveWindow(), nullptr);
    }
}

} // namespace
