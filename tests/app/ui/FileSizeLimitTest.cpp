// Saving past the file-size limit (`ulimit -f`): the system ends a process that writes past it with
// SIGXFSZ unless the process ignores the signal, and then the write fails with EFBIG instead. The
// program's start ignores it, so that such a save says why, as on a full disk, and keeps the old file.
// The test support ignores the signal for its own tests; this test starts the program's start in a
// process of its own with the signal's default action, as a shell starts the program.
#include "app/ui/ProgramWiring.h"
#include "audio/WavData.h"
#include "editor/model/NEData.h"
#include "model/ZarnState.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/NoteDocuments.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace zarn::test;

namespace {

// Set in the environment of the process that saves under the limit; it holds the folder to save in.
constexpr const char* LimitVariable = "ZARN_TEST_FILE_SIZE_LIMIT";
constexpr const char* LimitTest = "SavingPastTheFileSizeLimit.InItsOwnProcess";
constexpr rlim_t Limit = 16384;

std::string FileText(const std::string& path)
{
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(SavingPastTheFileSizeLimit, InItsOwnProcess)
{
    const char* variable = std::getenv(LimitVariable);
    if (!variable)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    const std::string folder = std::string(variable) + "/documents";
    std::filesystem::create_directory(folder);
    const std::string document = folder + "/take.zne", midi = folder + "/take.mid", wave = folder + "/take.wav";
    WriteFileText(document, "the old document");
    WriteFileText(midi, "the old MIDI file");
    WriteFileText(wave, "the old WAV file");
    TPtr<TNEData> doc = MakeFourThousandNotes();
    // A recording of 2 s, which a WAV export writes far past the limit.
    const std::string recording = std::string(variable) + "/recording.wav";
    WriteFileBytes(recording, PcmWav(22050, 1, 16, Pcm16Bytes(SineSamples(22050, 1, 44100, 440.0))));

    // As a shell starts the program: the signal's default action, and the limit.
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    limit.rlim_cur = Limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    PrepareProgram();

    const std::string tooLarge = std::strerror(EFBIG);
    EXPECT_EQ(FailureText([&] { doc->SaveToFile(document); }), "Cannot write to " + document + "\n" + tooLarge);
    EXPECT_EQ(FailureText([&] { doc->SaveToFile(midi); }), "Writing file <" + midi + "> is failed.\n" + tooLarge);
    // The audio window's export, as its save command writes it.
    TPtr<TWavData> audio;
    TWavData::Open(recording, audio, false);
    TPtr<TWinData> exported(audio);
    EXPECT_EQ(FailureText([&] { SaveWinDataToFile(exported, wave); }), "Cannot write to " + wave + "\n" + tooLarge);
    EXPECT_EQ(FileText(document), "the old document");
    EXPECT_EQ(FileText(midi), "the old MIDI file");
    EXPECT_EQ(FileText(wave), "the old WAV file");
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"take.mid", "take.wav", "take.zne"}))
        << "no temporary file is left";
}

TEST(SavingPastTheFileSizeLimit, SaysWhyAndKeepsTheOldFileInsteadOfEndingTheProgram)
{
    if (std::getenv(LimitVariable))
        GTEST_SKIP();
    TempDir root;
    const std::string folder = root.path().string();
    for (const char* sub : {"data", "config", "home"})
        std::filesystem::create_directory(root.file(sub));
    // A process ended by the signal gives -2.
    EXPECT_EQ(RunTestInOwnProcess(LimitTest,
                                  {std::string(LimitVariable) + "=" + folder, "XDG_DATA_HOME=" + folder + "/data",
                                   "XDG_CONFIG_HOME=" + folder + "/config", "HOME=" + folder + "/home"},
                                  std::chrono::seconds(120)),
              0);
}

} // namespace
