// MPEG audio, the AIFF family and WMA read through the audio reader front end, converted to the format
// the program analyses (22050 Hz mono 16-bit).
#include "audio/AudioFileProbe.h"
#include "audio/FileAIF.h"
#include "audio/FileMPEG.h"
#include "audio/WaveReader.h"
#include "foundation/FileInfo.h"
#include "platform/WMReader.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <audiofile.h>

#include <cmath>
#include <cstdlib>
#include <functional>

using namespace zarn::test;

namespace {

// Makes the file through libaudiofile and reports success only when it opens, takes all its frames
// and closes without an error, so a half-written file does not count as made.
bool WriteAifFile(const std::string& path, int fileFormat, int compression, int channels, double rate, int frames)
{
    AFfilesetup setup = afNewFileSetup();
    afInitFileFormat(setup, fileFormat);
    afInitChannels(setup, AF_DEFAULT_TRACK, channels);
    afInitRate(setup, AF_DEFAULT_TRACK, rate);
    afInitSampleFormat(setup, AF_DEFAULT_TRACK, AF_SAMPFMT_TWOSCOMP, 16);
    afInitCompression(setup, AF_DEFAULT_TRACK, compression);
    AFfilehandle file = afOpenFile(path.c_str(), "w", setup);
    // The open handle no longer needs the setup, and freeing it before the handle is checked
    // releases it on the failing path too.
    afFreeFileSetup(setup);
    if (file == AF_NULL_FILEHANDLE)
        return false;
    auto samples =
        SineSamples(static_cast<unsigned>(rate), static_cast<unsigned>(channels), static_cast<unsigned>(frames), 440.0);
    int written = afWriteFrames(file, AF_DEFAULT_TRACK, samples.data(), frames);
    // The close stands first in the condition, so the file is flushed and its handle released even
    // when fewer frames were written than asked for.
    return afCloseFile(file) == 0 && written == frames;
}

// One source file and what the reader must report about it. The rate and channels are those of the
// file itself, not of the converted output.
struct Fixture {
    const char* name;
    TAudioFormatKind kind;
    unsigned rate;
    unsigned channels;
    // Makes the file (2 s of a 440 Hz sine); false when it cannot be made here.
    std::function<bool(const std::string& path)> make;
    bool exactSeek; // a seek lands exactly on the frame (WMA restarts at the sample holding it)
};

// Each maker writes twice its rate in frames, for example 88200 at 44100 Hz or 16000 at 8000 Hz,
// so the tests can expect 2 seconds whatever the format. The mixed-case extensions must be
// recognised as well.
std::vector<Fixture> Fixtures()
{
    return {
        {"stereo.mp3", AudioFormatMPEG, 44100, 2,
         [](const std::string& p) {
             // Without the encoder the && stops before any encoding and gives false, which the
             // tests take as a reason to pass over this fixture.
             return HasAudioEncoder("libmp3lame") &&
                 EncodeAudioFile(p, "mp3", "libmp3lame", 44100, 2, SineSamples(44100, 2, 88200, 440.0), 192000);
         },
         true},
        {"mono.mp2", AudioFormatMPEG, 22050, 1,
         [](const std::string& p) {
             return EncodeAudioFile(p, "mp2", "mp2", 22050, 1, SineSamples(22050, 1, 44100, 440.0), 64000);
         },
         true},
        {"stereo.AIFF", AudioFormatAIF, 44100, 2,
         [](const std::string& p) { return WriteAifFile(p, AF_FILE_AIFF, AF_COMPRESSION_NONE, 2, 44100, 88200); },
         true},
        {"mono.aifc", AudioFormatAIF, 48000, 1,
         [](const std::string& p) { return WriteAifFile(p, AF_FILE_AIFFC, AF_COMPRESSION_NONE, 1, 48000, 96000); },
         true},
        {"ulaw.aifc", AudioFormatAIF, 8000, 1,
         [](const std::string& p) { return WriteAifFile(p, AF_FILE_AIFFC, AF_COMPRESSION_G711_ULAW, 1, 8000, 16000); },
         true},
        {"ima.aifc", AudioFormatAIF, 44100, 2,
         [](const std::string& p) { return WriteAifFile(p, AF_FILE_AIFFC, AF_COMPRESSION_IMA, 2, 44100, 88200); },
         true},
        {"stereo.au", AudioFormatAIF, 44100, 2,
         [](const std::string& p) { return WriteAifFile(p, AF_FILE_NEXTSND, AF_COMPRESSION_NONE, 2, 44100, 88200); },
         true},
        {"stereo.WmA", AudioFormatWMA, 44100, 2,
         [](const std::string& p) {
             return EncodeAudioFile(p, "asf", "wmav2", 44100, 2, SineSamples(44100, 2, 88200, 440.0), 128000);
         },
         false},
    };
}

// Up to `frames` frames of 16-bit output with `channels` channels, read in uneven pieces.
std::vector<int16_t> ReadFrames(TWaveReader& reader, unsigned frames, unsigned channels = 1)
{
    // An odd piece size makes reads start and end away from round block borders. If every read is
    // filled, 44100 frames come as 14 pieces of 3001 and a last one of 2086.
    const unsigned chunk = 3001;
    std::vector<int16_t> out;
    std::vector<int16_t> buf(static_cast<size_t>(chunk) * channels);
    unsigned done = 0;
    while (done < frames) {
        // Read counts frames while the buffer counts samples, hence the factor of channels in the
        // buffer size and in the copy below.
        unsigned n = reader.Read(buf.data(), std::min(chunk, frames - done));
        // The stream may end before the requested count. The result is then shorter, and callers
        // check its size where it matters.
        if (n == 0)
            break;
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n) * channels);
        done += n;
    }
    return out;
}

