/*
 * Encodes short sine tones at run time, opens them through TFileMPEG and checks the format, the
 * decoded samples, seeking and the handling of damaged input. The codecs are lossy, so decoded
 * audio is judged by the frequency counted from zero crossings, or against another decode of the
 * same file, not against the source samples. The fixture writes its files into the test's
 * temporary directory. The MP3 helper depends on an encoder that a build may lack, and its callers
 * must handle the empty path it then returns.
 */
#include "audio/FileMPEG.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <cstring>

using namespace zarn::test;

namespace {

// Collects the bytes first and turns them into samples at the end, so a read may stop in the
// middle of a sample. A single odd byte left at the end is dropped. The copy keeps the machine's
// own byte order.
std::vector<int16_t> ReadAll16(IAudioStream& stream, unsigned chunk = 10000)
{
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> buf(chunk);
    while (unsigned n = stream.Read(buf.data(), chunk))
        bytes.insert(bytes.end(), buf.begin(), buf.begin() + n);
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

class FileMPEGTest : public TempDirTest {
protected:
    // 1 s of stereo MP3 at 44100 Hz: a 440 Hz sine on the left, silence on the right.
    std::string StereoMp3()
    {
        if (!HasAudioEncoder("libmp3lame"))
            return {};
        auto samples = SineSamples(44100, 2, 44100, 440.0);
        for (size_t i = 1; i < samples.size(); i += 2)
            samples[i] = 0;
        std::string path = tmp.file("tone.mp3");
        // EXPECT is used because ASSERT can't return from a function with a result; the path is
        // returned even if encoding failed.
        EXPECT_TRUE(EncodeAudioFile(path, "mp3", "libmp3lame", 44100, 2, samples, 192000));
        return path;
    }
    // 1 s of a 1000 Hz sine as mono MPEG layer II at 22050 Hz.
    std::string MonoMp2()
    {
        std::string path = tmp.file("tone.mp2");
        EXPECT_TRUE(EncodeAudioFile(path, "mp2", "mp2", 22050, 1, SineSamples(22050, 1, 22050, 1000.0), 64000));
        return path;
    }
};

TEST_F(FileMPEGTest, StereoMp3DeliversStereoOrLibraryMixedMono)
{
    std::string path = StereoMp3();
    if (path.empty())
        GTEST_SKIP() << "this FFmpeg build has no MP3 encoder";
    TFileMPEG file(path.c_str());
    ASSERT_TRUE(file.IsOpen());
    ASSERT_FALSE(file.IsBad());
    EXPECT_FALSE(file.IsUnsupported());
    EXPECT_EQ(file.GetSampleRate(), 44100u);
    EXPECT_EQ(file.GetChannels(), 2);
    EXPECT_EQ(file.GetBitsPerSample(), 16);
    EXPECT_EQ(file.GetFileSize(), ReadFileBytes(path).size());
    EXPECT_NEAR(file.GetFrameCount(), 44100, 1152); // the encoder's padding may stay

    auto stereo = file.MakeStream(false);
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->GetBytesPerFrame(), 4u);
    EXPECT_EQ(stereo->GetSize(), static_cast<unsigned>(file.GetFrameCount()) * 4);
    auto both = ReadAll16(*stereo, 4099); // reads that split frames and samples
    ASSERT_EQ(both.size(), static_cast<size_t>(file.GetFrameCount()) * 2);
    std::vector<int16_t> left, right;
    for (size_t i = 0; i < both.size(); i += 2) {
        left.push_back(both[i]);
        right.push_back(both[i + 1]);
    }
    EXPECT_NEAR(ZeroCrossingFrequency(left, 1, 0, 44100), 440.0, 2.0);
    // Each stream is released before the next one is made, so the test says nothing about two
    // streams at once.
    stereo.reset();

    auto mono = file.MakeStream(true);
    EXPECT_EQ(mono->GetBytesPerFrame(), 2u);
    EXPECT_EQ(mono->GetSize(), static_cast<unsigned>(file.GetFrameCount()) * 2);
    auto mixed = ReadAll16(*mono);
    ASSERT_EQ(mixed.size(), left.size());
    // The mix is the average of both channels, give or take 1 for rounding, so with a silent right
    // channel it has about half the level of the left one.
    for (size_t i = 0; i < mixed.size(); i += 997)
        EXPECT_NEAR(mixed[i], (left[i] + right[i]) / 2, 1) << i;
    mono.reset();

    // A stereo stream after a mono one has both channels again and starts at the beginning.
    auto again = file.CreateStream();
    EXPECT_EQ(ReadAll16(*again), both);
}

TEST_F(FileMPEGTest, MonoMp2DeliversTwoBytesPerFrameWithOrWithoutTheMonoRequest)
{
    TFileMPEG file(MonoMp2().c_str());
    ASSERT_FALSE(file.IsBad());
    EXPECT_EQ(file.GetSampleRate(), 22050u);
    EXPECT_EQ(file.GetChannels(), 1);
    for (bool mono : {false, true}) {
        auto stream = file.MakeStream(mono);
        EXPECT_EQ(stream->GetBytesPerFrame(), 2u);
        auto samples = ReadAll16(*stream);
        EXPECT_EQ(samples.size(), static_cast<size_t>(file.GetFrameCount()));
        EXPECT_NEAR(ZeroCrossingFrequency(samples, 1, 0, 22050), 1000.0, 5.0);
    }
}

TEST_F(FileMPEGTest, SeeksLandOnTheSampleAsked)
{
    std::string path = StereoMp3();
    // MPEG layer II serves as well here, so the test needs no skip.
    if (path.empty())
        path = MonoMp2();
    TFileMPEG file(path.c_str());
    auto stream = file.CreateStream();
    const unsigned bpf = file.GetChannels() * 2u;
    // The straight decode is the reference, and it leaves the stream at its end, so the first seek
    // goes backwards.
    auto all = ReadAll16(*stream);

    for (unsigned frame : {1000u, 0u, 20000u, 5u}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(stream->Seek(frame * bpf));
        std::vector<unsigned char> buf(400 * bpf);
        ASSERT_EQ(stream->Read(buf.data(), static_cast<unsigned>(buf.size())), buf.size());
        // The reference holds 16-bit samples, so the byte offset is halved: frame 1000 in stereo
        // is byte 4000 and sample 2000.
        EXPECT_EQ(0, std::memcmp(buf.data(), all.data() + static_cast<size_t>(frame) * bpf / 2, buf.size()));
    }
    // Past the end the decoder cannot land where asked.
    EXPECT_FALSE(stream->Seek(stream->GetSize() + 100 * bpf));
}

TEST_F(FileMPEGTest, FilesWithoutMpegAudioAreBadAndMissingFilesAreNotOpen)
{
    TFileMPEG missing(tmp.file("missing.mp3").c_str());
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.CreateStream(), nullptr);

