/*
 * Checks TWaveFileWriter by comparing the files it leaves on disk with a 46-byte header followed
 * by the data. Open writes that header with sizes for no data, Write appends and counts, and Close
 * puts the final sizes at offsets 4 and 42. A failed write or flush makes the writer refuse
 * further data until it is closed, while the file must still describe exactly what it holds.
 * FileSizeLimit brings such failures about at chosen sizes.
 */
#include "audio/WaveFileWriter.h"
#include "platform/ByteOrder.h"

#include "tests/support/TestSupport.h"

#include <cerrno>
#include <cstring>
#include <thread>

using namespace zarn::test;

namespace {

uint32_t Le32At(const std::vector<unsigned char>& b, size_t at)
{
    return Le32(b.data() + at);
}

// The error text is null when there is no error, and a std::string cannot be built from null.
// Converting also makes the checks compare characters instead of pointers.
std::string Text(const char* t)
{
    return t ? t : "(none)";
}

} // namespace

class WaveFileWriterTest : public TempDirTest {};

TEST_F(WaveFileWriterTest, OpenWritesTheFixedHeader)
{
    TWaveFileWriter w;
    std::string path = tmp.file("a.wav");
    ASSERT_TRUE(w.Open(path.c_str(), 22050, 1, 16));
    EXPECT_TRUE(w.IsOpen());
    EXPECT_EQ(w.GetErrorText(), nullptr);
    // The header is 12 + 8 + 18 + 8 = 46 bytes, with an 18-byte format chunk. The size at offset 4
    // leaves out the first 8 bytes: 46 - 8 = 38, or 0x26. The rate 22050 is 0x5622, and the byte
    // rate 22050 * 2 = 44100 is 0xAC44, both low byte first.
    const std::vector<unsigned char> expected = {
        'R', 'I',  'F',  'F', 0x26, 0,    0,    0, 'W', 'A', 'V', 'E',  'f', 'm', 't', ' ', 0x12, 0,   0,   0, 1, 0, 1,
        0,   0x22, 0x56, 0,   0,    0x44, 0xAC, 0, 0,   2,   0,   0x10, 0,   0,   0,   'd', 'a',  't', 'a', 0, 0, 0, 0};
    // The header is on disk while the file is open: a recording cut off by a crash keeps 38 and 0.
    EXPECT_EQ(ReadFileBytes(path), expected);
    w.Close();
    EXPECT_EQ(ReadFileBytes(path), expected);
    EXPECT_EQ(w.GetErrorText(), nullptr);

    // Opens the same writer and path again, so a closed writer must be reusable. Two channels of
    // one byte at 11025 Hz make the 22050 bytes per second expected below.
    ASSERT_TRUE(w.Open(path.c_str(), 11025, 2, 8));
    w.Close();
    auto b = ReadFileBytes(path);
    EXPECT_EQ(Le32At(b, 28), 22050u); // bytes per second
    EXPECT_EQ(b[32], 2);              // block align
    EXPECT_EQ(b[34], 8);
}

TEST_F(WaveFileWriterTest, CloseWritesTheSizesWithoutPadding)
{
    TWaveFileWriter w;
    std::string path = tmp.file("b.wav");
    std::vector<unsigned char> data(1001);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    // An odd size is included because RIFF chunks are usually padded to an even length. Here 1001
    // bytes give a file of 1047, and the size at offset 4 is 1001 + 38 = 1039.
    for (unsigned size : {1000u, 1001u}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(w.Open(path.c_str(), 8000, 1, 8));
        ASSERT_TRUE(w.Write(data.data(), 600));
        ASSERT_TRUE(w.Write(data.data() + 600, size - 600));
        ASSERT_TRUE(w.Write(data.data(), 0));
        EXPECT_EQ(w.GetDataSize(), size);
        w.Close();
        EXPECT_FALSE(w.IsOpen());
        EXPECT_EQ(w.GetDataSize(), size); // kept after Close
        auto b = ReadFileBytes(path);
        ASSERT_EQ(b.size(), 46u + size);
        EXPECT_EQ(Le32At(b, 4), size + 38);
        EXPECT_EQ(Le32At(b, 42), size);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + size, b.begin() + 46));
    }
    // Close keeps the count for the caller to read afterwards, whereas Finish resets it to 0, even
    // on a writer that is already closed.
    w.Finish();
    EXPECT_EQ(w.GetDataSize(), 0u);
}

