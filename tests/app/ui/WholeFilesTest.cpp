// Every file the program writes is whole or not there. A write that cannot finish (past the file-size
// limit, on a full disk) over a good file says so and keeps the old file byte for byte, with nothing
// of the write left beside it; one where there was no file leaves no file or a whole one, never a cut
// one; what is left reads back, and the write succeeds when tried again. A recording is the one
// exception: the take up to the failure is whole audio, so a recording cut short keeps what it
// recorded in the file, over an older one, and says so. One table of the program's
// writers, each written as the program writes it, run under a real file-size limit and on a small
// file system filled up, each in a process of its own.
#include "app/Configuration.h"
#include "app/ui/ProgramWiring.h"
#include "audio/WaveExpansion.h"
#include "audio/WaveFileRecorder.h"
#include "audio/WaveReader.h"
#include "editor/model/NEData.h"
#include "editor/window/NEColorScheme.h"
#include "editor/window/NENoteRecords.h"
#include "editor/window/NEPlugin.h"
#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ui/PresetFrame.h"
#include "localisation/LanguageStore.h"
#include "model/MidData.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "recognition/Conversion.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/NoteDocuments.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace zarn::test;
namespace fs = std::filesystem;

namespace {

// Set in the environment of the process that writes: the folder it works in, and how its writes
// are stopped ("limit" or "full").
constexpr const char* RootVariable = "ZARN_TEST_WHOLE_FILES";
constexpr const char* HowVariable = "ZARN_TEST_WHOLE_FILES_HOW";
constexpr const char* WriterTest = "WholeFiles.InItsOwnProcess";

// A file the program writes, or a folder it fills.
struct TWrittenFile {
    std::string name;
    std::string path;
    // Writes it as the program does: empty, or what the program reported.
    std::function<std::string()> write;
    // Reads it back as the program does.
    std::function<void()> check;
    // Also written over an existing one (a folder seeded once never is).
    bool replaces = true;
    // For a write that keeps what it wrote when it is cut short (a recording): checks what it left,
    // in place of the old file's check.
    std::function<void()> checkCut = nullptr;
};

// What a path holds: each file at or below it, by its path below it, with its bytes; nothing for
// nothing there.
using TContent = std::map<std::string, std::vector<unsigned char>>;

TContent ContentOf(const fs::path& path)
{
    TContent content;
    std::error_code error;
    if (fs::is_regular_file(path, error))
        content[""] = ReadFileBytes(path.string());
    else if (fs::is_directory(path, error))
        for (const auto& entry : fs::recursive_directory_iterator(path))
            if (entry.is_regular_file())
                content[fs::relative(entry.path(), path).string()] = ReadFileBytes(entry.path().string());
    return content;
}

std::string Describe(const TContent& content)
{
    if (content.empty())
        return "nothing";
    std::string text;
    for (const auto& [name, bytes] : content)
        text += (name.empty() ? "a file" : name) + " of " + std::to_string(bytes.size()) + " bytes; ";
    return text;
}

// Keeps a write from finishing: from Begin to End, the content cannot be written whole.
class TSqueeze {
public:
    virtual ~TSqueeze() = default;
    virtual void Begin(const TContent& content) = 0;
    virtual void End() = 0;
};

// The file-size limit: half the largest file. The signal the limit raises is ignored, as the
// program ignores it (PrepareProgram).
class TSizeLimit : public TSqueeze {
public:
    void Begin(const TContent& content) override
    {
        std::size_t largest = 0;
        for (const auto& [name, bytes] : content)
            largest = std::max(largest, bytes.size());
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        limit.rlim_cur = largest / 2;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    void End() override
    {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
};

// A full disk: a file fills the small file system up to half the pages the content takes.
class TFullDisk : public TSqueeze {
public:
    TFullDisk(const SmallFileSystem& disk, std::string filler) : Disk(disk), Filler(std::move(filler)) {}
    void Begin(const TContent& content) override
    {
        const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        std::uint64_t pages = 0;
        for (const auto& [name, bytes] : content)
            pages += (bytes.size() + page - 1) / page;
        const std::uint64_t keep = pages / 2 * page, free = Disk.FreeBytes();
        const int fd = ::open(Filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        if (free > keep) {
            EXPECT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(free - keep)), 0);
        }
        ::close(fd);
        ASSERT_LE(Disk.FreeBytes(), keep);
    }
    void End() override { fs::remove(Filler); }

private:
    const SmallFileSystem& Disk;
    std::string Filler;
};

// Writes the file where there is none, over the good file and again where there is none, the last
// two kept from finishing, then once more without.
void CheckWriter(const TWrittenFile& row, TSqueeze& squeeze)
{
    SCOPED_TRACE(row.name);
    const fs::path path = row.path, folder = path.parent_path();
    fs::remove_all(path);
    ASSERT_EQ(row.write(), "") << "written where nothing stops it";
    row.check();
    const TContent whole = ContentOf(path);
    ASSERT_FALSE(whole.empty());
    const std::vector<std::string> beside = FilesIn(folder);

    if (row.replaces) {
        squeeze.Begin(whole);
        const std::string failure = row.write();
        squeeze.End();
        EXPECT_NE(failure, "") << "a write that could not finish says so";
        const TContent left = ContentOf(path);
        if (row.checkCut) {
            row.checkCut();
        } else {
            EXPECT_TRUE(left == whole) << "the old file is kept byte for byte: " << Describe(left) << "instead of "
                                       << Describe(whole);
            row.check();
        }
        EXPECT_EQ(FilesIn(folder), beside) << "nothing of the write is left beside it";
    }

    fs::remove_all(path);
    const std::vector<std::string> before = FilesIn(folder);
    squeeze.Begin(whole);
    const std::string failure = row.write();
    squeeze.End();
    EXPECT_NE(failure, "") << "a new file that could not be written whole says so";
    const TContent left = ContentOf(path);
    if (row.checkCut)
        row.checkCut();
    else
        EXPECT_TRUE(left.empty() || left == whole) << "no file or a whole one, never a cut one: " << Describe(left);
    EXPECT_EQ(FilesIn(folder), left.empty() ? before : beside) << "nothing of the write is left beside it";

    EXPECT_EQ(row.write(), "") << "tried again";
    row.check();
}

// A preset saved with the preset frame, as the dialog that has one saves it (answering Yes when it
// asks whether to overwrite the preset), and read back by the frame.
template <class T>
TWrittenFile PresetRow(const std::string& name, const TPresetKind& kind, T* object, const std::string& program)
{
    const auto open = [=](TPresetFrame& frame) {
        SetProgramFolder(program);
        frame.SetSerial(object);
        frame.SetXMLSerial(object);
        frame.SetKind(kind);
    };
    const std::string path = GetUserDataFolder() + "/" + kind.SubFolder + "/Mine." + kind.Extension;
    return {name, path,
            [=] {
                TScriptedMessageBoxes boxes;
                boxes.Answer(mrYes);
                TPresetFrame frame;
                open(frame);
                return frame.SavePreset("Mine") ? std::string() : boxes.Transcript();
            },
            [=] {
                TScriptedMessageBoxes boxes;
                TPresetFrame frame;
                open(frame);
                EXPECT_TRUE(frame.LoadFromFile(path)) << boxes.Transcript();
            }};
}

// One second recorded from the virtual input into the file, as the recording dialog records it
// (Stop, and a take cut short kept, as Done keeps it): empty, or the error the recorder reported.
std::string Record(const std::string& path)
{
    TVirtualWaveScope wave;
    wave->Generator = [](std::uint64_t frame, unsigned) { return static_cast<int>(frame % 200 * 100) - 10000; };
    wave->InputFrameLimit = 0;
    TWaveFileRecorder recorder;
    if (!recorder.Open(path.c_str(), 22050, 1, 16) || !recorder.Record())
        return recorder.GetErrorText();
    wave->InputFrameLimit = 22050;
    EXPECT_TRUE(ProcessEventsUntil([&] {
        return recorder.GetState() != TWaveFileRecorder::Recording || recorder.GetWriter().GetDataSize() >= 44100;
    }));
    recorder.Stop(false);
    const std::string failure = recorder.HasWriteFailed() ? recorder.GetErrorText() : std::string();
    recorder.KeepCut();
    return failure;
}

// What the action threw: empty when it threw nothing.
std::string Reported(const std::function<void()>& action)
{
    const std::string text = FailureText(action);
    return text == "(no failure)" ? std::string() : text;
}

// Every writer of the program, its files in `work` (the user's folders are there too), its sources
// outside it in `sources`.
std::vector<TWrittenFile> Writers(const std::string& work, const std::string& sources)
{
    // The program folder: the one the program ships (its presets and language files), and one without
    // them for the presets the user saves.
    const std::string shipped = std::string(ZARN_SOURCE_DIR) + "/data", bare = sources + "/program";
    fs::create_directories(bare);
    static halgdat settings;
    static halgdat::TEqualizerSettings equalizer;
    static TNEFilterSettingsRecord filter;
    const std::string userData = GetUserDataFolder();
    const auto languages = [=] {
        SetProgramFolder(shipped);
        return TLanguageStore(DefaultLanguagePaths());
    };
    const std::string added = sources + "/Added.txt";
    WriteFileBytes(added, ReadFileBytes(shipped + "/Localizations/Deutsch.txt"));
    static const TPtr<TNEData> document = MakeFourThousandNotes();
    const std::string wave = sources + "/tone.wav", take = sources + "/take.wav";
    WriteFileBytes(wave, PcmWav(44100, 2, 16, Pcm16Bytes(SineSamples(44100, 2, 44100, 440.0))));
    WriteFileBytes(take, PcmWav(44100, 1, 16, Pcm16Bytes(SineSamples(44100, 1, 66150, 440.0))));
    const auto batch = [=](bool midi, bool noteEditor) {
        return Reported([=] {
            zGenData options;
            options.OpenCompositionAnalysis = false;
            BatchConvert({{take}, work + "/batch", midi, noteEditor, &options});
        });
    };
    fs::create_directories(work + "/documents");
    fs::create_directories(work + "/batch");
    const std::string mainWindowKey = std::string(TRegistry::ProgramKey) + "\\Main Window";
    std::string recentFiles;
    for (int i = 0; i < 100; ++i)
        recentFiles += work + "/documents/take " + std::to_string(i) + ".zne\n";

    return {
        {"shipped recognition presets", userData + "/Recognition Settings",
         [=] {
             SetProgramFolder(shipped);
             TScriptedMessageBoxes boxes;
             TPresetFrame frame;
             frame.SetKind(RecognitionPresets);
             frame.show(); // the form's opening says what failed
             return boxes.Transcript();
         },
         [=] {
             EXPECT_TRUE(ContentOf(userData + "/Recognition Settings") == ContentOf(shipped + "/Recognition Settings"));
         },
         false},
        PresetRow("recognition settings preset", RecognitionPresets, &settings, bare),
        PresetRow("equalizer preset", EqualizerPresets, &equalizer, bare),
        PresetRow("colour scheme", ColorSchemePresets, GetNEColorScheme(), bare),
        PresetRow("note filter preset", NoteFilterPresets, &filter, bare),
        {"configuration file", GetConfigFilePath(),
         [] {
             TConfigProblems problems;
             SyncConfigFile(problems);
             return DescribeConfigProblems(problems);
         },
         [] {
             zGenData read;
             std::string error;
             EXPECT_TRUE(LoadSerialFromFile(GetConfigFilePath().c_str(), read, error)) << error;
         }},
        {"shipped language files", userData + "/Localizations",
         [=] {
             std::string error;
             languages().Prepare(&error);
             return error;
         },
         [=] { EXPECT_TRUE(ContentOf(userData + "/Localizations") == ContentOf(shipped + "/Localizations")); }, false},
        {"added language file", userData + "/Localizations/Added.txt",
         [=] {
             TLanguageStore store = languages();
             std::string error = "not prepared";
             return store.Prepare() && store.AddLanguage(added, "Added", &error) ? std::string() : error;
         },
         [=] { EXPECT_EQ(ReadFileBytes(userData + "/Localizations/Added.txt"), ReadFileBytes(added)); }},
        {"chosen language's message file", userData + "/translate.txt",
         [=] {
             TLanguageStore store = languages();
             std::string chosen, error;
             if (!store.Prepare())
                 return std::string("no language folder");
             store.ScanLanguageFolder();
             if (store.ChooseLanguage("English", chosen, &error))
                 return std::string();
             return error.empty() ? std::string("no such language") : error;
         },
         [=] {
             EXPECT_EQ(ReadFileBytes(userData + "/translate.txt"),
                       ReadFileBytes(shipped + "/Localizations/English.txt"));
         }},
        {"note document", work + "/documents/take.zne",
         [=] { return Reported([=] { document->SaveToFile(work + "/documents/take.zne"); }); },
         [=] { EXPECT_EQ(LoadNEData(work + "/documents/take.zne")->Notes->GetNoteCount(), 4000u); }},
        {"MIDI file", work + "/documents/take.mid",
         [=] {
             TPtr<TMidData> midi = TPtr<TMidData>::New();
             midi->Notes = document->Notes;
             return Reported([=] { midi->SaveToFile(work + "/documents/take.mid"); });
         },
         [=] { EXPECT_EQ(TMidData::LoadMidiFile(work + "/documents/take.mid")->Notes->GetNoteCount(), 4000u); }},
        {"exported WAV file", work + "/documents/tone.wav",
         [=] { return Reported([=] { SaveWaveFile(wave, work + "/documents/tone.wav", false); }); },
         [=] {
             TWaveReader reader;
             ASSERT_TRUE(reader.OpenNative((work + "/documents/tone.wav").c_str())) << reader.GetErrorText();
             EXPECT_EQ(reader.GetLength(), 44100u);
         }},
        {"recording", work + "/documents/recording.wav", [=] { return Record(work + "/documents/recording.wav"); },
         [=] {
             TWaveReader reader;
             ASSERT_TRUE(reader.OpenNative((work + "/documents/recording.wav").c_str())) << reader.GetErrorText();
             EXPECT_EQ(reader.GetLength(), 22050u);
         },
         true,
         [=] {
             // The take up to the failure, as a finished WAV.
             TWaveReader reader;
             ASSERT_TRUE(reader.OpenNative((work + "/documents/recording.wav").c_str())) << reader.GetErrorText();
             EXPECT_GT(reader.GetLength(), 0u);
             EXPECT_LT(reader.GetLength(), 22050u);
         }},
        {"batch MIDI file", work + "/batch/take.mid", [=] { return batch(true, false); },
         [=] { EXPECT_EQ(Reported([=] { TMidData::LoadMidiFile(work + "/batch/take.mid"); }), ""); }},
        {"batch note document", work + "/batch/take.zne", [=] { return batch(false, true); },
         [=] { EXPECT_EQ(Reported([=] { LoadNEData(work + "/batch/take.zne"); }), ""); }},
        // The recent files, as the main window keeps them.
        {"settings store", TRegistry::DefaultStoreFile(),
         [=] {
             TRegistry store;
             if (!store.OpenKey(mainWindowKey, true))
                 return std::string("not opened");
             return Reported([&] { store.WriteString("FileReopenItem.Items", recentFiles); });
         },
         [=] {
             TRegistry store;
             ASSERT_TRUE(store.OpenKey(mainWindowKey, false));
             EXPECT_EQ(store.ReadString("FileReopenItem.Items"), recentFiles);
         }},
    };
}

TEST(WholeFiles, InItsOwnProcess)
{
    const char* root = std::getenv(RootVariable);
    const char* how = std::getenv(HowVariable);
    if (!root || !how)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    const std::string work = std::string(root) + "/work", sources = std::string(root) + "/sources";
    std::unique_ptr<SmallFileSystem> disk;
    std::unique_ptr<TSqueeze> squeeze;
    if (std::string(how) == "full") {
        // Before anything starts a thread: the threads started later see the small file system too.
        disk = std::make_unique<SmallFileSystem>(work, 64 << 20);
        if (!disk->Active())
            std::_Exit(NoSmallFileSystem);
        squeeze = std::make_unique<TFullDisk>(*disk, work + "/filler");
        // The saves' named temporary files, where unnamed ones are not used.
        AllowUnnamedStaging(false);
    } else {
        squeeze = std::make_unique<TSizeLimit>();
    }
    PrepareProgram();
    WireProgram();
    GetShellCommands().RunStartupWizard = [] {};
    GetAlgData()->TuningDetectGlobal.SetValue(0);
    for (const TWrittenFile& row : Writers(work, sources))
        CheckWriter(row, *squeeze);
    UnwireProgram();
}

int RunWriters(const std::string& how)
{
    TempDir root;
    const std::string work = root.file("work");
    fs::create_directories(work);
    fs::create_directories(root.file("sources"));
    return RunTestInOwnProcess(WriterTest,
                               {std::string(RootVariable) + "=" + root.path().string(),
                                std::string(HowVariable) + "=" + how, "XDG_DATA_HOME=" + work + "/data",
                                "XDG_CONFIG_HOME=" + work + "/config", "HOME=" + work + "/home"},
                               std::chrono::seconds(600));
}

TEST(WholeFiles, PastTheFileSizeLimit)
{
    if (std::getenv(RootVariable))
        GTEST_SKIP();
    EXPECT_EQ(RunWriters("limit"), 0);
}

TEST(WholeFiles, OnAFullDisk)
{
    if (std::getenv(RootVariable))
        GTEST_SKIP();
    const int status = RunWriters("full");
    if (status == NoSmallFileSystem)
        GTEST_SKIP() << "the system refused a file system of the test's own (only root may mount one)";
    EXPECT_EQ(status, 0);
}

} // namespace
