// The audio files' roads that once went through /proc/self/fd, where /proc is missing (a container or
// chroot without it): saving a wave file, the MPEG decoder's second look at a WAV file, and the Windows
// Media reader, which wants a name. In a process of its own that hides /proc from itself.
#include "audio/WaveExpansion.h"
#include "audio/WaveReader.h"
#include "foundation/HFile.h"
#include "platform/Paths.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace zarn::test;
namespace fs = std::filesystem;

namespace {

// Set in the environment of the process that works without /proc; it holds the folder it works in.
constexpr const char* NoProcVariable = "ZARN_TEST_NO_PROC";
constexpr const char* NoProcTest = "AudioWithoutProc.InItsOwnProcess";

TEST(AudioWithoutProc, InItsOwnProcess)
{
    const char* variable = std::getenv(NoProcVariable);
    if (!variable)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    const fs::path folder = variable;
    fs::create_directory(folder / "temp");
    SetTempFolder((folder / "temp").string());
    const std::string source = (folder / "song.wav").string();
    WriteFileBytes(source, PcmWav(44100, 2, 16, Pcm16Bytes(SineSamples(44100, 2, 100000, 440.0))));
    const std::string withProc = (folder / "with.wav").string();
    ASSERT_EQ(SaveWaveFile(source, withProc, false), 50000);
    const std::string mpegInWav = (folder / "mpeg.wav").string();
    ASSERT_TRUE(EncodeWav(mpegInWav, "libmp3lame", 44100, 2, SineSamples(44100, 2, 88200, 440.0), 128000));
    const std::string wma = (folder / "tone.wma").string();
    ASSERT_TRUE(EncodeAudioFile(wma, "asf", "wmav2", 22050, 1, SineSamples(22050, 1, 22050, 440.0), 64000));
    {
        // The road that needs /proc: the save's temporary file has no name until the commit.
        TAtomicFile probe((folder / "probe.wav").string());
        EXPECT_TRUE(probe.IsUnnamed());
    }

    ProcHidden hidden;
    if (!hidden.Active()) {
        std::fflush(nullptr);
        std::_Exit(ProcNotHidden);
    }
    ASSERT_FALSE(fs::exists("/proc/self/fd"));

    // Saved as with /proc, new and over an old file, with nothing else left behind.
    const std::string saved = (folder / "saved.wav").string();
    EXPECT_EQ(SaveWaveFile(source, saved, false), 50000);
    EXPECT_EQ(ReadFileBytes(saved), ReadFileBytes(withProc));
    WriteFileText(saved, "the old file");
    EXPECT_EQ(SaveWaveFile(source, saved, false), 50000);
    EXPECT_EQ(ReadFileBytes(saved), ReadFileBytes(withProc));
    EXPECT_EQ(FilesIn(folder / "temp"), std::vector<std::string>{});

    // MPEG audio in a WAV file still goes to the MPEG decoder, which opens the file a second time.
    TWaveReader mpeg;
    ASSERT_TRUE(mpeg.Open(mpegInWav.c_str())) << mpeg.GetErrorText();
    EXPECT_EQ(mpeg.GetFormatKind(), AudioFormatMPEG);

    TWaveReader windowsMedia;
    ASSERT_TRUE(windowsMedia.Open(wma.c_str())) << windowsMedia.GetErrorText();
    EXPECT_EQ(windowsMedia.GetFormatKind(), AudioFormatWMA);
    ASSERT_TRUE(windowsMedia.SetFormat(22050, 1, 16)) << windowsMedia.GetErrorText();
    EXPECT_GT(windowsMedia.GetLength(), 20000u);
    SetTempFolder("");
}

TEST(AudioWithoutProc, FilesAreSavedAndOpenedAsWithIt)
{
    if (std::getenv(NoProcVariable))
        GTEST_SKIP();
    TempDir folder;
    const int status = RunTestInOwnProcess(NoProcTest, {std::string(NoProcVariable) + "=" + folder.path().string()},
                                           std::chrono::seconds(120));
    if (status == ProcNotHidden)
        GTEST_SKIP() << "the system refused a mount namespace (only root may make one)";
    EXPECT_EQ(status, 0);
}

} // namespace
