// The file forms of notes, bars and chords: XML, the "bXML" record and the old binary records.

#include "model/Notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/AlgData.h"
#include "foundation/Streams.h"
#include "tests/support/MemoryFigure.h"
#include "tests/support/TestSupport.h"

namespace {

// The tests compare the whole text of the error, so a reworded message has to be changed here as
// well.
const std::string IncorrectData = "Missing or incorrect data in saved file.";
const std::string InvalidFormat = "Invalid data format";

using zarn::test::RuntimeErrorText;

// Gives the text of the runtime error that reading throws, or "no error" when it throws none, so
// good and bad input are checked by the same comparison.
std::string ReadNotesXML(TNotes& notes, const std::string& xml)
{
    return RuntimeErrorText([&] { notes.FromXMLString(xml); });
}

// A "TNotes" element around the given children, with the attributes given (defaults otherwise).
std::string NotesXML(const std::string& children, const std::string& attributes = "Version=\"2\" Frequency=\"22050\"",
                     const std::string& tempo = "120")
{
    // Tempo, Key and Minor are written here, after the given attributes. A case with another key
    // signature therefore spells out its whole element instead of passing a second Key.
    return "<TNotes " + attributes + " Tempo=\"" + tempo + "\" Key=\"0\" Minor=\"0\">" + children + "</TNotes>";
}

// Holds the two children that reading insists on, tracks and bars, so a case built on it fails for
// the reason it is about.
const std::string MinimalBody =
    "<Tracks><Track Num=\"0\" Name=\"\"/></Tracks><Bars Version=\"1\" Tempo=\"120\" MetreUp=\"4\" MetreDown=\"4\"/>";

// A flat copy of a note's fields, so that notes of two collections can be compared after the
// collections have built their own objects.
struct SavedNote {
    uint32_t begin, end;
    uint8_t pitch;
    int32_t level;
    uint8_t patch, track, channel;
    int32_t tag;
    uint32_t flags;
};

std::vector<SavedNote> NotesOf(const TNotes& notes)
{
    TNoteArray all;
    notes.GetAllNotes(all);
    std::vector<SavedNote> out;
    for (const TNote* n : all)
        out.push_back({n->GetBegin(), n->GetEnd(), n->GetPitch(), n->Level, n->Patch, n->GetTrack(), n->Channel, n->Tag,
                       n->Flags});
    // Sorting makes the comparison independent of the order in which the collection hands out its
    // notes. Notes with equal start and pitch would end up in no fixed order, so the test data has
    // no such pair.
    std::sort(out.begin(), out.end(), [](const SavedNote& a, const SavedNote& b) {
        return std::tie(a.begin, a.pitch) < std::tie(b.begin, b.pitch);
    });
    return out;
}

// Fills a collection with values that are hard to save: text with characters XML must escape, a
// tempo with a fraction, a track without notes, odd patches and channels, and flags that are not
// all kept in the file. ExpectReadBack knows some of these values, so the two have to be changed
// together.
void FillSample(TNotes& notes)
{
    notes.Copyright = "Me & <you> \"quoted\"";
    notes.Key = -3;
    notes.Minor = true;
    notes.Bars.Tempo = 97.8;
    notes.Bars.MetreUp = 6;
    notes.Bars.MetreDown = 8;
    for (int32_t start : {0, 33075, 66150}) {
        TBar bar(start, start + 33075);
        // Six beats match MetreUp. Reading refits the beats of a bar that does not have the
        // metre's number of them, and the comparison of Offbeats would then fail.
        bar.SetBeatCount(6);
        notes.Bars.insert(bar);
    }
    notes.Bars.Renumber();
    notes.Chords.insert(TChord(100));
    notes.Chords.insert(TChord(2000));
    // No note uses track 3, so it is saved for its name alone and has to come back with a count of
    // 0.
    notes.Tracks.GetTrack(3).Count = 0;
    notes.Tracks[1].Name = "Piano";
    notes.Tracks[3].Name = "Bass";

    notes.AddNote(0, 22050, 36, 0, 0, 1, 1);
    TNote* flagged = notes.AddNote(100, 200, 0, -2911, 127, 2, 16);
    flagged->Tag = 42;
    // Of these four flags, fMapMark alone outlasts saving; the tag is not kept either.
    flagged->Flags = TNoteFlags::fSelected | TNoteFlags::fDeleted | TNoteFlags::fPlaying | TNoteFlags::fMapMark;
    TNote* muted = notes.AddNote(5000, 90000, 83, -700, 200, 0, 10);
    muted->Flags = TNoteFlags::fVisible | TNoteFlags::fMark2;
    // One sample long, without flags and with the same start as the note before, so the sort has
    // to fall back on the pitch.
    notes.AddNote(5000, 5001, 10, 5, 1, 1, 0)->Flags = 0;
}

// Compares a collection with its saved and reloaded copy, allowing for what the file does not
// keep. It fits collections filled by FillSample, since the tempo and the number of chords are
// fixed here.
void ExpectReadBack(const TNotes& source, const TNotes& read)
{
    EXPECT_EQ(read.Copyright, source.Copyright);
    EXPECT_EQ(read.Key, source.Key);
    EXPECT_EQ(read.Minor, source.Minor);
    EXPECT_EQ(read.Bars.Tempo, 97.0); // truncated
    EXPECT_EQ(read.Bars.MetreUp, source.Bars.MetreUp);
    EXPECT_EQ(read.Bars.MetreDown, source.Bars.MetreDown);
    ASSERT_EQ(read.Bars.size(), source.Bars.size());
    // Both iterators advance together, which is sound because the sizes were asserted equal just
    // above.
    for (auto a = source.Bars.begin(), b = read.Bars.begin(); a != source.Bars.end(); ++a, ++b) {
        EXPECT_EQ(a->Start, b->Start);
        EXPECT_EQ(a->End, b->End);
        EXPECT_EQ(a->Offbeats, b->Offbeats);
        EXPECT_EQ(a->Number, b->Number);
    }
    ASSERT_EQ(read.Chords.size(), 2u);
    EXPECT_EQ(read.Chords.begin()->Time, 100);
    EXPECT_EQ(read.Tracks, source.Tracks);

    auto expected = NotesOf(source);
    // Brings the source notes to what a file can hold: a tag of 0 and the four saved flags. The
    // others describe a passing state, such as being selected or playing.
    for (SavedNote& n : expected) {
        n.tag = 0;
        n.flags &= TNoteFlags::fMapMark | TNoteFlags::fMark2 | TNoteFlags::fVisible | TNoteFlags::fSounding;
    }
    const auto got = NotesOf(read);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].begin, expected[i].begin) << i;
        EXPECT_EQ(got[i].end, expected[i].end) << i;
        EXPECT_EQ(got[i].pitch, expected[i].pitch) << i;
        EXPECT_EQ(got[i].level, expected[i].level) << i;
        EXPECT_EQ(got[i].patch, expected[i].patch) << i;
        EXPECT_EQ(got[i].track, expected[i].track) << i;
        EXPECT_EQ(got[i].channel, expected[i].channel) << i;
        EXPECT_EQ(got[i].tag, 0) << i;
        EXPECT_EQ(got[i].flags, expected[i].flags) << i;
    }
    EXPECT_TRUE(read.CheckIndex());
}

