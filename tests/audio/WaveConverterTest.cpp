/*
 * Checks the reader chains that CreateWaveConverter builds to turn one sample rate, channel count
 * and width into another. A test puts known samples into a TMemAudioStream, builds a chain over it
 * with Chain, and compares what Read, Seek and GetLength give; one test compares the names of the
 * stages instead. The chain counts in frames while many comparisons are over bytes, so FrameBytes
 * links the two. The chain reads from the stream it was handed, so each test declares the stream
 * first and lets it outlive the chain.
 */
#include "audio/WaveConverter.h"
#include "audio/MemAudioStream.h"

#include "ChainTestSupport.h"

#include <gtest/gtest.h>

using namespace chaintest;

namespace {

struct Format {
    unsigned rate;
    unsigned short channels;
    short bits;
};

std::string Describe(Format in, Format out)
{
    return std::to_string(in.rate) + "/" + std::to_string(in.channels) + "/" + std::to_string(in.bits) + " -> " +
        std::to_string(out.rate) + "/" + std::to_string(out.channels) + "/" + std::to_string(out.bits);
}

std::unique_ptr<IAudioReader> Chain(TMemAudioStream& stream, Format in, Format out)
{
    return CreateWaveConverter(&stream, in.rate, in.channels, in.bits, out.rate, out.channels, out.bits);
}

// Widths other than 8 and 16 count as four bytes a sample, so 3 channels at 32 bits make 12 bytes
// a frame, as do 6 channels at 16 bits.
size_t FrameBytes(Format f)
{
    return size_t(f.channels) * (f.bits == 8 ? 1 : f.bits == 16 ? 2 : 4);
}

// Read returns frames, not bytes, so its result is scaled by the frame size before the buffer is
// cut to it. At the end of the input the vector is therefore shorter than asked for, or empty.
std::vector<unsigned char> ReadBytes(IAudioReader& r, unsigned frames, Format out)
{
    std::vector<unsigned char> v(frames * FrameBytes(out));
    v.resize(r.Read(v.data(), frames) * FrameBytes(out));
    return v;
}

// The generator is seeded by the caller, so a failing comparison repeats with the same bytes on
// the next run.
std::vector<unsigned char> RandomPcm(size_t bytes, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<unsigned char> v(bytes);
    for (auto& b : v)
        b = static_cast<unsigned char>(rng());
    return v;
}

} // namespace

