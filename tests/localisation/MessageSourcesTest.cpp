// Finding the texts of the message table in the sources, and one default per id across them.
#include "localisation/MessageSources.h"

#include "foundation/Msgs.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::pair<int, std::string>> Scan(const std::string& source)
{
    std::vector<std::pair<int, std::string>> found;
    for (const TMessageSource& s : ScanMessageSources(source, "x.cpp"))
        found.emplace_back(s.Id, s.Text);
    return found;
}

using Found = std::vector<std::pair<int, std::string>>;

} // namespace

TEST(MessageSources, FindsCallsAndCaptionEntries)
{
    struct Case {
        const char* name;
        const char* source;
        Found expected;
    } cases[] = {
        {"a call",
         "throw std::runtime_error(TranslateText(\"Invalid data format\", 10152));",
         {{10152, "Invalid data format"}}},
        {"a wrapper and joined literals", "Text(\"a \"\n  \"b\", 7); text(\"c\", 8);", {{7, "a b"}, {8, "c"}}},
        {"escapes", R"(TranslateText("x\r\ny \"q\" \\ \x60 \101", 9))", {{9, "x\r\ny \"q\" \\ ` A"}}},
        {"universal characters", R"(Text("Options\u2026 \U0001F3B5", 10))", {{10, "Options\u2026 \U0001F3B5"}}},
        {"a caption entry",
         "{\"OKBtn\", TCaptionKind::Caption, 28, \"OK\"}, {\"\", TCaptionKind::Hint, 5, \"a\" \"b\"},",
         {{28, "OK"}, {5, "ab"}}},
        {"an aliased kind and an item",
         "{\"Box\", K::Caption, 12, \"x\"}, {\"List\", K::Item, 144, \"Chromatic\", 0}, {\"L\", K::Item, 145, "
         "\"y\", 1},",
         {{12, "x"}, {144, "Chromatic"}, {145, "y"}}},
        {"comments, preprocessor lines and characters",
         "// TranslateText(\"no\", 1)\n/* Text(\"no\", 2) */\n"
         "#define X Text(\"no\", 3)\nchar q = '\"'; Text(\"yes\", 4);",
         {{4, "yes"}}},
        {"not a text",
         "TranslateText(text, 5); Text(\"a\", id); Text(\"a\", 0); Other(\"a\", 6); Text(\"a\", 7, 8);",
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.source), c.expected) << c.name;
}

TEST(MessageSources, TheMessageFileWritesBreaksAsMarkup)
{
    const std::map<int, std::string> table{{17, "a\nb\r\nc"}, {123456, "x"}};
    EXPECT_EQ(MessageFileText(table, "; heading"), "; heading\r\n00017=a<BR>b<BR>c\r\n123456=x\r\n");
}

// One text has one id in every form and message; only 747 carries two defaults that differ in the
// case of one letter.
TEST(MessageSources, EveryIdHasOneDefaultAcrossTheSources)
{
    const auto sources = CollectMessageSources(ZARN_SOURCE_DIR);
    ASSERT_GT(sources.size(), 50u);
    std::vector<TMessageSource> conflicts;
    MessageTable(sources, &conflicts);
    for (const TMessageSource& c : conflicts)
        if (c.Id != 747)
            ADD_FAILURE() << "id " << c.Id << " has another default \"" << c.Text << "\" in " << c.Where;
}

// The shipped English file holds every text the sources give, with the sources' default, so that
// a translation made from it misses none.
TEST(MessageSources, TheEnglishFileHoldsEveryTextOfTheSources)
{
    TMsgs english;
    ASSERT_TRUE(english.LoadFromFile(std::string(ZARN_SOURCE_DIR) + "/data/Localizations/English.txt", true));
    const auto table = MessageTable(CollectMessageSources(ZARN_SOURCE_DIR));
    ASSERT_GT(table.size(), 500u);
    for (const auto& [id, text] : table) {
        const std::string* shipped = english.Find(id);
        if (!shipped)
            ADD_FAILURE() << "id " << id << " \"" << text << "\" is not in English.txt";
        else if (*shipped != text && id != 747)
            ADD_FAILURE() << "id " << id << " is \"" << *shipped << "\" in English.txt, \"" << text
                          << "\" in the sources";
    }
}