TEST(NotesXML, RoundTrip)
{
    TNotes source;
    FillSample(source);
    const std::string xml = source.GetXMLString();
    EXPECT_EQ(xml.rfind("<TNotes Version=\"2\" Frequency=\"22050\" Length=\"4\" Copyright=", 0), 0u) << xml;
    // In the TNotes element the lower number of the metre is written as a power of two: 8 is 2^3,
    // so MetreDown is 3.
    EXPECT_NE(xml.find("MetreUp=\"6\" MetreDown=\"3\" Key=\"-3\" Minor=\"1\"><Tracks><Track Num=\"0\""),
              std::string::npos);
    EXPECT_NE(xml.find("<Chords Version=\"1\"><Chord Time=\"100\" /><Chord Time=\"2000\" /></Chords><Note "),
              std::string::npos);
    // K is the MIDI key, 24 above the pitch held in memory: 83 + 24 = 107. Fl has its own small
    // bit values, unlike the flags in memory: fVisible with fMark2 is written as 9.
    EXPECT_NE(
        xml.find(
            "<Note BT=\"5000\" ET=\"90000\" K=\"107\" V=\"-700\" P=\"200\" Tr=\"0\" Ch=\"10\" Tg=\"0\" Fl=\"9\" />"),
        std::string::npos);
    // Saving leaves the collection as it was, so a second save gives the same text.
    EXPECT_EQ(xml, source.GetXMLString());

    // Reading replaces what the collection held, except that chords come from the file too.
    TNotes read;
    read.AddNote(1, 2, 3, 4, 5, 7, 1);
    read.Chords.insert(TChord(9));
    ASSERT_EQ(ReadNotesXML(read, xml), "no error");
    ExpectReadBack(source, read);
}

TEST(NotesXML, BinaryRecordIsMarkerAndText)
{
    TNotes source;
    FillSample(source);
    TByteVector bytes;
    TMemStream out(bytes);
    source.WriteBinary(out);
    const std::string xml = source.GetXMLString();
    // The record is the four-letter marker, four more bytes and then the same text that
    // GetXMLString gives.
    ASSERT_EQ(bytes.size(), 8 + xml.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "bXML");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.end()), xml);

    TNotes read;
    TMemStream in(bytes);
    read.ReadBinary(in);
    ExpectReadBack(source, read);

    // One wrong letter in the marker is enough for the record to be refused before anything is
    // read from it.
    TByteVector other{'b', 'X', 'M', 'X'};
    TMemStream bad(other);
    EXPECT_EQ(RuntimeErrorText([&] { read.ReadBinary(bad); }), "Unknown data format signature");
}

