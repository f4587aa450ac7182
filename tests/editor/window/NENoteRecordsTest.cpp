// The stored forms of the note attributes, the property flags and the note filter's settings.
#include "editor/window/NENoteRecords.h"
#include "foundation/Streams.h"
#include "tests/support/SerialRoundTrip.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using zarn::test::ReadRecord;
using zarn::test::RuntimeErrorText;
using zarn::test::WriteRecord;

namespace {

// The text expected when a field's value is out of range or not a number. A wrong element name,
// version or signature and a short stream each have their own text, so the tables below also show
// which check refused the record.
const std::string Incorrect = "Missing or incorrect data in saved file.";

// Apart from Duration, each value differs from the defaults of a fresh record, so a field that is
// not carried over shows up in a comparison. Duration 0.2 and Time 1.5 have fractions on purpose:
// the binary form must keep them, the XML form cuts them off.
NENoteAttributes SomeAttributes()
{
    NENoteAttributes a;
    a.Velocity = 77, a.Duration = 0.2, a.Patch = 12, a.Track = 3, a.Channel = 10, a.Time = 1.5, a.Key = 60;
    return a;
}

// Times here are whole numbers, so the truncation in the XML form loses nothing and one fixture
// serves both forms. The key flag is set in both sets and the duration flag in InFilter alone,
// which makes swapped flag sets visible.
TNEFilterSettingsRecord SomeFilter()
{
    TNEFilterSettingsRecord f;
    f.Mode = 2;
    f.FocusOnSelection = true;
    f.FromValues.Time = 1102, f.ToValues.Time = 4410;
    f.FromValues.Duration = 1102, f.ToValues.Duration = 4410;
    f.FromValues.Key = 57, f.ToValues.Key = 72;
    f.FromValues.Patch = f.ToValues.Patch = 40;
    f.InFilter.IsDurationValid = f.InFilter.IsKeyValid = true;
    f.IsNegative.IsKeyValid = true;
    return f;
}

// The old filter record: "ZARN Note Filter Settings", a version, Mode, focus, two attribute
// records and two flag sets.
TByteVector OldFilterRecord(uint32_t version, int32_t mode, const NENoteFilterSettings& f)
{
    // Built by hand, field by field, because WriteRecord gives a different form; the order of the
    // writes below is the layout itself and must not change.
    TByteVector bytes;
    TMemStream out(bytes);
    WriteSignature(out, "ZARN Note Filter Settings");
    WriteVersion(out, version);
    WriteLong(out, mode);
    // 7 instead of 1 makes sure that a reader takes any nonzero byte as true.
    WriteByte(out, f.FocusOnSelection ? 7 : 0);
    WriteNoteAttributesBinary(out, f.FromValues);
    WriteNoteAttributesBinary(out, f.ToValues);
    WritePropertyFlagsBinary(out, f.InFilter);
    WritePropertyFlagsBinary(out, f.IsNegative);
    return bytes;
}

TEST(NoteAttributes, DefaultsAndBinaryRoundTripAreExact)
{
    const TNENoteAttributesRecord fresh;
    EXPECT_EQ(fresh.Velocity, 100);
    EXPECT_EQ(fresh.Duration, 0.2);
    EXPECT_EQ(fresh.Patch, 0);
    EXPECT_EQ(fresh.Track, 1);
    EXPECT_EQ(fresh.Channel, 1);
    EXPECT_EQ(fresh.Time, 0.0);
    EXPECT_EQ(fresh.Key, 48);

    const TNENoteAttributesRecord written(SomeAttributes());
    const TByteVector bytes = WriteRecord(written);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "NENoteAttributes");
    // 16 signature characters without a length or terminator, 4 version bytes, five 4-byte
    // integers and two 10-byte times: 60 bytes in all.
    EXPECT_EQ(bytes.size(), 16u + 4 + 4 * 5 + 10 * 2);
    TNENoteAttributesRecord read;
    ReadRecord(read, bytes);
    EXPECT_TRUE(IsSameRecord(read, written)); // 0.2 and 1.5 exactly
}

