// Choosing the folder for temporary files at start-up.
#include "app/Startup.h"
#include "app/MainWindowStore.h"

#include "foundation/HFile.h"
#include "foundation/MessageBoxes.h"
#include "foundation/System.h"
#include "platform/Paths.h"
#include "tests/audio/CdTestSupport.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <tinyxml.h>

namespace {

using zarn::test::TempDirTest;

class TempFolderChoice : public TempDirTest {
protected:
    // The chosen folder is shared by the whole process. Resetting it keeps later tests from
    // writing to a temporary folder that is gone by then.
    void TearDown() override { SetTempFolder(""); }
};

// ApplyTempFolder returns the folder it settled on, so each case can compare that with the
// request. A missing, empty or locked choice gives way to the system's folder.
TEST_F(TempFolderChoice, UsesTheOptionsFolderOnlyWhenItIsWritable)
{
    EXPECT_EQ(ApplyTempFolder(tmp.path().string()), tmp.path().string());
    EXPECT_EQ(GetTempFilesFolder(), tmp.path().string());

    EXPECT_EQ(ApplyTempFolder(tmp.file("missing")), GetTempFolder());
    EXPECT_EQ(ApplyTempFolder(""), GetTempFolder());

    std::filesystem::create_directory(tmp.file("locked"));
    std::filesystem::permissions(tmp.file("locked"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // root may write anywhere; the rule only matters where the folder really refuses writing.
    if (!IsFolderWritable(tmp.file("locked"))) {
        EXPECT_EQ(ApplyTempFolder(tmp.file("locked")), GetTempFolder());
    }
}

// Set in the environment of the process whose temporary folder is full at start-up: the folder to
// mount a small file system on.
constexpr const char* FullTempFolderVariable = "ZARN_TEST_FULL_TEMP_FOLDER";

// A folder whose disk is full at start-up stays the folder for temporary files, the options' as the
// system's: a recording there says "No space left on device" instead of going elsewhere without a
// word. The program folder is only for when the system names no temporary folder. A folder that
// takes no files at all (read-only) is passed over for the system's.
TEST_F(TempFolderChoice, AFullFolderInItsOwnProcess)
{
    const char* root = std::getenv(FullTempFolderVariable);
    // In an ordinary run the variable is not set and the test steps aside. Its body fills a disk
    // and changes TMPDIR, which must not reach the other tests.
    if (!root)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    const std::string folder = root;
    zarn::test::SmallFileSystem disk(folder, 64 << 10);
    // The exit code tells the parent test that no file system could be mounted, which it turns
    // into a skip. Leaving at once keeps the test framework from reporting a result of its own.
    if (!disk.Active())
        std::_Exit(zarn::test::NoSmallFileSystem);
    {
        const int filler = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(filler, 0);
        const std::vector<char> block(4096, 'x');
        // Blocks are written until one fails. The error code then has to say that the disk is
        // full, since another failure would leave room and make the checks below meaningless. It
        // is read before close, which may overwrite it.
        while (::write(filler, block.data(), block.size()) > 0) {}
        ASSERT_EQ(errno, ENOSPC);
        ::close(filler);
    }
    EXPECT_TRUE(IsFolderWritable(folder)) << "a full folder takes files again once there is room";
    ASSERT_EQ(::setenv("TMPDIR", folder.c_str(), 1), 0);
    EXPECT_EQ(ApplyTempFolder(""), folder) << "the system's folder, full";
    EXPECT_EQ(ApplyTempFolder(tmp.file("missing")), folder);
    // The system's folder now points elsewhere, to one with room. If the full folder is still
    // chosen, that can only come from the option and not from the fallback.
    ASSERT_EQ(::setenv("TMPDIR", tmp.path().c_str(), 1), 0);
    EXPECT_EQ(ApplyTempFolder(folder), folder) << "the options' folder, full";
    EXPECT_EQ(GetTempFilesFolder(), folder);
    // Testing whether a folder is writable may create a file in it; the filler has to be the
    // single file left.
    EXPECT_EQ(zarn::test::FilesIn(folder), (std::vector<std::string>{"filler"})) << "no probe left behind";

    ASSERT_TRUE(disk.MakeReadOnly());
    EXPECT_FALSE(IsFolderWritable(folder));
    EXPECT_EQ(ApplyTempFolder(folder), tmp.path().string()) << "a read-only options' folder gives way";
}

TEST_F(TempFolderChoice, AFullFolderAtStartUpIsKept)
{
    // The child process has the variable set. Stepping aside there keeps this test from starting
    // another process in turn.
    if (std::getenv(FullTempFolderVariable))
        GTEST_SKIP();
    zarn::test::TempDir root;
    // The child gets its mount folder through the environment. The folder object lives in this
    // process and has to outlast the child's run.
    const int status = zarn::test::RunTestInOwnProcess(
        "TempFolderChoice.AFullFolderInItsOwnProcess",
        {std::string(FullTempFolderVariable) + "=" + root.path().string()}, std::chrono::seconds(120));
    if (status == zarn::test::NoSmallFileSystem)
        GTEST_SKIP() << "the system refused a file system of the test's own (only root may mount one)";
    EXPECT_EQ(status, 0);
}

class CommandLine : public TempDirTest {
protected:
    // The callbacks write to the fixture's log, so one string shows both what happened and in
    // which order. They hold a pointer to the fixture, so an opener must not outlive the test.
    // Opening a .wav sets waveOpen, which is how the next audio file finds the window taken.
    TCommandLineOpener Opener()
    {
        TCommandLineOpener opener;
        opener.IsWaveWindowOpen = [this] { return waveOpen; };
        opener.IsAudioFile = [](const std::string& path) { return path.ends_with(".wav"); };
        opener.OpenDocumentFile = [this](const std::string& path) {
            log += std::filesystem::path(path).filename().string() + ";";
            if (path.ends_with(".wav"))
                waveOpen = true;
        };
        opener.ArrangeWindows = [this] { log += "arrange;"; };
        opener.ReportSkipped = [this](const std::string& text) { log += "report: " + text + ";"; };
        return opener;
    }
    std::string File(const char* name)
    {
        zarn::test::WriteFileText(tmp.file(name), "x");
        return tmp.file(name);
    }

    bool waveOpen = false;
    std::string log;
};

// After a.wav the audio window is open, so b.wav is passed over. It is a readable file and
// therefore does not appear in a report either: the log ends with the arranging.
TEST_F(CommandLine, OpensEachReadableFileButOneAudioFileAndThenArranges)
{
    OpenCommandLineFiles({File("a.wav"), File("b.wav"), File("c.mid"), File("d.zne")}, Opener());
    EXPECT_EQ(log, "a.wav;c.mid;d.zne;arrange;");
}

// What is not opened is named once, after the windows are arranged; a pipe is not even probed for
// its kind (which would open it and wait for a writer).
TEST_F(CommandLine, ArgumentsThatAreNoReadableFilesAreNamedOnceAtTheEnd)
{
    zarn::test::TFifoGuard pipe(tmp.file("pipe.wav"));
    std::filesystem::create_directory(tmp.file("folder"));
    const std::string locked = File("locked.mid");
    TCommandLineOpener opener = Opener();
    // The missing permission is simulated, because root can read a file whatever its mode and the
    // test would then depend on who runs it.
    opener.CheckFile = [&locked](const std::string& path) {
        return path == locked ? TFileCheck::Unreadable : CheckReadableFile(path);
    };
    opener.IsAudioFile = [this](const std::string& path) {
        log += "probe " + std::filesystem::path(path).filename().string() + ";";
        return path.ends_with(".wav");
    };
    OpenCommandLineFiles({tmp.file("missing.mid"), pipe.Path(), File("a.mid"), tmp.file("folder"), locked}, opener);
    // One probe is logged, for a.mid: the checks on the path come before the question about audio,
    // and what fails them is put aside with its reason. The report lists these in the order of the
    // command line.
    EXPECT_EQ(log, "probe a.mid;a.mid;arrange;report: These files named on the command line were not opened:\n" +
                       tmp.file("missing.mid") + " - File does not exist\n" + pipe.Path() +
                       " - This is not a regular file (a pipe, device or socket); it is not opened\n" +
                       tmp.file("folder") + " - This is a folder, not a file\n" + locked +
                       " - The file cannot be read (no permission);");
    EXPECT_FALSE(pipe.Blocked());
}

// A message about a file names it (unless it does already), of several files as of one.
TEST_F(CommandLine, AMessageAboutAFileNamesIt)
{
    TScriptedMessageBoxes boxes;
    TCommandLineOpener opener = Opener();
    // One message leaves out the path and the other has it already, so that the name is added once
    // in the first case and not doubled in the second.
    opener.OpenDocumentFile = [](const std::string& path) {
        if (path.ends_with("empty.wav"))
            ShowErrorBox("Error opening file", "The file holds no audio");
        if (path.ends_with("named.mid"))
            ShowErrorBox("Error opening file", "Cannot read " + path);
    };
    const std::string empty = File("empty.wav"), named = File("named.mid");
    OpenCommandLineFiles({File("a.mid"), empty, named}, opener);
    OpenCommandLineFiles({empty}, opener);
    // A message shown after the opening has ended must come out unchanged, with no file name left
    // over from the last one.
    ShowError("afterwards");
    // Two messages from the first call, where a.mid opens quietly, one from the second call and
    // the one shown afterwards.
    ASSERT_EQ(boxes.Shown.size(), 4u);
    EXPECT_EQ(boxes.Shown[0].Text, "The file holds no audio\n" + empty);
    EXPECT_EQ(boxes.Shown[1].Text, "Cannot read " + named);
    EXPECT_EQ(boxes.Shown[2].Text, "The file holds no audio\n" + empty);
    EXPECT_EQ(boxes.Shown[3].Text, "afterwards");
}

// The disc in /dev/sr0 has two tracks, so Track02.cda is accepted although no such file exists. No
// disc is set up for /dev/sr7, so its track falls back to the ordinary file check and is reported
// as missing.
TEST_F(CommandLine, TakesTracksOfListedCdDrivesThoughTheyAreNoFiles)
{
    zarn::test::MemoryDiscs discs;
    discs.Add("/dev/sr0", TMemoryCdBackend::MakeToc(1, {0, 100}, 200));
    OpenCommandLineFiles({"/dev/sr0/Track02.cda", "/dev/sr7/Track01.cda", File("c.mid")}, Opener());
    EXPECT_EQ(log, "Track02.cda;c.mid;arrange;report: These files named on the command line were not opened:\n"
                   "/dev/sr7/Track01.cda - File does not exist;");
}

// Each file after the first opens from a later turn of the event loop; a quit asked for meanwhile
// opens nothing more, and neither arranges nor reports. Without a quit, the end is as in one turn.
TEST_F(CommandLine, EachFileOpensInATurnOfItsOwnAndNoneAfterAQuit)
{
    // The number says after how many opened files a quit is asked for, 0 standing for no quit. It
    // also picks the expected log below.
    for (const int quitAfter : {0, 1, 2}) {
        SCOPED_TRACE(quitAfter);
        log.clear();
        std::vector<std::function<void()>> turns;
        int opened = 0;
        TCommandLineOpener opener = Opener();
        // The fixture's callback is copied before it is replaced. The new one calls the copy,
        // where calling through the opener would end in itself.
        const auto open = opener.OpenDocumentFile;
        opener.OpenDocumentFile = [&](const std::string& path) {
            open(path);
            ++opened;
        };
        // Tasks are stored and not run at once, which stands in for the event loop and shows in
        // the log where a turn ends. The missing file costs no turn: there is one between a.mid
        // and b.zne.
        opener.Later = [&](std::function<void()> task) {
            log += "turn;";
            turns.push_back(std::move(task));
        };
        opener.QuitAsked = [&] { return quitAfter > 0 && opened >= quitAfter; };
        OpenCommandLineFiles({File("a.mid"), tmp.file("missing.mid"), File("b.zne"), File("c.mid")}, opener);
        // Running a turn can add the next one, so the size is read anew on each pass. The function
        // is moved out before the call, because the vector may move its elements while that
        // function is still running.
        for (std::size_t i = 0; i < turns.size(); ++i) {
            const std::function<void()> turn = std::move(turns[i]);
            turn();
        }
        // With a quit after one file, the second turn is already queued but finds the quit and
        // ends there. Neither the arranging nor the report for the missing file follows.
        const std::string expected[] = {
            "a.mid;turn;b.zne;turn;c.mid;arrange;report: These files named on the command line were not opened:\n" +
                tmp.file("missing.mid") + " - File does not exist;",
            "a.mid;turn;",
            "a.mid;turn;b.zne;turn;",
        };
        EXPECT_EQ(log, expected[quitAfter]);
    }
}

// An empty list leaves the windows alone, whereas a list in which nothing could be opened still
// leads to the arranging. An opener without a report callback is accepted, and the skipped file is
// then passed over in silence.
TEST_F(CommandLine, NoArgumentsDoNothingAtAll)
{
    OpenCommandLineFiles({}, Opener());
    EXPECT_EQ(log, "");
    // Arguments that all fail still arrange.
    TCommandLineOpener silent = Opener();
    silent.ReportSkipped = {};
    OpenCommandLineFiles({tmp.file("missing.wav")}, silent);
    EXPECT_EQ(log, "arrange;");
}

// The first question uses up the gate whatever the answer. In the second case the arguments refuse
// the wizard, and asking again without arguments still gives no.
TEST(StartupWizardGate, RunsOnceOnlyWithTheOptionAndNoArguments)
{
    TStartupWizardGate withOption;
    EXPECT_TRUE(withOption.ShouldRun(true, false));
    EXPECT_FALSE(withOption.ShouldRun(true, false));
    TStartupWizardGate withArguments;
    EXPECT_FALSE(withArguments.ShouldRun(true, true));
    EXPECT_FALSE(withArguments.ShouldRun(true, false));
    TStartupWizardGate optionOff;
    EXPECT_FALSE(optionOff.ShouldRun(false, false));
}

TEST(RecentFiles, NewestFirstEachFileOnceAtMostSeven)
{
    // Nine additions leave 9 down to 3. Adding 5 again moves it to the front, and the other
    // spelling of 7 replaces the old entry and brings its own text along. The empty name is
    // ignored, so seven entries remain.
    TRecentFiles files;
    for (int i = 1; i <= 9; ++i)
        files.Add("/music/" + std::to_string(i) + ".wav");
    files.Add("/music/5.wav");
    files.Add("/music/./7.wav"); // the same file under another spelling
    files.Add("");
    const std::vector<std::string> expected = {"/music/./7.wav", "/music/5.wav", "/music/9.wav", "/music/8.wav",
                                               "/music/6.wav",   "/music/4.wav", "/music/3.wav"};
    EXPECT_EQ(files.Items(), expected);
    TRecentFiles copy;
    copy.Assign(files.Items());
    EXPECT_EQ(copy.Items(), expected);

    // A stored list keeps its first seven distinct entries, however long it is.
    std::vector<std::string> stored = {"/a.wav", "", "/./a.wav", "/b.wav"};
    for (int i = 0; i < 100000; ++i)
        stored.push_back("/many/" + std::to_string(i) + ".wav");
    copy.Assign(stored);
    EXPECT_EQ(copy.Items(),
              (std::vector<std::string>{"/a.wav", "/b.wav", "/many/0.wav", "/many/1.wav", "/many/2.wav", "/many/3.wav",
                                        "/many/4.wav"}));
}

TEST(DefaultColourScheme, FileBesideTheProgramHoldsTheBuiltInScheme)
{
    TiXmlDocument document;
    ASSERT_TRUE(document.LoadFile(ZARN_SOURCE_DIR "/data/default.znec"));
    const TiXmlElement* root = document.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "NEColorStructure");
    // The element names, GSSheme and MIDISheme included, are part of the file format. They have to
    // match the file letter by letter, so correcting the spelling here alone would break the
    // lookup.
    const TiXmlElement* general = root->FirstChildElement("GSSheme")->FirstChildElement("NEColorSheet");
    const TiXmlElement* midi = root->FirstChildElement("MIDISheme")->FirstChildElement("NEColorSheet");
    ASSERT_TRUE(general && midi);
    // Colours are stored as decimal text and compared as text, so the same colour written in
    // another form would fail.
    EXPECT_STREQ(general->Attribute("Note"), "2124014"); // 0x2068EE
    EXPECT_STREQ(general->Attribute("Contrast"), "18");
    EXPECT_STREQ(midi->Attribute("Background"), "15794175"); // 0xF0FFFF
    EXPECT_STREQ(midi->Attribute("Contrast"), "13");
    int tracks = 0;
    // The loop checks the colour of whichever tracks it finds, and would pass on none. The count
    // of 12 after it is what catches a missing or surplus entry.
    for (const TiXmlElement* track = root->FirstChildElement("TrackColors")->FirstChildElement("OneTrackColor"); track;
         track = track->NextSiblingElement("OneTrackColor"), ++tracks)
        EXPECT_STREQ(track->Attribute("Color"), "2124014");
    EXPECT_EQ(tracks, 12);
    const TiXmlElement* stave = root->FirstChildElement("StaveColors")->FirstChildElement("NEColorsOfStave");
    ASSERT_NE(stave, nullptr);
    EXPECT_STREQ(stave->Attribute("Bars"), "8421504"); // 0x808080
}

} // namespace