class DecodedFilesReaderTest : public TempDirTest {
protected:
    // The override outlives a single reader, so it is put back here, which also happens when a
    // failed ASSERT leaves a test early.
    void TearDown() override { SetWMAvailabilityOverride(-1); }
};

// Takes each fixture through open, format choice, a full read and two seeks. The full read is kept
// in samples as the reference against which the seeks are compared.
TEST_F(DecodedFilesReaderTest, EveryFixtureConvertsTo22050HzMonoAndStaysASine)
{
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        const std::string path = tmp.file(f.name);
        if (!f.make(path)) {
            std::cout << "skipped " << f.name << ": no encoder for it in this FFmpeg build\n";
            continue;
        }
        TWaveReader reader;
        ASSERT_TRUE(reader.Open(path.c_str())) << reader.GetErrorText();
        EXPECT_EQ(reader.GetFormatKind(), f.kind);
        EXPECT_EQ(reader.GetFileSampleRate(), f.rate);
        EXPECT_EQ(reader.GetFileChannels(), f.channels);
        EXPECT_EQ(reader.GetFileBitsPerSample(), 16);
        // The frame count is in the file's own rate, so it is divided by that rate. The 0.06 s
        // margin, 2646 frames at 44100 Hz, leaves room for codecs that pad to whole blocks.
        const double seconds = reader.GetFrameCount() / static_cast<double>(f.rate);
        EXPECT_NEAR(seconds, 2.0, 0.06);

        ASSERT_TRUE(reader.SetFormat(22050, 1, 16)) << reader.GetErrorText();
        // The length follows the ratio of the rates: 96000 frames at 48000 Hz and 16000 at 8000 Hz
        // both become 44100.
        const double expected = reader.GetFrameCount() * 22050.0 / f.rate;
        EXPECT_NEAR(reader.GetLength(), expected, 2.0);

        // Asking for 5000 frames more than the stated length exposes a stream that runs on past
        // it; a request for exactly the length would hide that.
        auto samples = ReadFrames(reader, reader.GetLength() + 5000);
        // The length of a WMA file is held only to 3 percent, about 1323 frames of 44100, while
        // the other formats must deliver exactly what they state.
        if (f.kind == AudioFormatWMA)
            EXPECT_NEAR(static_cast<double>(samples.size()), reader.GetLength(), reader.GetLength() * 0.03);
        else
            EXPECT_EQ(samples.size(), reader.GetLength());
        // A wrong conversion ratio would shift the pitch, so the frequency checks the resampling
        // independently of the sample count.
        EXPECT_NEAR(ZeroCrossingFrequency(samples, 1, 0, 22050), 440.0, 2.0);
        int peak = 0;
        // About 90 ms at either end is left out, where coding and filtering can disturb the level.
        // The bound is written as a sum because size() - 2000 would wrap for a short result.
        for (size_t i = 2000; i + 2000 < samples.size(); ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        EXPECT_NEAR(peak, 8000, 8000 * 0.1);

        // A seek lands where a straight read would be (WMA: at most one coded frame earlier).
        const unsigned at = reader.GetLength() / 2 + 17;
        // For a length of 44100 the target is frame 22067, well away from the start and the end,
        // so 600 frames can still follow it.
        ASSERT_TRUE(reader.Seek(at));
        auto after = ReadFrames(reader, 600);
        ASSERT_EQ(after.size(), 600u);
        if (f.exactSeek) {
            // This form of std::equal takes its length from the first range alone, so the size
            // check above has to come first.
            EXPECT_TRUE(std::equal(after.begin(), after.end(), samples.begin() + at));
        } else {
            bool found = false;
            // Tries every start from the target back to 1100 frames before it. A coded frame of
            // 2048 samples at 44100 Hz is 1024 output frames, which fits. A difference of 1 is
            // allowed for rounding in the conversion.
            for (unsigned back = 0; back <= 1100 && !found; ++back)
                found = std::equal(after.begin(), after.end(), samples.begin() + (at - back),
                                   [](int16_t a, int16_t b) { return std::abs(a - b) <= 1; });
            EXPECT_TRUE(found);
        }
        // Going back to the start after reading from the middle must give the first samples again,
        // with nothing left over from the earlier position.
        ASSERT_TRUE(reader.Seek(0));
        EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + 600, ReadFrames(reader, 600).begin()));
    }
}