TEST(WaveConverter, StagesPickedForEachPairOfFormats)
{
    struct Case {
        Format in, out;
        std::vector<std::string> stages;
    };
    // Stages are listed from the end the caller reads back to the stream. The rate ratio picks the
    // filter: 96000 to 32000 is a whole 3 and gives TFilter_Avrg3, while 48000 to 22050 is about
    // 2.18 and gives a stage ending in XX. The width in the first name follows the output, the one
    // in the last name the input.
    const Case cases[] = {
        {{22050, 1, 16}, {22050, 1, 16}, {"TFinalFilterMono_16bits", "TMonoReader", "TLongStream_16bits"}},
        {{44100, 2, 16}, {22050, 1, 16}, {"TFinalFilterMono_16bits", "TAverageReader_Avrg4", "TLongStream_16bits"}},
        {{44100, 2, 16},
         {22050, 2, 16},
         {"TFinalFilterMulti_16bits", "TFilter_Avrg2", "TStereoReader", "TLongStream_16bits"}},
        {{48000, 2, 16},
         {22050, 2, 16},
         {"TFinalFilterMulti_16bits", "TFilter_DecMultiXX", "TStereoReader", "TLongStream_16bits"}},
        {{11025, 1, 16},
         {22050, 1, 16},
         {"TFinalFilterMono_16bits", "TFilter_IncMono2", "TMonoReader", "TLongStream_16bits"}},
        {{8000, 1, 16},
         {22050, 2, 16},
         {"TFinalFilterMonoCopy_16bits", "TFilter_IncMonoXX", "TMonoReader", "TLongStream_16bits"}},
        {{22050, 2, 16},
         {44100, 2, 8},
         {"TFinalFilterMulti__8bits", "TFilter_IncMulti2", "TStereoReader", "TLongStream_16bits"}},
        // without a whole ratio the channels are mixed first and the rate filter runs on mono
        {{48000, 2, 16},
         {22050, 1, 16},
         {"TFinalFilterMono_16bits", "TFilter_DecMonoXX", "TAverageReader_Avrg2", "TLongStream_16bits"}},
        {{44100, 1, 8}, {22050, 2, 16}, {"TFinalFilterMonoCopy_16bits", "TAverageReader_Avrg2", "TLongStream__8bits"}},
        {{44100, 6, 16}, {22050, 1, 32}, {"TFinalFilterMono_32bits", "TAverageReader_AvrgX", "TLongStream_16bits"}},
        {{22050, 6, 16},
         {22050, 2, 16},
         {"TFinalFilterMulti_16bits", "TCompressReader", "TMultiChannelReader", "TLongStream_16bits"}},
        {{44100, 6, 16},
         {22050, 4, 16},
         {"TFinalFilterMulti_16bits", "TFilter_Avrg2", "TCompressReader", "TMultiChannelReader", "TLongStream_16bits"}},
        {{22050, 2, 8}, {22050, 3, 16}, {"TFinalFilterMultiCopy_16bits", "TStereoReader", "TLongStream__8bits"}},
        {{22050, 1, 16},
         {44100, 1, 16},
         {"TFinalFilterMono_16bits", "TFilter_IncMono2", "TMonoReader", "TLongStream_16bits"}},
        {{96000, 2, 16},
         {32000, 2, 16},
         {"TFinalFilterMulti_16bits", "TFilter_Avrg3", "TStereoReader", "TLongStream_16bits"}},
    };
    // An empty stream is enough here because the stages are compared without reading a sample.
    TMemAudioStream stream({});
    for (const Case& c : cases) {
        auto chain = Chain(stream, c.in, c.out);
        ASSERT_NE(chain, nullptr) << Describe(c.in, c.out);
        EXPECT_EQ(DescribeChain(*chain), c.stages) << Describe(c.in, c.out);
    }
}

TEST(WaveConverter, RefusesZeroRatesAndChannelsAndLeavesTheStreamAlone)
{
    TMemAudioStream stream(TMemAudioStream::Pcm16({1, 2}));
    // Each call has one bad argument and is otherwise valid, so a null result can be put down to
    // that argument alone.
    EXPECT_EQ(CreateWaveConverter(&stream, 0, 1, 16, 22050, 1, 16), nullptr);
    EXPECT_EQ(CreateWaveConverter(&stream, 22050, 0, 16, 22050, 1, 16), nullptr);
    EXPECT_EQ(CreateWaveConverter(&stream, 22050, 1, 16, 0, 1, 16), nullptr);
    EXPECT_EQ(CreateWaveConverter(&stream, 22050, 1, 16, 22050, 0, 16), nullptr);
    EXPECT_EQ(CreateWaveConverter(nullptr, 22050, 1, 16, 22050, 1, 16), nullptr);
    EXPECT_EQ(stream.readCalls, 0u);
}

TEST(WaveConverter, EqualFormatsGiveTheInputByteForByte)
{
    for (Format f : {Format{22050, 1, 8}, Format{44100, 2, 8}, Format{22050, 1, 16}, Format{44100, 2, 16}}) {
        // The seed is built from the format, for example 22050 + 1 + 8 = 22059, so the four
        // formats get different data.
        const auto pcm = RandomPcm(FrameBytes(f) * 20000, f.rate + f.channels + f.bits);
        TMemAudioStream stream(pcm);
        auto chain = Chain(stream, f, f);
        EXPECT_EQ(chain->GetLength(), 20000u) << Describe(f, f);
        // Asks for 30000 frames where 20000 exist, which also checks that the read stops at the
        // end and reports the shorter count.
        EXPECT_EQ(ReadBytes(*chain, 30000, f), pcm) << Describe(f, f);
        EXPECT_EQ(ReadBytes(*chain, 1, f).size(), 0u);
    }
}

