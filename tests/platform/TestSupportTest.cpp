// The shared test fixtures: every test relies on them to keep its files out of the user's folders.
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace zarn::test;

TEST(TestEnvironment, FoldersPointIntoTheBuildTree)
{
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME", "TMPDIR"}) {
        const char* value = std::getenv(var);
        ASSERT_NE(value, nullptr) << var;
        EXPECT_NE(std::string(value).find(ZARN_BINARY_DIR), std::string::npos) << var << "=" << value;
    }
}

TEST(TempDirFixture, CreatesDistinctFoldersAndRemovesThemWithTheirContents)
{
    fs::path first, second;
    {
        TempDir a, b;
        first = a.path();
        second = b.path();
        EXPECT_NE(first, second);
        fs::create_directories(a.path() / "sub");
        WriteFileBytes(a.file("sub/x.bin"), {1, 2, 3});
        EXPECT_EQ(ReadFileBytes(a.file("sub/x.bin")), (std::vector<unsigned char>{1, 2, 3}));
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
}
