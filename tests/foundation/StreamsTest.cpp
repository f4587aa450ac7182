// The binary archive: byte images of the primitives, the memory and file streams, and the whole-file
// helpers with their error texts.
#include "foundation/Streams.h"

#include "foundation/Msgs.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

#include <unistd.h>

using namespace zarn::test;
namespace fs = std::filesystem;

namespace {

using Bytes = TByteVector;

// The stream writes straight into the vector it was given, so the image is complete as soon as
// write returns and needs no flush or close.
template <class Write> Bytes Image(Write write)
{
    Bytes bytes;
    TMemStream stream(bytes);
    write(stream);
    return bytes;
}

using zarn::test::FailureText;

// A persistent object that writes a given byte record and reads one back; it can fail on the way.
struct TBlob : TSerial {
    Bytes Data;
    // Makes WriteBinary throw only after the whole record has gone to the stream, so a failing
    // save has already produced data when the exception leaves.
    bool FailAfterWriting = false;
    void WriteBinary(TBaseStream& stream) const override
    {
        // The count in front of the bytes is what lets ReadBinary know where the record ends and
        // notice a cut one.
        WriteString(stream, std::string(Data.begin(), Data.end()));
        if (FailAfterWriting)
            throw std::runtime_error("Broken record");
    }
    void ReadBinary(TBaseStream& stream) override
    {
        // Reading goes through a local string, so Data changes only once the whole record has been
        // read.
        std::string text;
        ReadString(stream, text);
        Data.assign(text.begin(), text.end());
    }
};

// Test data in which a misplaced buffer shows. With i * 7 alone the bytes would repeat after 256,
// so a block shifted by 256 or 512 would look right; the i / 251 term breaks that: bytes 0, 256
// and 512 are 0, 1 and 2.
Bytes Pattern(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    return bytes;
}

using FileStreamTest = TempDirTest;
using WholeFileTest = TempDirTest;

} // namespace

TEST(ArchivePrimitives, ByteImages)
{
    EXPECT_EQ(Image([](TBaseStream& s) { WriteByte(s, 0xAB); }), (Bytes{0xAB}));
    // Shorts are stored high byte first, and only the low 16 bits are kept: 0x12345 comes out as
    // 23 45 without an error.
    EXPECT_EQ(Image([](TBaseStream& s) {
                  WriteShort(s, 0x1234);
                  WriteShort(s, -2);
                  WriteShort(s, 0x12345);
              }),
              (Bytes{0x12, 0x34, 0xFF, 0xFE, 0x23, 0x45}));
    // Negative values are stored as two's complement: -15 is 0xFFFFFFF1.
    EXPECT_EQ(Image([](TBaseStream& s) {
                  WriteLong(s, 0x01020304);
                  WriteLong(s, -15);
              }),
              (Bytes{1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xF1}));
    EXPECT_EQ(Image([](TBaseStream& s) {
                  WriteInt64(s, 0x0102030405060708LL);
                  WriteInt64(s, -2);
              }),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}));
    // A string is a four-byte count followed by its bytes, with no terminator. The explicit length
    // 3 matters, because a plain literal would end at the embedded zero. An empty string is just
    // the zero count.
    EXPECT_EQ(Image([](TBaseStream& s) {
                  WriteString(s, std::string("a\0b", 3));
                  WriteString(s, "");
              }),
              (Bytes{0, 0, 0, 3, 'a', 0, 'b', 0, 0, 0, 0}));
    // A signature is its bare letters, without count or terminator, so a reader must know which
    // text to expect. The version after it takes four bytes.
    EXPECT_EQ(Image([](TBaseStream& s) {
                  WriteSignature(s, "TNotes");
                  WriteVersion(s, 0xFFFFFFFEu);
              }),
              (Bytes{'T', 'N', 'o', 't', 'e', 's', 0xFF, 0xFF, 0xFF, 0xFE}));
}

