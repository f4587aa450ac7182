/*
 * Checks HSpectralMatrix by sending it through its binary and XML forms and by feeding it
 * hand-built input. The helpers build that input: XML text with chosen attributes, and legacy
 * records of versions 0 and 1, while the version 3 matrix form is written inside its tests. A
 * frame holds NoteCount times Resolution 16-bit levels, and -32768 marks a level that was not
 * given. Refused input has to raise an exact message and leave the matrix's levels as they were,
 * which is why the damage tests start from a filled Sample.
 */
#include "model/SpectralMatrix.h"

#include "foundation/Base64.h"
#include "foundation/Streams.h"

#include "tests/support/SerialRoundTrip.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

using zarn::test::ReadRecord;
using zarn::test::RuntimeErrorText;
using zarn::test::WriteRecord;

// The formula runs from -32767 at the first level to no more than -24376, so no level equals the
// fill value -32768 and a lost one would show. The two levels set by hand add the largest possible
// value and a -1.
HSpectralMatrix Sample()
{
    HSpectralMatrix m;
    m.Resize(0, 84, 256.123456789, 3, 1);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 84; ++j)
            m.Bars[i][j] = int16_t((i * 1000 + j * 77) % 65536 - 32768 + 1);
    m.Bars[1][5] = 32767;
    m.Bars[2][83] = -1;
    return m;
}

// Packs levels the way the Content attribute holds them, two bytes each, so that a test can state
// its frames as numbers.
std::string Levels(const std::vector<int16_t>& values)
{
    Hbase64IOStream data;
    for (int16_t v : values)
        data.WriteShort(v);
    return data.EncodeToString(0);
}

// An "hfguess" element with the given sizes and frames ("-" for a Bar without Content).
std::string MatrixXml(int noteCount, int barCount, const std::vector<std::string>& bars, bool withBars = true)
{
    std::string xml = "<hfguess Version=\"1\" StartNote=\"0\" NoteCount=\"" + std::to_string(noteCount) +
        "\" BarLength=\"100.5\" BarCount=\"" + std::to_string(barCount) + "\" Resolution=\"1\">";
    // Without withBars the whole Bars element is left out, the case refused with "Bar data not
    // found."
    if (withBars) {
        xml += "<Bars>";
        for (const std::string& b : bars)
            xml += b == "-" ? "<Bar/>" : "<Bar Content=\"" + b + "\"/>";
        xml += "</Bars>";
    }
    return xml + "</hfguess>";
}

// An "hfguess" element of 84 bands and one empty frame with the given first band and frame length.
std::string MatrixXml(const std::string& startNote, const std::string& barLength)
{
    // Both values are passed as text so that a case can hold 1e308 or an out-of-range band exactly
    // as a file would spell it.
    return "<hfguess Version=\"1\" StartNote=\"" + startNote + "\" NoteCount=\"84\" BarLength=\"" + barLength +
        "\" BarCount=\"1\" Resolution=\"1\"><Bars><Bar/></Bars></hfguess>";
}

// Legacy record written field by field.
TByteVector LegacyRecord(int32_t version, int32_t rate, int16_t firstBand, int16_t valuesPerFrame, double frameLength,
                         int32_t frameCount, bool withValues = true)
{
    TByteVector bytes;
    TMemStream s(bytes);
    WriteSignature(s, "hfguess");
    WriteLong(s, version);
    WriteLong(s, 7);
    WriteLong(s, rate);
    WriteShort(s, firstBand);
    WriteShort(s, valuesPerFrame);
    WriteDouble(s, frameLength);
    WriteLong(s, frameCount);
    // Value i of frame f is 100 * f + i + 1, so frame 1 starts with 101 and each expected level
    // can be traced to its source. Without the values the header promises frames that the record
    // does not hold.
    if (withValues)
        for (int f = 0; f < frameCount; ++f)
            for (int i = 0; i < valuesPerFrame; ++i)
                WriteShort(s, 100 * f + i + 1);
    return bytes;
}

} // namespace