// Uses a file with sound on the left only, so channels that were swapped, mixed or doubled show up
// in the two peaks.
TEST_F(DecodedFilesReaderTest, StereoOutputKeepsBothChannels)
{
    const std::string path = tmp.file("tone.mp2");
    auto stereo = SineSamples(44100, 2, 44100, 440.0);
    for (size_t i = 1; i < stereo.size(); i += 2)
        stereo[i] = 0; // the right channel is silent
    ASSERT_TRUE(EncodeAudioFile(path, "mp2", "mp2", 44100, 2, stereo, 192000));
    TWaveReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    ASSERT_TRUE(reader.SetFormat(22050, 2, 16));
    auto both = ReadFrames(reader, reader.GetLength(), 2);
    ASSERT_EQ(both.size(), 2 * reader.GetLength());
    int left = 0, right = 0;
    // Samples are interleaved, left at even and right at odd positions, so each step of two covers
    // one frame.
    for (size_t i = 0; i < both.size(); i += 2) {
        left = std::max(left, std::abs(static_cast<int>(both[i])));
        right = std::max(right, std::abs(static_cast<int>(both[i + 1])));
    }
    EXPECT_GT(left, 7000);
    // The coder is lossy, so the silent channel may carry a little noise; 600 is far below the
    // tone's level of about 8000.
    EXPECT_LT(right, 600);

    // Mono output of the same file is the mean of the two channels.
    ASSERT_TRUE(reader.SetFormat(22050, 1, 16));
    // No seek comes before this read: choosing a format again must also restart the stream, or the
    // two outputs would not line up frame by frame.
    auto mono = ReadFrames(reader, reader.GetLength());
    ASSERT_EQ(mono.size() * 2, both.size());
    for (size_t i = 0; i < mono.size(); i += 501)
        EXPECT_NEAR(mono[i], (both[2 * i] + both[2 * i + 1]) / 2, 2) << i;
}

// The file is encoded before support is switched off, so the refusal comes from the reader and not
// from a missing file.
TEST_F(DecodedFilesReaderTest, WithoutWmaSupportTheReaderReportsToMS)
{
    const std::string path = tmp.file("tone.wma");
    ASSERT_TRUE(EncodeAudioFile(path, "asf", "wmav2", 22050, 1, SineSamples(22050, 1, 22050, 440.0), 64000));
    SetWMAvailabilityOverride(0);
    TWaveReader reader;
    EXPECT_FALSE(reader.Open(path.c_str()));
    EXPECT_EQ(reader.GetErrorText(), "To MS");
    EXPECT_EQ(reader.GetError(), TWaveReaderError::FormatObject);
    EXPECT_FALSE(reader.IsIdentified());

    // The same reader object is used again, so a failed Open must leave it able to open a file
    // later.
    SetWMAvailabilityOverride(-1);
    EXPECT_TRUE(reader.Open(path.c_str())) << reader.GetErrorText();
    EXPECT_EQ(reader.GetFormatKind(), AudioFormatWMA);
}

