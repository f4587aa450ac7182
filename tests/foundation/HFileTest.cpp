// File holders, temporary files and the classification of files by kind.
#include "foundation/HFile.h"
#include "foundation/FileInfo.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;
using namespace zarn::test;

namespace {

// Points the program-wide temp folder setting at the fixture's own folder while a test runs. The
// number counter is not reset between tests, so a test compares numbers with the first one it
// gets.
class TempFilesTest : public TempDirTest {
protected:
    void SetUp() override { SetTempFolder(tmp.path().string()); }
    void TearDown() override { SetTempFolder(""); }

    // The number in a name made by CreateTempFile with the given prefix and extension.
    static int NumberOf(const TPtr<hfile>& file, const std::string& prefix, const std::string& extension)
    {
        std::smatch match;
        const std::string name = fs::path(file->GetPath()).filename().string();
        // The whole name must match: "z_Rec7.wav" with z_Rec and wav gives 7, and any other shape
        // gives -1. Prefix and extension go into the pattern unescaped, so callers must escape a
        // dot in them.
        if (!std::regex_match(name, match, std::regex(prefix + "([0-9]+)\\." + extension)))
            return -1;
        return std::stoi(match[1]);
    }
};

} // namespace

TEST_F(TempFilesTest, TemporaryFileLivesAsLongAsItsLastHandle)
{
    TPtr<hfile> first;
    CreateTempFile("z_Rec", "wav", first);
    ASSERT_TRUE(first);
    EXPECT_EQ(fs::path(first->GetPath()).parent_path(), tmp.path());
    EXPECT_GT(NumberOf(first, "z_Rec", "wav"), 0);
    EXPECT_TRUE(first->IsTemporary());
    EXPECT_FALSE(first->IsOpen());
    ASSERT_TRUE(fs::is_regular_file(first->GetPath())) << "the name is taken at once";
    EXPECT_EQ(fs::file_size(first->GetPath()), 0u);

    // The holder's file is written by the caller and goes with the last share.
    const std::string path = first->GetPath();
    ASSERT_TRUE(first->Open(1));
    std::fputs("RIFF", first->GetStream());
    first->Close();
    TPtr<hfile> second = first;
    // Two handles share the holder here, so dropping one must leave the file; dropping the second
    // deletes it.
    first.Release();
    EXPECT_TRUE(fs::exists(path));
    second.Release();
    EXPECT_FALSE(fs::exists(path));

    // A plain holder leaves its file alone.
    WriteFileText(tmp.file("keep.wav"), "x");
    {
        TPtr<hfile> plain = MakeHFilePtr(tmp.file("keep.wav"));
        EXPECT_FALSE(plain->IsTemporary());
    }
    EXPECT_TRUE(fs::exists(tmp.file("keep.wav")));
}

TEST_F(TempFilesTest, NumbersRiseAcrossPrefixesAndSkipExistingFilesUntouched)
{
    TPtr<hfile> a, b, c;
    CreateTempFile("z_Rec", "wav", a);
    // Other tests in the same process may have drawn numbers already, so the expectations are
    // relative to n. With n = 5 the files are z_Rec5.wav and z_song.mp36.wav, z_Rec7.wav is taken,
    // and the last call must give z_Rec8.wav.
    const int n = NumberOf(a, "z_Rec", "wav");
    CreateTempFile("z_song.mp3", "wav", b);
    EXPECT_EQ(NumberOf(b, "z_song\\.mp3", "wav"), n + 1) << "one counter for every prefix";

    // Left over from an earlier run: skipped, content kept.
    WriteFileText(tmp.file("z_Rec" + std::to_string(n + 2) + ".wav"), "user data");
    CreateTempFile("z_Rec", "wav", c);
    EXPECT_EQ(NumberOf(c, "z_Rec", "wav"), n + 3);
    EXPECT_EQ(ReadFileBytes(tmp.file("z_Rec" + std::to_string(n + 2) + ".wav")),
              (std::vector<unsigned char>{'u', 's', 'e', 'r', ' ', 'd', 'a', 't', 'a'}));
}

TEST_F(TempFilesTest, EmptyFolderSettingMeansTheWorkingFolder)
{
    SetTempFolder("");
    const fs::path before = fs::current_path();
    fs::current_path(tmp.path());
    TPtr<hfile> file;
    CreateTempFile("z_Rec", "wav", file);
    // Going back before the check proves that the path was made absolute when the file was
    // created; a bare name would have no parent folder to compare.
    fs::current_path(before);
    EXPECT_EQ(fs::path(file->GetPath()).parent_path(), tmp.path());
}

TEST_F(TempFilesTest, FolderThatTakesNoFileFails)
{
    SetTempFolder(tmp.file("missing"));
    TPtr<hfile> file;
    try {
        CreateTempFile("z_Rec", "wav", file);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Can not create temporary file: " + std::string(std::strerror(ENOENT)));
    }
    EXPECT_FALSE(file);
}