TEST(ArchivePrimitives, ReadersGiveBackSignedAndUnsignedValues)
{
    // In order: the short -2 (FF FE), the long -15 (FF FF FF F1), the long 0x80000000, and a
    // string of count 3 with a zero in the middle. The readers must consume exactly these 17 bytes
    // for Eof to hold at the end.
    Bytes bytes{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xF1, 0x80, 0, 0, 0, 0, 0, 0, 3, 'a', 0, 'b'};
    TMemStream stream(bytes);
    std::int16_t shortValue;
    std::int32_t longValue;
    std::string text;
    ReadShort(stream, shortValue);
    ReadLong(stream, longValue);
    EXPECT_EQ(shortValue, -2);
    EXPECT_EQ(longValue, -15);
    // The top bit is set, so this value tells an unsigned result from a sign-extended one.
    EXPECT_EQ(ReadLongValue(stream), 0x80000000u);
    ReadString(stream, text);
    EXPECT_EQ(text, std::string("a\0b", 3));
    EXPECT_TRUE(stream.Eof());
}

// A double takes ten bytes: a signed 64-bit mantissa, then a signed 16-bit exponent, both high
// byte first. The mantissa is scaled so that 1.0 is 0x20 followed by zeros. So 120 = 1.875 * 2^6
// gives 0x3C and exponent 6, -3 = -1.5 * 2 gives 0xD0 (minus 0x30) and exponent 1, and 0.1 = 1.6 *
// 2^-4 gives 0x33... and exponent FF FC. Zero has a zero mantissa and the exponent -1.
TEST(ArchivePrimitives, DoubleExamples)
{
    struct Case {
        double value;
        Bytes bytes;
    } cases[] = {
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
        {1.0, {0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {120.0, {0x3C, 0, 0, 0, 0, 0, 0, 0, 0, 0x06}},
        {-3.0, {0xD0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}},
        {0.1, {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x34, 0x00, 0xFF, 0xFC}},
    };
    for (const Case& c : cases) {
        Bytes bytes = Image([&](TBaseStream& s) { WriteDouble(s, c.value); });
        EXPECT_EQ(bytes, c.bytes) << c.value;
        TMemStream stream(bytes);
        // None of the cases is -1, so a reader that stored nothing would be caught.
        double back = -1;
        ReadDouble(stream, back);
        EXPECT_EQ(back, c.value);
    }
}

TEST(ArchivePrimitives, EveryFiniteDoubleComesBackBitForBit)
{
    // The fixed seed gives the same bit patterns in each run, so a failure can be repeated.
    std::mt19937_64 random(42);
    // The hand-picked values cover the edges that random bits rarely hit: the smallest subnormal,
    // the smallest normal number (negated) and the largest finite one.
    std::vector<double> values{5e-324, -2.2250738585072014e-308, 1.7976931348623157e308, -1e-300, 3.5};
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Random bits also form infinities and NaNs, which are dropped here, as are zeros of
        // either sign.
        if (std::isfinite(value) && value != 0)
            values.push_back(value);
    }
    Bytes bytes;
    // All values go into one stream and come back from a second one over the same vector, so a
    // record of the wrong length would also upset the values behind it.
    TMemStream out(bytes);
    for (double value : values)
        WriteDouble(out, value);
    TMemStream in(bytes);
    for (double value : values) {
        double back;
        ReadDouble(in, back);
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << value;
    }
    // Values the program never stores still come back as what they were.
    Bytes special = Image([](TBaseStream& s) {
        WriteDouble(s, INFINITY);
        WriteDouble(s, -INFINITY);
        WriteDouble(s, NAN);
    });
    TMemStream specialIn(special);
    double a, b, c;
    ReadDouble(specialIn, a);
    ReadDouble(specialIn, b);
    ReadDouble(specialIn, c);
    EXPECT_EQ(a, INFINITY);
    EXPECT_EQ(b, -INFINITY);
    // A NaN is unequal even to itself, so it cannot be checked with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(c));
}

TEST(ArchivePrimitives, SignaturesAndVersions)
{
    Bytes bytes = Image([](TBaseStream& s) {
        WriteSignature(s, "halgdat");
        WriteVersion(s, 5);
    });
    TMemStream stream(bytes);
    // CheckSignature only looks ahead: it puts the position back whether the text matches or not,
    // so several signatures can be tried in turn. ReadSignature is the call that moves past it.
    EXPECT_FALSE(CheckSignature(stream, "haXgdat"));
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_TRUE(CheckSignature(stream, "halgdat"));
    EXPECT_EQ(stream.GetPosition(), 0);
    ReadSignature(stream, "halgdat");
    EXPECT_EQ(ReadVersion(stream, 5), 5u);
    // Back to the version, which starts after the seven letters of the signature. The second
    // argument of ReadVersion is the highest version accepted: 5 passes with a limit of 5 and
    // fails with 4.
    stream.SetPosition(7);
    EXPECT_EQ(FailureText([&] { ReadVersion(stream, 4); }), "Unknown data format version");

    // The limit has to be compared unsigned; taken as signed, this version would be -1 and pass as
    // older than 5.
    Bytes huge = Image([](TBaseStream& s) { WriteVersion(s, 0xFFFFFFFFu); });
    TMemStream hugeStream(huge);
    EXPECT_EQ(FailureText([&] { ReadVersion(hugeStream, 5); }), "Unknown data format version");

    // A new stream starts at 0 again. 'h' and 'a' match, and the third byte is read before the
    // difference is seen, hence position 3.
    TMemStream wrong(bytes);
    EXPECT_EQ(FailureText([&] { ReadSignature(wrong, "haXgdat"); }), "Unknown data format signature");
    EXPECT_EQ(wrong.GetPosition(), 3); // the bytes up to the difference stay consumed
}

TEST(ArchivePrimitives, EndOfDataFailsWithItsText)
{
    const std::string endOfData = "Can't read byte from stream.";
    // The count promises five bytes but only two follow. The target string must keep its old text
    // when the read fails.
    Bytes bytes{0, 0, 0, 5, 'a', 'b'};
    TMemStream stream(bytes);
    std::string text = "kept";
    EXPECT_EQ(FailureText([&] { ReadString(stream, text); }), endOfData);
    EXPECT_EQ(text, "kept");

    // A count far beyond the data is refused before anything is allocated.
    Bytes lying{0xFF, 0xFF, 0xFF, 0xF0, 'x'};
    TMemStream lyingStream(lying);
    EXPECT_EQ(FailureText([&] { ReadString(lyingStream, text); }), endOfData);

    Bytes shortData{1, 2, 3};
    TMemStream shortStream(shortData);
    std::int32_t value;
    EXPECT_EQ(FailureText([&] { ReadLong(shortStream, value); }), endOfData);
    // The three bytes match the start of the four-byte signature, so the data ends before the
    // answer is known. That is an error here, not a plain false.
    TMemStream prefix(shortData);
    EXPECT_EQ(FailureText([&] { CheckSignature(prefix, std::string_view("\1\2\3\4", 4)); }), endOfData);
    Bytes empty;
    TMemStream emptyStream(empty);
    unsigned char byte;
    // GetByte reports the end of the data through its result, while ReadByte turns the same end
    // into an exception.
    EXPECT_FALSE(emptyStream.GetByte(byte));
    EXPECT_EQ(FailureText([&] { ReadByte(emptyStream, byte); }), endOfData);
}

TEST(MemStream, PositionsAreClampedAndWritingGrowsTheVector)
{
    Bytes bytes{1, 2, 3};
    TMemStream stream(bytes);
    // Positions outside 0 to the size are moved to the nearer end: -5 becomes 0 and 10 becomes 3.
    // Seeking past the end therefore leaves no gap, and the next PutByte appends.
    stream.SetPosition(-5);
    EXPECT_EQ(stream.GetPosition(), 0);
    stream.SetPosition(10);
    EXPECT_EQ(stream.GetPosition(), 3);
    EXPECT_TRUE(stream.Eof());
    stream.PutByte(4);
    stream.PutByte(5);
    EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4, 5}));
    // Writing inside the data replaces bytes and inserts none: the two bytes at 1 and 2 change and
    // the size stays 5.
    stream.SetPosition(1);
    WriteShort(stream, 0x0909);
    EXPECT_EQ(bytes, (Bytes{1, 9, 9, 4, 5}));
    stream.SeekToEnd();
    EXPECT_EQ(stream.GetPosition(), 5);
}