// The extension decides which format's error text is expected. MPEG names have different texts for
// a missing file and for unreadable content, while the AIFF family and WMA give one text for both.
TEST_F(DecodedFilesReaderTest, BadFilesGiveTheirTexts)
{
    const std::string garbage(3000, 'z');
    const struct {
        const char* name;
        bool create;
        const char* text;
    } cases[] = {
        {"missing.mp3", false, "Attempt to open file failed."},
        {"garbage.mp3", true, "Bad audio file."},
        {"garbage.MP1", true, "Bad audio file."},
        {"garbage.mpp", true, "Bad audio file."},
        {"missing.aiff", false, "Attempt to open file failed."},
        {"garbage.au", true, "Attempt to open file failed."},
        {"garbage.sf", true, "Attempt to open file failed."},
        {"missing.wma", false, "Cannot open file"},
        {"garbage.wma", true, "Cannot open file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.file(c.name);
        // The missing cases get a path in the temporary directory where nothing is created, so the
        // open itself fails.
        if (c.create)
            WriteFileText(path, garbage);
        TWaveReader reader;
        EXPECT_FALSE(reader.Open(path.c_str()));
        EXPECT_EQ(reader.GetErrorText(), c.text);
        EXPECT_FALSE(reader.IsIdentified());
    }
}

// Cuts each fixture to its first two thirds. Reading must come to an end, deliver something and
// stay near the stated length, though the exact count is left open.
TEST_F(DecodedFilesReaderTest, TruncatedFilesDeliverWhatTheyHold)
{
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        const std::string path = tmp.file(f.name);
        if (!f.make(path))
            continue;
        auto bytes = ReadFileBytes(path);
        bytes.resize(bytes.size() * 2 / 3);
        const std::string cut = tmp.file(std::string("cut-") + f.name);
        WriteFileBytes(cut, bytes);
        TWaveReader reader;
        if (!reader.Open(cut.c_str()))
            continue; // a container whose index was cut away may refuse to open; it must not crash
        ASSERT_TRUE(reader.SetFormat(22050, 1, 16));
        auto samples = ReadFrames(reader, reader.GetLength() + 5000);
        // The stated length may come from the header or from the data left, so only an upper bound
        // with 2048 frames to spare is checked.
        EXPECT_LE(samples.size(), reader.GetLength() + 2048u);
        EXPECT_GT(samples.size(), 0u);
    }
}

// The coding inside the WAV container, not the file's extension, must decide the format kind.
TEST_F(DecodedFilesReaderTest, MpegDataInAWavFileOpensAsMpegAudio)
{
    if (!HasAudioEncoder("libmp3lame"))
        GTEST_SKIP() << "this FFmpeg build has no MP3 encoder";
    const std::string path = tmp.file("layer3.wav");
    ASSERT_TRUE(EncodeWav(path, "libmp3lame", 44100, 2, SineSamples(44100, 2, 44100, 440.0), 128000));
    TWaveReader reader;
    ASSERT_TRUE(reader.Open(path.c_str())) << reader.GetErrorText();
    EXPECT_EQ(reader.GetFormatKind(), AudioFormatMPEG);
    ASSERT_TRUE(reader.SetFormat(22050, 1, 16));
    auto samples = ReadFrames(reader, reader.GetLength());
    EXPECT_NEAR(ZeroCrossingFrequency(samples, 1, 0, 22050), 440.0, 2.0);
}

// Checks hFileInfo, which classifies a file in its constructor. The probe is installed first
// because the classification of these files is expected to go through it.
TEST_F(DecodedFilesReaderTest, ClassifiesDecodedFilesForTheOpenCommand)
{
    InstallAudioFileProbe();
    const std::string plain = tmp.file("plain.aif"), ulaw = tmp.file("ulaw.aifc"), mp2 = tmp.file("a.mp2"),
                      wma = tmp.file("a.wma");
    ASSERT_TRUE(WriteAifFile(plain, AF_FILE_AIFF, AF_COMPRESSION_NONE, 1, 8000, 800));
    ASSERT_TRUE(WriteAifFile(ulaw, AF_FILE_AIFFC, AF_COMPRESSION_G711_ULAW, 1, 8000, 800));
    ASSERT_TRUE(EncodeAudioFile(mp2, "mp2", "mp2", 22050, 1, SineSamples(22050, 1, 4000, 440.0), 64000));
    ASSERT_TRUE(EncodeAudioFile(wma, "asf", "wmav2", 22050, 1, SineSamples(22050, 1, 4000, 440.0), 64000));

    // Both AIFF files share one type and differ only in the compressed flag, which u-law sets
    // although its container is the same family.
    const struct {
        std::string path;
        int type;
        bool compressed;
    } cases[] = {{plain, hftAIFF, false}, {ulaw, hftAIFF, true}, {mp2, hftMPEG, true}, {wma, hftWMA, true}};
    for (const auto& c : cases) {
        hFileInfo info(c.path);
        EXPECT_EQ(info.Type, c.type) << c.path;
        EXPECT_EQ(info.Compressed, c.compressed) << c.path;
        EXPECT_EQ(info.Message, "") << c.path;
    }

    // Without WMA support the open command learns the marker text.
    SetWMAvailabilityOverride(0);
    // This is the path that was classified as hftWMA just before, so the changed type can only
    // come from the override. TearDown restores it.
    hFileInfo missing(wma);
    EXPECT_EQ(missing.Type, hftBadWMA);
    EXPECT_EQ(missing.Message, "To MS");
}

} // namespace
