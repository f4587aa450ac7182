/*
 * Checks the sample-rate filters against values worked out by hand and against slow, direct
 * reference calculations in 64 bits. MakeFilter and Expected take the same two rates and branch
 * alike, so a filter and its reference describe the same conversion: a whole factor down is
 * averaged, any other fall is decimated, a rise is interpolated. The tests feed interleaved frames
 * from a vector source, read the filter in one go or in chunks, and compare whole vectors. A raw
 * pointer kept to the source, which the filter then owns, lets some tests refuse its seeks or look
 * at its largest read.
 */
#include "audio/RateFilters.h"

#include "ChainTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace chaintest;

namespace {

std::unique_ptr<TVectorSampleStream> Source(unsigned channels, std::vector<int32_t> samples)
{
    return std::make_unique<TVectorSampleStream>(channels, std::move(samples));
}

// Makes a single Read of at most `frames` frames and trims the vector to what came back, so a
// longer result is cut there: tests that expect more than 1000 frames must pass a larger count.
std::vector<int32_t> ReadAll(ISampleStream& s, unsigned frames = 1000)
{
    std::vector<int32_t> v(size_t(frames) * s.channels);
    v.resize(size_t(s.Read(v.data(), frames)) * s.channels);
    return v;
}

// Rounds toward negative infinity for a positive b, as an arithmetic right shift does: -3 by 2
// gives -((3 + 1) / 2) = -2, where plain division gives -1.
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Independent forms of what each family must deliver, per channel of interleaved frames.
std::vector<int32_t> ExpectedAverage(const std::vector<int32_t>& x, unsigned ch, unsigned g)
{
    // Frames left over after the last full group of g are dropped.
    const size_t frames = x.size() / ch / g;
    // Groups of 2, 4 and 8 round down, all others toward zero: the pair -1, 0 gives -1, while six
    // frames that add up to -5 give 0.
    const bool shift = g == 2 || g == 4 || g == 8;
    std::vector<int32_t> out;
    for (size_t k = 0; k < frames; ++k)
        for (unsigned c = 0; c < ch; ++c) {
            int64_t sum = 0;
            for (unsigned j = 0; j < g; ++j)
                sum += x[(k * g + j) * ch + c];
            out.push_back(static_cast<int32_t>(shift ? FloorDiv(sum, g) : sum / g));
        }
    return out;
}

std::vector<int32_t> ExpectedDecimation(const std::vector<int32_t>& x, unsigned ch, uint64_t N, uint64_t M)
{
    const uint64_t length = x.size() / ch;
    const uint64_t frames = length * M / N; // an output needs the input to reach its span's end
    std::vector<int32_t> out;
    for (uint64_t k = 0; k < frames; ++k)
        for (unsigned c = 0; c < ch; ++c) {
            int64_t total = 0;
            // Both rates are laid on one scale where an input frame is M wide and an output frame
            // N wide; each input counts by the width it shares with the output. At 3:2 the inputs
            // 10, 20, 30 give (10 * 2 + 20 * 1) / 3 = 13 and (20 * 1 + 30 * 2) / 3 = 26.
            for (uint64_t i = k * N / M; i * M < (k + 1) * N; ++i) {
                const uint64_t from = std::max(i * M, k * N), to = std::min(i * M + M, k * N + N);
                total += int64_t(x[i * ch + c]) * int64_t(to - from);
            }
            // The shares add up to N, so this is a weighted mean; the division cuts toward zero,
            // and -40 / 3 gives -13.
            out.push_back(static_cast<int32_t>(total / int64_t(N)));
        }
    return out;
}

std::vector<int32_t> ExpectedInterpolation(const std::vector<int32_t>& x, unsigned ch, uint64_t N, uint64_t M)
{
    const uint64_t length = x.size() / ch;
    std::vector<int32_t> out;
    // Without this return, length - 1 below would wrap around to a huge unsigned value.
    if (length == 0)
        return out;
    // The last output lies at or before the last input frame, since nothing follows to interpolate
    // with: two frames doubled give three outputs, not four.
    for (uint64_t k = 0; k <= (length - 1) * M / N; ++k)
        for (unsigned c = 0; c < ch; ++c) {
            const uint64_t i = k * N / M, s = k * N % M;
            const int64_t left = x[i * ch + c];
            // An output that falls on an input frame copies it. The last output may fall on the
            // last frame, where reading the right neighbour would run past the end; with s above
            // zero that neighbour exists.
            if (s == 0) {
                out.push_back(static_cast<int32_t>(left));
            } else {
                const int64_t right = x[(i + 1) * ch + c];
                // The line between both neighbours, scaled by M. At 2:3 with inputs 0, 3, 6,
                // output 1 has i = 0 and s = 2: 3 * 2 + 0 * 3 = 6, and 6 / 3 = 2.
                const int64_t num = (right - left) * int64_t(s) + left * int64_t(M);
                // doubling divides by a shift, every other factor by a division toward zero
                out.push_back(static_cast<int32_t>(M == 2 && N == 1 ? FloorDiv(num, 2) : num / int64_t(M)));
            }
        }
    return out;
}

// The type text only labels a failure; the rates alone decide which filter MakeFilter builds.
struct Family {
    std::string type;
    unsigned inRate, outRate;
};

std::unique_ptr<ISampleStream> MakeFilter(std::unique_ptr<ISampleStream> src, unsigned inRate, unsigned outRate)
{
    if (inRate % outRate == 0)
        return CreateAverageFilter(std::move(src), inRate / outRate);
    if (inRate > outRate)
        return CreateDecimator(std::move(src), inRate, outRate);
    return CreateInterpolator(std::move(src), inRate, outRate);
}

// Reduces with std::gcd rather than the Gcd under test, so that a mistake in the latter cannot
// cancel out in the comparison.
std::vector<int32_t> Expected(const std::vector<int32_t>& x, unsigned ch, unsigned inRate, unsigned outRate)
{
    if (inRate % outRate == 0)
        return ExpectedAverage(x, ch, inRate / outRate);
    const unsigned d = std::gcd(inRate, outRate);
    if (inRate > outRate)
        return ExpectedDecimation(x, ch, inRate / d, outRate / d);
    return ExpectedInterpolation(x, ch, inRate / d, outRate / d);
}

} // namespace