TEST(SpectralMatrix, ResizeSetBarCountAndMaxLevel)
{
    HSpectralMatrix m;
    // With no levels to look at, the maximum is the lowest 16-bit value.
    EXPECT_EQ(m.UpdateMaxLevel(), -32768);
    m.Resize(2, 96, 512, 2, 2);
    ASSERT_EQ(m.Bars.size(), 2u);
    // 96 notes at resolution 2 give 192 levels per frame, all at the fill value after Resize.
    EXPECT_EQ(m.Bars[0].size(), 192u);
    EXPECT_EQ(m.Bars[1][191], -32768);
    m.Bars[0][0] = 10;
    m.Bars[1][95] = 20;
    m.Bars[1][96] = 30000; // beyond the first NoteCount levels: not counted
    EXPECT_EQ(m.UpdateMaxLevel(), 20);
    // Growing keeps the frames already there and gives the new ones the full width of 192 levels.
    m.SetBarCount(4);
    EXPECT_EQ(m.BarCount, 4);
    EXPECT_EQ(m.Bars[0][0], 10);
    EXPECT_EQ(m.Bars[3].size(), 192u);
    m.SetBarCount(1);
    EXPECT_EQ(m.Bars.size(), 1u);
    // The frame with the 20 is gone, so the maximum has to be found anew and drops to 10.
    EXPECT_EQ(m.UpdateMaxLevel(), 10);
    // A negative count is taken as 0.
    m.SetBarCount(-3);
    EXPECT_EQ(m.BarCount, 0);
    EXPECT_EQ(m.UpdateMaxLevel(), -32768);
}

TEST(SpectralMatrix, BinaryRoundTrip)
{
    const HSpectralMatrix m = Sample();
    const TByteVector bytes = WriteRecord(m);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "bXML");
    HSpectralMatrix back;
    ReadRecord(back, bytes);
    EXPECT_EQ(back.StartNote, 0);
    EXPECT_EQ(back.NoteCount, 84);
    EXPECT_EQ(back.BarCount, 3);
    EXPECT_EQ(back.Resolution, 1);
    // The frame length is kept to six decimals, so 256.123456789 comes back as 256.123457.
    EXPECT_DOUBLE_EQ(back.BarLength, 256.123457);
    EXPECT_EQ(back.Bars, m.Bars);
    // UpdateMaxLevel is not called here: reading itself has to bring the maximum up to date.
    EXPECT_EQ(back.GetMaxLevel(), 32767);

    // The empty matrix survives too.
    HSpectralMatrix empty, emptyBack;
    // The target starts with four frames, so anything the read failed to reset would be seen.
    emptyBack.Resize(1, 2, 3, 4, 1);
    ReadRecord(emptyBack, WriteRecord(empty));
    EXPECT_EQ(emptyBack.BarCount, 0);
    EXPECT_EQ(emptyBack.NoteCount, 0);
    EXPECT_TRUE(emptyBack.Bars.empty());
}

TEST(SpectralMatrix, XmlForm)
{
    const HSpectralMatrix m = Sample();
    TiXmlDocument doc;
    doc.Parse(m.GetXMLString().c_str());
    const TiXmlElement* root = doc.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "hfguess");
    std::vector<std::string> names;
    for (const TiXmlAttribute* a = root->FirstAttribute(); a; a = a->Next())
        names.push_back(a->Name());
    // The order of the attributes is checked too, not just their presence.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Version", "StartNote", "NoteCount", "BarLength", "BarCount", "Resolution",
                                        "DefFreq", "Midnote"}));
    EXPECT_STREQ(root->Attribute("BarLength"), "256.123457");
    EXPECT_STREQ(root->Attribute("DefFreq"), "22050");
    EXPECT_STREQ(root->Attribute("Midnote"), "24");
    const TiXmlElement* bar = root->FirstChildElement("Bars")->FirstChildElement("Bar");
    ASSERT_NE(bar, nullptr);
    // 84 levels of two bytes are 168 bytes, and Base64 turns each 3 bytes into 4 characters: 168 /
    // 3 * 4 = 224, with no padding.
    EXPECT_EQ(std::string(bar->Attribute("Content")).size(), 224u);
    EXPECT_EQ(std::string(bar->Attribute("Content")), Levels(m.Bars[0]));
}

