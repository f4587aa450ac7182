/*
 * Checks how TWaveReader turns an audio file into frames of a chosen output format, against
 * samples the tests generate or encode themselves. Open only identifies the file; SetFormat then
 * builds the conversion and makes Read and Seek usable, while OpenNative does both steps in one
 * call with the file's own format. A reader keeps its position, last seek result and last error
 * between calls, so many checks depend on the order of the calls before them. The later tests also
 * drive ProbeAudioFile and hFileInfo, which classify a path, and the single format readers, which
 * must refuse a pipe without blocking.
 */
#include "audio/WaveReader.h"

#include "audio/AudioFileProbe.h"
#include "audio/FileAIF.h"
#include "audio/FileMPEG.h"
#include "audio/FileWAV.h"
#include "audio/FileWMA.h"
#include "audio/WavData.h"
#include "audio/WaveFileWriter.h"
#include "platform/ByteOrder.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/TestSupport.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>

using namespace zarn::test;

namespace {

// Reads from the current position until Read returns 0 and gives the samples interleaved. The
// reader must be set to 16-bit output, because the buffer is sized in int16_t. A read that fails
// also returns 0, so callers compare the size of the result with the length they expect.
std::vector<int16_t> ReadFrames(TWaveReader& r, unsigned chunk)
{
    std::vector<int16_t> out;
    // The chunk counts frames, not samples: 777 frames of stereo need room for 1554 values.
    std::vector<int16_t> buf(static_cast<size_t>(chunk) * r.GetChannels());
    while (unsigned n = r.Read(buf.data(), chunk))
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n) * r.GetChannels());
    return out;
}

} // namespace

// Puts the input files in the temporary folder of TempDirTest. Both helpers return the full path,
// so a call can stand directly inside Open.
class WaveReaderTest : public TempDirTest {
protected:
    std::string WriteBytes(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        std::string path = tmp.file(name);
        WriteFileBytes(path, bytes);
        return path;
    }
    // The defaults give 1000 mono frames at 22050 Hz, about 45 ms. Tests that need two
    // distinguishable files pass another name and frame count.
    std::string PcmFile(const std::string& name = "pcm.wav", unsigned frames = 1000)
    {
        return WriteBytes(name, PcmWav(22050, 1, 16, Pcm16Bytes(SineSamples(22050, 1, frames, 1000.0))));
    }
};

