/*
 * Drives TFileWMA and its streams through a scripted reader, so that opening, choice of format,
 * seeking and reading can be checked against known bytes and times. UseFake installs the reader
 * through a factory, and a test then alters its public fields to script a failure or a position.
 * The bytes of a sample hold the sample's index, which lets a read show where its data came from.
 * The availability override and the factory outlive a test, so TearDown resets both. The last test
 * leaves the fake out and decodes an encoded file.
 */
#include "audio/FileWMA.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

using namespace zarn::test;

namespace {

// A reader with a scripted file: streams, format, duration and samples of 0.1 s whose bytes all hold
// the sample's index.
class FakeWMReader : public IWMSyncReader {
public:
    // GetStream numbers the streams from 1 in this order, so the entry at index 1 is stream 2.
    std::vector<WMStreamType> streams{WMStreamType::Audio};
    WMMediaType media{true, 1, 2, 44100, 176400, 4, 16};
    WMResult openResult = WM_OK;
    WMResult durationResult = WM_OK;
    // Counted in units of 100 ns, as Windows Media does: 1800000000 units are 180 s.
    uint64_t duration = 1800000000;
    unsigned sampleCount = 5;
    static constexpr uint32_t SampleBytes = 4410 * 4;

    uint16_t readStream = 0;
    // The start times passed to SetRange, in call order. Clearing the list before a seek leaves
    // just that seek's request to inspect.
    std::vector<uint64_t> ranges;
    unsigned next = 0;

    WMResult Open(const char*) override { return openResult; }
    WMResult GetStreamCount(uint32_t& count) override
    {
        count = static_cast<uint32_t>(streams.size());
        return WM_OK;
    }
    WMResult GetStream(uint32_t index, uint16_t& number, WMStreamType& type) override
    {
        number = static_cast<uint16_t>(index + 1);
        type = streams.at(index);
        return WM_OK;
    }
    WMResult SetReadStreamSamples(uint16_t number, bool compressed) override
    {
        readStream = number;
        return compressed ? WM_E_INVALIDARG : WM_OK;
    }
    WMResult SetRange(uint64_t start, int64_t) override
    {
        ranges.push_back(start);
        // The division rounds down, so a start inside a sample selects that sample. A start past
        // the last one is accepted here and shows up as the end of the samples at the next read.
        next = static_cast<unsigned>(start / 1000000); // samples of 0.1 s
        return WM_OK;
    }
    WMResult GetNextSample(uint16_t, std::unique_ptr<TWMSample>& sample, uint64_t& time, uint64_t& length,
                           uint32_t& flags, uint32_t& output, uint16_t& stream) override
    {
        if (next >= sampleCount)
            return WM_E_NO_MORE_SAMPLES;
        sample = std::make_unique<TWMSample>(std::vector<uint8_t>(SampleBytes, static_cast<uint8_t>(next)));
        time = next * 1000000ull;
        length = 1000000;
        flags = 0;
        // GetOutputMediaType accepts only this number, so the format can be had only by passing on
        // the output number that came with a sample.
        output = 7;
        stream = readStream;
        ++next;
        return WM_OK;
    }
    WMResult GetOutputMediaType(uint32_t output, WMMediaType& type) override
    {
        type = media;
        return output == 7 ? WM_OK : WM_E_INVALIDARG;
    }
    WMResult GetAttributeByName(uint16_t, const char* name, uint64_t& value) override
    {
        // A failing durationResult is checked for any name, so it replaces the "not found" answer
        // too.
        if (std::strcmp(name, "Duration") != 0 || WMFailed(durationResult))
            return WMFailed(durationResult) ? durationResult : WM_E_ATTRIBUTE_NOT_FOUND;
        value = duration;
        return WM_OK;
    }
};

class FileWMATest : public TempDirTest {
protected:
    // Shared, so that a test can go on changing the script while an open TFileWMA uses the same
    // reader.
    std::shared_ptr<FakeWMReader> fake = std::make_shared<FakeWMReader>();

