// The message table: "translate.txt" syntax, lookup by id, and which file is read.
#include "foundation/Msgs.h"

#include "platform/Paths.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <sstream>

using namespace zarn::test;

namespace {

TMsgs Parse(const std::string& text, bool convertMarkup = true)
{
    TMsgs table;
    std::istringstream in(text);
    table.Read(in, convertMarkup);
    return table;
}

// Each test starts and ends without a program-wide table.
class MessageTableTest : public TempDirTest {
protected:
    void SetUp() override { LoadMessageTable("", ""); }
    void TearDown() override { LoadMessageTable("", ""); }
};

} // namespace

TEST(MsgsSyntax, LinesGiveIdsAndTexts)
{
    struct Case {
        const char* line;
        int id;
        const char* text; // null: the line is skipped
    } cases[] = {
        {"12 =x", 12, "x"},
        {" 12=x", 12, "x"},
        {"+13=plus", 13, "plus"},
        {"15=", 15, ""},
        {"23=a=b", 23, "a=b"},
        {"24=  blanks stay  ", 24, "  blanks stay  "},
        {"20=Line one<BR>Line two", 20, "Line one\nLine two"},
        {"25=<br> stays<BR><BR>", 25, "<br> stays\n\n"},
        {"21=Shown [[note", 21, "Shown "},
        {"22=[[note", 22, ""},
        {"26=a<BR>b[[c<BR>", 26, "a\nb"},
        {"0=Zero", 0, nullptr},
        {"-4=Minus", -4, nullptr},
        {"x12=x", 12, nullptr},
        {"=x", 0, nullptr},
        {"99999999999=big", 0, nullptr},
    };
    for (const Case& c : cases) {
        const TMsgs table = Parse(std::string(c.line) + "\n");
        if (!c.text) {
            EXPECT_TRUE(table.Empty()) << c.line;
            continue;
        }
        ASSERT_EQ(table.Size(), 1u) << c.line;
        const std::string* text = table.Find(c.id);
        ASSERT_NE(text, nullptr) << c.line;
        EXPECT_EQ(*text, c.text) << c.line;
    }
    EXPECT_TRUE(Parse("no equals sign\n").Empty());
}

TEST(MsgsSyntax, FirstDuplicateWinsAndLastLineNeedsNoLineFeed)
{
    const TMsgs table = Parse("15=First\n15=Second\n16=last");
    EXPECT_EQ(*table.Find(15), "First");
    EXPECT_EQ(*table.Find(16), "last");
}

TEST(MsgsSyntax, CrLfMatchesLfAndTextStopsAtControlZ)
{
    const TMsgs lf = Parse("1=One\n2=Two [[c\n3=Three\n");
    const TMsgs crlf = Parse("1=One\r\n2=Two [[c\r\n3=Three\r\n");
    EXPECT_EQ(lf.Items(), crlf.Items());
    const TMsgs cut = Parse(std::string("1=One\r\n2=Tw\x1A"
                                        "o\n3=Three\n"));
    EXPECT_EQ(cut.Size(), 2u);
    EXPECT_EQ(*cut.Find(2), "Tw");
    EXPECT_EQ(cut.Find(3), nullptr);
    // A carriage return that does not end a line stays.
    EXPECT_EQ(*Parse("4=a\rb\n").Find(4), "a\rb");
    // A UTF-8 byte-order mark starts no line; later the same bytes are text.
    const TMsgs bom = Parse("\xEF\xBB\xBF"
                            "5=Five\n6=\xEF\xBB\xBFSix\n");
    ASSERT_NE(bom.Find(5), nullptr);
    EXPECT_EQ(*bom.Find(5), "Five");
    EXPECT_EQ(*bom.Find(6), "\xEF\xBB\xBFSix");
}

TEST(MsgsSyntax, WithoutMarkupConversionTheTextStaysAsWritten)
{
    const TMsgs table = Parse("20=Line one<BR>Line two [[note\n", false);
    EXPECT_EQ(*table.Find(20), "Line one<BR>Line two [[note");
}

TEST_F(MessageTableTest, LoadingASecondFileAddsOnlyNewIds)
{
    WriteFileText(tmp.file("a.txt"), "1=A one\n2=A two\n");
    WriteFileText(tmp.file("b.txt"), "2=B two\n3=B three\n");
    TMsgs table;
    EXPECT_TRUE(table.LoadFromFile(tmp.file("a.txt"), true));
    EXPECT_TRUE(table.LoadFromFile(tmp.file("b.txt"), true));
    EXPECT_FALSE(table.LoadFromFile(tmp.file("missing.txt"), true));
    EXPECT_EQ(*table.Find(2), "A two");
    EXPECT_EQ(*table.Find(3), "B three");
    ASSERT_EQ(table.Size(), 3u);
    EXPECT_EQ(table.Items().begin()->first, 1); // walked in ascending id order
}

