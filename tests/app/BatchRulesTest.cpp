/*
 * Checks the rules a batch conversion follows before it starts: the order in which bad input is
 * refused, the name an output takes from its source, and which sources would land on the same
 * name. The rules work on plain path strings, so no case creates a file.
 */
#include "app/BatchRules.h"

#include <gtest/gtest.h>

namespace {

TEST(BatchRulesTest, RefusalsComeInTheirOrder)
{
    struct Case {
        std::size_t Files;
        bool Midi, Zne;
        const char* Folder;
        int Refusal;
    };
    // The second row lacks a folder as well as an output kind and must still give 10141, so the
    // folder is looked at last. Either kind alone is enough.
    const Case cases[] = {
        {0, false, false, "", 10140}, // the list is checked first
        {2, false, false, "", 10141}, {2, true, false, "", 10142},
        {2, false, true, "/out", 0},  {1, true, true, "/out", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckBatchInput(c.Files, c.Midi, c.Zne, c.Folder), c.Refusal) << c.Files << c.Midi << c.Zne;
    EXPECT_EQ(BatchRefusalText(10140), "No files to convert");
    EXPECT_EQ(BatchRefusalText(10141), "No files to save after conversion");
    EXPECT_EQ(BatchRefusalText(10142), "Please select Output Directory");
}

TEST(BatchRulesTest, OutputsAreNamedUpToTheFirstDotOfTheFileName)
{
    // The dot in the folder a.b must not end the name.
    EXPECT_EQ(BatchOutputName("/a.b/take.1.wav"), "take");
    EXPECT_EQ(BatchOutputName("song.mp3"), "song");
    EXPECT_EQ(BatchOutputName("/x/noext"), "noext");
}

TEST(BatchRulesTest, SourcesLandingOnOneNameAreListedInListOrder)
{
    // The repeated /b/intro.wav is one source listed twice, not a collision, and Song.wav differs
    // from song by case.
    const auto collisions = FindBatchCollisions({"/a/song.wav", "/b/intro.wav", "/b/song.mp3", "/c/take.1.wav",
                                                 "/c/take.2.wav", "/b/intro.wav", "/d/Song.wav"});
    ASSERT_EQ(collisions.size(), 2u);
    EXPECT_EQ(collisions[0].OutputName, "song");
    EXPECT_EQ(collisions[0].Sources, (std::vector<std::string>{"/a/song.wav", "/b/song.mp3"}));
    EXPECT_EQ(collisions[1].OutputName, "take");
    EXPECT_EQ(collisions[1].Sources, (std::vector<std::string>{"/c/take.1.wav", "/c/take.2.wav"}));

    const std::string text = BatchCollisionText(collisions);
    EXPECT_NE(text.find("/b/song.mp3"), std::string::npos);
    EXPECT_NE(text.find("\"take\""), std::string::npos);

    EXPECT_TRUE(FindBatchCollisions({"/a/one.wav", "/a/two.wav", "/a/one.wav"}).empty());
}

} // namespace