TEST(WaveConverter, EightBitInputReadAsSixteenBits)
{
    TMemAudioStream stream({128, 0, 255});
    auto chain = Chain(stream, {8000, 1, 8}, {8000, 1, 16});
    // Eight-bit samples are unsigned with silence at 128. Each becomes (value - 128) * 256, low
    // byte first: 128 gives 0, 0 gives -32768 (00 80) and 255 gives 32512 (00 7F).
    EXPECT_EQ(ReadBytes(*chain, 3, {8000, 1, 16}), (std::vector<unsigned char>{0, 0, 0x00, 0x80, 0x00, 0x7F}));
}

TEST(WaveConverter, StereoToMonoMixesChannelsAndFramesTogether)
{
    // 44100 -> 22050: one mean of L0 R0 L1 R1, rounded toward minus infinity
    TMemAudioStream stream(TMemAudioStream::Pcm16({1, 2, 3, -7, 100, 100, 100, 101}));
    auto chain = Chain(stream, {44100, 2, 16}, {22050, 1, 32});
    std::vector<int32_t> out(4);
    ASSERT_EQ(chain->Read(out.data(), 4), 2u);
    // 1 + 2 + 3 - 7 = -1, and -1 / 4 rounds down to -1, where truncation would give 0. The second
    // frame is 401 / 4 = 100. The 32-bit output carries these values without scaling them up from
    // 16 bits.
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], 100);
}

TEST(WaveConverter, AskedForMoreThanRemainsGivesTheRemainderThenNothing)
{
    TMemAudioStream stream(TMemAudioStream::Pcm16(std::vector<int16_t>(2 * 1000, 5)));
    auto chain = Chain(stream, {44100, 2, 16}, {22050, 2, 16});
    EXPECT_EQ(chain->GetLength(), 500u);
    std::vector<int16_t> out(2 * 600);
    EXPECT_EQ(chain->Read(out.data(), 450), 450u);
    // The 1000 input frames make 500 at half the rate, and 450 are gone, so a request for 100 gets
    // the last 50. A short count is how the chain signals the end, and after it comes 0.
    EXPECT_EQ(chain->Read(out.data(), 100), 50u);
    EXPECT_EQ(chain->Read(out.data(), 100), 0u);
}