TEST(NoteAttributes, XMLWritesTimesAsTruncatedIntegers)
{
    const TNENoteAttributesRecord written(SomeAttributes());
    TNENoteAttributesRecord read;
    read.FromXMLString(written.GetXMLString());
    NENoteAttributes expected = SomeAttributes();
    // 0.2 becomes 0 and 1.5 becomes 1, cut off and not rounded.
    expected.Duration = 0, expected.Time = 1;
    EXPECT_TRUE(IsSameRecord(read, expected));
    // Looking at the text itself shows that the fraction is lost in writing; the reader accepts
    // fractions, as the 12.75 below shows.
    EXPECT_NE(written.GetXMLString().find("Duration=\"0\""), std::string::npos);

    // Only the attributes present change; real numbers are read as such.
    read = TNENoteAttributesRecord(SomeAttributes());
    read.FromXMLString("<NENoteAttributes Velocity=\"5\" Time=\"12.75\"/>");
    expected = SomeAttributes();
    expected.Velocity = 5, expected.Time = 12.75;
    EXPECT_TRUE(IsSameRecord(read, expected));

    // A time beyond the 32-bit range is written at the range's end, and reads back.
    TNENoteAttributesRecord far(SomeAttributes());
    // 3e11 is far above 2147483647. The writer has to cap it, since the reader refuses 2147483648
    // and would otherwise reject a record written by the same class.
    far.Time = 3e11;
    read.FromXMLString(far.GetXMLString());
    EXPECT_EQ(read.Time, double(std::numeric_limits<int32_t>::max()));
}

TEST(NoteAttributes, DamagedRecordsChangeNothing)
{
    // Each refused value follows a valid Velocity of 5. A reader that stored attributes as it met
    // them would leave 5 in place of 77, so all values have to be checked before the first one is
    // stored.
    const struct {
        const char* xml;
        std::string error;
    } xmlCases[] = {
        {"<NoteAttributes Velocity=\"5\"/>", "Note Attributes data is damaged."},
        {"<NENoteAttributes Velocity=\"5\" Time=\"-1\"/>", Incorrect},
        {"<NENoteAttributes Velocity=\"5\" Duration=\"2147483648\"/>", Incorrect},
        {"<NENoteAttributes Velocity=\"5\" Key=\"high\"/>", Incorrect},
        {"<NENoteAttributes Velocity=\"5\" Time=\"1e400\"/>", Incorrect},
    };
    for (const auto& c : xmlCases) {
        TNENoteAttributesRecord record(SomeAttributes());
        EXPECT_EQ(RuntimeErrorText([&] { record.FromXMLString(c.xml); }), c.error) << c.xml;
        EXPECT_TRUE(IsSameRecord(record, SomeAttributes())) << c.xml;
    }

    // Writing does not check the range of a time, so an ordinary record can be used to produce
    // bytes that the reader must refuse.
    auto withTime = [](double time) {
        TNENoteAttributesRecord r(SomeAttributes());
        r.Time = time;
        return WriteRecord(r);
    };
    TByteVector newer = WriteRecord(TNENoteAttributesRecord(SomeAttributes()));
    // Bytes 0 to 15 are the signature and 16 to 19 the version, so this alters the version alone.
    newer[19] = 1;
    const TByteVector good = WriteRecord(TNENoteAttributesRecord(SomeAttributes()));
    const struct {
        TByteVector bytes;
        std::string error;
    } binaryCases[] = {
        {newer, "Unknown data format version"},
        {TByteVector(good.begin(), good.end() - 1), "Can't read byte from stream."},
        {withTime(-0.5), Incorrect},
        {withTime(2147483648.0), Incorrect},
        {withTime(std::numeric_limits<double>::infinity()), Incorrect},
    };
    for (const auto& c : binaryCases) {
        TNENoteAttributesRecord record;
        // 1 is neither the default 100 nor the 77 held in the streams, so it survives only if the
        // failed read stored no velocity.
        record.Velocity = 1;
        EXPECT_EQ(RuntimeErrorText([&] { ReadRecord(record, c.bytes); }), c.error);
        EXPECT_EQ(record.Velocity, 1);
    }
}

