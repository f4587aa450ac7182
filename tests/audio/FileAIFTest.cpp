/*
 * Checks TFileAIF against files that libaudiofile itself writes into a temporary directory.
 * WriteAif turns an AifShape into a sine file, which a test reads as it is or first damages by
 * cutting it or by overwriting header fields. The test then opens the path, checks what the object
 * reports and pulls the sound through CreateStream. Stream sizes, reads and seeks count bytes of
 * 16-bit output, whatever sample width the file stores. A file that is not open or is bad must
 * give a null stream.
 */
#include "audio/FileAIF.h"
#include "platform/ByteOrder.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace zarn::test;

namespace {

// Describes how the sound is stored, not how it is delivered. For the compressed shapes the width
// is that of the samples before compression.
struct AifShape {
    const char* name;
    int fileFormat;
    int sampleFormat;
    int width;
    int compression;
    int channels;
    double rate;
};

// Writes `frames` frames of a 440 Hz sine (amplitude 8000 on the 16-bit scale) through libaudiofile.
bool WriteAif(const std::string& path, const AifShape& shape, int frames)
{
    AFfilesetup setup = afNewFileSetup();
    afInitFileFormat(setup, shape.fileFormat);
    afInitChannels(setup, AF_DEFAULT_TRACK, shape.channels);
    afInitRate(setup, AF_DEFAULT_TRACK, shape.rate);
    afInitSampleFormat(setup, AF_DEFAULT_TRACK, shape.sampleFormat, shape.width);
    afInitCompression(setup, AF_DEFAULT_TRACK, shape.compression);
    AFfilehandle file = afOpenFile(path.c_str(), "w", setup);
    afFreeFileSetup(setup);
    if (file == AF_NULL_FILEHANDLE)
        return false;
    // Hand the library 16-bit samples; it converts them to the file's own shape.
    afSetVirtualSampleFormat(file, AF_DEFAULT_TRACK, AF_SAMPFMT_TWOSCOMP, 16);
    auto samples = SineSamples(static_cast<unsigned>(shape.rate), static_cast<unsigned>(shape.channels),
                               static_cast<unsigned>(frames), 440.0);
    int written = afWriteFrames(file, AF_DEFAULT_TRACK, samples.data(), frames);
    // Closing comes first in the condition, so the handle is released even after a short write.
    // With 0 frames asked for, 0 written counts as success.
    return afCloseFile(file) == 0 && written == frames;
}

// Collects the raw bytes first and converts them at the end, because an odd chunk can end in the
// middle of a sample. The stream must return 0 at its end or the loop would not stop.
std::vector<int16_t> ReadAll16(IAudioStream& stream, unsigned chunk)
{
    std::vector<unsigned char> bytes, buf(chunk);
    while (unsigned n = stream.Read(buf.data(), chunk))
        bytes.insert(bytes.end(), buf.begin(), buf.begin() + n);
    // The division drops a single byte left over at the end. The copy then takes the bytes in host
    // order, so the values are right on a little-endian machine.
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

class FileAIFTest : public TempDirTest {};

// The tests below pick entries 0, 4 and 7 by position, as 16-bit stereo AIFF, u-law AIFF-C and
// 16-bit stereo NeXT. New shapes belong at the end.
const AifShape Shapes[] = {
    {"aiff", AF_FILE_AIFF, AF_SAMPFMT_TWOSCOMP, 16, AF_COMPRESSION_NONE, 2, 44100},
    {"aif", AF_FILE_AIFF, AF_SAMPFMT_TWOSCOMP, 8, AF_COMPRESSION_NONE, 1, 22050},
    {"aif", AF_FILE_AIFF, AF_SAMPFMT_TWOSCOMP, 24, AF_COMPRESSION_NONE, 1, 48000},
    {"aifc", AF_FILE_AIFFC, AF_SAMPFMT_TWOSCOMP, 16, AF_COMPRESSION_NONE, 2, 32000},
    {"aifc", AF_FILE_AIFFC, AF_SAMPFMT_TWOSCOMP, 16, AF_COMPRESSION_G711_ULAW, 1, 8000},
    {"aifc", AF_FILE_AIFFC, AF_SAMPFMT_TWOSCOMP, 16, AF_COMPRESSION_IMA, 2, 44100},
    {"aifc", AF_FILE_AIFFC, AF_SAMPFMT_FLOAT, 32, AF_COMPRESSION_NONE, 1, 44100},
    {"au", AF_FILE_NEXTSND, AF_SAMPFMT_TWOSCOMP, 16, AF_COMPRESSION_NONE, 2, 44100},
    {"au", AF_FILE_NEXTSND, AF_SAMPFMT_TWOSCOMP, 16, AF_COMPRESSION_G711_ULAW, 1, 8000},
    {"snd", AF_FILE_NEXTSND, AF_SAMPFMT_TWOSCOMP, 16, AF_COMPRESSION_G711_ALAW, 1, 11025},
    {"sf", AF_FILE_IRCAM, AF_SAMPFMT_TWOSCOMP, 16, AF_COMPRESSION_NONE, 1, 22050},
};

TEST_F(FileAIFTest, EveryShapeIsDeliveredAs16BitLittleEndian)
{
    int n = 0;
    for (const AifShape& shape : Shapes) {
        SCOPED_TRACE(std::to_string(n) + " " + shape.name + " width " + std::to_string(shape.width) + " compression " +
                     std::to_string(shape.compression));
        // The running number keeps the names apart, since several shapes share an extension. It is
        // raised only here, after the trace text has used it.
        std::string path = tmp.file("f" + std::to_string(n++) + "." + shape.name);
        const int frames = static_cast<int>(shape.rate) / 2;
        ASSERT_TRUE(WriteAif(path, shape, frames));

        TFileAIF file(path.c_str());
        ASSERT_TRUE(file.IsOpen());
        ASSERT_FALSE(file.IsBad());
        ASSERT_FALSE(file.IsUnsupported());
        EXPECT_EQ(file.GetSampleRate(), static_cast<unsigned>(shape.rate));
        EXPECT_EQ(file.GetChannels(), shape.channels);
        // The delivered width is 16 even for the files that store 8 or 24 bits or floats.
        EXPECT_EQ(file.GetBitsPerSample(), 16);
        EXPECT_EQ(file.GetFileSize(), ReadFileBytes(path).size());
        EXPECT_FALSE(file.GetFormatLabel().empty());
        EXPECT_FALSE(file.GetFormatDescription().empty());
        // The compression name must be empty exactly for the uncompressed shapes.
        EXPECT_EQ(file.GetCompressionName().empty(), shape.compression == AF_COMPRESSION_NONE);
        // IMA ADPCM comes in blocks; the library counts whole blocks.
        if (shape.compression == AF_COMPRESSION_IMA)
            EXPECT_NEAR(file.GetFrameCount(), frames, 64);
        else
            EXPECT_EQ(file.GetFrameCount(), frames);

        auto stream = file.CreateStream();
        ASSERT_TRUE(stream);
        // Two bytes a sample times the channels: the first shape has 22050 frames in its half
        // second, which makes 88200 bytes.
        EXPECT_EQ(stream->GetSize(), static_cast<unsigned>(file.GetFrameCount()) * 2u * shape.channels);
        // With frames of 2 or 4 bytes an odd request of 1001 ends inside a sample, so the stream
        // has to carry the rest over to the next call.
        auto samples = ReadAll16(*stream, 1001);
        ASSERT_EQ(samples.size() * 2, stream->GetSize());
        // The first channel still carries the sine at its level.
        std::vector<int16_t> first;
        for (size_t i = 0; i < samples.size(); i += static_cast<size_t>(shape.channels))
            first.push_back(samples[i]);
        EXPECT_NEAR(ZeroCrossingFrequency(first, 1, 0, static_cast<unsigned>(shape.rate)), 440.0, 4.0);
        int peak = 0;
        for (int16_t v : first)
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        // The range of 7520 to 8480 catches a wrong scale. An 8-bit file holds the peak as about
        // 31, which must come back near 8000.
        EXPECT_NEAR(peak, 8000, 8000 * 0.06);
    }
}

// Reads one stream in pieces that do not match its 4-byte frames and compares the joined bytes
// with a plain read of the same file.
TEST_F(FileAIFTest, ReadsSplitFramesAcrossCalls)
{
    std::string path = tmp.file("stereo.aiff");
    ASSERT_TRUE(WriteAif(path, Shapes[0], 1000));
    TFileAIF file(path.c_str());
    auto whole = file.CreateStream();
    auto expected = ReadAll16(*whole, 4000);
    // The first stream is released before the second is created, so only one reads from the file
    // object at a time.
    whole.reset();

    auto stream = file.CreateStream();
    std::vector<unsigned char> bytes(4000);
    // 7 bytes: one whole frame directly, then 3 bytes of the next frame from the buffer.
    ASSERT_EQ(stream->Read(bytes.data(), 7), 7u);
    ASSERT_EQ(stream->Read(bytes.data() + 7, 1), 1u); // the rest of the buffered frame, in pieces
    // Starts on a frame border at byte 8 and takes two whole frames and half of a third, leaving 2
    // bytes buffered.
    ASSERT_EQ(stream->Read(bytes.data() + 8, 10), 10u);
    // Takes those 2 bytes and then 995 whole frames, 3982 bytes in all, which reaches the end at
    // 4000 exactly.
    ASSERT_EQ(stream->Read(bytes.data() + 18, 3982), 3982u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), expected.data(), 4000));
    EXPECT_EQ(stream->Read(bytes.data(), 10), 0u);