TEST_F(WaveFileWriterTest, RefusalsGiveTheirTexts)
{
    std::string good = tmp.file("good.wav");
    TWaveFileWriter first;
    ASSERT_TRUE(first.Open(good.c_str(), 44100, 2, 16));
    ASSERT_TRUE(first.Write("abcd", 4));

    struct TCase {
        const char* what;
        std::string path;
        unsigned rate;
        unsigned short channels, bits;
        const char* text;
    };
    // The last case needs Open to push the header out to the device: /dev/full can be opened, and
    // refuses data only when it is written. A header left in a buffer would let Open succeed.
    const TCase cases[] = {
        {"24 bits", tmp.file("c.wav"), 44100, 2, 24, "Invalid bits per sample."},
        {"32 bits", tmp.file("c.wav"), 44100, 2, 32, "Invalid bits per sample."},
        {"rate 0", tmp.file("c.wav"), 0, 2, 16, "Invalid samples per second."},
        {"no channels", tmp.file("c.wav"), 44100, 0, 16, "Invalid channel count."},
        {"missing folder", tmp.file("none/c.wav"), 44100, 2, 16, "Cannot open file"},
        {"a folder", tmp.path().string(), 44100, 2, 16, "Cannot open file"},
        {"full disk", "/dev/full", 44100, 2, 16, "Cannot write file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new writer for each case keeps an earlier error text from passing for the expected
        // one.
        TWaveFileWriter w;
        EXPECT_FALSE(w.Open(c.path.c_str(), c.rate, c.channels, c.bits));
        EXPECT_FALSE(w.IsOpen());
        EXPECT_EQ(Text(w.GetErrorText()), c.text);
    }

    // A second Open of an open writer is refused and leaves its file alone.
    EXPECT_FALSE(first.Open(tmp.file("other.wav").c_str(), 8000, 1, 8));
    EXPECT_EQ(Text(first.GetErrorText()), "File is already opened.");
    EXPECT_TRUE(first.IsOpen());
    // The refused Open sets an error text but does not count as a failed write, so the writer goes
    // on accepting data. The file ends with 46 + 8 = 54 bytes and its original rate.
    ASSERT_TRUE(first.Write("efgh", 4));
    first.Close();
    auto b = ReadFileBytes(good);
    EXPECT_EQ(b.size(), 54u);
    EXPECT_EQ(Le32At(b, 42), 8u);
    EXPECT_EQ(Le32At(b, 24), 44100u);
}

TEST_F(WaveFileWriterTest, CloseWithoutOpenDoesNothing)
{
    TWaveFileWriter w;
    w.Close();
    w.Close();
    EXPECT_EQ(w.GetErrorText(), nullptr);
    EXPECT_FALSE(w.Write("x", 1));
    EXPECT_EQ(w.GetDataSize(), 0u);
}

TEST_F(WaveFileWriterTest, TheDataSizeCanBeReadWhileAnotherThreadWrites)
{
    // The recording dialog shows the size while the capture thread writes (a race under ThreadSanitizer
    // when the count is a plain integer).
    TWaveFileWriter w;
    ASSERT_TRUE(w.Open(tmp.file("t.wav").c_str(), 8000, 1, 8));
    const char block[16] = {};
    std::thread capture([&] {
        for (int i = 0; i < 2000; ++i)
            w.Write(block, sizeof block);
    });
    unsigned last = 0;
    bool ordered = true;
    // Polls until all 2000 * 16 = 32000 bytes are counted, so the reads overlap with the writes
    // for as long as the thread is running.
    while (last < 2000 * sizeof block) {
        const unsigned now = w.GetDataSize();
        // The count may stand still between two looks but not fall, and it moves by whole writes,
        // so a value that is no multiple of 16 would be a half-finished update.
        ordered = ordered && now >= last && now % sizeof block == 0;
        last = now;
    }
    // The thread uses the writer and the block by reference, so it has to end before Close and
    // before either goes out of scope.
    capture.join();
    EXPECT_TRUE(ordered);
    w.Close();
}

TEST_F(WaveFileWriterTest, DataBeyondTheRiffLimitIsRefusedForGoodAndTheFileStaysValid)
{
    TWaveFileWriter w;
    std::string path = tmp.file("big.wav");
    ASSERT_TRUE(w.Open(path.c_str(), 44100, 2, 16));
    ASSERT_TRUE(w.Write("0123456789", 10));
    // Refused before a byte is touched, so a small buffer serves to ask for the impossible.
    char small[4] = {};
    // With 10 bytes already written, MaxDataSize - 9 more would make MaxDataSize + 1, the smallest
    // excess there is.
    EXPECT_FALSE(w.Write(small, TWaveFileWriter::MaxDataSize - 9));
    EXPECT_EQ(Text(w.GetErrorText()), "Cannot write file");
    // The reason a message gives: the format's limit, not the system's.
    EXPECT_EQ(WaveWriteFailureReason(w), "A WAV file holds no more than 4 GB.");
    EXPECT_EQ(w.GetDataSize(), 10u);
    // A later, smaller write would leave a hole where the refused data belonged.
    EXPECT_FALSE(w.Write("ab", 2));
    w.Close();
    EXPECT_EQ(Text(w.GetErrorText()), "Cannot write file");
    auto b = ReadFileBytes(path);
    // The file holds 46 + 10 bytes, and the size at offset 4 is 10 + 38 = 48: neither refused
    // write left a trace.
    EXPECT_EQ(b.size(), 56u);
    EXPECT_EQ(Le32At(b, 4), 48u);
    EXPECT_EQ(Le32At(b, 42), 10u);
}

TEST_F(WaveFileWriterTest, AFailedWriteLeavesAValidFileOfWhatWasWritten)
{
    // A file size limit makes the system refuse data part-way, as a full disk does.
    struct TCase {
        const char* what;
        std::uint64_t limit;
        unsigned chunk, count;
    };
    // The cases fail at different moments: within a single write, in one of a series totalling
    // 10000 bytes, and, with 200 bytes small enough to stay in the buffer, not before Close.
    const TCase cases[] = {
        {"one large write", 4096, 64 * 1024, 1},
        {"many small writes", 4096, 1000, 10},
        {"data still buffered at Close", 100, 200, 1},
    };
    std::vector<char> data(64 * 1024);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 13);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = tmp.file("limited.wav");
        TWaveFileWriter w;
        ASSERT_TRUE(w.Open(path.c_str(), 8000, 1, 8));
        {
            // The limit starts after Open, whose header is already in the file, so what fails is
            // the data.
            FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.Active());
            bool allWritten = true;
            for (unsigned n = 0; n < c.count && allWritten; ++n)
                allWritten = w.Write(data.data() + n * c.chunk, c.chunk);
            if (!allWritten) {
                EXPECT_FALSE(w.Write(data.data(), 1)); // the stream stays failed
            }
            // Closing under the limit is part of the test: the buffered case fails here, and the
            // sizes in the header can still be rewritten because they lie below the limit.
            w.Close();
        }
        EXPECT_FALSE(w.IsOpen());
        EXPECT_EQ(Text(w.GetErrorText()), "Cannot write file");
        EXPECT_EQ(WaveWriteFailureReason(w), std::strerror(EFBIG));
        // Whatever the limit leaves after the 46-byte header is data: 4096 gives 4050 and 100
        // gives 54. The count must come down to this, even where Write had accepted more.
        const unsigned written = static_cast<unsigned>(c.limit) - 46;
        EXPECT_EQ(w.GetDataSize(), written);
        auto b = ReadFileBytes(path);
        ASSERT_EQ(b.size(), c.limit);
        EXPECT_EQ(Le32At(b, 4), written + 38);
        EXPECT_EQ(Le32At(b, 42), written);
        EXPECT_TRUE(std::equal(b.begin() + 46, b.end(), reinterpret_cast<unsigned char*>(data.data())));
    }
}

