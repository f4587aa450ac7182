// The settings store the program chooses at start, and the windows' own settings following that
// choice: with the user's store the main window, the note editor window and the colour dialog keep
// their layouts and colours in the user's store file and read them back; with the empty store (a
// headless tool's) they neither read that file nor write it.
#include "app/MainWindowStore.h"
#include "app/ui/ProgramWiring.h"
#include "editor/window/NEWindowStore.h"
#include "editor/window/ui/NEColors.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ZarnReg.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/support/StoreChoice.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QSettings>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include <sys/resource.h>

namespace {

using namespace zarn::test;

// Each test starts and ends without a store file.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { RemoveStore(); }
    void TearDown() override { RemoveStore(); }
    static void RemoveStore()
    {
        std::error_code ignored;
        std::filesystem::remove(TRegistry::DefaultStoreFile(), ignored);
    }
};

TEST_F(SettingsStoreTest, PrepareProgramChoosesTheUsersStore)
{
    const TStoreChoice before(&MakeEmptyStore);
    const std::string folder = GetProgramFolder();
    const std::string language = CurrentLanguageName;
    const QString application = QApplication::applicationName();
    const QString organization = QApplication::organizationName();
    PrepareProgram();
    SetProgramFolder(folder);
    CurrentLanguageName = language;
    QApplication::setApplicationName(application);
    QApplication::setOrganizationName(organization);

    const std::string key = std::string(TSettingsStore::ProgramKey) + "\\Store Probe";
    {
        const std::unique_ptr<TSettingsStore> store = MakeSettingsStore();
        ASSERT_TRUE(store->OpenKey(key, true));
        store->WriteString("Probe", "kept");
    }
    TRegistry fresh(TRegistry::DefaultStoreFile());
    ASSERT_TRUE(fresh.OpenKey(key, false));
    EXPECT_EQ(fresh.ReadString("Probe"), "kept");
}

const QColor CustomColor(0x12, 0x34, 0x56);

TMainWindowValues MainValues()
{
    TMainWindowValues values;
    values.Placement = {1, 2, 3};
    values.ToolbarLayout = {4, 5};
    values.OpenDialogFileName = "/music/song.wav";
    values.RecentFiles = {"/music/song.mid"};
    return values;
}

// Closes the main window, the note editor window and the colour dialog as a run of the program does.
void SaveWindowsAndColours(bool saved)
{
    EXPECT_EQ(SaveMainWindowValues(MainValues()), saved);
    EXPECT_EQ(SaveNELayout(NEDockKey, {6, 7, 8}), saved);
    EXPECT_EQ(SaveNEWindowProperties({{"StaveTopPanel.Height", 120}}), saved);
    QColorDialog::setCustomColor(0, CustomColor);
    TNEColors colors;
    colors.done(QDialog::Accepted);
}

// What the next run reads back.
void ExpectReadBack(bool kept)
{
    const TMainWindowValues main = LoadMainWindowValues();
    const TMainWindowValues none;
    const TMainWindowValues& expected = kept ? MainValues() : none;
    EXPECT_EQ(main.Placement, expected.Placement);
    EXPECT_EQ(main.ToolbarLayout, expected.ToolbarLayout);
    EXPECT_EQ(main.OpenDialogFileName, expected.OpenDialogFileName);
    EXPECT_EQ(main.RecentFiles, expected.RecentFiles);
    const std::vector<uint8_t> layout = kept ? std::vector<uint8_t>{6, 7, 8} : std::vector<uint8_t>();
    EXPECT_EQ(LoadNELayout(NEDockKey), layout);
    const std::map<std::string, int> properties =
        kept ? std::map<std::string, int>{{"StaveTopPanel.Height", 120}} : std::map<std::string, int>();
    EXPECT_EQ(LoadNEWindowProperties(), properties);
    QColorDialog::setCustomColor(0, Qt::white);
    TNEColors colors; // reads the custom colours
    EXPECT_EQ(QColorDialog::customColor(0), kept ? CustomColor : QColor(Qt::white));
}

