/*
 * Builds WAV files byte by byte or with an encoder and checks how TFileWAV interprets them and
 * what its streams deliver. The outcome of opening is read through the state queries, and then a
 * stream is made and drained. Plain PCM is compared byte for byte with the data chunk; other
 * formats go through a codec and are compared by frequency, with a straight read of the same
 * stream or, for the 24-bit case, with exact 16-bit results. A file can be not open, bad or
 * unsupported, and in none of these states does it give a stream.
 */
#include "audio/FileWAV.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <cstring>

using namespace zarn::test;

namespace {

// Counts upwards from first and wraps after 255, so a read that starts at a wrong offset shows,
// unless it is off by a multiple of 256.
std::vector<unsigned char> Bytes(unsigned n, unsigned char first = 0)
{
    std::vector<unsigned char> b(n);
    for (unsigned i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(first + i);
    return b;
}

// Describes plain PCM with the derived fields consistent: 2 channels of 16 bits at 22050 Hz give a
// block align of 4 and a byte rate of 88200. Cases that need a contradiction call FmtChunk
// directly.
std::vector<unsigned char> Fmt16(uint16_t channels, uint32_t rate, uint16_t bits)
{
    auto align = static_cast<uint16_t>(channels * bits / 8);
    return FmtChunk(1, channels, rate, rate * align, align, bits);
}

std::vector<unsigned char> ReadAll(IAudioStream& s, unsigned chunk)
{
    std::vector<unsigned char> out, buf(chunk);
    while (unsigned n = s.Read(buf.data(), chunk))
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    return out;
}

} // namespace

class FileWAVTest : public TempDirTest {
protected:
    std::string Write(const std::vector<unsigned char>& bytes, const std::string& name = "t.wav")
    {
        std::string path = tmp.file(name);
        WriteFileBytes(path, bytes);
        return path;
    }
};

TEST_F(FileWAVTest, ChunkWalkTable)
{
    const auto data = Bytes(400);
    const auto fmt = Fmt16(2, 22050, 16);
    struct TCase {
        const char* what;
        std::vector<unsigned char> file;
        bool bad;
        int frames;
    };
    auto fmt14 = fmt;
    // Two bytes short of the 16 that hold the PCM description, so the bits per sample are missing.
    fmt14.resize(14);
    // The odd length puts a pad byte behind the chunk, which the walk has to skip to reach the
    // next one.
    auto list27 = Bytes(27, 'a');
    const auto fmt18 = FmtChunk(1, 2, 22050, 88200, 4, 16, true);
    // The data is 400 bytes and a frame is 4, hence the 100 frames of the plain case; the mono
    // 8-bit fmt that gets replaced would give 400. Explicit RIFF sizes count the form type (4) and
    // the chunks with their 8-byte headers: 4 + 24 + 8 + 100 leaves 100 data bytes, or 25 frames.
    // The unfinished recordings have 4 + 26 + 8 = 38, which ends right after the empty data
    // header; 403 bytes behind it make 100 frames, with 3 left over. When the RIFF size reaches
    // beyond an empty data chunk, its 0 is taken as stated.
    const TCase cases[] = {
        {"plain", RiffBuilder().Chunk("fmt ", fmt).Chunk("data", data).Build(), false, 100},
        {"data before fmt", RiffBuilder().Chunk("data", data).Chunk("fmt ", fmt).Build(), false, 100},
        {"18-byte fmt",
         RiffBuilder().Chunk("fmt ", FmtChunk(1, 2, 22050, 88200, 4, 16, true)).Chunk("data", data).Build(), false,
         100},
        {"14-byte fmt", RiffBuilder().Chunk("fmt ", fmt14).Chunk("data", data).Build(), true, 0},
        {"odd LIST before data", RiffBuilder().Chunk("fmt ", fmt).Chunk("LIST", list27).Chunk("data", data).Build(),
         false, 100},
        {"PCM ignores fact", RiffBuilder().Chunk("fmt ", fmt).Chunk("fact", {7, 0, 0, 0}).Chunk("data", data).Build(),
         false, 100},
        {"later fmt wins",
         RiffBuilder().Chunk("fmt ", Fmt16(1, 8000, 8)).Chunk("data", data).Chunk("fmt ", fmt).Build(), false, 100},
        {"later data wins", RiffBuilder().Chunk("fmt ", fmt).Chunk("data", data).Chunk("data", Bytes(40)).Build(),
         false, 10},
        {"no data", RiffBuilder().Chunk("fmt ", fmt).Build(), true, 0},
        {"no fmt", RiffBuilder().Chunk("data", data).Build(), true, 0},
        {"block align 2 for 16-bit stereo",
         RiffBuilder().Chunk("fmt ", FmtChunk(1, 2, 22050, 44100, 2, 16)).Chunk("data", data).Build(), true, 0},
        {"byte rate off", RiffBuilder().Chunk("fmt ", FmtChunk(1, 2, 22050, 88201, 4, 16)).Chunk("data", data).Build(),
         true, 0},
        {"24-bit PCM", RiffBuilder().Chunk("fmt ", Fmt16(2, 22050, 24)).Chunk("data", data).Build(), true, 0},
        {"zero channels", RiffBuilder().Chunk("fmt ", FmtChunk(1, 0, 22050, 0, 0, 16)).Chunk("data", data).Build(),
         true, 0},
        {"zero rate", RiffBuilder().Chunk("fmt ", FmtChunk(1, 2, 0, 0, 4, 16)).Chunk("data", data).Build(), true, 0},
        {"compressed with zero byte rate",
         RiffBuilder().Chunk("fmt ", FmtChunk(0x11, 1, 22050, 0, 512, 4)).Chunk("data", data).Build(), true, 0},
        {"not RIFF",
         [&] {
             auto f = RiffBuilder().Chunk("fmt ", fmt).Chunk("data", data).Build();
             f[0] = 'X';
             return f;
         }(),
         true, 0},
        {"not WAVE", RiffBuilder("AVI ").Chunk("fmt ", fmt).Chunk("data", data).Build(), true, 0},
        {"RIFF size 3", RiffBuilder().Chunk("fmt ", fmt).Chunk("data", data).Build(3), true, 0},
        {"RIFF ends before data", RiffBuilder().Chunk("fmt ", fmt).Chunk("data", data).Build(4 + 24), true, 0},
        {"RIFF cuts data", RiffBuilder().Chunk("fmt ", fmt).Chunk("data", data).Build(4 + 24 + 8 + 100), false, 25},
        {"data past the end of the file",
         RiffBuilder().Chunk("fmt ", fmt).ChunkWithSize("data", 0x7FFFFFF0, data).Build(), false, 100},
        {"absurd fmt size", RiffBuilder().ChunkWithSize("fmt ", 0xFFFFFFF0, fmt).Build(), true, 0},
        {"chunk header cut off", RiffBuilder().Chunk("fmt ", fmt).Chunk("data", data).Raw({'L', 'I'}).Build(), false,
         100},
        // A recording never closed keeps its writer's first sizes (RIFF 38, data 0): the samples after
        // the header are its data, in whole blocks. Only a data chunk of 0 bytes that ends the RIFF
        // form is read so.
        {"unfinished recording", RiffBuilder().Chunk("fmt ", fmt18).ChunkWithSize("data", 0, data).Build(38), false,
         100},
        {"unfinished recording, its last block cut",
         RiffBuilder().Chunk("fmt ", fmt18).ChunkWithSize("data", 0, Bytes(403)).Build(38), false, 100},
        {"unfinished recording without samples",
         RiffBuilder().Chunk("fmt ", fmt18).ChunkWithSize("data", 0, {}).Build(38), false, 0},
        {"empty data chunk before another chunk",
         RiffBuilder().Chunk("fmt ", fmt).Chunk("data", {}).Chunk("LIST", list27).Build(), false, 0},
        {"empty data chunk, the RIFF size past it",
         RiffBuilder().Chunk("fmt ", fmt).ChunkWithSize("data", 0, data).Build(4 + 24 + 8 + 400), false, 0},
        {"only the RIFF header", RiffBuilder().Build(), true, 0},
        {"eleven bytes", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'}, true, 0},
        {"empty", {}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFileWAV f(Write(c.file).c_str());
        EXPECT_TRUE(f.IsOpen());
        EXPECT_EQ(f.IsBad(), c.bad);
        EXPECT_EQ(f.GetFrameCount(), c.frames);
        // The real size on disk, whatever the RIFF header declares.
        EXPECT_EQ(f.GetFileSize(), c.file.size());
        // In this table unsupported and bad go together; an unknown codec, tested further down, is
        // unsupported without being bad.
        EXPECT_EQ(f.IsUnsupported(), c.bad);
        EXPECT_FALSE(f.IsCompressed());
        // A good file with 0 frames must still give a stream.
        EXPECT_EQ(f.CreateStream() == nullptr, c.bad);
    }
}

TEST_F(FileWAVTest, MissingFileIsNotOpen)
{
    TFileWAV f(tmp.file("missing.wav").c_str());
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(f.IsBad());
    EXPECT_EQ(f.CreateStream(), nullptr);
}

TEST_F(FileWAVTest, PcmStreamReadsTheDataChunk)
{
    auto data = Bytes(400, 3);
    auto list27 = Bytes(27, 'a');
    std::string path =
        Write(RiffBuilder().Chunk("fmt ", Fmt16(1, 8000, 8)).Chunk("LIST", list27).Chunk("data", data).Build());
    TFileWAV f(path.c_str());
    ASSERT_FALSE(f.IsBad());
    EXPECT_EQ(f.GetSampleRate(), 8000u);
    EXPECT_EQ(f.GetChannels(), 1);
    EXPECT_EQ(f.GetBitsPerSample(), 8);
    auto s = f.CreateStream();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetSize(), 400u);
    // 33 doesn't divide 400, so the last read is short: twelve full reads give 396 bytes and the
    // thirteenth gives 4.
    EXPECT_EQ(ReadAll(*s, 33), data);
    EXPECT_TRUE(s->Seek(399));
    unsigned char b[4];
    EXPECT_EQ(s->Read(b, 4), 1u);
    EXPECT_EQ(b[0], data[399]);
    // The end itself is a valid position that reads nothing, whereas one byte further fails and
    // leaves the stream finished until the next good seek. A CD track's stream, by contrast,
    // refuses a seek to its size.
    EXPECT_TRUE(s->Seek(400));
    EXPECT_EQ(s->Read(b, 4), 0u);
    EXPECT_FALSE(s->Seek(401));
    EXPECT_EQ(s->Read(b, 4), 0u);
    EXPECT_TRUE(s->Seek(10));
    EXPECT_EQ(s->Read(b, 2), 2u);
    EXPECT_EQ(b[0], data[10]);
}

TEST_F(FileWAVTest, DataPastTheEndOfTheFileDeliversTheBytesPresent)
{
    auto data = Bytes(100);
    std::string path =
        Write(RiffBuilder().Chunk("fmt ", Fmt16(1, 8000, 8)).ChunkWithSize("data", 100000, data).Build());
    TFileWAV f(path.c_str());
    ASSERT_FALSE(f.IsBad());
    // The walk ends at the file's end, so the size is cut there.
    EXPECT_EQ(f.GetDataSize(), 100u);
    auto s = f.CreateStream();
    EXPECT_EQ(ReadAll(*s, 64), data);
}

TEST_F(FileWAVTest, CompressedFormatsGoThroughTheCodec)
{
    struct TCase {
        const char* encoder;
        unsigned rate, channels;
    };
    const TCase cases[] = {{"adpcm_ima_wav", 22050, 2}, {"adpcm_ms", 11025, 1}, {"pcm_mulaw", 8000, 1},
                           {"pcm_alaw", 8000, 2},       {"libgsm_ms", 8000, 1}, {"libmp3lame", 44100, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoder);
        std::string path = tmp.file(std::string(c.encoder) + ".wav");
        auto original = SineSamples(c.rate, c.channels, c.rate / 2, 300.0);
        ASSERT_TRUE(EncodeWav(path, c.encoder, static_cast<int>(c.rate), static_cast<int>(c.channels), original,
                              std::string(c.encoder) == "libmp3lame" ? 128000 : 0));
        TFileWAV f(path.c_str());
        ASSERT_FALSE(f.IsBad());
        EXPECT_FALSE(f.IsUnsupported());
        EXPECT_TRUE(f.IsCompressed());
        EXPECT_EQ(f.GetSampleRate(), c.rate);
        EXPECT_EQ(f.GetChannels(), c.channels);
        // The width after decoding, whatever the encoded form uses.
        EXPECT_EQ(f.GetBitsPerSample(), 16);
        // The "fact" count written by the encoder: at least the frames given (last block padded).
        EXPECT_GE(f.GetFrameCount(), static_cast<int>(c.rate / 2));
        EXPECT_LT(f.GetFrameCount(), static_cast<int>(c.rate / 2 + 2400));
        auto s = f.CreateStream();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetSize(), static_cast<unsigned>(f.GetFrameCount()) * c.channels * 2);
        auto bytes = ReadAll(*s, 1000);
        // The source holds one entry per channel and frame, so twice its size is the byte count.
        // More is allowed because a codec may pad the last block.
        EXPECT_GE(bytes.size(), original.size() * 2);
        std::vector<int16_t> decoded(bytes.size() / 2);
        std::memcpy(decoded.data(), bytes.data(), decoded.size() * 2);
        EXPECT_NEAR(ZeroCrossingFrequency(decoded, c.channels, 0, c.rate), 300.0, 3.0);
    }
}

TEST_F(FileWAVTest, FrameCountWithoutFactComesFromTheByteRate)
{
    std::string encoded = tmp.file("ima.wav");
    ASSERT_TRUE(EncodeWav(encoded, "adpcm_ima_wav", 22050, 1, SineSamples(22050, 1, 22050, 440.0)));
    auto file = ReadFileBytes(encoded);
    auto fmt = FindChunk(file, "fmt ");
    auto data = FindChunk(file, "data");
    // The byte rate sits little-endian at offset 8 of the fmt data. The top byte is widened to
    // unsigned first, since shifting it as an int could reach the sign bit.
    const uint32_t perSecond = fmt[8] | (fmt[9] << 8) | (fmt[10] << 16) | (static_cast<uint32_t>(fmt[11]) << 24);
    TFileWAV f(Write(RiffBuilder().Chunk("fmt ", fmt).Chunk("data", data).Build()).c_str());
    ASSERT_TRUE(f.IsCompressed());
    // Frames are data bytes * sample rate / byte rate, rounded down. The product is taken in 64
    // bits because it would wrap in 32 from 194784 data bytes on.
    EXPECT_EQ(f.GetFrameCount(), static_cast<int>(uint64_t(data.size()) * 22050 / perSecond));

    // A "fact" of 0 says nothing: the byte rate decides as well.
    TFileWAV zero(
        Write(RiffBuilder().Chunk("fmt ", fmt).Chunk("fact", {0, 0, 0, 0}).Chunk("data", data).Build(), "zero.wav")
            .c_str());
    EXPECT_EQ(zero.GetFrameCount(), f.GetFrameCount());
}

TEST_F(FileWAVTest, UnknownCodecIsUnsupportedNotBad)
{
    TFileWAV f(
        Write(RiffBuilder().Chunk("fmt ", FmtChunk(0x7A7A, 1, 8000, 4000, 4, 4)).Chunk("data", Bytes(64)).Build())
            .c_str());
    // The header is consistent and has a byte rate above 0, so the file isn't bad; there is just
    // no decoder for the tag. IsCompressed stays false because it stands for data the codec can
    // decode, not for data that isn't PCM.
    EXPECT_FALSE(f.IsBad());
    EXPECT_TRUE(f.IsUnsupported());
    EXPECT_FALSE(f.IsCompressed());
    EXPECT_EQ(f.GetFormatTag(), 0x7A7A);
    EXPECT_EQ(f.CreateStream(), nullptr);
}

TEST_F(FileWAVTest, CompressedBackwardSeekEqualsAStraightRead)
{
    std::string path = tmp.file("ms.wav");
    // Three seconds of stereo are 66150 frames or 264600 bytes, which covers the largest position
    // used below, 264596.
    ASSERT_TRUE(EncodeWav(path, "adpcm_ms", 22050, 2, SineSamples(22050, 2, 22050 * 3, 523.0)));
    TFileWAV f(path.c_str());
    auto s = f.CreateStream();
    ASSERT_TRUE(s);
    auto straight = ReadAll(*s, 4096);
    ASSERT_GT(straight.size(), 22050u * 4 * 2);
    // Positions before the buffer, inside it and after it, in an order that goes back and forth.
    for (unsigned p : {200000u, 4u, 180000u, 180400u, 88200u * 2, 0u, 88200u * 3 - 4}) {
        SCOPED_TRACE(p);
        ASSERT_TRUE(s->Seek(p));
        std::vector<unsigned char> got(1000);
        got.resize(s->Read(got.data(), 1000));
        // Padding from the encoder can make the decode longer than the source, so the expected
        // count comes from the straight read.
        size_t expected = std::min<size_t>(1000, straight.size() - p);
        ASSERT_EQ(got.size(), expected);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), straight.begin() + p));
    }
    // Past the end the seek fails and the stream is finished until a seek succeeds.
    EXPECT_FALSE(s->Seek(static_cast<unsigned>(straight.size()) + 10));
    unsigned char b[4];
    EXPECT_EQ(s->Read(b, 4), 0u);
    EXPECT_TRUE(s->Seek(8));
    EXPECT_EQ(s->Read(b, 4), 4u);
    EXPECT_TRUE(std::equal(b, b + 4, straight.begin() + 8));
}

