// The note-editor document: its three file forms, the properties, the length changes and the clip
// of a note into the document.
#include "editor/model/NEData.h"
#include "model/MidiReader.h"

#include "audio/WavData.h"
#include "model/DocumentKinds.h"
#include "model/ZarnState.h"

#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "model/ObjectRecords.h"
#include "platform/Paths.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/MemoryFigure.h"
#include "tests/support/SerialRoundTrip.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <tuple>

using zarn::test::FailureText;
using zarn::test::ReadBackBinary;
using zarn::test::ReadFileBytes;
using zarn::test::TempDirTest;
using zarn::test::WriteFileBytes;
using zarn::test::WriteFileText;

namespace {

using TValues = std::tuple<uint32_t, uint32_t, int, int32_t, int, int, int, uint32_t>;

// Flattens the notes into sorted tuples of begin, end, key, level, patch, track, channel and
// flags, so two documents can be compared whatever order their notes come in. Equal notes stay as
// separate entries, so a lost duplicate shows. The flags are compared too, so a muted note that
// comes back sounding makes the comparison fail.
std::vector<TValues> NoteValues(const TNotes& notes)
{
    TNoteArray all;
    notes.GetAllNotes(all);
    std::vector<TValues> out;
    for (const TNote* n : all)
        out.emplace_back(n->GetBegin(), n->GetEnd(), n->GetPitch(), n->Level, n->Patch, n->GetTrack(), n->Channel,
                         n->Flags);
    std::sort(out.begin(), out.end());
    return out;
}

// A document with notes on three tracks, bars, track attributes (track 0 and 2 solo) and a length.
TPtr<TNEData> MakeDocument()
{
    TPtr<TNEData> doc = TPtr<TNEData>::New();
    doc->Name = "Take 1";
    doc->Notes = TPtr<TNotes>::New();
    TNotes& notes = *doc->Notes;
    // After the two times come key, level, patch, track and channel. Times are in samples, 22050
    // to the second, and a key is the MIDI key minus 24, so 40 here is MIDI key 64.
    notes.AddNote(1000, 5000, 40, -100, 3, 1, 1);
    // The muted note. Both document forms must bring its flag back, while a MIDI export leaves the
    // note out, which is why the export test counts two notes instead of three.
    notes.AddNote(2000, 9000, 44, 0, 0, 2, 2)->SetFlag(TNoteFlags::fSounding, false);
    // Key 83 is the last one the editor holds; 84 is already clipped away in ClipNoteToArea.
    notes.AddNote(30000, 40000, 83, -500, 127, 0, 10);
    // Two bars of 44100 samples that meet without a gap. ShorteningWithClipCutsNotesAndBars counts
    // on this size when it works out the bars left as length / 44100.
    notes.Bars.insert(TBar(0, 44100));
    notes.Bars.insert(TBar(44100, 88200));
    doc->Properties->SetTrackCount(3);
    doc->Properties->SetTrackColor(1, 0x123456);
    // Track 0 is made solo although a reader drops that, so a loaded copy differs from this
    // document in that one attribute. Track 2 is solo as well, to show that other tracks keep
    // theirs.
    doc->Properties->SetTrackSolo(0, true);
    doc->Properties->SetTrackSolo(2, true);
    doc->TotalLength = 123456;
    doc->GSShift = -321;
    return doc;
}

// The old binary record, made the way the old program laid it out.
TByteVector OldRecord(uint32_t version, const TNEData& doc, bool oldProperties = false)
{
    // The fields depend on the version: 0 ends after the notes, 1 adds the properties and the
    // total length, 2 adds the shift. Version 3 gets the same bytes as 2 apart from the number, so
    // a reader that refuses it does so because of the number alone.
    TByteVector bytes;
    TMemStream out(bytes);
    WriteSignature(out, "hNEData");
    WriteLong(out, int32_t(version));
    // The qualified call writes just the part of the base class; a plain WriteBinary would go to
    // the override of the document and put a whole document here.
    doc.TWinData::WriteBinary(out);
    // An empty spectral pointer: the byte 1 is followed directly by the notes. The old properties
    // below have 0 in that place, and their object follows.
    WriteSignature(out, "TPtr<TGSData>");
    WriteByte(out, 1);
    WritePtr(out, doc.Notes, "TNotes");
    if (version >= 1) {
        if (oldProperties) {
            WriteSignature(out, "TPtr<TNEProperties>");
            WriteByte(out, 0);
            WriteByte(out, 0);
            WriteSignature(out, "TNEProperties");
            // After the first number comes the track count, 3, then one colour for each track.
            // Tracks 0 and 2 are left without a colour, so the reader has to decide what they get.
            WriteLong(out, 1);
            WriteLong(out, 3);
            WriteLong(out, int32_t(NENoColor));
            WriteLong(out, 0x0000FF);
            WriteLong(out, int32_t(NENoColor));
        } else {
            WritePtr(out, doc.Properties, "TNEProperties");
        }
        WriteLong(out, int32_t(doc.TotalLength));
    }
    // A version 1 record ends before this field, so the document read from it has shift 0 even
    // though the one written had -321.
    if (version >= 2)
        WriteLong(out, doc.GSShift);
    return bytes;
}

// The XML text of MakeDocument with its first note ending before it begins.
std::string BackwardNoteText()
{
    std::string text = MakeDocument()->GetXMLString();
    const std::string note = "BT=\"1000\" ET=\"5000\"";
    const size_t at = text.find(note);
    // If the writer ever spells the note differently, the text goes back unchanged. It then loads
    // without failure and the tests that wait for a refusal fail, so the mismatch does not go
    // unnoticed.
    return at == std::string::npos ? text : text.replace(at, note.size(), "BT=\"1000\" ET=\"999\"");
}

// The XML text of MakeDocument with a spectral matrix (84 bands from band 0, frames of 256 samples)
// whose first band and frame length are given as written in the file.
std::string SpectralText(const std::string& startNote, const std::string& barLength)
{
    // The values are put into the finished text instead of into the matrix, because a matrix could
    // not be built with a first band of 2147483647 or frames of 1e308 samples just to be written
    // out.
    TPtr<TNEData> doc = MakeDocument();
    doc->GSData = TPtr<TGSData>::New();
    doc->GSData->Matrix = MakeHSpectralMatrix();
    doc->GSData->Matrix->Resize(0, 84, 256, 4, 1);
    std::string text = doc->GetXMLString();
    // The searched text must match the way the writer prints numbers, with six decimals for the
    // frame length. A change there is reported by the expectation in the loop; without it the
    // cases would load an undamaged file.
    for (const auto& [name, value] : {std::pair{std::string("StartNote=\"0\""), "StartNote=\"" + startNote + "\""},
                                      std::pair{std::string("BarLength=\"256.000000\""),
                                                "BarLength=\"" + barLength + "\""}}) {
        const size_t at = text.find(name);
        EXPECT_NE(at, std::string::npos) << name;
        if (at != std::string::npos)
            text.replace(at, name.size(), value);
    }
    return text;
}

// Gives the tests a folder of their own. Real paths matter here, since the extension picks the
// file form, the file name becomes the document name, and failure messages contain the path.
class NEDataFiles : public TempDirTest {};

// Saves, loads and compares field by field, because the first round trip changes the name, the
// path and the solo of track 0. The second round trip can then be compared as a whole text.
TEST_F(NEDataFiles, SavedDocumentLoadsBackExceptTrackZerosSolo)
{
    TPtr<TNEData> doc = MakeDocument();
    const std::string path = tmp.file("take.zne");
    doc->SaveToFile(path);
    const auto bytes = ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    // Searching backwards from position 0 can match only at the very start, so this checks what
    // the file begins with.
    EXPECT_EQ(text.rfind("<hNEData Version=\"1\" TotalLength=\"123456\" GSShift=\"-321\">", 0), 0u) << text;

    TPtr<TNEData> back = LoadNEData(path);
    EXPECT_EQ(back->Name, "take"); // a loaded document is named after its file
    EXPECT_EQ(back->FilePath, path);
    EXPECT_TRUE(back->Saved);
    EXPECT_EQ(back->GSShift, -321);
    EXPECT_EQ(back->TotalLength, 123456u);
    EXPECT_EQ(NoteValues(*back->Notes), NoteValues(*doc->Notes));
    EXPECT_EQ(back->Notes->Bars.size(), 2u);
    ASSERT_EQ(back->Properties->GetTrackCount(), 3u);
    EXPECT_EQ(back->Properties->GetTrackColor(1), 0x123456u);
    // No colour was set for track 2; it got its default when the track count was set. The expected
    // value is therefore taken from the original document and not written as a number.
    EXPECT_EQ(back->Properties->GetTrackColor(2), doc->Properties->GetTrackColor(2));
    EXPECT_FALSE(back->Properties->GetTrackSolo(0));
    EXPECT_TRUE(back->Properties->GetTrackSolo(2));
    // Still true after the solo of track 0 is dropped, because track 2 remains solo.
    EXPECT_TRUE(back->Properties->AnySolo);

    // From then on a round trip is exact.
    const std::string again = tmp.file("again.zne");
    back->SaveToFile(again);
    TPtr<TNEData> second = LoadNEData(again);
    // Path and name follow the file a document was loaded from and are part of its XML. Without
    // copying them, "again" against "take" would make the texts differ.
    second->FilePath = back->FilePath;
    second->Name = back->Name;
    EXPECT_EQ(second->GetXMLString(), back->GetXMLString());
}

// A save turns the document into XML once, and the file holds the text that was read back: the
// indented form of the document's element, byte for byte.
TEST_F(NEDataFiles, ASaveBuildsTheXmlOnceAndWritesTheTextItChecked)
{
    struct TCountingData : TNEData {
        void WriteXML(TiXmlElement* element) const override
        {
            // WriteXML is const, so the counter has to be mutable. The call is passed on to the
            // base class, which keeps the output the same as that of a plain document.
            ++Writes;
            TNEData::WriteXML(element);
        }
        mutable int Writes = 0;
    };
    const TPtr<TNEData> made = MakeDocument();
    TCountingData doc;
    // The counting document shares notes and properties with the plain one. The expected text
    // below can then be built from the plain one without raising the counter.
    doc.Name = made->Name;
    doc.Notes = made->Notes;
    doc.Properties = made->Properties;
    doc.TotalLength = made->TotalLength;
    doc.GSShift = made->GSShift;
    const std::string path = tmp.file("take.zne");
    doc.SaveToFile(path);
    EXPECT_EQ(doc.Writes, 1);

    // The name is a placeholder: WriteXML gives the element its real name, as the saved file
    // begins with hNEData. The printer needs the same indent and line break as the saver, since
    // the comparison is byte for byte.
    TiXmlElement element("Noname");
    made->WriteXML(&element);
    TiXmlDocument expected;
    expected.InsertEndChild(element);
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    expected.Accept(&printer);
    const auto bytes = ReadFileBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), printer.Str());
}