TEST_F(MessageTableTest, WithoutAFileTheDefaultPointerComesBack)
{
    const char* text = "Abc";
    EXPECT_EQ(TranslateText(text, 10000), text);
}

TEST_F(MessageTableTest, ThePerUserFileWinsOverTheProgramFolderOne)
{
    std::filesystem::create_directories(tmp.path() / "user");
    std::filesystem::create_directories(tmp.path() / "program");
    WriteFileText(tmp.file("user/translate.txt"), "10=user ten\n15=\n");
    WriteFileText(tmp.file("program/translate.txt"), "10=program ten\n11=program eleven\n");

    ASSERT_TRUE(LoadMessageTable(tmp.file("user"), tmp.file("program")));
    EXPECT_STREQ(TranslateText("ten", 10), "user ten");
    const char* eleven = "eleven";
    EXPECT_EQ(TranslateText(eleven, 11), eleven); // the program folder's file is not read at all
    EXPECT_STREQ(TranslateText("fifteen", 15), "");

    const char* kept = TranslateText("ten", 10);
    ASSERT_TRUE(LoadMessageTable(tmp.file("nowhere"), tmp.file("program")));
    EXPECT_STREQ(TranslateText("ten", 10), "program ten");
    EXPECT_STREQ(kept, "user ten"); // texts handed out earlier stay valid
}

// Every start reads the message file: a pipe, a folder or a link that leads nowhere in the user's
// folder is no message file, and the program folder's file speaks instead; nothing waits for a
// pipe's writer.
TEST_F(MessageTableTest, WhatIsNoReadableFileInTheUsersFolderIsPassedOver)
{
    std::filesystem::create_directories(tmp.path() / "program");
    WriteFileText(tmp.file("program/translate.txt"), "10=program ten\n");
    std::filesystem::create_directories(tmp.path() / "folder/translate.txt");
    std::filesystem::create_directories(tmp.path() / "loop");
    std::filesystem::create_symlink("translate.txt", tmp.file("loop/translate.txt"));
    std::filesystem::create_directories(tmp.path() / "pipe");
    TFifoGuard pipe(tmp.file("pipe/translate.txt"));
    for (const char* user : {"pipe", "folder", "loop"}) {
        ASSERT_TRUE(LoadMessageTable(tmp.file(user), tmp.file("program"))) << user;
        EXPECT_EQ(MessageTableFile(), tmp.file("program/translate.txt")) << user;
        EXPECT_STREQ(TranslateText("ten", 10), "program ten") << user;
    }
    EXPECT_FALSE(LoadMessageTable(tmp.file("pipe"), ""));
    TMsgs table;
    EXPECT_FALSE(table.LoadFromFile(pipe.Path(), true));
    EXPECT_FALSE(pipe.Blocked());
}

