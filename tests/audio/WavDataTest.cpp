// The audio document: opening (plain, recorded, expanded), the stored description, attaching a file
// again with its length tolerance, asking the user for a missing file, saving as WAV, deleting the
// temporary source file, and the workspace record with the audio document shared by spectral data.
#include "audio/WavData.h"
#include "audio/AudioFileProbe.h"
#include "foundation/GenData.h"
#include "foundation/HFile.h"
#include "foundation/MessageBoxes.h"
#include "foundation/SessionEnding.h"
#include "foundation/Streams.h"
#include "model/MidData.h"
#include "model/ZarnState.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/SerialRoundTrip.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>

#include <filesystem>

using namespace zarn::test;
namespace fs = std::filesystem;

namespace {

// Gives each test a fresh folder whose "temp" subfolder serves as the program's temporary folder.
// Files a test makes itself lie outside it, so whatever TempFiles lists was put there by the code
// under test.
class WavDataTest : public TempDirTest {
protected:
    void SetUp() override
    {
        InstallAudioFileProbe();
        RegisterAudioDocumentKind();
        fs::create_directory(tmp.path() / "temp");
        SetTempFolder((tmp.path() / "temp").string());
        // Plays the user: answers are handed out in order, and once they run out the empty string
        // means cancel. The lambda captures the fixture, so TearDown has to put the previous
        // browser back before the fixture is destroyed.
        previousBrowser = SetOriginalAudioBrowser([this](const std::string& path) {
            asked.push_back(path);
            if (answers.empty())
                return std::string();
            std::string answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
    }
    void TearDown() override
    {
        SetOriginalAudioBrowser(previousBrowser);
        SetTempFolder("");
    }

    // A mono 22050-Hz PCM file of `frames` frames.
    std::string Pcm(const std::string& name, int frames)
    {
        const std::string path = tmp.file(name);
        WriteFileBytes(path, PcmWav(22050, 1, 16, Pcm16Bytes(SineSamples(22050, 1, unsigned(frames), 440.0))));
        return path;
    }
    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(tmp.path() / "temp"))
            out.push_back(entry.path().string());
        return out;
    }