// The recorder flushes each buffer, so that a program killed while recording leaves it in the file.
TEST_F(WaveFileWriterTest, FlushHandsTheDataToTheFileAndFailsAsAWriteDoes)
{
    const std::string path = tmp.file("flushed.wav");
    TWaveFileWriter w;
    ASSERT_TRUE(w.Open(path.c_str(), 8000, 1, 8));
    const std::vector<unsigned char> data(200, 7);
    ASSERT_TRUE(w.Write(data.data(), 200));
    ASSERT_TRUE(w.Flush());
    EXPECT_EQ(ReadFileBytes(path).size(), 246u); // before Close
    {
        // The file stands at 246 bytes, so 54 of the next 200 still fit under the limit.
        FileSizeLimit limit(300);
        ASSERT_TRUE(limit.Active());
        ASSERT_TRUE(w.Write(data.data(), 200)); // held in the stream's buffer
        EXPECT_FALSE(w.Flush());
    }
    EXPECT_EQ(Text(w.GetErrorText()), "Cannot write file");
    EXPECT_EQ(w.GetErrorCode(), EFBIG);
    // The count drops from the accepted 400 to 200 + 54 = 254, the bytes that reached the file.
    // Close then writes 254 + 38 = 292 at offset 4, which is the file's 300 bytes less 8.
    EXPECT_EQ(w.GetDataSize(), 254u);
    EXPECT_FALSE(w.Write(data.data(), 1)); // the stream stays failed
    EXPECT_FALSE(w.Flush());
    w.Close();
    const auto b = ReadFileBytes(path);
    ASSERT_EQ(b.size(), 300u);
    EXPECT_EQ(Le32At(b, 4), 254u + 38);
    EXPECT_EQ(Le32At(b, 42), 254u);
}