    // The fake reader reads nothing, but the file it is given must be one: it is opened first.
    void UseFake()
    {
        // An existing file is kept, so contents chosen by a test survive a later call.
        if (!std::filesystem::exists(tmp.file("any.wma")))
            WriteFileBytes(tmp.file("any.wma"), std::vector<unsigned char>(16, 0));
        SetWMAvailabilityOverride(1);
        // The lambda holds a pointer to this fixture, so it must be replaced before the fixture is
        // destroyed; TearDown does that.
        SetWMSyncReaderFactory([this] { return fake; });
    }
    void TearDown() override
    {
        SetWMSyncReaderFactory({});
        SetWMAvailabilityOverride(-1);
    }

    // Turns the outcome of an open into text. A file that does open is destroyed before the
    // return, so repeated calls in one test start with a new TFileWMA.
    std::string OpenError()
    {
        try {
            TFileWMA file(tmp.file("any.wma").c_str());
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(opened)";
    }
};

TEST(WMErrorText, KnownCodesAddTheirNameAndProtectionReplacesTheText)
{
    // The protected range is probed at 10001 and 10999, with 11000 just outside it. A code with
    // neither a name nor a place in that range, such as 0x80004005, leaves the given text
    // unchanged.
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0x8000FFFFu, "Cannot open file\nUnexpected"},
        {0x8007000Eu, "Cannot open file\nOut Of Memory"},
        {0x80070057u, "Cannot open file\nInvalid Argument"},
        {0xC00D002Bu, "Cannot open file\nInvalid Request"},
        {0xC00D0BBBu, "Cannot open file\nInvalid Output Format"},
        {0xC00D0BBDu, "DRM Protection"},
        {0xC00D2711u, "DRM Protection"},   // 10001 in the low 16 bits
        {0xC00D2AF7u, "DRM Protection"},   // 10999
        {0xC00D2AF8u, "Cannot open file"}, // 11000
        {0x80004005u, "Cannot open file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WMErrorText(static_cast<WMResult>(c.code), "Cannot open file"), c.text) << std::hex << c.code;
}

TEST_F(FileWMATest, WithoutWindowsMediaSupportTheTextIsExactlyToMS)
{
    // This test writes no any.wma, so the text has to come from the availability check and not
    // from a failed open.
    SetWMAvailabilityOverride(0);
    EXPECT_EQ(OpenError(), "To MS");
}

TEST_F(FileWMATest, OpenFailuresThrowTheirTexts)
{
    UseFake();
    // The script is broken in one place at a time and repaired before the next step, so a text can
    // only belong to the step under test. The last open shows that the repairs were complete.
    fake->openResult = WM_E_PROTECTED_CONTENT;
    EXPECT_EQ(OpenError(), "DRM Protection");
    fake->openResult = WM_E_FILE_OPEN_FAILED;
    EXPECT_EQ(OpenError(), "Cannot open file");
    fake->openResult = WM_OK;

    fake->streams = {WMStreamType::Video, WMStreamType::Other};
    EXPECT_EQ(OpenError(), "Could not find audio stream.");
    fake->streams = {WMStreamType::Audio};

    // Opening has to read one sample to learn the output number; with none to deliver, that first
    // read fails.
    fake->sampleCount = 0;
    EXPECT_EQ(OpenError(), "GetNextSample in SetParameters failed");
    fake->sampleCount = 5;

    fake->media.isWaveFormat = false;
    EXPECT_EQ(OpenError(), "Error WM_MEDIA_TYPE format type");
    fake->media.isWaveFormat = true;

    fake->durationResult = WM_E_ATTRIBUTE_NOT_FOUND;
    EXPECT_EQ(OpenError(), "GetAttributeByName failed: can't get length \"Duration\"");
    fake->durationResult = WM_OK;

    EXPECT_EQ(OpenError(), "(opened)");
}

TEST_F(FileWMATest, UsesTheFirstAudioStreamAndTheFormatOfItsOutput)
{
    UseFake();
    // The video stream is number 1 and the audio streams are 2 and 3, so the expected number 2
    // rules out both "the first stream" and "the last audio stream".
    fake->streams = {WMStreamType::Video, WMStreamType::Audio, WMStreamType::Audio};
    WriteFileBytes(tmp.file("any.wma"), std::vector<unsigned char>(1234, 0));
    TFileWMA file(tmp.file("any.wma").c_str());
    EXPECT_EQ(file.GetAudioStreamNumber(), 2);
    EXPECT_EQ(fake->readStream, 2);
    EXPECT_EQ(file.GetOutputNumber(), 7u);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_FALSE(file.IsBad());
    EXPECT_FALSE(file.IsUnsupported());
    EXPECT_EQ(file.GetSampleRate(), 44100u);
    EXPECT_EQ(file.GetChannels(), 2);
    EXPECT_EQ(file.GetBitsPerSample(), 16);
    EXPECT_EQ(file.GetFileSize(), 1234u);
    // 3 minutes at 44100 Hz.
    EXPECT_EQ(file.GetFrameCount(), 7938000);
}

TEST_F(FileWMATest, ABadOutputFormatGivesNoStream)
{
    UseFake();
    // Unlike the failures above, an unfit sample width does not throw: the object exists, reports
    // itself bad and hands out no stream.
    fake->media.bitsPerSample = 24;
    TFileWMA file(tmp.file("any.wma").c_str());
    EXPECT_TRUE(file.IsBad());
    EXPECT_EQ(file.CreateStream(), nullptr);
}

TEST_F(FileWMATest, SeekAsksForTheFramesTimeAndDropsTheSampleBeingRead)
{
    UseFake();
    TFileWMA file(tmp.file("any.wma").c_str());
    auto stream = file.CreateStream();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetSize(), 7938000u * 4);
    std::vector<unsigned char> buf(100);
    // Takes 100 of the 17640 bytes of sample 0. The rest stays pending, and the seek below must
    // discard it.
    ASSERT_EQ(stream->Read(buf.data(), 100), 100u);
    EXPECT_EQ(buf[0], 0);