TEST(NotesXML, StoredValuesAreConverted)
{
    TNotes notes;
    ASSERT_EQ(
        ReadNotesXML(
            notes,
            NotesXML(
                MinimalBody +
                    "<Note BT=\"44100\" ET=\"88200\" K=\"60\" V=\"-5\" P=\"3\" Tr=\"0\" Ch=\"2\" Tg=\"7\" Fl=\"0\"/>"
                    "<Note BT=\"0\" ET=\"3\" K=\"24\" V=\"0\" P=\"0\" Tr=\"0\" Ch=\"1\" Tg=\"0\" Fl=\"12\"/>"
                    "<Note BT=\"10\" ET=\"30\" K=\"24\" V=\"0\" P=\"0\" Tr=\"0\" Ch=\"1\" Tg=\"0\" Fl=\"3\"/>",
                "Version=\"2\" Frequency=\"44100\"")),
        "no error");
    // The notes come back sorted by start, so the first one in the text, which starts latest, is
    // read[2].
    const auto read = NotesOf(notes);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].begin, 0u);
    // Times are converted from the file's rate to 22050, here halved and cut to whole samples: 3
    // becomes 1, and 88200 becomes 44100.
    EXPECT_EQ(read[0].end, 1u);
    // The 12 in the file stands for the two highest bits in memory.
    EXPECT_EQ(read[0].flags, 0xC0000000u);
    EXPECT_EQ(read[1].flags, TNoteFlags::fMapMark | TNoteFlags::fMark2);
    EXPECT_EQ(read[2].begin, 22050u);
    EXPECT_EQ(read[2].end, 44100u);
    // The file has MIDI key 60, and 60 - 24 = 36.
    EXPECT_EQ(read[2].pitch, 36);
    EXPECT_EQ(read[2].flags, 0u);
    EXPECT_EQ(read[2].tag, 0);
}

TEST(NotesXML, MetreFromNotesOnlyInVersion1)
{
    // In the old form a bar has a start but no end, so the second Bar element serves to end the
    // first, and the two make one bar.
    const std::string oldBars = "<Tracks/><Bars><Bar SubTicks=\"3\" Time=\"0\"/><Bar Time=\"22050\"/></Bars>";
    TNotes notes;
    ASSERT_EQ(
        ReadNotesXML(notes, NotesXML(oldBars, "Version=\"1\" Frequency=\"22050\" MetreUp=\"3\" MetreDown=\"3\"", "90")),
        "no error");
    EXPECT_EQ(notes.Bars.MetreUp, 3u);
    // Version 1 takes the metre from the TNotes attributes, where the lower number is an exponent:
    // 2^3 = 8.
    EXPECT_EQ(notes.Bars.MetreDown, 8u);
    EXPECT_EQ(notes.Bars.Tempo, 90.0);
    ASSERT_EQ(notes.Bars.size(), 1u);
    // SubTicks counts the beats including the one on the bar's start, so 3 leaves two offbeats.
    EXPECT_EQ(notes.Bars.begin()->Offbeats.size(), 2u);
    EXPECT_EQ(notes.Tracks.size(), 1u); // track 0 always exists

    const std::string newBars = "<Tracks/><Bars Version=\"1\" Tempo=\"100\" MetreUp=\"5\" MetreDown=\"4\"/>";
    ASSERT_EQ(ReadNotesXML(notes, NotesXML(newBars, "Version=\"2\" Frequency=\"22050\" MetreUp=\"3\" MetreDown=\"3\"")),
              "no error");
    // In version 2 the Bars element decides. Its metre and tempo win over the 3 and the 120 on the
    // TNotes element, and its MetreDown is the plain number 4, not an exponent.
    EXPECT_EQ(notes.Bars.MetreUp, 5u);
    EXPECT_EQ(notes.Bars.MetreDown, 4u);
    EXPECT_EQ(notes.Bars.Tempo, 100.0);
}

TEST(NotesXML, TracksAndCounts)
{
    TNotes notes;
    // Puts the collection at seven tracks, so that the size of 5 below shows the old track list
    // being replaced and not merely added to.
    notes.AddNote(0, 10, 0, 0, 0, 6, 1);
    ASSERT_EQ(ReadNotesXML(
                  notes,
                  NotesXML("<Tracks><Track Num=\"3\" Name=\"Three\"/><Track Num=\"4\"/></Tracks>"
                           "<Bars Version=\"1\" Tempo=\"120\" MetreUp=\"4\" MetreDown=\"4\"/>"
                           "<Note BT=\"0\" ET=\"3\" K=\"24\" V=\"0\" P=\"0\" Tr=\"3\" Ch=\"1\" Tg=\"0\" Fl=\"12\"/>"
                           "<Note BT=\"0\" ET=\"3\" K=\"25\" V=\"0\" P=\"0\" Tr=\"3\" Ch=\"1\" Tg=\"0\" Fl=\"12\"/>")),
              "no error");
    ASSERT_EQ(notes.Tracks.size(), 5u);
    // The count is not in the file; it is worked out from the two notes read into the track.
    EXPECT_EQ(notes.Tracks[3], (TTrackInfo{"Three", 2}));
    // Tracks below the highest number that the file leaves out are filled in without a name.
    EXPECT_EQ(notes.Tracks[0], TTrackInfo{});
    EXPECT_EQ(notes.Tracks[4], TTrackInfo{});
    EXPECT_EQ(notes.GetNoteCount(), 2u);
}

