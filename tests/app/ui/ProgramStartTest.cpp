// The program's start in the order main runs it, in a fresh process of this test program: the message
// table is read once per process, on the first text, so only a process of its own shows what the
// start does with the files it reads.
#include "app/ShellPlugins.h"
#include "app/ui/MainForm.h"
#include "app/ui/ProgramWiring.h"
#include "app/ui/TipsFrame.h"
#include "audio/AudioFileProbe.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/ui/QtTexts.h"
#include "platform/PaintThreads.h"
#include "platform/Paths.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/TestSupport.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// Set in the environment of the process that runs the start; it holds the program folder.
constexpr const char* StartVariable = "ZARN_TEST_PROGRAM_START";
constexpr const char* StartTest = "ProgramStart.InItsOwnProcess";

// Runs this test program again, with only the start's test, in folders of its own; the exit status.
int RunStartProcess(const std::string& root, const std::string& programFolder)
{
    return zarn::test::RunTestInOwnProcess(StartTest,
                                           {std::string(StartVariable) + "=" + programFolder,
                                            "XDG_DATA_HOME=" + root + "/data", "XDG_CONFIG_HOME=" + root + "/config",
                                            "HOME=" + root + "/home"});
}

// What main does up to the event loop (without the splash, which only waits), on a first run.
TEST(ProgramStart, InItsOwnProcess)
{
    const char* programFolder = std::getenv(StartVariable);
    if (!programFolder)
        GTEST_SKIP() << "the start's part of the test below, run in a process of its own";
    TScriptedMessageBoxes boxes;
    PrepareProgram();
    SetProgramFolder(programFolder); // where the program's files are installed
    InstallAudioFileProbe();
    WireProgram();
    GetShellCommands().RunStartupWizard = [] {}; // a first run's wizard would wait for the user
    TToolkitTexts toolkitTexts;
    {
        TMainForm mainForm;
        ShowStartupTips(&mainForm);
        mainForm.show();
        QApplication::processEvents();
        // The user's pipe is no message file: the program folder's file speaks.
        EXPECT_EQ(MessageTableFile(), std::string(programFolder) + "/translate.txt");
        EXPECT_STREQ(TranslateText("en", 12960), "de");
    }
    EXPECT_TRUE(boxes.Shown.empty());
    UnwireProgram();
}

// A pipe named like the message file in the user's data folder, which the Language Manager writes and
// every start reads: the program starts at once, without reading it.
TEST(ProgramStart, APipeForTheUsersMessageFileDoesNotHoldTheStart)
{
    if (std::getenv(StartVariable))
        GTEST_SKIP();
    zarn::test::TempDir root;
    const std::string programFolder = root.file("program");
    std::filesystem::copy(ZARN_SOURCE_DIR "/data", programFolder, std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(programFolder + "/Localizations/Deutsch.txt", programFolder + "/translate.txt");
    // The user's data folder of the started process, below its own XDG_DATA_HOME.
    const std::string userFolder = root.file("data") + GetUserDataFolder().substr(GetAppDataFolder().size());
    std::filesystem::create_directories(userFolder);
    zarn::test::TFifoGuard pipe(userFolder + "/translate.txt");
    EXPECT_EQ(RunStartProcess(root.path().string(), programFolder), 0);
    EXPECT_FALSE(pipe.Blocked());
}

// Set in the environment of the process that starts under a limit on threads: the room it leaves.
constexpr const char* ThreadRoomVariable = "ZARN_TEST_START_THREAD_ROOM";
constexpr int CameUp = 0, SaidWhy = 3, NoLimit = 4, ShowedABox = 5, NotPainted = 6;

// main's start under a limit that leaves room for a number of threads: it says why it cannot run, or
// its main window comes up, paints and closes without a message.
TEST(ProgramStart, UnderALimitOnThreadsInItsOwnProcess)
{
    const char* room = std::getenv(ThreadRoomVariable);
    if (!room)
        GTEST_SKIP() << "the start's part of the test below, run in a process of its own";
    // The test's folders (HOME, the program folder and the others beside them) become the user's.
    const std::filesystem::path folders = std::filesystem::path(std::getenv("HOME")).parent_path();
    if (!zarn::test::LimitThreadsToNowAnd(std::atoi(room), {folders}))
        std::_Exit(NoLimit);
    if (const std::string problem = ProgramStartProblem(); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::_Exit(SaidWhy);
    }
    TScriptedMessageBoxes boxes;
    StartPaintThreads();
    PrepareProgram();
    SetProgramFolder((folders / "program").string());
    InstallAudioFileProbe();
    WireProgram();
    GetShellCommands().RunStartupWizard = [] {};
    TToolkitTexts toolkitTexts;
    bool painted = false;
    {
        TMainForm mainForm;
        TMainForm* form = &mainForm;
        // Once the main window painted, the user closes it.
        struct TPaintWatch : QObject {
            std::function<void()> Painted;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint && Painted)
                    std::exchange(Painted, nullptr)();
                return false;
            }
        } watch;
        watch.Painted = [&painted, form] {
            painted = true;
            QMetaObject::invokeMethod(form, &QWidget::close, Qt::QueuedConnection);
        };
        mainForm.installEventFilter(&watch);
        ShowStartupTips(&mainForm);
        RunMainWindow(mainForm);
        mainForm.removeEventFilter(&watch);
    }
    UnwireProgram();
    for (const auto& box : boxes.Shown)
        std::fprintf(stderr, "%s: %s\n", box.Caption.c_str(), box.Text.c_str());
    std::_Exit(!boxes.Shown.empty() ? ShowedABox : !painted ? NotPainted : CameUp);
}

// Under a limit on threads, the program comes up or says why it cannot, and never waits for ever.
TEST(ProgramStart, UnderALimitOnThreadsComesUpOrSaysWhy)
{
    if (std::getenv(ThreadRoomVariable) || std::getenv(StartVariable))
        GTEST_SKIP();
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can run a process as a user of its own";
    const struct {
        int Room;
        int Outcome;
    } cases[] = {{0, SaidWhy}, {ThreadsNeededToRun - 1, SaidWhy}, {ThreadsNeededToRun, CameUp}, {8, CameUp}};
    for (const auto& c : cases) {
        zarn::test::TempDir root;
        std::filesystem::copy(ZARN_SOURCE_DIR "/data", root.file("program"), std::filesystem::copy_options::recursive);
        const int outcome = zarn::test::RunTestInOwnProcess(
            "ProgramStart.UnderALimitOnThreadsInItsOwnProcess",
            {std::string(ThreadRoomVariable) + "=" + std::to_string(c.Room), "XDG_DATA_HOME=" + root.file("data"),
             "XDG_CONFIG_HOME=" + root.file("config"), "HOME=" + root.file("home")},
            std::chrono::seconds(60));
        if (outcome == NoLimit)
            GTEST_SKIP() << "the system refused the process a user of its own";
        EXPECT_EQ(outcome, c.Outcome) << "room for " << c.Room << " threads (-1: it did not end)";
    }
}

} // namespace