TEST(RateFilters, Gcd)
{
    EXPECT_EQ(Gcd(48000, 22050), 150u);
    EXPECT_EQ(Gcd(22050, 48000), 150u);
    EXPECT_EQ(Gcd(7, 7), 7u);
    EXPECT_EQ(Gcd(100000, 99999), 1u);
    EXPECT_EQ(Gcd(9, 0), 9u);
    EXPECT_EQ(Gcd(0, 9), 9u);
}

// The rows pair neighbours on both sides of a change of class, such as 65536:3 and 65537:2. N and
// M are the rates divided by their greatest common divisor: 48000 and 22050 share 150, which
// leaves 320 and 147.
TEST(RateFilters, FactoriesPickTheClassAndReduceTheRatio)
{
    struct Case {
        unsigned in, out, channels;
        const char* type;
        unsigned N, M;
    };
    const Case cases[] = {
        {48000, 22050, 2, "TFilter_DecMultiXX", 320, 147},
        {48000, 22050, 1, "TFilter_DecMonoXX", 320, 147},
        {44100, 32000, 1, "TFilter_DecMonoXX", 441, 320},
        {100000, 99999, 1, "TFilter_DecMonoXXext", 100000, 99999},
        {100000, 99999, 2, "TFilter_DecMultiXXext", 100000, 99999},
        {65536, 3, 1, "TFilter_DecMonoXX", 65536, 3},
        {65537, 2, 1, "TFilter_DecMonoXXext", 65537, 2},
        {8000, 22050, 1, "TFilter_IncMonoXX", 160, 441},
        {8000, 22050, 3, "TFilter_IncMultiXX", 160, 441},
        {11025, 22050, 1, "TFilter_IncMono2", 1, 2},
        {22050, 44100, 2, "TFilter_IncMulti2", 1, 2},
        {11025, 44100, 1, "TFilter_IncMonoX", 1, 4},
        {11025, 44100, 2, "TFilter_IncMultiX", 1, 4},
        {22050, 22051, 1, "TFilter_IncMonoXXext", 22050, 22051},
        {22050, 22051, 2, "TFilter_IncMultiXXext", 22050, 22051},
        {21844, 21845, 1, "TFilter_IncMonoXX", 21844, 21845},
        // a whole factor too large for 32-bit products runs as the 64-bit rational interpolator
        {1, 30000, 1, "TFilter_IncMonoXXext", 1, 30000},
    };
    for (const Case& c : cases) {
        auto f = c.in > c.out ? CreateDecimator(Source(c.channels, {}), c.in, c.out)
                              : CreateInterpolator(Source(c.channels, {}), c.in, c.out);
        EXPECT_EQ(TypeName(*f), c.type) << c.in << " to " << c.out;
        auto* ratio = dynamic_cast<IRatioFilter*>(f.get());
        // Stops here on a null cast, because the next lines dereference the pointer.
        ASSERT_NE(ratio, nullptr);
        EXPECT_EQ(ratio->InUnits(), c.N) << c.in << " to " << c.out;
        EXPECT_EQ(ratio->OutUnits(), c.M) << c.in << " to " << c.out;
        EXPECT_EQ(f->channels, c.channels);
    }
    const std::pair<unsigned, const char*> averages[] = {{2, "TFilter_Avrg2"}, {3, "TFilter_Avrg3"},
                                                         {4, "TFilter_Avrg4"}, {8, "TFilter_Avrg8"},
                                                         {5, "TFilter_AvrgX"}, {6, "TFilter_AvrgX"}};
    for (auto [g, type] : averages)
        EXPECT_EQ(TypeName(*CreateAverageFilter(Source(2, {}), g)), type);
}