TEST_F(NEDataFiles, ADocumentItsReaderWouldRefuseIsNotSavedOverAGoodFile)
{
    TPtr<TNEData> doc = MakeDocument();
    const std::string path = tmp.file("take.zne");
    doc->SaveToFile(path);
    const auto good = ReadFileBytes(path);
    // A note that ends before it begins is damaged data to the reader, so the writer refuses it.
    doc->Notes->AddNote(2000, 1000, 40, -624, 0, 1, 1);
    // The refusal has to come before the old file is touched, so the same path is used for both
    // saves and its bytes are compared afterwards.
    const std::string failure = FailureText([&] { doc->SaveToFile(path); });
    EXPECT_EQ(failure, "Cannot write to " + path + "\nMissing or incorrect data in saved file.");
    EXPECT_EQ(ReadFileBytes(path), good);
    // The document in memory keeps the refused note, so it has four notes while the file still has
    // three.
    EXPECT_EQ(LoadNEData(path)->Notes->GetNoteCount(), doc->Notes->GetNoteCount() - 1);
}

// A document of long notes, which take far more memory than their text, is refused before its notes
// are built when they would not fit, and opens when they do.
TEST_F(NEDataFiles, ADocumentWhoseNotesWouldNotFitIsRefused)
{
    TPtr<TNEData> doc = MakeDocument();
    // It is the length of the notes that costs memory here: each is 63 * 22050 = 1389150 samples
    // long, while its text is as short as that of any other note. The remainder by 84 keeps the
    // keys inside 0 to 83.
    for (uint32_t i = 0; i < 2000; ++i)
        doc->Notes->AddNote(i * 100, i * 100 + 63 * 22050, uint8_t(i % 84), 0, 0, 1, 1); // 64 seconds touched
    const std::string path = tmp.file("long.zne");
    doc->SaveToFile(path);
    // 4 MB hold the parsed text (about 3 MB) but not the notes (about 6.6 MB) beside it; 12 MB hold
    // both.
    zarn::test::MemoryFigure figure(std::uint64_t{4} << 20);
    EXPECT_THROW(LoadNEData(path), std::bad_alloc);
    // Still too little: about 3 MB of parsed text and 6.6 MB of notes come to 9.6 MB. A check that
    // looked at the notes alone would let the document through at this figure.
    figure.Set(std::uint64_t{8} << 20);
    EXPECT_THROW(LoadNEData(path), std::bad_alloc);
    figure.Set(std::uint64_t{12} << 20);
    EXPECT_EQ(LoadNEData(path)->Notes->GetNoteCount(), doc->Notes->GetNoteCount());
}

// Neither road of the reader (record, then XML) waits on a pipe in the document's place.
TEST_F(NEDataFiles, APipeInTheDocumentsPlaceIsRefusedAtOnce)
{
    zarn::test::TFifoGuard pipe(tmp.file("pipe.zne"));
    // A plain open of a pipe for reading waits until somebody opens it for writing. Without a look
    // at the file type first, the load would hang here instead of failing.
    EXPECT_EQ(FailureText([&] { LoadNEData(pipe.Path()); }),
              "This is not a regular file (a pipe, device or socket); it is not opened <" + pipe.Path() + ">");
    EXPECT_FALSE(pipe.Blocked());
}

