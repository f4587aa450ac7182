// The shared test fixtures: every test relies on them to keep its files out of the user's folders.
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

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

// A test that runs its part in a process of its own runs it whatever share of the program's tests
// (GoogleTest's shard) ctest gave this process: the child is given its one test, which its share
// could leave out, and would then end with success without running it.
TEST(TestInOwnProcess, RunsWhateverShardTheProgramRuns)
{
    constexpr int Ran = 42;
    if (std::getenv("ZARN_OWN_PROCESS_PART")) {
        std::fflush(nullptr);
        std::_Exit(Ran);
    }
    const char* names[] = {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"};
    std::optional<std::string> saved[2];
    for (int i = 0; i < 2; ++i)
        if (const char* value = std::getenv(names[i]))
            saved[i] = value;
    // The child's one test is the first of its list: the second of two shards has none.
    ::setenv("GTEST_TOTAL_SHARDS", "2", 1);
    ::setenv("GTEST_SHARD_INDEX", "1", 1);
    const int status = RunTestInOwnProcess("TestInOwnProcess.RunsWhateverShardTheProgramRuns",
                                           {"ZARN_OWN_PROCESS_PART=1"}, std::chrono::seconds(120));
    for (int i = 0; i < 2; ++i) {
        if (saved[i])
            ::setenv(names[i], saved[i]->c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
    EXPECT_EQ(status, Ran) << "the test in a process of its own did not run";
}