TEST(NotesXML, DamagedDataIsRefused)
{
    // A good note, placed before a damaged one to check that an error after some notes have been
    // read is still reported.
    const std::string note = "<Note BT=\"0\" ET=\"3\" K=\"24\" V=\"0\" P=\"0\" Tr=\"1\" Ch=\"1\" Tg=\"0\" Fl=\"12\"/>";
    struct Case {
        std::string xml;
        std::string error;
    };
    // The cases go from the wrong root element through the header, metre, tracks and notes to text
    // that is not whole XML. Track numbers must fit in 0 to 255; 2147483647 is there because
    // adding 1 to it would overflow an int. MetreDown is an exponent in version 1, so 40 is
    // refused as too large a power of two.
    const Case cases[] = {
        {"<Notes Version=\"2\" Frequency=\"22050\"/>", "Note data is damaged"},
        {NotesXML(MinimalBody, "Version=\"2\" Frequency=\"0\""), InvalidFormat},
        {NotesXML(MinimalBody, "Version=\"2\" Frequency=\"-44100\""), InvalidFormat},
        {NotesXML(MinimalBody, "Version=\"2\""), IncorrectData},
        {NotesXML(MinimalBody, "Version=\"2\" Frequency=\"22050\"", "0"), IncorrectData},
        {NotesXML(MinimalBody, "Version=\"2\" Frequency=\"22050\"", "-120"), IncorrectData},
        {NotesXML(MinimalBody, "Version=\"1\" Frequency=\"22050\" MetreUp=\"0\" MetreDown=\"2\""), IncorrectData},
        {NotesXML(MinimalBody, "Version=\"1\" Frequency=\"22050\" MetreUp=\"4\" MetreDown=\"40\""), IncorrectData},
        {NotesXML(MinimalBody, "Version=\"1\" Frequency=\"22050\" MetreUp=\"4\" MetreDown=\"-1\""), IncorrectData},
        {NotesXML("<Bars Version=\"1\" Tempo=\"120\" MetreUp=\"4\" MetreDown=\"4\"/>"), "Track data not found."},
        {NotesXML("<Tracks/>"), "Bar data not found."},
        {NotesXML("<Tracks><Track Num=\"256\"/></Tracks>"), IncorrectData},
        {NotesXML("<Tracks><Track Num=\"-1\"/></Tracks>"), IncorrectData},
        {NotesXML("<Tracks><Track Num=\"2147483647\"/></Tracks>"), IncorrectData},
        {NotesXML("<Tracks><Track Name=\"x\"/></Tracks>"), IncorrectData},
        {NotesXML(MinimalBody +
                  "<Note BT=\"0\" ET=\"3\" K=\"24\" V=\"0\" P=\"0\" Tr=\"256\" Ch=\"1\" Tg=\"0\" Fl=\"12\"/>"),
         IncorrectData},
        {NotesXML(MinimalBody + "<Note BT=\"0\" ET=\"3\" K=\"24\" V=\"0\" P=\"0\" Tr=\"1\" Ch=\"1\" Fl=\"12\"/>"),
         IncorrectData},
        {NotesXML(MinimalBody + note + "<Note BT=\"x\"/>"), IncorrectData},
        // A MIDI key above 127 or a key signature outside -7..7 would make a broken MIDI file.
        {NotesXML(MinimalBody +
                  "<Note BT=\"0\" ET=\"3\" K=\"128\" V=\"0\" P=\"0\" Tr=\"1\" Ch=\"1\" Tg=\"0\" Fl=\"12\"/>"),
         IncorrectData},
        {NotesXML(MinimalBody +
                  "<Note BT=\"0\" ET=\"3\" K=\"-1\" V=\"0\" P=\"0\" Tr=\"1\" Ch=\"1\" Tg=\"0\" Fl=\"12\"/>"),
         IncorrectData},
        {"<TNotes Version=\"2\" Frequency=\"22050\" Tempo=\"120\" Key=\"8\" Minor=\"0\">" + MinimalBody + "</TNotes>",
         IncorrectData},
        {"<TNotes Version=\"2\" Frequency=\"22050\" Tempo=\"120\" Key=\"-8\" Minor=\"0\">" + MinimalBody + "</TNotes>",
         IncorrectData},
        {"<TNotes", "XML string is damaged."},
    };
    for (const Case& c : cases) {
        TNotes notes;
        EXPECT_EQ(ReadNotesXML(notes, c.xml), c.error) << c.xml;
        // Reading may stop halfway, and the index has to agree with the notes even then.
        EXPECT_TRUE(notes.CheckIndex());
        EXPECT_LE(notes.Tracks.size(), 256u);
    }
}

// ---------------------------------------------------------------------------------------------
// Bars and chords

std::string ReadBarsXML(TBars& bars, const std::string& barsElement)
{
    // ReadXML looks for the Bars element among the children of the element it is given, hence the
    // "P" around it.
    TiXmlDocument document;
    document.Parse(("<P>" + barsElement + "</P>").c_str());
    return RuntimeErrorText([&] { bars.ReadXML(document.RootElement()); });
}