TEST_F(TempFilesTest, NumbersEndAt9999)
{
    // In a child process, so that the counter of this one stays usable.
    EXPECT_EXIT(
        {
            TPtr<hfile> file;
            try {
                // The loop has no bound of its own because the start depends on the numbers
                // already used; the exception ends it.
                for (;;) {
                    CreateTempFile("z_", "tmp", file);
                }
            } catch (const std::runtime_error& e) {
                // The failing call leaves the handle as it was, so it still holds the last file
                // made, number 9999.
                const bool ok =
                    std::string(e.what()) == "Too many temporary files" && NumberOf(file, "z_", "tmp") == 9999;
                // std::exit does not destroy local objects, so the handle is released by hand
                // while its folder still exists.
                file.Release();
                fs::remove_all(tmp.path()); // the child skips the fixture's clean-up
                std::exit(ok ? 0 : 1);
            }
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TempFilesTest, DeleteTempFilesTakesOnlyItsPatternAndSparesLiveFiles)
{
    // The first three names start with z_ and end in .wav, even with nothing between. Each of the
    // others misses one of the two: by its start, by a longer extension or by a further one.
    for (const char* name :
         {"z_Rec3.wav", "z_song1.wav", "z_.wav", "song.wav", "z_Rec3.wave", "z_Rec3.wav.bak", "y_Rec3.wav"})
        WriteFileText(tmp.file(name), "x");
    fs::create_directory(tmp.file("z_folder.wav"));
    TPtr<hfile> live;
    CreateTempFile("z_Rec", "wav", live);

    DeleteTempFiles("z_", "wav");

    for (const char* gone : {"z_Rec3.wav", "z_song1.wav", "z_.wav"})
        EXPECT_FALSE(fs::exists(tmp.file(gone))) << gone;
    for (const char* kept : {"song.wav", "z_Rec3.wave", "z_Rec3.wav.bak", "y_Rec3.wav", "z_folder.wav"})
        EXPECT_TRUE(fs::exists(tmp.file(kept))) << kept;
    EXPECT_TRUE(fs::exists(live->GetPath())) << "a document still uses it";
    live.Release();
    SetTempFolder(tmp.file("missing"));
    DeleteTempFiles("z_", "wav"); // a missing folder is no failure
}

TEST_F(TempDirTest, HolderOpensClosesRemovesAndProbes)
{
    // A slash is added just where the folder lacks one, and none for an empty folder, where it
    // would turn the name into a path at the root.
    EXPECT_EQ(hfile("/a/b/", "c.wav").GetPath(), "/a/b/c.wav");
    EXPECT_EQ(hfile("/a/b", "c.wav").GetPath(), "/a/b/c.wav");
    EXPECT_EQ(hfile("", "c.wav").GetPath(), "c.wav");

    hfile file(tmp.path().string(), "data.bin");
    EXPECT_FALSE(file.Exists());
    // Mode 0 reads, so it needs an existing file; mode 1 writes and creates it. 7 is no known mode
    // and is refused.
    EXPECT_FALSE(file.Open(0));
    EXPECT_FALSE(file.Open(7));
    EXPECT_TRUE(file.CanCreate());
    EXPECT_FALSE(file.Exists()) << "the probe leaves nothing behind";
    ASSERT_TRUE(file.Open(1));
    std::fputs("abc", file.GetStream());
    // The three bytes may still sit in the stream's buffer. Closing flushes them, so reading them
    // back shows that the first stream was closed.
    ASSERT_TRUE(file.Open(0)) << "reopening closes first";
    char text[4] = {};
    EXPECT_EQ(std::fread(text, 1, 3, file.GetStream()), 3u);
    EXPECT_STREQ(text, "abc");
    file.Close();
    EXPECT_FALSE(file.IsOpen());

    // Now the file exists, so the probe must neither truncate nor delete it.
    EXPECT_TRUE(file.CanCreate());
    EXPECT_EQ(ReadFileBytes(file.GetPath()), (std::vector<unsigned char>{'a', 'b', 'c'})) << "existing file untouched";
    EXPECT_TRUE(file.Remove());
    EXPECT_FALSE(file.Exists());
    EXPECT_TRUE(file.Remove()) << "nothing there is fine";
    EXPECT_FALSE(hfile(tmp.file("missing/x")).CanCreate());
}

TEST(SplitPath, GivesFolderNameAndExtensionWithItsDot)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    } cases[] = {
        {"/home/u/Song.Final.WAV", "/home/u/", "Song.Final", ".WAV"},
        {"song", "", "song", ""},
        {"/a.b/c", "/a.b/", "c", ""},
        {"dir/.hidden", "dir/", "", ".hidden"},
        {"/folder/", "/folder/", "", ""},
    };
    // The name is cut after the last slash and then at its last dot, so the dot in "/a.b/c" starts
    // no extension and ".hidden" is all extension. Folder, name and extension joined give back
    // each path in the table.
    for (const Case& c : cases) {
        // The drive is filled beforehand to show that the call clears it.
        std::string drive = "x", folder, name, extension;
        SplitPath(c.path, drive, folder, name, extension);
        EXPECT_EQ(drive, "") << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(extension, c.extension) << c.path;
    }
}

