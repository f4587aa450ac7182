// The windowed audio source: random access through the ring window must give exactly what a straight
// read of the file gives, in every channel view.
#include "audio/Hwav.h"
#include "foundation/Msgs.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <random>

using namespace zarn::test;

namespace {

// Sample values that differ from frame to frame, so that a misplaced ring slot shows.
int16_t Left(int i)
{
    // The cast wraps large values: frame 6554 gives 32771, stored as -32765. Expected values come
    // from this same function, so they wrap alike.
    return static_cast<int16_t>(i * 5 + 1);
}
int16_t Right(int i)
{
    // Another slope and offset than Left, so that exchanged channels show: frame 0 holds 1 on the
    // left and 7777 on the right.
    return static_cast<int16_t>(i * 11 + 7777);
}

std::vector<unsigned char> StereoData(int frames)
{
    std::vector<int16_t> samples;
    samples.reserve(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        samples.push_back(Left(i));
        samples.push_back(Right(i));
    }
    return Pcm16Bytes(samples);
}

std::vector<unsigned char> MonoData(int frames)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(Left(i));
    return Pcm16Bytes(samples);
}

// The expected sample for a channel mode, worked out apart from hwav. The sum and the difference
// are taken as int, so two 16-bit values cannot overflow, and the division drops the fraction
// towards zero.
int View(int left, int right, int mode)
{
    switch (mode) {
    case 0:
        return left;
    case 1:
        return right;
    case 2:
        return (left + right) / 2;
    default:
        return (left - right) / 2;
    }
}

} // namespace

class HwavTest : public TempDirTest {
protected:
    // Writing under a name already used replaces that file. Stereo and Mono use different names,
    // so one file of either kind can exist side by side.
    std::string Write(const std::vector<unsigned char>& bytes, const std::string& name = "a.wav")
    {
        const std::string path = tmp.file(name);
        WriteFileBytes(path, bytes);
        return path;
    }

    std::string Stereo(int frames) { return Write(PcmWav(22050, 2, 16, StereoData(frames))); }
    std::string Mono(int frames) { return Write(PcmWav(22050, 1, 16, MonoData(frames)), "m.wav"); }

    // The whole file through a reader of its own, in one pass.
    static std::vector<int16_t> StraightRead(const std::string& path, unsigned short channels)
    {
        TWaveReader reader;
        EXPECT_TRUE(reader.Open(path.c_str()));
        EXPECT_TRUE(reader.SetFormat(22050, channels, 16));
        // GetLength counts frames. It is widened before the multiplication so that the product is
        // taken in size_t.
        std::vector<int16_t> all(std::size_t{reader.GetLength()} * channels);
        std::size_t done = 0;
        while (done < all.size()) {
            // Read takes and returns frames while done counts single samples, hence the division
            // here and the multiplication below.
            const unsigned got = reader.Read(all.data() + done, static_cast<unsigned>((all.size() - done) / channels));
            // A reader that ends early would otherwise keep the loop running. The vector is then
            // cut to what arrived, so the size check in the caller notices the loss.
            if (got == 0)
                break;
            done += std::size_t{got} * channels;
        }
        all.resize(done);
        return all;
    }
};

