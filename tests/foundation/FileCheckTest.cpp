// Telling readable files from folders, pipes, missing and unreadable files without opening anything
// that could wait.
#include "foundation/FileCheck.h"

#include "tests/support/FifoGuard.h"
#include "tests/support/MemoryFigure.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using zarn::test::TempDirTest;

TEST(FileCheck, StatesFollowWhatTheSystemSaid)
{
    struct TCase {
        int statError;
        mode_t mode;
        int openError;
        TFileCheck expected;
    };
    const TCase cases[] = {
        {0, S_IFREG | 0644, 0, TFileCheck::Readable},
        {ENOENT, 0, 0, TFileCheck::Missing},
        {ENOTDIR, 0, 0, TFileCheck::Missing},
        {EACCES, 0, 0, TFileCheck::Unreadable},
        {0, S_IFDIR | 0755, 0, TFileCheck::Folder},
        {0, S_IFIFO | 0644, 0, TFileCheck::NotRegular},
        {0, S_IFCHR | 0666, 0, TFileCheck::NotRegular},
        {0, S_IFSOCK | 0777, 0, TFileCheck::NotRegular},
        {0, S_IFREG | 0000, EACCES, TFileCheck::Unreadable},
        {0, S_IFREG | 0644, EPERM, TFileCheck::Unreadable},
        {ELOOP, 0, 0, TFileCheck::LinkLoop},
        {ENAMETOOLONG, 0, 0, TFileCheck::NameTooLong},
        {EIO, 0, 0, FileCheckForError(EIO)},
        {0, S_IFREG | 0644, EMFILE, FileCheckForError(EMFILE)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FileCheckFrom(c.statError, c.mode, c.openError), c.expected) << c.statError << " " << c.mode;
    // Other errors keep the system's number; the named states keep none.
    EXPECT_EQ(FileCheckError(FileCheckForError(EIO)), EIO);
    EXPECT_NE(FileCheckForError(EIO), FileCheckForError(EMFILE));
    for (const TFileCheck named : {TFileCheck::Readable, TFileCheck::Missing, TFileCheck::Unreadable,
                                   TFileCheck::LinkLoop, TFileCheck::NameTooLong, TFileCheck::TooLarge})
        EXPECT_EQ(FileCheckError(named), 0);

    EXPECT_EQ(FileCheckText(TFileCheck::Readable), "");
    EXPECT_EQ(FileCheckText(TFileCheck::Missing), "File does not exist");
    EXPECT_EQ(FileCheckText(TFileCheck::Folder), "This is a folder, not a file");
    EXPECT_EQ(FileCheckText(TFileCheck::Unreadable), "The file cannot be read (no permission)");
    EXPECT_EQ(FileCheckText(TFileCheck::LinkLoop),
              "The file cannot be read (too many symbolic links, or links in a circle)");
    EXPECT_EQ(FileCheckText(TFileCheck::NameTooLong), "The file cannot be read (its name is too long)");
    EXPECT_EQ(FileCheckText(TFileCheck::TooLarge), "The file cannot be read (it is too large)");
    EXPECT_EQ(FileCheckText(FileCheckForError(EIO)),
              std::string("The file cannot be read (") + std::strerror(EIO) + ")");
}

class RealFileCheck : public TempDirTest {};

TEST_F(RealFileCheck, LooksAtFilesFoldersPipesAndDevicesWithoutWaiting)
{
    zarn::test::WriteFileText(tmp.file("a.wav"), "x");
    EXPECT_EQ(CheckReadableFile(tmp.file("a.wav")), TFileCheck::Readable);
    EXPECT_EQ(CheckReadableFile(tmp.file("missing.wav")), TFileCheck::Missing);
    EXPECT_EQ(CheckReadableFile(tmp.file("a.wav/below")), TFileCheck::Missing);
    EXPECT_EQ(CheckReadableFile(""), TFileCheck::Missing);
    EXPECT_EQ(CheckReadableFile(tmp.path().string()), TFileCheck::Folder);
    EXPECT_EQ(CheckReadableFile("/dev/null"), TFileCheck::NotRegular);
    zarn::test::TFifoGuard pipe(tmp.file("pipe.mid"));
    EXPECT_EQ(CheckReadableFile(pipe.Path()), TFileCheck::NotRegular);
    EXPECT_FALSE(pipe.Blocked());
    // A link to a readable file is that file.
    std::filesystem::create_symlink(tmp.file("a.wav"), tmp.file("link.wav"));
    EXPECT_EQ(CheckReadableFile(tmp.file("link.wav")), TFileCheck::Readable);
}

// Links that lead round in a circle and names too long for the system are not "no permission".
TEST_F(RealFileCheck, LinkLoopsAndOverlongNamesSayWhy)
{
    std::filesystem::create_symlink("b.wav", tmp.file("a.wav"));
    std::filesystem::create_symlink("a.wav", tmp.file("b.wav"));
    const std::string overlong = tmp.file(std::string(300, 'x') + ".wav");
    for (const auto& [path, expected] :
         {std::pair{tmp.file("a.wav"), TFileCheck::LinkLoop},
          std::pair{tmp.file("a.wav/below.wav"), TFileCheck::LinkLoop}, std::pair{overlong, TFileCheck::NameTooLong}}) {
        TFileDescriptor file;
        EXPECT_EQ(OpenReadableFile(path, file), expected) << path;
        EXPECT_FALSE(file.IsOpen());
        TFileCheck why = TFileCheck::Readable;
        EXPECT_EQ(OpenReadableStream(path, &why), nullptr);
        EXPECT_EQ(why, expected) << path;
    }
}

// Swaps the path for something else, as the hook between the look and the open.
struct TSwap {
    static void ForPipe(const std::string& path)
    {
        std::filesystem::remove(path);
        Pipe = std::make_unique<zarn::test::TFifoGuard>(path);
    }
    static void ForFolder(const std::string& path)
    {
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
    }
    static void Away(const std::string& path) { std::filesystem::remove(path); }
    static inline std::unique_ptr<zarn::test::TFifoGuard> Pipe;
};

// The path stands for something else between the look and the open (the hook swaps it there): the
// open finds out at once, without waiting for a pipe's writer, and says what is there now.
TEST_F(RealFileCheck, APathSwappedBetweenTheLookAndTheOpenIsRefusedAtOnce)
{
    const struct {
        TLookedAtHook swap;
        TFileCheck expected;
    } cases[] = {
        {&TSwap::ForPipe, TFileCheck::NotRegular},
        {&TSwap::ForFolder, TFileCheck::Folder},
        {&TSwap::Away, TFileCheck::Missing},
    };
    int round = 0;
    for (const auto& c : cases) {
        const std::string path = tmp.file("take" + std::to_string(++round) + ".mid");
        zarn::test::WriteFileText(path, "MThd");
        const TLookedAtHook previous = SetLookedAtHook(c.swap);
        TFileDescriptor file;
        const TFileCheck check = OpenReadableFile(path, file);
        SetLookedAtHook(previous);
        EXPECT_EQ(check, c.expected) << round;
        EXPECT_FALSE(file.IsOpen()) << round;
        if (TSwap::Pipe) {
            EXPECT_FALSE(TSwap::Pipe->Blocked());
        }
        TSwap::Pipe.reset();
    }
}

// The check runs in a child that is no superuser (the superuser reads every file): a process run
// as root gives its rights up first, to the user nobody.
TEST_F(RealFileCheck, AFileWithoutReadPermissionIsUnreadable)
{
    zarn::test::WriteFileText(tmp.file("locked.wav"), "x");
    ::chmod(tmp.file("locked.wav").c_str(), 0);
    // nobody must reach the file through the folder.
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                                 std::filesystem::perm_options::add);
    ::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(10);
        struct stat info;
        if (::stat(tmp.file("locked.wav").c_str(), &info) != 0)
            ::_exit(11); // the folder stays closed to nobody: the case would prove nothing
        TFileDescriptor file;
        const bool refused = OpenReadableFile(tmp.file("locked.wav"), file) == TFileCheck::Unreadable &&
            !file.IsOpen() && CheckReadableFile(tmp.file("locked.wav")) == TFileCheck::Unreadable;
        ::_exit(refused ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: rights not given up, 11: file out of reach, 12: not refused";
}

// The file is opened once and the reader gets that very file: whatever the name stands for later.
TEST_F(RealFileCheck, OpensOnlyRegularFilesAndHandsOverABlockingDescriptor)
{
    zarn::test::WriteFileText(tmp.file("a.mid"), "abc");
    std::filesystem::create_directory(tmp.file("folder.mid"));
    zarn::test::TFifoGuard pipe(tmp.file("pipe.mid"));
    const struct {
        std::string path;
        TFileCheck expected;
    } cases[] = {
        {tmp.file("a.mid"), TFileCheck::Readable},      {tmp.file("folder.mid"), TFileCheck::Folder},
        {pipe.Path(), TFileCheck::NotRegular},          {"/dev/null", TFileCheck::NotRegular},
        {tmp.file("missing.mid"), TFileCheck::Missing}, {"", TFileCheck::Missing},
    };
    for (const auto& c : cases) {
        TFileDescriptor file;
        EXPECT_EQ(OpenReadableFile(c.path, file), c.expected) << c.path;
        EXPECT_EQ(file.IsOpen(), c.expected == TFileCheck::Readable) << c.path;
        TFileCheck why = TFileCheck::Readable;
        std::FILE* stream = OpenReadableStream(c.path, &why);
        EXPECT_EQ(why, c.expected) << c.path;
        EXPECT_EQ(stream != nullptr, c.expected == TFileCheck::Readable) << c.path;
        if (stream)
            std::fclose(stream);
    }
    EXPECT_FALSE(pipe.Blocked());

    TFileDescriptor file;
    ASSERT_EQ(OpenReadableFile(tmp.file("a.mid"), file), TFileCheck::Readable);
    EXPECT_EQ(::fcntl(file.Get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(file.Get(), F_GETFD) & FD_CLOEXEC, 0);
    // The name now stands for a pipe: the open file, and its path under /proc, are still the file.
    std::filesystem::remove(tmp.file("a.mid"));
    ASSERT_EQ(::mkfifo(tmp.file("a.mid").c_str(), 0644), 0);
    char bytes[4] = {};
    EXPECT_EQ(::pread(file.Get(), bytes, 3, 0), 3);
    EXPECT_STREQ(bytes, "abc");
    TFileDescriptor again;
    EXPECT_EQ(OpenReadableFile(file.ProcPath(), again), TFileCheck::Readable);
    EXPECT_EQ(OpenReadableFile(tmp.file("a.mid"), again), TFileCheck::NotRegular);
}

// A whole file is read only up to the reader's limit: a larger one is refused by its size, before
// anything is read, and says so.
TEST_F(RealFileCheck, AWholeFileOverTheLimitIsRefusedUnread)
{
    const std::string path = tmp.file("big.txt");
    zarn::test::WriteSparseFile(path, "abc", std::uintmax_t{64} << 30);
    std::string bytes = "left over";
    TFileCheck why = TFileCheck::Readable;
    const std::uint64_t before = zarn::test::BytesReadByProcess();
    EXPECT_FALSE(ReadReadableFile(path, bytes, 1u << 20, &why));
    EXPECT_LT(zarn::test::BytesReadByProcess() - before, 65536u) << "the file was read";
    EXPECT_EQ(why, TFileCheck::TooLarge);
    EXPECT_TRUE(bytes.empty());

    zarn::test::WriteFileText(path, "0123456789");
    for (const std::size_t limit : {std::size_t{9}, std::size_t{10}}) {
        EXPECT_EQ(ReadReadableFile(path, bytes, limit, &why), limit == 10) << limit;
        EXPECT_EQ(why, limit == 10 ? TFileCheck::Readable : TFileCheck::TooLarge) << limit;
        EXPECT_EQ(bytes, limit == 10 ? "0123456789" : "") << limit;
    }
    EXPECT_FALSE(ReadReadableFile(tmp.file("missing.txt"), bytes, 10, &why));
    EXPECT_EQ(why, TFileCheck::Missing);

    // Text holds no zero byte: its reader stops at the first one, which it keeps, and reads no
    // further into a hole of gigabytes.
    zarn::test::WriteSparseFile(path, std::string("ab\0cd", 5), std::uintmax_t{3} << 30);
    const std::uint64_t start = zarn::test::BytesReadByProcess();
    EXPECT_TRUE(ReadReadableText(path, bytes, std::size_t{4} << 30, &why));
    EXPECT_LT(zarn::test::BytesReadByProcess() - start, 1u << 20) << "the file was read";
    EXPECT_EQ(why, TFileCheck::Readable);
    EXPECT_EQ(bytes, std::string("ab\0", 3));
}

// A file larger than the memory the program can still get is refused before room is taken for it:
// by the whole-file reader before it reads, by the text reader after its first block.
TEST_F(RealFileCheck, AFileLargerThanTheMemoryLeftIsRefusedHavingReadLittle)
{
    const std::string path = tmp.file("text.txt");
    const std::size_t size = std::size_t{4} << 20;
    zarn::test::WriteFileText(path, std::string(size, 'a'));
    zarn::test::MemoryFigure figure(size - 1);
    std::string bytes;
    for (const auto read : {&ReadReadableFile, &ReadReadableText}) {
        const std::uint64_t before = zarn::test::BytesReadByProcess();
        EXPECT_THROW(read(path, bytes, size, nullptr), std::bad_alloc);
        EXPECT_LT(zarn::test::BytesReadByProcess() - before, 1u << 20) << "the file was read";
    }
    figure.Set(size);
    for (const auto read : {&ReadReadableFile, &ReadReadableText}) {
        EXPECT_TRUE(read(path, bytes, size, nullptr));
        EXPECT_EQ(bytes.size(), size);
    }
}

} // namespace
