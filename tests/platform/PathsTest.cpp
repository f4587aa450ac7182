// Folders of the program and the atomic whole-file save.
#include "platform/Paths.h"

#include "tests/support/TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace zarn::test;
namespace fs = std::filesystem;

namespace {

// Sets (or unsets, with nullopt) an environment variable for the life of the object.
class TEnvSetting {
public:
    TEnvSetting(const char* name, std::optional<std::string> value) : Name(name)
    {
        if (const char* old = std::getenv(name))
            Old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~TEnvSetting()
    {
        if (Old)
            setenv(Name, Old->c_str(), 1);
        else
            unsetenv(Name);
    }

private:
    const char* Name;
    std::optional<std::string> Old;
};

int CountEntries(const fs::path& folder)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++count;
    return count;
}

using AtomicSaveTest = TempDirTest;
using FoldersTest = TempDirTest;

} // namespace

TEST_F(FoldersTest, AppDataAndUserFolders)
{
    {
        TEnvSetting data("XDG_DATA_HOME", tmp.file("data") + "/");
        EXPECT_EQ(GetAppDataFolder(), tmp.file("data"));
        EXPECT_TRUE(fs::is_directory(tmp.file("data"))); // created when missing
        EXPECT_EQ(GetUserDataFolder(), tmp.file("data") + "/Orvalen/ZARN 4.10 Kes");
        EXPECT_FALSE(fs::exists(GetUserDataFolder())); // not created
    }
    {
        TEnvSetting data("XDG_DATA_HOME", std::string("relative/path")); // ignored, as XDG says
        TEnvSetting home("HOME", tmp.file("home"));
        EXPECT_EQ(GetAppDataFolder(), tmp.file("home") + "/.local/share");
    }
    {
        // Without any data folder the per-user folder lies below the temporary folder, never at the root.
        TEnvSetting data("XDG_DATA_HOME", tmp.file("file-not-folder"));
        WriteFileText(tmp.file("file-not-folder"), "x");
        EXPECT_EQ(GetAppDataFolder(), "");
        EXPECT_EQ(GetUserDataFolder(), GetTempFolder() + "/Orvalen/ZARN 4.10 Kes");
    }
}

TEST_F(FoldersTest, TempAndProgramFolders)
{
    {
        TEnvSetting temp("TMPDIR", tmp.path().string() + "//");
        EXPECT_EQ(GetTempFolder(), tmp.path().string());
    }
    {
        TEnvSetting temp("TMPDIR", tmp.file("missing"));
        EXPECT_EQ(GetTempFolder(), "/tmp");
    }
    const std::string executable = fs::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(GetExecutableFolder(), executable);
    EXPECT_EQ(GetProgramFolder(), executable);
    SetProgramFolder(tmp.path().string() + "/");
    EXPECT_EQ(GetProgramFolder(), tmp.path().string());
    SetProgramFolder("");
    EXPECT_EQ(GetProgramFolder(), executable);
}

TEST_F(AtomicSaveTest, ReplacesTheFileKeepingItsModeAndLeavesNoTemporaryFile)
{
    const std::string path = tmp.file("a.cfg");
    ASSERT_TRUE(SaveFileAtomically(path, std::string("first")));
    EXPECT_EQ(ReadFileBytes(path), (std::vector<unsigned char>{'f', 'i', 'r', 's', 't'}));
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(SaveFileAtomically(path, std::string("second")));
    EXPECT_EQ(ReadFileBytes(path).size(), 6u);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(CountEntries(tmp.path()), 1);
}

TEST_F(AtomicSaveTest, FailuresLeaveThePreviousFileIntact)
{
    const std::string path = tmp.file("keep.cfg");
    WriteFileText(path, "previous");
    std::string error;

    {
        TAtomicFile file(path);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(file.Write("partial", 7));
        EXPECT_EQ(CountEntries(tmp.path()), 2);
    } // destroyed without Commit
    EXPECT_EQ(ReadFileBytes(path).size(), 8u);
    EXPECT_EQ(CountEntries(tmp.path()), 1);

    EXPECT_FALSE(SaveFileAtomically(tmp.file("no/folder/x"), std::string("x"), &error));
    EXPECT_FALSE(error.empty());

    // A write refused by the system (file size limit) fails the save.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool result = SaveFileAtomically(path, std::string(100000, 'z'), &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(result);
    EXPECT_FALSE(error.empty());

    TAtomicFile failed(path);
    failed.Write("new", 3);
    failed.SetFailed(EIO);
    EXPECT_FALSE(failed.Commit());
    EXPECT_FALSE(failed.Commit());

    const auto bytes = ReadFileBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "previous");
    EXPECT_EQ(CountEntries(tmp.path()), 1);
}

TEST_F(AtomicSaveTest, SavingThroughASymbolicLinkKeepsTheLink)
{
    fs::create_directories(tmp.path() / "real");
    const std::string real = tmp.file("real/settings.cfg");
    WriteFileText(real, "old");
    fs::create_symlink(real, tmp.file("link.cfg"));
    ASSERT_TRUE(SaveFileAtomically(tmp.file("link.cfg"), std::string("new!")));
    EXPECT_TRUE(fs::is_symlink(tmp.file("link.cfg")));
    EXPECT_EQ(ReadFileBytes(real).size(), 4u);
    EXPECT_EQ(CountEntries(tmp.path() / "real"), 1);
}
