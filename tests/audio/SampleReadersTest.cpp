/*
 * Tests the stages that turn PCM bytes held in memory into int32 samples. A long stream widens
 * bytes to samples; on top of it, a channel reader groups samples into frames or an average reader
 * replaces each run of n samples by its mean; a compress reader folds the channels of a channel
 * reader into fewer. Lengths, seeks and reads count in the unit of the stage called: samples,
 * frames or groups. The byte stream is a local declared before the readers, because they work
 * through its address.
 */
#include "audio/SampleReaders.h"
#include "audio/MemAudioStream.h"

#include "ChainTestSupport.h"

#include <gtest/gtest.h>

using namespace chaintest;

namespace {

// Read returns the number of whole frames delivered, so the buffer, sized for the request, is cut
// back to match. Asking a stereo stream of 3 frames for 10 gives 6 values.
std::vector<int32_t> ReadSamples(ISampleStream& s, unsigned frames)
{
    std::vector<int32_t> v(size_t(frames) * s.channels);
    v.resize(size_t(s.Read(v.data(), frames)) * s.channels);
    return v;
}

std::vector<int32_t> ReadFirst(ILongStream& s, unsigned samples)
{
    std::vector<int32_t> v(samples);
    v.resize(s.Read(v.data(), samples));
    return v;
}

} // namespace

TEST(LongStream, WidensEightBitSamplesToTheSixteenBitScale)
{
    TMemAudioStream stream({0, 128, 255, 1, 127});
    auto first = CreateLongStream(&stream, 8);
    EXPECT_EQ(first->GetLength(), 5u);
    // Each byte becomes (byte - 128) * 256: 255 gives 127 * 256 = 32512 and 127 gives -256, so
    // 8-bit sound never reaches 32767.
    EXPECT_EQ(ReadFirst(*first, 5), (std::vector<int32_t>{-32768, 0, 32512, -32512, -256}));
    ASSERT_TRUE(first->Seek(2));
    EXPECT_EQ(ReadFirst(*first, 8), (std::vector<int32_t>{32512, -32512, -256}));
}

TEST(LongStream, SixteenBitSamplesKeepTheirValueAndAnOddLastByteIsDropped)
{
    auto bytes = TMemAudioStream::Pcm16({-32768, 32767, -1, 0, 1234});
    bytes.push_back(0x7F);
    TMemAudioStream stream(bytes);
    auto first = CreateLongStream(&stream, 16);
    EXPECT_EQ(first->GetLength(), 5u);
    EXPECT_EQ(ReadFirst(*first, 9), (std::vector<int32_t>{-32768, 32767, -1, 0, 1234}));
    EXPECT_EQ(ReadFirst(*first, 9), std::vector<int32_t>{});
    ASSERT_TRUE(first->Seek(3));
    // Sample 3 starts at byte 6; the position has to be checked before the next read moves it on.
    EXPECT_EQ(stream.position, 6u);
    EXPECT_EQ(ReadFirst(*first, 1), std::vector<int32_t>{0});
}

TEST(LongStream, AnyWidthButEightReadsAsSixteenBits)
{
    TMemAudioStream stream(TMemAudioStream::Pcm16({-5}));
    auto first = CreateLongStream(&stream, 24);
    EXPECT_NE(dynamic_cast<TLongStream_16bits*>(first.get()), nullptr);
    EXPECT_EQ(ReadFirst(*first, 1), std::vector<int32_t>{-5});
}

// A decoder that hands out its bytes a few at a time must not split frames or samples.
TEST(ChannelReaders, StreamDeliveringInPiecesKeepsFramesWhole)
{
    std::vector<int16_t> pcm;
    // The values run 0, -1, 2, -3 and so on, so a byte lost or joined to the wrong neighbour
    // changes the result.
    for (int i = 0; i < 300; ++i)
        pcm.push_back(static_cast<int16_t>(i * (i % 2 ? -1 : 1)));
    // Odd sizes make deliveries end inside a 2-byte sample as well as inside a 6-byte frame.
    for (unsigned piece : {1u, 3u, 5u}) {
        TMemAudioStream stream(TMemAudioStream::Pcm16(pcm));
        stream.maxReadBytes = piece;
        auto reader = CreateChannelReader(CreateLongStream(&stream, 16), 3);
        std::vector<int32_t> got = ReadSamples(*reader, 100);
        ASSERT_EQ(got.size(), 300u) << piece;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), pcm.begin())) << piece;
    }
}

