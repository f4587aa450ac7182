/*
 * Checks the names given to pitches, programs and percussion keys. Pitch names depend on a choice
 * of sharps or flats and on the program-wide letter H setting; the program and percussion names
 * are tables that InitMusicNames rebuilds after LoadMessageTable has changed the messages. Both
 * are shared state, so the tests put them back when done.
 */
#include "model/MusicNames.h"

#include <gtest/gtest.h>

#include "foundation/Msgs.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(MusicNames, NoteNamesByStyle)
{
    struct Case {
        int pitch;
        bool sharps, letterH;
        const char* name;
    };
    // With the letter H, pitch 71 is H and 70 is B, whichever of sharps or flats is asked for.
    // Pitch -1 wraps to the octave's last note.
    const Case cases[] = {
        {70, true, false, "A#"}, {70, false, false, "Bb"}, {70, true, true, "B"},    {70, false, true, "B"},
        {71, true, false, "B"},  {71, false, false, "B"},  {71, true, true, "H"},    {71, false, true, "H"},
        {36, true, false, "C"},  {60, false, true, "C"},   {61, false, false, "Db"}, {66, true, true, "F#"},
        {0, true, false, "C"},   {83, false, false, "B"},  {-1, false, true, "H"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetNoteNameEx(c.pitch, c.sharps, c.letterH), c.name) << c.pitch;

    EXPECT_TRUE(GetNoteLetterH()); // on when the program starts
    EXPECT_STREQ(GetNoteName(70, false), "B");
    SetNoteLetterH(false);
    EXPECT_STREQ(GetNoteName(70, false), "Bb");
    SetNoteLetterH(true);
}

class MusicNamesTranslated : public zarn::test::TempDirTest {
protected:
    void TearDown() override
    {
        // Runs after a failed ASSERT too, so a translation does not leak into other tests.
        LoadMessageTable("", "");
        InitMusicNames();
    }
};

TEST_F(MusicNamesTranslated, ProgrammeAndPercussionTables)
{
    LoadMessageTable("", "");
    InitMusicNames();
    EXPECT_EQ(GetProgramName(0), "0 Acoustic Grand Piano");
    EXPECT_EQ(GetProgramName(4), "4 Rhodes Piano");
    EXPECT_EQ(GetProgramName(75), "75 Pan Flute ");
    EXPECT_EQ(GetProgramName(127), "127 Gunshot");
    EXPECT_EQ(GetProgramName(128), "");
    EXPECT_EQ(GetPercussionName(35), "35 Acoustic Bass Drum");
    EXPECT_EQ(GetPercussionName(81), "81 Open Triangle");
    // The list starts at key 35, so key 81 has index 81 - 35 = 46.
    EXPECT_EQ(GetPercussionNames()[46], "81 Open Triangle");
    EXPECT_EQ(GetPercussionName(34), "");
    for (int n = 0; n < ProgramNameCount; ++n)
        EXPECT_EQ(GetProgramName(n).rfind(std::to_string(n) + " ", 0), 0u) << n;
    for (int k = 35; k <= 81; ++k)
        EXPECT_EQ(GetPercussionName(k).rfind(std::to_string(k) + " ", 0), 0u) << k;

    // Two entries are translated; the others, such as program 5, keep their names.
    zarn::test::WriteFileText(tmp.file("translate.txt"), "10012=4 Piano electrique\n11246=81 Triangle ouvert\n");
    ASSERT_TRUE(LoadMessageTable(tmp.path().string(), ""));
    InitMusicNames();
    EXPECT_EQ(GetProgramName(4), "4 Piano electrique");
    EXPECT_EQ(GetProgramName(5), "5 Chorused Piano");
    EXPECT_EQ(GetPercussionName(81), "81 Triangle ouvert");
}

} // namespace
