// The language files we ship beside the program: English written from the sources, and German.
#include "foundation/Msgs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes the bare file name and reads it from the source tree. A failed load is recorded without
// ending the test, so the caller still gets the table, whatever it holds.
TMsgs Load(const std::string& name)
{
    TMsgs table;
    EXPECT_TRUE(table.LoadFromFile(std::string(ZARN_SOURCE_DIR) + "/data/Localizations/" + name, false)) << name;
    return table;
}

// Counts matches that do not overlap, as each search resumes behind the last match. The marker
// must not be empty, or the search would stay at the same place for good.
int Count(const std::string& text, const std::string& marker)
{
    int count = 0;
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + marker.size()))
        ++count;
    return count;
}

} // namespace

TEST(ShippedLanguages, GermanTranslatesEveryEnglishTextAndKeepsItsMarkers)
{
    const TMsgs english = Load("English.txt");
    const TMsgs german = Load("Deutsch.txt");
    // Without this floor an empty English table would let the loop below pass without checking
    // anything.
    ASSERT_GT(english.Size(), 200u);
    for (const auto& [id, text] : english.Items()) {
        const std::string* translated = german.Find(id);
        ASSERT_TRUE(translated) << "id " << id << " \"" << text << "\" has no German text";
        for (const char* marker : {"%s", "<BR>", "[["})
            EXPECT_EQ(Count(*translated, marker), Count(text, marker)) << "id " << id << " marker " << marker;
        EXPECT_EQ(translated->find('\r'), std::string::npos) << id;
    }
    // The loop found each English id in the German table, so equal sizes leave no room for an
    // extra German id.
    EXPECT_EQ(german.Size(), english.Size()) << "German has texts the program does not use";
}

TEST(ShippedLanguages, EnglishHoldsTheLanguageManagerTexts)
{
    const TMsgs english = Load("English.txt");
    const std::pair<int, const char*> expected[] = {
        {30, "Cancel"},
        {171, "Language Manager"},
        {10221, "Cannot write file"},
        {10510, "<Undefined>"},
        {1006, "Select Target Language File"},
    };
    for (const auto& [id, text] : expected) {
        ASSERT_TRUE(english.Find(id)) << id;
        EXPECT_EQ(*english.Find(id), text);
    }
}