TEST(ChannelReaders, CountWholeFramesOnly)
{
    struct Case {
        unsigned channels;
        const char* type;
    };
    for (Case c : {Case{1, "mono"}, Case{2, "stereo"}, Case{3, "multi"}}) {
        TMemAudioStream stream(TMemAudioStream::Pcm16({1, 2, 3, 4, 5, 6, 7}));
        auto reader = CreateChannelReader(CreateLongStream(&stream, 16), c.channels);
        EXPECT_EQ(reader->channels, c.channels);
        EXPECT_EQ(reader->GetLength(), 7 / c.channels) << c.type;
        // The division comes first: with 3 channels, 7 / 3 * 3 is 6, so the seventh sample, part
        // of an unfinished frame, is not returned.
        EXPECT_EQ(ReadSamples(*reader, 10).size(), 7 / c.channels * c.channels) << c.type;
        ASSERT_TRUE(reader->Seek(1));
        // Samples are numbered from 1, so frame 1 begins with 2 for mono, 3 for stereo and 4 for
        // three channels.
        EXPECT_EQ(ReadSamples(*reader, 1).front(), int32_t(1 + c.channels)) << c.type;
    }
    TMemAudioStream stream(TMemAudioStream::Pcm16({1, 2, 3, 4}));
    EXPECT_NE(dynamic_cast<TMonoReader*>(CreateChannelReader(CreateLongStream(&stream, 16), 1).get()), nullptr);
    EXPECT_NE(dynamic_cast<TStereoReader*>(CreateChannelReader(CreateLongStream(&stream, 16), 2).get()), nullptr);
    EXPECT_NE(dynamic_cast<TMultiChannelReader*>(CreateChannelReader(CreateLongStream(&stream, 16), 4).get()), nullptr);
}

// Shifts round toward minus infinity, other divisions toward zero.
TEST(AverageReaders, RoundingTable)
{
    struct Case {
        std::vector<int16_t> in;
        unsigned n;
        int32_t mean;
    };
    // Sizes 2, 4 and 8 shift: -5 over 4 is -5 >> 2 = -2. Sizes 3, 5 and 6 divide: -5 over 6 is 0.
    // The last two rows have sums, such as 5 * 32767 = 163835, that do not fit in 16 bits.
    const Case cases[] = {
        {{-1, 0}, 2, -1},
        {{-1, -2}, 2, -2},
        {{1, 2}, 2, 1},
        {{-1, 0, 0}, 3, 0},
        {{-2, 0, 0}, 3, 0},
        {{-3, 0, 0}, 3, -1},
        {{2, 0, 0}, 3, 0},
        {{-1, 0, 0, 0}, 4, -1},
        {{-5, 0, 0, 0}, 4, -2},
        {{5, 0, 0, 0}, 4, 1},
        {{-1, 0, 0, 0, 0, 0, 0, 0}, 8, -1},
        {{-9, 0, 0, 0, 0, 0, 0, 0}, 8, -2},
        {{0, 0, 0, 0, 0, -5}, 6, 0},
        {{0, 0, 0, 0, 0, -6}, 6, -1},
        {{0, 0, 0, 0, -7}, 5, -1},
        {{-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768}, 8, -32768},
        {{32767, 32767, 32767, 32767, 32767}, 5, 32767},
    };
    for (const Case& c : cases) {
        TMemAudioStream stream(TMemAudioStream::Pcm16(c.in));
        auto reader = CreateAverageReader(CreateLongStream(&stream, 16), c.n);
        EXPECT_EQ(ReadSamples(*reader, 1), std::vector<int32_t>{c.mean}) << "n=" << c.n << " first=" << c.in[0];
    }
}

TEST(AverageReaders, FactoryPicksTheFixedVariants)
{
    // Only the type of the reader is looked at and nothing is read, so an empty stream is enough.
    TMemAudioStream stream({});
    auto make = [&](unsigned n) { return CreateAverageReader(CreateLongStream(&stream, 16), n); };
    EXPECT_NE(dynamic_cast<TAverageReader_Avrg2*>(make(2).get()), nullptr);
    EXPECT_NE(dynamic_cast<TAverageReader_Avrg3*>(make(3).get()), nullptr);
    EXPECT_NE(dynamic_cast<TAverageReader_Avrg4*>(make(4).get()), nullptr);
    EXPECT_NE(dynamic_cast<TAverageReader_Avrg8*>(make(8).get()), nullptr);
    EXPECT_NE(dynamic_cast<TAverageReader_AvrgX*>(make(5).get()), nullptr);
    EXPECT_NE(dynamic_cast<TAverageReader_AvrgX*>(make(1).get()), nullptr);
}