// One latest note time holds for every reader and writer: a note just before it goes out and comes
// back in both kinds of file; one past it is refused by both writers, and the old file stays.
TEST_F(NEDataFiles, NotesKeepToTheLatestNoteTimeInEveryFile)
{
    // The extension selects the writer and the reader, so the same steps run once through the XML
    // form and once through the MIDI form.
    for (const char* name : {"long.zne", "long.mid"}) {
        SCOPED_TRACE(name);
        const std::string path = tmp.file(name);
        TPtr<TNEData> doc = MakeDocument();
        doc->Notes->AddNote(MaxNoteTime - 44100, MaxNoteTime - 1000, 50, 0, 100, 1, 1);
        doc->TotalLength = MaxNoteTime;
        doc->SaveToFile(path);
        const auto good = ReadFileBytes(path);
        const TPtr<TNEData> back = LoadNEData(path);
        TNoteArray read;
        back->Notes->GetAllNotes(read);
        // The late note is found by its key, as no note of MakeDocument has key 50 and the times
        // may have moved slightly.
        const auto late = std::find_if(read.begin(), read.end(), [](const TNote* n) { return n->GetPitch() == 50; });
        ASSERT_NE(late, read.end());
        // MIDI stores times in ticks, so a note can come back a little off. The 200 samples
        // allowed are about 9 ms at 22050 samples per second.
        EXPECT_NEAR(double((*late)->GetBegin()), double(MaxNoteTime - 44100), 200.0);
        EXPECT_NEAR(double((*late)->GetEnd()), double(MaxNoteTime - 1000), 200.0);

        // The begin is still within the limit and the end is one sample past it, so the check must
        // look at the end. The 27 h 3 min of the message are about 97380 * 22050 = 2147229000
        // samples, close to the largest int32_t.
        doc->Notes->AddNote(MaxNoteTime - 100, MaxNoteTime + 1, 52, 0, 100, 1, 1);
        EXPECT_EQ(FailureText([&] { doc->SaveToFile(path); }),
                  "Cannot write to " + path + "\nNotes reach later than a file can hold (27 h 3 min).");
        EXPECT_EQ(ReadFileBytes(path), good);
    }
    // A file of the editor's own kind with such a note (written past the writer's check) is refused
    // on reading.
    TPtr<TNEData> late = MakeDocument();
    late->Notes->AddNote(MaxNoteTime - 100, MaxNoteTime + 1, 52, 0, 100, 1, 1);
    WriteFileText(tmp.file("late.zne"), late->GetXMLString());
    EXPECT_EQ(FailureText([&] { LoadNEData(tmp.file("late.zne")); }),
              "Notes reach later than a file can hold (27 h 3 min). <" + tmp.file("late.zne") + ">");
}

TEST_F(NEDataFiles, NotesOutsideTheEditorsKeysLoadMovedByOctavesAndReported)
{
    TPtr<TNEData> doc = MakeDocument();
    // 21 - 24 is -3, which a uint8_t holds as 253. Keys below the editor's range therefore look
    // like very high ones until they are turned back into MIDI keys.
    doc->Notes->AddNote(3000, 4000, uint8_t(21 - 24), -624, 0, 1, 1); // A0, stored as key 21
    doc->Notes->AddNote(5000, 6000, uint8_t(120 - 24), -624, 0, 1, 1);
    const std::string path = tmp.file("wide.zne");
    doc->SaveToFile(path);
    TMidiImportReport report;
    TPtr<TNEData> back = LoadNEData(path, &report);
    TNoteArray notes;
    back->Notes->GetAllNotes(notes);
    std::vector<int> pitches;
    for (const TNote* n : notes)
        if (n->GetBegin() == 3000 || n->GetBegin() == 5000)
            pitches.push_back(n->GetPitch());
    std::sort(pitches.begin(), pitches.end());
    // MIDI key 21 goes up one octave to 33, which is key 9. Key 96 goes down by two octaves to 72,
    // since 84 after the first is still one past the last key.
    EXPECT_EQ(pitches, (std::vector<int>{9, 72}));
    EXPECT_EQ(report.Raised.Count, 1u);
    EXPECT_EQ(report.Raised.FirstTime, 3000u);
    // The report counts notes and not octaves: the note moved by two octaves counts once. The
    // times in the report are the begins of the moved notes.
    EXPECT_EQ(report.Lowered.Count, 1u);
    EXPECT_EQ(report.Lowered.FirstTime, 5000u);
}

TEST_F(NEDataFiles, BinaryRecordAndOldRecordsLoad)
{
    TPtr<TNEData> doc = MakeDocument();
    const std::string bxml = tmp.file("record.zne");
    std::string error;
    ASSERT_TRUE(SaveSerialToFile(bxml, *doc, error)) << error;
    EXPECT_EQ(ReadFileBytes(bxml).size() > 8, true);
    TPtr<TNEData> fromRecord = LoadNEData(bxml);
    EXPECT_EQ(fromRecord->GetXMLString().size(), TPtr<TNEData>(LoadNEData(bxml))->GetXMLString().size());
    EXPECT_EQ(NoteValues(*fromRecord->Notes), NoteValues(*doc->Notes));
    EXPECT_EQ(fromRecord->TotalLength, 123456u);

    struct Case {
        uint32_t version;
        uint32_t totalLength;
        int32_t shift;
        unsigned tracks;
    };
    // Both versions carry properties and length, but only version 2 has the shift, hence 0 against
    // -321. Version 0 has different rules and its own test below.
    for (const Case c : {Case{1, 123456, 0, 3}, Case{2, 123456, -321, 3}}) {
        SCOPED_TRACE(c.version);
        const std::string path = tmp.file("old" + std::to_string(c.version) + ".zne");
        WriteFileBytes(path, OldRecord(c.version, *doc));
        TPtr<TNEData> old = LoadNEData(path);
        EXPECT_EQ(old->TotalLength, c.totalLength);
        EXPECT_EQ(old->GSShift, c.shift);
        EXPECT_EQ(old->Properties->GetTrackCount(), c.tracks);
        EXPECT_EQ(NoteValues(*old->Notes), NoteValues(*doc->Notes));
        // The record holds the name "Take 1", and the name of the file replaces it, as with an XML
        // document.
        EXPECT_EQ(old->Name, "old" + std::to_string(c.version));
    }
}

TEST_F(NEDataFiles, VersionZeroDropsHighTracksAndShowsTheRest)
{
    TPtr<TNEData> doc = MakeDocument();
    // A fourth note on track 200, beyond what a version 0 document keeps. All four are then
    // hidden, so a visible note after loading shows that the reader set the flag itself.
    doc->Notes->AddNote(100, 200, 10, 0, 0, 200, 1);
    TNoteArray all;
    doc->Notes->GetAllNotes(all);
    for (TNote* n : all)
        n->SetFlag(TNoteFlags::fVisible, false);
    const std::string path = tmp.file("v0.zne");
    WriteFileBytes(path, OldRecord(0, *doc));
    TPtr<TNEData> old = LoadNEData(path);
    EXPECT_EQ(old->Notes->GetNoteCount(), 3u);
    // The vector still holds the four hidden notes of the written document. The loop below relies
    // on GetAllNotes replacing them with those of the loaded one.
    old->Notes->GetAllNotes(all);
    for (TNote* n : all)
        EXPECT_TRUE(n->HasFlag(TNoteFlags::fVisible));
    // A version 0 record has no length field, so the length comes from the notes that are left.
    EXPECT_EQ(old->TotalLength, old->Notes->GetLength()); // fitted
}

