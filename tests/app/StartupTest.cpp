// Choosing the folder for temporary files at start-up.
#include "app/Startup.h"

#include "foundation/HFile.h"
#include "foundation/System.h"
#include "platform/Paths.h"
#include "tests/support/TestSupport.h"

#include <filesystem>

namespace {

using zarn::test::TempDirTest;

class TempFolderChoice : public TempDirTest {
protected:
    void TearDown() override { SetTempFolder(""); }
};

TEST_F(TempFolderChoice, UsesTheOptionsFolderOnlyWhenItIsWritable)
{
    EXPECT_EQ(ApplyTempFolder(tmp.path().string()), tmp.path().string());
    EXPECT_EQ(GetTempFilesFolder(), tmp.path().string());

    EXPECT_EQ(ApplyTempFolder(tmp.file("missing")), GetTempFolder());
    EXPECT_EQ(ApplyTempFolder(""), GetTempFolder());

    std::filesystem::create_directory(tmp.file("locked"));
    std::filesystem::permissions(tmp.file("locked"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // root may write anywhere; the rule only matters where the folder really refuses writing.
    if (!IsFolderWritable(tmp.file("locked"))) {
        EXPECT_EQ(ApplyTempFolder(tmp.file("locked")), GetTempFolder());
    }
}

} // namespace