    const std::vector<std::vector<unsigned char>> contents = {
        {},                                          // empty
        std::vector<unsigned char>(5000, 0),         // silence of zeros
        {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 10, 1, 2}, // a tag and nothing after it
        std::vector<unsigned char>(3000, 'x'),       // text
    };
    for (size_t i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE(i);
        std::string path = tmp.file("bad" + std::to_string(i) + ".mp3");
        WriteFileBytes(path, contents[i]);
        TFileMPEG file(path.c_str());
        EXPECT_TRUE(file.IsOpen());
        EXPECT_TRUE(file.IsBad());
        EXPECT_EQ(file.MakeStream(true), nullptr);
    }
}

TEST_F(FileMPEGTest, TruncatedFileDeliversWhatItHolds)
{
    auto bytes = ReadFileBytes(MonoMp2());
    bytes.resize(bytes.size() / 2);
    std::string path = tmp.file("half.mp2");
    WriteFileBytes(path, bytes);
    TFileMPEG file(path.c_str());
    ASSERT_FALSE(file.IsBad());
    // Half of 22050 frames, with room for a little more than one layer II frame of 1152 samples,
    // since the cut can fall inside a frame.
    EXPECT_NEAR(file.GetFrameCount(), 11025, 1200);
    auto stream = file.CreateStream();
    EXPECT_EQ(ReadAll16(*stream).size(), static_cast<size_t>(file.GetFrameCount()));
}

} // namespace