// The length is what the filter announces before any read, and y is what it delivers. In the
// decimation rows the announced length is one higher: four frames at 3:2 make 8 / 3 outputs,
// announced as 3 and delivered as 2.
TEST(RateFilters, ValueTable)
{
    struct Case {
        const char* what;
        unsigned in, out, channels;
        std::vector<int32_t> x, y;
        unsigned length;
    };
    const Case cases[] = {
        {"decimation 3:2", 3, 2, 1, {10, 20, 30, 40}, {13, 26}, 3},
        {"decimation 3:2 negative", 3, 2, 1, {-10, -20, -30, -40}, {-13, -26}, 3},
        {"decimation 5:3", 5, 3, 1, {1, 2, 3, 4, 5, 6}, {1, 3, 4}, 4},
        {"doubling", 1, 2, 1, {1, 2}, {1, 1, 2}, 3},
        {"doubling negative", 1, 2, 1, {-1, -2}, {-1, -2, -2}, 3},
        {"doubling stereo", 1, 2, 2, {1, -1, 2, -2}, {1, -1, 1, -2, 2, -2}, 3},
        {"whole factor 3", 1, 3, 1, {0, 3}, {0, 1, 2, 3}, 4},
        {"whole factor 3 negative", 1, 3, 1, {0, -2}, {0, 0, -1, -2}, 4},
        {"rational 2:3", 2, 3, 1, {0, 3, 6}, {0, 2, 4, 6}, 4},
        {"rational 2:3 toward zero", 2, 3, 1, {0, -1}, {0, 0}, 2},
        {"average 2", 2, 1, 1, {-1, 0, 1, 2}, {-1, 1}, 2},
        {"average 3", 3, 1, 1, {-1, 0, 0, 5}, {0}, 1},
        {"average 4 stereo", 4, 1, 2, {-1, 1, 0, 0, 0, 0, 0, 0}, {-1, 0}, 1},
        {"average 6", 6, 1, 1, {0, 0, 0, 0, 0, -5}, {0}, 1},
    };
    for (const Case& c : cases) {
        auto f = MakeFilter(Source(c.channels, c.x), c.in, c.out);
        EXPECT_EQ(f->GetLength(), c.length) << c.what;
        EXPECT_EQ(ReadAll(*f), c.y) << c.what;
        // A filter read to its end must go on delivering nothing.
        EXPECT_EQ(ReadAll(*f), std::vector<int32_t>{}) << c.what;
    }
}