TEST_F(FileStreamTest, UsesAtLeast512BytesAndCrossesBufferBoundaries)
{
    const std::string path = tmp.file("record.bin");
    const Bytes payload = Pattern(5000);
    {
        // The requested 100 bytes are raised to the minimum of 512. The data below is many times
        // larger, so the buffer has to be changed repeatedly.
        TFStream out(path, std::ios::out | std::ios::binary, 100);
        ASSERT_TRUE(out.IsOpen());
        EXPECT_EQ(out.GetBufferSize(), 512);
        WriteSignature(out, "TRec");
        for (int i = 0; i < 300; ++i) // byte-wise writes across several buffers
            WriteLong(out, i * 1001);
        WriteString(out, std::string(payload.begin(), payload.end()));
        WriteDouble(out, 0.1);
        // Signature 4, 300 longs 1200, string count 4, payload 5000, double 10.
        EXPECT_EQ(out.GetSize(), 4 + 1200 + 4 + 5000 + 10); // includes bytes not yet written back
        EXPECT_FALSE(fs::exists(path));                     // nothing is in place before the stream is closed
        EXPECT_TRUE(out.Close());
    }
    EXPECT_EQ(fs::file_size(path), 4u + 1200 + 4 + 5000 + 10);

    TFStream in(path, std::ios::in | std::ios::binary, 100);
    ASSERT_TRUE(in.IsOpen());
    ReadSignature(in, "TRec");
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(static_cast<int>(ReadLongValue(in)), i * 1001);
    std::string text;
    ReadString(in, text);
    EXPECT_EQ(Bytes(text.begin(), text.end()), payload);
    double value;
    ReadDouble(in, value);
    EXPECT_EQ(value, 0.1);
    EXPECT_TRUE(in.Eof());
    // Trying to read at the end gives false but does not mark the stream as failed, so callers can
    // tell the end of a file from a read error.
    unsigned char byte;
    EXPECT_FALSE(in.GetByte(byte));
    EXPECT_FALSE(in.Failed());

    // Random access: positions inside and outside the buffered data.
    in.SetPosition(1204 + 4 + 511);
    ASSERT_TRUE(in.GetByte(byte));
    EXPECT_EQ(byte, payload[511]);
    // Position 4 is just behind the signature, where the first long, 0 * 1001, is stored.
    in.SetPosition(4);
    EXPECT_EQ(ReadLongValue(in), 0u);
    in.SeekToEnd();
    EXPECT_TRUE(in.Eof());
}