TEST(SpectralMatrix, XmlReading)
{
    // Fewer "Bar" children than frames (the count is a limit: only the frames present are made),
    // a "Bar" without content, and short content.
    HSpectralMatrix m;
    // Three notes per frame and a limit of four frames: the first Bar brings one level too many,
    // which is dropped, and the second brings none, so its frame gets the fill value.
    m.FromXMLString(MatrixXml(3, 4, {Levels({1, 2, 3, 4}), "-", "AQIDBAU="}));
    ASSERT_EQ(m.Bars.size(), 3u);
    EXPECT_EQ(m.BarCount, 3);
    EXPECT_EQ(m.Bars[0], (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(m.Bars[1], (std::vector<int16_t>{-32768, -32768, -32768}));
    // The low byte comes first in each level.
    EXPECT_EQ(m.Bars[2], (std::vector<int16_t>{0x0201, 0x0403, 0x0005})); // the odd byte is a low byte
    EXPECT_EQ(m.GetMaxLevel(), 0x0403);
    EXPECT_DOUBLE_EQ(m.BarLength, 100.5);

    // A text claiming a million frames of 64 levels holds one: one frame is made, not 128 MiB.
    m.FromXMLString(MatrixXml(64, HSpectralMatrix::MaxBarCount, {Levels({5})}));
    ASSERT_EQ(m.Bars.size(), 1u);
    EXPECT_EQ(m.Bars[0][0], 5);

    // Extra "Bar" children beyond BarCount are ignored.
    m.FromXMLString(MatrixXml(1, 1, {Levels({7}), Levels({9})}));
    ASSERT_EQ(m.Bars.size(), 1u);
    EXPECT_EQ(m.Bars[0][0], 7);
}

TEST(SpectralMatrix, DamagedXmlIsRefusedAndChangesNothing)
{
    // Some cases break a limit only in combination: 256 bands and MaxBarCount frames are each
    // allowed, but not together. Likewise 84 bands may start at 172, where they end at 256, but
    // not at 173. A missing StartNote is refused like a wrong one, and a frame length of 0.5 is
    // too short while 1 is accepted elsewhere.
    const struct {
        std::string xml;
        std::string error;
    } cases[] = {
        {MatrixXml(84, 2, {}, false), "Bar data not found."},
        {"<other Version=\"1\"/>", "Invalid data format"},
        {MatrixXml(84, -1, {}), "Missing or incorrect data in saved file."},
        {MatrixXml(100000, 1, {}), "Missing or incorrect data in saved file."},
        {MatrixXml(256, HSpectralMatrix::MaxBarCount, {}), "Missing or incorrect data in saved file."},
        {MatrixXml(84, HSpectralMatrix::MaxBarCount + 1, {}), "Missing or incorrect data in saved file."},
        {"<hfguess Version=\"1\" StartNote=\"0\" NoteCount=\"84\" BarLength=\"nan\" BarCount=\"1\" "
         "Resolution=\"1\"><Bars/></hfguess>",
         "Missing or incorrect data in saved file."},
        {"<hfguess Version=\"1\" NoteCount=\"84\" BarLength=\"1\" BarCount=\"1\" Resolution=\"1\"><Bars/></hfguess>",
         "Missing or incorrect data in saved file."},
        // Bands that are no keys, frames longer than any analysis makes (or infinite).
        {MatrixXml("2147483647", "256"), "Missing or incorrect data in saved file."},
        {MatrixXml("-2147483648", "256"), "Missing or incorrect data in saved file."},
        {MatrixXml("1000000000", "256"), "Missing or incorrect data in saved file."},
        {MatrixXml("-1", "256"), "Missing or incorrect data in saved file."},
        {MatrixXml("173", "256"), "Missing or incorrect data in saved file."},
        {MatrixXml("0", "1e308"), "Missing or incorrect data in saved file."},
        {MatrixXml("0", "1e20"), "Missing or incorrect data in saved file."},
        {MatrixXml("0", "220500.5"), "Missing or incorrect data in saved file."},
        {MatrixXml("0", "-1"), "Missing or incorrect data in saved file."},
        {MatrixXml("0", "1e-300"), "Missing or incorrect data in saved file."},
        {MatrixXml("0", "0.5"), "Missing or incorrect data in saved file."},
    };
    for (const auto& c : cases) {
        HSpectralMatrix m = Sample();
        EXPECT_EQ(RuntimeErrorText([&] { m.FromXMLString(c.xml); }, ""), c.error) << c.xml;
        // The levels and NoteCount must still be those of Sample, so the reader has to finish its
        // checks before it changes the matrix.
        EXPECT_EQ(m.Bars, Sample().Bars);
        EXPECT_EQ(m.NoteCount, 84);
    }
}

TEST(SpectralMatrix, EveryMatrixTheAnalysesWriteReadsBack)
{
    // The analyses' frame steps (7 ms, 10 ms and 200 ms), the empty matrix of a document without a
    // spectrum, and the edges of the bounds.
    const struct {
        int startNote, noteCount;
        // At 22050 samples per second, 7 ms are 154.35 samples, 10 ms are 220.5 and 200 ms are
        // 4410. The last three cases sit on the bounds: the longest frame, the highest first band
        // for 84 bands (172 + 84 = 256), and 256 bands with a frame of one sample.
        double barLength;
    } cases[] = {{0, 84, 154.35}, {0, 96, 220.5}, {0, 98, 4410}, {0, 0, 0},
                 {0, 84, HSpectralMatrix::MaxBarLength}, {172, 84, 256}, {0, 256, 1}};
    for (const auto& c : cases) {
        HSpectralMatrix written;
        written.Resize(c.startNote, c.noteCount, c.barLength, 2, 1);
        HSpectralMatrix m;
        m.FromXMLString(written.GetXMLString());
        EXPECT_EQ(m.StartNote, c.startNote);
        EXPECT_EQ(m.NoteCount, c.noteCount);
        // The tolerance allows for the length being saved as text with six decimals.
        EXPECT_NEAR(m.BarLength, c.barLength, 1e-6);
        // The case without bands keeps its two frames as well, though they hold no levels.
        EXPECT_EQ(m.BarCount, 2);
    }
}

TEST(SpectralMatrix, LegacyRecords)
{
    // First band 36 and 60 values per frame fill bands 12..71; the rate rescales the frame length.
    HSpectralMatrix m;
    // A legacy band number is 24 above the matrix band, so 36 becomes 12 and 60 values reach band
    // 71. The length is converted to a rate of 22050: 512 * 22050 / 44100 = 256.
    ReadRecord(m, LegacyRecord(1, 44100, 36, 60, 512, 2));
    EXPECT_EQ(m.StartNote, 0);
    EXPECT_EQ(m.NoteCount, 84);
    EXPECT_EQ(m.Resolution, 1);
    EXPECT_EQ(m.BarCount, 2);
    EXPECT_DOUBLE_EQ(m.BarLength, 256);
    ASSERT_EQ(m.Bars.size(), 2u);
    for (int band = 0; band < 84; ++band) {
        // Bands that the record does not cover become 0 here, not the fill value -32768. In frame
        // 1, band 12 holds 101 and band 71 holds 160, the maximum checked below.
        const int16_t expected = band >= 12 && band <= 71 ? int16_t(100 + band - 12 + 1) : 0;
        EXPECT_EQ(m.Bars[1][band], expected) << band;
    }
    EXPECT_EQ(m.GetMaxLevel(), 160);

    // A first band below 24 drops the values below band 0.
    ReadRecord(m, LegacyRecord(1, 22050, 20, 10, 100, 1));
    // Value i lands in band 20 - 24 + i, so the first four are dropped. Band 0 gets i = 4 with
    // value 5, band 5 gets i = 9 with value 10, and band 6 is left at 0.
    EXPECT_EQ(m.Bars[0][0], 5);
    EXPECT_EQ(m.Bars[0][5], 10);
    EXPECT_EQ(m.Bars[0][6], 0);

    // Version 0 carries a "TSelSpec" block, read and dropped.
    TByteVector v0 = LegacyRecord(0, 22050, 24, 84, 300, 1);
    {
        TMemStream s(v0);
        // A new stream starts at the beginning, so without this the block would overwrite the
        // record's header.
        s.SeekToEnd();
        WriteSignature(s, "TSelSpec");
        WriteVersion(s, 0);
        WriteLong(s, 22050);
        WriteDouble(s, 1.5);
        WriteLong(s, 2);
        // The long written just before is the number of these entries; a reader has to step over
        // both to end at the right place.
        for (int i = 0; i < 2; ++i) {
            WriteLong(s, i);
            WriteByte(s, 1);
            WriteShort(s, 3);
        }
        WriteLong(s, 0x12345678); // whatever follows the record stays unread
    }
    {
        TMemStream s(v0);
        // ReadBinary is called directly because the stream's position is needed afterwards; the
        // last four bytes are the long added above.
        m.ReadBinary(s);
        EXPECT_EQ(s.GetPosition(), s.GetSize() - 4);
        EXPECT_EQ(m.Bars[0][83], 84);
    }

    // The legacy writer gives a record that reads back band for band.
    hfguess old;
    old.FrameLength = 441;
    old.Frames.resize(2);
    old.Frames[1].Levels[40] = -500;
    // The length 441 comes back unscaled and level 40 stays in band 40, so the rate and first band
    // that the legacy writer stores have to match those of the matrix.
    ReadRecord(m, WriteRecord(old));
    EXPECT_EQ(m.BarCount, 2);
    EXPECT_DOUBLE_EQ(m.BarLength, 441);
    EXPECT_EQ(m.Bars[1][40], -500);
}

TEST(SpectralMatrix, OldMatrixForm)
{
    TByteVector bytes;
    {
        TMemStream s(bytes);
        WriteSignature(s, "hfguess");
        WriteLong(s, 3);
        WriteLong(s, 0); // StartNote
        WriteLong(s, 2); // NoteCount
        WriteDouble(s, 128.25);
        WriteLong(s, 3); // BarCount
        WriteLong(s, 2); // Resolution
        // Two more longs stand between the sizes and the levels; a reader that did not step over
        // them would shift the levels.
        WriteLong(s, 11);
        WriteLong(s, 12);
        // Three frames of two notes make six stored levels, -3 to 2, although resolution 2 gives
        // each frame four.
        for (int i = 0; i < 6; ++i)
            WriteShort(s, i - 3);
    }
    HSpectralMatrix m;
    ReadRecord(m, bytes);
    EXPECT_EQ(m.NoteCount, 2);
    EXPECT_EQ(m.Resolution, 2);
    EXPECT_DOUBLE_EQ(m.BarLength, 128.25);
    ASSERT_EQ(m.Bars.size(), 3u);
    // The last frame gets the levels for i = 4 and 5, which are 1 and 2; its other half is not in
    // the record and keeps the fill value.
    EXPECT_EQ(m.Bars[2], (std::vector<int16_t>{1, 2, -32768, -32768}));
    EXPECT_EQ(m.GetMaxLevel(), 2);
}

TEST(SpectralMatrix, DamagedBinaryRecordsAreRefused)
{
    // Writes the header of the version 3 form with no levels after it. A header that passes the
    // checks therefore fails for want of bytes, as in the "levels missing" case, while a bad one
    // must be refused before that.
    auto v3 = [](int32_t noteCount, int32_t barCount, int32_t resolution, int32_t startNote = 0,
                 double barLength = 1) {
        TByteVector bytes;
        TMemStream s(bytes);
        WriteSignature(s, "hfguess");
        WriteLong(s, 3);
        WriteLong(s, startNote);
        WriteLong(s, noteCount);
        WriteDouble(s, barLength);
        WriteLong(s, barCount);
        WriteLong(s, resolution);
        WriteLong(s, 0);
        WriteLong(s, 0);
        return bytes;
    };
    TByteVector badSelSpec = LegacyRecord(0, 22050, 24, 1, 300, 1);
    {
        TMemStream s(badSelSpec);
        s.SeekToEnd();
        WriteSignature(s, "TSelSpec");
        // Version 0 is the one the reader accepts for this block, so the record can end right
        // after the version.
        WriteVersion(s, 1);
    }
    TByteVector wrongSignature = {'x', 'X', 'M', 'L'};
    // Three cases hinge on arithmetic. The frame of 86400 at rate 1 grows to 86400 * 22050 =
    // 1905120000 samples once converted. The huge matrix asks for 256 * 2^20 * 16 = 2^32 levels, a
    // product that would wrap to 0 in 32 bits. The 100000 frames of "frames missing" pass the size
    // checks, and the read fails only when the values run out.
    const struct {
        const char* name;
        TByteVector bytes;
        std::string error;
    } cases[] = {
        {"rate 0", LegacyRecord(1, 0, 24, 84, 512, 1), "Invalid data format"},
        {"negative rate", LegacyRecord(1, -44100, 24, 84, 512, 1), "Invalid data format"},
        {"negative first band", LegacyRecord(1, 22050, -1, 84, 512, 1), "Invalid data format"},
        {"no values per frame", LegacyRecord(1, 22050, 24, 0, 512, 1), "Invalid data format"},
        {"frame length 0", LegacyRecord(1, 22050, 24, 84, 0, 1), "Invalid data format"},
        {"frames of a day", LegacyRecord(1, 1, 24, 84, 86400, 1), "Invalid data format"},
        {"frame length NaN", LegacyRecord(1, 22050, 24, 84, std::nan(""), 1), "Invalid data format"},
        {"negative frame count", LegacyRecord(1, 22050, 24, 84, 512, -1), "Invalid data format"},
        {"huge frame count", LegacyRecord(1, 22050, 24, 84, 512, 2000000000, false), "Invalid data format"},
        {"frames missing", LegacyRecord(1, 22050, 24, 84, 512, 100000, false), "Can't read byte from stream."},
        {"newer TSelSpec", badSelSpec, "Unknown data format version"},
        {"huge matrix", v3(256, 1 << 20, 16), "Invalid data format"},
        {"negative note count", v3(-1, 1, 1), "Invalid data format"},
        {"bands without resolution", v3(2, 1, 0), "Invalid data format"},
        {"first band beyond the keys", v3(84, 1, 1, 2147483647), "Invalid data format"},
        {"negative first band of a matrix", v3(84, 1, 1, -2147483647 - 1), "Invalid data format"},
        {"endless frames", v3(84, 1, 1, 0, 1e308), "Invalid data format"},
        {"frames of NaN samples", v3(84, 1, 1, 0, std::nan("")), "Invalid data format"},
        {"levels missing", v3(84, 100000, 1), "Can't read byte from stream."},
        {"other signature", wrongSignature, "Unknown data format signature"},
    };
    for (const auto& c : cases) {
        HSpectralMatrix m = Sample();
        EXPECT_EQ(RuntimeErrorText([&] { ReadRecord(m, c.bytes); }, ""), c.error) << c.name;
        // Also holds for records that fail halfway through their values, so levels must not go
        // straight into the matrix.
        EXPECT_EQ(m.Bars, Sample().Bars) << c.name;
    }
}