namespace {

// Paths handed to the fake reader, in order. The list is cleared before each case, so a non-empty
// one means that the reader was asked.
std::vector<std::string> ProbedFiles;

TAudioFileKind FakeAudioReader(const std::string& path)
{
    ProbedFiles.push_back(path);
    TAudioFileKind kind;
    const std::string name = fs::path(path).filename().string();
    if (name == "tone.wav")
        kind = {true, hftWAV, false, ""};
    else if (name == "adpcm.wav")
        kind = {true, hftWAV, true, ""};
    else if (name == "song.mp3")
        kind = {true, hftMPEG, true, ""};
    else if (name == "Track01.cda")
        kind = {true, hftCDA, false, ""};
    else if (name == "voice.aifc")
        kind = {true, hftAIFF, true, ""};
    else if (name == "music.wma")
        kind = {true, hftWMA, true, ""};
    else if (name == "old.wma")
        kind = {false, hftUnknown, false, "To MS"};
    else
        kind = {false, hftUnknown, false, "Unknown file format"};
    return kind;
}

} // namespace

TEST(FileInfo, ClassifiesByExtensionOrByTheAudioReader)
{
    // The probe is shared by the whole program, so the one found here is put back at the end.
    const TAudioFileProbe previous = GetAudioFileProbe();
    SetAudioFileProbe(FakeAudioReader);
    struct Case {
        const char* path;
        int type;
        bool compressed;
        const char* message;
        bool probed;
    } cases[] = {
        {"/m/TUNE.MID", hftMIDI, false, "", false},
        {"a.rmi", hftMIDI, false, "", false},
        {"x.Gs", hftGS, false, "", false},
        {"x.nt", hftNT, false, "", false},
        {"/nowhere/a.zne", hftZNE, false, "", false},
        {"x.sce", hftSCE, false, "", false},
        {"tone.wav", hftWAV, false, "", true},
        {"adpcm.wav", hftWAV, true, "", true},
        {"song.mp3", hftMPEG, true, "", true},
        {"Track01.cda", hftCDA, false, "", true},
        {"voice.aifc", hftAIFF, true, "", true},
        {"music.wma", hftWMA, true, "", true},
        {"old.wma", hftBadWMA, false, "To MS", true},
        {"notes.txt", hftUnknown, false, "Unknown file format", true},
        {"mid", hftUnknown, false, "Unknown file format", true},
    };
    // Types known from their extension, in any letter case, must be set without asking the reader.
    // "mid" has no dot, hence no extension, and goes to the reader. For "old.wma" the reader
    // answers hftUnknown, yet the type becomes hftBadWMA and the message is kept.
    for (const Case& c : cases) {
        ProbedFiles.clear();
        hFileInfo info(std::string(c.path));
        EXPECT_EQ(info.FileName, c.path);
        EXPECT_EQ(info.Type, c.type) << c.path;
        EXPECT_EQ(info.Compressed, c.compressed) << c.path;
        EXPECT_EQ(info.Message, c.message) << c.path;
        EXPECT_EQ(!ProbedFiles.empty(), c.probed) << c.path;
        EXPECT_FALSE(info.Temporary);
    }

    // Without an audio reader nothing is audio; a ".wma" still counts as unreadable WMA.
    SetAudioFileProbe(nullptr);
    EXPECT_EQ(hFileInfo(std::string("tone.wav")).Type, hftUnknown);
    EXPECT_EQ(hFileInfo(std::string("old.wma")).Type, hftBadWMA);
    SetAudioFileProbe(previous);
}

TEST(FileInfo, TakesTheHoldersTemporaryFlag)
{
    hfile plain("x.mid");
    hFileInfo fromPlain(plain);
    EXPECT_FALSE(fromPlain.Temporary);
    EXPECT_EQ(fromPlain.Type, hftMIDI);

    TPtr<hfile> temp = MakeHFilePtr("/no/such/folder/y.zne");
    temp->SetTemporary(true);
    hFileInfo fromTemp(temp);
    EXPECT_TRUE(fromTemp.Temporary);
    EXPECT_EQ(fromTemp.Type, hftZNE);
    EXPECT_EQ(fromTemp.FileName, "/no/such/folder/y.zne");

    // Reusing an object classifies afresh.
    fromTemp.SetFile("b.nt");
    EXPECT_FALSE(fromTemp.Temporary);
    EXPECT_EQ(fromTemp.Type, hftNT);
}