TEST(NoteAttributes, NewNoteAttributesMustBePlayable)
{
    // The rows sit on both sides of each limit: velocity 1 to 127, patch 0 to 127, channel 1 to
    // 16, track 1 to 128. A duration must fit 32-bit samples at 22050 per second: 97391 s gives
    // 2147471550, below 2147483647, while 97392 s is past it. NaN compares false with any limit,
    // so a plain "too large" test would let it through.
    const struct {
        void (*change)(NENoteAttributes&);
        bool accepted;
    } cases[] = {
        {[](NENoteAttributes&) {}, true},
        {[](NENoteAttributes& a) { a.Velocity = 127, a.Patch = 127, a.Channel = 16, a.Track = 128; }, true},
        {[](NENoteAttributes& a) { a.Velocity = 1, a.Channel = 1, a.Track = 1; }, true},
        {[](NENoteAttributes& a) { a.Velocity = 0; }, false},
        {[](NENoteAttributes& a) { a.Velocity = 128; }, false},
        {[](NENoteAttributes& a) { a.Patch = -1; }, false},
        {[](NENoteAttributes& a) { a.Patch = 128; }, false},
        {[](NENoteAttributes& a) { a.Channel = 0; }, false},
        {[](NENoteAttributes& a) { a.Channel = 17; }, false},
        {[](NENoteAttributes& a) { a.Track = 0; }, false},
        {[](NENoteAttributes& a) { a.Track = 129; }, false},
        {[](NENoteAttributes& a) { a.Duration = 97391; }, true},
        {[](NENoteAttributes& a) { a.Duration = 97392; }, false}, // 2147493600 samples
        {[](NENoteAttributes& a) { a.Duration = std::nan(""); }, false},
    };
    int row = 0;
    for (const auto& c : cases) {
        // Starting from the defaults, which the first row shows to be accepted, ties each refusal
        // to the one field its row changes.
        NENoteAttributes a;
        c.change(a);
        EXPECT_EQ(RuntimeErrorText([&] { CheckNewNoteAttributes(a); }, "(ok)"), c.accepted ? "(ok)" : Incorrect)
            << row++;
    }
}

TEST(PropertyFlags, BinaryAndXMLKeepEveryFlagInOrder)
{
    TNENotePropertyFlagsRecord flags;
    flags.IsTimeValid = flags.IsDurationValid = flags.IsPatchValid = true;
    const TByteVector bytes = WriteRecord(flags);
    // One byte per flag with no signature or version: time is the first, duration the fourth and
    // patch the last.
    EXPECT_EQ(bytes, (TByteVector{1, 0, 0, 1, 0, 0, 1}));
    TNENotePropertyFlagsRecord read;
    // 5 and 255 must read as true and compare equal to flags set in code, so any nonzero byte
    // counts as set.
    ReadRecord(read, TByteVector{5, 0, 0, 255, 0, 0, 1});
    EXPECT_TRUE(IsSameRecord(read, flags));

    TNENotePropertyFlagsRecord fromXML;
    // Set beforehand so that the XML has to clear it: flags that are off must be written too,
    // because an absent attribute leaves its flag as it was.
    fromXML.IsKeyValid = true;
    fromXML.FromXMLString(flags.GetXMLString());
    EXPECT_TRUE(IsSameRecord(fromXML, flags));
    fromXML.FromXMLString("<NENotePropertyFlags IsKeyValid=\"1\"/>");
    EXPECT_TRUE(fromXML.IsKeyValid);
    EXPECT_TRUE(fromXML.IsTimeValid);

    EXPECT_EQ(RuntimeErrorText([&] { fromXML.FromXMLString("<Flags/>"); }), "NENotePropertyFlags data is damaged.");
    // The first of the three zero bytes belongs to IsTimeValid, so storing flags while reading
    // would clear it before the stream runs out.
    EXPECT_EQ(RuntimeErrorText([&] { ReadRecord(fromXML, TByteVector{0, 0, 0}); }), "Can't read byte from stream.");
    EXPECT_TRUE(fromXML.IsTimeValid); // a short record changed nothing
}

TEST(NoteFilter, RoundTripsThroughBinaryAndXML)
{
    const TNEFilterSettingsRecord written = SomeFilter();
    TNEFilterSettingsRecord read;
    ReadRecord(read, WriteRecord(written));
    // The criteria come back; a loaded record keeps its own action and focus choice.
    TNEFilterSettingsRecord expected = SomeFilter();
    // A fresh record has Mode 0 and no focus, and keeps both although the source held 2 and true.
    expected.Mode = 0, expected.FocusOnSelection = false;
    EXPECT_TRUE(IsSameRecord(read, expected));
    // The mode is still written to the XML; it is the loading that passes it over.
    EXPECT_NE(written.GetXMLString().find("Mode=\"2\""), std::string::npos);
    EXPECT_EQ(read.FromValues.Duration, 1102);
    EXPECT_EQ(read.ToValues.Duration, 4410);
    EXPECT_EQ(read.FromValues.Key, 57);

    // An XML record without the flag sets leaves them alone.
    TNEFilterSettingsRecord partial = SomeFilter();
    // Velocity in FromValues is the one value given. The other attributes, ToValues, both flag
    // sets, Mode and focus must all stay as in the fixture.
    partial.FromXMLString("<NEFilterSettings Version=\"1\"><FromValues><NENoteAttributes Velocity=\"3\"/>"
                          "</FromValues></NEFilterSettings>");
    expected = SomeFilter();
    expected.FromValues.Velocity = 3;
    EXPECT_TRUE(IsSameRecord(partial, expected));
}

