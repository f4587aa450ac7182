// The example recordings beside the program open as audio documents of a length worth transcribing,
// and the recognition presets shipped beside it (one per kind of music, each with its line of text)
// load as settings of a method the program runs.
#include "audio/WavData.h"
#include "foundation/AlgData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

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

TEST(ShippedSamplesTest, TheRecognitionPresetsLoadWithAMethodTheDialogOffersAndSayWhatTheyAreFor)
{
    const std::filesystem::path folder = ZARN_SOURCE_DIR "/data/Recognition Settings";
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".zset")
            continue;
        const std::string name = entry.path().stem().string();
        names.insert(name);
        halgdat settings;
        ASSERT_NO_THROW(settings.LoadFromXMLFile(entry.path().string())) << name;
        const int method = settings.GetItem("Pitch.Method").GetValue();
        EXPECT_TRUE(method == 3 || method == 9 || method == 10) << name << ": " << method;
        EXPECT_EQ(settings.GetItem("Notes.Method").GetValue(), 2) << name; // what the dialog stores
        EXPECT_FALSE(RecognitionPresetInfo(name).empty()) << name;
    }
    EXPECT_EQ(names, (std::set<std::string>{"Band", "Drums", "Guitar", "Melody", "Piano"}));
}

} // namespace
