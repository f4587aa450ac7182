// Folders of the program and the atomic whole-file save.
#include "platform/Paths.h"

#include "tests/support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <climits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zarn::test;
namespace fs = std::filesystem;

namespace {

int CountEntries(const fs::path& folder)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++count;
    return count;
}

// Makes saves go the named road (as on a file system without unnamed files) for the life of the object.
class TNamedRoad {
public:
    explicit TNamedRoad(bool named) { AllowUnnamedStaging(!named); }
    ~TNamedRoad() { AllowUnnamedStaging(true); }
};

// Makes the system seem to refuse unnamed files with the errno for the life of the object.
class TUnnamedRefusal {
public:
    explicit TUnnamedRefusal(int errorCode) { RefuseUnnamedStaging(errorCode); }
    ~TUnnamedRefusal() { RefuseUnnamedStaging(0); }
};

// Makes the locks on the saves' temporary files seem refused with the errno for the life of the object.
class TLockRefusal {
public:
    explicit TLockRefusal(int errorCode) { RefuseStagingLocks(errorCode); }
    ~TLockRefusal() { RefuseStagingLocks(0); }
};

// A file of the temporary files' shape that is held locked, as a running save holds its own.
class THeldFile {
public:
    THeldFile(const std::string& path, const std::string& text)
    {
        WriteFileText(path, text);
        Descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        Locked = Descriptor >= 0 && ::flock(Descriptor, LOCK_EX | LOCK_NB) == 0;
    }
    ~THeldFile() { Release(); }
    THeldFile(const THeldFile&) = delete;
    THeldFile& operator=(const THeldFile&) = delete;
    bool IsLocked() const { return Locked; }
    void Release()
    {
        if (Descriptor >= 0)
            ::close(Descriptor);
        Descriptor = -1;
    }

private:
    int Descriptor = -1;
    bool Locked = false;
};

std::string FileText(const std::string& path)
{
    if (!fs::exists(path))
        return "(missing)";
    const auto bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A save of the path in a process of its own that has written its data and waits, before its commit,
// to be killed: on the named road (its temporary file has a name) or the road the tests chose.
PausedChild SaveInChild(const std::string& path, bool named)
{
    return PausedChild([&path, named] {
        if (named)
            AllowUnnamedStaging(false);
        auto* file = new TAtomicFile(path); // open until the process is killed, before the commit
        const std::string data(1 << 20, 'n');
        return file->IsOpen() && file->Write(data.data(), data.size());
    });
}

// The names in the folder that are not in `before`.
std::vector<std::string> NewEntries(const fs::path& folder, const std::vector<std::string>& before)
{
    std::vector<std::string> added;
    for (const std::string& name : FilesIn(folder))
        if (std::find(before.begin(), before.end(), name) == before.end())
            added.push_back(name);
    return added;
}

using AtomicSaveTest = TempDirTest;
using FoldersTest = TempDirTest;

} // namespace

TEST_F(FoldersTest, AppDataAndUserFolders)
{
    {
        TEnvironment data("XDG_DATA_HOME", (tmp.file("data") + "/").c_str());
        EXPECT_EQ(GetAppDataFolder(), tmp.file("data"));
        EXPECT_TRUE(fs::is_directory(tmp.file("data"))); // created when missing
        EXPECT_EQ(GetUserDataFolder(), tmp.file("data") + "/Orvalen/ZARN 4.10 Kes");
        EXPECT_FALSE(fs::exists(GetUserDataFolder())); // not created
    }
    {
        TEnvironment data("XDG_DATA_HOME", "relative/path"); // ignored, as XDG says
        TEnvironment home("HOME", tmp.file("home").c_str());
        EXPECT_EQ(GetAppDataFolder(), tmp.file("home") + "/.local/share");
    }
    {
        // Without any data folder the per-user folder lies below the temporary folder, never at the root.
        TEnvironment data("XDG_DATA_HOME", tmp.file("file-not-folder").c_str());
        WriteFileText(tmp.file("file-not-folder"), "x");
        EXPECT_EQ(GetAppDataFolder(), "");
        EXPECT_EQ(GetUserDataFolder(), GetTempFolder() + "/Orvalen/ZARN 4.10 Kes");
    }
}