TEST(NoteFilter, TheOldBinaryRecordIsRead)
{
    const TNEFilterSettingsRecord source = SomeFilter();
    TNEFilterSettingsRecord read;
    // The low byte of 0x7701 is 1, hence Mode 1 below. Unlike the current form, the old record
    // does hand its mode and focus to the record that loads it.
    ReadRecord(read, OldFilterRecord(0, 0x7701, source)); // only the low byte is the mode
    TNEFilterSettingsRecord expected = SomeFilter();
    expected.Mode = 1;
    EXPECT_TRUE(IsSameRecord(read, expected));
    EXPECT_TRUE(read.FocusOnSelection);
}

TEST(NoteFilter, DamagedRecordsChangeNothing)
{
    TNEFilterSettingsRecord badTime = SomeFilter();
    // The bad time is in the second attribute set, so FromValues has already been read in full
    // when the error appears and must still not be stored.
    badTime.ToValues.Time = -5;
    const struct {
        TByteVector bytes;
        std::string error;
    } binaryCases[] = {
        {OldFilterRecord(1, 0, SomeFilter()), "Unknown data format version"},
        {OldFilterRecord(0, 3, SomeFilter()), Incorrect},
        {OldFilterRecord(0, 0, badTime), Incorrect},
        {[] {
             TByteVector b = OldFilterRecord(0, 0, SomeFilter());
             // Cuts into the last flag set, the latest point at which a read can fail.
             b.resize(b.size() - 2);
             return b;
         }(),
         "Can't read byte from stream."},
        {TByteVector{'Z', 'A', 'R', 'N', ' ', 'N', 'o', 't', 'e', ' ', 'X'}, "Unknown data format signature"},
    };
    for (const auto& c : binaryCases) {
        TNEFilterSettingsRecord record;
        EXPECT_EQ(RuntimeErrorText([&] { ReadRecord(record, c.bytes); }), c.error);
        // Compares the whole record with a fresh one, so a mode, focus or criterion stored before
        // the failure would be noticed.
        EXPECT_TRUE(IsSameRecord(record, TNEFilterSettingsRecord()));
    }

    // The Key of 1 in FromValues is valid and differs from the fixture's 57, so the row with the
    // bad ToValues time shows that neither set is stored unless both can be read.
    const struct {
        const char* xml;
        std::string error;
    } xmlCases[] = {
        {"<NEFilter Version=\"1\"/>", "Note Filter data is damaged."},
        {"<NEFilterSettings/>", "Note Filter version is probably incorrect."},
        {"<NEFilterSettings Version=\"one\"/>", "Note Filter version is probably incorrect."},
        {"<NEFilterSettings Version=\"1\"><FromValues><NENoteAttributes Key=\"1\"/></FromValues>"
         "<ToValues><NENoteAttributes Time=\"-3\"/></ToValues></NEFilterSettings>",
         Incorrect},
        {"<NEFilterSettings Version=\"1\"><FromValues><NENoteAttributes Key=\"1\"/></FromValues>"
         "<InFilter><Flags/></InFilter><IsNegative><NENoteAttributes/></IsNegative></NEFilterSettings>",
         "(ok)"}, // children without the expected element are skipped
    };
    for (const auto& c : xmlCases) {
        TNEFilterSettingsRecord record = SomeFilter();
        const std::string error = RuntimeErrorText([&] { record.FromXMLString(c.xml); }, "(ok)");
        EXPECT_EQ(error, c.error) << c.xml;
        // The accepted row does apply its Key of 1, so only the refused rows can be compared with
        // the untouched fixture.
        if (error != "(ok)") {
            EXPECT_TRUE(IsSameRecord(record, SomeFilter())) << c.xml;
        }
    }
}

} // namespace