TEST_F(NEDataFiles, OldPropertiesRecordFillsUnsetColoursFromTheScheme)
{
    const std::string path = tmp.file("oldprops.zne");
    WriteFileBytes(path, OldRecord(1, *MakeDocument(), true));
    TPtr<TNEData> old = LoadNEData(path);
    ASSERT_EQ(old->Properties->GetTrackCount(), 3u);
    // Track 0 is the exception: it stays without a colour, while track 2, equally unset in the
    // record, takes its default. The colour that was set on track 1 is kept.
    EXPECT_EQ(old->Properties->Tracks[0].Color, NENoColor);
    EXPECT_EQ(old->Properties->Tracks[1].Color, 0x0000FFu);
    EXPECT_EQ(old->Properties->Tracks[2].Color, GetNEDefaultTrackColor(2));
}

TEST_F(NEDataFiles, DamagedFilesFailWithTheirMessageAndLoadNothing)
{
    auto record = [](uint32_t version) { return OldRecord(version, *MakeDocument()); };
    TByteVector truncated = record(2);
    // The last field is the four-byte shift, so cutting three bytes leaves one byte of it.
    // Everything before it can be read, and the failure must come from the very end of the record.
    truncated.resize(truncated.size() - 3);
    // The length field claims far more text than the four bytes that follow, so the claim has to
    // be checked against what is there.
    TByteVector hugeLength = {'b', 'X', 'M', 'L', 0x7F, 0xFF, 0xFF, 0xFF, '<', 'a', '/', '>'};
    struct Case {
        const char* name;
        std::string text;
        TByteVector bytes;
        std::string message;
    };
    // The numbers sit at the edges of their types. A length of 4294967296 is 2^32, one more than a
    // uint32_t holds, and must not wrap to 0. A first band of 2147483647 leaves no room in an int
    // for the 83 bands above it. The name of a case also becomes its file name.
    const std::vector<Case> cases = {
        {"v3", "", record(3), "Cannot read file: newer or incompatible file format."},
        {"root", "<hNEDat Version=\"1\" TotalLength=\"1\" GSShift=\"0\"/>", {}, "ZNE data is damaged"},
        {"nolength", "<hNEData Version=\"1\" GSShift=\"0\"/>", {}, "Missing or incorrect data in saved file."},
        {"badshift",
         "<hNEData Version=\"1\" TotalLength=\"1\" GSShift=\"x\"/>",
         {},
         "Missing or incorrect data in saved file."},
        {"toolong",
         "<hNEData Version=\"1\" TotalLength=\"4294967296\" GSShift=\"0\"/>",
         {},
         "Missing or incorrect data in saved file."},
        {"negativelength",
         "<hNEData Version=\"1\" TotalLength=\"-1\" GSShift=\"0\"/>",
         {},
         "Missing or incorrect data in saved file."},
        {"backwardnote", BackwardNoteText(), {}, "Missing or incorrect data in saved file."},
        // Spectral data whose bands are no keys or whose frames never end.
        {"highband", SpectralText("2147483647", "256"), {}, "Missing or incorrect data in saved file."},
        {"lowband", SpectralText("-2147483648", "256"), {}, "Missing or incorrect data in saved file."},
        {"billionband", SpectralText("1000000000", "256"), {}, "Missing or incorrect data in saved file."},
        {"endlessframes", SpectralText("0", "1e308"), {}, "Missing or incorrect data in saved file."},
        {"hugeframes", SpectralText("0", "1e20"), {}, "Missing or incorrect data in saved file."},
        {"badnotes", "<hNEData Version=\"1\" TotalLength=\"1\" GSShift=\"0\"><TNotes/></hNEData>", {}, ""},
        {"truncated", "", truncated, "is damaged"},
        {"hugelength", "", hugeLength, "is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.file(std::string(c.name) + ".zne");
        // A case with bytes is written as a binary record, and one without them from its text.
        if (c.bytes.empty())
            WriteFileText(path, c.text);
        else
            WriteFileBytes(path, c.bytes);
        const std::string failure = FailureText([&] { LoadNEData(path); });
        EXPECT_NE(failure, "(no failure)");
        // Looks for the message inside the failure, because the full text also contains the path,
        // which is checked separately.
        EXPECT_NE(failure.find(c.message), std::string::npos) << failure;
        EXPECT_NE(failure.find(path), std::string::npos) << failure; // the box names the file
    }
}

// A document larger than the largest the program reads is refused by its size before either road
// reads it, whatever its first bytes claim; zeros (a hole of a sparse file) end the reading there.
TEST_F(NEDataFiles, ZerosAndDocumentsTooLargeAreRefusedHavingReadLittle)
{
    const std::string path = tmp.file("huge.zne");
    const std::string record("bXML\x7F\xFF\xFF\xF0<hNEData", 16); // a text of 2 GB claimed
    // A complete document, so in the first two cases the only damage is the zeros after it; a
    // single one is enough.
    const std::string document = MakeDocument()->ToXMLFileText();
    const std::string damaged = path + " is damaged";
    const std::string tooLarge = "The file cannot be read (it is too large) <" + path + ">";
    const struct {
        std::string head;
        std::uintmax_t size;
        std::string failure;
    } cases[] = {
        {document, document.size() + 1, damaged},
        {document, MaxXMLFileSize, damaged},
        {record, MaxXMLFileSize, damaged},
        {record, MaxXMLFileSize + 1, tooLarge},
        {record, std::uintmax_t{3} << 30, tooLarge},
    };
    // The limit itself still belongs to the allowed sizes: at MaxXMLFileSize the contents are
    // judged, and one byte more is refused for the size. The 3 GB case is past the range of
    // int32_t, so a size kept in one would come out negative.
    for (const auto& c : cases) {
        zarn::test::WriteSparseFile(path, c.head, c.size);
        // The counter covers the whole process, so the difference around one load is used. Less
        // than 1 MB may be read although the files are far larger, which rules out reading the
        // zeros first and judging afterwards.
        const std::uint64_t before = zarn::test::BytesReadByProcess();
        EXPECT_EQ(FailureText([&] { LoadNEData(path); }), c.failure) << c.head.substr(0, 4) << " " << c.size;
        EXPECT_LT(zarn::test::BytesReadByProcess() - before, 1u << 20) << c.head.substr(0, 4) << " " << c.size;
    }
    // The same path with nothing after the document loads, so the refusals above came from the
    // size and the zeros.
    WriteFileText(path, document);
    EXPECT_EQ(LoadNEData(path)->Notes->GetNoteCount(), 3u);
}

TEST(NEData, OldVersionThreeIsRefusedAsNewer)
{
    TByteVector bytes = OldRecord(3, *MakeDocument());
    TMemStream in(bytes);
    TNEData doc;
    EXPECT_EQ(FailureText([&] { doc.ReadBinary(in); }), "Cannot read file: newer or incompatible file format.");
    // The refusal comes before anything is put into the document, so it still has no notes.
    EXPECT_TRUE(doc.Notes.IsEmpty());
}

TEST(NEData, NegativeLengthsAndBackwardNotesAreRefusedByEveryRoad)
{
    const std::string negative = "<hNEData Version=\"1\" TotalLength=\"-1\" GSShift=\"0\"/>";
    TPtr<TNEData> backward = MakeDocument();
    backward->Notes->AddNote(7000, 6999, 40, 0, 0, 1, 1);
    // Builds a binary record by hand around an XML text, because saving would refuse these
    // documents. The loop below sends damage through the XML inside such a record and through the
    // old field-by-field layout, and expects the same message from both.
    auto bxml = [](const std::string& text) {
        TByteVector bytes;
        TMemStream out(bytes);
        WriteSignature(out, "bXML");
        WriteString(out, text);
        return bytes;
    };
    for (TByteVector bytes : {bxml(negative), bxml(BackwardNoteText()), OldRecord(2, *backward)}) {
        TMemStream in(bytes);
        TNEData doc;
        EXPECT_EQ(FailureText([&] { doc.ReadBinary(in); }), "Missing or incorrect data in saved file.");
        EXPECT_TRUE(doc.Notes.IsEmpty());
    }
    // A note may still end where it begins.
    TPtr<TNEData> empty = MakeDocument();
    empty->Notes->AddNote(7000, 7000, 40, 0, 0, 1, 1);
    TNEData doc;
    doc.FromXMLString(empty->GetXMLString());
    EXPECT_EQ(NoteValues(*doc.Notes), NoteValues(*empty->Notes));
}

TEST(NEData, MisnamedPropertyElementsAreRefused)
{
    TiXmlElement wrong("Properties");
    TNEProperties properties;
    // The element name is checked before its contents, and the message names the type that was
    // expected rather than the element found. No path follows, since no file is involved.
    EXPECT_EQ(FailureText([&] { properties.ReadXML(&wrong); }), "TNEProperties data is damaged.");
    NETrackAttributes attributes;
    EXPECT_EQ(FailureText([&] { attributes.ReadXML(&wrong); }), "NETrackAttributes data is damaged.");
}

// Track n is the first child named "Track<n>", in any order among the others, up to the first
// number missing; an entry without attributes adds no track.
TEST(NEData, TrackListIsReadByNumberUpToTheFirstMissingOne)
{
    const auto entry = [](const std::string& name, int color) {
        return "<" + name + "><NETrackAttributes Color=\"" + std::to_string(color) + "\"/></" + name + ">";
    };
    std::string reversed;
    std::vector<uint32_t> many;
    // Written from 2999 down to 0, with colour n + 100 for track n. The result must follow the
    // numbers and not the order in the file, so colour 100 comes first.
    for (int n = 2999; n >= 0; --n)
        reversed += entry("Track" + std::to_string(n), n + 100);
    for (int n = 0; n < 3000; ++n)
        many.push_back(uint32_t(n + 100));
    // An entry without attributes does not stop the list: Track1 with colour 9 becomes the first
    // track. Of two entries named Track0 the first counts. Names such as Track00 or Track_0 are
    // not Track0, and without that one the list is empty even though Track1 exists. The number
    // 18446744073709551616 is 2^64 and must not wrap round to 0.
    const struct {
        std::string entries;
        std::vector<uint32_t> colors;
    } cases[] = {
        {entry("Track0", 5) + entry("Track2", 7), {5}},
        {"<Track0/>" + entry("Track1", 9), {9}},
        {entry("Track1", 2) + "<Other/>" + entry("Track0", 1) + entry("Track2", 3), {1, 2, 3}},
        {entry("Track0", 1) + entry("Track0", 4) + entry("Track1", 2), {1, 2}},
        {entry("Track00", 1) + entry("Track1", 2) + entry("Track", 3) + entry("Track_0", 4), {}},
        {entry("Track0.0", 1) + entry("Track-0", 2) + entry("track0", 3) + entry("Track0", 5), {5}},
        {entry("Track18446744073709551616", 1) + entry("Track0", 6), {6}},
        {reversed, many},
    };
    for (const auto& c : cases) {
        TNEProperties properties;
        properties.FromXMLString("<TNEProperties Version=\"1\">" + c.entries + "</TNEProperties>");
        std::vector<uint32_t> colors;
        for (unsigned i = 0; i < properties.GetTrackCount(); ++i)
            colors.push_back(properties.GetTrackColor(i));
        EXPECT_EQ(colors, c.colors) << c.entries.substr(0, 200);
    }
    TNEProperties properties;
    properties.FromXMLString("<TNEProperties><Track0><NETrackAttributes Color=\"5\" Solo=\"1\"/></Track0>"
                             "</TNEProperties>");
    // Solo is written in the element, yet track 0 is not solo after reading, the same exception as
    // for a whole document.
    EXPECT_FALSE(properties.GetTrackSolo(0));
}

TEST(NEData, DefaultTrackColoursWrapAroundTheScheme)
{
    // The scheme is shared by the whole process, so its colours are kept to be put back at the
    // end. Tracks 1 to 12 use slots 0 to 11 in order, which is why asking for i + 1 returns slot
    // i.
    std::array<uint32_t, 12> scheme, previous;
    for (uint32_t i = 0; i < 12; ++i) {
        scheme[i] = 100 + i;
        previous[i] = GetNEDefaultTrackColor(i + 1);
    }
    SetNESchemeTrackColors(scheme);
    TNEProperties properties;
    // Track 0 uses slot 3. That is also what (track - 1) % 12 gives in uint32_t: 0 - 1 becomes
    // 4294967295, and the remainder is 3. Track 13 is back at slot 0.
    EXPECT_EQ(properties.GetTrackColor(0), 103u);
    EXPECT_EQ(properties.GetTrackColor(1), 100u);
    EXPECT_EQ(properties.GetTrackColor(12), 111u);
    EXPECT_EQ(properties.GetTrackColor(13), 100u);
    properties.SetTrackCount(2);
    // Setting the count stores the default colours in the new entries, so they are no longer
    // looked up later.
    EXPECT_EQ(properties.Tracks[0].Color, 103u);
    properties.SetTrackSolo(1, true);
    properties.SetTrackSolo(5, true); // beyond the list: ignored
    EXPECT_TRUE(properties.AnySolo);
    properties.SetTrackSolo(1, false);
    // Clearing the one real solo turns the flag off. Had the call for track 5 counted, the flag
    // would still be set here.
    EXPECT_FALSE(properties.AnySolo);
    SetNESchemeTrackColors(previous);
}

TEST(NEData, ClipNoteToArea)
{
    // Times are 64-bit in the table so that it can show negative ones. A wanted begin of -1 stands
    // for a note that is marked as deleted.
    struct Case {
        int64_t begin, end;
        int key;
        int64_t wantBegin, wantEnd; // -1: deleted
    };
    // The area covers times 0 to 100000 and keys 0 to 83. A note that begins exactly at 100000 is
    // already outside.
    const TNEClipArea area = TNEClipArea::ForDocument(100000);
    const Case cases[] = {
        {1000, 2000, 40, 1000, 2000},       // inside
        {-500, 3000, 40, 0, 3000},          // starts before 0
        {90000, 120000, 40, 90000, 100000}, // ends after the document
        {-500, 200000, 40, 0, 100000},      // both
        {100000, 120000, 40, -1, -1},       // wholly after the end
        {-3000, -1000, 40, -1, -1},         // wholly before 0
        {1000, 2000, 84, -1, -1},           // key 84
        {1000, 2000, 253, -1, -1},          // a key pushed below 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.begin << ".." << c.end << " key " << c.key);
        // A note stores unsigned values, so -500 becomes 4294966796 and a key of -3 becomes 253.
        // The clip has to read such a begin as lying before 0, or the second case would look like
        // a note after the end.
        TSimpleNote note(uint32_t(c.begin), uint32_t(c.end), uint8_t(c.key), 0, 0, 1, 1);
        ClipNoteToArea(area, note);
        if (c.wantBegin < 0) {
            EXPECT_TRUE(note.HasFlag(TNoteFlags::fDeleted));
            // The clip marks the note and does not remove it, so its times no longer matter and
            // are not compared.
            continue;
        }
        EXPECT_FALSE(note.HasFlag(TNoteFlags::fDeleted));
        EXPECT_EQ(note.GetBegin(), uint32_t(c.wantBegin));
        EXPECT_EQ(note.GetEnd(), uint32_t(c.wantEnd));
    }
}

TEST(NEData, ShorteningWithClipCutsNotesAndBars)
{
    TPtr<TNEData> doc = MakeDocument();
    doc->TotalLength = 100000;
    doc->Notes->AddNote(60000, 70000, 30, 0, 0, 1, 1);
    // Without the clip only the length changes: the note at 60000 and the bar that ends at 88200
    // stay, though both now reach past the end.
    doc->SetTotalLength(50000, false);
    EXPECT_EQ(doc->TotalLength, 50000u);
    EXPECT_EQ(doc->Notes->GetNoteCount(), 4u);
    EXPECT_EQ(doc->Notes->Bars.size(), 2u);

    // The length is set back by hand so that the next call shortens again, this time with the
    // clip.
    doc->TotalLength = 100000;
    doc->SetTotalLength(35000, true);
    EXPECT_EQ(doc->TotalLength, 35000u);
    TNoteArray notes;
    doc->Notes->GetAllNotes(notes);
    // The note at 60000 is gone, and the one from 30000 to 40000 is cut to end at 35000. It is
    // taken as the third entry because the notes are expected in order of their begin.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[2]->GetBegin(), 30000u);
    EXPECT_EQ(notes[2]->GetEnd(), 35000u);
    ASSERT_EQ(doc->Notes->Bars.size(), 0u); // the first bar [0, 44100) straddles the cut
    // Cutting changes the end of a note that is already filed in the index, so the index is
    // checked as well as the notes.
    EXPECT_TRUE(doc->Notes->CheckIndex());

    // A length on a bar line keeps the bar that ends there.
    for (const uint32_t length : {88200u, 44100u}) {
        doc = MakeDocument();
        doc->TotalLength = 100000;
        doc->SetTotalLength(length, true);
        ASSERT_FALSE(doc->Notes->Bars.empty());
        EXPECT_EQ(doc->Notes->Bars.rbegin()->End, int32_t(length));
        // 88200 / 44100 leaves both bars and 44100 / 44100 leaves the first. Each length needs a
        // fresh document, since the cut before it has removed bars for good.
        EXPECT_EQ(doc->Notes->Bars.size(), length / 44100);
    }
}

TEST(NEData, CreatingDocuments)
{
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->AddNote(0, 30000, 40, 0, 0, 1, 1);
    TPtr<TNEData> made = CreateNEData(nullptr, notes, nullptr, "Result");
    // The document takes over the notes object it is given and makes no copy, so a change made
    // through either pointer is seen by both. Its length is the end of the last note, 30000.
    EXPECT_EQ(made->Notes, notes);
    EXPECT_EQ(made->TotalLength, 30000u);
    EXPECT_FALSE(made->Saved);
    EXPECT_EQ(made->Name, "Result");
    EXPECT_EQ(made->GetDataType(), 5);
    EXPECT_STREQ(made->GetDefaultExtension(), "zne");

    TPtr<TNEData> empty = CreateEmptyNEData(0);
    EXPECT_EQ(empty->TotalLength, 0u);
    EXPECT_TRUE(empty->Saved);
    EXPECT_EQ(empty->Name, "New Composition");
    ASSERT_TRUE(empty->Notes);
    // The length is given in seconds: 10 * 22050 = 220500 samples.
    EXPECT_EQ(CreateEmptyNEData(10)->TotalLength, 220500u);
}

TEST_F(NEDataFiles, MidiExportLeavesTheDocumentAndImportReadsItBack)
{
    TPtr<TNEData> doc = MakeDocument();
    const std::string own = tmp.file("own.zne");
    doc->SaveToFile(own);
    const auto ownBytes = ReadFileBytes(own);
    const auto before = doc->GetXMLString();
    const std::string mid = tmp.file("export.mid");
    doc->SaveToFile(mid);
    const auto bytes = ReadFileBytes(mid);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MThd");
    // The XML contains the path and the name as well as the notes, so equal texts show that an
    // export does not turn the document into the MIDI file. Its own file is compared too, as it
    // must not be written again.
    EXPECT_EQ(doc->GetXMLString(), before);
    EXPECT_EQ(ReadFileBytes(own), ownBytes);

    TPtr<TNEData> imported = LoadNEData(mid);
    EXPECT_EQ(imported->Notes->GetNoteCount(), 2u); // the muted note is not played, so not written
    EXPECT_EQ(imported->FilePath, mid);
    EXPECT_GE(imported->TotalLength, 40000u);
    WriteFileText(tmp.file("bad.mid"), "not midi");
    EXPECT_EQ(FailureText([&] { LoadNEData(tmp.file("bad.mid")); }),
              "Error reading MIDI file <" + tmp.file("bad.mid") + ">");
}

// A save that the system refuses says why, and the file that was there stays as it was.
TEST_F(NEDataFiles, AFailedSaveNamesTheSystemsReason)
{
    TPtr<TNEData> doc = MakeDocument();
    // A device that is always full stands in for a full disk: the .mid name leads to it.
    const std::string full = tmp.file("full.mid");
    // The link is needed for its extension, which leads to the MIDI writer; /dev/full itself has
    // none and goes to the document's own writer. Writes to this Linux device fail with ENOSPC.
    std::filesystem::create_symlink("/dev/full", full);
    const std::string noSpace = std::strerror(ENOSPC);
    EXPECT_EQ(FailureText([&] { doc->SaveToFile(full); }), "Writing file <" + full + "> is failed.\n" + noSpace);
    EXPECT_EQ(FailureText([&] { doc->SaveToFile("/dev/full"); }), "Cannot write to /dev/full\n" + noSpace);
    // A folder that is not there: the file cannot even be made.
    const std::string missing = tmp.file("gone/take.mid");
    // The MIDI writer has one message for a file it cannot open and another for a write that
    // fails. The document's own writer uses "Cannot write to" for both, and each adds the reason
    // from the system.
    EXPECT_EQ(FailureText([&] { doc->SaveToFile(missing); }),
              "Cannot open file <" + missing + "> for writing.\n" + std::strerror(ENOENT));
    EXPECT_EQ(FailureText([&] { doc->SaveToFile(tmp.file("gone/take.zne")); }),
              "Cannot write to " + tmp.file("gone/take.zne") + "\n" + std::strerror(ENOENT));
}

// Set in the environment of the process that saves without /proc; it holds the folder to save in.
constexpr const char* NoProcVariable = "ZARN_TEST_NO_PROC";
// Must stay equal to the suite and test name below, because the new process is told by this text
// which test to run.
constexpr const char* NoProcTest = "NEDataWithoutProc.InItsOwnProcess";

// What a container or chroot without /proc does to a save, in a process of its own that hides /proc
// from itself: the note document and its MIDI form are saved, new and over an old file, byte for byte
// as with /proc, and nothing else is left in the folder.
TEST(NEDataWithoutProc, InItsOwnProcess)
{
    // In an ordinary run the variable is not set and the test is skipped. It does its work when
    // ANoteDocumentSavesAsWithIt starts it with a folder.
    const char* variable = std::getenv(NoProcVariable);
    if (!variable)
        GTEST_SKIP() << "the part of the test below that runs in a process of its own";
    const std::string folder = variable;
    TPtr<TNEData> doc = MakeDocument();
    // These two files are the reference for the later comparisons, so they must be saved while
    // /proc can still be seen.
    doc->SaveToFile(folder + "/with.zne");
    doc->SaveToFile(folder + "/with.mid");
    {
        // The road that needs /proc: the save's temporary file has no name until the commit.
        TAtomicFile probe(folder + "/probe.zne");
        // Makes sure the reference files were saved by the usual road, so the later saves really
        // take a different one. The probe goes away without a commit and leaves no name in the
        // folder.
        EXPECT_TRUE(probe.IsUnnamed());
    }

    zarn::test::ProcHidden hidden;
    if (!hidden.Active()) {
        // _Exit does not flush the output buffers, so this is done first. The special exit code
        // tells the waiting test to skip instead of fail.
        std::fflush(nullptr);
        std::_Exit(zarn::test::ProcNotHidden);
    }
    ASSERT_FALSE(std::filesystem::exists("/proc/self/fd"));
    const std::string path = folder + "/take.zne";
    EXPECT_EQ(FailureText([&] { doc->SaveToFile(path); }), "(no failure)");
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(folder + "/with.zne"));
    // The first save made a new file and this one has to replace an old one. Both results must
    // equal the file saved with /proc.
    WriteFileText(path, "the old file");
    EXPECT_EQ(FailureText([&] { doc->SaveToFile(path); }), "(no failure)");
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(folder + "/with.zne"));
    EXPECT_EQ(NoteValues(*LoadNEData(path)->Notes), NoteValues(*doc->Notes));
    const std::string midi = folder + "/take.mid";
    EXPECT_EQ(FailureText([&] { doc->SaveToFile(midi); }), "(no failure)");
    EXPECT_EQ(ReadFileBytes(midi), ReadFileBytes(folder + "/with.mid"));

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted. A temporary file left
    // behind by a save would show up as an extra name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"take.mid", "take.zne", "with.mid", "with.zne"}));
}