// Takes random samples through the writer and back through the converter, so both the header the
// writer makes and the downmix with halved rate are checked against arithmetic done here.
TEST_F(WaveReaderTest, WrittenCdStereoReadsBackAsHalfRateMono)
{
    // The fixed seed repeats the same samples on every run, and the range includes both extremes,
    // -32768 and 32767.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-32768, 32767);
    const unsigned frames = 44101; // an odd count: the unfinished last group is dropped
    std::vector<int16_t> samples(frames * 2);
    for (auto& s : samples)
        s = static_cast<int16_t>(value(random));

    std::string path = tmp.file("cd.wav");
    TWaveFileWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), 44100, 2, 16));
    auto bytes = Pcm16Bytes(samples);
    // Two writes of unequal size must join without a gap: 1000 bytes are 250 stereo frames, and
    // the other 175404 bytes follow.
    ASSERT_TRUE(writer.Write(bytes.data(), 1000));
    ASSERT_TRUE(writer.Write(bytes.data() + 1000, static_cast<unsigned>(bytes.size() - 1000)));
    // The writer is closed before the reader opens the path, so the reader sees the finished file.
    writer.Close();

    TWaveReader r;
    ASSERT_TRUE(r.Open(path.c_str())) << r.GetErrorText();
    EXPECT_EQ(r.GetFormatKind(), AudioFormatWAV);
    EXPECT_EQ(r.GetFileSampleRate(), 44100u);
    EXPECT_EQ(r.GetFileChannels(), 2);
    EXPECT_EQ(r.GetFileBitsPerSample(), 16);
    EXPECT_EQ(r.GetFrameCount(), static_cast<int>(frames));
    // 46 bytes stand in front of the samples, so the size is 46 + 44101 * 4 = 176450.
    EXPECT_EQ(r.GetFileSize(), 46u + frames * 4);
    ASSERT_TRUE(r.SetFormat(22050, 1, 16)) << r.GetErrorText();
    EXPECT_TRUE(r.IsReady());
    EXPECT_EQ(r.GetBlockSize(), 2);
    EXPECT_EQ(r.GetBytesPerSecond(), 44100u);
    // Integer division: 44101 / 2 = 22050, as the last file frame has no partner to be averaged
    // with.
    EXPECT_EQ(r.GetLength(), frames / 2);

    // Each output sample is the mean of two stereo frames (four samples), shifted: rounds toward -inf.
    auto out = ReadFrames(r, 777);
    // 777 does not divide 22050, so the last read that delivers anything is a short one: 28 full
    // chunks make 21756 frames and 294 remain.
    ASSERT_EQ(out.size(), frames / 2);
    for (size_t j = 0; j < out.size(); ++j) {
        // The additions are done in int, so four samples of -32768 give -131072 without overflow.
        // The last output frame, 22049, uses samples 88196 to 88199.
        int sum = samples[4 * j] + samples[4 * j + 1] + samples[4 * j + 2] + samples[4 * j + 3];
        // The shift matters for negative sums: -5 >> 2 is -2, while -5 / 4 would be -1.
        ASSERT_EQ(out[j], sum >> 2) << "frame " << j;
    }
    EXPECT_EQ(r.GetPosition(), frames / 2);
    // Reading at the end delivers nothing and does no harm: the seek below still works afterwards.
    EXPECT_EQ(r.Read(out.data(), 10), 0u);

    // Seek counts output frames, so 1000 here means file frame 2000.
    ASSERT_TRUE(r.Seek(1000));
    int16_t one = 0;
    ASSERT_EQ(r.Read(&one, 1), 1u);
    EXPECT_EQ(one, out[1000]);
}

TEST_F(WaveReaderTest, NativeFormatDeliversTheFileBytes)
{
    // Multiplying by 13 gives 256 different bytes before the pattern repeats, so a shifted or
    // missing byte shows.
    std::vector<unsigned char> data(999);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 13);
    std::string path = WriteBytes("eight.wav", PcmWav(11025, 1, 8, data));
    TWaveReader r;
    ASSERT_TRUE(r.OpenNative(path.c_str())) << r.GetErrorText();
    EXPECT_EQ(r.GetSampleRate(), 11025u);
    EXPECT_EQ(r.GetBitsPerSample(), 8);
    // The request is larger than the file, and Read returns what there is. The frame count can
    // serve as the byte count only because an 8-bit mono frame is one byte.
    std::vector<unsigned char> got(1200);
    got.resize(r.Read(got.data(), 1200));
    EXPECT_EQ(got, data);

    // OpenNative on an identified reader closes it first.
    ASSERT_TRUE(r.OpenNative(PcmFile().c_str()));
    EXPECT_EQ(r.GetSampleRate(), 22050u);
    EXPECT_EQ(r.GetBitsPerSample(), 16);
}

