// Expansion into temporary WAV files and saving as WAV: the files written, the progress steps, and
// that failures and cancellations leave nothing half-written behind.
#include "audio/WaveExpansion.h"
#include "platform/ByteOrder.h"

#include "tests/audio/CdTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

using namespace zarn::test;
namespace fs = std::filesystem;

namespace {

struct TWavInfo {
    unsigned rate = 0, channels = 0, bits = 0;
    std::vector<unsigned char> data;
};

// Takes the header fields straight from their byte positions instead of going through TWaveReader,
// so a mistake shared by the reader and the writer would not hide itself.
TWavInfo ReadWav(const std::string& path)
{
    const auto file = ReadFileBytes(path);
    TWavInfo info;
    const auto fmt = FindChunk(file, "fmt ");
    // A missing or short format chunk leaves the fields at zero, so the caller's comparisons fail
    // without bytes being read past the end.
    if (fmt.size() < 16)
        return info;
    info.channels = fmt[2] | (fmt[3] << 8);
    // The top byte is made unsigned before the shift because a value of 0x80 or more would not fit
    // a signed int when moved up by 24 bits.
    info.rate = fmt[4] | (fmt[5] << 8) | (fmt[6] << 16) | (unsigned(fmt[7]) << 24);
    info.bits = fmt[14] | (fmt[15] << 8);
    info.data = FindChunk(file, "data");
    return info;
}

// The source through a reader of its own, straight through, in the given output format.
std::vector<unsigned char> StraightRead(const std::string& path, unsigned rate, unsigned short channels,
                                        unsigned short bits)
{
    TWaveReader reader;
    EXPECT_TRUE(reader.Open(path.c_str()));
    EXPECT_TRUE(reader.SetFormat(rate, channels, bits));
    std::vector<unsigned char> bytes(std::size_t{reader.GetLength()} * reader.GetBlockSize());
    const unsigned got = reader.Read(bytes.data(), reader.GetLength());
    // The buffer was sized from the length the reader claims. Cutting it to what was delivered
    // keeps trailing zeros out of the expected data, which matters for sources that claim too
    // much.
    bytes.resize(std::size_t{got} * reader.GetBlockSize());
    return bytes;
}

// An expansion that records its progress after each block.
class TRecordingTask : public TWaveExpansionTask {
public:
    using TWaveExpansionTask::TWaveExpansionTask;
    std::vector<int> Steps;

protected:
    // The position is taken before the base class runs, and it already counts the block just
    // written: the first recorded step is 44, not 0.
    void BlockWritten() override
    {
        Steps.push_back(GetPosition());
        TWaveExpansionTask::BlockWritten();
    }
};

// Runs every long task with a cancel request made as soon as it starts: the worker stops at its
// first check, after the first block.
class CancellingRunner {
public:
    // The runner is a global setting, so the one found here is kept and put back by the
    // destructor, also when an assertion or exception leaves the scope early.
    CancellingRunner()
    {
        previous = SetLongTaskRunner([](TLongTask& task, const std::string&, const std::string&, const std::string&) {
            ExecuteLongTask(task, [](TLongTaskWorker& worker) { worker.RequestCancel(); });
        });
    }
    ~CancellingRunner() { SetLongTaskRunner(previous); }

private:
    TLongTaskRunner previous;
};

} // namespace

// Sources and temporary files get separate folders, so a test can list the temp folder and take
// whatever it finds there as left behind by an expansion.
class WaveExpansionTest : public TempDirTest {
protected:
    void SetUp() override
    {
        fs::create_directory(tmp.path() / "temp");
        fs::create_directory(tmp.path() / "src");
        SetTempFolder(TempFolder());
    }
    void TearDown() override { SetTempFolder(""); }

    std::string TempFolder() const { return (tmp.path() / "temp").string(); }

    std::string Source(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        const std::string path = (tmp.path() / "src" / name).string();
        WriteFileBytes(path, bytes);
        return path;
    }

