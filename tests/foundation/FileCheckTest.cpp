// Telling readable files from folders, pipes, missing and unreadable files without opening anything
// that could wait.
#include "foundation/FileCheck.h"

#include "tests/support/FifoGuard.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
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
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FileCheckFrom(c.statError, c.mode, c.openError), c.expected) << c.statError << " " << c.mode;
    EXPECT_EQ(FileCheckText(TFileCheck::Readable), "");
    EXPECT_EQ(FileCheckText(TFileCheck::Missing), "File does not exist");
    EXPECT_EQ(FileCheckText(TFileCheck::Folder), "This is a folder, not a file");
    EXPECT_EQ(FileCheckText(TFileCheck::Unreadable), "The file cannot be read (no permission)");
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

TEST_F(RealFileCheck, AFileWithoutReadPermissionIsUnreadable)
{
    zarn::test::WriteFileText(tmp.file("locked.wav"), "x");
    ::chmod(tmp.file("locked.wav").c_str(), 0);
    // The superuser reads every file; the rule is covered by the table above there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads files without read permission";
    EXPECT_EQ(CheckReadableFile(tmp.file("locked.wav")), TFileCheck::Unreadable);
}

} // namespace