TEST(RateFilters, EmptySourceDeliversNothing)
{
    for (auto [in, out] : {std::pair{2u, 1u}, {5u, 1u}, {3u, 2u}, {1u, 2u}, {1u, 3u}, {2u, 3u}, {100000u, 99999u}})
        for (unsigned ch : {1u, 2u}) {
            auto f = MakeFilter(Source(ch, {}), in, out);
            EXPECT_EQ(f->GetLength(), 0u) << in << ":" << out;
            EXPECT_EQ(ReadAll(*f), std::vector<int32_t>{}) << in << ":" << out;
            if (auto* r = dynamic_cast<IRatioFilter*>(f.get())) {
                EXPECT_TRUE(r->Ended());
                // An empty source has no frame 0, so even a seek to the start is refused.
                EXPECT_FALSE(f->Seek(0)) << in << ":" << out;
            }
        }
}

// Output frame 3 lies halfway between inputs 1 and 2, so a seek there must fetch both: (21 - 7) >>
// 1 = 7. The second seek goes backwards from the end, to (10 + 21) >> 1 = 15.
TEST(RateFilters, SeekToAnOddFrameOfADoublingFilterGivesTheMeanOfTheNeighbours)
{
    auto f = CreateInterpolator(Source(1, {10, 21, -7}), 11025, 22050);
    ASSERT_TRUE(f->Seek(3));
    EXPECT_EQ(ReadAll(*f), (std::vector<int32_t>{(21 - 7) >> 1, -7}));
    ASSERT_TRUE(f->Seek(1));
    EXPECT_EQ(ReadAll(*f, 1), std::vector<int32_t>{15});
}

TEST(RateFilters, RefusedSourceSeekLeavesTheFilterAsItWas)
{
    auto src = Source(1, {1, 2, 3, 4, 5, 6, 7, 8});
    // Taken before the move below empties src; it stays valid as long as the filter owns the
    // stream.
    auto* raw = src.get();
    auto f = CreateDecimator(std::move(src), 3, 2);
    raw->failSeeks = true;
    EXPECT_FALSE(f->Seek(1));
    EXPECT_FALSE(dynamic_cast<IRatioFilter&>(*f).Ended());
    raw->failSeeks = false;
    ASSERT_TRUE(f->Seek(1));
    // Frame 1 spans units 3 to 6 of the common scale: (2 * 1 + 3 * 2) / 3 = 2. A position moved by
    // the refused seek would show up in these values.
    EXPECT_EQ(ReadAll(*f), (std::vector<int32_t>{2, 4, 5, 7}));
}