    // 44100 Hz stereo that becomes 600000 frames at 22050 Hz: blocks of 262144, 262144 and 75712.
    std::string LongStereo()
    {
        return Source("song.wav", PcmWav(44100, 2, 16, Pcm16Bytes(SineSamples(44100, 2, 1200000, 440.0))));
    }
};

TEST_F(WaveExpansionTest, ExpandingA44100HzStereoFileGivesA22050HzTemporaryFile)
{
    const std::string source = LongStereo();
    TRecordingTask task(source, true);
    RunLongTask(task, "title", source, "");
    // The first block is 262144 of 600000 frames, 43.7 percent, recorded as 44. The second step is
    // 88, twice 44, rather than the 87 that 524288 frames come to, so the progress grows by a
    // fixed step for each block. The last block adds no step.
    EXPECT_EQ(task.Steps, (std::vector<int>{44, 88}));
    EXPECT_EQ(task.GetPosition(), 88) << "the last block does not move the progress";
    EXPECT_EQ(task.GetResult(), 600000);

    ASSERT_TRUE(task.GetTempFile());
    const std::string path = task.GetTempFile()->GetPath();
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(TempFolder()));
    const std::string name = fs::path(path).filename().string();
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    // What follows the prefix is left open because the names must differ between expansions.
    EXPECT_EQ(name.rfind("z_song", 0), 0u) << name;
    EXPECT_EQ(fs::path(path).extension(), ".wav");

    const TWavInfo wav = ReadWav(path);
    EXPECT_EQ(wav.rate, 22050u);
    EXPECT_EQ(wav.channels, 2u);
    EXPECT_EQ(wav.bits, 16u);
    EXPECT_EQ(wav.data.size(), 600000u * 4);
    // The file must hold the same bytes as one read in a single pass, so a sample lost or repeated
    // where two blocks meet would show here.
    EXPECT_EQ(wav.data, StraightRead(source, 22050, 2, 16));
}

TEST_F(WaveExpansionTest, TheCallerOwnsTheExpandedFile)
{
    const auto mono = Pcm16Bytes(SineSamples(11025, 1, 5000, 300.0));
    // The second dot in the name checks that only the final extension is dropped: the temporary
    // name starts with z_voice.take, not z_voice.
    const std::string source = Source("voice.take.wav", PcmWav(11025, 1, 16, mono));
    std::string path;
    const int result = ExpandSourceWave(source, path, true);
    // Doubling 11025 Hz turns 5000 frames into 10000, with one frame of tolerance. The size check
    // below uses the returned count, two bytes for each mono frame.
    EXPECT_NEAR(result, 10000, 1);
    ASSERT_TRUE(fs::exists(path)) << "the task's end does not delete it";
    EXPECT_EQ(fs::path(path).filename().string().rfind("z_voice.take", 0), 0u) << path;
    const TWavInfo wav = ReadWav(path);
    EXPECT_EQ(wav.rate, 22050u);
    EXPECT_EQ(wav.channels, 1u);
    EXPECT_EQ(wav.data.size(), std::size_t(result) * 2);

    std::string second;
    ExpandSourceWave(source, second, true);
    EXPECT_NE(second, path) << "every expansion makes a new file";
}

TEST_F(WaveExpansionTest, SavingKeepsTheSourceFormat)
{
    struct TCase {
        unsigned rate;
        uint16_t channels, bits;
        unsigned frames;
        int result;
    };
    // The result counts frames at 22050 Hz even though the file keeps its own rate. 300001 frames
    // at 44100 Hz give 150000.5, cut to 150000, and 4001 at 8000 Hz give 11027.76, cut to 11027.
    for (const TCase c : {TCase{44100, 2, 16, 300001, 150000}, TCase{8000, 1, 8, 4001, 11027}}) {
        std::vector<unsigned char> data(std::size_t{c.frames} * c.channels * c.bits / 8);
        // Adding i / 7 keeps the pattern from repeating every 256 bytes, so a shifted or swapped
        // block would not compare equal.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>(i * 13 + i / 7);
        const std::string source = Source("in.wav", PcmWav(c.rate, c.channels, c.bits, data));
        // Both cases save to the same path, so the second, with 4001 bytes of data, has to replace
        // a file holding 1200004.
        const std::string destination = tmp.file("out.wav");
        EXPECT_EQ(SaveWaveFile(source, destination, false), c.result);
        const TWavInfo wav = ReadWav(destination);
        EXPECT_EQ(wav.rate, c.rate);
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.bits, c.bits);
        EXPECT_EQ(wav.data, data) << "copied unchanged";
    }
    EXPECT_EQ(FilesIn(tmp.path() / "temp"), std::vector<std::string>{}) << "saving makes no temporary file";
}

