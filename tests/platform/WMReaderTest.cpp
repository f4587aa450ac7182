/*
 * Encodes a short tone to a WMA file and reads it back through the synchronous reader, checking
 * format, length, seeking and refusals. A reader is created, opened on a path and told which
 * stream to decode; samples are then pulled one by one until it reports that there are no more.
 * Times are in units of 100 ns, so the two-second tone lasts 2e7. The protection test patches the
 * bytes of a good file instead of needing a protected one.
 */
#include "platform/WMReader.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <cstring>

using namespace zarn::test;

namespace {

class WMReaderTest : public TempDirTest {
protected:
    // 2 s of a 440 Hz sine, 44100 Hz stereo, as WMA in ASF.
    std::string MakeWma()
    {
        // 88200 frames at 44100 a second make the two seconds.
        std::string path = tmp.file("tone.wma");
        EXPECT_TRUE(EncodeAudioFile(path, "asf", "wmav2", 44100, 2, SineSamples(44100, 2, 88200, 440.0), 128000));
        return path;
    }

    // Gives a reader ready for Next. The stream's number is handed out because later calls take
    // it, not the index 0 used to look it up. The checks are EXPECT because GoogleTest's ASSERT
    // needs a function that returns void.
    std::shared_ptr<IWMSyncReader> OpenAudio(const std::string& path, uint16_t& number)
    {
        std::shared_ptr<IWMSyncReader> reader;
        EXPECT_EQ(WMCreateSyncReader(reader), WM_OK);
        EXPECT_EQ(reader->Open(path.c_str()), WM_OK);
        uint32_t count = 0;
        EXPECT_EQ(reader->GetStreamCount(count), WM_OK);
        EXPECT_EQ(count, 1u);
        WMStreamType type{};
        EXPECT_EQ(reader->GetStream(0, number, type), WM_OK);
        EXPECT_EQ(type, WMStreamType::Audio);
        // False asks for decoded samples instead of the compressed ones.
        EXPECT_EQ(reader->SetReadStreamSamples(number, false), WM_OK);
        return reader;
    }

    struct Sample {
        uint64_t time = 0, duration = 0;
        uint32_t output = 0;
        std::vector<uint8_t> bytes;
    };