TEST(AverageReaders, UnfinishedLastGroupIsDropped)
{
    TMemAudioStream stream(TMemAudioStream::Pcm16({2, 4, 6, 8, 10, 12, 14, 16, 18}));
    auto reader = CreateAverageReader(CreateLongStream(&stream, 16), 2);
    EXPECT_EQ(reader->GetLength(), 4u);
    EXPECT_EQ(ReadSamples(*reader, 10), (std::vector<int32_t>{3, 7, 11, 15}));
    // The ninth sample, 18, has no partner and must not come out as a group of its own on a later
    // read.
    EXPECT_EQ(ReadSamples(*reader, 10), std::vector<int32_t>{});
    ASSERT_TRUE(reader->Seek(3));
    EXPECT_EQ(ReadSamples(*reader, 10), std::vector<int32_t>{15});
}

// Groups that run across block refills, read in chunks of random sizes, equal one long read, and a
// seek equals reading from the start and skipping.
TEST(AverageReaders, ChunkedReadsAndSeeksMatchOneRead)
{
    // None of the group sizes below divides these 24653 samples evenly: 2 leaves 1 over and 7
    // leaves 6, so each reader also meets an unfinished last group.
    const auto samples = RandomSamples(3 * 8192 + 77, 11);
    std::vector<int16_t> pcm(samples.begin(), samples.end());
    for (unsigned n : {2u, 3u, 4u, 8u, 6u, 7u}) {
        TMemAudioStream stream(TMemAudioStream::Pcm16(pcm));
        auto reader = CreateAverageReader(CreateLongStream(&stream, 16), n);
        const unsigned length = reader->GetLength();
        std::vector<int32_t> whole = ReadSamples(*reader, length + 5);
        ASSERT_EQ(whole.size(), length);
        for (unsigned i = 0; i < length; i += 997) {
            int64_t sum = 0;
            for (unsigned j = 0; j < n; ++j)
                sum += samples[size_t(i) * n + j];
            // The expected mean is worked out without a shift: for a power of two, a negative sum
            // is rounded down by hand, so -5 over 4 is -((5 + 3) / 4) = -2. The sum must stay
            // int64_t, since a 32-bit one would turn unsigned when divided by n and spoil negative
            // values.
            const int64_t mean = (n & (n - 1)) == 0 ? (sum >= 0 ? sum / n : -((-sum + n - 1) / n)) : sum / n;
            ASSERT_EQ(whole[i], mean) << n << " " << i;
        }
        ASSERT_TRUE(reader->Seek(0));
        auto read = [&](int32_t* d, unsigned f) { return reader->Read(d, f); };
        EXPECT_EQ(ReadInChunks<int32_t>(read, 1, RandomChunks(5000, n)), whole) << n;
        for (unsigned a : {1u, length / 2 + 1, length - 1}) {
            ASSERT_TRUE(reader->Seek(a));
            EXPECT_EQ(ReadInChunks<int32_t>(read, 1, RandomChunks(3000, a)),
                      std::vector<int32_t>(whole.begin() + a, whole.end()))
                << n << " seek " << a;
        }
    }
}

TEST(CompressReader, ChannelGroupsTable)
{
    struct Case {
        unsigned in, out;
        std::vector<int16_t> frame;
        std::vector<int32_t> expected;
    };
    // In each row input channel i is added to output i % out. Halving shifts, so -3 becomes -2,
    // while dividing truncates, so -1 / 2 becomes 0; the negative inputs tell the two apart.
    const Case cases[] = {
        // halve mode: (in0 + in2) >> 1, in1
        {3, 2, {-1, 7, 0}, {-1, 7}},
        {3, 2, {10, 7, 3}, {6, 7}},
        // divide mode q = 2, r = 1: (in0 + in2 + in4) / 3, (in1 + in3) / 2
        {5, 2, {-1, -1, 0, 0, 0}, {0, 0}},
        {5, 2, {3, 5, 6, -2, 9}, {6, 1}},
        // q = 1, r = 2: halved sums of in0 + in4 and in1 + in5; in2 and in3 unchanged
        {6, 4, {1, -3, 5, 7, 2, 0}, {1, -2, 5, 7}},
        // q = 3, r = 0: three channels each, divided by 3
        {6, 2, {1, 1, 1, 1, -2, -5}, {0, -1}},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> pcm = c.frame;
        // The frame is stored twice, so a reader that consumes the wrong number of input channels
        // per frame gets the second one wrong.
        pcm.insert(pcm.end(), c.frame.begin(), c.frame.end());
        TMemAudioStream stream(TMemAudioStream::Pcm16(pcm));
        TCompressReader reader(CreateChannelReader(CreateLongStream(&stream, 16), c.in), c.out);
        EXPECT_EQ(reader.channels, c.out);
        EXPECT_EQ(reader.GetLength(), 2u);
        std::vector<int32_t> expected = c.expected;
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(ReadSamples(reader, 5), expected) << c.in << " to " << c.out;
        ASSERT_TRUE(reader.Seek(1));
        EXPECT_EQ(ReadSamples(reader, 5), c.expected) << c.in << " to " << c.out;
    }
}