// Walks through the failures of Open and SetFormat, one wrong thing per row, and checks both the
// error code and its text.
TEST_F(WaveReaderTest, ErrorTable)
{
    const std::string pcm = PcmFile();
    // A data chunk without a format chunk in front of it: the file cannot be identified, so Open
    // itself fails.
    const std::string bad = WriteBytes("bad.wav", RiffBuilder().Chunk("data", {1, 2, 3, 4}).Build());
    // The structure is valid and only the codec is unknown. Such a file still opens, and the
    // failure comes from SetFormat.
    const std::string unsupported = WriteBytes(
        "odd.wav",
        RiffBuilder().Chunk("fmt ", FmtChunk(0x7A7A, 1, 8000, 4000, 4, 4)).Chunk("data", {1, 2, 3, 4}).Build());
    // The dot is in the folder's name only. Taking whatever follows the last dot of the whole path
    // would find "one/song" as the extension.
    const std::string folderDot = tmp.file("take.one");
    std::filesystem::create_directories(folderDot);

    // The error and text are those expected after the last call made: Open when opens is false,
    // otherwise SetFormat.
    struct TCase {
        const char* what;
        std::string path;
        unsigned rate;
        unsigned short channels, bits;
        bool opens;
        TWaveReaderError error;
        const char* text;
    };
    // In the row "block over 16 bits", 20000 channels of 4 bytes make a frame of 80000 bytes, more
    // than the 65535 a 16-bit block size can hold. The row "missing file" also shows that the case
    // of the extension does not matter: it fails at opening, not at the extension.
    const TCase cases[] = {
        {"no dot", tmp.file("song"), 22050, 1, 16, false, TWaveReaderError::UnknownExtension,
         "Unknown audio file extension."},
        {"dot only in a folder", folderDot + "/song", 22050, 1, 16, false, TWaveReaderError::UnknownExtension,
         "Unknown audio file extension."},
        {"unknown extension", tmp.file("song.ogg"), 22050, 1, 16, false, TWaveReaderError::UnknownExtension,
         "Unknown audio file extension."},
        {"missing file", tmp.file("missing.WaV"), 22050, 1, 16, false, TWaveReaderError::OpenFailed,
         "Attempt to open file failed."},
        {"bad file", bad, 22050, 1, 16, false, TWaveReaderError::BadFile, "Bad audio file."},
        {"unknown codec", unsupported, 22050, 1, 16, true, TWaveReaderError::Unsupported,
         "Unsupported audio file format."},
        {"rate 0", pcm, 0, 1, 16, true, TWaveReaderError::InvalidRate, "Invalid samples per second."},
        {"no channels", pcm, 22050, 0, 16, true, TWaveReaderError::InvalidChannels, "Invalid channel count."},
        {"block over 16 bits", pcm, 44100, 20000, 32, true, TWaveReaderError::InvalidChannels,
         "Invalid channel count."},
        {"24 bits", pcm, 44100, 2, 24, true, TWaveReaderError::InvalidBits, "Invalid bits per sample."},
        {"fine", pcm, 44100, 2, 32, true, TWaveReaderError::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TWaveReader r;
        bool opened = r.Open(c.path.c_str());
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(r.IsIdentified(), c.opens);
        if (opened) {
            EXPECT_EQ(r.SetFormat(c.rate, c.channels, c.bits), c.error == TWaveReaderError::None);
            EXPECT_EQ(r.IsReady(), c.error == TWaveReaderError::None);
            // A refused format does not lose the file; the caller may try another one.
            EXPECT_TRUE(r.IsIdentified());
        } else {
            EXPECT_EQ(r.GetFormatKind(), AudioFormatNone);
            EXPECT_EQ(r.GetFileHeader(), nullptr);
        }
        EXPECT_EQ(r.GetError(), c.error);
        EXPECT_EQ(r.GetErrorText(), c.text);
        // Covers both kinds of not ready, no file and no valid format. Read, Seek and the sizes
        // must then answer with zero or false instead of using a converter that is not there.
        if (!r.IsReady()) {
            int32_t buf[8];
            EXPECT_EQ(r.Read(buf, 2), 0u);
            EXPECT_FALSE(r.Seek(1));
            EXPECT_EQ(r.GetLength(), 0u);
            EXPECT_EQ(r.GetBlockSize(), 0);
        }
    }
}

// Follows one reader through wrong and right call orders. The error text carries over from step to
// step, so the steps cannot be rearranged freely.
TEST_F(WaveReaderTest, OrderOfCallsIsEnforced)
{
    TWaveReader r;
    EXPECT_FALSE(r.SetFormat(22050, 1, 16));
    EXPECT_EQ(r.GetErrorText(), "File is not identified.");
    EXPECT_FALSE(r.SetNativeFormat());
    EXPECT_EQ(r.GetError(), TWaveReaderError::NotIdentified);

    const std::string first = PcmFile("first.wav", 1000);
    ASSERT_TRUE(r.Open(first.c_str()));
    EXPECT_EQ(r.GetErrorText(), "");
    // A second Open is refused and the first file stays attached.
    EXPECT_FALSE(r.Open(PcmFile("second.wav", 50).c_str()));
    EXPECT_EQ(r.GetErrorText(), "File is already identified.");
    EXPECT_TRUE(r.IsIdentified());
    // The two files differ in length, 1000 and 50 frames, so the count tells which one is
    // attached.
    EXPECT_EQ(r.GetFrameCount(), 1000);

    // A failed SetFormat leaves the reader identified; the next good one clears the text.
    ASSERT_TRUE(r.SetFormat(22050, 1, 16));
    // The format set just before was good, yet a refused one takes readiness away: the reader does
    // not fall back to the earlier format.
    EXPECT_FALSE(r.SetFormat(22050, 1, 12));
    EXPECT_TRUE(r.IsIdentified());
    EXPECT_FALSE(r.IsReady());
    ASSERT_TRUE(r.SetFormat(22050, 1, 16));
    EXPECT_EQ(r.GetErrorText(), "");

    // Close drops the file but keeps the last text.
    EXPECT_FALSE(r.Open(first.c_str()));
    r.Close();
    EXPECT_EQ(r.GetErrorText(), "File is already identified.");
    EXPECT_FALSE(r.IsIdentified());
    EXPECT_EQ(r.GetFormatKind(), AudioFormatNone);
    EXPECT_EQ(r.GetFrameCount(), 0);
    EXPECT_TRUE(r.Open(first.c_str()));
}

// Pins down the state after a seek beyond the end: the position shows the requested frame, but
// reads give nothing until a seek succeeds.
TEST_F(WaveReaderTest, FailedSeekBlocksReadsUntilASeekSucceeds)
{
    TWaveReader r;
    ASSERT_TRUE(r.OpenNative(PcmFile("s.wav", 1000).c_str()));
    std::vector<int16_t> all(1000);
    // One straight read serves as the reference for the single frames read after the seeks below.
    ASSERT_EQ(r.Read(all.data(), 1000), 1000u);
    ASSERT_TRUE(r.Seek(10));
    EXPECT_FALSE(r.Seek(5000));
    EXPECT_EQ(r.GetPosition(), 5000u);
    EXPECT_FALSE(r.GetLastSeekResult());
    int16_t s = 0;
    EXPECT_EQ(r.Read(&s, 1), 0u);
    // The same frame again answers from the last result without asking the converter.
    EXPECT_FALSE(r.Seek(5000));
    EXPECT_EQ(r.Read(&s, 1), 0u);
    ASSERT_TRUE(r.Seek(20));
    ASSERT_EQ(r.Read(&s, 1), 1u);
    EXPECT_EQ(s, all[20]);
    // Reading frame 20 moved the position to 21, so this seek has nowhere to go and must leave the
    // next frame intact.
    EXPECT_TRUE(r.Seek(21)); // the current position
    ASSERT_EQ(r.Read(&s, 1), 1u);
    EXPECT_EQ(s, all[21]);

    // A new output format restarts at frame 0 with its own converter, and reads again.
    ASSERT_FALSE(r.Seek(5000));
    // The failed seek just above is deliberate: setting a format has to clear that state too. From
    // a mono file, both output channels get the same sample.
    ASSERT_TRUE(r.SetFormat(22050, 2, 16));
    EXPECT_EQ(r.GetPosition(), 0u);
    EXPECT_TRUE(r.GetLastSeekResult());
    int16_t frame[2];
    ASSERT_EQ(r.Read(frame, 1), 1u);
    EXPECT_EQ(frame[0], all[0]);
    EXPECT_EQ(frame[1], all[0]);
}

// The encoder name also becomes the file name and decides which rows are expected to end up at the
// MPEG decoder.
struct TCompressedCase {
    const char* encoder;
    unsigned rate, channels;
};

// Encodes two seconds of a 440 Hz tone per codec and checks the kind, length and pitch after
// conversion, since lossy codecs rule out comparing samples.
TEST_F(WaveReaderTest, EveryCompressedFixtureOpensAndConverts)
{
    const TCompressedCase cases[] = {{"adpcm_ima_wav", 44100, 2}, {"adpcm_ms", 22050, 1}, {"pcm_mulaw", 8000, 1},
                                     {"pcm_alaw", 11025, 2},      {"libgsm_ms", 8000, 1}, {"libmp3lame", 44100, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoder);
        const unsigned frames = c.rate * 2;
        std::string path = tmp.file(std::string(c.encoder) + ".wav");
        // Only the MP3 encoder gets a bit rate; the others are passed 0.
        ASSERT_TRUE(EncodeWav(path, c.encoder, static_cast<int>(c.rate), static_cast<int>(c.channels),
                              SineSamples(c.rate, c.channels, frames, 440.0),
                              std::string(c.encoder) == "libmp3lame" ? 128000 : 0));
        // MPEG data in a WAV file goes to the MPEG decoder when that can read it.
        const bool mpeg = std::string(c.encoder) == "libmp3lame";
        TWaveReader r;
        ASSERT_TRUE(r.Open(path.c_str())) << r.GetErrorText();
        EXPECT_EQ(r.GetFormatKind(), mpeg ? AudioFormatMPEG : AudioFormatWAV);
        auto* wav = dynamic_cast<TFileWAV*>(r.GetFileHeader());
        // The cast succeeds only when the header is a TFileWAV, so a null pointer is the right
        // outcome for the MPEG row.
        ASSERT_EQ(wav != nullptr, !mpeg);
        EXPECT_TRUE(mpeg || wav->IsCompressed());
        EXPECT_EQ(r.GetFileBitsPerSample(), 16);
        ASSERT_TRUE(r.SetFormat(22050, 1, 16)) << r.GetErrorText();
        // Two seconds at any of the listed rates come to 44100 output frames, for example 16000 *
        // 22050 / 8000.
        const unsigned expected = static_cast<unsigned>(uint64_t(frames) * 22050 / c.rate);
        // The tolerance is added on the left because the values are unsigned and a subtraction
        // could wrap. The upper bound below allows 2205 extra frames, a tenth of a second.
        EXPECT_GE(r.GetLength() + 8, expected); // interpolation may end a few frames early
        EXPECT_LT(r.GetLength(), expected + 22050 / 10);
        auto out = ReadFrames(r, 4096);
        EXPECT_GE(out.size() + 8, expected);
        // A wrong rate or channel count would shift the pitch far beyond 4 Hz even if the length
        // happened to fit.
        EXPECT_NEAR(ZeroCrossingFrequency(out, 1, 0, 22050), 440.0, 4.0);

        TAudioFileKind kind = ProbeAudioFile(path);
        EXPECT_TRUE(kind.Opened);
        EXPECT_EQ(kind.Type, mpeg ? hftMPEG : hftWAV);
        EXPECT_TRUE(kind.Compressed);
        EXPECT_EQ(kind.Message, "");
    }
}

// ADPCM decodes each sample from the ones before it, so a jump has to rebuild the decoder's state.
// Any error there shows as a difference from the uninterrupted read.
TEST_F(WaveReaderTest, AdpcmBackwardSeekEqualsAStraightRead)
{
    std::string path = tmp.file("ima.wav");
    ASSERT_TRUE(EncodeWav(path, "adpcm_ima_wav", 44100, 2, SineSamples(44100, 2, 44100 * 4, 330.0)));
    TWaveReader r;
    ASSERT_TRUE(r.Open(path.c_str()));
    ASSERT_TRUE(r.SetFormat(22050, 1, 16));
    auto straight = ReadFrames(r, 1000);
    ASSERT_GE(straight.size(), 22050u * 4);
    // The order mixes the cases: 60000 back to 30000, then 30100, which lies inside the 3000
    // frames just read, then almost to the start, far forward and back again.
    for (unsigned frame : {60000u, 30000u, 30100u, 1u, 70000u, 22049u}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(r.Seek(frame));
        std::vector<int16_t> got(3000);
        got.resize(r.Read(got.data(), 3000));
        ASSERT_EQ(got.size(), std::min<size_t>(3000, straight.size() - frame));
        EXPECT_TRUE(std::equal(got.begin(), got.end(), straight.begin() + frame));
    }
}

// Checks the type and message hFileInfo gives per path. The messages for bad files and unknown
// extensions are the reader's own texts, as in ErrorTable.
TEST_F(WaveReaderTest, ClassifiesFilesForTheOpenCommand)
{
    InstallAudioFileProbe();
    hFileInfo pcm(PcmFile());
    EXPECT_EQ(pcm.Type, hftWAV);
    EXPECT_FALSE(pcm.Compressed);
    EXPECT_EQ(pcm.Message, "");

    hFileInfo bad(WriteBytes("bad.wav", {'R', 'I', 'F', 'F'}));
    EXPECT_EQ(bad.Type, hftUnknown);
    EXPECT_EQ(bad.Message, "Bad audio file.");

    // Neither this file nor the MIDI file below is ever written, so the verdict comes from the
    // extension alone.
    hFileInfo unknown(tmp.file("notes.txt"));
    EXPECT_EQ(unknown.Type, hftUnknown);
    EXPECT_EQ(unknown.Message, "Unknown audio file extension.");

    hFileInfo midi(tmp.file("x.mid"));
    EXPECT_EQ(midi.Type, hftMIDI);
    EXPECT_EQ(midi.Message, "");
}

TEST_F(WaveReaderTest, FilesWithoutAudioAndPipesAreToldApart)
{
    // A header without samples and a file of no bytes hold no audio; that is what the user learns.
    for (const std::string& path : {WriteBytes("header.wav", PcmWav(44100, 2, 16, {})), WriteBytes("zero.wav", {})}) {
        SCOPED_TRACE(path);
        const TAudioFileKind kind = ProbeAudioFile(path);
        EXPECT_FALSE(kind.Opened);
        EXPECT_TRUE(kind.NoAudio);
        EXPECT_EQ(kind.Message, "The file holds no audio");
    }
    // A damaged file stays a damaged file.
    EXPECT_FALSE(ProbeAudioFile(WriteBytes("bad.wav", {'R', 'I', 'F', 'F'})).NoAudio);

    // A pipe is refused before any reader opens it: opening it would wait for a writer.
    zarn::test::TFifoGuard pipe(tmp.file("pipe.wav"));
    // The guard stays alive through the checks below, and its Blocked result is read last, after
    // the probe, TInputFile and TWaveReader have all tried the pipe.
    const TAudioFileKind kind = ProbeAudioFile(pipe.Path());
    EXPECT_FALSE(kind.Opened);
    EXPECT_EQ(kind.Message, "This is not a regular file (a pipe, device or socket); it is not opened");
    TInputFile input(pipe.Path().c_str());
    EXPECT_FALSE(input.IsOpen());
    TWaveReader reader;
    EXPECT_FALSE(reader.Open(pipe.Path().c_str()));
    EXPECT_FALSE(pipe.Blocked());
}

// Every reader opens the file once, without waiting, and refuses a pipe at once with the reason,
// also the readers that a road without the file check reaches directly.
TEST_F(WaveReaderTest, EveryReaderRefusesAPipeWithoutWaiting)
{
    const std::string refusal = "This is not a regular file (a pipe, device or socket); it is not opened";
    // The single readers are tried with every extension, not just their own: the refusal depends
    // on what the path is, not on its name.
    for (const char* extension : {"wav", "mp3", "mp2", "aif", "aiff", "au", "wma"}) {
        SCOPED_TRACE(extension);
        zarn::test::TFifoGuard pipe(tmp.file(std::string("pipe.") + extension));
        const char* path = pipe.Path().c_str();
        TWaveReader reader;
        EXPECT_FALSE(reader.Open(path));
        // A pipe has its own error code, distinct from OpenFailed, which a missing file gives.
        EXPECT_EQ(reader.GetError(), TWaveReaderError::FileRefused);
        EXPECT_EQ(reader.GetErrorText(), refusal);
        TPtr<TWavData> document;
        EXPECT_EQ(FailureText([&] { TWavData::Open(pipe.Path(), document, false); }), refusal);
        EXPECT_FALSE(TFileWAV(path).IsOpen());
        EXPECT_FALSE(TFileMPEG(path).IsOpen());
        EXPECT_FALSE(TFileAIF(path).IsOpen());
        try {
            EXPECT_FALSE(TFileWMA(path).IsOpen());
        } catch (const std::exception&) {
            // no decoder, or the file did not open: refused either way
        }
        EXPECT_FALSE(pipe.Blocked());
    }
}

// Shows the fallback for MPEG data in a WAV file: when the MPEG decoder finds nothing to read, the
// file remains a WAV with its MPEG format tag.
TEST_F(WaveReaderTest, MpegInWavThatTheMpegDecoderCannotReadStaysWav)
{
    // Encoded only to obtain a genuine format chunk; its audio data is not used.
    std::string encoded = tmp.file("mp3.wav");
    ASSERT_TRUE(EncodeWav(encoded, "libmp3lame", 44100, 2, SineSamples(44100, 2, 4410, 440.0), 128000));
    auto file = ReadFileBytes(encoded);
    // The description of MPEG layer 3 data, but data without a single frame in it.
    std::string path = WriteBytes("silent.wav",
                                  RiffBuilder()
                                      .Chunk("fmt ", FindChunk(file, "fmt "))
                                      .Chunk("data", std::vector<unsigned char>(4000, 0))
                                      .Build());
    TWaveReader r;
    ASSERT_TRUE(r.Open(path.c_str())) << r.GetErrorText();
    EXPECT_EQ(r.GetFormatKind(), AudioFormatWAV);
    auto* wav = dynamic_cast<TFileWAV*>(r.GetFileHeader());
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(wav->GetFormatTag(), TFileWAV::TagMPEGLayer3);
    EXPECT_TRUE(wav->IsCompressed());
    ASSERT_TRUE(r.SetFormat(22050, 1, 16)) << r.GetErrorText();
    int16_t buf[64];
    // The format was accepted, but no frame can be decoded from zeros, so the read ends at once
    // with 0.
    EXPECT_EQ(r.Read(buf, 64), 0u);
}

// A header may state any rate; only rates real audio has open. Outside them every format is a bad
// file, refused when it is opened (before any sample is converted).
TEST_F(WaveReaderTest, SampleRatesNoRealAudioHasMakeTheFileBad)
{
    const auto samples = Pcm16Bytes(SineSamples(8000, 1, 400, 440.0));
    auto pcmAt = [&](std::uint32_t rate) { return PcmWav(rate, 1, 16, samples); };
    // A NeXT/Sun file: magic, data offset, data size, encoding 3 (16-bit linear), rate, channels.
    auto auAt = [&](std::uint32_t rate) {
        // The header takes 24 bytes, 4 for the magic and 5 fields of 4 bytes each, which is also
        // the data offset stored in the first field.
        std::vector<unsigned char> file(24);
        std::memcpy(file.data(), ".snd", 4);
        const std::uint32_t fields[] = {24, static_cast<std::uint32_t>(samples.size()), 3, rate, 1};
        for (int i = 0; i < 5; ++i)
            PutBe32(&file[4 + 4 * static_cast<std::size_t>(i)], fields[i]);
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) // big-endian samples
            file.insert(file.end(), {samples[i + 1], samples[i]});
        return file;
    };
    // Stays empty when the encoder is not available, and the loop below uses that to skip the IMA
    // rows.
    std::vector<unsigned char> ima;
    const std::string encoded = tmp.file("ima.wav");
    if (EncodeWav(encoded, "adpcm_ima_wav", 8000, 1, SineSamples(8000, 1, 4000, 440.0)))
        ima = ReadFileBytes(encoded);
    // Patches the rate in a real IMA file: in a format chunk it follows the 2-byte tag and the
    // 2-byte channel count, hence offset 4. It needs a filled ima, or there would be no chunk to
    // write into.
    auto imaAt = [&](std::uint32_t rate) {
        auto fmt = FindChunk(ima, "fmt ");
        PutLe32(&fmt[4], rate);
        return RiffBuilder().Chunk("fmt ", fmt).Chunk("data", FindChunk(ima, "data")).Build();
    };

    // The bytes come from a function rather than being stored, so a skipped row never builds its
    // file.
    struct TCase {
        const char* what;
        const char* name;
        std::function<std::vector<unsigned char>()> make;
        bool opens;
    };
    // The limits are inclusive: 1000 and 1000000 open, 999 and 1000001 do not. In the 2 Hz row,
    // 70000 bytes are 35000 frames, or 17500 seconds.
    const TCase cases[] = {
        {"PCM at 1000 Hz", "r1000.wav", [&] { return pcmAt(1000); }, true},
        {"PCM at 1 MHz", "r1m.wav", [&] { return pcmAt(1000000); }, true},
        {"PCM at 999 Hz", "r999.wav", [&] { return pcmAt(999); }, false},
        {"PCM at 1 MHz + 1", "r1m1.wav", [&] { return pcmAt(1000001); }, false},
        {"PCM at 100 MHz", "r100m.wav", [&] { return pcmAt(100000000); }, false},
        // 70 KB at 2 Hz would be five hours of audio.
        {"70 KB at 2 Hz", "r2.wav", [&] { return PcmWav(2, 1, 16, std::vector<unsigned char>(70000, 0x40)); }, false},
        {"AU at 8000 Hz", "r8000.au", [&] { return auAt(8000); }, true},
        {"AU at 3 Hz", "r3.au", [&] { return auAt(3); }, false},
        {"AU at 2 MHz", "r2m.au", [&] { return auAt(2000000); }, false},
        {"IMA ADPCM at 8000 Hz", "ima8000.wav", [&] { return imaAt(8000); }, true},
        {"IMA ADPCM at 3 Hz", "ima3.wav", [&] { return imaAt(3); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (ima.empty() && std::strncmp(c.name, "ima", 3) == 0)
            continue; // this FFmpeg build has no IMA ADPCM encoder
        const std::string path = WriteBytes(c.name, c.make());
        TWaveReader r;
        EXPECT_EQ(r.Open(path.c_str()), c.opens);
        if (c.opens) {
            EXPECT_TRUE(r.SetFormat(22050, 1, 16));
        } else {
            // The error is read straight after Open, with no SetFormat in between, which shows
            // that opening alone already refuses the rate.
            EXPECT_EQ(r.GetError(), TWaveReaderError::BadFile);
            EXPECT_EQ(r.GetErrorText(), "Bad audio file.");
        }
    }
}
