// The language files: merging, new strings for translators, choosing, names, and the seed folder.
#include "localisation/LanguageStore.h"

#include "foundation/Msgs.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

using namespace zarn::test;
namespace fs = std::filesystem;

namespace {

// Runs the merge on streams alone, without a store or files. The order of the arguments matters:
// the first text wins where both hold an id.
std::string Merge(const std::string& picked, const std::string& current)
{
    std::istringstream p(picked), c(current);
    return MergeLanguageTexts(p, c);
}

// The result is made of lines of the second text; the first only says which ids are already known.
std::string NewLines(const std::string& old, const std::string& selected)
{
    std::istringstream o(old), s(selected);
    return NewLanguageLines(o, s);
}

// Gives the bytes as they are on disk, so the tests below can tell "\n" from "\r\n" and see a byte
// order mark.
std::string ReadText(const std::string& path)
{
    const auto bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A store over a language folder, a message file and a seed folder inside the test's folder.
class LanguageStoreTest : public TempDirTest {
protected:
    // Only names the places and creates nothing, so a test can put a seed folder, or an obstacle,
    // there before it calls Prepare.
    TLanguagePaths Paths()
    {
        return {tmp.file("user/Localizations"), tmp.file("user/translate.txt"), tmp.file("program/Localizations")};
    }
    // The order counts: Prepare makes the folder the language files are written into, and the scan
    // comes last so that the store's list holds them. A test that writes further files itself has
    // to scan again.
    TLanguageStore MakeStore(const std::vector<std::pair<std::string, std::string>>& languages = {})
    {
        TLanguageStore store(Paths());
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand
        // in a function that returns a store.
        EXPECT_TRUE(store.Prepare());
        for (const auto& [name, text] : languages)
            WriteFileText(store.LanguageFilePath(name), text);
        store.ScanLanguageFolder();
        return store;
    }
};

} // namespace

// The first case shows all the rules at once: id 17 is in both files and keeps the picked "apple",
// 40 comes from the current file and 5 from the picked one. Sorted by text they run apple, Mango,
// Zebra, so the ids come out as 17, 40, 5, padded to five digits and with "\r\n" ends. An id of
// six digits is written in full.
TEST(LanguageMerge, PickedTextsWinAndLinesAreOrderedByTextIgnoringCase)
{
    struct Case {
        const char* name;
        const char* picked;
        const char* current;
        const char* expected;
    } cases[] = {
        {"ids of both files, the picked text of a shared id", "5=Zebra\n17=apple\n", "17=Old\r\n40=Mango\r\n",
         "00017=apple\r\n00040=Mango\r\n00005=Zebra\r\n"},
        {"texts equal ignoring case: both, smaller id first", "30=cancel\n2=Cancel\n", "",
         "00002=Cancel\r\n00030=cancel\r\n"},
        {"a prefix sorts first; bytes compare unsigned", "1=\xC3\x84pfel\n2=Ab\n3=A\n", "",
         "00003=A\r\n00002=Ab\r\n00001=\xC3\x84pfel\r\n"},
        {"invalid lines dropped, markup kept verbatim", "no equals\n0=zero\n-2=minus\n7=a<BR>b [[c\n", "",
         "00007=a<BR>b [[c\r\n"},
        {"first occurrence of an id wins", "9=first\n9=second\n", "9=third\n", "00009=first\r\n"},
        {"only the current file", "", "123456=x\n", "123456=x\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Merge(c.picked, c.current), c.expected) << c.name;
}

// Unlike a merge, this neither sorts nor pads nor drops repeated ids: only ids are compared, and a
// kept line changes in nothing but its line end. With id 2 in the old file, the selected ids 3, 2,
// 1 leave 3 and 1 in that order.
TEST(LanguageNewStrings, KeepsTheLinesTheOldFileLacks)
{
    struct Case {
        const char* name;
        const char* old;
        const char* selected;
        const char* expected;
    } cases[] = {
        {"old file holds every id", "1=a\n2=b\n", "1=A\r\n2=B\r\n", ""},
        {"missing ids kept verbatim and in order", "2=old\n", "3= three \r\n2=two\n1=one<BR>[[x\n",
         "3= three \r\n1=one<BR>[[x\r\n"},
        {"a missing id on several lines keeps them all", "", "4=a\n4=b\n", "4=a\r\n4=b\r\n"},
        {"lines without '=' or without a positive id dropped", "", "comment\n0=z\n-1=m\n\n5=x", "5=x\r\n"},
        {"the old file's text does not matter", "6=\n", "6=six\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewLines(c.old, c.selected), c.expected) << c.name;
}

// A name becomes part of a file path, so separators of both kinds and two dots in a row are
// refused, even in "x..y", where they would not lead out of the folder. Single dots, spaces and
// brackets inside a name are allowed.
TEST(LanguageNames, TypedNamesThatWouldLeaveTheFolderAreRefused)
{
    for (const char* good : {"Deutsch", "English (UK)", "Português", ".hidden", "a.b"})
        EXPECT_TRUE(TLanguageStore::IsValidName(good)) << good;
    for (const char* bad : {"", "  ", "../x", "..", "a/b", "a\\b", "/etc/passwd", "x..y"})
        EXPECT_FALSE(TLanguageStore::IsValidName(bad)) << bad;
    // The length is given because a plain literal would end at the zero byte, and the test would
    // then pass the valid name "a".
    EXPECT_FALSE(TLanguageStore::IsValidName(std::string("a\0b", 3)));
}

// What decides about seeding is whether the folder exists, not whether it holds languages.
// Otherwise a user who deleted every language would get them back at the next start.
TEST_F(LanguageStoreTest, TheSeedFolderIsCopiedOnlyIntoAMissingFolder)
{
    fs::create_directories(tmp.file("program/Localizations/sub"));
    WriteFileText(tmp.file("program/Localizations/English.txt"), "28=OK\n");
    WriteFileText(tmp.file("program/Localizations/sub/readme"), "x");
    {
        TLanguageStore store(Paths());
        ASSERT_TRUE(store.Prepare());
        EXPECT_EQ(store.ScanLanguageFolder(), std::vector<std::string>{"English"}) << "folders are not languages";
        EXPECT_TRUE(fs::exists(tmp.file("user/Localizations/sub/readme")));
        // Leaves the user's folder in place but without a language, the state the second store has
        // to respect.
        store.DeleteLanguage("English");
    }
    // A new seed file, so that a second copy would show up in the list.
    WriteFileText(tmp.file("program/Localizations/Deutsch.txt"), "28=OK\n");
    TLanguageStore again(Paths());
    ASSERT_TRUE(again.Prepare());
    EXPECT_TRUE(again.ScanLanguageFolder().empty()) << "an existing folder is not seeded again";
}

// A half-copied folder would count as existing and never be seeded again, so a failed copy has to
// take back everything it made. The second store then finds no folder and copies the seed in full.
TEST_F(LanguageStoreTest, ASeedThatCannotBeCopiedWholeLeavesNoFolderSaysWhyAndIsCopiedAtTheNextTry)
{
    fs::create_directories(tmp.file("program/Localizations/sub"));
    // 4007 bytes, well over the limit of 1024 set below, while the German file fits. The copy can
    // therefore fail with part of the seed already written.
    const std::string english = "28=OK\n" + std::string(4000, 'e') + "\n";
    WriteFileText(tmp.file("program/Localizations/sub/English.txt"), english);
    WriteFileText(tmp.file("program/Localizations/Deutsch.txt"), "28=OK\n");
    {
        // The limit holds for this block only; the second try must be able to write the whole
        // file.
        FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.Active());
        TLanguageStore store(Paths());
        std::string error;
        EXPECT_FALSE(store.Prepare(&error));
        EXPECT_FALSE(store.IsUsable());
        // The message names the target file inside the user's folder, not the seed file it was
        // copied from, and ends with the system's reason.
        EXPECT_EQ(error, "Cannot write file\n" + tmp.file("user/Localizations/sub/English.txt") + ": " +
                             std::strerror(EFBIG));
    }
    EXPECT_EQ(FilesIn(tmp.file("user")), std::vector<std::string>{}) << "no folder, whole or cut, is left";
    TLanguageStore again(Paths());
    ASSERT_TRUE(again.Prepare());
    EXPECT_EQ(again.ScanLanguageFolder(), std::vector<std::string>{"Deutsch"});
    EXPECT_EQ(ReadText(tmp.file("user/Localizations/sub/English.txt")), english);
}

// Besides the refusal, this checks that a failed Prepare does not drop the seed files into the
// working folder instead.
TEST_F(LanguageStoreTest, AFolderThatCannotBeMadeIsReportedAndNothingIsSeeded)
{
    fs::create_directories(tmp.file("program/Localizations"));
    WriteFileText(tmp.file("program/Localizations/English.txt"), "28=OK\n");
    // A regular file takes the place of the parent folder, so "user/Localizations" cannot be
    // created under it.
    WriteFileText(tmp.file("user"), "a file where the folder should be");
    const fs::path workingFolder = fs::current_path();
    // The entries are counted before and after, which also catches files under names the test does
    // not expect.
    const auto before = std::distance(fs::directory_iterator(workingFolder), fs::directory_iterator());
    TLanguageStore store(Paths());
    EXPECT_FALSE(store.Prepare());
    EXPECT_FALSE(store.IsUsable());
    EXPECT_TRUE(store.ScanLanguageFolder().empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(workingFolder), fs::directory_iterator()), before);
    EXPECT_FALSE(fs::exists(workingFolder / "English.txt"));
}

TEST_F(LanguageStoreTest, ListsTextFilesSortedAndFindsNamesIgnoringCase)
{
    TLanguageStore store = MakeStore({{"Deutsch", "1=a\n"}, {"English", "1=b\n"}, {"Ceský", "1=c\n"}});
    // Two near misses for the list: a regular file with another extension, and a folder whose name
    // ends in ".txt". Neither may appear in it.
    WriteFileText(tmp.file("user/Localizations/notes.md"), "x");
    fs::create_directories(tmp.file("user/Localizations/Folder.txt"));
    EXPECT_EQ(store.ScanLanguageFolder(), (std::vector<std::string>{"Ceský", "Deutsch", "English"}));
    // The result is an index into the sorted list: "Ceský" is at 0 and "Deutsch" at 1. A name that
    // is not found gives -1, not 0, which is a valid place.
    EXPECT_EQ(store.FindLanguage("deutsch"), 1);
    EXPECT_EQ(store.FindLanguage("Français"), -1);
}

// Picked file and target are the same here, so the input must be read completely before the target
// is replaced. Id 17 keeps the picked text although the message file has another one.
TEST_F(LanguageStoreTest, MergeWritesTheNamedLanguageFromThePickedAndTheMessageFile)
{
    TLanguageStore store = MakeStore({{"Deutsch", "5=Zebra\n17=apple\n"}});
    WriteFileText(Paths().MessageFile, "17=Old\n40=Mango\n");
    ASSERT_TRUE(store.MergeWithCurrent(store.LanguageFilePath("Deutsch"), "Deutsch"))
        << "the target may be the picked file itself";
    EXPECT_EQ(ReadText(store.LanguageFilePath("Deutsch")), "00017=apple\r\n00040=Mango\r\n00005=Zebra\r\n");
    // Counts every entry of the folder, whatever its extension, which the language list would not
    // show.
    const auto left = std::distance(fs::directory_iterator(tmp.file("user/Localizations")), fs::directory_iterator());
    EXPECT_EQ(left, 1) << "no temporary file is left behind";
}

TEST_F(LanguageStoreTest, GetNewStringsWithAnInputAsTargetLosesNoLines)
{
    TLanguageStore store = MakeStore({{"Deutsch", "1=eins\n2=zwei\n3=drei\n"}});
    WriteFileText(tmp.file("old.txt"), "2=two\n");
    // "old.txt" is both the old file and the target. Were it emptied before it is read, id 2 would
    // count as missing and be written as well.
    ASSERT_TRUE(store.GetNewStrings("Deutsch", tmp.file("old.txt"), tmp.file("old.txt")));
    EXPECT_EQ(ReadText(tmp.file("old.txt")), "1=eins\r\n3=drei\r\n");
    // An old file that cannot be opened is not the same as an empty one: an empty one would make
    // all three lines new, this gives none and still succeeds.
    ASSERT_TRUE(store.GetNewStrings("Deutsch", tmp.file("missing.txt"), tmp.file("new.txt")));
    EXPECT_EQ(ReadText(tmp.file("new.txt")), "") << "an input that cannot be opened gives an empty target";
}

// The three ways of writing a target each meet one that cannot be written: a missing parent
// folder, a folder with content, and a folder in the place of a language file.
TEST_F(LanguageStoreTest, ATargetThatCannotBeWrittenIsReportedAndKept)
{
    TLanguageStore store = MakeStore({{"Deutsch", "1=eins\n"}});
    std::string error;
    EXPECT_FALSE(store.GetNewStrings("Deutsch", tmp.file("none"), tmp.file("missing/target.txt"), &error));
    // Finding the text at position 0 makes this a test of the beginning only, since the system's
    // reason follows it.
    EXPECT_EQ(error.rfind("Cannot write file\n" + tmp.file("missing/target.txt") + ": ", 0), 0u) << error;
    // The folder is not empty, so the check at the end can tell whether its content survived.
    fs::create_directories(tmp.file("folder.txt/inside"));
    EXPECT_FALSE(store.GetAllStrings("Deutsch", tmp.file("folder.txt")));
    fs::create_directories(tmp.file("user/Localizations/Dir.txt"));
    EXPECT_FALSE(store.MergeWithCurrent(tmp.file("none"), "Dir"));
    EXPECT_TRUE(fs::is_directory(tmp.file("folder.txt/inside"))) << "the previous target stays";
}

TEST_F(LanguageStoreTest, ChoosingCopiesTheLanguageOverTheMessageFile)
{
    TLanguageStore store = MakeStore({{"Deutsch", "30=Abbrechen\n"}});
    std::string chosen = "English", error;
    // A name that is not in the list gives false without an error text, so a caller can tell it
    // from a copy that failed, which does set one.
    EXPECT_FALSE(store.ChooseLanguage("<Undefined>", chosen, &error));
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(fs::exists(Paths().MessageFile)) << "an unlisted name copies nothing";
    EXPECT_EQ(chosen, "English");

    ASSERT_TRUE(store.ChooseLanguage("deutsch", chosen));
    EXPECT_EQ(chosen, "Deutsch") << "the file name's letter case";
    // The line end stays "\n": choosing copies the bytes, while a merge would write the line anew
    // with a padded id and "\r\n".
    EXPECT_EQ(ReadText(Paths().MessageFile), "30=Abbrechen\n");
}

// The chosen name may change only once the copy has succeeded; otherwise the program would name a
// language whose texts are not in the message file.
TEST_F(LanguageStoreTest, AFailedChoiceIsReportedAndTheLanguageStays)
{
    TLanguageStore store = MakeStore({{"Deutsch", "30=Abbrechen\n"}});
    fs::create_directories(Paths().MessageFile); // a folder where the message file should be
    std::string chosen = "English", error;
    EXPECT_FALSE(store.ChooseLanguage("Deutsch", chosen, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(chosen, "English");
}

TEST_F(LanguageStoreTest, AddAndDelete)
{
    TLanguageStore store = MakeStore();
    WriteFileText(tmp.file("Français.txt"), "30=Annuler\n");
    // The name given, not that of the picked file, decides what the language is called:
    // "Français.txt" is added as "Francais".
    ASSERT_TRUE(store.AddLanguage(tmp.file("Français.txt"), "Francais"));
    EXPECT_EQ(store.ScanLanguageFolder(), std::vector<std::string>{"Francais"});
    std::string error;
    EXPECT_FALSE(store.AddLanguage(tmp.file("missing.txt"), "Other", &error));
    EXPECT_FALSE(error.empty());
    {
        // A pipe picked as a language file is refused at once, in every way a file is picked.
        zarn::test::TFifoGuard pipe(tmp.file("pipe.txt"));
        EXPECT_FALSE(store.AddLanguage(pipe.Path(), "Other", &error));
        EXPECT_EQ(error, "Cannot open file <" + pipe.Path() +
                             "> for reading.\nThis is not a regular file (a pipe, device or socket); it is not opened");
        // Adding refuses the pipe, but merging and new strings take it as an input without texts
        // and succeed, as they do with other inputs they cannot read.
        EXPECT_TRUE(store.MergeWithCurrent(pipe.Path(), "Merged", &error));
        EXPECT_TRUE(store.GetNewStrings("Francais", pipe.Path(), tmp.file("new-lines.txt"), &error));
        // Opening a pipe for reading normally waits for a writer, so this makes sure that none of
        // the three calls got stuck on it.
        EXPECT_FALSE(pipe.Blocked());
        // Removes the result of the merge, which would otherwise be in the list checked at the
        // end.
        store.DeleteLanguage("Merged");
    }
    EXPECT_TRUE(store.DeleteLanguage("Francais"));
    EXPECT_TRUE(store.DeleteLanguage("Francais")) << "a missing file is not reported";
    EXPECT_TRUE(store.ScanLanguageFolder().empty());
}

// Writing under another letter case must replace the existing file and keep its name; a second
// file would give two entries for one language. An exact match comes before one that ignores case.
TEST_F(LanguageStoreTest, NamesThatDifferInLetterCaseAreOneLanguage)
{
    TLanguageStore store = MakeStore({{"Deutsch", "30=Abbrechen\n"}});
    EXPECT_TRUE(store.LanguageExists("DEUTSCH"));
    EXPECT_EQ(store.ExistingName("deutsch"), "Deutsch");
    EXPECT_EQ(store.ExistingName("Dansk"), "");
    // The literal is split because a hex escape takes in every hex digit after it: "\xBF30" would
    // be read as one number.
    WriteFileText(tmp.file("new.txt"),
                  "\xEF\xBB\xBF"
                  "30=Abbruch\r\n");
    ASSERT_TRUE(store.AddLanguage(tmp.file("new.txt"), "deutsch"));
    EXPECT_EQ(store.ScanLanguageFolder(), std::vector<std::string>{"Deutsch"}) << "no second file";
    // Adding keeps the bytes, mark and line end included. The merge below reads past the mark and
    // writes the line anew, with a padded id and no mark.
    EXPECT_EQ(ReadText(store.LanguageFilePath("Deutsch")),
              "\xEF\xBB\xBF"
              "30=Abbruch\r\n");
    ASSERT_TRUE(store.MergeWithCurrent(tmp.file("new.txt"), "DEUTSCH"));
    EXPECT_EQ(store.ScanLanguageFolder(), std::vector<std::string>{"Deutsch"});
    EXPECT_EQ(ReadText(store.LanguageFilePath("Deutsch")), "00030=Abbruch\r\n");

    // Where the file system holds both, the exact file is the one meant.
    WriteFileText(store.LanguageFilePath("deutsch"), "30=klein\n");
    EXPECT_EQ(store.ExistingName("deutsch"), "deutsch");
    // No file has exactly this name, so the search that ignores case decides, and it gives
    // "Deutsch" although "deutsch" is there too.
    EXPECT_EQ(store.ExistingName("DEUTSCH"), "Deutsch");
    EXPECT_TRUE(store.DeleteLanguage("deutsch"));
    EXPECT_EQ(store.ScanLanguageFolder(), std::vector<std::string>{"Deutsch"});
}

// One line with a positive id is enough, also after other text, with a space before the number or
// right after a byte order mark. Ids of zero or below do not count, nor does a mark with nothing
// behind it.
TEST_F(LanguageStoreTest, AFileWithoutMessageLinesIsNoLanguage)
{
    TLanguageStore store = MakeStore();
    struct TCase {
        const char* Bytes;
        bool Holds;
    } cases[] = {{"", false},
                 {"hello\nworld\n", false},
                 {"0=zero\n-5=minus\n", false},
                 {"\xEF\xBB\xBF", false},
                 {"\xEF\xBB\xBF"
                  "7=seven",
                  true},
                 {"x\n 12=twelve\n", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Bytes);
        WriteFileText(tmp.file("pick.txt"), c.Bytes);
        std::string error;
        EXPECT_EQ(store.AddLanguage(tmp.file("pick.txt"), "Pick", &error), c.Holds);
        EXPECT_EQ(store.LanguageExists("Pick"), c.Holds);
        if (!c.Holds) {
            EXPECT_EQ(error, tmp.file("pick.txt") + "\nInvalid data format");
        }
        // The cases share one name, so a language left from one would make the next find it as
        // existing.
        store.DeleteLanguage("Pick");
    }
}

// A language file larger than any real one counts as unreadable, says so, and is not read; a file of
// the largest size taken is still a language.
TEST_F(LanguageStoreTest, AFileOverTheSizeLimitIsUnreadableAndNotRead)
{
    TLanguageStore store = MakeStore({{"Deutsch", "30=Abbrechen\n"}});
    WriteFileText(Paths().MessageFile, "40=Mango\n");
    const std::string big = tmp.file("big.txt"), huge = store.LanguageFilePath("Huge");
    const std::string tooLarge = "The file cannot be read (it is too large)";
    // One byte over the limit. The file starts with a valid line, so only its size can be the
    // reason for a refusal.
    WriteSparseFile(big, "30=Annuler\n", MaxMessageFileSize + 1);
    WriteSparseFile(huge, "30=Riesig\n", MaxMessageFileSize + 1);
    // Puts "Huge" into the store's list; choosing an unlisted name would fail without an error
    // text and never get to the size.
    store.ScanLanguageFolder();
    // Taken after the setup, so that only what the calls below read is counted.
    const std::uint64_t before = BytesReadByProcess();

    const auto cannotRead = [&](const std::string& file) {
        return "Cannot open file <" + file + "> for reading.\n" + tooLarge;
    };
    std::string error, chosen;
    EXPECT_FALSE(store.AddLanguage(big, "Big", &error));
    EXPECT_EQ(error, cannotRead(big));
    EXPECT_FALSE(store.LanguageExists("Big"));
    // Merging and new strings take an input that cannot be read as one without texts.
    ASSERT_TRUE(store.MergeWithCurrent(big, "Merged"));
    // Just the message file's line is left: id 30 of the large file is missing although it stands
    // at its very start.
    EXPECT_EQ(ReadText(store.LanguageFilePath("Merged")), "00040=Mango\r\n");
    ASSERT_TRUE(store.GetNewStrings("Deutsch", big, tmp.file("new.txt")));
    EXPECT_EQ(ReadText(tmp.file("new.txt")), "");
    EXPECT_FALSE(store.ChooseLanguage("Huge", chosen, &error));
    EXPECT_EQ(error, cannotRead(huge));
    EXPECT_EQ(ReadText(Paths().MessageFile), "40=Mango\n") << "the language stays";
    EXPECT_FALSE(store.GetAllStrings("Huge", tmp.file("all.txt"), &error));
    EXPECT_EQ(error, cannotRead(huge));
    EXPECT_FALSE(fs::exists(tmp.file("all.txt")));
    EXPECT_EQ(store.LanguageWithTheTextsOf(huge), "");
    // All calls since the count began may together read less than 1 MiB, so checking the size
    // after reading a file would not do.
    EXPECT_LT(BytesReadByProcess() - before, 1u << 20) << "a large file was read";

    // Exactly the limit is still accepted, which pins the comparison to "larger than".
    WriteSparseFile(big, "30=Annuler\n", MaxMessageFileSize);
    EXPECT_TRUE(store.AddLanguage(big, "Big"));
}
