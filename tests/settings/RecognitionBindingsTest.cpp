// The recognition settings dialog's bindings that need no window.
#include "settings/RecognitionBindings.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(RecognitionBindings, MethodEntries)
{
    // Methods 3, 9 and 10 have entries of their own and 4 keeps the current one, even -1. The
    // others listed fall to entry 0.
    struct {
        int method, current, entry;
    } cases[] = {{3, 0, 2}, {9, 0, 1}, {10, 2, 0}, {1, 1, 0}, {2, 1, 0},  {5, 1, 0},
                 {6, 1, 0}, {7, 1, 0}, {8, 2, 0},  {4, 1, 1}, {4, -1, -1}};
    for (auto c : cases)
        EXPECT_EQ(MethodEntryFor(c.method, c.current), c.entry) << c.method;
    // The way back is not a full inverse: method 1 maps to entry 0, which gives 10. No selection,
    // -1, stays -1.
    EXPECT_EQ(MethodForEntry(0), 10);
    EXPECT_EQ(MethodForEntry(1), 9);
    EXPECT_EQ(MethodForEntry(2), 3);
    EXPECT_EQ(MethodForEntry(-1), -1);
}

TEST(RecognitionBindings, KeyList)
{
    const auto keys = KeyListEntries();
    // Seven flats to seven sharps with the plain key in the middle, so the index is the number of
    // sharps plus 7.
    ASSERT_EQ(keys.size(), 15u);
    EXPECT_EQ(keys[0], "7 flats (Cb/Abm)");
    EXPECT_EQ(keys[6], "1 flat (F/Dm)");
    EXPECT_EQ(keys[7], "0 (C/Am)");
    EXPECT_EQ(keys[8], "1 sharp (G/Em)");
    EXPECT_EQ(keys[14], "7 sharps (C#/A#m)");
}

TEST(RecognitionBindings, OnsetSensitivitySurvivesTheShownDecimal)
{
    // Showing one decimal rounds the value, so each whole setting from 1 to 1000 must still
    // convert back to itself.
    for (int value = 1; value <= 1000; ++value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", OnsetSensitivityToShown(value));
        EXPECT_EQ(OnsetSensitivityFromShown(std::strtod(text, nullptr)), value) << text;
    }
}

class OnsetPresets : public zarn::test::TempDirTest {};

TEST_F(OnsetPresets, ListedAndMatchedByLetterCase)
{
    for (const char* name : {"Layer.mts", "Piano.mts", "notes.txt"})
        zarn::test::WriteFileText(tmp.file(name), "x");
    const auto names = ListOnsetPresets(tmp.path().string());
    // Other extensions are skipped, and the names come sorted without theirs.
    ASSERT_EQ(names, (std::vector<std::string>{"Layer", "Piano"}));
    EXPECT_EQ(OnsetPresetIndex(names, OnsetNameWithoutExtension("PIANO.mts")), 1);
    // An unknown name gives 0, the same as a match on the first preset.
    EXPECT_EQ(OnsetPresetIndex(names, "Missing"), 0);
    EXPECT_TRUE(ListOnsetPresets(tmp.file("absent")).empty());
}

} // namespace
