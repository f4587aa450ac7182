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
#include "platform/Paths.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/TestSupport.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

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

} // namespace