TEST_F(FoldersTest, TempAndProgramFolders)
{
    {
        TEnvironment temp("TMPDIR", (tmp.path().string() + "//").c_str());
        EXPECT_EQ(GetTempFolder(), tmp.path().string());
    }
    {
        TEnvironment temp("TMPDIR", tmp.file("missing").c_str());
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

// Every failure, on either road and whether or not the file system grants locks, leaves the previous
// file as it was and no temporary file behind.
TEST_F(AtomicSaveTest, FailuresLeaveThePreviousFileIntact)
{
    const std::string path = tmp.file("keep.cfg");
    WriteFileText(path, "previous");
    std::string error;
    for (const bool named : {false, true}) {
        for (const int lockRefusal : {0, ENOLCK}) {
            SCOPED_TRACE(std::string(named ? "named road" : "unnamed road") + (lockRefusal ? ", locks refused" : ""));
            TNamedRoad road(named);
            TLockRefusal locks(lockRefusal);

            {
                TAtomicFile file(path);
                ASSERT_TRUE(file.IsOpen()) << file.GetErrorText();
                ASSERT_TRUE(file.Write("partial", 7));
                EXPECT_EQ(CountEntries(tmp.path()), file.IsUnnamed() ? 1 : 2);
            } // destroyed without Commit
            EXPECT_EQ(CountEntries(tmp.path()), 1);

            EXPECT_FALSE(SaveFileAtomically(tmp.file("no/folder/x"), std::string("x"), &error));
            EXPECT_FALSE(error.empty());

            // A write refused by the system (file size limit) fails the save.
            bool result = true;
            {
                FileSizeLimit limit(1024);
                ASSERT_TRUE(limit.Active());
                result = SaveFileAtomically(path, std::string(100000, 'z'), &error);
            }
            EXPECT_FALSE(result);
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(CountEntries(tmp.path()), 1);

            TAtomicFile failed(path);
            failed.Write("new", 3);
            failed.SetFailed(EIO);
            EXPECT_FALSE(failed.Commit());
            EXPECT_FALSE(failed.Commit());
            EXPECT_EQ(CountEntries(tmp.path()), 1);

            // A rename the system refuses (the name became a folder meanwhile), after the unnamed
            // file got its name.
            const std::string becomesFolder = tmp.file("folder.cfg");
            {
                TAtomicFile file(becomesFolder);
                ASSERT_TRUE(file.IsOpen()) << file.GetErrorText();
                ASSERT_TRUE(file.Write("new", 3));
                fs::create_directories(becomesFolder + "/inside");
                EXPECT_FALSE(file.Commit());
                EXPECT_NE(file.GetErrorCode(), 0);
            }
            EXPECT_EQ(CountEntries(tmp.path()), 2) << "a staging file was left behind";
            fs::remove_all(becomesFolder);

            EXPECT_EQ(FileText(path), "previous");
        }
    }
}

// A save cut off before its commit (the process killed) leaves the old file as it was. Where the
// file system gives the staging file no name, nothing else is left; where it has a name, the next
// save of the same document removes it, but no staging file of a save still running.
TEST_F(AtomicSaveTest, ASaveCutOffLeavesNothingBehindForLong)
{
    const std::string path = tmp.file("take.mid");
    const auto killedSave = [&path] {
        PausedChild save = SaveInChild(path, false);
        EXPECT_TRUE(save.StepTaken());
    };
    const auto content = [&path] {
        const auto bytes = ReadFileBytes(path);
        return std::string(bytes.begin(), bytes.end());
    };

    WriteFileText(path, "previous");
    {
        TAtomicFile probe(path);
        if (!probe.IsUnnamed())
            std::printf("[ NOTE     ] the file system refuses unnamed files: only the named road is tried\n");
        else {
            killedSave();
            EXPECT_EQ(content(), "previous");
            EXPECT_EQ(CountEntries(tmp.path()), 1) << "the cut-off save left a file";
        }
    }

    struct TRestore {
        ~TRestore() { AllowUnnamedStaging(true); }
    } restore;
    AllowUnnamedStaging(false);
    killedSave();
    EXPECT_EQ(content(), "previous");
    ASSERT_EQ(CountEntries(tmp.path()), 2); // the named staging file of the cut-off save
    WriteFileText(tmp.file(".other.mid.zarn-abcdef"), "another document's");
    {
        TAtomicFile running(path); // a save in progress keeps its staging file
        ASSERT_TRUE(running.IsOpen());
        ASSERT_TRUE(running.Write("running", 7));
        ASSERT_TRUE(SaveFileAtomically(path, std::string("next")));
        EXPECT_EQ(content(), "next");
        EXPECT_EQ(CountEntries(tmp.path()), 3); // the file, the running save's and the other's
        ASSERT_TRUE(running.Commit());
    }
    EXPECT_EQ(content(), "running");
    EXPECT_EQ(CountEntries(tmp.path()), 2);
    EXPECT_TRUE(fs::exists(tmp.file(".other.mid.zarn-abcdef")));
}

// Hidden files beside the document that look like a temporary file (a user's backups named like one,
// ".song.mid.zarn-backup" or ".song.mid.zarn-AbC123", another program's temporary file, another
// document's, one with a mark that is not its own) are never touched by a save. On both roads a save
// removes the stale temporary file of its document that a save cut off after naming its file left,
// but never one that a running save holds locked: a save holds its own locked from the start, even
// while it has no name.
TEST_F(AtomicSaveTest, SavesRemoveOnlyTheirOwnStaleTemporaryFiles)
{
    const std::string path = tmp.file("song.mid");
    const char* const others[] = {".song.mid.backup",       ".song.mid.v2orig",       ".song.mid.Ab3xY9",
                                  ".song.mid.zarn-Ab3xY",   ".song.mid.zarn-Ab3xY9Z", ".song.mid.zarn-Ab-xY9",
                                  ".song.mid.zarn-Ab3xY9.", ".other.mid.zarn-Ab3xY9", "song.mid.zarn-Ab3xY9",
                                  ".song.mid.zarn-backup",  ".song.mid.zarn-AbC123",  ".song.mid.zarn-AbC123.0badc0de",
                                  ".song.mid.zarn-AbC123.0BADC0DE1"};
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named road" : "unnamed road");
        TNamedRoad road(named);
        WriteFileText(path, "previous");
        for (const char* other : others)
            WriteFileText(tmp.file(other), other);
        std::vector<std::string> before = FilesIn(tmp.path());
        // A running save, and one cut off, both on the named road.
        PausedChild running = SaveInChild(path, true);
        ASSERT_TRUE(running.StepTaken());
        const std::vector<std::string> held = NewEntries(tmp.path(), before);
        ASSERT_EQ(held.size(), 1u);
        before.push_back(held[0]);
        SaveInChild(path, true).Kill();
        const std::vector<std::string> stale = NewEntries(tmp.path(), before);
        ASSERT_EQ(stale.size(), 1u) << "the cut-off save left no file";
        {
            TAtomicFile file(path);
            ASSERT_TRUE(file.IsOpen());
            if (!named && !file.IsUnnamed())
                std::printf("[ NOTE     ] the file system refuses unnamed files: only the named road is tried\n");
            EXPECT_FALSE(fs::exists(tmp.path() / stale[0])) << "the stale file is removed as the save starts";
            const int other = ::open(file.GetTempPath().c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(other, 0);
            EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "the save's own file is not locked";
            ::close(other);
            ASSERT_TRUE(file.Write("saved", 5));
            ASSERT_TRUE(file.Commit());
        }
        EXPECT_EQ(FileText(path), "saved");
        EXPECT_TRUE(fs::exists(tmp.path() / held[0])) << "a running save's file was removed";
        running.Kill(); // the running save was cut off
        ASSERT_TRUE(SaveFileAtomically(path, std::string("again")));
        EXPECT_EQ(FileText(path), "again");
        EXPECT_FALSE(fs::exists(tmp.path() / held[0]));
        for (const char* other : others)
            EXPECT_EQ(FileText(tmp.file(other)), other);
        EXPECT_EQ(CountEntries(tmp.path()), 1 + static_cast<int>(std::size(others)));
    }
}

// Where the file system refuses locks (NFS without its lock service), saves on both roads go on with
// unlocked temporary files and leave nothing behind. A running save's file then cannot be told from a
// stale one, so no save removes either.
TEST_F(AtomicSaveTest, SavesGoOnWhereLocksAreRefused)
{
    const std::string path = tmp.file("song.mid");
    TLockRefusal locks(ENOLCK);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named road" : "unnamed road");
        TNamedRoad road(named);
        for (int save = 1; save <= 3; ++save) {
            std::string error;
            const std::string text = "take " + std::to_string(save);
            EXPECT_TRUE(SaveFileAtomically(path, text, &error)) << error;
            EXPECT_EQ(FileText(path), text);
            EXPECT_EQ(CountEntries(tmp.path()), 1);
        }

        // The file of a save cut off on the named road (unlocked, as every save's file here).
        const std::vector<std::string> before = FilesIn(tmp.path());
        SaveInChild(path, true).Kill();
        const std::vector<std::string> cut = NewEntries(tmp.path(), before);
        ASSERT_EQ(cut.size(), 1u);
        const std::string leftover = (tmp.path() / cut[0]).string();
        {
            TAtomicFile running(path);
            ASSERT_TRUE(running.IsOpen()) << running.GetErrorText();
            ASSERT_TRUE(running.Write("running", 7));
            ASSERT_TRUE(SaveFileAtomically(path, std::string("meanwhile")));
            EXPECT_EQ(FileText(path), "meanwhile");
            if (!running.IsUnnamed()) {
                EXPECT_EQ(FileText(running.GetTempPath()), "running");
            }
            EXPECT_TRUE(running.Commit()) << running.GetErrorText();
        }
        EXPECT_EQ(FileText(path), "running");
        EXPECT_TRUE(fs::exists(leftover));
        fs::remove(leftover);
        EXPECT_EQ(CountEntries(tmp.path()), 1);
    }
}

// Where the file system refuses unnamed files (the errnos an old kernel or such a file system gives),
// the save goes the named road; any other failure fails the save and leaves the file as it was.
TEST_F(AtomicSaveTest, ARefusedUnnamedFileFallsBackToANamedOne)
{
    const std::string path = tmp.file("take.mid");
    const struct {
        int Errno;
        bool Saved;
    } rows[] = {{EOPNOTSUPP, true}, {EISDIR, true}, {EINVAL, true}, {EACCES, false}, {ENOSPC, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::strerror(row.Errno));
        WriteFileText(path, "previous");
        TUnnamedRefusal refusal(row.Errno);
        TAtomicFile file(path);
        EXPECT_EQ(file.IsOpen(), row.Saved);
        if (row.Saved) {
            EXPECT_FALSE(file.IsUnnamed());
            EXPECT_EQ(fs::path(file.GetTempPath()).filename().string().rfind(".take.mid.zarn-", 0), 0u)
                << file.GetTempPath();
            EXPECT_TRUE(file.Write("saved", 5));
            EXPECT_TRUE(file.Commit());
        } else {
            EXPECT_EQ(file.GetErrorCode(), row.Errno);
            EXPECT_FALSE(file.Write("saved", 5));
            EXPECT_FALSE(file.Commit());
        }
        EXPECT_EQ(FileText(path), row.Saved ? "saved" : "previous");
        EXPECT_EQ(CountEntries(tmp.path()), 1);
    }
}

// A name as long as a folder entry allows still saves on both roads: the temporary file's name is
// cut to fit, between characters.
TEST_F(AtomicSaveTest, TheLongestNameSaves)
{
    std::string name = "x";
    while (name.size() + 2 <= NAME_MAX)
        name += "\xC3\xA9"; // é
    ASSERT_EQ(name.size(), static_cast<std::size_t>(NAME_MAX));
    const std::string path = tmp.file(name);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named road" : "unnamed road");
        TNamedRoad road(named);
        TAtomicFile file(path);
        ASSERT_TRUE(file.IsOpen()) << file.GetErrorText();
        if (named) {
            const std::string staging = fs::path(file.GetTempPath()).filename().string();
            EXPECT_LE(staging.size(), static_cast<std::size_t>(NAME_MAX));
            EXPECT_EQ(staging.rfind(".x\xC3\xA9", 0), 0u);
            EXPECT_NE(staging.find("\xC3\xA9.zarn-"), std::string::npos) << "cut inside a character";
        }
        ASSERT_TRUE(file.Write(named ? "named" : "unnamed", named ? 5 : 7));
        EXPECT_TRUE(file.Commit()) << file.GetErrorText();
        EXPECT_EQ(FileText(path), named ? "named" : "unnamed");
        EXPECT_EQ(CountEntries(tmp.path()), 1);
    }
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

// A save through a link whose file is missing makes that file and keeps the link, however the link
// names it (absolute, relative, through a chain of links); a loop of links fails at once and changes
// nothing, and so does a link into a folder that does not exist.
TEST_F(AtomicSaveTest, ALinkWhoseFileIsMissingGetsItsFileMade)
{
    fs::create_directories(tmp.path() / "home/sub");
    fs::create_directories(tmp.path() / "deep/a/b");
    fs::create_directories(tmp.path() / "real");
    const struct {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Links; // link (below tmp) -> what it names
        std::string Written;                                    // below tmp; "" when the save fails
        int Error;
    } rows[] = {
        {"absolute", {{"home/.absolute.cfg", tmp.file("real/absolute.cfg")}}, "real/absolute.cfg", 0},
        {"relative", {{"home/.relative.cfg", "../real/relative.cfg"}}, "real/relative.cfg", 0},
        {"relative in the same folder", {{"home/.here.cfg", "here.cfg"}}, "home/here.cfg", 0},
        {"relative from a linked folder", // read from where the link lies, not from the path's text
         {{"home/linked", tmp.file("deep/a/b")}, {"deep/a/b/.up.cfg", "../../../real/up.cfg"}},
         "real/up.cfg",
         0},
        {"chain",
         {{"home/.chain.cfg", "sub/.second.cfg"},
          {"home/sub/.second.cfg", tmp.file("home/sub/.third.cfg")},
          {"home/sub/.third.cfg", "../../real/chain.cfg"}},
         "real/chain.cfg",
         0},
        {"into a missing folder", {{"home/.lost.cfg", "../missing/lost.cfg"}}, "", ENOENT},
        {"loop", {{"home/.loop.cfg", ".loop2.cfg"}, {"home/.loop2.cfg", ".loop.cfg"}}, "", ELOOP},
        {"loop to itself", {{"home/.self.cfg", ".self.cfg"}}, "", ELOOP},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        for (const auto& [link, target] : r.Links)
            fs::create_symlink(target, tmp.file(link));
        // Saved through the first link, or for "relative from a linked folder", through the folder link.
        const std::string saved = std::string(r.Name) == "relative from a linked folder"
            ? tmp.file("home/linked/.up.cfg")
            : tmp.file(r.Links.front().first);
        TAtomicFile file(saved);
        const bool written = file.IsOpen() && file.Write("settings", 8) && file.Commit();
        EXPECT_EQ(written, r.Error == 0) << file.GetErrorText();
        EXPECT_EQ(file.GetErrorCode(), r.Error) << file.GetErrorText();
        for (const auto& [link, target] : r.Links)
            EXPECT_TRUE(fs::is_symlink(tmp.file(link))) << link << " is no longer a link";
        if (r.Error == 0) {
            EXPECT_EQ(FileText(tmp.file(r.Written)), "settings");
            EXPECT_EQ(FileText(saved), "settings");
        }
    }
    // Nothing of the saves is left beside the links or the files.
    for (const char* folder : {"home", "home/sub", "deep/a/b", "real"})
        for (const auto& entry : fs::directory_iterator(tmp.path() / folder))
            EXPECT_TRUE(fs::is_symlink(entry.symlink_status()) || entry.path().filename().string()[0] != '.')
                << entry.path();
    EXPECT_EQ(FilesIn(tmp.path() / "real"),
              (std::vector<std::string>{"absolute.cfg", "chain.cfg", "relative.cfg", "up.cfg"}));
    EXPECT_FALSE(fs::exists(tmp.path() / "missing"));
}

namespace {

// A node made for the target table: its path, an open read end when it is a FIFO with a reader, and
// why the row cannot run here (empty when it can).
struct TTargetNode {
    std::string Skip;
    int Reader = -1;
    int Socket = -1;
};

TTargetNode MakeCharacterDevice(const std::string& path, unsigned minor)
{
    // Our own node of the memory devices (1,3 discards, 1,7 is always full), never the system's.
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0)
        return {"cannot make a character device here"};
    const int probe = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0)
        return {"device nodes cannot be opened on this file system"};
    ::close(probe);
    return {};
}