TEST_F(WaveExpansionTest, ACancelledExpansionLeavesNoFileAndSaysSo)
{
    // The source must span several blocks. The cancel request is noticed after the first, when
    // there is already a partly written file to remove.
    const std::string source = LongStereo();
    const std::string destination = tmp.file("kept.wav");
    WriteFileText(destination, "the previous file");
    {
        CancellingRunner cancelling;
        // The path is an output argument, and a cancelled expansion must not touch it: a caller
        // would otherwise be left with the name of a deleted file.
        std::string path = "unchanged";
        EXPECT_THROW(ExpandSourceWave(source, path, true), cancel_error);
        EXPECT_EQ(path, "unchanged");
        EXPECT_THROW(SaveWaveFile(source, destination, true), cancel_error);
    }
    EXPECT_EQ(FilesIn(tmp.path() / "temp"), std::vector<std::string>{});
    // The whole folder is listed, so a partial copy left under another name beside the destination
    // would be found too.
    EXPECT_EQ(FilesIn(tmp.path()), (std::vector<std::string>{"kept.wav", "src", "temp"}));
    const auto kept = ReadFileBytes(destination);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "the previous file");
}

TEST_F(WaveExpansionTest, FailuresGiveTheReasonAndLeaveNoFile)
{
    const auto unknownCodec = RiffBuilder()
                                  .Chunk("fmt ", FmtChunk(0x7A7A, 2, 22050, 8000, 4, 4))
                                  .Chunk("data", std::vector<unsigned char>(64, 1))
                                  .Build();
    const std::string unsupported = Source("codec.wav", unknownCodec);
    const std::string good = Source("good.wav", PcmWav(22050, 1, 16, std::vector<unsigned char>(100, 0)));
    struct TCase {
        const char* what;
        std::function<void()> call;
        const char* text;
    };
    std::string path;
    // The same missing source is tried twice because the message depends on the last argument:
    // with resampling the file is not identified, without it the open fails.
    const TCase cases[] = {
        {"missing source, resampling", [&] { ExpandSourceWave(tmp.file("src/none.wav"), path, true); },
         "File is not identified."},
        {"missing source, own format", [&] { ExpandSourceWave(tmp.file("src/none.wav"), path, false); },
         "Attempt to open file failed."},
        {"unconvertible source", [&] { ExpandSourceWave(unsupported, path, true); }, "Unsupported audio file format."},
        {"destination folder missing", [&] { SaveWaveFile(good, tmp.file("no/such/out.wav"), false); },
         "Cannot open file"},
        {"temporary folder missing",
         [&] {
             SetTempFolder(tmp.file("gone"));
             ExpandSourceWave(good, path, true);
         },
         "Can not create temporary file: No such file or directory"},
    };
    for (const TCase& c : cases) {
        // The last case points the temporary folder at a path that does not exist, so the setting
        // is renewed before each call to keep the cases independent of their order.
        SetTempFolder(TempFolder());
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const cancel_error&) {
            ADD_FAILURE() << c.what << ": reported as cancelled";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text) << c.what;
        }
    }
    EXPECT_EQ(FilesIn(tmp.path() / "temp"), std::vector<std::string>{});
    // The listing also shows that neither missing folder, "no" or "gone", was created by the
    // failed attempts.
    EXPECT_EQ(FilesIn(tmp.path()), (std::vector<std::string>{"src", "temp"}));
}

