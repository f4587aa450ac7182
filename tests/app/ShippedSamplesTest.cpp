// The example recordings beside the program open as audio documents of a length worth transcribing,
// and the recognition presets shipped beside it load as settings of a method the program runs.
#include "audio/WavData.h"
#include "foundation/AlgData.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ShippedSamplesTest, EveryExampleOpensAsAudioOfAFewSeconds)
{
    const std::filesystem::path folder = ZARN_SOURCE_DIR "/data/Samples";
    int count = 0;
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".wav")
            continue;
        ++count;
        bytes += entry.file_size();
        TPtr<TWavData> audio;
        ASSERT_NO_THROW(TWavData::Open(entry.path().string(), audio, false)) << entry.path();
        ASSERT_TRUE(audio);
        EXPECT_GE(audio->OriginalLength, 2 * 22050) << entry.path();
        EXPECT_LE(audio->OriginalLength, 10 * 22050) << entry.path();
    }
    EXPECT_GE(count, 3);
    EXPECT_LE(bytes, 600u * 1024); // kept small
}

TEST(ShippedSamplesTest, EveryRecognitionPresetLoadsWithAKnownMethod)
{
    const std::filesystem::path folder = ZARN_SOURCE_DIR "/data/Recognition Settings";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".zset")
            continue;
        ++count;
        halgdat settings;
        ASSERT_NO_THROW(settings.LoadFromXMLFile(entry.path().string())) << entry.path();
        const int method = settings.GetItem("Pitch.Method").GetValue();
        EXPECT_TRUE(method == 3 || method == 9 || method == 10) << entry.path() << ": " << method;
    }
    EXPECT_GE(count, 4); // the wizard offers a choice
}

} // namespace
