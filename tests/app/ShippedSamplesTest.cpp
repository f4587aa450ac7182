// The example recordings beside the program open as audio documents of a length worth transcribing.
#include "audio/WavData.h"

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

} // namespace