// Any chain: reading in chunks of random sizes gives the same frames as one read, a seek then read
// equals reading from the start and skipping, and the stream is never asked for more than one block.
TEST(WaveConverter, ChunkedReadsAndSeeksMatchOneReadForEveryKindOfChain)
{
    const std::pair<Format, Format> pairs[] = {
        {{44100, 2, 16}, {22050, 1, 16}}, {{44100, 2, 16}, {22050, 2, 16}}, {{48000, 2, 16}, {22050, 1, 16}},
        {{48000, 2, 8}, {22050, 2, 8}},   {{8000, 1, 8}, {22050, 2, 16}},   {{11025, 2, 16}, {44100, 3, 32}},
        {{22050, 5, 16}, {16000, 2, 16}}, {{22050, 6, 16}, {44100, 4, 8}},  {{32000, 3, 16}, {22050, 1, 16}},
        {{22050, 1, 16}, {22050, 1, 16}}, {{88200, 6, 16}, {22050, 1, 16}}, {{22050, 2, 16}, {22051, 2, 16}},
    };
    for (const auto& [in, out] : pairs) {
        SCOPED_TRACE(Describe(in, out));
        const unsigned frames = 3 * 8192 + 333;
        // The extra byte leaves an incomplete frame at the end of the stream, except for 8-bit
        // mono, where it is one more whole frame.
        TMemAudioStream stream(RandomPcm(FrameBytes(in) * frames + 1, in.rate + out.rate));
        auto chain = Chain(stream, in, out);
        ASSERT_NE(chain, nullptr);
        const size_t fb = FrameBytes(out);
        auto read = [&](unsigned char* d, unsigned n) { return chain->Read(d, n); };
        // One frame more than the stated length is requested, so that a chain delivering beyond
        // its length would show in the result.
        const auto whole = ReadInChunks<unsigned char>(read, fb, FixedChunks(chain->GetLength() + 1));
        const unsigned delivered = static_cast<unsigned>(whole.size() / fb);
        // A chain may deliver one frame fewer than GetLength says, but no fewer than that. Later
        // comparisons use the delivered count, not the stated length.
        ASSERT_GE(delivered + 1, chain->GetLength());
        // Without a frame to seek to, delivered - 1 below would wrap round to the largest unsigned
        // value.
        ASSERT_GT(delivered, 0u);

        // The chain has been read to its end, so this seek also checks that an exhausted chain can
        // start again.
        ASSERT_TRUE(chain->Seek(0));
        EXPECT_EQ(ReadInChunks<unsigned char>(read, fb, RandomChunks(10000, frames)), whole);
        std::mt19937 rng(frames);
        for (int i = 0; i < 4; ++i) {
            // Positions are drawn independently, so seeks may go backward or forward, and each
            // leaves at least one frame to read.
            const unsigned a = std::uniform_int_distribution<unsigned>(0, delivered - 1)(rng);
            ASSERT_TRUE(chain->Seek(a)) << a;
            EXPECT_EQ(ReadInChunks<unsigned char>(read, fb, RandomChunks(5000, a)),
                      std::vector<unsigned char>(whole.begin() + size_t(a) * fb, whole.end()))
                << "seek " << a;
        }
        EXPECT_LE(stream.largestRead, AudioBlockFrames * FrameBytes(in));
    }
}

// A file claiming a great many channels gets smaller blocks, not gigabyte buffers, and the same values.
TEST(WaveConverter, ManyChannelsReadInSmallerBlocks)
{
    const unsigned channels = 1000, frames = 200;
    std::vector<int16_t> pcm;
    for (unsigned f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c)
            pcm.push_back(static_cast<int16_t>((c * 37 + f * 11) % 2001) - 1000);
    TMemAudioStream stream(TMemAudioStream::Pcm16(pcm));
    auto chain = Chain(stream, {22050, channels, 16}, {22050, 2, 32});
    std::vector<int32_t> out(2 * frames + 2);
    ASSERT_EQ(chain->Read(out.data(), frames + 1), frames);
    for (unsigned f = 0; f < frames; ++f)
        for (unsigned j = 0; j < 2; ++j) {
            // Input channels are dealt out in turn: even ones to output 0, odd ones to output 1,
            // 500 to each. The sum stays within 500 * 1000 and fits easily. The division truncates
            // toward zero, unlike the rounding down in the stereo to mono mix above.
            int32_t sum = 0;
            for (unsigned c = j; c < channels; c += 2)
                sum += pcm[size_t(f) * channels + c];
            ASSERT_EQ(out[2 * f + j], sum / 500) << f << " " << j;
        }
    // The bound is a block of 8 channels at 2 bytes, 16 bytes a frame. A full block of 1000
    // channels would take 2000 bytes a frame, 125 times as much.
    EXPECT_LE(stream.largestRead, AudioBlockFrames * 8 * 2);

    TMemAudioStream wide(TMemAudioStream::Pcm16(std::vector<int16_t>(65535, -3)));
    auto widest = Chain(wide, {48000, 65535, 16}, {22050, 65535, 16});
    ASSERT_NE(widest, nullptr);
    // 65535 is the most channels an unsigned short can hold, and the stream holds a single such
    // frame. At the new rate that is 22050 / 48000, about 0.46 of a frame, yet the length is given
    // as 1.
    EXPECT_EQ(widest->GetLength(), 1u);
}
