// The note editor's colour scheme: defaults, the XML and "bXML" forms, the old binary record, the
// reading rules and the refusals, and "default.znec" beside the program.
#include "editor/window/NEColorScheme.h"
#include "foundation/Streams.h"
#include "tests/support/SerialRoundTrip.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using zarn::test::ReadRecord;
using zarn::test::RuntimeErrorText;
using zarn::test::WriteRecord;

namespace {

// A scheme in which every value differs from the defaults.
NEColorStructure OtherScheme()
{
    // Tests read into this scheme so that a value the reader failed to set stands out from a
    // default. It is built the same way on each call, which lets a test compare against a second
    // OtherScheme() to prove that nothing changed.
    NEColorStructure scheme = GetDefaultNEColorScheme();
    for (NEColorSheet* sheet : {&scheme.GSSheet, &scheme.MIDISheet}) {
        // The XOR flips the lowest bit of each of the three bytes, so the result differs whatever
        // the default is: 0x2068EE becomes 0x2169EF. Contrast is set outright instead, as it has a
        // limited range; 7 is accepted and differs from the defaults 18 and 13.
        sheet->Note ^= 0x10101, sheet->SelectedNote ^= 0x10101, sheet->MovingNote ^= 0x10101;
        sheet->PlayPosition ^= 0x10101, sheet->Background ^= 0x10101, sheet->SelectionFrame ^= 0x10101;
        sheet->Selection ^= 0x10101, sheet->Bars ^= 0x10101, sheet->Spectrum1 ^= 0x10101;
        sheet->Spectrum2 ^= 0x10101, sheet->Contrast = 7, sheet->MutedNoteBack ^= 0x10101;
        sheet->MutedNote ^= 0x10101;
    }
    for (int i = 0; i < 12; ++i)
        scheme.TrackColors[std::size_t(i)] = 0x111111 * (i % 15);
    NEColorsOfStave& stave = scheme.StaveColors;
    // Nine different numbers, so that two swapped fields would show. MovingNote 3, BarsWithBeats 7
    // and BarsWithoutBeats 8 are deliberately not what a reader derives, so the round trip can
    // tell derived values from stored ones.
    stave.Note = 1, stave.SelectedNote = 2, stave.MovingNote = 3, stave.PlayPosition = 4, stave.Background = 5;
    stave.Bars = 6, stave.BarsWithBeats = 7, stave.BarsWithoutBeats = 8, stave.MutedNote = 9;
    return scheme;
}

// Takes the starting scheme by value and returns it after reading, so the caller's scheme stays as
// it was. What the text leaves out shows the starting value.
NEColorStructure FromXML(const std::string& text, NEColorStructure start = OtherScheme())
{
    start.FromXMLString(text);
    return start;
}

// The old record: "NEColorStructure", a version, two sheets of 14 words.
TByteVector OldRecord(uint32_t version, const NEColorSheet& gs, const NEColorSheet& midi)
{
    // Laid out by hand: a signature of 16 characters, a version of 4 bytes, then the two sheets.
    // Track and stave colours have no place in it, and the test that patches a byte further down
    // relies on these offsets.
    TByteVector bytes;
    TMemStream out(bytes);
    WriteSignature(out, "NEColorStructure");
    WriteVersion(out, version);
    gs.WriteBinary(out);
    midi.WriteBinary(out);
    return bytes;
}

TEST(ColorScheme, DefaultsAreFreshOnEveryCall)
{
    NEColorStructure scheme = GetDefaultNEColorScheme();
    EXPECT_EQ(scheme.GSSheet.Note, 0x2068EE);
    EXPECT_EQ(scheme.GSSheet.Contrast, 18);
    EXPECT_EQ(scheme.MIDISheet.Background, 0xF0FFFF);
    EXPECT_EQ(scheme.MIDISheet.Contrast, 13);
    // The table counts from 0, so index 11 is the colour of track 12.
    EXPECT_EQ(scheme.TrackColors[11], 0x2068EE);
    EXPECT_EQ(scheme.StaveColors.BarsWithoutBeats, 0x8080FF);
    EXPECT_EQ(scheme.StaveColors.MovingNote, scheme.StaveColors.Note);
    // Changes the returned copy and asks again; a scheme handed out by reference to shared data
    // would fail the next line.
    scheme.GSSheet.Note = 1;
    EXPECT_EQ(GetDefaultNEColorScheme().GSSheet.Note, 0x2068EE);
}

TEST(ColorScheme, TheDefaultsComeBackThroughXMLAndBinary)
{
    const NEColorStructure defaults = GetDefaultNEColorScheme();
    // FromXML starts from OtherScheme, so equality means that reading replaced every value.
    EXPECT_TRUE(FromXML(defaults.GetXMLString()) == defaults); // derived stave colours included

    NEColorStructure read = OtherScheme();
    ReadRecord(read, WriteRecord(defaults));
    EXPECT_TRUE(read == defaults);
    const TByteVector bytes = WriteRecord(defaults);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "bXML");

