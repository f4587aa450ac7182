// Path helpers, filters, time and hint texts of the shell.
#include "app/ShellHelpers.h"
#include "app/HelpTopics.h"
#include "foundation/Msgs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

// The cut is looked for after the last slash, so the dot in the folder music.old does not count,
// while take.1.wav loses both of its endings. An empty extension adds no dot, and an empty path
// gives the extension alone.
TEST(ShellHelpers, ChangeFileExtensionCutsAtTheFirstDotOfTheFileName)
{
    const struct {
        const char* Path;
        const char* Extension;
        const char* Expected;
    } cases[] = {
        {"/music.old/take.1.wav", "mid", "/music.old/take.mid"},
        {"/music/take", "mid", "/music/take.mid"},
        {"/music/take.wav", "", "/music/take"},
        {"take.wav", "zne", "take.zne"},
        {"", "mid", ".mid"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChangeFileExtension(c.Path, c.Extension), c.Expected) << c.Path;
}

TEST(ShellHelpers, ReplaceFilePathAddsTheSeparatorOnlyWhenMissing)
{
    EXPECT_EQ(ReplaceFilePath("/a/b.wav", "/out"), "/out/b.wav");
    EXPECT_EQ(ReplaceFilePath("/a/b.wav", "/out/"), "/out/b.wav");
    EXPECT_EQ(ReplaceFilePath("b.wav", "/out"), "/out/b.wav");
}

// A filter alternates names and patterns between its bars. Each pattern part is followed by a
// semicolon, the last one too, and a text without bars holds a name and no pattern, hence the
// empty result.
TEST(ShellHelpers, JoinFilterPatternsTakesEverySecondPart)
{
    EXPECT_EQ(JoinFilterPatterns("WAV files|*.wav|MIDI|*.mid"), "*.wav;*.mid;");
    EXPECT_EQ(JoinFilterPatterns("no bars at all"), "");
    EXPECT_EQ(JoinFilterPatterns("A|*.a;*.b"), "*.a;*.b;");
}

// 3725004 ms is 1 h, 2 min, 5 s and 4 ms. The largest 32-bit value shows that the hours are not
// limited to two digits and do not wrap after a day.
TEST(ShellHelpers, FormatTimeMs)
{
    EXPECT_EQ(FormatTimeMs(0), "00:00:00.000");
    EXPECT_EQ(FormatTimeMs(3725004), "01:02:05.004");
    EXPECT_EQ(FormatTimeMs(4294967295u), "1193:02:47.295");
}

TEST(ShellHelpers, OpenDialogFiltersListDocumentsAndAudio)
{
    const std::string open = GetOpenDialogFilter();
    // The combined entry has to come first, and rfind from position 0 tests just that. The next
    // check shows that its pattern list keeps the trailing semicolon right before the bar.
    EXPECT_EQ(open.rfind("All supported files|*.wav;*.mp3;*.cda;*.mid;*.zne;*.mp1;", 0), 0u) << open;
    EXPECT_NE(open.find("*.iff;|WAV, MP3 & CDA files (*.wav,*.mp3,*.cda)|"), std::string::npos);
    EXPECT_NE(open.find("Audio Visual Research  AVR format (*.avr)"), std::string::npos);
    // The expected ending is 20 characters long, bars included; a changed text needs a changed
    // number here.
    EXPECT_EQ(open.substr(open.size() - 20), "|All files (*.*)|*.*");

    const std::string audio = GetWavOpenDialogFilter();
    EXPECT_EQ(audio.rfind("WAV, MP3 & CDA files", 0), 0u);
    EXPECT_EQ(audio.find("MIDI"), std::string::npos);
    EXPECT_EQ(audio.find("All supported"), std::string::npos);
}

// In German every audio type of the audio open dialogs (the batch's Add dialog among them) is named
// in German, and its patterns stay as they are.
TEST(ShellHelpers, AudioTypesAreNamedInTheUsersLanguage)
{
    // The split starts with one empty part and keeps empty ones, so names stay at even indexes and
    // patterns at odd ones whatever the texts are.
    const auto parts = [](const std::string& filter) {
        std::vector<std::string> result(1);
        for (const char c : filter)
            if (c == '|')
                result.emplace_back();
            else
                result.back() += c;
        return result;
    };
    // The message table is shared by the whole program, so the English names must be read before
    // the German table is loaded.
    const std::vector<std::string> english = parts(GetWavOpenDialogFilter());
    zarn::test::TempDir german;
    std::filesystem::copy_file(ZARN_SOURCE_DIR "/data/Localizations/Deutsch.txt", german.file("translate.txt"));
    ASSERT_TRUE(LoadMessageTable(german.path().string(), ""));
    const std::vector<std::string> translated = parts(GetWavOpenDialogFilter());
    // The table goes back to empty before the comparisons, because a failing ASSERT leaves the
    // test at once and would leave later tests running with German texts.
    LoadMessageTable("", "");
    // Equal sizes are required first, as the loop below uses one index for both lists.
    ASSERT_EQ(translated.size(), english.size());
    ASSERT_EQ(english.size(), 18u); // nine types
    for (std::size_t i = 0; i < english.size(); i += 2) {
        EXPECT_NE(translated[i], english[i]) << "not translated: " << english[i];
        EXPECT_EQ(translated[i + 1], english[i + 1]);
    }
    EXPECT_EQ(translated[6], "AIFF-Dateien (Audio Interchange File Format) (*.aif,*.aiff,*.aifc)");
}

// Line breaks become spaces and the limit counts characters: 299 letters of two bytes each make
// 598 bytes. A cut by bytes at the odd number 299 would split a letter in the middle.
TEST(ShellHelpers, HintsShowOnOneLineAndAtMost299Characters)
{
    EXPECT_EQ(FormatHintText("Open file\nfrom disk"), "Open file from disk");
    EXPECT_EQ(FormatHintText(std::string(400, 'x')).size(), 299u);
    // Characters, not bytes: 300 two-byte letters keep 299 of them whole.
    std::string umlauts;
    for (int i = 0; i < 300; ++i)
        umlauts += "\xC3\xA4";
    EXPECT_EQ(FormatHintText(umlauts).size(), 598u);
}

TEST(ShellHelpers, FullPathOfARelativePath)
{
    const std::string full = GetFullPath("some/file.wav");
    EXPECT_EQ(full, (std::filesystem::current_path() / "some/file.wav").string());
    EXPECT_EQ(GetFullPath("/abs/x.wav"), "/abs/x.wav");
}

// A context with no page of its own, be it zero, unknown or negative, leads to the contents page,
// so a caller does not have to check the number first.
TEST(HelpTopics, ContextsLeadToTheirPagesAndTheRestToTheContents)
{
    EXPECT_STREQ(HelpTopicPage(10200), "quickstart.html");
    EXPECT_STREQ(HelpTopicPage(10630), "mainwindow.html");
    EXPECT_STREQ(HelpTopicPage(10250), "features.html");
    EXPECT_STREQ(HelpTopicPage(10100), "wizards.html");
    EXPECT_STREQ(HelpTopicPage(0), "index.html");
    EXPECT_STREQ(HelpTopicPage(424242), "index.html");
    EXPECT_STREQ(HelpTopicPage(-1), "index.html");
}

// A file that cannot be opened reads as an empty text, without an error. Callers have to rule that
// out themselves, or their searches would fail with a misleading message.
std::string ReadSourceFile(const std::string& path)
{
    std::ifstream in(std::string(ZARN_SOURCE_DIR "/") + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every help context a window, dialog or command declares, with the page it must reach (and the
// section of it that is the window's own): the page exists, is built into the program and is linked
// from the contents.
TEST(HelpTopics, EveryDeclaredContextReachesAPageOfItsOwn)
{
    // Page may carry a section after a '#'. The whole text is compared with the topic, while the
    // file, resource and contents checks use the part before the '#'.
    struct TCase {
        const char* Window;
        int Context;
        const char* Page;
    };
    const TCase cases[] = {
        {"about box", 10000, "about.html"},
        {"dialogs without a topic, wizards", 10100, "wizards.html"},
        {"splash, quick start", 10200, "quickstart.html"},
        {"features", 10250, "features.html"},
        {"main window", 10630, "mainwindow.html"},
        {"options", 10635, "options.html"},
        {"recognition settings", 10640, "recognition.html"},
        {"Euclid setup", 10642, "recognition.html#method"},
        {"drum detection", 10644, "recognition.html#method"},
        {"audio window", 10650, "audiowindow.html"},
        {"MIDI window", 10660, "midiwindow.html"},
        {"equalizer", 10670, "equalizer.html"},
        {"wave recorder", 10674, "waverecorder.html"},
        {"long task", 10680, "progress.html"},
        {"MIDI properties", 20400, "midiwindow.html#properties"},
        {"latency calibration", 20810, "latency.html"},
        {"composition analysis", 30300, "analysis.html"},
        {"language manager", 30400, "languages.html"},
        {"presets", 30500, "recognition.html#presets"},
        {"real-time recognition", 40000, "realtime.html"},
        {"batch conversion", 50000, "batch.html"},
    };
    const std::string resources = ReadSourceFile("app/ui/help.qrc");
    const std::string contents = ReadSourceFile("app/ui/help/index.html");
    ASSERT_FALSE(resources.empty());
    ASSERT_FALSE(contents.empty());
    for (const TCase& c : cases) {
        const std::string topic = HelpTopicPage(c.Context);
        EXPECT_EQ(topic, c.Page) << c.Window;
        // The section, where one is named, is the viewer's to find (HelpPagesTest).
        const std::string page = topic.substr(0, topic.find('#'));
        // The contents page is the fallback for unknown contexts, so landing there means the
        // window has no entry.
        EXPECT_NE(page, "index.html") << c.Window;
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string(ZARN_SOURCE_DIR "/app/ui/help/") + page)) << c.Window;
        // The resource line must give the page an alias equal to its plain file name and take it
        // from the help folder, in the form alias, then path.
        EXPECT_NE(resources.find("\"" + page + "\">help/" + page + "<"), std::string::npos) << c.Window;
        EXPECT_NE(contents.find("href=\"" + page + "\""), std::string::npos) << c.Window;
    }
}

// The note editor's panels and dialogs reach their own section of the note-editor page.
TEST(HelpTopics, NoteEditorDialogsReachTheirSectionOfTheNoteEditorPage)
{
    const std::string text = ReadSourceFile("app/ui/help/noteeditor.html");
    ASSERT_FALSE(text.empty());
    for (int context : {20100, 20200, 20500, 20800, 20820, 20840, 20845, 20850}) {
        const std::string page = HelpTopicPage(context);
        const std::string prefix = "noteeditor.html#";
        // This has to stop the test on a mismatch: for a shorter name such as index.html the
        // substr below would start past the end and throw.
        ASSERT_EQ(page.rfind(prefix, 0), 0u) << context << " " << page;
        EXPECT_NE(text.find("<a name=\"" + page.substr(prefix.size()) + "\">"), std::string::npos) << page;
    }
}

// Links between the pages lead to pages that are built into the program.
TEST(HelpTopics, EveryLinkOfAPageLeadsToABuiltInPage)
{
    const std::string resources = ReadSourceFile("app/ui/help.qrc");
    // The pattern contains a bracket followed by a quote, which would end a plain raw string
    // early, hence the delimiter.
    const std::regex listed(R"re(<file alias="([^"]+\.html)">)re");
    int pages = 0;
    for (std::sregex_iterator it(resources.begin(), resources.end(), listed), end; it != end; ++it) {
        ++pages;
        const std::string page = (*it)[1];
        const std::string text = ReadSourceFile("app/ui/help/" + page);
        ASSERT_FALSE(text.empty()) << page;
        // The captured name stops before a '#', so a link to a section is checked by its page, and
        // a link within the same page, starting with '#', is not matched. A link with a scheme
        // would be captured as the scheme's name and fail, so pages may link only to one another.
        const std::regex link(R"re(href="([^"#:]+))re");
        for (std::sregex_iterator l(text.begin(), text.end(), link); l != end; ++l)
            EXPECT_NE(resources.find("alias=\"" + (*l)[1].str() + "\""), std::string::npos)
                << page << " links to " << (*l)[1];
    }
    // Without a lower limit the test would pass with no page checked, for instance if the resource
    // file were missing or its lines changed form.
    EXPECT_GE(pages, 18);
}

} // namespace

#include "app/WindowArrangement.h"

namespace {

// The audio window takes the upper half, 800 / 2 = 400, at a width of 1000 - 5 = 995, and stops
// being maximised. The MIDI windows set a cell one larger than themselves, 371 wide. Two fit in a
// row, as a third would end at 1113, beyond 1000; the second row starts further right.
TEST(WindowArrangement, AudioOnTopAndTheRestInAStaggeredGrid)
{
    // The audio window at the front, four MIDI windows of 370 x 135 behind it.
    std::vector<TArrangedWindow> windows(5, TArrangedWindow{2, false, false, 50, 50, 370, 135});
    windows[0] = {1, false, true, 10, 10, 300, 300};
    TArrangeCell cell;
    ArrangeWindows(windows, 0, 1000, 800, cell);
    EXPECT_EQ((std::vector<int>{windows[0].Left, windows[0].Top, windows[0].Width, windows[0].Height}),
              (std::vector<int>{0, 0, 995, 400}));
    EXPECT_FALSE(windows[0].Maximized);
    EXPECT_EQ(cell.Width, 371);
    EXPECT_FALSE(cell.Pending);
    const int expected[][2] = {{0, 400}, {371, 400}, {253, 662}, {624, 662}};
    for (int i = 0; i < 4; ++i) {
        const TArrangedWindow& window = windows[4 - i]; // from the last index down
        EXPECT_EQ(window.Left, expected[i][0]) << i;
        EXPECT_EQ(window.Top, expected[i][1]) << i;
    }
}

TEST(WindowArrangement, FewWindowsAndMinimisedOnes)
{
    TArrangeCell cell;
    // An audio window on its own offers no size for the cell, which is left pending.
    std::vector<TArrangedWindow> audioOnly{{1, false, false, 7, 7, 300, 300}};
    ArrangeWindows(audioOnly, 0, 1000, 800, cell);
    EXPECT_EQ(audioOnly[0].Width, 995);
    EXPECT_TRUE(cell.Pending);

    std::vector<TArrangedWindow> single{{2, false, false, 7, 9, 300, 200}};
    // With -1 there is no audio window to put on top, and a single window stays where the user has
    // it.
    ArrangeWindows(single, -1, 1000, 800, cell);
    EXPECT_EQ(single[0].Left, 7);
    EXPECT_EQ(single[0].Top, 9);

    // A minimised window keeps its place; a note editor takes the cell's size.
    std::vector<TArrangedWindow> mixed{
        {5, false, false, 5, 5, 600, 400}, {2, true, false, 8, 8, 370, 135}, {2, false, false, 9, 9, 370, 135}};
    // Placing runs from the last index down: the last window gets the first cell, the minimised
    // one uses up none, and the note editor gets the second at 371. The cell comes from the MIDI
    // window's 370 x 135, so the editor shrinks from 600 x 400 to 371 x 136.
    ArrangeWindows(mixed, -1, 1000, 800, cell);
    EXPECT_EQ(mixed[1].Left, 8);
    EXPECT_EQ(mixed[2].Left, 0);
    EXPECT_EQ(mixed[0].Left, 371);
    EXPECT_EQ(mixed[0].Width, 371);
    EXPECT_EQ(mixed[0].Height, 136);
}

} // namespace