    // A seek inside a frame resumes at that frame's first byte.
    ASSERT_TRUE(stream->Seek(4 * 500 + 3));
    ASSERT_EQ(stream->Read(bytes.data(), 8), 8u);
    // Byte 2003 lies in frame 500, so reading resumes at byte 2000. The expected data is in
    // samples, two to a frame, hence index 1000.
    EXPECT_EQ(0, std::memcmp(bytes.data(), expected.data() + 2 * 500, 8));
}

TEST_F(FileAIFTest, SeeksAtAndPastTheEnd)
{
    std::string path = tmp.file("stereo.aiff");
    ASSERT_TRUE(WriteAif(path, Shapes[0], 1000));
    TFileAIF file(path.c_str());
    auto stream = file.CreateStream();
    unsigned char buf[16];
    // The end itself is a valid position from which nothing can be read; only one byte further is
    // refused.
    ASSERT_TRUE(stream->Seek(stream->GetSize()));
    EXPECT_EQ(stream->Read(buf, sizeof buf), 0u);
    EXPECT_FALSE(stream->Seek(stream->GetSize() + 1));
    EXPECT_EQ(stream->Read(buf, sizeof buf), 0u);
    // The last of the 1000 frames starts at byte 3996, so a request for 16 bytes gets 4. This also
    // shows that the refused seek left the stream usable.
    ASSERT_TRUE(stream->Seek(4 * 999));
    EXPECT_EQ(stream->Read(buf, sizeof buf), 4u);
}