    // Every stored value survives, the derived stave colours are derived again.
    const NEColorStructure other = OtherScheme();
    // The starting point is now the defaults, the reverse of the check above, so the differing
    // values must come from the text.
    NEColorStructure back = FromXML(other.GetXMLString(), defaults);
    EXPECT_TRUE(back.GSSheet == other.GSSheet);
    EXPECT_TRUE(back.MIDISheet == other.MIDISheet);
    EXPECT_EQ(back.TrackColors, other.TrackColors);
    EXPECT_EQ(back.StaveColors.MutedNote, 9);
    // MovingNote follows Note (1) and BarsWithBeats follows Bars (6), while BarsWithoutBeats is
    // the fixed 0x8080FF. The 3, 7 and 8 that OtherScheme had put there do not survive.
    EXPECT_EQ(back.StaveColors.MovingNote, 1);
    EXPECT_EQ(back.StaveColors.BarsWithBeats, 6);
    EXPECT_EQ(back.StaveColors.BarsWithoutBeats, 0x8080FF);
}

TEST(ColorScheme, XMLPartsAndValuesAreOptional)
{
    const NEColorStructure other = OtherScheme();
    // One attribute is given, the MIDI part is empty and the track and stave parts are absent. All
    // of that is accepted, and everything but Note keeps its earlier value.
    NEColorStructure read = FromXML("<NEColorStructure Version=\"1\"><GSSheme><NEColorSheet Note=\"5\"/></GSSheme>"
                                    "<MIDISheme/></NEColorStructure>");
    NEColorStructure expected = other;
    expected.GSSheet.Note = 5;
    EXPECT_TRUE(read == expected);

    // Track numbers wrap round the twelve colours; a later entry wins.
    read = FromXML("<NEColorStructure><TrackColors><OneTrackColor Number=\"14\" Color=\"77\"/>"
                   "<OneTrackColor Number=\"12\" Color=\"1\"/><OneTrackColor Number=\"24\" Color=\"2\"/>"
                   "</TrackColors></NEColorStructure>");
    // A track number maps to (number - 1) modulo 12: 14 gives index 1, while 12 and 24 both give
    // index 11, where the later entry's 2 stays.
    EXPECT_EQ(read.TrackColors[1], 77);
    EXPECT_EQ(read.TrackColors[11], 2);
    EXPECT_EQ(read.TrackColors[0], other.TrackColors[0]);
    EXPECT_EQ(read.GetTrackColor(14), 77);
    EXPECT_EQ(read.GetTrackColor(0), 2); // track 0 and below never index outside the table
    EXPECT_EQ(read.GetTrackColor(-10), 77);
    // The remainder has to be brought back into 0 to 11 for negative numbers: -10 gives -11, which
    // wraps to 1. For the smallest int, subtracting 1 in int would overflow; worked out exactly,
    // the index is 3.
    EXPECT_EQ(read.GetTrackColor(std::numeric_limits<int>::min()), read.TrackColors[3]);
}