TEST(NEDataWithoutProc, ANoteDocumentSavesAsWithIt)
{
    // The variable is set in the started process, and the skip keeps that process from starting
    // another one in turn.
    if (std::getenv(NoProcVariable))
        GTEST_SKIP();
    zarn::test::TempDir folder;
    // The folder travels in the environment variable. A passing run ends with 0 and a failing one
    // with another code, so beyond the special code for a skip only 0 is accepted.
    const int status = zarn::test::RunTestInOwnProcess(
        NoProcTest, {std::string(NoProcVariable) + "=" + folder.path().string()}, std::chrono::seconds(120));
    if (status == zarn::test::ProcNotHidden)
        GTEST_SKIP() << "the system refused a mount namespace (only root may make one)";
    EXPECT_EQ(status, 0);
}

TEST(NEData, UnknownFeatureElementsAreKeptAsTheyWere)
{
    const std::string text =
        "<hNEData Version=\"1\" TotalLength=\"5\" GSShift=\"0\"><TWinData Name=\"a\" FilePath=\"\"/>"
        "<NoHalgdata/><NoGS/><NoNotes/><NoProperties/><TFeatures><TuningInfo State=\"2\"/></TFeatures>"
        "</hNEData>";
    TNEData doc;
    doc.FromXMLString(text);
    EXPECT_TRUE(doc.Notes); // a file without notes still gives the editor a notes object
    // Reading from a string leaves the document unsaved, while LoadNEData marks it as saved, since
    // there a file holds the same contents.
    EXPECT_FALSE(doc.Saved);
    const std::string again = doc.GetXMLString();
    // The element is not known to the document but has to come out again with its attribute. The
    // space before the slash comes from the XML printer.
    EXPECT_NE(again.find("<TFeatures><TuningInfo State=\"2\" /></TFeatures>"), std::string::npos) << again;
}

