// The road that opens files and document data in the window of their kind, with fake readers and
// windows.
#include "app/DocumentOpening.h"

#include "app/Startup.h"
#include "audio/AudioFileProbe.h"
#include "audio/WavData.h"
#include "editor/model/NEData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "model/MidData.h"
#include "model/ZarnState.h"
#include "recognition/Conversion.h"
#include "tests/audio/CdTestSupport.h"
#include "tests/model/MidiTestUtil.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/MemoryFigure.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>

namespace {

class TFakeData : public TWinData {
public:
    explicit TFakeData(int kind) : Kind(kind) {}
    int GetDataType() const override { return Kind; }
    const char* GetDefaultExtension() const override { return "x"; }
    void SaveToFile(const std::string&) override {}
    int Kind;
};

TPtr<TWinData> FakeData(int kind, const std::string& path = "")
{
    auto data = TPtr<TFakeData>::New(kind);
    data->FilePath = path;
    return data;
}

// Records what the road did: loads, windows, questions and boxes.
class DocumentRoad : public zarn::test::TempDirTest {
protected:
    void SetUp() override
    {
        TDocumentRoad& road = GetDocumentRoad();
        road = TDocumentRoad();
        road.FindWindowByFile = [this](const std::string& path) -> TMDIChild* {
            for (const std::string& open : openFiles)
                if (SameFilePath(open, path))
                    return WindowToken();
            return nullptr;
        };
        road.BringWindowToFront = [this](TMDIChild*) { log.push_back("front"); };
        road.Classify = [](const std::string& path) {
            hFileInfo info(path);
            if (path.ends_with(".wav"))
                info.Type = hftWAV;
            if (path.ends_with(".wma")) {
                info.Type = hftBadWMA;
                info.Message = path.ends_with("nodecoder.wma") ? "To MS" : "The decoder refused the file";
            }
            return info;
        };
        road.CloseAudioWindowIfAllowed = [this] {
            log.push_back("ask audio");
            return allowAudio;
        };
        const auto loader = [this](const char* name, int kind) {
            return [this, name, kind](const std::string& path) {
                log.push_back(std::string("load ") + name);
                if (!loadError.empty())
                    throw std::runtime_error(loadError);
                return FakeData(kind, path);
            };
        };
        road.LoadAudio = loader("audio", WINDATA_AUDIO);
        road.LoadMidi = loader("midi", WINDATA_MIDI);
        road.LoadNoteEditor = loader("editor", WINDATA_NOTE_EDITOR);
        const auto window = [this](const char* name) {
            return [this, name](const TPtr<TWinData>&) {
                if (windowThrowsText)
                    throw "Window is already opened on this data.";
                log.push_back(std::string("window ") + name);
            };
        };
        road.OpenWaveWindow = window("audio");
        road.OpenMidiWindow = window("midi");
        road.OpenNoteEditorWindow = window("editor");
        road.ShowWMFDialog = [this] { log.push_back("media notice"); };
    }
    void TearDown() override { GetDocumentRoad() = TDocumentRoad(); }

    static TMDIChild* WindowToken()
    {
        static int token;
        return reinterpret_cast<TMDIChild*>(&token); // never dereferenced by the fakes
    }
    std::string File(const std::string& name)
    {
        const std::string path = tmp.file(name);
        zarn::test::WriteFileText(path, "content");
        return path;
    }
    std::string Boxes() const { return boxes.Transcript(); }

    TScriptedMessageBoxes boxes;
    std::vector<std::string> log;
    std::vector<std::string> openFiles;
    bool allowAudio = true;
    bool windowThrowsText = false;
    std::string loadError;
};

using Log = std::vector<std::string>;

TEST_F(DocumentRoad, EachFileTypeGoesToItsReaderAndWindowOrIsRefused)
{
    struct TCase {
        std::string name;
        Log log;
        std::string boxes;
    };
    const std::vector<TCase> cases = {
        {"song.wav", {"ask audio", "load audio", "ask audio", "window audio"}, ""},
        {"song.mid", {"load midi", "window midi"}, ""},
        {"song.RMI", {"load midi", "window midi"}, ""},
        {"piece.zne", {"load editor", "window editor"}, ""},
        {"old.gs", {}, "Error opening file: GS files are no longer supported.\n"},
        {"old.nt", {}, "Error opening file: Unknown file type\n"},
        {"old.sce", {}, "Error opening file: Unknown file type\n"},
        {"notes.txt", {}, "Error opening file: Unknown file type\n"},
        {"broken.wma", {}, "Error opening file: The decoder refused the file\n"},
    };
    for (const TCase& c : cases) {
        log.clear();
        boxes.Shown.clear();
        const std::string path = File(c.name);
        OpenDocumentFileByKind(path);
        EXPECT_EQ(log, c.log) << c.name;
        EXPECT_EQ(Boxes(), c.boxes.empty() ? "" : c.boxes + path + ";") << c.name;
    }
    log.clear();
    boxes.Shown.clear();
    OpenDocumentFileByKind(tmp.file("missing.mid"));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Boxes(), "Error opening file: File does not exist\n" + tmp.file("missing.mid") + ";");
}

