// Document data, the workspace list and their records: captions and untitled numbers, finding a
// window by file, the audio, spectral and MIDI document records, the spectral XML form, saving a MIDI
// document and the workspace record with documents shared between records.
#include "foundation/Streams.h"
#include "model/DocumentKinds.h"
#include "model/GSData.h"
#include "model/MidData.h"
#include "model/MidiFile.h"
#include "model/MidiReader.h"
#include "model/NotesToMidi.h"
#include "model/ObjectRecords.h"
#include "model/WavDataBase.h"
#include "model/ZarnState.h"

#include "tests/model/MidiTestUtil.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/SerialRoundTrip.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

using miditest::BarTimes;
using zarn::test::FailureText;
using zarn::test::ReadRecord;
using zarn::test::WriteRecord;

namespace {

// The audio document as the model sees it; the real one lives in the audio layer.
class TFakeWavData : public TWavDataBase {
public:
    void SaveToFile(const std::string&) override {}
};

// A document of the note-editor kind, standing in for the note editor's own.
class TFakeNEData : public TWinData {
public:
    int GetDataType() const override { return WINDATA_NOTE_EDITOR; }
    const char* GetDefaultExtension() const override { return "zne"; }
    void SaveToFile(const std::string& path) override { SavedTo.push_back(path); }
    void WriteBinary(TBaseStream& stream) const override
    {
        WriteSignature(stream, "bXML");
        TWinData::WriteBinary(stream);
        WriteLong(stream, Extra);
    }
    void ReadBinary(TBaseStream& stream) override
    {
        ReadSignature(stream, "bXML");
        TWinData::ReadBinary(stream);
        ReadLong(stream, Extra);
    }
    std::vector<std::string> SavedTo;
    std::int32_t Extra = 0;
};

// Registers the fake audio and note-editor kinds and a workspace state for the test's duration.
class DocumentsTest : public zarn::test::TempDirTest {
protected:
    void SetUp() override
    {
        audioKind =
            RegisterWinDataKind(WINDATA_AUDIO, "TWavData", [] { return TPtr<TWinData>(TPtr<TFakeWavData>::New()); });
        editorKind = RegisterWinDataKind(WINDATA_NOTE_EDITOR, "hNEData",
                                         [] { return TPtr<TWinData>(TPtr<TFakeNEData>::New()); });
        SetZarnState(&state);
    }
    void TearDown() override
    {
        SetZarnState(nullptr);
        RestoreWinDataKind(WINDATA_AUDIO, audioKind);
        RestoreWinDataKind(WINDATA_NOTE_EDITOR, editorKind);
    }

    static TPtr<TFakeWavData> Audio(const std::string& path, int original, int begin, int end)
    {
        auto audio = TPtr<TFakeWavData>::New();
        audio->Describe(path, 22050, original, begin, end, {});
        return audio;
    }

    TZarnState state;
    TWinDataKind audioKind, editorKind;
};

TMDIChild* FakeWindow(int n)
{
    return reinterpret_cast<TMDIChild*>(static_cast<std::uintptr_t>(0x1000 * n));
}

// The audio document record field by field, with a chosen rate and numbers.
TByteVector AudioRecord(std::int32_t rate, std::int32_t original, std::int32_t begin, std::int32_t end)
{
    TFakeWavData document;
    document.FilePath = "/music/take.wav";
    TByteVector bytes = WriteRecord(document);
    TMemStream patch(bytes);
    patch.SetPosition(static_cast<int>(bytes.size()) - 16);
    WriteLong(patch, rate);
    WriteLong(patch, original);
    WriteLong(patch, begin);
    WriteLong(patch, end);
    return bytes;
}

} // namespace