TEST_F(FileStreamTest, AWrittenStreamThatIsNeverClosedPutsNothingInPlace)
{
    // Only Close can tell whether the new file reached the disk, so a stream dropped without it
    // leaves the previous file as it was.
    const std::string path = tmp.file("kept.bin");
    WriteFileBytes(path, Pattern(10));
    {
        TFStream out(path, std::ios::out | std::ios::binary);
        // The temporary vector lives until the end of this statement, so its data stays valid
        // during the call.
        out.PutBytes(Pattern(20).data(), 20);
    }
    EXPECT_EQ(ReadFileBytes(path), Pattern(10));
    // One entry means that only the old file is there and the unfinished one has been removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

TEST_F(FileStreamTest, OverwritesInTheMiddleAcrossBuffers)
{
    const std::string path = tmp.file("patch.bin");
    const Bytes original = Pattern(3000);
    WriteFileBytes(path, original);
    // Reading mode never writes; a writing stream starts a new file.
    TFStream out(path, std::ios::out | std::ios::binary, 512);
    // The new file starts empty, so the original content has to be written again before it can be
    // patched.
    out.PutBytes(original.data(), 3000);
    // The patch covers bytes 1000 to 1699 and so crosses the multiples of 512 at 1024 and 1536.
    out.SetPosition(1000);
    for (int i = 0; i < 700; ++i)
        out.PutByte(0xEE);
    // A writing stream can also be read. Going back here, with patched bytes perhaps still in the
    // buffer, must lose neither them nor the older data.
    out.SetPosition(100);
    unsigned char byte;
    ASSERT_TRUE(out.GetByte(byte));
    EXPECT_EQ(byte, original[100]);
    // The result can be compared only after Close, which puts the new content under the path.
    ASSERT_TRUE(out.Close());
    Bytes expected = original;
    std::fill(expected.begin() + 1000, expected.begin() + 1700, 0xEE);
    EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST_F(WholeFileTest, SaveAndLoadWholeFiles)
{
    const std::string path = tmp.file("blob.dat");
    TBlob blob;
    blob.Data = Pattern(100000);
    // Starts non-empty to show that a successful save clears the text of an earlier error.
    std::string error = "old";
    ASSERT_TRUE(SaveSerialToFile(path, blob, error));
    EXPECT_EQ(error, "");
    TBlob back;
    ASSERT_TRUE(LoadSerialFromFile(path, back, error));
    EXPECT_EQ(back.Data, blob.Data);
    EXPECT_EQ(fs::directory_iterator(tmp.path())->path().filename(), "blob.dat"); // no leftovers
}

TEST_F(WholeFileTest, ErrorTexts)
{
    TBlob blob;
    std::string error;
    // The parent folders are missing too, so saving fails with ENOENT instead of creating them.
    const std::string missing = tmp.file("no/such/folder/x.dat");
    EXPECT_FALSE(SaveSerialToFile(missing, blob, error));
    EXPECT_EQ(error, "Cannot open file <" + missing + "> for writing.\n" + std::strerror(ENOENT));
    EXPECT_FALSE(LoadSerialFromFile(missing, blob, error));
    EXPECT_EQ(error, "File does not exist <" + missing + ">");
    // A folder or a pipe is not opened as a file (a pipe without a writer would hold the reader).
    EXPECT_FALSE(LoadSerialFromFile(tmp.path().string(), blob, error));
    EXPECT_EQ(error, "This is a folder, not a file <" + tmp.path().string() + ">");
    {
        zarn::test::TFifoGuard pipe(tmp.file("pipe.dat"));
        EXPECT_FALSE(LoadSerialFromFile(pipe.Path(), blob, error));
        EXPECT_EQ(error,
                  "This is not a regular file (a pipe, device or socket); it is not opened <" + pipe.Path() + ">");
        // A stream opened directly must refuse the pipe as well, and GetOpenCheck gives the reason
        // that the helper above turned into text.
        TFStream stream(pipe.Path(), std::ios::in | std::ios::binary);
        EXPECT_FALSE(stream.IsOpen());
        EXPECT_EQ(stream.GetOpenCheck(), TFileCheck::NotRegular);
        EXPECT_FALSE(pipe.Blocked());
    }
    // Neither is a folder, nor a file the user made read-only, a file that opens for writing.
    fs::create_directory(tmp.file("folder.dat"));
    EXPECT_FALSE(SaveSerialToFile(tmp.file("folder.dat"), blob, error));
    EXPECT_EQ(error, "Cannot open file <" + tmp.file("folder.dat") + "> for writing.\n" + std::strerror(EISDIR));
    EXPECT_TRUE(fs::is_directory(tmp.file("folder.dat")));
    if (geteuid() != 0) { // root may write any file
        const std::string readOnly = tmp.file("read-only.dat");
        WriteFileBytes(readOnly, {'k', 'e', 'e', 'p'});
        // The owner may still read the file, so its content can be compared after the refused
        // save.
        fs::permissions(readOnly, fs::perms::owner_read);
        EXPECT_FALSE(SaveSerialToFile(readOnly, blob, error));
        EXPECT_EQ(error, "Cannot open file <" + readOnly + "> for writing.\n" + std::strerror(EACCES));
        EXPECT_EQ(ReadFileBytes(readOnly), (Bytes{'k', 'e', 'e', 'p'}));
    }

    const std::string truncated = tmp.file("truncated.dat");
    // The count says nine bytes and one follows. The load helper adds the path to the text of the
    // stream's exception.
    WriteFileBytes(truncated, {0, 0, 0, 9, 'a'});
    EXPECT_FALSE(LoadSerialFromFile(truncated, blob, error));
    EXPECT_EQ(error, "Can't read byte from stream. <" + truncated + ">");
}

TEST_F(WholeFileTest, AFailedSaveLeavesThePreviousFileIntact)
{
    const std::string path = tmp.file("settings.dat");
    const Bytes previous{'o', 'l', 'd'};
    WriteFileBytes(path, previous);
    std::string error;

    TBlob failing;
    failing.Data = Pattern(200000);
    failing.FailAfterWriting = true;
    EXPECT_FALSE(SaveSerialToFile(path, failing, error));
    // The text of a std::exception is passed on with the path added.
    EXPECT_EQ(error, "Broken record <" + path + ">");
    EXPECT_EQ(ReadFileBytes(path), previous);

    // A foreign exception passes to the caller and still leaves the file alone.
    struct TForeign : TSerial {
        void WriteBinary(TBaseStream& stream) const override
        {
            WriteString(stream, std::string(100000, 'x'));
            throw 42;
        }
        void ReadBinary(TBaseStream&) override {}
    } foreign;
    // An int is not derived from std::exception, so it has no text to report and goes through to
    // the caller; the unfinished file has to be cleaned up on this way out too.
    EXPECT_THROW(SaveSerialToFile(path, foreign, error), int);
    EXPECT_EQ(ReadFileBytes(path), previous);

    // A write that the system refuses (here: a file size limit) is reported, never taken as success.
    TBlob big;
    big.Data = Pattern(300000);
    // Declared outside the limit's scope so that the result is checked after the limit has ended
    // and neither the test's output nor the reads below fall under it. It starts as true, so the
    // check passes only if the save really returned false.
    bool saved300k = true;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Active());
        saved300k = SaveSerialToFile(path, big, error);
    }
    EXPECT_FALSE(saved300k);
    EXPECT_EQ(error, "Writing file <" + path + "> is failed.\n" + std::strerror(EFBIG));
    EXPECT_EQ(ReadFileBytes(path), previous);

    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(tmp.path()))
        ++files;
    // Counted after three kinds of failure: a standard exception, a foreign one and a refused
    // write.
    EXPECT_EQ(files, 1); // no temporary file is left behind
}

TEST(ObjectTable, EntriesKeepTheirObjectsAliveUntilTheStreamEnds)
{
    auto object = TPtr<TBlob>::New();
    auto other = TPtr<TBlob>::New();
    {
        Bytes bytes;
        TMemStream stream(bytes);
        // Entries are numbered from 0 in the order they are added, and FindObject returns that
        // number, or -1 for an object it does not hold.
        stream.AddObjectRef(object, "TPtr<TBlob>");
        stream.AddObjectRef(other, "TPtr<Other>");
        EXPECT_EQ(stream.GetObjectCount(), 2);
        EXPECT_EQ(stream.FindObject(other.Get()), 1);
        EXPECT_EQ(stream.FindObject(nullptr), -1);
        EXPECT_EQ(stream.GetObjectRef(0).Signature, "TPtr<TBlob>");
        // One reference is the local pointer's, the other the table's. The table's reference goes
        // with the stream, which brings the count back to 1 below.
        EXPECT_EQ(object.UseCount(), 2);
    }
    EXPECT_EQ(object.UseCount(), 1);
}