TEST_F(FileWAVTest, ExtensiblePcmIsDecodedThroughTheCodec)
{
    // 24-bit samples in an extensible description: not plain PCM, so the codec route reads them.
    std::vector<unsigned char> extra = {24,   0,    4,    0,    0,    0,    1,    0,    0,    0,    0x00,
                                        0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::vector<unsigned char> data;
    for (int i = 0; i < 100; ++i) {
        // For i = 0 the value is -12800, stored as 00 CE FF from the lowest byte up; its top 16
        // bits are FFCE, which is -50.
        int v = (i - 50) * 256; // 24-bit value whose top 16 bits are i - 50
        data.push_back(static_cast<unsigned char>(v));
        data.push_back(static_cast<unsigned char>(v >> 8));
        data.push_back(static_cast<unsigned char>(v >> 16));
    }
    TFileWAV f(Write(RiffBuilder()
                         .Chunk("fmt ", FmtChunk(0xFFFE, 1, 48000, 144000, 3, 24, true, extra))
                         .Chunk("data", data)
                         .Build())
                   .c_str());
    ASSERT_TRUE(f.IsCompressed());
    // Without a fact chunk the byte rate decides: 300 * 48000 / 144000 = 100.
    EXPECT_EQ(f.GetFrameCount(), 100);
    auto s = f.CreateStream();
    auto out = ReadAll(*s, 64);
    ASSERT_EQ(out.size(), 200u);
    // The low byte of every input sample is zero, so nothing is lost in 16 bits and the samples
    // can be compared for equality. The cast restores the sign: 0xFFCE becomes -50.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(static_cast<int16_t>(out[2 * i] | (out[2 * i + 1] << 8)), i - 50);
}