TEST_F(FileAIFTest, EmptyTruncatedAndForeignFiles)
{
    // An AIFF without frames opens; its stream is empty and seeking it cannot go wrong.
    std::string empty = tmp.file("empty.aiff");
    ASSERT_TRUE(WriteAif(empty, Shapes[0], 0));
    {
        TFileAIF file(empty.c_str());
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.GetFrameCount(), 0);
        auto stream = file.CreateStream();
        unsigned char buf[8];
        EXPECT_TRUE(stream->Seek(0));
        EXPECT_FALSE(stream->Seek(8));
        EXPECT_EQ(stream->Read(buf, sizeof buf), 0u);
    }

    // A file cut in the middle of its sound data delivers what it holds.
    std::string full = tmp.file("full.aiff");
    ASSERT_TRUE(WriteAif(full, Shapes[0], 2000));
    auto bytes = ReadFileBytes(full);
    // Removes 4000 bytes, which is 1000 of the 2000 stereo frames, and leaves the header's counts
    // as they were.
    bytes.resize(bytes.size() - 4000);
    std::string cut = tmp.file("cut.aiff");
    WriteFileBytes(cut, bytes);
    {
        TFileAIF file(cut.c_str());
        ASSERT_TRUE(file.IsOpen());
        auto stream = file.CreateStream();
        ASSERT_TRUE(stream);
        auto samples = ReadAll16(*stream, 999);
        EXPECT_LE(samples.size() * 2, stream->GetSize());
        // The allowance is added on the left because subtracting it from a smaller unsigned size
        // would wrap. If the size still states all 8000 bytes, at least 3996 must arrive.
        EXPECT_GE(samples.size() * 2 + 4000 + 4, stream->GetSize()); // the library may drop the last frame
    }

    // Missing files and content the library does not know are not open.
    TFileAIF missing(tmp.file("missing.aif").c_str());
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.CreateStream(), nullptr);
    std::string text = tmp.file("text.au");
    WriteFileText(text, "not a sound file at all, only some words in it");
    TFileAIF foreign(text.c_str());
    EXPECT_FALSE(foreign.IsOpen());
    // The size is that of the text written above and is reported even though the content was not
    // recognised.
    EXPECT_EQ(foreign.GetFileSize(), 46u);
}