// A path swapped for a pipe between the check and the reader's open: the reader opens the path once,
// without waiting, and refuses what it finds there at once with the reason.
TEST_F(DocumentRoad, APipeSwappedInAfterTheCheckIsRefusedAtOnce)
{
    InstallAudioFileProbe();
    std::unique_ptr<zarn::test::TFifoGuard> pipe;
    TDocumentRoad& road = GetDocumentRoad();
    road.CheckFile = [&pipe](const std::string& path) {
        const TFileCheck check = CheckReadableFile(path);
        std::filesystem::remove(path);
        pipe = std::make_unique<zarn::test::TFifoGuard>(path);
        return check;
    };
    road.Classify = {};
    road.LoadMidi = [](const std::string& path) { return TPtr<TWinData>(TMidData::LoadMidiFile(path)); };
    road.LoadAudio = [](const std::string& path) {
        TPtr<TWavData> document;
        TWavData::Open(path, document, false);
        return TPtr<TWinData>(document);
    };
    const std::string refusal = "This is not a regular file (a pipe, device or socket); it is not opened";
    for (const char* name : {"take.mid", "take.wav", "take.aif", "take.mp3"}) {
        boxes.Shown.clear();
        log.clear();
        const std::string path = File(name);
        OpenDocumentFileByKind(path);
        ASSERT_TRUE(pipe) << name;
        EXPECT_FALSE(pipe->Blocked()) << name;
        const std::string named = std::string(name).ends_with(".mid") ? " <" + path + ">" : "\n" + path;
        EXPECT_EQ(Boxes(), "Error opening file: " + refusal + named + ";") << name;
        EXPECT_TRUE(log.empty()) << name;
        pipe.reset();
    }
}

// Nothing reads a path that is no regular readable file: it is refused with its reason, and a pipe
// that no one writes to never holds the program.
TEST_F(DocumentRoad, FoldersPipesAndUnreadableFilesAreRefusedBeforeAnyReaderOpensThem)
{
    zarn::test::TFifoGuard pipe(tmp.file("pipe.wav"));
    std::filesystem::create_directory(tmp.file("folder.mid"));
    const std::string locked = File("locked.mid");
    GetDocumentRoad().CheckFile = [&locked](const std::string& path) {
        return path == locked ? TFileCheck::Unreadable : CheckReadableFile(path);
    };
    GetDocumentRoad().Classify = {}; // the real classification: it would open the pipe
    const struct {
        std::string path;
        std::string boxes;
    } cases[] = {
        {pipe.Path(), "Error opening file: This is not a regular file (a pipe, device or socket); it is not opened"},
        {tmp.file("folder.mid"), "Error opening file: This is a folder, not a file"},
        {locked, "Error opening file: The file cannot be read (no permission)"},
        {tmp.file("missing.wav"), "Error opening file: File does not exist"},
    };
    for (const auto& c : cases) {
        log.clear();
        boxes.Shown.clear();
        OpenDocumentFileByKind(c.path);
        EXPECT_TRUE(log.empty()) << c.path;
        EXPECT_EQ(Boxes(), c.boxes + "\n" + c.path + ";") << c.path;
    }
    EXPECT_FALSE(pipe.Blocked());
}