TEST_F(DocumentsTest, CaptionsNumberUnsavedDocumentsPerKind)
{
    TFakeWavData lone;
    EXPECT_EQ(lone.GetName(), "Unsaved \".wav\" #1");

    auto first = TPtr<TMidData>::New(), second = TPtr<TMidData>::New();
    auto editor = TPtr<TFakeNEData>::New();
    first->Name = second->Name = "Take1";
    state.Add(first);
    EXPECT_EQ(first->GetName(), "Unsaved \"Take1.mid\" #1");
    state.Add(second);
    EXPECT_EQ(second->GetName(), "Unsaved \"Take1.mid\" #2");
    state.Remove(first);
    auto third = TPtr<TMidData>::New();
    state.Add(third);
    EXPECT_EQ(third->GetName(), "Unsaved \".mid\" #3");
    EXPECT_EQ(second->GetName(), "Unsaved \"Take1.mid\" #2");
    state.Add(editor);
    EXPECT_EQ(editor->GetName(), "Unsaved \".zne\" #1");

    // A number another document of the kind claims gives the highest plus one.
    auto copy = TPtr<TMidData>::New();
    copy->UntitledNumber = 2;
    state.Add(copy);
    EXPECT_EQ(copy->GetName(), "Unsaved \".mid\" #4");
    EXPECT_EQ(copy->UntitledNumber, 4);

    // A document with a file shows its path; SetFileName clears the number and marks it saved.
    copy->SetFileName("/songs/Take 2.mid");
    EXPECT_EQ(copy->GetName(), "/songs/Take 2.mid");
    EXPECT_EQ(copy->Name, "Take 2");
    EXPECT_EQ(copy->UntitledNumber, 0);
    EXPECT_TRUE(copy->Saved);
}

TEST_F(DocumentsTest, WorkspaceListAndWindowsByFile)
{
    auto midi = TPtr<TMidData>::New();
    state.Add(midi);
    state.Add(midi);
    EXPECT_EQ(state.GetList().size(), 1u);
    state.Remove(midi);
    EXPECT_TRUE(state.GetList().empty());

    auto unseen = TPtr<TMidData>::New(), shown = TPtr<TMidData>::New();
    auto audio = Audio("/x/a.wav", 10, 0, 9), audioShown = Audio("/x/b.wav", 10, 0, 9);
    const std::string file = tmp.file("song.mid");
    unseen->SetFileName(file);
    shown->SetFileName(file);
    shown->Window = FakeWindow(1);
    audioShown->Window = FakeWindow(2);
    for (const TPtr<TWinData>& d :
         {TPtr<TWinData>(unseen), TPtr<TWinData>(audio), TPtr<TWinData>(shown), TPtr<TWinData>(audioShown)})
        state.Add(d);

    EXPECT_EQ(state.GetWaveWindow(), FakeWindow(2));
    EXPECT_EQ(state.FindWindowByFile(""), nullptr);
    // A matching document without a window is passed over.
    EXPECT_EQ(state.FindWindowByFile(file), FakeWindow(1));
    // Other spellings of the same file find it; on Linux another letter case is another file.
    const auto relative = std::filesystem::relative(file, std::filesystem::current_path()).string();
    EXPECT_EQ(state.FindWindowByFile(relative), FakeWindow(1));
    EXPECT_EQ(state.FindWindowByFile(tmp.file("x/../song.mid")), FakeWindow(1));
    EXPECT_EQ(state.FindWindowByFile(tmp.file("Song.mid")), nullptr);
    // Two spellings of a file in a folder that does not exist yet name one file.
    EXPECT_TRUE(
        SameFilePath("no-such-folder/a.mid", (std::filesystem::current_path() / "no-such-folder/a.mid").string()));

    // Saving onto the file another window shows is refused; onto the own window's file it saves.
    auto editor = TPtr<TFakeNEData>::New();
    TPtr<TWinData> handle = editor;
    EXPECT_EQ(FailureText([&] { SaveWinDataToFile(handle, file); }),
              "Some other window is associated with this file.\nPlease close it first.");
    EXPECT_TRUE(editor->SavedTo.empty());
    editor->Window = FakeWindow(1);
    SaveWinDataToFile(handle, file);
    EXPECT_EQ(editor->SavedTo, std::vector<std::string>{file});
}