// For every family, mono and multi-channel: the frames equal the independent form, reading in
// chunks of random sizes gives the same frames as one read, a seek then read equals reading from the
// start and skipping, and no filter asks its source for more than one block.
TEST(RateFilters, EveryFamilyMatchesItsDefinitionAcrossChunksAndSeeks)
{
    const Family families[] = {
        {"TFilter_Avrg2", 2, 1},
        {"TFilter_Avrg3", 3, 1},
        {"TFilter_Avrg4", 4, 1},
        {"TFilter_Avrg8", 8, 1},
        {"TFilter_AvrgX", 5, 1},
        {"DecXX", 48000, 22050},
        {"DecXX", 44100, 32000},
        {"DecXX", 3, 2},
        {"DecXXext", 100000, 99999},
        {"DecXXext", 65537, 2},
        {"DecXXext", 4294967291, 4294967279}, // N + M beyond 32 bits
        {"Inc2", 11025, 22050},
        {"IncX", 11025, 44100},
        {"IncX", 1, 7},
        {"IncXX", 8000, 22050},
        {"IncXX", 2, 3},
        {"IncXXext", 22050, 22051},
        {"IncXXext", 1, 30000},
    };
    // One and two channels have loops of their own; three take the general one.
    for (const Family& fam : families)
        for (unsigned ch : {1u, 2u, 3u}) {
            SCOPED_TRACE(fam.type + " " + std::to_string(fam.inRate) + ":" + std::to_string(fam.outRate) +
                         " channels " + std::to_string(ch));
            // These two ratios need their own input sizes. At 65537:2 one output takes over 32768
            // inputs, and 98308 frames make just three outputs; at 1:30000 five frames already
            // make 120001.
            const bool huge = fam.inRate == 65537 || fam.outRate == 30000;
            const unsigned frames = huge ? (fam.outRate == 30000 ? 5 : 3 * 65537 / 2 + 3) : 3 * 8192 + 1001;
            const auto x = RandomSamples(size_t(frames) * ch, fam.inRate + ch);
            const auto expected = Expected(x, ch, fam.inRate, fam.outRate);

            auto src = Source(ch, x);
            auto* raw = src.get();
            auto f = MakeFilter(std::move(src), fam.inRate, fam.outRate);
            const unsigned length = f->GetLength();
            // The announced length may exceed the delivered frames by one, as in the value table,
            // but must not fall short, or a caller who trusts it would lose the end.
            ASSERT_GE(length, expected.size() / ch);
            ASSERT_LE(length, expected.size() / ch + 1);

            auto read = [&](int32_t* d, unsigned n) { return f->Read(d, n); };
            const auto whole = ReadInChunks<int32_t>(read, ch, FixedChunks(length + 10));
            ASSERT_EQ(whole, expected);
            ASSERT_TRUE(f->Seek(0));
            EXPECT_EQ(ReadInChunks<int32_t>(read, ch, RandomChunks(9000, frames)), expected);
            ASSERT_TRUE(f->Seek(0));
            EXPECT_EQ(ReadInChunks<int32_t>(read, ch, RandomChunks(40, frames)), expected);

            // Seeks are drawn from the frames delivered, not from the announced length, which may
            // count one that never comes. The first round takes the very last frame.
            const unsigned delivered = static_cast<unsigned>(expected.size() / ch);
            std::mt19937 rng(frames);
            for (int i = 0; i < 6; ++i) {
                const unsigned a =
                    i == 0 ? delivered - 1 : std::uniform_int_distribution<unsigned>(0, delivered - 1)(rng);
                ASSERT_TRUE(f->Seek(a)) << a;
                EXPECT_EQ(ReadInChunks<int32_t>(read, ch, RandomChunks(5000, a)),
                          std::vector<int32_t>(expected.begin() + size_t(a) * ch, expected.end()))
                    << "seek " << a;
            }
            EXPECT_LE(raw->largestRead, AudioBlockFrames);
        }
}

// The 32-bit forms at the edge of their range: full-scale input must not overflow (the sanitizer
// build traps any signed overflow).
TEST(RateFilters, FullScaleInputAtTheThirtyTwoBitLimits)
{
    struct Case {
        unsigned in, out;
        size_t frames;
    };
    // At N = 65536 a decimator's total for a constant -32768 is -2147483648, the lowest 32-bit
    // value. At M = 21845 the interpolation's numerator is bounded by 65535 * 21844 + 32768 *
    // 21845 = 2147363500, just below the highest.
    for (Case c :
         {Case{65535, 2, 3 * 65535 / 2 + 2}, Case{65536, 65535, 5}, Case{21844, 21845, 6}, Case{1, 21845, 3}}) {
        for (int32_t level : {-32768, 32767}) {
            std::vector<int32_t> x(c.frames, level);
            auto f = MakeFilter(Source(1, x), c.in, c.out);
            // The 1:21845 case delivers 2 * 21845 + 1 = 43691 frames, far more than ReadAll's
            // default.
            const auto y = ReadAll(*f, 100000);
            ASSERT_FALSE(y.empty());
            EXPECT_EQ(y, Expected(x, 1, c.in, c.out)) << c.in << ":" << c.out;
            // A mean or a line between equal values is that value exactly, with nothing to round,
            // so any other result is an arithmetic error.
            for (int32_t v : y)
                ASSERT_EQ(v, level);
        }
        std::vector<int32_t> x;
        // Alternating extremes give the largest step between neighbours, 65535, which a constant
        // level never exercises.
        for (size_t i = 0; i < c.frames; ++i)
            x.push_back(i % 2 ? 32767 : -32768);
        EXPECT_EQ(ReadAll(*MakeFilter(Source(1, x), c.in, c.out), 100000), Expected(x, 1, c.in, c.out));
    }
}