TEST_F(HwavTest, RandomAccessMatchesAStraightReadInEveryMode)
{
    // Far more than the 131072 frames that are still held whole, so the window has to move.
    constexpr int frames = 400000;
    const std::string path = Stereo(frames);
    const std::vector<int16_t> straight = StraightRead(path, 2);
    ASSERT_EQ(straight.size(), std::size_t{frames} * 2);
    // Checks the reference itself against the generator first, at both ends of the file and on
    // both sides of frame 131072.
    for (int i : {0, 1, 131071, 131072, frames - 1}) {
        ASSERT_EQ(straight[std::size_t(i) * 2], Left(i));
        ASSERT_EQ(straight[std::size_t(i) * 2 + 1], Right(i));
    }

    hwav source(22050);
    ASSERT_EQ(source.Open(path), 0);
    EXPECT_FALSE(source.IsWholeFile());
    EXPECT_EQ(source.GetLength(), frames);
    EXPECT_EQ(source.GetChannelCount(), 2);

    auto expected = [&](int f, int mode) {
        if (f < 0 || f >= frames)
            return 0;
        return View(straight[std::size_t(f) * 2], straight[std::size_t(f) * 2 + 1], mode);
    };

    // A fixed seed, so that a failing request number can be reproduced.
    std::mt19937 random(20240607);
    std::vector<int> out;
    for (int request = 0; request < 300; ++request) {
        // Modes repeat every 4 requests and long requests every 5, so within 20 requests each mode
        // meets a long one.
        const int mode = request % 4;
        source.SetChannelMode(static_cast<unsigned char>(mode));
        // Starts reach 2000 frames beyond either end, where expected() gives zeros.
        const int start = std::uniform_int_distribution<int>(-2000, frames + 2000)(random);
        const int count = request % 5 == 0 ? std::uniform_int_distribution<int>(65537, 300000)(random)
                                           : std::uniform_int_distribution<int>(0, 65536)(random);
        source.GetSamples(out, start, count);
        ASSERT_EQ(out.size(), std::size_t(count));
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(out[std::size_t(i)], expected(start + i, mode))
                << "request " << request << " start " << start << " count " << count << " at " << i;
        // The window stays inside the file and, as this file is longer than the ring, keeps its
        // full length even at the two ends.
        EXPECT_GE(source.GetWindowStart(), 0);
        EXPECT_LE(source.GetWindowEnd(), frames);
        EXPECT_EQ(source.GetWindowEnd() - source.GetWindowStart(), hwav::RingFrames);
    }

    // Backwards through the whole file in small steps.
    source.SetChannelMode(0);
    // The starts run 393000, 386000 and so on to 1000 and finally -6000. That last request gives
    // 6000 zeros followed by the first 1000 frames.
    for (int start = frames - 7000; start > -7000; start -= 7000) {
        source.GetSamples(out, start, 7000);
        for (int i = 0; i < 7000; ++i)
            ASSERT_EQ(out[std::size_t(i)], expected(start + i, 0)) << start + i;
    }
}

TEST_F(HwavTest, TheWindowMovesInSteps)
{
    hwav source(22050);
    ASSERT_EQ(source.Open(Stereo(200000)), 0);
    source.SetChannelMode(hwav::ModeLeft);
    std::vector<int> out;

    // The request ends at frame 140000. The window reaches on to 196608, which is 3 * 65536 and
    // the first multiple of 65536 past that end.
    source.GetSamples(out, 100000, 40000);
    EXPECT_EQ(source.GetWindowEnd(), 196608);
    EXPECT_EQ(source.GetWindowStart(), 196608 - hwav::RingFrames);
    // Offsets 31071 and 31072 are frames 131071 and 131072, the two sides of the multiple of 65536
    // that lies inside the request.
    for (int i : {0, 31071, 31072, 39999})
        EXPECT_EQ(out[std::size_t(i)], Left(100000 + i)) << i;

    // A jump back to frames the window has left, which must be loaded again.
    source.GetSamples(out, 0, 10);
    EXPECT_EQ(source.GetWindowStart(), 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[std::size_t(i)], Left(i));

    // Up to the very end, where the window stops at the length.
    source.GetSamples(out, 199990, 20);
    EXPECT_EQ(source.GetWindowEnd(), 200000);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[std::size_t(i)], Left(199990 + i));
    for (int i = 10; i < 20; ++i)
        EXPECT_EQ(out[std::size_t(i)], 0);
}

TEST_F(HwavTest, ShortFilesAreHeldWhole)
{
    struct TCase {
        int frames;
        bool whole;
    };
    // 131072 frames is the longest file held whole; one frame more switches to the moving window.
    for (const TCase c : {TCase{1, true}, TCase{5000, true}, TCase{131072, true}, TCase{131073, false}}) {
        hwav source(22050);
        ASSERT_EQ(source.Open(Mono(c.frames)), 0);
        EXPECT_EQ(source.IsWholeFile(), c.whole) << c.frames;
        EXPECT_EQ(source.GetLength(), c.frames);
        std::vector<int> out;
        // Straddles the end of the file: three frames before it and three after. With a single
        // frame the start is -2, so two zeros, the frame and three more zeros are expected.
        source.GetSamples(out, c.frames - 3, 6);
        for (int i = 0; i < 6; ++i) {
            const int f = c.frames - 3 + i;
            EXPECT_EQ(out[std::size_t(i)], f >= 0 && f < c.frames ? Left(f) : 0) << c.frames << " at " << f;
        }
    }
}