TEST_F(DocumentsTest, AudioDocumentRecordRescalesAndRefusesBadNumbers)
{
    auto original = Audio("/music/take.wav", 1001, 3, 999);
    original->Name = "take";
    TFakeWavData read;
    ReadRecord(read, WriteRecord(*original));
    EXPECT_EQ(read.FilePath, "/music/take.wav");
    EXPECT_TRUE(read.Saved);
    EXPECT_EQ(std::tie(read.OriginalLength, read.BegPos, read.EndPos, read.SourceLength),
              std::tie(original->OriginalLength, original->BegPos, original->EndPos, original->OriginalLength));
    EXPECT_TRUE(read.Source.IsEmpty());
    EXPECT_TRUE(read.SourcePath.empty());

    ReadRecord(read, AudioRecord(44100, 1001, 3, -1));
    EXPECT_EQ(read.OriginalLength, 500);
    EXPECT_EQ(read.SourceLength, 500);
    EXPECT_EQ(read.BegPos, 1);
    EXPECT_EQ(read.EndPos, 0); // -0.5 truncated toward zero

    struct Case {
        std::int32_t rate, original, begin, end;
    };
    for (const Case& c : {Case{0, 10, 0, 9}, Case{-22050, 10, 0, 9}, Case{22050, -1, 0, 9}, Case{22050, 10, -5, 9},
                          Case{22050, 10, 0, -2}, Case{1, 0x7FFFFFFF, 0, 9}}) {
        TFakeWavData bad;
        bad.OriginalLength = 77;
        EXPECT_EQ(FailureText([&] { ReadRecord(bad, AudioRecord(c.rate, c.original, c.begin, c.end)); }),
                  "Invalid data format")
            << c.rate << " " << c.original << " " << c.begin << " " << c.end;
        EXPECT_EQ(bad.FilePath, "/music/take.wav"); // the document part was read first
        EXPECT_EQ(bad.OriginalLength, 77);
    }

    TByteVector newer = WriteRecord(*original);
    newer[11] = 1; // version 1 of "TWavData"
    EXPECT_EQ(FailureText([&] { ReadRecord(read, newer); }), "Unknown data format version");
}

TEST_F(DocumentsTest, SpectralRecordSharesItsAudioDocument)
{
    auto audio = Audio("/music/take.wav", 44100, 100, 44000);
    auto matrix = MakeHSpectralMatrix();
    matrix->Resize(12, 60, 256, 3, 1);
    TPtr<TGSData> gs;
    TGSData::Create(matrix, audio, "take", 100, 44000, gs);
    EXPECT_TRUE(gs->FilePath.empty());
    EXPECT_EQ(gs->GetDataType(), 3);

    // The audio document written before the spectral data becomes a back-reference inside it.
    TByteVector bytes;
    TMemStream out(bytes);
    WritePtr(out, audio, "TWavData");
    WritePtr(out, gs, "TGSData");
    TMemStream in(bytes);
    TPtr<TWavDataBase> audioRead;
    TPtr<TGSData> gsRead;
    ReadPtr(in, audioRead, "TWavData");
    ReadPtr(in, gsRead, "TGSData");
    EXPECT_EQ(gsRead->AudioSource.Get(), audioRead.Get());
    EXPECT_EQ(gsRead->Name, "take");
    EXPECT_EQ(std::tie(gsRead->From, gsRead->To), std::tie(gs->From, gs->To));
    EXPECT_EQ(gsRead->Matrix->NoteCount, 60);
    EXPECT_EQ(gsRead->Matrix->BarCount, 3);

    // Rate 0 fails after the matrix was read; the document keeps its range.
    TGSData plain;
    TByteVector zero = WriteRecord(plain);
    TMemStream patch(zero);
    patch.SetPosition(static_cast<int>(zero.size()) - 15 - 12); // before the empty audio record
    WriteLong(patch, 0);
    gsRead->From = 5;
    EXPECT_EQ(FailureText([&] { ReadRecord(*gsRead, zero); }), "Invalid data format");
    EXPECT_EQ(gsRead->From, 5);

    // Without a registered audio document kind, an audio document cannot be made.
    const TWinDataKind saved = RegisterWinDataKind(WINDATA_AUDIO, "TWavData", {});
    TGSData again;
    EXPECT_EQ(FailureText([&] { ReadRecord(again, WriteRecord(*gs)); }), "Unknown data type");
    RestoreWinDataKind(WINDATA_AUDIO, saved);
}