// The program's readers on the road, as the program fills it (with fake windows).
class ReadingRoad : public DocumentRoad {
protected:
    void SetUp() override
    {
        DocumentRoad::SetUp();
        InstallAudioFileProbe();
        TDocumentRoad& road = GetDocumentRoad();
        road.Classify = {};
        road.LoadAudio = [](const std::string& path) {
            TPtr<TWavData> document;
            TWavData::Open(path, document, false);
            return TPtr<TWinData>(document);
        };
        road.LoadMidi = [](const std::string& path) { return TPtr<TWinData>(TMidData::LoadMidiFile(path)); };
        road.LoadNoteEditor = [](const std::string& path) { return TPtr<TWinData>(LoadNEData(path)); };
    }
    void TearDown() override
    {
        SetAudioFileProbe(nullptr);
        DocumentRoad::TearDown();
    }
    // The file's first bytes only, as a copy cut off.
    std::string CutOff(const std::string& name, const std::string& whole, std::size_t keep)
    {
        std::vector<unsigned char> bytes = zarn::test::ReadFileBytes(whole);
        bytes.resize(std::min(keep, bytes.size()));
        zarn::test::WriteFileBytes(tmp.file(name), bytes);
        return tmp.file(name);
    }
    std::string Wav(const std::string& name)
    {
        const auto samples = zarn::test::SineSamples(22050, 1, 4000, 440.0);
        zarn::test::WriteFileBytes(tmp.file(name), zarn::test::PcmWav(22050, 1, 16, zarn::test::Pcm16Bytes(samples)));
        return tmp.file(name);
    }
};