TEST(ColorScheme, DamagedXMLChangesNothing)
{
    // Several of the texts below put a valid Note="9" before the faulty part. A reader that stored
    // values as it went would leave that 9 behind, so these cases check that a scheme is taken
    // over whole or not at all. Contrast 4 and 22 are both out of range.
    const std::string incorrect = "Missing or incorrect data in saved file.";
    const struct {
        const char* text;
        std::string error;
    } cases[] = {
        {"<NEColorScheme/>", "Note Editor color scheme is damaged."},
        {"<NEColorStructure><GSSheme><NEColorSheet Note=\"9\" Contrast=\"4\"/></GSSheme></NEColorStructure>",
         incorrect},
        {"<NEColorStructure><GSSheme><NEColorSheet Note=\"9\"/></GSSheme><MIDISheme><NEColorSheet "
         "Contrast=\"22\"/></MIDISheme></NEColorStructure>",
         incorrect},
        {"<NEColorStructure><GSSheme><NEColorSheet Note=\"blue\"/></GSSheme></NEColorStructure>", incorrect},
        {"<NEColorStructure><GSSheme><NEColorSheet Note=\"9\"/></GSSheme><TrackColors>"
         "<OneTrackColor Number=\"1\" Color=\"5\"/><OneTrackColor Number=\"2\"/></TrackColors></NEColorStructure>",
         incorrect},
        {"<NEColorStructure><TrackColors><OneTrackColor Number=\"0\" Color=\"5\"/></TrackColors></NEColorStructure>",
         incorrect},
        {"<NEColorStructure><TrackColors><OneTrackColor Number=\"-20\" Color=\"5\"/></TrackColors>"
         "</NEColorStructure>",
         incorrect},
        {"<NEColorStructure><TrackColors><OneTrackColor Number=\"x\" Color=\"5\"/></TrackColors></NEColorStructure>",
         incorrect},
        {"<NEColorStructure><GSSheme><NEColorSheet Note=\"9\"/></GSSheme><StaveColors><NEColorsOfStave "
         "Bars=\"1e\"/></StaveColors></NEColorStructure>",
         "(ok)"}, // a number followed by other text reads its number
        {"not xml", "XML string is damaged."},
    };
    for (const auto& c : cases) {
        NEColorStructure scheme = OtherScheme();
        // The second argument is the text returned when nothing is thrown, so accepted and refused
        // cases can share one table.
        const std::string error = RuntimeErrorText([&] { scheme.FromXMLString(c.text); }, "(ok)");
        EXPECT_EQ(error, c.error) << c.text;
        // The accepted case is left out, as it does change the scheme.
        if (error != "(ok)") {
            EXPECT_TRUE(scheme == OtherScheme()) << c.text;
        }
    }

    // The element name is one letter too long, so near matches are refused too. Both readers
    // report the same message.
    NEColorSheet sheet;
    TiXmlElement wrong("NEColorSheets");
    EXPECT_EQ(RuntimeErrorText([&] { sheet.ReadXML(&wrong); }), "NEColorSheet data is damaged.");
    NEColorsOfStave stave;
    EXPECT_EQ(RuntimeErrorText([&] { stave.ReadXML(&wrong); }), "NEColorSheet data is damaged.");
}