TEST_F(FileAIFTest, AContainerSizeBeyondTheFileIsCutToTheFile)
{
    // Left to itself the library would walk chunks 8 bytes at a time up to the declared 4 GiB.
    for (const AifShape& shape : {Shapes[0], Shapes[4]}) {
        std::string path = tmp.file(std::string("big.") + shape.name);
        ASSERT_TRUE(WriteAif(path, shape, 500));
        auto bytes = ReadFileBytes(path);
        // Bytes 4 to 7 hold the container size, high byte first, which now reads 0xFFFFFF00. The
        // chunks inside are untouched, so all 500 frames must still be found.
        bytes[4] = bytes[5] = bytes[6] = 0xFF;
        bytes[7] = 0x00;
        WriteFileBytes(path, bytes);
        TFileAIF file(path.c_str());
        ASSERT_TRUE(file.IsOpen()) << shape.name;
        EXPECT_EQ(file.GetFrameCount(), 500);
        auto stream = file.CreateStream();
        EXPECT_EQ(ReadAll16(*stream, 4096).size(), 500u * static_cast<unsigned>(shape.channels));
    }
}

TEST_F(FileAIFTest, AChunkSizeWithTheTopBitSetIsRefused)
{
    // The library reads such a size as negative and steps back to the same chunk for ever.
    std::string path = tmp.file("backward.aiff");
    ASSERT_TRUE(WriteAif(path, Shapes[0], 100));
    auto bytes = ReadFileBytes(path);
    // An 8-byte chunk header whose size is -8 when taken as signed: 8 bytes of header plus -8 of
    // data moves a chunk walk by 0.
    const std::vector<unsigned char> chunk = {'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0xF8};
    // Offset 12 is the place of the first chunk, behind the FORM tag, the container size and the
    // form type.
    bytes.insert(bytes.begin() + 12, chunk.begin(), chunk.end());
    // The container size is brought up to date, the file's length less 8, so that the chunk size
    // is the only wrong value left.
    PutBe32(&bytes[4], static_cast<uint32_t>(bytes.size() - 8));
    WriteFileBytes(path, bytes);
    TFileAIF file(path.c_str());
    // Refusing the file at opening and marking it as bad are both accepted; either way there must
    // be no stream.
    EXPECT_TRUE(!file.IsOpen() || file.IsBad());
    EXPECT_EQ(file.CreateStream(), nullptr);
}

TEST_F(FileAIFTest, AFrameCountBeyondTheDataIsCutToTheData)
{
    // Uncompressed data holds only as many frames as its bytes: the header's count is a limit.
    struct TCase {
        AifShape shape;
        std::size_t offset; // of the frame or byte count, after the tag found at its start
        const char* tag;
        bool bytes;
    };
    // In COMM the frame count follows the tag, the chunk size and the 2-byte channel count, so 4 +
    // 4 + 2 = 10. In the NeXT header the byte count follows the magic and the data offset, so 4 +
    // 4 = 8.
    for (const TCase& c : {TCase{Shapes[0], 10, "COMM", false}, TCase{Shapes[7], 8, ".snd", true}}) {
        std::string path = tmp.file(std::string("claims.") + c.shape.name);
        ASSERT_TRUE(WriteAif(path, c.shape, 500));
        auto bytes = ReadFileBytes(path);
        const std::string tag = c.tag;
        const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
        ASSERT_NE(at, bytes.end()) << c.tag;
        // Both claims are the same size in frames: 40000000 bytes at 4 bytes a frame are 10000000
        // frames.
        PutBe32(&*at + c.offset, c.bytes ? 40000000u : 10000000u);
        WriteFileBytes(path, bytes);
        TFileAIF file(path.c_str());
        ASSERT_TRUE(file.IsOpen()) << c.shape.name;
        EXPECT_EQ(file.GetFrameCount(), 500) << c.shape.name;
        auto stream = file.CreateStream();
        ASSERT_TRUE(stream) << c.shape.name;
        EXPECT_EQ(stream->GetSize(), 500u * 2 * static_cast<unsigned>(c.shape.channels)) << c.shape.name;
    }
}

TEST_F(FileAIFTest, AHeaderWithoutRateOrChannelsIsBad)
{
    std::string path = tmp.file("mono.au");
    ASSERT_TRUE(WriteAif(path, Shapes[7], 100));
    auto bytes = ReadFileBytes(path);
    // NeXT header: magic, offset, size, encoding, rate, channels (big-endian 32-bit each).
    for (int field : {16, 20}) {
        // Each round damages a fresh copy, so only one field is zero at a time and each is shown
        // to be enough to reject the file.
        auto broken = bytes;
        std::memset(&broken[static_cast<size_t>(field)], 0, 4);
        std::string p = tmp.file("zero" + std::to_string(field) + ".au");
        WriteFileBytes(p, broken);
        TFileAIF file(p.c_str());
        EXPECT_TRUE(!file.IsOpen() || file.IsBad()) << field;
        EXPECT_EQ(file.CreateStream(), nullptr);
    }
}

} // namespace