// A message file far larger than any real one in the user's folder (a file of some GB was read
// whole at every start) is refused by its size and not read at all: the program folder's file
// speaks instead. A file of the largest size taken still speaks.
TEST_F(MessageTableTest, AUserFileOverTheSizeLimitIsPassedOverUnread)
{
    std::filesystem::create_directories(tmp.path() / "user");
    std::filesystem::create_directories(tmp.path() / "program");
    WriteFileText(tmp.file("program/translate.txt"), "10=program ten\n");
    const struct {
        std::uintmax_t size;
        std::string file;
        const char* ten;
    } cases[] = {
        {MaxMessageFileSize + 1, tmp.file("program/translate.txt"), "program ten"},
        {MaxMessageFileSize, tmp.file("user/translate.txt"), "user ten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        WriteSparseFile(tmp.file("user/translate.txt"), "10=user ten\n", c.size);
        const std::uint64_t before = BytesReadByProcess();
        ASSERT_TRUE(LoadMessageTable(tmp.file("user"), tmp.file("program")));
        const std::uint64_t read = BytesReadByProcess() - before;
        EXPECT_EQ(MessageTableFile(), c.file);
        EXPECT_STREQ(TranslateText("ten", 10), c.ten);
        if (c.size > MaxMessageFileSize) {
            EXPECT_LT(read, 1u << 20) << "the large file was read";
        }
    }
    TMsgs table;
    WriteSparseFile(tmp.file("user/translate.txt"), "10=user ten\n", MaxMessageFileSize + 1);
    EXPECT_FALSE(table.LoadFromFile(tmp.file("user/translate.txt"), true));
    EXPECT_TRUE(table.Empty());
}

TEST_F(MessageTableTest, TheDefaultLookupReadsThePerUserDataFolder)
{
    const std::string folder = GetUserDataFolder();
    std::filesystem::create_directories(folder);
    WriteFileText(folder + "/translate.txt", "28=Fine\n");
    const bool loaded = LoadMessageTable();
    std::filesystem::remove(folder + "/translate.txt");
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(TranslateText("OK", 28), "Fine");
}

// Translated texts come from files: a translator may drop the marker, repeat it or write printf
// conversions; none of them may read arguments that are not there.
TEST(MsgsSubstitute, MarkersAreFilledInOrderAndNothingElseIsInterpreted)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Delete the '%s' toolbar?", "Delete the 'Main' toolbar?"},
        {"No marker here", "No marker here"},
        {"%s and %s", "Main and Edit"},
        {"%s, %s and %s", "Main, Edit and %s"},
        {"%n%d%x%p %% 100%", "%n%d%x%p %% 100%"},
        {"%S is not a marker, %s is", "%S is not a marker, Main is"},
        {"%%s", "%Main"},
        {"trailing %", "trailing %"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubstituteText(c.text, {"Main", "Edit"}), c.expected) << c.text;
    EXPECT_EQ(SubstituteText("'%s'", {"100%s %n"}), "'100%s %n'") << "arguments are not filled again";
    EXPECT_EQ(SubstituteText("'%s'", {}), "'%s'");
}

TEST_F(MessageTableTest, ATranslatedFormatTextIsSubstitutedSafely)
{
    WriteFileText(tmp.file("translate.txt"), "11105=%s %n %s %d<BR>%x\r\n");
    ASSERT_TRUE(LoadMessageTable(tmp.path().string(), ""));
    const char* text = TranslateText("Are you sure you want to delete the '%s' toolbar?", 11105);
    EXPECT_EQ(SubstituteText(text, {"Main"}), "Main %n %s %d\n%x");
}

TEST(MsgsSyntax, LineIdsFollowTheReadingRules)
{
    EXPECT_EQ(MessageLineId(" +17=x=y"), 17);
    EXPECT_EQ(MessageLineId("17"), 0);
    EXPECT_EQ(MessageLineId("0=zero"), 0);
    EXPECT_EQ(MessageLineId("-3=minus"), 0);
    EXPECT_EQ(MessageLineId("=x"), 0);
}

// A file-type name comes from a translation; the patterns never do, and a '|' in the name cannot
// split the filter into other entries.
TEST(MsgsFileFilter, TheNameCannotChangeThePatterns)
{
    struct Case {
        const char* name;
        const char* shown;
        const char* expected;
    } cases[] = {
        {"MIDI Files", "*.mid", "MIDI Files (*.mid)|*.mid"},
        {"MIDI-Dateien", "*.mid", "MIDI-Dateien (*.mid)|*.mid"},
        {"Bad|*.exe|x", "*.mid", "Bad*.exex (*.mid)|*.mid"},
        {"PCM Wave Files", "", "PCM Wave Files|*.mid"},
        {"", "*.mid", " (*.mid)|*.mid"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileFilterEntry(c.name, c.shown, "*.mid"), c.expected) << c.name;
}

TEST_F(MessageTableTest, NumbersInTextsTakeTheDecimalSignOfTheLanguage)
{
    EXPECT_EQ(FormatDecimal(10.0, 1), "10.0") << "built-in English";
    EXPECT_EQ(FormatDecimal(0.25, 3), "0.250");
    EXPECT_EQ(FormatDecimal(220499.0 / 22050, 1), "10.0");
    EXPECT_EQ(FormatDecimal(7.0, 0), "7");
    const struct {
        const char* table;
        const char* expected;
    } cases[] = {
        {"12960=de\r\n", "11,52"},
        {"12960= de \r\n", "11,52"},
        {"12960=en\r\n", "11.52"},
        {"12960=xx\r\n", "11.52"}, // no language known by that code
        {"12960=\r\n", "11.52"},
        {"1=About\r\n", "11.52"}, // a table without a code speaks English
    };
    for (const auto& c : cases) {
        WriteFileText(tmp.file("translate.txt"), c.table);
        ASSERT_TRUE(LoadMessageTable(tmp.path().string(), ""));
        EXPECT_EQ(FormatDecimal(11.52, 2), c.expected) << c.table;
    }
}