TEST(ColorScheme, TheOldBinaryRecordSetsBothSheetsOnly)
{
    const NEColorStructure other = OtherScheme();
    const NEColorStructure defaults = GetDefaultNEColorScheme();
    // These three versions share one layout; version 3 is refused below.
    for (uint32_t version : {0u, 1u, 2u}) {
        NEColorStructure read = other;
        ReadRecord(read, OldRecord(version, defaults.GSSheet, defaults.MIDISheet));
        EXPECT_TRUE(read.GSSheet == defaults.GSSheet) << version;
        EXPECT_TRUE(read.MIDISheet == defaults.MIDISheet) << version;
        EXPECT_EQ(read.TrackColors, other.TrackColors);
        EXPECT_TRUE(read.StaveColors == other.StaveColors);
    }

    // The twelfth word of each sheet is skipped whatever it holds.
    TByteVector bytes = OldRecord(2, defaults.GSSheet, defaults.MIDISheet);
    // Skips the signature (16), the version (4) and eleven words of 4 bytes, landing on byte 64,
    // the first of the twelfth word in the first sheet. The sheet must still read equal to the
    // defaults.
    bytes[16 + 4 + 11 * 4] = 0x7F;
    NEColorStructure read = other;
    ReadRecord(read, bytes);
    EXPECT_TRUE(read.GSSheet == defaults.GSSheet);

    // The refusals cover an unknown version, a signature that breaks off after 8 characters, one
    // that differs from "bXML" in its last letter, a record 3 bytes short and a contrast out of
    // range.
    const struct {
        TByteVector bytes;
        std::string error;
    } refused[] = {
        {OldRecord(3, defaults.GSSheet, defaults.MIDISheet), "Unknown data format version"},
        {TByteVector{'N', 'E', 'C', 'o', 'l', 'o', 'r', 'S'}, "Can't read byte from stream."},
        {TByteVector{'b', 'X', 'M', 'X', 0, 0, 0, 0}, "Unknown data format signature"},
        {TByteVector(bytes.begin(), bytes.end() - 3), "Can't read byte from stream."},
        {[&] {
             // The fault sits in the second sheet, after the first has been read without error.
             // The comparison in the loop then proves that the good first sheet was not kept.
             NEColorSheet low = defaults.MIDISheet;
             low.Contrast = 0;
             return OldRecord(1, defaults.GSSheet, low);
         }(),
         "Missing or incorrect data in saved file."},
    };
    for (const auto& c : refused) {
        NEColorStructure scheme = other;
        EXPECT_EQ(RuntimeErrorText([&] { ReadRecord(scheme, c.bytes); }), c.error);
        EXPECT_TRUE(scheme == other);
    }
}

TEST(ColorScheme, PaletteIndexStaysInTheTable)
{
    // The index falls from 1023 at the maximum to 0 over a span of 300 times the contrast. With
    // contrast 18 the span is 5400, so 2700 below the maximum gives 1023 / 2, cut to 511. Contrast
    // 0 counts as 5, a span of 1500, and 750 below is again the middle. Levels outside the span
    // are held at either end.
    const struct {
        int level, maximum, contrast, index;
    } cases[] = {
        {1000, 1000, 18, 1023},     {1000 - 5400, 1000, 18, 0}, {1000 - 2700, 1000, 18, 511},
        {-32768, 1000, 18, 0},      {3000, 1000, 18, 1023}, // above a stale maximum
        {1000 - 750, 1000, 0, 511},                         // contrast taken as 5
        {0, 0, 100, 1023},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpectrumPaletteIndex(c.level, c.maximum, c.contrast), c.index) << c.level << " " << c.contrast;
}

TEST(ColorScheme, TheFileBesideTheProgramIsTheDefaultScheme)
{
    const std::string shipped = std::string(ZARN_SOURCE_DIR) + "/data/default.znec";
    // Starting from OtherScheme means that a value missing from the file would show up as a
    // difference instead of passing as a default.
    NEColorStructure read = OtherScheme();
    read.LoadFromXMLFile(shipped);
    EXPECT_TRUE(read == GetDefaultNEColorScheme());

    // The file is exactly what the program writes for its defaults (regenerate it that way).
    zarn::test::TempDir tmp;
    // Comparing bytes is stricter than comparing schemes: a change in the writer's layout or
    // attribute order fails here even though the file still reads the same.
    GetDefaultNEColorScheme().SaveToXMLFile(tmp.file("default.znec"));
    EXPECT_EQ(zarn::test::ReadFileBytes(tmp.file("default.znec")), zarn::test::ReadFileBytes(shipped));
}

} // namespace