TTargetNode MakeFifo(const std::string& path, bool withReader)
{
    if (::mkfifo(path.c_str(), 0644) != 0)
        return {"cannot make a FIFO here"};
    TTargetNode node;
    if (withReader)
        node.Reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return node;
}

TTargetNode MakeSocket(const std::string& path)
{
    TTargetNode node;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return {"socket path too long"};
    std::strcpy(address.sun_path, path.c_str());
    node.Socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (node.Socket < 0 || ::bind(node.Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return {"cannot make a socket here"};
    return node;
}

std::string ReadAvailable(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

mode_t NodeKind(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

} // namespace

// Whatever the name leads to, a save never turns a pipe, a device or a socket into a file: it writes
// through into a FIFO or character device, or fails and leaves the node alone. The writer writes
// past the start and patches the start afterwards, as the stream writers do.
TEST_F(AtomicSaveTest, OnlyRegularFilesAndNewNamesAreReplaced)
{
    fs::create_directories(tmp.path() / "staging");
    TEnvironment temp("TMPDIR", tmp.file("staging").c_str());
    struct TRow {
        const char* Name;
        std::function<TTargetNode(const std::string&)> Make;
        mode_t KindAfter;
        bool Saved;
        bool Delivered; // the reader of the FIFO receives the data
    };
    const TRow rows[] = {
        {"regular file",
         [](const std::string& p) {
             WriteFileText(p, "previous");
             return TTargetNode{};
         },
         S_IFREG, true, false},
        {"new name", [](const std::string&) { return TTargetNode{}; }, S_IFREG, true, false},
        {"FIFO with a reader", [](const std::string& p) { return MakeFifo(p, true); }, S_IFIFO, true, true},
        {"FIFO without a reader", [](const std::string& p) { return MakeFifo(p, false); }, S_IFIFO, false, false},
        {"link to a FIFO",
         [&](const std::string& p) {
             TTargetNode node = MakeFifo(p + ".fifo", true);
             fs::create_symlink(p + ".fifo", p);
             return node;
         },
         S_IFIFO, true, true},
        {"discarding device", [](const std::string& p) { return MakeCharacterDevice(p, 3); }, S_IFCHR, true, false},
        {"full device", [](const std::string& p) { return MakeCharacterDevice(p, 7); }, S_IFCHR, false, false},
        {"socket", [](const std::string& p) { return MakeSocket(p); }, S_IFSOCK, false, false},
    };
    int row = 0;
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        const std::string path = tmp.file("target" + std::to_string(row++));
        TTargetNode node = r.Make(path);
        if (!node.Skip.empty()) {
            std::printf("[ SKIPPED  ] %s: %s\n", r.Name, node.Skip.c_str());
            continue;
        }
        bool saved = false;
        {
            TAtomicFile file(path);
            if (file.IsOpen()) {
                EXPECT_TRUE(file.Write("xxxx and the rest", 17));
                EXPECT_EQ(::pwrite(file.GetDescriptor(), "head", 4, 0), 4);
                saved = file.Commit();
            }
        }
        EXPECT_EQ(saved, r.Saved);
        EXPECT_EQ(NodeKind(path), r.KindAfter);
        if (r.KindAfter == S_IFREG) {
            const auto bytes = ReadFileBytes(path);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "head and the rest");
        }
        if (node.Reader >= 0) {
            EXPECT_EQ(ReadAvailable(node.Reader), r.Delivered ? "head and the rest" : "");
            ::close(node.Reader);
        }
        if (node.Socket >= 0)
            ::close(node.Socket);
        EXPECT_EQ(CountEntries(tmp.path() / "staging"), 0) << "a staging file was left behind";
    }
    // No temporary file is left beside the targets either.
    for (const auto& entry : fs::directory_iterator(tmp.path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// A reader that leaves while a save is written into its FIFO fails the save; the broken pipe does
// not end the program.
TEST_F(AtomicSaveTest, AFifoWhoseReaderLeavesFailsTheSave)
{
    const std::string path = tmp.file("leaving.mid");
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // More than a pipe holds, so the writer waits for the reader, which goes away instead.
    std::thread leave([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(reader);
    });
    const bool saved = SaveFileAtomically(path, std::string(4 << 20, 'm'));
    leave.join();
    EXPECT_FALSE(saved);
    EXPECT_EQ(NodeKind(path), S_IFIFO);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

// Without /proc (a container or chroot may have none) the program still finds the folder it was
// started from, and a new file is made under the umask the program started with.
constexpr const char* NoProcVariable = "ZARN_PATHS_WITHOUT_PROC";

TEST(PathsWithoutProc, InItsOwnProcess)
{
    const char* variable = std::getenv(NoProcVariable);
    if (!variable)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    const fs::path folder = variable;
    const std::string executable = GetExecutableFolder();
    ProcHidden hidden;
    if (!hidden.Active()) {
        std::fflush(nullptr);
        std::_Exit(ProcNotHidden);
    }
    ASSERT_FALSE(fs::exists("/proc/self/exe"));
    EXPECT_EQ(GetExecutableFolder(), executable);
    const std::string path = (folder / "new.mid").string();
    ASSERT_TRUE(SaveFileAtomically(path, "notes"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(PathsWithoutProc, TheProgramsFolderAndTheUmaskAreKnown)
{
    if (std::getenv(NoProcVariable))
        GTEST_SKIP();
    TempDir folder;
    // The process of its own starts under a umask that keeps new files to their owner.
    const mode_t previous = ::umask(077);
    const int status =
        RunTestInOwnProcess("PathsWithoutProc.InItsOwnProcess",
                            {std::string(NoProcVariable) + "=" + folder.path().string()}, std::chrono::seconds(120));
    ::umask(previous);
    if (status == ProcNotHidden)
        GTEST_SKIP() << "the system refused a mount namespace (only root may make one)";
    EXPECT_EQ(status, 0);
}