TEST(BarsXML, RoundTripKeepsBeatsThatFitTheMetre)
{
    TBars bars;
    bars.MetreUp = 3;
    bars.MetreDown = 4;
    bars.Tempo = 80.9;
    TBar first(0, 30000);
    first.Offbeats = {9000, 21000}; // moved by the user, kept
    TBar second(30000, 60000);
    second.Offbeats = {45000}; // not numerator - 1 beats: refitted
    bars.insert(first);
    bars.insert(second);
    bars.Renumber();

    TiXmlElement parent("P");
    TiXmlElement element("Noname");
    // The element has to be filled before it is inserted, because InsertEndChild stores a copy;
    // what is printed and read below is that copy. WriteXML also replaces the element's
    // placeholder name with "Bars".
    bars.WriteXML(&element);
    parent.InsertEndChild(element);
    TiXmlPrinter printer;
    // Turns off indents and line breaks, so the output can be compared as a single string.
    printer.SetStreamPrinting();
    parent.FirstChildElement()->Accept(&printer);
    EXPECT_EQ(std::string(printer.CStr()),
              "<Bars Version=\"1\" Tempo=\"80\" MetreUp=\"3\" MetreDown=\"4\">"
              "<Bar Time=\"0\" End=\"30000\" SubTicks=\"3\" Num=\"1\"><Offbeat Time=\"9000\" /><Offbeat Time=\"21000\" "
              "/></Bar>"
              "<Bar Time=\"30000\" End=\"60000\" SubTicks=\"2\" Num=\"2\"><Offbeat Time=\"45000\" /></Bar></Bars>");

    TBars read;
    read.ReadXML(&parent);
    EXPECT_EQ(read.Tempo, 80.0);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.begin()->Offbeats, (TBar::TOffbeatList{9000, 21000}));
    // A 3/4 bar needs two offbeats, and this one had one. They are spread evenly over the 30000
    // samples: 30000 + 10000 and 30000 + 20000.
    EXPECT_EQ(read.rbegin()->Offbeats, (TBar::TOffbeatList{40000, 50000}));
    EXPECT_EQ(read.rbegin()->Number, 2);
}

TEST(BarsXML, OldFormHasOneBeatCount)
{
    TBars bars;
    bars.Tempo = 77;
    ASSERT_EQ(
        ReadBarsXML(bars, "<Bars><Bar SubTicks=\"4\" Time=\"0\"/><Bar Time=\"44100\"/><Bar Time=\"88200\"/></Bars>"),
        "no error");
    // This form carries no tempo, so the value set before reading stays.
    EXPECT_EQ(bars.Tempo, 77.0);
    ASSERT_EQ(bars.size(), 2u);
    // The first bar's SubTicks serves the whole list: 44100 / 4 = 11025 between beats. Three times
    // make two bars, since the last one ends the bar before it.
    EXPECT_EQ(bars.begin()->Offbeats, (TBar::TOffbeatList{11025, 22050, 33075}));
    EXPECT_EQ(bars.rbegin()->Start, 44100);

    // Short leading bars are dropped; a short bar in the middle is absorbed by the next.
    ASSERT_EQ(ReadBarsXML(bars,
                          "<Bars Version=\"0\"><Bar SubTicks=\"0\" Time=\"0\"/><Bar Time=\"100\"/>"
                          "<Bar Time=\"44200\"/><Bar Time=\"44300\"/><Bar Time=\"88300\"/></Bars>"),
              "no error");
    // The times 0, 100, 44200, 44300 and 88300 give four spans. The one from 0 to 100 is dropped,
    // and the one from 44200 to 44300 joins the next, leaving 100 to 44200 and 44200 to 88300.
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars.begin()->Start, 100);
    EXPECT_EQ(bars.rbegin()->Start, 44200);
    EXPECT_EQ(bars.rbegin()->End, 88300);
}

TEST(BarsXML, DamagedDataIsRefused)
{
    // Closes a Bars element around one good bar, so that the attributes in front of it are what
    // gets refused.
    const std::string tail = "><Bar Time=\"0\" End=\"44100\"/></Bars>";
    // MetreDown is a plain number here and has to be a power of two within limits: 3 and 512 are
    // both refused. The tempo 1e999 is beyond the range of a double, so it tests a value that is
    // not finite. The last cases are about bars: a negative start, a missing end, impossible beat
    // counts, and an old-form list with a single time, which gives no bar at all.
    const std::pair<std::string, std::string> cases[] = {
        {"<Other/>", "Bar data not found."},
        {"<Bars Version=\"1\" Tempo=\"120\" MetreUp=\"4\" MetreDown=\"0\"" + tail, IncorrectData},
        {"<Bars Version=\"1\" Tempo=\"120\" MetreUp=\"4\" MetreDown=\"3\"" + tail, IncorrectData},
        {"<Bars Version=\"1\" Tempo=\"120\" MetreUp=\"4\" MetreDown=\"512\"" + tail, IncorrectData},
        {"<Bars Version=\"1\" Tempo=\"120\" MetreUp=\"0\" MetreDown=\"4\"" + tail, IncorrectData},
        {"<Bars Version=\"1\" Tempo=\"120\" MetreUp=\"1000000\" MetreDown=\"4\"" + tail, IncorrectData},
        {"<Bars Version=\"1\" Tempo=\"0\" MetreUp=\"4\" MetreDown=\"4\"" + tail, IncorrectData},
        {"<Bars Version=\"1\" Tempo=\"-90\" MetreUp=\"4\" MetreDown=\"4\"" + tail, IncorrectData},
        {"<Bars Version=\"1\" Tempo=\"1e999\" MetreUp=\"4\" MetreDown=\"4\"" + tail, IncorrectData},
        {"<Bars Version=\"1\" MetreUp=\"4\" MetreDown=\"4\"" + tail, IncorrectData},
        {"<Bars Version=\"1\" Tempo=\"120\" MetreUp=\"4\" MetreDown=\"4\"><Bar Time=\"-5\" End=\"44100\"/></Bars>",
         IncorrectData},
        {"<Bars Version=\"1\" Tempo=\"120\" MetreUp=\"4\" MetreDown=\"4\"><Bar Time=\"0\"/></Bars>", IncorrectData},
        {"<Bars><Bar SubTicks=\"2000000000\" Time=\"0\"/><Bar Time=\"44100\"/></Bars>", IncorrectData},
        {"<Bars><Bar SubTicks=\"-1\" Time=\"0\"/><Bar Time=\"44100\"/></Bars>", IncorrectData},
        {"<Bars><Bar Time=\"0\"/></Bars>", IncorrectData},
    };
    for (const auto& [xml, error] : cases) {
        TBars bars;
        EXPECT_EQ(ReadBarsXML(bars, xml), error) << xml;
        // The metre and tempo are still those of a new TBars, so no refused value has reached the
        // fields.
        EXPECT_EQ(bars.MetreUp, 4u);
        EXPECT_EQ(bars.MetreDown, 4u);
        EXPECT_EQ(bars.Tempo, 120.0);
    }
}

