/*
 * Checks the last stage of the audio chain, which turns integer samples into output bytes of a
 * chosen width and channel count. Writer puts a filter made by CreateFinalFilter on top of a
 * sample vector, and ReadBytes collects what it writes. The expected bytes fix the rounding, the
 * byte order and the way added channels are filled.
 */
#include "audio/FinalFilters.h"

#include "ChainTestSupport.h"

#include <gtest/gtest.h>

using namespace chaintest;

namespace {

std::vector<unsigned char> ReadBytes(IAudioReader& r, unsigned frames, size_t frameBytes)
{
    // The buffer is filled with 0xEE so that bytes the filter leaves unwritten differ from
    // silence. It is then cut to the frames that Read reported.
    std::vector<unsigned char> v(frames * frameBytes, 0xEE);
    v.resize(r.Read(v.data(), frames) * frameBytes);
    return v;
}

std::unique_ptr<IAudioReader> Writer(unsigned channels, std::vector<int32_t> samples, unsigned outChannels, short bits)
{
    return CreateFinalFilter(std::make_unique<TVectorSampleStream>(channels, std::move(samples)), outChannels, bits);
}

} // namespace

TEST(FinalFilters, SampleWidthsTable)
{
    const std::vector<int32_t> x{-32768, -1, 0, 255, 32767};
    // The 8-bit value is the sample divided by 256, rounded down, plus 128: -1 gives -1 + 128 =
    // 127, while 255 gives 0 + 128 = 128.
    EXPECT_EQ(ReadBytes(*Writer(1, x, 1, 8), 5, 1), (std::vector<unsigned char>{0, 127, 128, 128, 255}));
    EXPECT_EQ(ReadBytes(*Writer(1, {-32768, 32767, -2}, 1, 16), 3, 2),
              (std::vector<unsigned char>{0x00, 0x80, 0xFF, 0x7F, 0xFE, 0xFF}));
    EXPECT_EQ(ReadBytes(*Writer(1, {-1, 5}, 1, 32), 2, 4),
              (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0}));
    // any width other than 8 and 16 writes 32 bits
    EXPECT_EQ(ReadBytes(*Writer(1, {-32768}, 1, 24), 1, 4), (std::vector<unsigned char>{0x00, 0x80, 0xFF, 0xFF}));
}

TEST(FinalFilters, FactoryPicksOneOfTwelveWriters)
{
    struct Case {
        unsigned in, out;
        short bits;
        const char* type;
    };
    const Case cases[] = {
        {1, 1, 8, "TFinalFilterMono__8bits"},       {1, 1, 16, "TFinalFilterMono_16bits"},
        {1, 1, 32, "TFinalFilterMono_32bits"},      {1, 2, 8, "TFinalFilterMonoCopy__8bits"},
        {1, 3, 16, "TFinalFilterMonoCopy_16bits"},  {1, 2, 32, "TFinalFilterMonoCopy_32bits"},
        {2, 2, 8, "TFinalFilterMulti__8bits"},      {2, 2, 16, "TFinalFilterMulti_16bits"},
        {3, 3, 32, "TFinalFilterMulti_32bits"},     {2, 5, 8, "TFinalFilterMultiCopy__8bits"},
        {3, 4, 16, "TFinalFilterMultiCopy_16bits"}, {2, 3, 32, "TFinalFilterMultiCopy_32bits"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeName(*Writer(c.in, {}, c.out, c.bits)), c.type);
    // Channels can be repeated but not dropped: 3 into 2 yields no filter.
    EXPECT_EQ(Writer(3, {}, 2, 16), nullptr);
}

TEST(FinalFilters, ExtraChannelsRepeatTheWrittenChannels)
{
    EXPECT_EQ(ReadBytes(*Writer(1, {-32768, 256}, 2, 8), 2, 2), (std::vector<unsigned char>{0, 0, 129, 129}));
    EXPECT_EQ(ReadBytes(*Writer(2, {1, 2, 3, 4}, 5, 8), 2, 5),
              (std::vector<unsigned char>{128, 128, 128, 128, 128, 128, 128, 128, 128, 128}));
    // The source channels repeat in turn until the frame is full, and the next frame starts again
    // with the first: 129, 130, 129, 130, 129, then 131.
    EXPECT_EQ(ReadBytes(*Writer(2, {256, 512, 768, 1024}, 5, 8), 2, 5),
              (std::vector<unsigned char>{129, 130, 129, 130, 129, 131, 132, 131, 132, 131}));
    EXPECT_EQ(ReadBytes(*Writer(3, {1, 2, 3}, 4, 16), 1, 8), (std::vector<unsigned char>{1, 0, 2, 0, 3, 0, 1, 0}));
    EXPECT_EQ(ReadBytes(*Writer(2, {-1, 7}, 3, 32), 1, 12),
              (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(FinalFilters, LongReadsAreServedBlockByBlock)
{
    const auto x = RandomSamples(2 * 20000 + 2, 5);
    auto src = std::make_unique<TVectorSampleStream>(2, x);
    // The filter owns the source from here on, so this pointer is valid only while w lives.
    auto* raw = src.get();
    auto w = CreateFinalFilter(std::move(src), 2, 16);
    EXPECT_EQ(w->GetLength(), 20001u);
    const auto bytes = ReadBytes(*w, 25000, 4);
    ASSERT_EQ(bytes.size(), 20001u * 4);
    // The source saw no request larger than one block, although 25000 frames were asked for at
    // once.
    EXPECT_EQ(raw->largestRead, AudioBlockFrames);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8), x[i]) << i;
    EXPECT_EQ(w->Read(nullptr, 10), 0u);

    // Frame 19999 of 20001 leaves two frames, the last 8 bytes.
    ASSERT_TRUE(w->Seek(19999));
    const auto tail = ReadBytes(*w, 10, 4);
    EXPECT_EQ(tail, std::vector<unsigned char>(bytes.end() - 8, bytes.end()));
    // A seek that fails in the source must come back as a failure of the filter.
    raw->failSeeks = true;
    EXPECT_FALSE(w->Seek(0));
}