TEST_F(HwavTest, RequestsOutsideTheFileReadZeros)
{
    hwav source(22050);
    // Starts with old contents of another size, so the call must both resize the vector and
    // overwrite what it held.
    std::vector<int> out{1, 2, 3};
    source.GetSamples(out, 0, 4);
    EXPECT_EQ(out, std::vector<int>(4, 0)) << "a closed source is silent";

    ASSERT_EQ(source.Open(Mono(1000)), 0);
    source.GetSamples(out, -10, 20);
    ASSERT_EQ(out.size(), 20u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[std::size_t(i)], 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[std::size_t(10 + i)], Left(i));

    source.GetSamples(out, 1000, 5);
    EXPECT_EQ(out, std::vector<int>(5, 0));
    source.GetSamples(out, -30, 10);
    EXPECT_EQ(out, std::vector<int>(10, 0));
    source.GetSamples(out, 3, 0);
    EXPECT_TRUE(out.empty());
    // A negative count is treated like zero: the vector is emptied rather than left as it was.
    source.GetSamples(out, 3, -5);
    EXPECT_TRUE(out.empty());
}

TEST_F(HwavTest, ChannelModes)
{
    // left -3, right 0; then left 1, right 2.
    const std::vector<int16_t> samples{-3, 0, 1, 2};
    hwav source(22050);
    ASSERT_EQ(source.Open(Write(PcmWav(22050, 2, 16, Pcm16Bytes(samples)))), 0);
    EXPECT_EQ(source.GetChannelMode(), hwav::ModeMean) << "the default";
    // One row per mode, one column per frame. The means are -3 / 2 = -1 and 3 / 2 = 1, the half
    // differences -3 / 2 = -1 and -1 / 2 = 0; rounding down would give -2 and -1 for the negative
    // ones.
    const int expected[4][2] = {{-3, 1}, {0, 2}, {-1, 1}, {-1, 0}};
    std::vector<int> out;
    for (int mode = 0; mode < 4; ++mode) {
        source.SetChannelMode(static_cast<unsigned char>(mode));
        source.GetSamples(out, 0, 2);
        EXPECT_EQ(out, (std::vector<int>{expected[mode][0], expected[mode][1]})) << "mode " << mode;
    }

    hwav mono(22050);
    ASSERT_EQ(mono.Open(Mono(10)), 0);
    EXPECT_EQ(mono.GetChannelCount(), 1);
    mono.SetChannelMode(hwav::ModeHalfDifference);
    EXPECT_EQ(mono.GetChannelMode(), hwav::ModeMean) << "ignored for mono";
    mono.GetSamples(out, 4, 1);
    EXPECT_EQ(out[0], Left(4));
}

TEST_F(HwavTest, SelectionAndFileNames)
{
    hwav source(22050);
    EXPECT_EQ(source.GetSelEnd(), -1);
    // An end of -1 stands for the end of the file. With no file open it cannot be resolved yet, so
    // it is stored and becomes 500 at the open below.
    source.SetSelection(0, -1);
    EXPECT_EQ(source.GetSelEnd(), -1) << "kept until the source is open";

    const std::string first = Mono(500);
    ASSERT_EQ(source.Open(first), 0);
    EXPECT_EQ(source.GetSelEnd(), 500);
    // On an open source the -1 is replaced by the length at once.
    source.SetSelection(100, -1);
    EXPECT_EQ(source.GetSelStart(), 100);
    EXPECT_EQ(source.GetSelEnd(), 500);

    const std::string second = Stereo(300);
    ASSERT_EQ(source.Open(second), 0) << "an open source is closed first";
    EXPECT_EQ(source.GetFileName(), second);
    EXPECT_EQ(source.GetFirstFileName(), first);
    // The second file has only 300 frames, so a selection may end past the current file. It is not
    // trimmed to the new length.
    EXPECT_EQ(source.GetSelEnd(), 500) << "the selection survives reopening";

    source.Close();
    EXPECT_FALSE(source.IsOpen());
    EXPECT_EQ(source.GetLength(), 0);
    // Closing resets the length but not the selection.
    EXPECT_EQ(source.GetSelStart(), 100);
}