// Registers the real audio and note-editor kinds for the test's duration.
class NEDataKinds : public TempDirTest {
protected:
    void SetUp() override
    {
        // Registering returns the kind that was there before, which is kept for TearDown. This has
        // to happen before the real kinds are registered below, or those would be saved as the old
        // ones.
        audioKind = RegisterWinDataKind(WINDATA_AUDIO, "TWavData", {});
        editorKind = RegisterWinDataKind(WINDATA_NOTE_EDITOR, "hNEData", {});
        RegisterAudioDocumentKind();
        RegisterNoteEditorDocumentKind();
    }
    void TearDown() override
    {
        // The kinds are shared by the whole process, so other tests would otherwise run with the
        // ones set here.
        RestoreWinDataKind(WINDATA_AUDIO, audioKind);
        RestoreWinDataKind(WINDATA_NOTE_EDITOR, editorKind);
    }

    // A document whose spectral data has a matrix of 10 frames of 220.5 samples and an audio source.
    static TPtr<TNEData> WithSpectralData(TPtr<TWavData>& audio)
    {
        // Starts from MakeDocument and takes out what a reader changes, so that the tests can
        // compare the complete XML before and after. The audio comes back through the reference
        // parameter, and the spectral data holds the same object.
        TPtr<TNEData> doc = MakeDocument();
        TWavData::Create("/music/take.wav", audio, 22050, 50000, 100, 40000, {});
        TPtr<HSpectralMatrix> matrix = MakeHSpectralMatrix();
        matrix->Resize(0, 84, 220.5, 10, 1);
        TGSData::Create(matrix, audio, "take", 100, 40000, doc->GSData);
        doc->GSData->Settings = TPtr<halgdat>::New();
        doc->GSShift = 0;
        doc->Notes->Bars.clear();                // bars are renumbered and given beats when read
        doc->Properties->SetTrackSolo(0, false); // never solo after reading
        return doc;
    }