TEST_F(DocumentsTest, SpectralXmlRoundTripAndRefusals)
{
    auto audio = Audio("/music/take.wav", 1001, 10, 990);
    TPtr<TGSData> gs;
    TGSData::Create({}, audio, "take", 10, 990, gs);
    TiXmlElement element("NoGS");
    gs->WriteXML(&element);
    ASSERT_EQ(element.ValueStr(), "TGSData");
    ASSERT_NE(element.FirstChildElement("NoGSGS"), nullptr);
    const TiXmlElement* audioElement = element.FirstChildElement("AudioSource");
    ASSERT_NE(audioElement, nullptr);
    EXPECT_STREQ(audioElement->Attribute("FilePath"), "/music/take.wav");

    // Settings given: both documents get their own copy.
    halgdat settings;
    TiXmlElement settingsElement("halgdat");
    settings.WriteXML(&settingsElement);
    TGSData read;
    read.ReadXML(&element, &settingsElement);
    EXPECT_EQ(std::tie(read.From, read.To), std::tie(gs->From, gs->To));
    ASSERT_FALSE(read.Matrix.IsEmpty()); // a new empty matrix, not an empty handle
    EXPECT_EQ(read.Matrix->BarCount, 0);
    ASSERT_FALSE(read.AudioSource.IsEmpty());
    EXPECT_EQ(read.AudioSource->FilePath, "/music/take.wav");
    EXPECT_EQ(std::tie(read.AudioSource->OriginalLength, read.AudioSource->BegPos, read.AudioSource->EndPos),
              std::tie(audio->OriginalLength, audio->BegPos, audio->EndPos));
    EXPECT_NE(read.Settings.Get(), read.AudioSource->Settings.Get());

    // Without an audio document no "AudioSource" child is written, and reading keeps the empty handle.
    TPtr<TGSData> alone;
    TGSData::Create(MakeHSpectralMatrix(), {}, "alone", 0, 0, alone);
    TiXmlElement aloneElement("NoGS");
    alone->WriteXML(&aloneElement);
    EXPECT_EQ(aloneElement.FirstChildElement("AudioSource"), nullptr);
    ASSERT_NE(aloneElement.FirstChildElement("hfguess"), nullptr);
    TGSData aloneRead;
    aloneRead.ReadXML(&aloneElement, nullptr);
    EXPECT_TRUE(aloneRead.AudioSource.IsEmpty());

    struct Case {
        const char* xml;
        const char* failure;
    };
    const Case cases[] = {
        {R"(<TGSData Freq="44100" From="44100" To="44101"/>)", nullptr},
        {R"(<tgsdata Freq="22050" From="0" To="1"/>)", "Spectral data is damaged."},
        {R"(<TGSData Freq="22050" From="0"/>)", "Missing or incorrect data in saved file."},
        {R"(<TGSData Freq="0" From="0" To="1"/>)", "Invalid data format"},
        {R"(<TGSData Freq="22050" From="-4" To="1"/>)", "Invalid data format"},
        {R"(<TGSData Freq="22050" From="0" To="1"><AudioSource Freq="22050" OriginalLength="5" BegPos="0"/></TGSData>)",
         "Missing or incorrect audio source file name"},
        {R"(<TGSData Freq="22050" From="0" To="1"><AudioSource FilePath="a.wav" Freq="22050" OriginalLength="5" BegPos="0"/></TGSData>)",
         "Missing or incorrect data in saved file."},
        {R"(<TGSData Freq="22050" From="0" To="1"><AudioSource FilePath="a.wav" Freq="0" OriginalLength="5" BegPos="0" EndPos="4"/></TGSData>)",
         "Invalid data format"},
    };
    for (const Case& c : cases) {
        TiXmlDocument document;
        document.Parse(c.xml);
        ASSERT_NE(document.RootElement(), nullptr) << c.xml;
        TGSData target;
        target.From = 7;
        const std::string failure = FailureText([&] { target.ReadXML(document.RootElement(), nullptr); });
        if (c.failure) {
            EXPECT_EQ(failure, c.failure) << c.xml;
            EXPECT_EQ(target.From, 7) << c.xml;
        } else {
            EXPECT_EQ(failure, "(no failure)");
            EXPECT_EQ(target.From, 22050);
            EXPECT_EQ(target.To, 22050); // 44101 halved, rounded down
        }
    }
}