TEST_F(HwavTest, FailedOpenCodesDoNotDependOnTheLanguage)
{
    // The reader translates its texts once; a table loaded later must not turn a bad file into an
    // unknown failure.
    const std::string bad = Write({'R', 'I', 'F', 'F', 0, 0, 0, 0}, "bad.wav");
    // This open must come before the table is loaded, so that the reader has already fetched its
    // texts in the first language.
    hwav before(22050);
    ASSERT_EQ(before.Open(bad), hwav::OpenBadFile);
    TempDir folder;
    WriteFileText(folder.file("translate.txt"), "10216=Fichier audio incorrect.\n10215=Extension inconnue.\n");
    ASSERT_TRUE(LoadMessageTable(folder.path().string(), ""));
    // A new source with the new table loaded: the codes must not hang on comparing a stored text
    // with a freshly translated one.
    hwav after(22050);
    EXPECT_EQ(after.Open(bad), hwav::OpenBadFile);
    EXPECT_EQ(after.Open(tmp.file("song.xyz")), hwav::OpenUnknownType);
    LoadMessageTable("", "");
}

TEST_F(HwavTest, FailedOpensReportTheirCode)
{
    // A format tag nobody decodes: recognised, but not convertible.
    const auto unknownCodec = RiffBuilder()
                                  .Chunk("fmt ", FmtChunk(0x7A7A, 2, 22050, 8000, 4, 4))
                                  .Chunk("data", std::vector<unsigned char>(64, 1))
                                  .Build();
    struct TCase {
        std::string path;
        int code;
    };
    // The extension is judged before the file is opened: "no-extension" is never written, yet it
    // reports an unknown type and not a failed open. A missing file with a known extension gives
    // OpenFailed.
    const TCase cases[] = {
        {tmp.file("missing.wav"), hwav::OpenFailed},
        {Write({1, 2, 3}, "x.xyz"), hwav::OpenUnknownType},
        {tmp.file("no-extension"), hwav::OpenUnknownType},
        {Write({'R', 'I', 'F', 'F', 0, 0, 0, 0}, "bad.wav"), hwav::OpenBadFile},
        {Write(unknownCodec, "codec.wav"), hwav::OpenUnsupported},
    };
    for (const TCase& c : cases) {
        hwav source(22050);
        EXPECT_EQ(source.Open(c.path), c.code) << c.path;
        // A failed open leaves no trace of the file: no length and no name.
        EXPECT_FALSE(source.IsOpen());
        EXPECT_EQ(source.GetLength(), 0);
        EXPECT_TRUE(source.GetFileName().empty());
    }

    // A failed open of an open source leaves it closed.
    hwav source(22050);
    // Opening closes the old file first, so a failure does not bring it back.
    ASSERT_EQ(source.Open(Mono(100)), 0);
    EXPECT_EQ(source.Open(tmp.file("missing.wav")), hwav::OpenFailed);
    EXPECT_FALSE(source.IsOpen());
}

TEST_F(HwavTest, OtherRatesAreConverted)
{
    // 44100 Hz stereo becomes 22050 Hz: half the frames, same shape.
    const auto samples = SineSamples(44100, 2, 44100, 441.0);
    hwav source(22050);
    ASSERT_EQ(source.Open(Write(PcmWav(44100, 2, 16, Pcm16Bytes(samples)))), 0);
    // The conversion may round the length by one frame.
    EXPECT_NEAR(source.GetLength(), 22050, 1);
    std::vector<int> out;
    source.GetSamples(out, 0, source.GetLength());
    std::vector<int16_t> view(out.begin(), out.end());
    // The tone must keep its pitch. Were the frames taken over unconverted, 441 Hz would appear as
    // 220.5 Hz.
    EXPECT_NEAR(ZeroCrossingFrequency(view, 1, 0, 22050), 441.0, 2.0);
}
