/*
 * Encodes a sine tone with real encoders into WAV files, cuts out the format and data chunks, and
 * checks that the codec session turns them back into 16-bit PCM. Most tests go through the same
 * steps: a PCM format is suggested for the description, a session is opened with both, and the
 * data is fed in a loop until nothing more comes out. Decoding the same data with different buffer
 * sizes, or again after a reset, must give identical bytes. The last group needs no encoder: it
 * builds format descriptions by hand and checks which are accepted.
 */
#include "platform/CodecSession.h"

#include "platform/ByteOrder.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <cmath>
#include <cstring>

using namespace zarn::test;

namespace {

// The fmt and data members hold chunk contents cut out of the WAV file, while original keeps the
// interleaved samples given to the encoder, for comparison with the decoded ones.
struct TEncoded {
    std::vector<unsigned char> fmt;
    std::vector<unsigned char> data;
    std::vector<int16_t> original;
    unsigned rate = 0;
    unsigned channels = 0;
};

// The encoder's name also names the file, so two encoders used in one test do not overwrite each
// other. Failures are recorded with EXPECT because the fatal ASSERT macros cannot be used in a
// function that returns a value.
TEncoded Encode(const TempDir& tmp, const char* encoder, unsigned rate, unsigned channels, unsigned frames,
                int64_t bitRate = 0)
{
    TEncoded e;
    e.rate = rate;
    e.channels = channels;
    e.original = SineSamples(rate, channels, frames, 440.0);
    std::string path = tmp.file(std::string(encoder) + ".wav");
    EXPECT_TRUE(EncodeWav(path, encoder, static_cast<int>(rate), static_cast<int>(channels), e.original, bitRate))
        << encoder;
    auto file = ReadFileBytes(path);
    e.fmt = FindChunk(file, "fmt ");
    e.data = FindChunk(file, "data");
    return e;
}

// The global function of the same name takes a pointer and must be called with the leading colons:
// inside this namespace the plain name finds only the vector version. Neither helper checks the
// offset, so callers make sure the chunk is long enough.
unsigned Le16(const std::vector<unsigned char>& b, size_t at)
{
    return ::Le16(b.data() + at);
}
unsigned Le32(const std::vector<unsigned char>& b, size_t at)
{
    return ::Le32(b.data() + at);
}

// Feeds the data the way the compressed WAV stream does: whole-block source buffers of about a second,
// unused bytes offered again, then the end flag until nothing more comes out.
std::vector<unsigned char> DecodeAll(TCodecSession& s, const TEncoded& e, unsigned srcSize, unsigned dstCap)
{
    std::vector<unsigned char> out;
    std::vector<unsigned char> dst(dstCap);
    size_t pos = 0;
    bool end = false;
    // The limit turns a session that never finishes into a failed comparison instead of a hanging
    // test.
    for (int guard = 0; guard < 100000; ++guard) {
        // The last buffer is shorter, and the length is zero once everything has been taken. A
        // used count above the length would push pos past the end and make this unsigned
        // subtraction wrap.
        unsigned len = static_cast<unsigned>(std::min<size_t>(srcSize, e.data.size() - pos));
        unsigned flags = TCodecSession::BlockAlign | (end ? TCodecSession::End : 0u);
        unsigned used = 0, produced = 0;
        EXPECT_TRUE(s.Convert(e.data.data() + pos, len, dst.data(), dstCap, flags, used, produced));
        EXPECT_LE(used, len);
        EXPECT_LE(produced, dstCap);
        pos += used;
        out.insert(out.end(), dst.begin(), dst.begin() + produced);
        // While output still comes, the rest of the source is simply offered again. Only a call
        // that produces nothing may set the end flag or leave the loop.
        if (produced)
            continue;
        // Leaving needs a call that already carried the end flag, so the tail that a codec holds
        // back until then is collected first.
        if (end && (len == 0 || used == 0))
            break;
        if (used == 0 || len == 0)
            end = true;
    }
    return out;
}

// Copying the bytes avoids reading them through a pointer of another type. An odd last byte would
// be dropped.
std::vector<int16_t> Samples(const std::vector<unsigned char>& bytes)
{
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// The result is in decibels: 30 means that the noise has a thousandth of the signal's power.
// Samples are compared index by index, so a codec that delays its output would score badly however
// well it decodes. The noise is at least 1, which avoids a division by zero for a perfect match.
double SignalToNoise(const std::vector<int16_t>& decoded, const std::vector<int16_t>& original)
{
    double noise = 0, power = 0;
    size_t n = std::min(decoded.size(), original.size());
    for (size_t i = 0; i < n; ++i) {
        double d = static_cast<double>(decoded[i]) - original[i];
        noise += d * d;
        power += static_cast<double>(original[i]) * original[i];
    }
    return 10 * std::log10(power / std::max(noise, 1.0));
}

// Rounds the average bytes per second down to whole blocks, but never below one block. With 1000
// bytes per second, blocks of 300 give 900 and blocks of 1200 give 1200. The block size must not
// be zero.
unsigned SourceBufferSize(const TEncoded& e)
{
    unsigned align = Le16(e.fmt, 12);
    unsigned size = align * (Le32(e.fmt, 8) / align);
    return size ? size : align;
}

} // namespace

// Tests that encode need a folder for the WAV file. Those on hand-made descriptions further down
// work in memory and do without this fixture.
class CodecSessionTest : public TempDirTest {};

struct TCodecCase {
    const char* encoder;
    uint16_t tag;
    unsigned rate;
    unsigned channels;
    double minSnr; // for sample-exact codecs; below 0 the frequency is checked instead
};

TEST_F(CodecSessionTest, EveryCompressedFormatDecodesToTheSignal)
{
    const TCodecCase cases[] = {
        {"adpcm_ima_wav", 0x0011, 22050, 2, 25}, {"adpcm_ms", 0x0002, 44100, 1, 25},
        {"pcm_mulaw", 0x0007, 8000, 1, 30},      {"pcm_alaw", 0x0006, 11025, 2, 30},
        {"libgsm_ms", 0x0031, 8000, 1, 15},      {"libmp3lame", 0x0055, 44100, 2, -1},
        {"mp2", 0x0050, 32000, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoder);
        // Passing the rate as the frame count makes one second of sound. Only the MP3 case asks
        // for a bit rate.
        TEncoded e = Encode(tmp, c.encoder, c.rate, c.channels, c.rate, c.tag == 0x0055 ? 128000 : 0);
        ASSERT_GE(e.fmt.size(), 16u);
        EXPECT_EQ(Le16(e.fmt, 0), c.tag);

        TPcmFormat pcm;
        ASSERT_TRUE(TCodecSession::Suggest(e.fmt.data(), e.fmt.size(), pcm));
        EXPECT_EQ(pcm.rate, c.rate);
        EXPECT_EQ(pcm.channels, c.channels);
        EXPECT_EQ(pcm.bits, 16);
        ASSERT_TRUE(TCodecSession::QueryOpen(e.fmt.data(), e.fmt.size(), pcm));

        TCodecSession s;
        ASSERT_TRUE(s.Open(e.fmt.data(), e.fmt.size(), pcm));
        unsigned srcSize = SourceBufferSize(e);
        auto decoded = Samples(DecodeAll(s, e, srcSize, s.Size(srcSize)));
        // Block codecs pad the last block; frame codecs add their delay.
        EXPECT_GE(decoded.size(), e.original.size());
        // MPEG audio frames of these two kinds hold 1152 samples per channel, so four frames of
        // slack allow 9216 extra samples in stereo.
        EXPECT_LE(decoded.size(), e.original.size() + 4 * 1152 * c.channels);
        if (c.minSnr > 0) {
            EXPECT_GT(SignalToNoise(decoded, e.original), c.minSnr);
        }
        // Each channel is measured separately, so one damaged channel cannot hide behind a good
        // one. This check also holds for delayed output, where comparing sample by sample would
        // not.
        for (unsigned ch = 0; ch < c.channels; ++ch)
            EXPECT_NEAR(ZeroCrossingFrequency(decoded, c.channels, ch, c.rate), 440.0, 3.0);
    }
}

// The small destination of 333 bytes is no multiple of the four-byte stereo frame, so the pieces
// must join without loss even when a call ends in the middle of a sample.
TEST_F(CodecSessionTest, OutputBeyondTheDestinationIsKeptForLaterCalls)
{
    TEncoded e = Encode(tmp, "adpcm_ms", 22050, 2, 22050);
    TPcmFormat pcm;
    ASSERT_TRUE(TCodecSession::Suggest(e.fmt.data(), e.fmt.size(), pcm));
    TCodecSession big, small;
    ASSERT_TRUE(big.Open(e.fmt.data(), e.fmt.size(), pcm));
    ASSERT_TRUE(small.Open(e.fmt.data(), e.fmt.size(), pcm));
    unsigned srcSize = SourceBufferSize(e);
    auto whole = DecodeAll(big, e, srcSize, big.Size(srcSize));
    // One second at 22050 Hz in 16-bit stereo takes 88200 bytes, and the size given for about a
    // second of source must cover it.
    EXPECT_GE(big.Size(srcSize), 22050u * 4);
    // A destination of a few hundred bytes: most output waits and comes out of calls without source.
    EXPECT_EQ(DecodeAll(small, e, srcSize, 333), whole);
}

TEST_F(CodecSessionTest, SourceIsTakenOnlyUntilTheDestinationIsFull)
{
    // A hostile description can make a few source bytes decode to a lot of output; a call must not
    // decode all of its source into pending output then. Block codecs and parsed frame codecs alike.
    for (const char* encoder : {"adpcm_ms", "libmp3lame"}) {
        SCOPED_TRACE(encoder);
        TEncoded e = Encode(tmp, encoder, 44100, 2, 44100 * 2, 128000);
        TPcmFormat pcm;
        ASSERT_TRUE(TCodecSession::Suggest(e.fmt.data(), e.fmt.size(), pcm));
        TCodecSession whole, small;
        ASSERT_TRUE(whole.Open(e.fmt.data(), e.fmt.size(), pcm));
        ASSERT_TRUE(small.Open(e.fmt.data(), e.fmt.size(), pcm));
        // The whole two seconds are offered at once, while 4096 bytes hold just 1024 stereo
        // frames, about 23 milliseconds. Using a quarter of the source would therefore already be
        // far too much.
        const auto len = static_cast<unsigned>(e.data.size());
        std::vector<unsigned char> dst(4096);
        unsigned used = 0, produced = 0;
        ASSERT_TRUE(small.Convert(e.data.data(), len, dst.data(), 4096, TCodecSession::BlockAlign, used, produced));
        EXPECT_EQ(produced, 4096u);
        EXPECT_LT(used, len / 4);
        // The same call with the end flag does not end the stream while source is left.
        ASSERT_TRUE(small.Convert(e.data.data() + used, len - used, dst.data(), 4096,
                                  TCodecSession::BlockAlign | TCodecSession::End, used, produced));
        EXPECT_LT(used, len / 4);
        // Fed back what it left, it delivers exactly what one large destination does.
        small.Reset();
        EXPECT_EQ(DecodeAll(small, e, len, 4096), DecodeAll(whole, e, len, whole.Size(len)));
    }
}

TEST_F(CodecSessionTest, OnlyWholeBlocksAreUsedUntilTheEnd)
{
    TEncoded e = Encode(tmp, "adpcm_ima_wav", 22050, 1, 22050);
    TPcmFormat pcm;
    ASSERT_TRUE(TCodecSession::Suggest(e.fmt.data(), e.fmt.size(), pcm));
    TCodecSession s;
    ASSERT_TRUE(s.Open(e.fmt.data(), e.fmt.size(), pcm));
    const unsigned block = Le16(e.fmt, 12);
    // Room for four blocks, though at most two and a bit are offered, so the destination is never
    // what stops a call.
    std::vector<unsigned char> dst(s.Size(4 * block));
    unsigned used = 0, produced = 0;
    // The seven bytes beyond the second block must be left for the caller to offer again.
    ASSERT_TRUE(s.Convert(e.data.data(), 2 * block + 7, dst.data(), static_cast<unsigned>(dst.size()),
                          TCodecSession::BlockAlign, used, produced));
    EXPECT_EQ(used, 2 * block);
    const unsigned perBlock = produced / 2;
    EXPECT_GT(perBlock, 0u);
    // One byte short of a block is too little without the end flag: the call succeeds but takes
    // and gives nothing.
    ASSERT_TRUE(s.Convert(e.data.data() + used, block - 1, dst.data(), static_cast<unsigned>(dst.size()),
                          TCodecSession::BlockAlign, used, produced));
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(produced, 0u);
    // With the end flag a short last block is decoded too.
    ASSERT_TRUE(s.Convert(e.data.data() + 2 * block, block - 1, dst.data(), static_cast<unsigned>(dst.size()),
                          TCodecSession::BlockAlign | TCodecSession::End, used, produced));
    EXPECT_EQ(used, block - 1);
}

TEST_F(CodecSessionTest, ResetStartsOverWithTheSameOutput)
{
    for (const char* encoder : {"adpcm_ima_wav", "libmp3lame"}) {
        SCOPED_TRACE(encoder);
        TEncoded e = Encode(tmp, encoder, 44100, 2, 30000, 128000);
        TPcmFormat pcm;
        ASSERT_TRUE(TCodecSession::Suggest(e.fmt.data(), e.fmt.size(), pcm));
        TCodecSession s;
        ASSERT_TRUE(s.Open(e.fmt.data(), e.fmt.size(), pcm));
        unsigned srcSize = SourceBufferSize(e);
        auto first = DecodeAll(s, e, srcSize, s.Size(srcSize));
        // Stop half-way with output still pending, then start over.
        std::vector<unsigned char> dst(100);
        unsigned used = 0, produced = 0;
        // The first pass ran to its end, so the session is reset before it is given data again.
        s.Reset();
        ASSERT_TRUE(s.Convert(e.data.data(), static_cast<unsigned>(std::min<size_t>(srcSize, e.data.size())),
                              dst.data(), 100, TCodecSession::BlockAlign, used, produced));
        s.Reset();
        // Without source, any output here could only be left over from before the reset.
        ASSERT_TRUE(
            s.Convert(nullptr, 0, dst.data(), 100, TCodecSession::Start | TCodecSession::BlockAlign, used, produced));
        EXPECT_EQ(produced, 0u);
        EXPECT_EQ(DecodeAll(s, e, srcSize, s.Size(srcSize)), first);
    }
}

TEST(CodecSessionDescription, RefusesWhatNoDecoderCanRead)
{
    const std::vector<unsigned char> guidTail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // Builds a stereo 48 kHz description whose real format tag sits in the first bytes of the
    // GUID. For 24 bits the block is 2 * 24 / 8 = 6 bytes and the byte rate 288000.
    auto extensible = [&](uint16_t subTag, uint16_t bits, bool standardGuid) {
        std::vector<unsigned char> extra = {static_cast<unsigned char>(bits), 0, 3, 0, 0, 0};
        extra.push_back(static_cast<unsigned char>(subTag));
        extra.push_back(static_cast<unsigned char>(subTag >> 8));
        extra.push_back(0);
        extra.push_back(0);
        extra.insert(extra.end(), guidTail.begin(), guidTail.end());
        // Flipping one bit of the last byte is enough to make the GUID a foreign one, while the
        // tag in front stays valid.
        if (!standardGuid)
            extra.back() ^= 1;
        return FmtChunk(0xFFFE, 2, 48000, 48000 * 2 * bits / 8, static_cast<uint16_t>(2 * bits / 8), bits, true, extra);
    };
    struct TCase {
        const char* what;
        std::vector<unsigned char> fmt;
        bool ok;
    };
    // The rows from the unknown tag to the absurd channel count each change a single field of the
    // accepted mu-law row, so a refusal can be traced to that field.
    const TCase cases[] = {
        {"mu-law", FmtChunk(7, 1, 8000, 8000, 1, 8), true},
        {"IEEE float", FmtChunk(3, 2, 44100, 44100 * 8, 8, 32), true},
        {"extensible 24-bit PCM", extensible(1, 24, true), true},
        {"extensible float", extensible(3, 32, true), true},
        {"extensible with a foreign GUID", extensible(1, 24, false), false},
        {"float of 20 bits", FmtChunk(3, 1, 44100, 44100 * 3, 3, 20), false},
        {"unknown tag", FmtChunk(0x7A7A, 1, 8000, 8000, 1, 8), false},
        {"tag 0", FmtChunk(0, 1, 8000, 8000, 1, 8), false},
        {"zero channels", FmtChunk(7, 0, 8000, 8000, 1, 8), false},
        {"zero rate", FmtChunk(7, 1, 0, 8000, 1, 8), false},
        {"zero block align", FmtChunk(7, 1, 8000, 8000, 0, 8), false},
        {"zero byte rate", FmtChunk(7, 1, 8000, 0, 1, 8), false},
        {"absurd channel count", FmtChunk(7, 60000, 8000, 8000, 1, 8), false},
        {"too short", {7, 0, 1, 0, 0x40, 0x1F, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPcmFormat pcm;
        bool suggested = TCodecSession::Suggest(c.fmt.data(), c.fmt.size(), pcm);
        // A refusal by either step counts, and the second is not asked when the first has given no
        // format.
        EXPECT_EQ(suggested && TCodecSession::QueryOpen(c.fmt.data(), c.fmt.size(), pcm), c.ok);
    }
}

TEST(CodecSessionDescription, ExtraBytesAreBoundedByTheChunk)
{
    // A GSM description claiming 2000 extra bytes in a 20-byte chunk.
    auto fmt = FmtChunk(0x31, 1, 8000, 1625, 65, 0, true, {0x40, 0x01});
    // Bytes 16 and 17 hold the count of extra bytes, low byte first: 0x07D0 is 2000. Only two
    // follow, and opening must succeed without relying on the claimed count.
    fmt[16] = 0xD0;
    fmt[17] = 0x07;
    TPcmFormat pcm;
    ASSERT_TRUE(TCodecSession::Suggest(fmt.data(), fmt.size(), pcm));
    TCodecSession s;
    EXPECT_TRUE(s.Open(fmt.data(), fmt.size(), pcm));
}

TEST(CodecSessionDescription, SuggestionKeepsRateAndChannelsAndAsksForSixteenBits)
{
    auto fmt = FmtChunk(6, 2, 11025, 22050, 2, 8);
    TPcmFormat pcm;
    ASSERT_TRUE(TCodecSession::Suggest(fmt.data(), fmt.size(), pcm));
    EXPECT_EQ(pcm.rate, 11025u);
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.bits, 16);
    TPcmFormat other = pcm;
    // A different rate is refused, since the session decodes but does not resample. A different
    // sample size, tried below on a fresh copy, is accepted.
    other.rate = 22050;
    EXPECT_FALSE(TCodecSession::QueryOpen(fmt.data(), fmt.size(), other));
    other = pcm;
    other.bits = 8;
    EXPECT_TRUE(TCodecSession::QueryOpen(fmt.data(), fmt.size(), other));
}

TEST(CodecSessionDescription, ClosedSessionConvertsNothing)
{
    TCodecSession s;
    // Starting at 1 shows that a failing call still sets both counts to zero.
    unsigned used = 1, produced = 1;
    unsigned char buf[4] = {};
    EXPECT_FALSE(s.Convert(buf, 4, buf, 4, TCodecSession::BlockAlign, used, produced));
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(produced, 0u);
    EXPECT_EQ(s.Size(1000), 0u);
}
