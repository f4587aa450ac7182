// Operating-system helpers: folders, paths, links, threads.
#include "foundation/System.h"
#include "platform/Paths.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace zarn::test;

TEST_F(TempDirTest, FolderWritableProbeLeavesTheUsersFilesAlone)
{
    // The single file must keep its content and stay the only entry, whatever the probe does in
    // the folder.
    WriteFileText(tmp.file("test.file"), "mine");
    EXPECT_TRUE(IsFolderWritable(tmp.path().string()));
    EXPECT_TRUE(IsFolderWritable(tmp.path().string() + "/"));
    EXPECT_EQ(ReadFileBytes(tmp.file("test.file")), (std::vector<unsigned char>{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1) << "no probe left behind";

    EXPECT_FALSE(IsFolderWritable(tmp.file("missing")));
    EXPECT_FALSE(IsFolderWritable(tmp.file("test.file"))) << "a file is no folder";
    // An empty path is refused and not taken to mean the current folder.
    EXPECT_FALSE(IsFolderWritable(""));
    EXPECT_FALSE(IsFolderWritable("/proc")) << "a folder that takes no files";
}

TEST_F(TempDirTest, CopyFolderContentsSeedsAFolder)
{
    fs::create_directories(tmp.file("from/sub"));
    WriteFileText(tmp.file("from/a.zset"), "A");
    WriteFileText(tmp.file("from/b.zset"), "B");
    fs::create_directories(tmp.file("to"));
    // This file exists on both sides, to show that a copy replaces what the destination has under
    // the same name.
    WriteFileText(tmp.file("to/b.zset"), "old");
    EXPECT_EQ(CopyFolderContents(tmp.file("to"), tmp.file("from")), 0);
    EXPECT_EQ(ReadFileBytes(tmp.file("to/a.zset")), std::vector<unsigned char>{'A'});
    EXPECT_EQ(ReadFileBytes(tmp.file("to/b.zset")), std::vector<unsigned char>{'B'});
    EXPECT_EQ(CopyFolderContents(tmp.file("new/deeper"), tmp.file("from")), 0) << "the destination is made";
    EXPECT_TRUE(fs::exists(tmp.file("new/deeper/a.zset")));
    EXPECT_NE(CopyFolderContents(tmp.file("to"), tmp.file("missing")), 0);

    EXPECT_EQ(CopyFolderContents(tmp.file("tree"), tmp.file("from")), 0);
    EXPECT_FALSE(fs::exists(tmp.file("tree/sub"))) << "files only";
    WriteFileText(tmp.file("from/sub/c.txt"), "C");
    // The third argument receives the path that failed and may be null; the last one includes the
    // subfolders. The destination exists from the call before, so the copy is added to it, and its
    // trailing slash makes no difference.
    EXPECT_EQ(CopyFolderContents(tmp.file("tree/"), tmp.file("from"), nullptr, true), 0);
    EXPECT_EQ(ReadFileBytes(tmp.file("tree/sub/c.txt")), std::vector<unsigned char>{'C'}) << "with the folders";
}

// Each file of a copy is whole or as it was, and a new folder appears only whole, under a file-size
// limit as on a full disk.
TEST_F(TempDirTest, CopyFolderContentsLeavesNoCutFile)
{
    fs::create_directories(tmp.file("from"));
    // 5000 bytes are over the limit of 1024 set below and one byte is under it, so in the same
    // copy one file must fail and the other could succeed.
    const std::string large(5000, 'L');
    WriteFileText(tmp.file("from/large.zset"), large);
    WriteFileText(tmp.file("from/small.zset"), "S");
    fs::create_directories(tmp.file("to"));
    WriteFileText(tmp.file("to/large.zset"), "old");
    fs::create_directories(tmp.file("user"));
    // The name starts like that of the hidden folder a copy builds beside its destination, so a
    // clean-up that went by the prefix alone would delete it.
    WriteFileText(tmp.file("user/.seeded.zarn-mine"), "not a copy's: kept");
    {
        FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.Active());
        std::string failed;
        // The destination exists, so files are replaced one by one. The result is the error number
        // of the failure, and the path given back is the one in the destination, not that of a
        // temporary file.
        EXPECT_EQ(CopyFolderContents(tmp.file("to"), tmp.file("from"), &failed), EFBIG);
        EXPECT_EQ(failed, tmp.file("to/large.zset"));
        // Here the destination does not exist yet, so the whole folder has to be held back when
        // one of its files fails.
        EXPECT_EQ(CopyFolderContents(tmp.file("user/seeded"), tmp.file("from"), &failed), EFBIG);
        EXPECT_EQ(failed, tmp.file("user/seeded/large.zset")) << "named as in the destination";
    }
    EXPECT_EQ(ReadFileBytes(tmp.file("to/large.zset")), (std::vector<unsigned char>{'o', 'l', 'd'}));
    // Whether the small file arrived depends on the order in which the folder is read, so both
    // outcomes pass; a temporary file under another name does not.
    for (const std::string& name : FilesIn(tmp.file("to")))
        EXPECT_TRUE(name == "large.zset" || name == "small.zset") << name << " left behind";
    EXPECT_EQ(FilesIn(tmp.file("user")), std::vector<std::string>{".seeded.zarn-mine"})
        << "no folder of a cut copy is left";

    EXPECT_EQ(CopyFolderContents(tmp.file("user/seeded"), tmp.file("from")), 0) << "tried again";
    const std::vector<unsigned char> whole(large.begin(), large.end());
    EXPECT_EQ(ReadFileBytes(tmp.file("user/seeded/large.zset")), whole);
    EXPECT_EQ(FilesIn(tmp.file("user/seeded")), (std::vector<std::string>{"large.zset", "small.zset"}));
    // The mode is compared with that of a folder made here and not with a fixed number, because
    // the umask of the process affects both alike.
    struct stat made = {};
    struct stat plain = {};
    ASSERT_EQ(::stat(tmp.file("user/seeded").c_str(), &made), 0);
    fs::create_directory(tmp.file("user/plain"));
    ASSERT_EQ(::stat(tmp.file("user/plain").c_str(), &plain), 0);
    EXPECT_EQ(made.st_mode, plain.st_mode) << "the folder gets the mode any new folder gets";
}

namespace {

// Marks a process as the one to be cut off and carries the path of the folder it works in.
constexpr const char* CutCopyVariable = "ZARN_TEST_CUT_COPY";
// Exit code of a child whose copy ran to its end, which tells that case apart from a child ended
// by the signal.
constexpr int CopyNotCut = 3;

} // namespace

// A copy ended by the system in the middle (the file-size limit with its signal, which ends the
// process as a kill does), in a process of its own.
TEST(CopyCutOff, InItsOwnProcess)
{
    // In a normal run the variable is not set and the test is skipped; otherwise the limit below
    // would end the whole test program.
    const char* folder = std::getenv(CutCopyVariable);
    if (!folder)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    // With the default action the signal ends the process. If it were ignored, the write would
    // fail with EFBIG and the copy could clean up after itself, which is not the case wanted here.
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered; the hard limit stays as it was read.
    limit.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    CopyFolderContents(std::string(folder) + "/user/seeded", std::string(folder) + "/from");
    // Reached only if the copy was not cut off. _Exit leaves at once, without running destructors
    // or exit handlers.
    std::_Exit(CopyNotCut);
}

// The next copy to a destination removes the hidden folder a cut-off copy left beside it, and no
// folder of the user's, however it is named: one named like a copy's (".seeded.zarn-backup", six
// letters) keeps everything in it.
TEST_F(TempDirTest, CopyFolderContentsRemovesOnlyItsOwnStaleFolders)
{
    // Keeps a process started for the cut-off copy from starting another one in turn.
    if (std::getenv(CutCopyVariable))
        GTEST_SKIP();
    fs::create_directories(tmp.file("from"));
    const std::string large(5000, 'L');
    WriteFileText(tmp.file("from/large.zset"), large);
    WriteFileText(tmp.file("from/small.zset"), "S");
    // Both endings have six characters, like those of a copy's own folder, so the name cannot be
    // what tells the user's folders from a stale one.
    const std::vector<std::string> users{".seeded.zarn-backup", ".seeded.zarn-AbC123"};
    for (const std::string& name : users) {
        fs::create_directories(tmp.file("user/" + name + "/sub"));
        WriteFileText(tmp.file("user/" + name + "/large.zset"), "the user's");
        WriteFileText(tmp.file("user/" + name + "/sub/notes.txt"), "the user's notes");
    }

    // The variable gives the child this test's folder. The expected -2 stands for a child that was
    // ended; a copy that got through would give CopyNotCut, 3.
    EXPECT_EQ(RunTestInOwnProcess("CopyCutOff.InItsOwnProcess",
                                  {std::string(CutCopyVariable) + "=" + tmp.path().string()},
                                  std::chrono::seconds(120)),
              -2)
        << "the copy was ended in the middle";
    // What the cut copy left: its own folder beside the user's.
    std::string stale;
    // The ending of the stale folder's name is not known beforehand, so it is found as the one
    // entry that is not the user's.
    for (const std::string& name : FilesIn(tmp.file("user")))
        if (std::find(users.begin(), users.end(), name) == users.end())
            stale = name;
    // rfind from position 0 tests for a prefix. If no stale folder was found, the name is empty
    // and the check fails.
    EXPECT_EQ(stale.rfind(".seeded.zarn-", 0), 0u) << "the cut copy left its folder";
    for (const std::string& name : users)
        EXPECT_TRUE(fs::exists(tmp.file("user/" + name + "/sub/notes.txt"))) << name << " is the user's";
    EXPECT_FALSE(fs::exists(tmp.file("user/seeded")));

    // This second copy has two tasks: to remove the stale folder and to build the destination from
    // scratch.
    EXPECT_EQ(CopyFolderContents(tmp.file("user/seeded"), tmp.file("from")), 0);
    EXPECT_EQ(FilesIn(tmp.file("user")),
              (std::vector<std::string>{".seeded.zarn-AbC123", ".seeded.zarn-backup", "seeded"}))
        << "the cut copy's folder is gone, the user's stay";
    for (const std::string& name : users) {
        EXPECT_EQ(FilesIn(tmp.file("user/" + name)), (std::vector<std::string>{"large.zset", "sub"})) << name;
        // "the user's notes" has 16 characters, so the size shows that the file was not cut or
        // emptied.
        EXPECT_EQ(ReadFileBytes(tmp.file("user/" + name + "/sub/notes.txt")).size(), 16u) << name;
    }
    EXPECT_EQ(FilesIn(tmp.file("user/seeded")), (std::vector<std::string>{"large.zset", "small.zset"}))
        << "the copy holds only what it copied";
    EXPECT_EQ(ReadFileBytes(tmp.file("user/seeded/large.zset")),
              std::vector<unsigned char>(large.begin(), large.end()));
}

TEST_F(TempDirTest, FileHelpers)
{
    WriteFileText(tmp.file("x"), "x");
    // The modes are those of access(): 0 asks whether the file exists, 6 (4 + 2) whether it can be
    // read and written.
    EXPECT_EQ(FileAccess(tmp.file("x"), 0), 0);
    EXPECT_EQ(FileAccess(tmp.file("x"), 6), 0);
    EXPECT_EQ(FileAccess(tmp.file("y"), 0), -1);
    struct stat info;
    EXPECT_EQ(FileStat(tmp.file("x"), info), 0);
    EXPECT_EQ(info.st_size, 1);

    // The current folder belongs to the whole process, so it is saved here and put back before the
    // temporary folder goes away.
    const fs::path before = fs::current_path();
    fs::current_path(tmp.path());
    EXPECT_EQ(GetCurrentFolder(), tmp.path().string());
    // There is no folder "sub", so the path is worked out from its text and not by following it on
    // disk.
    EXPECT_EQ(GetLongFullPath("sub/../song.wav"), (tmp.path() / "song.wav").string())
        << "made absolute even when missing";
    fs::current_path(before);
    EXPECT_EQ(GetLongFullPath("/a//b/./c"), "/a/b/c");
    EXPECT_EQ(GetLongFullPath(""), "");
    EXPECT_EQ(GetLongFullPath(nullptr), "");

    // The program folder is shared by the process too; it is emptied again at the end so that
    // later tests do not look into this one's folder.
    SetProgramFolder(tmp.path().string());
    WriteFileText(tmp.file("zarnscore.ttf"), "font");
    EXPECT_TRUE(ProgramFileExists("/zarnscore.ttf"));
    EXPECT_TRUE(ProgramFileExists("zarnscore.ttf"));
    EXPECT_FALSE(ProgramFileExists("/tapping.wav"));
    SetProgramFolder("");
}

// A path that is too long keeps its last part with the slash, and the space left after "..." is
// filled from its start. At 50 characters, "/second-half.wav" takes 16 and the dots 3, which
// leaves the first 31. A last part that does not fit is cut at its own end: 17 letters and the
// dots for 20. Text without a slash is cut the same way, and at 3 or less there is no room for
// dots.
TEST(CompactPath, ShortensPathsInTheMiddle)
{
    const std::string title80 = "/home/someone/Music/Recordings/2024/Concert in the old town hall/second-half.wav";
    ASSERT_EQ(title80.size(), 80u);
    struct Case {
        std::string text;
        int n;
        std::string expected;
    } cases[] = {
        {"short.wav", 50, "short.wav"},
        {std::string(50, 'a'), 50, std::string(50, 'a')},
        {title80, 50, "/home/someone/Music/Recordings/.../second-half.wav"},
        {title80, 55, "/home/someone/Music/Recordings/2024/.../second-half.wav"},
        {"/folder/" + std::string(60, 'n') + ".wav", 20, std::string(17, 'n') + "..."},
        {"Expanding Source Data for a very long description", 20, "Expanding Source ..."},
        {"abcdef", 3, "abc"},
        {"abcdef", 0, ""},
        // Characters, not bytes: "é" is two bytes and never cut apart.
        {"/é/éééééééééé/fin.wav", 14, "/é/.../fin.wav"},
        {"/é/éééééééééé/fin.wav", 15, "/é/é.../fin.wav"},
    };
    for (const Case& c : cases) {
        const std::string result = CompactPath(c.text, c.n);
        EXPECT_EQ(result, c.expected) << c.text << " at " << c.n;
    }
    EXPECT_LE(CompactPath(title80, 50).size(), 50u);
}

// The address itself is taken as it stands, even with a space; only the values are escaped, byte
// by byte in UTF-8, so "ê" becomes %C3%AA. Without pairs no "?" is added.
TEST(WebLink, JoinsEscapedPairsInOrder)
{
    EXPECT_EQ(BuildWebLink("https://example.org/faq", {}), "https://example.org/faq");
    EXPECT_EQ(BuildWebLink("https://example.org/", {{"ref", "zarn_kes_win_41"}, {"language", "English"}}),
              "https://example.org/?ref=zarn_kes_win_41&language=English");
    EXPECT_EQ(BuildWebLink("https://example.org/a b", {{"ref", "wizard"}, {"language", "Português do Brasil"}}),
              "https://example.org/a b?ref=wizard&language=Portugu%C3%AAs%20do%20Brasil");
    EXPECT_EQ(CanonicalizeUrl("a&b=c?d#e/f"), "a%26b%3Dc%3Fd%23e%2Ff");
    EXPECT_EQ(IntToString(-120), "-120");
}

namespace {
unsigned AddOne(void* argument)
{
    // The delay makes it likely that a wait which returned too early would be seen as a value of
    // 0.
    SleepMs(5);
    ++*static_cast<std::atomic<int>*>(argument);
    return 0;
}
} // namespace

TEST(Threads, StartWaitAndClose)
{
    std::atomic<int> value{0};
    unsigned id = 0;
    TThreadHandle thread = StartThread(AddOne, &value, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    // The thread works on a local variable, so the test must not go on to its end before the
    // thread has finished.
    WaitForHandle(thread);
    EXPECT_EQ(value, 1);
    CloseObjectHandle(thread);
    EXPECT_EQ(StartThread(AddOne, &value, 4), nullptr) << "threads cannot start suspended";

    TCriticalSection section;
    CritSectInit(section);
    CritSectEnter(section);
    // A lock that is not re-entrant would block here for good. Each enter needs its own leave.
    CritSectEnter(section); // re-entrant for the holder
    CritSectLeave(section);
    CritSectLeave(section);
    CritSectDelete(section);
    EXPECT_EQ(GetTimeCounter().GetResolution(), 1);
}