TEST_F(DocumentsTest, SpectralDocumentSavesAsAWholeFile)
{
    TPtr<TGSData> gs;
    TGSData::Create(MakeHSpectralMatrix(), Audio("/a.wav", 5, 0, 4), "x", 0, 4, gs);
    const std::string path = tmp.file("x.gs");
    gs->SaveToFile(path);
    TGSData read;
    std::string error;
    ASSERT_TRUE(LoadSerialFromFile(path, read, error)) << error;
    EXPECT_EQ(read.AudioSource->FilePath, "/a.wav");
    EXPECT_EQ(FailureText([&] { gs->SaveToFile(tmp.file("none/x.gs")); }).rfind("Error writing GS file. ", 0), 0u);
}

TEST_F(DocumentsTest, MidiDocumentOwnsACopyOfItsNotes)
{
    auto source = TPtr<TNotes>::New();
    source->AddNote(0, 1000, 40, 0, 0, 1, 1);
    auto document = TMidData::Create({}, source, {}, "Take");
    EXPECT_EQ(document->Name, "Take");
    EXPECT_FALSE(document->Saved);
    source->AddNote(2000, 3000, 41, 0, 0, 1, 1);
    EXPECT_EQ(document->Notes->GetNoteCount(), 1u);
    document->Notes->DeleteAllNotes();
    EXPECT_EQ(source->GetNoteCount(), 2u);
    EXPECT_EQ(TMidData::Create({}, {}, {}, "")->Notes->GetNoteCount(), 0u);
}

TEST_F(DocumentsTest, SavingMidiWritesTheConversionOfACopy)
{
    auto notes = TPtr<TNotes>::New();
    notes->AddNote(0, 11025, 40, 0, 0, 1, 1);
    notes->Bars.insert(TBar(0, 300000)); // longer than a bar may be: the conversion splits it
    auto document = TMidData::Create({}, notes, {}, "Take");
    const auto barsBefore = BarTimes(*document->Notes);

    TNotes copy;
    copy.Assign(*notes);
    TByteVector expected;
    TMemStream out(expected);
    WriteNotesAsMidi(copy, out);

    const std::string path = tmp.file("take.mid");
    document->SaveToFile(path);
    EXPECT_EQ(zarn::test::ReadFileBytes(path), expected);
    document->SaveToFile(path);
    EXPECT_EQ(zarn::test::ReadFileBytes(path), expected);
    EXPECT_EQ(BarTimes(*document->Notes), barsBefore);
    EXPECT_TRUE(document->FilePath.empty()); // the window records the file, not the save

    const std::string missing = tmp.file("none/take.mid");
    EXPECT_EQ(FailureText([&] { document->SaveToFile(missing); }),
              "Cannot open file <" + missing + "> for writing.\n" + std::strerror(ENOENT));
    EXPECT_FALSE(std::filesystem::exists(tmp.file("none")));
}