    TWinDataKind audioKind, editorKind;
};

TEST_F(NEDataKinds, SpectralDataTravelsInTheXmlFileAndTheRecord)
{
    TPtr<TWavData> audio;
    TPtr<TNEData> doc = WithSpectralData(audio);
    // 10 frames of 220.5 samples are 2205; the shift was set to 0, so it takes nothing away.
    EXPECT_EQ(doc->GetSpectralLength(), 2205u);

    TNEData fromXml;
    fromXml.FromXMLString(doc->GetXMLString());
    ASSERT_TRUE(fromXml.GSData);
    EXPECT_EQ(fromXml.GSData->From, 100);
    EXPECT_EQ(fromXml.GSData->To, 40000);
    ASSERT_TRUE(fromXml.GSData->Matrix);
    EXPECT_EQ(fromXml.GSData->Matrix->BarCount, 10);
    ASSERT_TRUE(fromXml.GSData->AudioSource);
    EXPECT_EQ(fromXml.GSData->AudioSource->FilePath, "/music/take.wav");
    EXPECT_TRUE(fromXml.GSData->Settings); // the settings written with the document come back
    // The whole text can be compared because the helper removed the bars and the solo of track 0,
    // which do not survive reading unchanged.
    EXPECT_EQ(fromXml.GetXMLString(), doc->GetXMLString());

    // The old binary record with a spectral document in it.
    TByteVector bytes;
    TMemStream out(bytes);
    WriteSignature(out, "hNEData");
    WriteLong(out, 2);
    doc->TWinData::WriteBinary(out);
    // Here the spectral pointer is filled, where OldRecord writes an empty one. The other fields
    // follow in the same order as in a version 2 record.
    WritePtr(out, doc->GSData, "TGSData");
    WritePtr(out, doc->Notes, "TNotes");
    WritePtr(out, doc->Properties, "TNEProperties");
    WriteLong(out, int32_t(doc->TotalLength));
    WriteLong(out, doc->GSShift);
    TNEData fromRecord;
    TMemStream in(bytes);
    fromRecord.ReadBinary(in);
    ASSERT_TRUE(fromRecord.GSData && fromRecord.GSData->Matrix);
    EXPECT_EQ(fromRecord.GetSpectralLength(), 2205u);
    EXPECT_EQ(fromRecord.GSData->AudioSource->FilePath, "/music/take.wav");
}