    // 10 s into a 44100 Hz stream.
    fake->ranges.clear();
    // The 2 extra bytes point into the middle of a frame. The time asked for is still that of
    // frame 441000: 441000 / 44100 = 10 s, or 100000000 units.
    ASSERT_TRUE(stream->Seek(441000 * 4 + 2));
    ASSERT_EQ(fake->ranges.size(), 1u);
    EXPECT_EQ(fake->ranges[0], 100000000u);
    // The seek has set next to 100, past the 5 scripted samples, so a sample that exists is chosen
    // by hand.
    fake->next = 3; // the reader restarts at its 4th sample
    ASSERT_EQ(stream->Read(buf.data(), 100), 100u);
    EXPECT_EQ(buf[0], 3);
    EXPECT_EQ(buf[99], 3);
}

TEST_F(FileWMATest, AReadThatReachesTheEndReturnsWhatCameBefore)
{
    UseFake();
    TFileWMA file(tmp.file("any.wma").c_str());
    auto stream = file.CreateStream();
    // Room for two samples while only one is left: the read must return the short count of 17640,
    // and the following one 0.
    std::vector<unsigned char> buf(FakeWMReader::SampleBytes * 2);
    ASSERT_TRUE(stream->Seek(4410 * 4 * 4)); // the last of the 5 samples
    EXPECT_EQ(stream->Read(buf.data(), static_cast<unsigned>(buf.size())), FakeWMReader::SampleBytes);
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(stream->Read(buf.data(), static_cast<unsigned>(buf.size())), 0u);
}

TEST_F(FileWMATest, ReadsARealFile)
{
    std::string path = tmp.file("tone.wma");
    // Two seconds of a 440 Hz tone. UseFake is not called, so the reader in use is not the
    // scripted one.
    ASSERT_TRUE(EncodeAudioFile(path, "asf", "wmav2", 44100, 2, SineSamples(44100, 2, 88200, 440.0), 128000));
    TFileWMA file(path.c_str());
    EXPECT_EQ(file.GetSampleRate(), 44100u);
    EXPECT_EQ(file.GetChannels(), 2);
    // The encoder works in blocks, so the length is not exact; 2200 frames are about 50 ms.
    EXPECT_NEAR(file.GetFrameCount(), 88200, 2200);
    auto stream = file.CreateStream();
    // 5003 is no multiple of the 4-byte frame, so reads end inside frames and the joined pieces
    // must still line up.
    std::vector<unsigned char> bytes, buf(5003);
    while (unsigned n = stream->Read(buf.data(), static_cast<unsigned>(buf.size())))
        bytes.insert(bytes.end(), buf.begin(), buf.begin() + n);
    EXPECT_NEAR(bytes.size() / 4.0, file.GetFrameCount(), 2200);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    EXPECT_NEAR(ZeroCrossingFrequency(samples, 2, 1, 44100), 440.0, 3.0);
}

} // namespace
