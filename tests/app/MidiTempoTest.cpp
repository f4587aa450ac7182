// The tempo set in the MIDI properties of an imported MIDI file is the tempo of the saved file from
// its start, reopening shows it, and no tempo change trails the last note; read back by an
// independent reader.
#include "app/MidiProperties.h"
#include "model/MidData.h"
#include "model/MidiFile.h"
#include "model/Notes.h"
#include "tests/support/IndependentMidiReader.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace zarn::test;

class MidiTempo : public TempDirTest {
protected:
    // A file of tempo 120 with eight quarter notes (120 ticks each) in track 1, and a second tempo
    // event of the same tempo at bar 3, as real files have: the imported bars then span the piece.
    std::string SourceFile()
    {
        hmid file;
        for (int i = 0; i < 8; ++i) {
            file.AddDelta(1, 0);
            file.AddNoteOn(1, static_cast<unsigned char>(60 + i), 100, 1);
            file.AddDelta(1, 120);
            file.AddNoteOff(1, static_cast<unsigned char>(60 + i), 1);
        }
        file.AddDelta(0, 960);
        file.AddTempo(500000);
        const std::string path = tmp.file("source.mid");
        WriteFileBytes(path, file.GetBytes());
        return path;
    }
    TTempoReport Tempi(const std::string& path) { return ReadTempoWithIndependentReader(path, tmp.file("tempo.py")); }
    std::vector<TTimedNote> Notes(const std::string& path)
    {
        return ReadWithIndependentReader(path, tmp.file("notes.py"));
    }
};

TEST_F(MidiTempo, ANewTempoIsTheSavedFilesTempoFromItsStart)
{
    const std::string source = SourceFile();
    const std::vector<TTimedNote> before = Notes(source);
    ASSERT_EQ(before.size(), 8u);

    TPtr<TMidData> document = TMidData::LoadMidiFile(source);
    TMidiPropertyValues values = ReadMidiProperties(*document->Notes);
    ASSERT_EQ(values.Tempo, 120);
    values.Tempo = 100;
    EXPECT_TRUE(WriteMidiProperties(*document->Notes, values));
    const std::string saved = tmp.file("saved.mid");
    document->SaveToFile(saved);

    const TTempoReport report = Tempi(saved);
    ASSERT_FALSE(report.Tempi.empty());
    EXPECT_EQ(report.Tempi[0], (TTempoEvent{0, 600000}));
    for (const TTempoEvent& e : report.Tempi)
        EXPECT_LT(e.tick, report.LastNoteTick) << e.tick << " " << e.microseconds;
    // The piece plays at the new tempo: every note stays on its beat.
    const std::vector<TTimedNote> after = Notes(saved);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].begin, before[i].begin * 1.2, 0.002) << i;
        EXPECT_NEAR(after[i].end, before[i].end * 1.2, 0.002) << i;
        EXPECT_EQ(after[i].key, before[i].key);
    }
    EXPECT_EQ(ReadMidiProperties(*TMidData::LoadMidiFile(saved)->Notes).Tempo, 100);
}

TEST_F(MidiTempo, ARoundTripWritesNoTempoChangeAfterTheLastNote)
{
    const std::string source = SourceFile();
    TPtr<TMidData> document = TMidData::LoadMidiFile(source);
    const std::string saved = tmp.file("saved.mid");
    document->SaveToFile(saved);
    const TTempoReport report = Tempi(saved);
    ASSERT_FALSE(report.Tempi.empty());
    EXPECT_EQ(report.Tempi[0], (TTempoEvent{0, 500000}));
    for (const TTempoEvent& e : report.Tempi)
        EXPECT_LT(e.tick, report.LastNoteTick) << e.tick << " " << e.microseconds;
    EXPECT_EQ(ReadMidiProperties(*TMidData::LoadMidiFile(saved)->Notes).Tempo, 120);
}

TEST(RetimeToTempo, StretchesNotesBarsAndChordsOrOnlySetsTheTempoWithoutBars)
{
    TNotes notes;
    notes.Bars.Tempo = 120;
    notes.Bars.insert(TBar(0, 44100));
    notes.Bars.begin()->Offbeats = {11025, 22050, 33075};
    notes.AddNote(11025, 22050, 40, 0, 0, 1, 1);
    notes.Chords.insert(TChord(22050));
    EXPECT_DOUBLE_EQ(TempoOfFirstBar(notes.Bars), 120.0);
    RetimeToTempo(notes, 60);
    EXPECT_EQ(notes.Bars.Tempo, 60);
    EXPECT_EQ(notes.Bars.begin()->End, 88200);
    EXPECT_EQ(notes.Bars.begin()->Offbeats, (TBar::TOffbeatList{22050, 44100, 66150}));
    TNoteArray all;
    notes.GetAllNotes(all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->GetBegin(), 22050u);
    EXPECT_EQ(all[0]->GetEnd(), 44100u);
    EXPECT_EQ(notes.Chords.begin()->Time, 44100);
    EXPECT_TRUE(notes.CheckIndex());
    EXPECT_DOUBLE_EQ(TempoOfFirstBar(notes.Bars), 60.0);

    TNotes free;
    free.AddNote(100, 200, 40, 0, 0, 1, 1);
    RetimeToTempo(free, 90);
    EXPECT_EQ(free.Bars.Tempo, 90);
    free.GetAllNotes(all);
    EXPECT_EQ(all[0]->GetBegin(), 100u);
}

} // namespace
