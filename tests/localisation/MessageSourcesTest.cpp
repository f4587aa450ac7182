// Finding the texts of the message table in the sources, and one default per id across them.
#include "localisation/MessageSources.h"

#include "foundation/Msgs.h"

#include <gtest/gtest.h>

namespace {

// The texts found; an id whose text the source computes shows as the text "?".
std::vector<std::pair<int, std::string>> Scan(const std::string& source)
{
    std::vector<std::pair<int, std::string>> found;
    for (const TMessageSource& s : ScanMessageSources(source, "x.cpp"))
        found.emplace_back(s.Id, s.HasText ? s.Text : "?");
    return found;
}

TMsgs LoadShipped(const char* name)
{
    TMsgs table;
    EXPECT_TRUE(table.LoadFromFile(std::string(ZARN_SOURCE_DIR) + "/data/Localizations/" + name, false)) << name;
    return table;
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
        {"not a text", "Text(\"a\", id); Text(\"a\", 0); Other(\"a\", 6); Text(\"a\", 7, 8);", {}},
        {"a text the code computes", "TranslateText(text, 5); Tr(Name(), 6);", {{5, "?"}, {6, "?"}}},
        {"a text of a constant of the file",
         "constexpr const char* FilePlaybackError = \"File Playback\" \" Error\";\n"
         "ShowErrorBox(TranslateText(FilePlaybackError, 10417), lost);",
         {{10417, "File Playback Error"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.source), c.expected) << c.name;
}

// A function that hands two of its parameters on as a message's text and id is a wrapper: its
// calls are texts, whatever its name, the order of its parameters, their defaults, and also when it
// wraps another wrapper or is a template. Calls of other functions are not.
TEST(MessageSources, FindsTheCallsOfWrappers)
{
    const std::string source = R"(
void TWaveRecForm::ReportError(const char* caption, int id)
{
    const std::string text = Recorder.GetErrorText();
    if (!text.empty())
        ShowErrorBox(TranslateText(caption, id), text);
}
std::runtime_error RegistryError(const char* english, int id, const std::string& name,
                                 const std::string& reason = {})
{
    return std::runtime_error(WithSystemReason(std::string(TranslateText(english, id)) + name, reason));
}
template <class F> void Guarded(int captionId, const std::map<int, std::string>& m, const char* caption, F&& body)
{
    try { body(); } catch (...) { ShowUnknownError(TranslateText(caption, captionId)); }
}
[[noreturn]] void Twice(const char* text, int id) { ThrowText(text, id); }
[[noreturn]] void ThrowText(const char* text, int id) { throw std::runtime_error(TranslateText(text, id)); }
void NotAWrapper(const char* text, int id) { Log(text, id); }

void Use()
{
    ReportError("Starting Device", 10174);
    throw RegistryError("Error reading Program Registry for ", 10226, name);
    Guarded(10403, {}, "Error in Sync Playback", [this] { Play(); });
    Twice("GS files are no longer supported.", 10496);
    ReportError(caption, 10176);
    NotAWrapper("Nothing", 4);
    ReportError("Too many", 5, 6);
}
)";
    EXPECT_EQ(Scan(source),
              (Found{{10174, "Starting Device"},
                     {10226, "Error reading Program Registry for "},
                     {10403, "Error in Sync Playback"},
                     {10496, "GS files are no longer supported."},
                     {10176, "?"}}));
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
// a translation made from it misses none; the German file holds every id the sources use, also
// those whose text the code computes. (The tables read at run time are checked against the files
// in test_localisation_ui, through the tables themselves.)
TEST(MessageSources, BothLanguageFilesHoldEveryTextOfTheSources)
{
    TMsgs english;
    ASSERT_TRUE(english.LoadFromFile(std::string(ZARN_SOURCE_DIR) + "/data/Localizations/English.txt", true));
    const TMsgs german = LoadShipped("Deutsch.txt");
    const auto sources = CollectMessageSources(ZARN_SOURCE_DIR);
    const auto table = MessageTable(sources);
    ASSERT_GT(table.size(), 500u);
    for (const auto& [id, text] : table) {
        const std::string* shipped = english.Find(id);
        if (!shipped)
            ADD_FAILURE() << "id " << id << " \"" << text << "\" is not in English.txt";
        else if (*shipped != text && id != 747)
            ADD_FAILURE() << "id " << id << " is \"" << *shipped << "\" in English.txt, \"" << text
                          << "\" in the sources";
    }
    for (const TMessageSource& source : sources) {
        EXPECT_TRUE(english.Find(source.Id))
            << "id " << source.Id << " of " << source.Where << " is not in English.txt";
        EXPECT_TRUE(german.Find(source.Id))
            << "id " << source.Id << " \"" << source.Text << "\" of " << source.Where << " is not in Deutsch.txt";
    }
}
