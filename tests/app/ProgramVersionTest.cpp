/*
 * Checks how a dotted file version is split into the version and build shown to the user. A string
 * that cannot be split must leave the caller's values alone and give an empty line of text.
 */
#include "app/ProgramVersion.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramVersionTest, SplitsTheFileVersionOnItsDots)
{
    struct Case {
        const char* FileVersion;
        const char* Version;
        const char* Build;
    };
    const Case cases[] = {
        {"4.1.0.1358", "4.1", "1358"},
        {"4.10.0.77", "4.10", "77"},
        {"4.10.12.77", "4.10", "77"}, // a two-digit release no longer cuts into the version
        {"5.0.3", "5", "3"},
    };
    for (const Case& c : cases) {
        TProgramVersion parsed;
        ASSERT_TRUE(ParseFileVersion(c.FileVersion, parsed)) << c.FileVersion;
        EXPECT_EQ(parsed.Version, c.Version) << c.FileVersion;
        EXPECT_EQ(parsed.Build, c.Build) << c.FileVersion;
    }
    EXPECT_EQ(ProgramVersionLine("4.1.0.1358"), "Version 4.1 Build 1358");
}

TEST(ProgramVersionTest, AnUnusableVersionKeepsTheDesignedText)
{
    // Fewer than three parts, or an empty part anywhere, is refused.
    for (const char* bad : {"", "4", "4.10", "4..0.7", "4.10.0.", ".4.0.1"}) {
        TProgramVersion parsed{"kept", "kept"};
        EXPECT_FALSE(ParseFileVersion(bad, parsed)) << bad;
        EXPECT_EQ(parsed.Version, "kept");
        EXPECT_EQ(ProgramVersionLine(bad), "") << bad;
    }
}

TEST(ProgramVersionTest, TheBuildGivesAVersionThatParses)
{
    TProgramVersion parsed;
    EXPECT_TRUE(ParseFileVersion(GetProgramFileVersion(), parsed)) << GetProgramFileVersion();
    // This expectation has to move along when the program's version number does.
    EXPECT_EQ(parsed.Version, "4.10");
}

} // namespace
