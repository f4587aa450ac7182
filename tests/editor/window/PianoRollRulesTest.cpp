// The piano roll's rules without a window: caption pictures and sizes, outlines, status-bar texts.
#include "editor/window/PianoRollRules.h"

#include "foundation/Msgs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Each letter owns three consecutive pictures: plain, then sharp, then flat. D starts at 3, so Db
// is 3 + 2 = 5, and F starts at 9, so F# is 10. H and B are separate letters with their own
// triples at 18 and 21. An unknown letter or an empty name falls back to 0, the picture of C.
TEST(CaptionImages, IndexFollowsTheLetterAndItsSign)
{
    const std::pair<const char*, int> cases[] = {{"C", 0},   {"C#", 1}, {"D", 3},   {"Db", 5}, {"E", 6},
                                                 {"F#", 10}, {"G", 12}, {"Ab", 17}, {"H", 18}, {"B", 21},
                                                 {"Bb", 23}, {"x", 0},  {"", 0}};
    for (const auto& [name, index] : cases)
        EXPECT_EQ(GetCaptionImageIndex(name), index) << name;
}

TEST(CaptionImages, RowHeightChoosesTheSize)
{
    // The pairs sit on both sides of each threshold: 3, 6, 12 and 23 are the first heights of
    // levels 2, 3, 4 and 5. Level 1 never comes out here, and zero or negative heights give level
    // 0.
    const std::pair<int, int> cases[] = {{1, 0},  {2, 0},  {3, 2},  {5, 2},  {6, 3}, {11, 3},
                                         {12, 4}, {22, 4}, {23, 5}, {32, 5}, {0, 0}, {-4, 0}};
    for (const auto& [height, level] : cases)
        EXPECT_EQ(GetCaptionLevel(height), level) << height;
    EXPECT_EQ(GetCaptionSize(2).Width, 12);
    EXPECT_EQ(GetCaptionSize(3).Height, 8);
    EXPECT_EQ(GetCaptionSize(5).Width, 48);
    EXPECT_EQ(GetCaptionSize(1).Width, 0);
}

TEST(NoteOutline, ThickBordersGrowWithTheRows)
{
    EXPECT_EQ(GetNoteOutlineWidth(8, false), 1);
    EXPECT_EQ(GetNoteOutlineWidth(8, true), 2);
    EXPECT_EQ(GetNoteOutlineWidth(32, false), 3);
    EXPECT_EQ(GetNoteOutlineWidth(32, true), 5);
}

// A bar number stays whole inside the ruler, its halo too: centred on its line where there is room,
// pushed inward at either edge, left out when its line is outside or it cannot fit.
TEST(RulerBarNumbers, StayWholeInsideTheRuler)
{
    struct Case {
        int LineX, TextWidth, RulerWidth, Left;
    };
    // The left edge is LineX - TextWidth / 2, held between 1 and RulerWidth - TextWidth - 1 to
    // leave a pixel for the halo on each side. For {495, 12, 500} centring gives 489, but the
    // limit is 487. A width of 10 needs a ruler of at least 12, so 11 yields -1.
    const Case cases[] = {
        {100, 10, 500, 95},  {0, 7, 500, 1},     {3, 10, 500, 1},   {499, 10, 500, 489}, {495, 12, 500, 487},
        {250, 20, 500, 240}, {-1, 10, 500, -1},  {500, 10, 500, -1}, {5, 10, 11, -1},     {5, 10, 12, 1},
    };
    for (const Case& c : cases) {
        const int left = GetRulerBarNumberLeft(c.LineX, c.TextWidth, c.RulerWidth);
        EXPECT_EQ(left, c.Left) << c.LineX << " " << c.TextWidth << " " << c.RulerWidth;
        // A negative result means the number is not drawn, so the bounds apply only to the others.
        if (left >= 0) {
            EXPECT_GE(left - 1, 0);
            EXPECT_LE(left + c.TextWidth + 1, c.RulerWidth);
        }
    }
}

TEST(StatusTexts, OneNoteShowsEveryField)
{
    // Times are in samples at 22050 a second, so the note starts at 1.000 and its 11025 samples
    // last 0.500.
    TSimpleNote note(22050, 22050 + 11025, 37, -1086, 40, 3, 2); // C#-3, velocity 80, violin
    note.SetFlag(TNoteFlags::fSounding, false);
    const TNoteStatusTexts texts = GetNoteStatusTexts(note);
    EXPECT_EQ(texts[0], "Mute");
    EXPECT_EQ(texts[1], "Time:1.000");
    EXPECT_EQ(texts[2], "Key: C#-3");
    EXPECT_EQ(texts[3], "Vel: 80");
    EXPECT_EQ(texts[4], "Dur: 0.500");
    EXPECT_EQ(texts[5], "Chnl: 2");
    // Only the start is compared, because more text may follow the number.
    EXPECT_EQ(texts[6], "Track: 3");
    EXPECT_EQ(texts[7].rfind("Patch: 40", 0), 0u) << texts[7];
    // A patch number of 200 is limited to 127.
    EXPECT_EQ(GetNoteStatusTexts(TSimpleNote(0, 10, 0, 0, 200, 1, 1))[7].rfind("Patch: 127", 0), 0u);
    EXPECT_EQ(GetSelectedCountText(3), "Selected: 3");

    // Seconds with the decimal sign of the language.
    zarn::test::TempDir german;
    std::filesystem::copy_file(ZARN_SOURCE_DIR "/data/Localizations/Deutsch.txt", german.file("translate.txt"));
    ASSERT_TRUE(LoadMessageTable(german.path().string(), ""));
    // The texts must be fetched while the German table is loaded, since the next call replaces it.
    const TNoteStatusTexts inGerman = GetNoteStatusTexts(note);
    LoadMessageTable("", "");
    // Comparing just the last five characters leaves the translated label open.
    EXPECT_EQ(inGerman[1].substr(inGerman[1].size() - 5), "1,000") << inGerman[1];
    EXPECT_EQ(inGerman[4].substr(inGerman[4].size() - 5), "0,500") << inGerman[4];
}

TEST(StatusTexts, ASelectionShowsOnlyWhatAllNotesShare)
{
    TNotes notes;
    TNote* first = notes.AddNote(22050, 44100, 36, -1086, 0, 1, 1);
    first->SetFlag(TNoteFlags::fSounding, false);
    TNote* second = notes.AddNote(22050, 44100, 36, -1548, 0, 1, 1);
    TNoteStatusTexts texts = GetSelectionStatusTexts({first, second});
    EXPECT_EQ(texts[0], ""); // even though the first note is muted
    EXPECT_EQ(texts[1], "Time:1.000");
    EXPECT_EQ(texts[2], "Key: C-3");
    EXPECT_EQ(texts[3], "Vel: "); // the only field that differs
    EXPECT_EQ(texts[4], "Dur: 1.000");
    EXPECT_EQ(texts[6], "Track: 1");

    // The third note has the first one's level, yet the velocity stays blank because the second
    // still differs. Labels remain when their values are dropped.
    TNote* third = notes.AddNote(0, 44100, 40, -1086, 5, 2, 10);
    texts = GetSelectionStatusTexts({first, second, third});
    EXPECT_EQ(texts, (TNoteStatusTexts{"", "Time:", "Key: ", "Vel: ", "Dur: ", "Chnl: ", "Track: ", "Patch: "}));
    EXPECT_EQ(GetSelectionStatusTexts({}), GetEmptyStatusTexts());
}

} // namespace