// Of one file as of several, by the command line, the open command or a batch: every message about a
// file says which file it is; the question about the audio window already open is about that one.
TEST_F(ReadingRoad, EveryBoxAboutAFileNamesIt)
{
    const std::string cut = CutOff("cut.wav", Wav("whole.wav"), 30);
    zarn::test::WriteFileBytes(tmp.file("empty.wav"), {});
    std::filesystem::create_symlink("b.wav", tmp.file("a.wav"));
    std::filesystem::create_symlink("a.wav", tmp.file("b.wav"));
    const std::string loop = tmp.file("a.wav");
    const std::string loopText = "The file cannot be read (too many symbolic links, or links in a circle)";

    TCommandLineOpener commandLine;
    commandLine.OpenDocumentFile = &OpenDocumentFileByKind;
    commandLine.ReportSkipped = [](const std::string& text) { ShowErrorBox("Error opening file", text); };
    const std::string cases[] = {cut, tmp.file("empty.wav"), loop};
    for (const std::string& path : cases) {
        boxes.Shown.clear();
        OpenCommandLineFiles({path}, commandLine);
        ASSERT_EQ(boxes.Shown.size(), 1u) << path;
        EXPECT_NE(boxes.Shown[0].Text.find(path), std::string::npos) << boxes.Shown[0].Text;
        boxes.Shown.clear();
        OpenDocumentFileByKind(path);
        ASSERT_EQ(boxes.Shown.size(), 1u) << path;
        EXPECT_TRUE(boxes.Shown[0].Text.ends_with("\n" + path)) << boxes.Shown[0].Text;
    }
    EXPECT_TRUE(log.empty());
    // The loop's reason on each road.
    boxes.Shown.clear();
    OpenCommandLineFiles({loop}, commandLine);
    OpenDocumentFileByKind(loop);
    EXPECT_EQ(Boxes(),
              "Error opening file: These files named on the command line were not opened:\n" + loop + " - " + loopText +
                  ";Error opening file: " + loopText + "\n" + loop + ";");
    TBatchConversion batch;
    batch.Sources = {loop};
    batch.OutputFolder = tmp.path().string();
    batch.WriteMidi = true;
    EXPECT_EQ(zarn::test::RuntimeErrorText([&] { BatchConvert(batch); }), loopText + "\n" + loop);

    // A window's own messages while it opens (its devices) are about no file being read.
    boxes.Shown.clear();
    GetDocumentRoad().OpenMidiWindow = [](const TPtr<TWinData>&) {
        ShowErrorBox("Selecting Device", "The default device is used instead.");
    };
    const std::vector<unsigned char> midi = {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    0,
                                             96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    zarn::test::WriteFileBytes(tmp.file("good.mid"), midi);
    OpenDocumentFileByKind(tmp.file("good.mid"));
    EXPECT_EQ(Boxes(), "Selecting Device: The default device is used instead.;");

    // While an audio window is open, its question names no other file.
    boxes.Shown.clear();
    GetDocumentRoad().CloseAudioWindowIfAllowed = [] {
        ShowQuestionBox("Confirm", "Close the audio file open now?");
        return true;
    };
    GetDocumentRoad().LoadAudio = [](const std::string&) -> TPtr<TWinData> {
        throw std::runtime_error("Cannot open file");
    };
    OpenDocumentFileByKind(tmp.file("whole.wav"));
    EXPECT_EQ(Boxes(),
              "Confirm: Close the audio file open now?;Error opening file: Cannot open file\n" + tmp.file("whole.wav") +
                  ";");
}

// Every reader closes what it opened, of good files and bad ones alike: the program's descriptors
// are as many after each file, opened many times, as before.
TEST_F(ReadingRoad, EveryReaderClosesWhatItOpens)
{
    const auto openDescriptors = [] {
        int count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            ++count;
        return count;
    };
    const std::string wav = Wav("good.wav");
    const auto samples = zarn::test::SineSamples(22050, 1, 4000, 440.0);
    std::vector<std::string> files = {wav, CutOff("cut.wav", wav, 60), tmp.file("missing.wav")};
    if (zarn::test::EncodeAudioFile(tmp.file("good.aif"), "aiff", "pcm_s16be", 22050, 1, samples)) {
        files.push_back(tmp.file("good.aif"));
        files.push_back(CutOff("cut.aif", tmp.file("good.aif"), 40));
    }
    if (zarn::test::EncodeAudioFile(tmp.file("good.mp3"), "mp3", "libmp3lame", 22050, 1, samples)) {
        files.push_back(tmp.file("good.mp3"));
        files.push_back(CutOff("cut.mp3", tmp.file("good.mp3"), 300));
    }
    const std::vector<unsigned char> midi = {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    0,
                                             96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    zarn::test::WriteFileBytes(tmp.file("good.mid"), midi);
    files.push_back(tmp.file("good.mid"));
    files.push_back(CutOff("cut.mid", tmp.file("good.mid"), 20));
    auto notes = TPtr<TNEData>::New();
    notes->Notes = TPtr<TNotes>::New();
    notes->Notes->AddNote(1000, 5000, 40, 0, 3, 1, 1);
    notes->SaveToFile(tmp.file("good.zne"));
    files.push_back(tmp.file("good.zne"));
    files.push_back(CutOff("cut.zne", tmp.file("good.zne"), 40));
    std::filesystem::create_directory(tmp.file("folder.mid"));
    files.push_back(tmp.file("folder.mid"));
    zarn::test::TFifoGuard pipe(tmp.file("pipe.wav"));
    files.push_back(pipe.Path());

    for (const std::string& path : files) {
        const int before = openDescriptors();
        for (int i = 0; i < 20; ++i)
            OpenDocumentFileByKind(path);
        EXPECT_EQ(openDescriptors(), before) << path;
    }
    // The same for the XML reader and the message table's.
    for (const std::string& path : {tmp.file("good.zne"), tmp.file("cut.zne"), pipe.Path(), tmp.file("missing.zne")}) {
        const int before = openDescriptors();
        for (int i = 0; i < 20; ++i) {
            const auto read = TPtr<TNEData>::New();
            zarn::test::RuntimeErrorText([&] { read->LoadFromXMLFile(path); });
            TMsgs table;
            table.LoadFromFile(path, true);
        }
        EXPECT_EQ(openDescriptors(), before) << path;
    }
    EXPECT_FALSE(pipe.Blocked());
}

// Memory that runs out while a file is read is told in the program's words, whichever reader it
// stops (a reader throws as the open of the file it reads fails for memory).
TEST_F(ReadingRoad, RunningOutOfMemoryIsToldInTheProgramsWords)
{
    auto notes = TPtr<TNEData>::New();
    notes->Notes = TPtr<TNotes>::New();
    notes->SaveToFile(tmp.file("take.zne"));
    const std::vector<unsigned char> midi = {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    0,
                                             96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    zarn::test::WriteFileBytes(tmp.file("take.mid"), midi);
    GetDocumentRoad().CheckFile = [](const std::string&) { return TFileCheck::Readable; };
    const TLookedAtHook previous = SetLookedAtHook([](const std::string&) { throw std::bad_alloc(); });
    // One form on every road: the file named on a line of its own.
    for (const std::string& path : {tmp.file("take.zne"), tmp.file("take.mid"), Wav("take.wav")}) {
        boxes.Shown.clear();
        OpenDocumentFileByKind(path);
        EXPECT_EQ(Boxes(), "Error opening file: No memory.\n" + path + ";") << path;
    }
    SetLookedAtHook(previous);
    EXPECT_TRUE(log.empty());
}

// A note document or MIDI file that would take more memory than the program can still get is
// refused before its notes are made, in the same words on both roads, the file named on a line of
// its own; with the memory there it opens.
TEST_F(ReadingRoad, AFileTooLargeForTheMemoryLeftIsRefusedInTheProgramsWords)
{
    auto notes = TPtr<TNEData>::New();
    notes->Notes = TPtr<TNotes>::New();
    for (uint32_t i = 0; i < 20000; ++i)
        notes->Notes->AddNote(i * 2205, i * 2205 + 4410, 40, 0, 3, 1, 1);
    notes->SaveToFile(tmp.file("many.zne"));
    // 20,001 notes in 120 KB.
    zarn::test::WriteFileBytes(tmp.file("many.mid"), miditest::RunningStatusFile(20000));
    const std::vector<std::string> paths = {tmp.file("many.zne"), tmp.file("many.mid")};
    zarn::test::MemoryFigure figure(std::uint64_t{2} << 20);
    for (const std::string& path : paths) {
        boxes.Shown.clear();
        log.clear();
        OpenDocumentFileByKind(path);
        EXPECT_EQ(Boxes(), "Error opening file: No memory.\n" + path + ";") << path;
        EXPECT_TRUE(log.empty()) << path;
    }
    figure.Set(std::uint64_t{64} << 20);
    for (const std::string& path : paths) {
        boxes.Shown.clear();
        log.clear();
        OpenDocumentFileByKind(path);
        EXPECT_EQ(Boxes(), "") << path;
        EXPECT_EQ(log.size(), 1u) << path;
    }
}

TEST_F(DocumentRoad, AnAudioFileWithoutSamplesSaysSo)
{
    InstallAudioFileProbe();
    GetDocumentRoad().Classify = {};
    zarn::test::WriteFileBytes(tmp.file("empty.wav"), {});
    zarn::test::WriteFileBytes(tmp.file("header.wav"), zarn::test::PcmWav(22050, 1, 16, {}));
    for (const std::string& path : {tmp.file("empty.wav"), tmp.file("header.wav")}) {
        log.clear();
        boxes.Shown.clear();
        OpenDocumentFileByKind(path);
        EXPECT_TRUE(log.empty()) << path;
        EXPECT_EQ(Boxes(), "Error opening file: The file holds no audio\n" + path + ";") << path;
    }
    SetAudioFileProbe(nullptr);
}

// A track of a listed CD drive is named by a path below the drive's device that is no file.
TEST_F(DocumentRoad, CdTrackPathsOfAListedDriveOpenThoughTheyAreNoFiles)
{
    zarn::test::MemoryDiscs discs;
    discs.Add("/dev/sr0", TMemoryCdBackend::MakeToc(1, {0, 100}, 200));
    GetDocumentRoad().Classify = [](const std::string& path) {
        hFileInfo info(path);
        info.Type = hftCDA;
        return info;
    };
    const struct {
        std::string path;
        Log log;
        std::string boxes;
    } cases[] = {
        {"/dev/sr0/Track02.cda", {"ask audio", "load audio", "ask audio", "window audio"}, ""},
        {"/dev/sr7/Track02.cda", {}, "Error opening file: File does not exist\n/dev/sr7/Track02.cda;"},
        {"/dev/sr0/Notes.txt", {}, "Error opening file: File does not exist\n/dev/sr0/Notes.txt;"},
    };
    for (const auto& c : cases) {
        log.clear();
        boxes.Shown.clear();
        OpenDocumentFileByKind(c.path);
        EXPECT_EQ(log, c.log) << c.path;
        EXPECT_EQ(Boxes(), c.boxes) << c.path;
    }
}

TEST_F(DocumentRoad, ReaderAndWindowErrorsAreShownAndTheMediaSignalShowsTheNotice)
{
    loadError = "Error reading MIDI file";
    OpenDocumentFileByKind(File("bad.mid"));
    EXPECT_EQ(Boxes(), "Error opening file: Error reading MIDI file\n" + tmp.file("bad.mid") + ";");

    // The reader's signal that the Windows Media decoder is missing, from the classification or a reader.
    boxes.Shown.clear();
    log.clear();
    OpenDocumentFileByKind(File("nodecoder.wma"));
    EXPECT_EQ(log, Log{"media notice"});
    loadError = "To MS";
    OpenDocumentFileByKind(File("song.wav"));
    EXPECT_EQ(log.back(), "media notice");
    EXPECT_TRUE(boxes.Shown.empty());

    // A refusal thrown as plain text is not one of the library's exceptions.
    loadError.clear();
    windowThrowsText = true;
    OpenDocumentFileByKind(File("again.mid"));
    EXPECT_EQ(Boxes(), "Error opening file: Unknown Error\n" + tmp.file("again.mid") + ";");
}

TEST_F(DocumentRoad, AFileAlreadyOpenComesToTheFrontByAnyPath)
{
    const std::string path = File("song.mid");
    openFiles = {path};
    std::filesystem::create_symlink(path, tmp.file("link.mid"));
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(tmp.path());
    for (const std::string& other :
         {path, std::string("song.mid"), std::string("./sub/../song.mid"), tmp.file("link.mid")}) {
        log.clear();
        std::filesystem::create_directories(tmp.file("sub"));
        OpenDocumentFileByKind(other);
        EXPECT_EQ(log, Log{"front"}) << other;
    }
    std::filesystem::current_path(previous);
    // Letter case names another file on Linux.
    log.clear();
    OpenDocumentFileByKind(File("SONG.mid"));
    EXPECT_EQ(log, (Log{"load midi", "window midi"}));
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(DocumentRoad, OnlyAudioAsksTheOneAudioWindowRule)
{
    // A second audio file while the user declines to close the first: nothing opens, nothing is said.
    allowAudio = false;
    OpenDocumentFileByKind(File("second.wav"));
    EXPECT_EQ(log, Log{"ask audio"});
    EXPECT_TRUE(boxes.Shown.empty());
    // A MIDI file while the audio window stays open.
    log.clear();
    OpenDocumentFileByKind(File("song.mid"));
    EXPECT_EQ(log, (Log{"load midi", "window midi"}));
}

TEST_F(DocumentRoad, DocumentDataOpensByItsKind)
{
    OpenDocumentWindow(FakeData(WINDATA_MIDI));
    OpenDocumentWindow(FakeData(WINDATA_NOTE_EDITOR));
    EXPECT_EQ(log, (Log{"window midi", "window editor"}));

    // Audio data that already has a window: nothing at all.
    log.clear();
    TPtr<TWinData> audio = FakeData(WINDATA_AUDIO);
    audio->Window = WindowToken();
    OpenDocumentWindow(audio);
    EXPECT_TRUE(log.empty());
    // Audio without its source: no window.
    GetDocumentRoad().LoadAudioSource = [](const TPtr<TWinData>&) { return false; };
    OpenDocumentWindow(FakeData(WINDATA_AUDIO));
    EXPECT_TRUE(log.empty());

    using zarn::test::FailureText;
    EXPECT_EQ(FailureText([] { OpenDocumentWindow(nullptr); }), "Internal error. No data.");
    EXPECT_EQ(FailureText([] { OpenDocumentWindow(FakeData(WINDATA_SPECTRAL)); }), "GS files are no longer supported.");
    EXPECT_EQ(FailureText([] { OpenDocumentWindow(FakeData(9)); }), "Internal error. Unknown data type.");
}

TEST_F(DocumentRoad, TheShowingFormsReportUnderTheirOwnCaptions)
{
    ShowDocumentWindow(FakeData(WINDATA_SPECTRAL));
    GetDocumentRoad().OpenNoteEditorWindow = [](const TPtr<TWinData>&) {
        throw std::runtime_error("Window is already opened on this data.");
    };
    ShowNoteEditorDocument(FakeData(WINDATA_NOTE_EDITOR));
    windowThrowsText = true;
    ShowDocumentWindow(FakeData(WINDATA_MIDI));
    EXPECT_EQ(Boxes(),
              "MIDI Window Error: GS files are no longer supported.;"
              "Note Editor Window Error: Window is already opened on this data.;"
              "MIDI Window Error: Unknown Error;");
}

} // namespace