TEST_F(SettingsStoreTest, WindowLayoutsAndColoursGoWhereTheChosenStoreKeepsThem)
{
    const QColor custom = QColorDialog::customColor(0);
    const std::string file = TRegistry::DefaultStoreFile();
    {
        SCOPED_TRACE("the user's store");
        const TStoreChoice user(&MakeUserStore);
        SaveWindowsAndColours(true);
        ExpectReadBack(true);
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::vector<unsigned char> kept = ReadFileBytes(file);
    {
        SCOPED_TRACE("the empty store over the user's store file");
        const TStoreChoice empty(&MakeEmptyStore);
        ExpectReadBack(false);
        SaveWindowsAndColours(false);
        DeleteDockLayoutKey();
    }
    EXPECT_TRUE(ReadFileBytes(file) == kept) << "the store file changed";
    RemoveStore();
    {
        SCOPED_TRACE("the empty store without a store file");
        const TStoreChoice empty(&MakeEmptyStore);
        SaveWindowsAndColours(false);
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    QColorDialog::setCustomColor(0, custom);
}

// The program's quit with a store it cannot write (past the file-size limit, as `ulimit -f 1`
// sets it, in a process of its own as a shell starts the program: the signal's default action and
// the program's start): the user is told, and the store file stays whole as it was.
constexpr const char* QuitLimitVariable = "ZARN_TEST_STORE_QUIT_LIMIT";

class StoreQuitTest : public ShellTest {
protected:
    // The program's first run, started and quit without a box: `store` holds the store file it wrote.
    void FirstRun(std::vector<unsigned char>& store)
    {
        PrepareProgram();
        SetProgramFolder(ZARN_SOURCE_DIR "/data"); // the program's data files, as the fixture set them
        WireProgramWithoutWizard();
        Start();
        ASSERT_TRUE(Exit());
        ASSERT_TRUE(boxes.Shown.empty()) << boxes.Transcript();
        store = ReadFileBytes(TRegistry::DefaultStoreFile());
    }
};

TEST_F(StoreQuitTest, PastTheFileSizeLimitInItsOwnProcess)
{
    if (!std::getenv(QuitLimitVariable))
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    std::signal(SIGXFSZ, SIG_DFL);
    std::vector<unsigned char> before;
    ASSERT_NO_FATAL_FAILURE(FirstRun(before));
    const std::string file = TRegistry::DefaultStoreFile();
    ASSERT_GT(before.size(), 2048u) << "a store larger than the limit";

    Start();
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    limit.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    ASSERT_TRUE(Exit());
    EXPECT_NE(boxes.Transcript().find("Error writing Program Registry for Wave Recorder"), std::string::npos)
        << boxes.Transcript();
    EXPECT_TRUE(ReadFileBytes(file) == before) << "the store file changed";
    EXPECT_EQ(FilesIn(TRegistry::DefaultStoreFolder()), std::vector<std::string>{"registry.ini"});
}

TEST(StoreQuit, PastTheFileSizeLimitTheUserIsToldAndTheStoreKept)
{
    if (std::getenv(QuitLimitVariable))
        GTEST_SKIP();
    TempDir root;
    for (const char* sub : {"data", "config", "home"})
        std::filesystem::create_directory(root.file(sub));
    EXPECT_EQ(RunTestInOwnProcess("StoreQuitTest.PastTheFileSizeLimitInItsOwnProcess",
                                  {std::string(QuitLimitVariable) + "=1", "XDG_DATA_HOME=" + root.file("data"),
                                   "XDG_CONFIG_HOME=" + root.file("config"), "HOME=" + root.file("home")},
                                  std::chrono::seconds(120)),
              0);
}

// The program's quit where the store's folder has turned read-only or full since the last quit (a file
// system of the test's own over it, in a process of its own): every box about the store says the
// system's reason on a line of its own, and the store file stays whole as it was.
constexpr const char* RefusingDiskVariable = "ZARN_TEST_STORE_REFUSING_DISK";

TEST_F(StoreQuitTest, OnARefusingDiskInItsOwnProcess)
{
    const char* kind = std::getenv(RefusingDiskVariable);
    if (!kind)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    const std::string folder = TRegistry::DefaultStoreFolder();
    std::filesystem::create_directories(folder);
    SmallFileSystem disk(folder, 1 << 20);
    if (!disk.Active())
        std::exit(NoSmallFileSystem);
    std::vector<unsigned char> before;
    ASSERT_NO_FATAL_FAILURE(FirstRun(before));
    const std::string file = TRegistry::DefaultStoreFile();
    ASSERT_FALSE(before.empty());

    Start();
    std::string reason;
    if (std::string(kind) == "read-only") {
        ASSERT_TRUE(disk.MakeReadOnly());
        reason = std::strerror(EROFS);
    } else {
        WriteFileBytes(folder + "/filler", std::vector<unsigned char>(disk.FreeBytes(), 'x'));
        // Writing fills the last blocks, whatever the file system keeps for itself.
        FILE* more = std::fopen((folder + "/filler").c_str(), "a");
        ASSERT_TRUE(more);
        while (std::fputc('x', more) != EOF && std::fflush(more) == 0) {
        }
        std::fclose(more);
        reason = std::strerror(ENOSPC);
    }
    ASSERT_TRUE(Exit());
    const std::string told = boxes.Transcript();
    for (const char* failure :
         {"Error writing Program Registry for Wave Recorder", "Error in program registry: \"Language\"",
          "Error in program registry: \"Options\"", "Error in program registry: \"Main Window\""})
        EXPECT_NE(told.find(failure + ("\n" + reason)), std::string::npos) << failure << " in\n" << told;
    EXPECT_TRUE(ReadFileBytes(file) == before) << "the store file changed";
}

TEST(StoreQuit, OnARefusingDiskEveryBoxSaysWhyAndTheStoreIsKept)
{
    if (std::getenv(RefusingDiskVariable))
        GTEST_SKIP();
    for (const char* kind : {"read-only", "full"}) {
        SCOPED_TRACE(kind);
        TempDir root;
        for (const char* sub : {"data", "config", "home"})
            std::filesystem::create_directory(root.file(sub));
        const int status =
            RunTestInOwnProcess("StoreQuitTest.OnARefusingDiskInItsOwnProcess",
                                {std::string(RefusingDiskVariable) + "=" + kind, "XDG_DATA_HOME=" + root.file("data"),
                                 "XDG_CONFIG_HOME=" + root.file("config"), "HOME=" + root.file("home")},
                                std::chrono::seconds(120));
        if (status == NoSmallFileSystem)
            GTEST_SKIP() << "the system refused a file system of the test's own (only root may mount one)";
        EXPECT_EQ(status, 0);
    }
}

// The program's first start under a file-size limit of 1 KB (`ulimit -f 1`), then its quit: every
// value the quit saves with its size is in the store with its size or not at all, and the next start,
// without the limit, reads no damaged value.
constexpr const char* FirstStartLimitVariable = "ZARN_TEST_STORE_FIRST_START_LIMIT";

// The names of the store file's " Size" values, and whether each has its binary value, no longer
// than its size says, as a reader that never saw the file reads it (a copy of it under a name of its
// own: QSettings keeps what it read of a path).
std::map<std::string, bool> SizesWithTheirValues(const std::string& file)
{
    static int copies = 0;
    const std::string copy = file + ".copy" + std::to_string(++copies);
    std::filesystem::copy_file(file, copy);
    std::map<std::string, bool> sizes;
    {
        const QSettings settings(QString::fromStdString(copy), QSettings::IniFormat);
        for (const QString& key : settings.allKeys()) {
            if (!key.endsWith(QLatin1String(" Size")))
                continue;
            const QVariant value = settings.value(key.chopped(5));
            sizes[key.toStdString()] = value.typeId() == QMetaType::QByteArray &&
                value.toByteArray().size() <= settings.value(key).toLongLong();
        }
    }
    std::filesystem::remove(copy);
    return sizes;
}

TEST_F(StoreQuitTest, FirstStartPastTheFileSizeLimitInItsOwnProcess)
{
    if (!std::getenv(FirstStartLimitVariable))
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit unlimited{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    rlimit limit = unlimited;
    limit.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    PrepareProgram();
    SetProgramFolder(ZARN_SOURCE_DIR "/data"); // the program's data files, as the fixture set them
    WireProgramWithoutWizard();
    Start();
    ASSERT_TRUE(Exit());
    const std::string told = boxes.Transcript();
    EXPECT_NE(told.find("Error writing Program Registry for"), std::string::npos) << told;
    const std::string file = TRegistry::DefaultStoreFile();
    ASSERT_TRUE(std::filesystem::exists(file)) << "the values within the limit are kept";
    for (const auto& [size, withValue] : SizesWithTheirValues(file))
        EXPECT_TRUE(withValue) << size << " without its value";

    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
    boxes.Shown.clear();
    Start();
    const std::string next = boxes.Transcript();
    EXPECT_EQ(next.find("Can't read byte from stream."), std::string::npos) << next;
    ASSERT_TRUE(Exit());
    for (const auto& [size, withValue] : SizesWithTheirValues(file))
        EXPECT_TRUE(withValue) << size << " without its value";
}

TEST(StoreQuit, AFirstStartPastTheFileSizeLimitKeepsNoSizeWithoutItsValue)
{
    if (std::getenv(FirstStartLimitVariable))
        GTEST_SKIP();
    TempDir root;
    for (const char* sub : {"data", "config", "home"})
        std::filesystem::create_directory(root.file(sub));
    EXPECT_EQ(RunTestInOwnProcess("StoreQuitTest.FirstStartPastTheFileSizeLimitInItsOwnProcess",
                                  {std::string(FirstStartLimitVariable) + "=1", "XDG_DATA_HOME=" + root.file("data"),
                                   "XDG_CONFIG_HOME=" + root.file("config"), "HOME=" + root.file("home")},
                                  std::chrono::seconds(120)),
              0);
}

} // namespace