    // Copies the bytes out, since the sample is destroyed on return. After a failure s.bytes keeps
    // what the previous call left, so callers must look at the result first.
    static WMResult Next(IWMSyncReader& reader, Sample& s)
    {
        std::unique_ptr<TWMSample> sample;
        uint32_t flags = 0;
        uint16_t stream = 0;
        WMResult r = reader.GetNextSample(0, sample, s.time, s.duration, flags, s.output, stream);
        if (!WMFailed(r)) {
            const uint8_t* p = nullptr;
            uint32_t n = 0;
            sample->GetBufferAndLength(&p, &n);
            s.bytes.assign(p, p + n);
        }
        return r;
    }
};

TEST_F(WMReaderTest, DecodesTheWholeAudioStreamAsInterleaved16Bit)
{
    ASSERT_TRUE(IsWMAvailable());
    uint16_t number = 0;
    auto reader = OpenAudio(MakeWma(), number);
    EXPECT_GE(number, 1);

    uint64_t duration = 0;
    ASSERT_EQ(reader->GetAttributeByName(0, "Duration", duration), WM_OK);
    // Two seconds, give or take a tenth.
    EXPECT_NEAR(static_cast<double>(duration), 2e7, 0.1e7);
    EXPECT_EQ(reader->GetAttributeByName(0, "Title", duration), WM_E_ATTRIBUTE_NOT_FOUND);

    Sample s;
    ASSERT_EQ(Next(*reader, s), WM_OK);
    EXPECT_EQ(s.time, 0u); // times count from the first sample
    WMMediaType type;
    ASSERT_EQ(reader->GetOutputMediaType(s.output, type), WM_OK);
    EXPECT_TRUE(type.isWaveFormat);
    EXPECT_EQ(type.channels, 2);
    EXPECT_EQ(type.samplesPerSec, 44100u);
    EXPECT_EQ(type.bitsPerSample, 16);
    EXPECT_EQ(type.blockAlign, 4);

    // Starts with the sample already taken above, or the total would fall short by it.
    size_t bytes = s.bytes.size();
    WMResult r;
    while ((r = Next(*reader, s)) == WM_OK)
        bytes += s.bytes.size();
    EXPECT_EQ(r, WM_E_NO_MORE_SAMPLES);
    EXPECT_EQ(bytes % 4, 0u);
    // Four bytes make one stereo frame. The tolerance is there because a block codec may add or
    // drop some frames at the ends.
    EXPECT_NEAR(bytes / 4.0, 88200.0, 4096.0);
    EXPECT_EQ(Next(*reader, s), WM_E_NO_MORE_SAMPLES);
}

TEST_F(WMReaderTest, SetRangeRestartsAtOrBeforeTheStartTime)
{
    uint16_t number = 0;
    auto reader = OpenAudio(MakeWma(), number);
    Sample s;
    ASSERT_EQ(Next(*reader, s), WM_OK);
    ASSERT_EQ(Next(*reader, s), WM_OK);

    // Jumps to 1 s, back to 0.3 s and to the start, then ahead to 1.5 s, so both directions are
    // tried from the middle of the stream.
    for (uint64_t start : {10000000ull, 3000000ull, 0ull, 15000000ull}) {
        SCOPED_TRACE(start);
        ASSERT_EQ(reader->SetRange(start, 0), WM_OK);
        ASSERT_EQ(Next(*reader, s), WM_OK);
        EXPECT_LE(s.time, start);
        // With the check above, the first sample must contain the start time: it may begin earlier
        // but must not end before it.
        EXPECT_GT(s.time + s.duration, start);
    }
}

TEST_F(WMReaderTest, RefusesWhatItCannotRead)
{
    std::shared_ptr<IWMSyncReader> reader;
    ASSERT_EQ(WMCreateSyncReader(reader), WM_OK);
    EXPECT_EQ(reader->Open(tmp.file("missing.wma").c_str()), WM_E_FILE_OPEN_FAILED);

    std::string text = tmp.file("text.wma");
    WriteFileText(text, "this is not an ASF file at all, just some words");
    // A new reader for each case, so that no state from the failed open carries over.
    ASSERT_EQ(WMCreateSyncReader(reader), WM_OK);
    EXPECT_TRUE(WMFailed(reader->Open(text.c_str())));

    // Calls out of order fail instead of crashing.
    ASSERT_EQ(WMCreateSyncReader(reader), WM_OK);
    uint32_t count = 0;
    EXPECT_EQ(reader->GetStreamCount(count), WM_E_INVALID_REQUEST);
    EXPECT_EQ(reader->SetRange(0, 0), WM_E_INVALID_REQUEST);
}

TEST_F(WMReaderTest, ProtectedContentIsRecognisedInTheHeader)
{
    std::string path = MakeWma();
    EXPECT_FALSE(WMHasContentEncryption(path.c_str()));

    // Insert an empty content-encryption object as the header's first object.
    auto bytes = ReadFileBytes(path);
    const uint8_t guid[16] = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                              0xB4, 0xB7, 0x00, 0xC0, 0x4F, 0xB6, 0xA5, 0xDB};
    std::vector<unsigned char> object(guid, guid + 16);
    // An ASF object starts with a 16-byte identifier and an 8-byte size that counts these 24 bytes
    // too; with 16 zero bytes of content that makes 40.
    const uint64_t objectSize = 24 + 16;
    for (int i = 0; i < 8; ++i)
        object.push_back(static_cast<unsigned char>(objectSize >> (8 * i)));
    object.resize(objectSize, 0);
    uint64_t headerSize = 0;
    // The header's size follows its own identifier, at offsets 16 to 23, lowest byte first, so it
    // is read from the top down.
    for (int i = 7; i >= 0; --i)
        headerSize = (headerSize << 8) | bytes[16 + i];
    // The header must grow by the same 40 bytes, or its last objects would lie beyond its stated
    // end.
    headerSize += objectSize;
    for (int i = 0; i < 8; ++i)
        bytes[16 + i] = static_cast<unsigned char>(headerSize >> (8 * i));
    bytes[24] = static_cast<unsigned char>(bytes[24] + 1); // object count
    // The header's fixed fields take 30 bytes, so its first object begins here.
    bytes.insert(bytes.begin() + 30, object.begin(), object.end());
    std::string locked = tmp.file("locked.wma");
    WriteFileBytes(locked, bytes);

    EXPECT_TRUE(WMHasContentEncryption(locked.c_str()));
    std::shared_ptr<IWMSyncReader> reader;
    ASSERT_EQ(WMCreateSyncReader(reader), WM_OK);
    EXPECT_EQ(reader->Open(locked.c_str()), WM_E_PROTECTED_CONTENT);
}

TEST(WMAvailability, OverrideWinsOverDetection)
{
    // Taken before any override is set, to compare with what -1 brings back; that last call also
    // leaves detection in force for later tests.
    const bool detected = IsWMAvailable();
    SetWMAvailabilityOverride(0);
    EXPECT_FALSE(IsWMAvailable());
    SetWMAvailabilityOverride(1);
    EXPECT_TRUE(IsWMAvailable());
    SetWMAvailabilityOverride(-1);
    EXPECT_EQ(IsWMAvailable(), detected);
}

} // namespace