TEST_F(WaveExpansionTest, AFailedWriteIsAnErrorAndTheFileGoes)
{
    const std::string source = LongStereo();
    std::string path;
    std::string error;
    {
        // The first block alone is 262144 * 4 = 1048576 bytes, exactly the limit, so the header in
        // front of it already pushes the file over.
        FileSizeLimit limit(1 << 20); // writes past 1 MB fail
        ASSERT_TRUE(limit.Active());
        try {
            ExpandSourceWave(source, path, true);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    }
    // The file named, in the temporary folder, and the system's reason.
    const std::string start = "Cannot write to " + (tmp.path() / "temp").string() + "/z_";
    // If nothing was thrown the text is still empty and this check fails. The generated part of
    // the file name is unknown, so only the beginning and the end of the message are compared.
    EXPECT_EQ(error.rfind(start, 0), 0u) << error;
    const std::string reason = std::string(".wav\n") + std::strerror(EFBIG);
    // The size is tested first because the subtraction would wrap round for a message shorter than
    // the expected ending.
    EXPECT_TRUE(error.size() > reason.size() && error.compare(error.size() - reason.size(), reason.size(), reason) == 0)
        << error;
    EXPECT_EQ(FilesIn(tmp.path() / "temp"), std::vector<std::string>{});
}

TEST_F(WaveExpansionTest, TheCopyEndsWhereTheReaderStopsDelivering)
{
    // Track 1 claims 1000 sectors, but the disc ends at sector 500: reading stops after the last
    // whole block below it (19 blocks of 26 sectors), and so does the copy, with no silence after.
    MemoryDiscs discs;
    discs.Add("/dev/sr0", TMemoryCdBackend::MakeToc(1, {0, 1000}, 500));
    std::string path;
    // 19 blocks of 26 sectors are 494. Each sector holds 588 frames at 44100 Hz, halved because
    // the result counts at 22050 Hz: 145236. The file itself keeps 44100 Hz.
    EXPECT_EQ(ExpandSourceWave("/dev/sr0/Track01.cda", path, false), 494 * 588 / 2);
    const TWavInfo wav = ReadWav(path);
    EXPECT_EQ(wav.rate, 44100u);
    EXPECT_EQ(wav.data, DiscBytes(0, 494)) << "the header's size says what was copied";
    fs::remove(path);
}

TEST_F(WaveExpansionTest, ACompressedFileClaimingMoreFramesThanItsDataHoldsIsCopiedAsItIs)
{
    // An IMA ADPCM file whose "fact" count claims four million frames where its data holds a few
    // thousand: the copy holds what the decoder delivers, not megabytes of silence.
    const std::string source = (tmp.path() / "src" / "claims.wav").string();
    ASSERT_TRUE(EncodeWav(source, "adpcm_ima_wav", 22050, 1, SineSamples(22050, 1, 3000, 440.0)));
    auto bytes = ReadFileBytes(source);
    const std::string id = "fact";
    const auto fact = std::search(bytes.begin(), bytes.end(), id.begin(), id.end());
    ASSERT_NE(fact, bytes.end());
    // The chunk's id and its size take four bytes each, so the frame count starts 8 bytes after
    // the place where the id was found.
    PutLe32(&*fact + 8, 4000000);
    WriteFileBytes(source, bytes);
    const auto decoded = StraightRead(source, 22050, 1, 16);
    // The bounds confirm that the decoder stops with the data and not at the claimed count. The
    // upper one leaves room above 3000 because ADPCM is coded in whole blocks, and the last may be
    // filled up.
    ASSERT_GE(decoded.size(), 3000u * 2);
    ASSERT_LT(decoded.size(), 10000u * 2);

    std::string path;
    // Mono 16-bit samples take two bytes, and the source is already at 22050 Hz, so the result
    // equals the number of decoded frames.
    EXPECT_EQ(ExpandSourceWave(source, path, true), static_cast<int>(decoded.size() / 2));
    EXPECT_EQ(ReadWav(path).data, decoded);
    fs::remove(path);
}