TEST_F(DocumentsTest, LoadingMidiDropsShortLeadingBars)
{
    using namespace miditest;
    // 1/16 metre: bars of 30 ticks. The first one at a very fast tempo lasts a few samples.
    Bytes track;
    Append(track, {0x00, 0xFF, 0x58, 0x04, 0x01, 0x04, 0x18, 0x08});
    Append(track, {0x00, 0xFF, 0x51, 0x03, 0x00, 0x03, 0xE8});
    Append(track, {0x1E, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    Append(track, {0x00, 0x90, 60, 100, 0x3C, 0x80, 60, 0});
    AppendEndOfTrack(track);
    const std::string path = tmp.file("short.mid");
    zarn::test::WriteFileBytes(path, MakeSmf(0, 120, {track}));

    TNotes raw;
    ASSERT_EQ(LoadMidiFile(raw, path.c_str()), 0);
    ASSERT_GE(raw.Bars.size(), 2u);
    ASSERT_LT(raw.Bars.begin()->GetLength(), 735);

    auto document = TMidData::LoadMidiFile(path);
    auto expected = BarTimes(raw);
    expected.erase(expected.begin());
    EXPECT_EQ(BarTimes(*document->Notes), expected);
    EXPECT_EQ(document->FilePath, path);
    EXPECT_EQ(document->Name, "short");
    EXPECT_TRUE(document->Saved);

    zarn::test::WriteFileBytes(path, Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6});
    EXPECT_EQ(FailureText([&] { TMidData::LoadMidiFile(path); }), "Error reading MIDI file <" + path + ">");

    // A file beyond the reader's limits is refused as too large, not as damaged or as lack of memory.
    const std::string huge = tmp.file("huge.mid");
    zarn::test::WriteSparseFile(huge, "MThd", MIDIParser::kMaxSmfSize + 1);
    EXPECT_EQ(FailureText([&] { TMidData::LoadMidiFile(huge); }),
              "The file cannot be read (it is too large) <" + huge + ">");

    // A file that is gone is said to be, not to be damaged.
    EXPECT_EQ(FailureText([&] { TMidData::LoadMidiFile(tmp.file("gone.mid")); }),
              "File does not exist <" + tmp.file("gone.mid") + ">");

    // A pipe in the file's place is refused at once, and said to be one.
    zarn::test::TFifoGuard pipe(tmp.file("pipe.mid"));
    EXPECT_EQ(FailureText([&] { TMidData::LoadMidiFile(pipe.Path()); }),
              "This is not a regular file (a pipe, device or socket); it is not opened <" + pipe.Path() + ">");
    MIDIParser::TMidiParser parser;
    TFileCheck why = TFileCheck::Readable;
    EXPECT_EQ(parser.Load(pipe.Path().c_str(), &why), MIDIParser::mpCannotOpen);
    EXPECT_EQ(why, TFileCheck::NotRegular);
    EXPECT_FALSE(pipe.Blocked());
}

// The MIDI writer refuses what the MIDI reader would refuse: a note past the latest note time.
TEST_F(DocumentsTest, MidiFilesKeepToTheLatestNoteTime)
{
    auto document = TPtr<TMidData>::New();
    document->Notes = TPtr<TNotes>::New();
    document->Notes->AddNote(MaxNoteTime - 22050, MaxNoteTime - 10, 40, 0, 100, 1, 1);
    const std::string path = tmp.file("long.mid");
    document->SaveToFile(path);
    const auto good = zarn::test::ReadFileBytes(path);
    const TPtr<TMidData> reread = TMidData::LoadMidiFile(path);
    TNoteArray read;
    reread->Notes->GetAllNotes(read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_NEAR(double(read[0]->GetEnd()), double(MaxNoteTime - 10), 200.0);
    EXPECT_LE(read[0]->GetEnd(), MaxNoteTime);

    document->Notes->AddNote(MaxNoteTime + 22050, MaxNoteTime + 44100, 42, 0, 100, 1, 1);
    EXPECT_EQ(FailureText([&] { document->SaveToFile(path); }),
              "Cannot write to " + path + "\nNotes reach later than a file can hold (27 h 3 min).");
    EXPECT_EQ(zarn::test::ReadFileBytes(path), good);
    // Written all the same (past the writer's check), the reader refuses the file.
    TNotes copy;
    copy.Assign(*document->Notes);
    hmid file;
    TransMid convert(&copy, &file);
    const miditest::Bytes bytes = file.GetBytes();
    MIDIParser::TMidiParser parser;
    ASSERT_EQ(parser.LoadFromMemory(bytes.data(), bytes.size()), MIDIParser::mpOk);
    TNotes back;
    EXPECT_EQ(ImportMidi(back, parser), MIDIParser::mpBadData);
}

TEST_F(DocumentsTest, MidiRecordRoundTripAndRefusals)
{
    auto notes = TPtr<TNotes>::New();
    notes->AddNote(100, 2000, 50, 0, 0, 1, 1);
    TPtr<TGSData> gs;
    TGSData::Create({}, Audio("/a.wav", 5, 0, 4), "gs", 0, 4, gs);
    auto document = TMidData::Create(gs, notes, {}, "Take");
    document->UntitledNumber = 3;
    TMidData read;
    ReadRecord(read, WriteRecord(*document));
    EXPECT_EQ(read.Name, "Take");
    EXPECT_EQ(read.UntitledNumber, 3);
    EXPECT_FALSE(read.Saved);
    EXPECT_EQ(read.Notes->GetNoteCount(), 1u);
    EXPECT_EQ(read.GSData->AudioSource->FilePath, "/a.wav");

    TByteVector newer = WriteRecord(*document);
    newer[11] = 1;
    EXPECT_EQ(FailureText([&] { ReadRecord(read, newer); }), "Unknown data format version");

    // A notes record that refers back to the spectral data's table entry.
    TByteVector bytes = WriteRecord(TMidData());
    TMemStream tail(bytes);
    const auto notesAt =
        std::search(bytes.begin(), bytes.end(), std::begin("TPtr<TNotes>"), std::prev(std::end("TPtr<TNotes>")));
    ASSERT_NE(notesAt, bytes.end());
    bytes.erase(notesAt + 12, bytes.end());
    tail.SetPosition(static_cast<int>(bytes.size()));
    WriteByte(tail, 0);
    WriteByte(tail, 1);
    WriteLong(tail, 0);
    TMidData victim;
    EXPECT_EQ(FailureText([&] { ReadRecord(victim, bytes); }), "Signature mismatch.");
}

TEST_F(DocumentsTest, WorkspaceRecordKeepsSharedDocumentsShared)
{
    auto audio = Audio("/music/take.wav", 1000, 0, 999);
    TPtr<TGSData> gs;
    TGSData::Create(MakeHSpectralMatrix(), audio, "take", 0, 999, gs);
    auto midi = TMidData::Create(gs, TPtr<TNotes>::New(), {}, "take");
    auto editor = TPtr<TFakeNEData>::New();
    editor->Extra = 42;
    state.Add(audio);
    state.Add(midi);
    state.Add(editor);

    TZarnState read;
    ReadRecord(read, WriteRecord(state));
    ASSERT_EQ(read.GetList().size(), 3u);
    const auto readAudio = DynamicPtrCast<TWavDataBase>(read.GetList()[0]);
    const auto readMidi = DynamicPtrCast<TMidData>(read.GetList()[1]);
    const auto readEditor = DynamicPtrCast<TFakeNEData>(read.GetList()[2]);
    ASSERT_FALSE(readAudio.IsEmpty() || readMidi.IsEmpty() || readEditor.IsEmpty());
    EXPECT_EQ(readMidi->GSData->AudioSource.Get(), readAudio.Get());
    EXPECT_EQ(readEditor->Extra, 42);

    // A kind the program does not know, or one whose folder registered no maker, is refused; the
    // documents read before it stay listed.
    TByteVector bytes = WriteRecord(state);
    TByteVector kind4 = bytes;
    const std::size_t thirdKind = bytes.size() - WriteRecord(*editor).size() - 2 - 13 - 4;
    ASSERT_EQ(kind4[thirdKind + 3], 5);
    kind4[thirdKind + 3] = 4;
    EXPECT_EQ(FailureText([&] { ReadRecord(read, kind4); }), "Unknown data type");
    EXPECT_EQ(read.GetList().size(), 2u);
    const TWinDataKind saved = RegisterWinDataKind(WINDATA_NOTE_EDITOR, "hNEData", {});
    EXPECT_EQ(FailureText([&] { ReadRecord(read, bytes); }), "Unknown data type");
    RestoreWinDataKind(WINDATA_NOTE_EDITOR, saved);

    // A document of a kind that has no record tag cannot be written.
    struct TOddData : TFakeNEData {
        int GetDataType() const override { return 4; }
    };
    TZarnState odd;
    odd.Add(TPtr<TOddData>::New());
    EXPECT_EQ(FailureText([&] { WriteRecord(odd); }), "Unknown data type");

    // A count beyond the data fails at the data's end; an empty entry lists nothing.
    TByteVector counted = WriteRecord(TZarnState());
    TMemStream patch(counted);
    patch.SetPosition(14);
    WriteLong(patch, 2);
    WriteLong(patch, WINDATA_MIDI);
    WritePtr(patch, TPtr<TMidData>(), "TMidData");
    EXPECT_NE(FailureText([&] { ReadRecord(read, counted); }), "(no failure)");
    EXPECT_TRUE(read.GetList().empty());
}