TEST_F(NEDataKinds, CuttingSharedSpectralDataCutsAPrivateCopy)
{
    TPtr<TWavData> audio;
    TPtr<TNEData> doc = WithSpectralData(audio);
    // This second reference is what makes the cut work on a copy; without it the matrix would be
    // cut in place, as in the second half.
    const TPtr<TGSData> shared = doc->GSData; // held by another document too
    doc->TotalLength = 3000;
    doc->SetTotalLength(1000, true);
    EXPECT_EQ(shared->Matrix->BarCount, 10);
    ASSERT_NE(doc->GSData.Get(), shared.Get());
    EXPECT_EQ(doc->GSData->Matrix->BarCount, 4); // trunc(1000 / 220.5)
    // Only the matrix needs to be separate. The audio source and the settings are not changed by a
    // cut, so the copy points to the same objects.
    EXPECT_EQ(doc->GSData->AudioSource.Get(), shared->AudioSource.Get());
    EXPECT_EQ(doc->GSData->Settings.Get(), shared->Settings.Get());
    EXPECT_EQ(doc->GSData->From, 100);

    // Held by nobody else, it is cut in place.
    TGSData* own = doc->GSData.Get();
    doc->TotalLength = 1000;
    doc->SetTotalLength(500, true);
    EXPECT_EQ(doc->GSData.Get(), own);
    EXPECT_EQ(own->Matrix->BarCount, 2);
}

TEST_F(NEDataKinds, WorkspaceRecordHoldsEditorAndAudioDocuments)
{
    TPtr<TWavData> audio;
    TPtr<TNEData> doc = WithSpectralData(audio);
    TZarnState state;
    // The audio is a document of the workspace and also the source inside the second one. Both
    // have to come back, in the order they were added.
    state.Add(audio);
    state.Add(doc);
    TZarnState read;
    ReadBackBinary(state, read);
    ASSERT_EQ(read.GetList().size(), 2u);
    const auto readAudio = DynamicPtrCast<TWavDataBase>(read.GetList()[0]);
    const auto readDoc = DynamicPtrCast<TNEData>(read.GetList()[1]);
    // A cast to the wrong kind gives an empty pointer, so both are checked before they are used.
    ASSERT_FALSE(readAudio.IsEmpty() || readDoc.IsEmpty());
    EXPECT_EQ(readAudio->FilePath, "/music/take.wav");
    EXPECT_EQ(readDoc->GetXMLString(), doc->GetXMLString());
    EXPECT_EQ(NoteValues(*readDoc->Notes), NoteValues(*doc->Notes));
}

} // namespace

namespace {

TEST(NEData, AFailedReadLeavesTheDocumentAsItWas)
{
    TPtr<TNEData> doc = MakeDocument();
    const std::string before = doc->GetXMLString();
    const TPtr<TNotes> notes = doc->Notes;
    // The text starts with a new length, shift and name. A reader that stored values as it went
    // along would leave some of them behind when it fails later, and the text compared below would
    // differ.
    EXPECT_NE(FailureText([&] {
                  doc->FromXMLString("<hNEData Version=\"1\" TotalLength=\"9\" GSShift=\"0\"><TWinData Name=\"x\"/>"
                                     "<TNEProperties/><TNotes Version=\"2\"/></hNEData>");
              }),
              "(no failure)");
    // Compares the pointers: the document must still hold the same notes object and not an equal
    // one.
    EXPECT_EQ(doc->Notes, notes);
    EXPECT_EQ(doc->GetXMLString(), before);
}

} // namespace

namespace {

TEST(NEData, SpectralSpanAndCut)
{
    HSpectralMatrix matrix;
    matrix.Resize(0, 84, 220.5, 100, 1);
    // The loudest value sits in the last frame, which the cut below removes. The largest level
    // must then be worked out again, or it would still be 500. Writing to the bars directly does
    // not update it, hence the call that follows.
    matrix.Bars[99][0] = 500;
    matrix.UpdateMaxLevel();
    EXPECT_EQ(GetSpectralSpan(matrix, 0), 22050u);
    // The shift is added to the length: 22050 - 100 = 21950. A shift of -30000 would give -7950,
    // and the result stops at 0 because it is unsigned.
    EXPECT_EQ(GetSpectralSpan(matrix, -100), 21950u);
    EXPECT_EQ(GetSpectralSpan(matrix, -30000), 0u);
    CutSpectralMatrix(matrix, 22049); // trunc(22049 / 220.5) = 99 frames
    EXPECT_EQ(matrix.BarCount, 99);
    EXPECT_LT(matrix.GetMaxLevel(), 500);
    CutSpectralMatrix(matrix, 1000000); // never grows
    EXPECT_EQ(matrix.BarCount, 99);

    HSpectralMatrix flat;
    flat.Resize(0, 84, 0, 10, 1); // a frame length of 0 covers nothing and is not cut
    EXPECT_EQ(GetSpectralSpan(flat, 5), 0u);
    // The number of frames comes from a division by the frame length, which has no meaning for 0,
    // so all 10 frames stay even for a length of 0.
    CutSpectralMatrix(flat, 0);
    EXPECT_EQ(flat.BarCount, 10);
}

} // namespace