TEST(ChordsXML, RoundTripAndOlderForms)
{
    TChords chords;
    TiXmlElement empty("Noname");
    chords.WriteXML(&empty);
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    empty.Accept(&printer);
    // An empty list still writes its element with the version.
    EXPECT_EQ(std::string(printer.CStr()), "<Chords Version=\"1\" />");

    // All calls share one list. The chord at -1 is put in before each read, so an empty list
    // afterwards proves that reading cleared it and did not just add nothing.
    auto read = [&](const std::string& xml) {
        TiXmlDocument document;
        document.Parse(("<P>" + xml + "</P>").c_str());
        chords.insert(TChord(-1)); // reading starts from an empty list
        return RuntimeErrorText([&] { chords.ReadXML(document.RootElement()); });
    };
    ASSERT_EQ(read("<Chords Version=\"1\"><Chord Time=\"50\"/><Chord Time=\"7\"/><Chord Time=\"50\"/></Chords>"),
              "no error");
    // Chords are kept in time order without duplicates: 50, 7, 50 becomes 7, 50.
    ASSERT_EQ(chords.size(), 2u);
    EXPECT_EQ(chords.begin()->Time, 7);
    // Chords of version 0, or with no version, are passed over without an error; the list still
    // ends up empty. A missing Chords element is treated the same way, unlike missing bars or
    // tracks.
    EXPECT_EQ(read("<Chords Version=\"0\"><Chord Time=\"50\"/></Chords>"), "no error");
    EXPECT_TRUE(chords.empty());
    EXPECT_EQ(read("<Chords><Chord Time=\"50\"/></Chords>"), "no error");
    EXPECT_TRUE(chords.empty());
    EXPECT_EQ(read(""), "no error");
    EXPECT_TRUE(chords.empty());
    EXPECT_EQ(read("<Chords Version=\"1\"><Chord Time=\"5\"/><Chord/></Chords>"), IncorrectData);
    // The chord read before the damaged one stays in the list, and the one from before the read is
    // gone.
    EXPECT_EQ(chords.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// The old binary record "TNotes"

struct OldNote {
    // The fields stand in the order in which the record stores them. The key is a MIDI key, 24
    // above the pitch in memory.
    int32_t begin, end;
    uint8_t key;
    int32_t level;
    uint8_t patch, track, channel;
    int32_t tag, flags;
};

// Describes an old binary record whose defaults make a valid one, so a test changes just the field
// it is about. Bytes() turns it into the stored form, and ReadOld passes that to the reader.
struct OldRecord {
    std::string signature = "TNotes";
    int32_t version = 1;
    int32_t rate = 22050;
    std::vector<OldNote> notes;
    int32_t count = -2; // -2: the number of notes
    std::vector<std::string> names{"", "Lead"};
    int32_t nameCount = -2;
    std::string copyright = "(c) old";
    double tempo = 100.5;
    // The upper number is stored as it is and the lower one as an exponent: 3 and 2 mean 3/4.
    uint8_t up = 3, downExponent = 2;
    int8_t key = -2;
    uint8_t minor = 1;
    // Pairs of start and number of beats. The last pair ends the bar before it, so these three
    // make two bars.
    std::vector<std::pair<int32_t, int32_t>> bars{{0, 0}, {44100, 3}, {88200, 2}};

    // The record has no field names or lengths, so the order and width of these writes have to
    // match what ReadBinary expects; a field out of place would shift all that follow.
    TByteVector Bytes() const
    {
        TByteVector bytes;
        TMemStream s(bytes);
        WriteSignature(s, signature);
        WriteLong(s, version);
        WriteLong(s, rate);
        // The count can differ from the notes that follow, which lets a test announce more than
        // there are.
        WriteLong(s, count == -2 ? int32_t(notes.size()) : count);
        for (const OldNote& n : notes) {
            WriteLong(s, n.begin);
            WriteLong(s, n.end);
            WriteByte(s, n.key);
            WriteLong(s, n.level);
            WriteByte(s, n.patch);
            WriteByte(s, n.track);
            WriteByte(s, n.channel);
            WriteLong(s, n.tag);
            WriteLong(s, n.flags);
        }
        WriteLong(s, nameCount == -2 ? int32_t(names.size()) : nameCount);
        for (const std::string& name : names)
            WriteString(s, name);
        WriteString(s, copyright);
        WriteDouble(s, tempo);
        WriteByte(s, up);
        WriteByte(s, downExponent);
        // Stored as one byte in two's complement: -2 is written as 254.
        WriteByte(s, uint8_t(key));
        WriteByte(s, minor);
        // The bar list belongs to version 1; a version 0 record ends after the minor flag.
        if (version == 1) {
            WriteLong(s, int32_t(bars.size()));
            for (auto [time, beats] : bars) {
                WriteLong(s, time);
                WriteLong(s, beats);
            }
        }
        return bytes;
    }
};

std::string ReadOld(TNotes& notes, const OldRecord& record)
{
    TByteVector bytes = record.Bytes();
    TMemStream in(bytes);
    return RuntimeErrorText([&] { notes.ReadBinary(in); });
}

TEST(OldNotesRecord, ReadsNotesTracksMetreAndBars)
{
    OldRecord record;
    record.rate = 44100;
    record.notes = {{44100, 88200, 60, -300, 5, 1, 2, 77, 0xF}, {0, 10, 24, 0, 0, 0, 1, 0, 0xC}};
    TNotes notes;
    notes.Chords.insert(TChord(3));
    ASSERT_EQ(ReadOld(notes, record), "no error");
    const auto read = NotesOf(notes);
    ASSERT_EQ(read.size(), 2u);
    // At 44100 samples a second the times are halved, so the end at 10 becomes 5.
    EXPECT_EQ(read[0].end, 5u);
    EXPECT_EQ(read[0].flags, 0xC0000000u);
    EXPECT_EQ(read[1].begin, 22050u);
    EXPECT_EQ(read[1].end, 44100u);
    EXPECT_EQ(read[1].pitch, 36);
    EXPECT_EQ(read[1].level, -300);
    EXPECT_EQ(read[1].tag, 0);
    // The stored 0xF sets four bits in memory, the two from 0xC and two lower ones.
    EXPECT_EQ(read[1].flags, 0xD8000000u);
    ASSERT_EQ(notes.Tracks.size(), 3u);
    EXPECT_EQ(notes.Tracks[1], (TTrackInfo{"Lead", 1}));
    EXPECT_EQ(notes.Copyright, "(c) old");
    // The tempo is stored as a double and keeps its fraction, unlike in the XML form, where it is
    // cut to a whole number.
    EXPECT_EQ(notes.Bars.Tempo, 100.5);
    EXPECT_EQ(notes.Bars.MetreUp, 3u);
    EXPECT_EQ(notes.Bars.MetreDown, 4u);
    EXPECT_EQ(notes.Key, -2);
    EXPECT_TRUE(notes.Minor);
    // The record has no chords, so the chord put in before reading is left alone. Reading XML
    // would have replaced it.
    EXPECT_EQ(notes.Chords.size(), 1u); // untouched
    ASSERT_EQ(notes.Bars.size(), 2u);
    // The bar still runs from 0 to 44100: bar times are not converted with the rate as note times
    // are. Three beats then lie 44100 / 3 = 14700 apart.
    EXPECT_EQ(notes.Bars.begin()->Offbeats, (TBar::TOffbeatList{14700, 29400})); // refitted to 3/4
    EXPECT_TRUE(notes.CheckIndex());

    record.version = 0;
    ASSERT_EQ(ReadOld(notes, record), "no error");
    // A record without bars empties the list from the earlier read, and the notes are replaced,
    // not added to.
    EXPECT_TRUE(notes.Bars.empty());
    EXPECT_EQ(notes.GetNoteCount(), 2u);
}

TEST(OldNotesRecord, DamagedDataIsRefused)
{
    struct Case {
        // Changes a valid record in one respect before it is turned into bytes.
        std::function<void(OldRecord&)> damage;
        std::string error;
    };
    // Counts are refused at different points. Negative ones, and a thousand million names, fail as
    // soon as they are read; a million notes are accepted as a number, and reading then runs out
    // of bytes.
    const Case cases[] = {
        {[](OldRecord& r) { r.version = 2; }, "Cannot read file: newer or incompatible file format."},
        {[](OldRecord& r) { r.version = -1; }, "Cannot read file: newer or incompatible file format."},
        {[](OldRecord& r) { r.count = -1; }, InvalidFormat},
        {[](OldRecord& r) { r.rate = 0; }, InvalidFormat},
        {[](OldRecord& r) { r.rate = -22050; }, InvalidFormat},
        {[](OldRecord& r) { r.nameCount = -1; }, InvalidFormat},
        {[](OldRecord& r) { r.nameCount = 1000000000; }, InvalidFormat},
        {[](OldRecord& r) { r.count = 1000000; }, "Can't read byte from stream."},
        {[](OldRecord& r) { r.up = 0; }, IncorrectData},
        {[](OldRecord& r) { r.downExponent = 40; }, IncorrectData},
        {[](OldRecord& r) { r.tempo = 0; }, IncorrectData},
        {[](OldRecord& r) { r.tempo = -1; }, IncorrectData},
        {[](OldRecord& r) {
             // The times are good, but 100000 beats in a bar are too many.
             r.bars = {{0, 0}, {44100, 100000}};
         },
         IncorrectData},
        {[](OldRecord& r) {
             r.bars = {{-44100, 0}, {44100, 4}};
         },
         IncorrectData},
        {[](OldRecord& r) { r.signature = "TNotez"; }, "Unknown data format signature"},
        {[](OldRecord& r) {
             // Key 200 is above 127, the highest MIDI key.
             r.notes = {{0, 10, 200, 0, 0, 0, 1, 0, 0}};
         },
         IncorrectData},
        {[](OldRecord& r) { r.key = 8; }, IncorrectData},
        {[](OldRecord& r) { r.key = -8; }, IncorrectData},
    };
    for (const Case& c : cases) {
        // Starts again from the valid record, so damage does not add up from case to case.
        OldRecord record;
        c.damage(record);
        TNotes notes;
        EXPECT_EQ(ReadOld(notes, record), c.error) << c.error;
        EXPECT_LE(notes.Tracks.size(), 256u);
    }
}

// A long note takes far more memory than its text: an index entry for each second it touches. Notes
// that would not fit are refused before any is built, on every road (XML text, the "bXML" record, the
// old record), and the collection keeps what it held; with room for them they are read.
TEST(NotesMemory, LongNotesAreChargedForTheSecondsTheyTouch)
{
    constexpr int Count = 2000;
    TNotes source;
    OldRecord old;
    // Leaves out the bar list, so the record's size comes from its notes.
    old.version = 0;
    for (int i = 0; i < Count; ++i) {
        const uint32_t begin = uint32_t(i) * 100, end = begin + 63 * 22050; // 64 seconds touched
        source.AddNote(begin, end, uint8_t(i % 84), 0, 0, 1, 1);
        // The same notes in stored form, with 24 added to the pitch and 0xC for the flags that a
        // plain note has.
        old.notes.push_back({int32_t(begin), int32_t(end), uint8_t(24 + i % 84), 0, 0, 1, 1, 0, 0xC});
    }
    const std::string xml = source.GetXMLString();
    TByteVector record;
    TMemStream out(record);
    source.WriteBinary(out);
    const TByteVector oldBytes = old.Bytes();
    // Each call works on its own copy of the bytes and a new stream, because every road is read
    // twice and the second read has to start at the beginning.
    const std::pair<const char*, std::function<void(TNotes&)>> roads[] = {
        {"XML", [&](TNotes& notes) { notes.FromXMLString(xml); }},
        {"bXML", [&](TNotes& notes) { TByteVector bytes = record; TMemStream in(bytes); notes.ReadBinary(in); }},
        {"old record", [&](TNotes& notes) { TByteVector bytes = oldBytes; TMemStream in(bytes); notes.ReadBinary(in); }},
    };
    zarn::test::MemoryFigure figure(0);
    // 4 MB hold the parsed text (about 3 MB) but not the notes (about 6.6 MB); 12 MB hold both.
    for (const auto& [road, read] : roads) {
        figure.Set(std::uint64_t{4} << 20);
        TNotes notes;
        notes.AddNote(0, 100, 10, 0, 0, 0, 1);
        // Lack of memory comes as std::bad_alloc, not as the runtime error used for damaged data,
        // so RuntimeErrorText does not serve here.
        EXPECT_THROW(read(notes), std::bad_alloc) << road;
        // The one note put in before is still there, so the refusal came before the collection was
        // cleared.
        EXPECT_EQ(notes.GetNoteCount(), 1u) << road;
        figure.Set(std::uint64_t{12} << 20);
        // Reads into the same collection, which shows that the refusal left it usable; the count
        // then has no trace of the earlier note.
        read(notes);
        EXPECT_EQ(notes.GetNoteCount(), size_t(Count)) << road;
    }
}

TEST(NotesSettings, NewNotesFollowTheRecognitionSettings)
{
    halgdat settings;
    settings.MIDITempo.SetValue(90);
    settings.MIDIMetreUp.SetValue(6);
    // The setting is an exponent, so 3 becomes a MetreDown of 2^3 = 8, while MetreUp is taken as
    // it is.
    settings.MIDIMetreDown.SetValue(3);
    settings.MIDIKey.SetValue(-4);
    settings.MIDIMinor.SetValue(1);
    TPtr<TNotes> notes;
    CreateNotesFromSettings(settings, notes);
    ASSERT_FALSE(notes.IsEmpty());
    EXPECT_EQ(notes->Copyright, "Created with ZARN 4.1");
    EXPECT_EQ(notes->Bars.Tempo, 90.0);
    EXPECT_EQ(notes->Bars.MetreUp, 6u);
    EXPECT_EQ(notes->Bars.MetreDown, 8u);
    EXPECT_EQ(notes->Key, -4);
    EXPECT_TRUE(notes->Minor);
    // Settings give a metre but no bars; those are left for later, and track 0 is the one track
    // there.
    EXPECT_TRUE(notes->Bars.empty());
    EXPECT_EQ(notes->Tracks.size(), 1u);
}

} // namespace