    // The test fills answers, which is used up from the front; asked keeps the paths the browser
    // was called with, in order, until the test clears it.
    std::vector<std::string> answers, asked;
    TOriginalAudioBrowser previousBrowser;
};

// A file that cannot be examined gives 0. Two files existing at once on one file system differ in
// inode, so replacing a file by a newly written one shows as a changed number.
ino_t Inode(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

TEST_F(WavDataTest, OpeningAFileSelectsAllOfIt)
{
    const std::string path = Pcm("take.wav", 5000);
    TPtr<TWavData> document;
    TWavData::Open(path, document, false);
    ASSERT_FALSE(document.IsEmpty());
    EXPECT_EQ(document->FilePath, path);
    EXPECT_EQ(document->SourcePath, path);
    EXPECT_FALSE(document->SourceIsTemporary);
    EXPECT_TRUE(document->Saved);
    // EndPos is the last selected frame, not one past it, hence 4999 for 5000 frames.
    EXPECT_EQ(std::tie(document->SourceLength, document->OriginalLength, document->BegPos, document->EndPos),
              std::make_tuple(5000, 5000, 0, 4999));
    ASSERT_FALSE(document->Source.IsEmpty());
    EXPECT_TRUE(document->Source->IsOpen());
    EXPECT_EQ(document->GetDataType(), 1);

    // Failures leave the result as it was.
    TPtr<TWavData> kept = document;
    EXPECT_EQ(FailureText([&] { TWavData::Open(tmp.file("none.wav"), kept, false); }),
              "Error opening audio file\nFile does not exist");
    WriteFileText(tmp.file("notes.txt"), "text");
    EXPECT_EQ(FailureText([&] { TWavData::Open(tmp.file("notes.txt"), kept, false); }),
              "This audio file type is not supported");
    EXPECT_EQ(kept.Get(), document.Get());
}

TEST_F(WavDataTest, ARecordingIsUnsavedAndItsFileGoesWithTheDocument)
{
    const std::string path = Pcm("rec12.wav", 100);
    TPtr<TWavData> document;
    TWavData::Open(path, document, true);
    EXPECT_TRUE(document->FilePath.empty());
    EXPECT_EQ(document->Name, "rec12");
    EXPECT_EQ(document->GetName(), "Unsaved \"rec12.wav\" #1");
    EXPECT_TRUE(document->SourceIsTemporary);
    // This drops the only reference, which destroys the document and with it the temporary source
    // file.
    document.Release();
    EXPECT_FALSE(fs::exists(path));
}

// Once the session is ending, a recording the document holds stays whole on disk, as a kill would
// leave it; the expanded copy of a compressed file is the program's own and still goes.
TEST_F(WavDataTest, AtTheSessionsEndARecordingStaysAndAnExpandedCopyGoes)
{
    const std::string recording = Pcm("rec13.wav", 100);
    const std::vector<unsigned char> bytes = ReadFileBytes(recording);
    const std::string compressed = tmp.file("voice.wav");
    ASSERT_TRUE(EncodeWav(compressed, "adpcm_ima_wav", 22050, 1, SineSamples(22050, 1, 4410, 440.0)));
    TPtr<TWavData> take, expanded;
    TWavData::Open(recording, take, true);
    TWavData::Open(compressed, expanded, false);
    ASSERT_EQ(TempFiles(), std::vector<std::string>{expanded->SourcePath});

    // The flag counts at the moment the documents are destroyed, so both are released while it is
    // set. It outlives the test and has to be cleared again, or later tests would find their
    // recordings still on disk.
    SetSessionEnding(true);
    take.Release();
    expanded.Release();
    SetSessionEnding(false);
    EXPECT_TRUE(ReadFileBytes(recording) == bytes);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_TRUE(fs::exists(compressed));
}

TEST_F(WavDataTest, CompressedFilesAreExpandedToATemporaryFile)
{
    const std::string path = tmp.file("voice.wav");
    ASSERT_TRUE(EncodeWav(path, "adpcm_ima_wav", 22050, 1, SineSamples(22050, 1, 22050, 440.0)));
    // NeedsExpansion depends on this setting as well as on the file, so the test first makes sure
    // it is on.
    ASSERT_TRUE(GetGenData()->ExpandToTempFiles);
    ASSERT_TRUE(TWavData::NeedsExpansion(path));
    EXPECT_FALSE(TWavData::NeedsExpansion(Pcm("plain.wav", 10)));

    TPtr<TWavData> document;
    TWavData::Open(path, document, false);
    EXPECT_EQ(document->FilePath, path);
    EXPECT_TRUE(document->SourceIsTemporary);
    EXPECT_EQ(TempFiles(), std::vector<std::string>{document->SourcePath});
    EXPECT_NEAR(document->OriginalLength, 22050, 2048); // the codec's whole blocks
    EXPECT_EQ(document->Source->GetLength(), document->SourceLength);

    // The source shared with a reader outlives the document and stays readable; the file goes.
    TPtr<hwav> reader = document->Source;
    document.Release();
    EXPECT_TRUE(TempFiles().empty());
    std::vector<int> samples;
    reader->GetSamples(samples, 1000, 64);
    // A count of 64 zeros would mean silence in place of the 440 Hz tone.
    EXPECT_NE(std::count(samples.begin(), samples.end(), 0), 64);

    GetGenData()->ExpandToTempFiles = false;
    EXPECT_FALSE(TWavData::NeedsExpansion(path));
    // The settings object outlives the test, and the expansion checks count on this being true.
    GetGenData()->ExpandToTempFiles = true;
}

TEST_F(WavDataTest, AttachingAcceptsTenSamplesOfDifference)
{
    const std::string path = Pcm("take.wav", 1000);
    struct Case {
        int original;
        bool accepted;
    };
    // The file has 1000 frames. Stored lengths of 990 and 1010 are exactly 10 off and still fit;
    // 989 and 1011 are 11 off and are refused.
    for (const Case& c : {Case{1000, true}, Case{990, true}, Case{1010, true}, Case{989, false}, Case{1011, false}}) {
        TPtr<TWavData> document;
        TWavData::Create(path, document, 22050, c.original, 0, c.original - 1, {});
        hwav source(22050);
        const std::string failure = FailureText([&] { document->AttachSource(path, source); });
        EXPECT_EQ(failure, c.accepted ? "(no failure)" : "Length of the file is different from original") << c.original;
    }

    // A failed attach of an expanded file leaves no temporary file behind.
    const std::string compressed = tmp.file("voice.wav");
    ASSERT_TRUE(EncodeWav(compressed, "adpcm_ima_wav", 22050, 1, SineSamples(22050, 1, 22050, 440.0)));
    TPtr<TWavData> document;
    // With a stored length of 5 the file itself is fine and only the length check fails, so a copy
    // expanded by then has to be removed.
    TWavData::Create(compressed, document, 22050, 5, 0, 4, {});
    hwav source(22050);
    EXPECT_EQ(FailureText([&] { document->AttachSource(compressed, source); }),
              "Length of the file is different from original");
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(WavDataTest, CreateDescribesWithoutOpening)
{
    auto settings = TPtr<halgdat>::New();
    TPtr<TWavData> document;
    // Lengths and positions given at 44100 Hz are halved to the 22050-Hz scale, rounding down:
    // 1001 becomes 500, 3 becomes 1 and 999 becomes 499. At 22050 Hz, as in the other tests, they
    // stay as given.
    TWavData::Create("/music/a.wav", document, 44100, 1001, 3, 999, settings);
    EXPECT_EQ(std::tie(document->OriginalLength, document->SourceLength, document->BegPos, document->EndPos),
              std::make_tuple(500, 500, 1, 499));
    EXPECT_EQ(document->Settings.Get(), settings.Get());
    EXPECT_EQ(document->SourcePath, "/music/a.wav");
    EXPECT_TRUE(document->Source.IsEmpty());
    EXPECT_EQ(FailureText([&] { TWavData::Create("/a.wav", document, 0, 1, 0, 0, {}); }), "Invalid data format");
}

TEST_F(WavDataTest, LoadSourceAsksForAMissingFile)
{
    TScriptedMessageBoxes boxes;
    TPtr<TWavData> document = TPtr<TWavData>::New();
    document->LoadSource();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Error opening Source File");
    EXPECT_EQ(boxes.Shown[0].Text, "There is no audio file");
    EXPECT_TRUE(document->Source.IsEmpty());

    // The stored file is gone; the user picks another one, which becomes the document's file.
    const std::string moved = Pcm("moved.wav", 300), gone = tmp.file("gone.wav");
    TWavData::Create(gone, document, 22050, 300, 0, 299, {});
    answers = {moved};
    boxes.Shown.clear();
    // One round: opening the missing file fails, a box reports it, the browser is asked with the
    // failed path, and its answer is attached because 300 frames match the stored length.
    document->LoadSource();
    EXPECT_EQ(asked, std::vector<std::string>{gone});
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Error opening audio file\nFile does not exist " + gone + " ");
    ASSERT_FALSE(document->Source.IsEmpty());
    EXPECT_EQ(document->FilePath, moved);
    EXPECT_EQ(document->SourceLength, 300);
    document->LoadSource(); // open already: nothing more
    EXPECT_EQ(asked.size(), 1u);

    // A wrong file is reported too; cancelling stops without a source.
    TWavData::Create(gone, document, 22050, 5000, 0, 4999, {});
    answers = {moved};
    asked.clear();
    boxes.Shown.clear();
    // Two rounds: the first file cannot be opened, and the second has 300 frames instead of 5000.
    // Each failure shows a box and then asks with the path that just failed; the second question
    // finds no answer left, which ends the attempts.
    document->LoadSource();
    EXPECT_EQ(asked, (std::vector<std::string>{gone, moved}));
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[1].Text, "Length of the file is different from original " + moved + " ");
    EXPECT_TRUE(document->Source.IsEmpty());
}

TEST_F(WavDataTest, SavingWritesTheAudioUnlessItIsTheSameFile)
{
    const std::string path = Pcm("take.wav", 700);
    TPtr<TWavData> document;
    TWavData::Open(path, document, false);
    const ino_t before = Inode(path);
    const auto bytes = ReadFileBytes(path);
    // The "./" makes the path text differ, so the two must be compared as files, not as strings.
    // Writing here would overwrite the very file the open source reads from.
    document->SaveToFile(tmp.file("./take.wav"));
    EXPECT_EQ(Inode(path), before) << "the file was written again";

    const std::string copy = tmp.file("copy.wav");
    document->SaveToFile(copy);
    EXPECT_EQ(FindChunk(ReadFileBytes(copy), "data"), FindChunk(bytes, "data"));
    // Without this check, a chunk missing from both files would count as equal audio.
    EXPECT_FALSE(FindChunk(bytes, "data").empty());
    EXPECT_EQ(document->FilePath, path);
}

TEST_F(WavDataTest, WorkspaceRecordSharesTheAudioDocument)
{
    const std::string path = Pcm("take.wav", 2000);
    TPtr<TWavData> audio;
    TWavData::Open(path, audio, false);
    // A start other than 0 lets the check after reading show that the position was really stored.
    audio->BegPos = 100;
    TPtr<TGSData> gs;
    TGSData::Create(MakeHSpectralMatrix(), audio, "take", 100, 1999, gs);
    TZarnState state;
    // The audio document enters the record twice: directly, and through the spectral data of the
    // document added next.
    state.Add(audio);
    state.Add(TMidData::Create(gs, TPtr<TNotes>::New(), {}, "take"));

    TZarnState read;
    ReadBackBinary(state, read);
    ASSERT_EQ(read.GetList().size(), 2u);
    const auto readAudio = DynamicPtrCast<TWavData>(read.GetList()[0]);
    const auto readMidi = DynamicPtrCast<TMidData>(read.GetList()[1]);
    ASSERT_FALSE(readAudio.IsEmpty() || readMidi.IsEmpty());
    // Comparing pointers shows that one object was rebuilt for both uses. With two equal copies, a
    // change to one would go unseen by the other.
    EXPECT_EQ(readMidi->GSData->AudioSource.Get(), readAudio.Get());
    EXPECT_EQ(readAudio->BegPos, 100);
    EXPECT_TRUE(readAudio->Source.IsEmpty());
    // The record brings back the path and positions but no open source; LoadSource opens it from
    // the stored path, which still exists here.
    readAudio->LoadSource();
    ASSERT_FALSE(readAudio->Source.IsEmpty());
    EXPECT_EQ(readAudio->SourceLength, 2000);
}
