// The tempo set in the MIDI properties of an imported MIDI file is the tempo of the saved file from
// its start, reopening shows it, and no tempo change trails the last note; read back by an
// independent reader.
#include "app/MidiProperties.h"
#include "model/MidData.h"
#include "model/MidiFile.h"
#include "model/Notes.h"
#include "model/NotesToMidi.h"
#include "tests/support/IndependentMidiReader.h"
#include "tests/support/TestSupport.h"

#include <cmath>
#include <limits>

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
    EXPECT_DOUBLE_EQ(TempoAtStart(notes.Bars), 120.0);
    EXPECT_TRUE(RetimeToTempo(notes, 60));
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
    EXPECT_DOUBLE_EQ(TempoAtStart(notes.Bars), 60.0);

    TNotes free;
    free.AddNote(100, 200, 40, 0, 0, 1, 1);
    RetimeToTempo(free, 90);
    EXPECT_EQ(free.Bars.Tempo, 90);
    free.GetAllNotes(all);
    EXPECT_EQ(all[0]->GetBegin(), 100u);
}

// Bars from `start` whose beats last the given samples (lines rounded to whole samples), each list
// one bar, with a note on every beat.
void BeatNotes(TNotes& notes, double start, const std::vector<std::vector<double>>& bars, unsigned up, unsigned down)
{
    notes.Bars.MetreUp = up;
    notes.Bars.MetreDown = down;
    double t = start;
    for (const std::vector<double>& beats : bars) {
        TBar bar(int32_t(std::llround(t)), 0);
        for (std::size_t k = 0; k < beats.size(); ++k) {
            const auto begin = uint32_t(std::llround(t));
            t += beats[k];
            if (k + 1 < beats.size())
                bar.Offbeats.push_back(int32_t(std::llround(t)));
            notes.AddNote(begin, uint32_t(std::llround(t)), 36, 0, 0, 1, 1);
        }
        bar.End = int32_t(std::llround(t));
        notes.Bars.insert(bar);
    }
    notes.Bars.Renumber();
}

std::vector<double> Beats(int count, double samples)
{
    return std::vector<double>(std::size_t(count), samples);
}

TEST_F(MidiTempo, TheTempoSetIsTheTempoTheSavedFileReopensWith)
{
    const double quarter120 = 11025, quarter150 = 8820, eighth120 = 5512.5;
    const struct {
        const char* what;
        double start;
        std::vector<std::vector<double>> bars;
        unsigned up, down;
        double tempo;
        double quarters; // the piece's length afterwards, in quarters at the new tempo
    } cases[] = {
        {"4/4, a factor that is no whole number", 0, {Beats(4, quarter120), Beats(4, quarter120)}, 4, 4, 97, 8},
        {"4/4, faster", 0, {Beats(4, quarter120), Beats(4, quarter120)}, 4, 4, 150, 8},
        {"6/8, beats of half samples", 0, {Beats(6, eighth120), Beats(6, eighth120)}, 6, 8, 100, 6},
        {"a change to 150 at beat 3 of bar 1",
         0,
         {{quarter120, quarter120, quarter150, quarter150}, Beats(4, quarter150)},
         4,
         4,
         100,
         6.8},
        // The file starts with the first beat as the writer lays the bars out: a pickup bar's beats
        // are refitted to the metre, a short gap before the first bar joins it, a longer one is a
        // bar of the metre's beats.
        {"a pickup bar of three beats",
         0,
         {Beats(3, quarter120), Beats(4, quarter120), Beats(4, quarter120)},
         4,
         4,
         100,
         11 * 4 / 3.0},
        {"bars from 5000 samples",
         5000,
         {Beats(4, quarter120), Beats(4, quarter120)},
         4,
         4,
         90,
         (5000 + 8 * quarter120) / (5000 + quarter120)},
        {"bars from one second", 22050, {Beats(4, quarter120), Beats(4, quarter120)}, 4, 4, 90, 4 + 8 * 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TNotes notes;
        BeatNotes(notes, c.start, c.bars, c.up, c.down);
        const std::size_t count = notes.GetNoteCount();
        ASSERT_TRUE(RetimeToTempo(notes, c.tempo));
        EXPECT_EQ(notes.Bars.Tempo, c.tempo);
        EXPECT_NEAR(notes.GetLength(), c.quarters * 1323000 / c.tempo, c.quarters * 1323000 / c.tempo / 1000);
        EXPECT_TRUE(notes.CheckIndex());
        // Every note still starts on its beat.
        TNoteArray all;
        notes.GetAllNotes(all);
        ASSERT_EQ(all.size(), count);
        for (const TNote* note : all)
            EXPECT_TRUE(notes.Bars.HasBeatNear(note->GetBegin(), 1)) << note->GetBegin();

        const std::string path = tmp.file("retimed.mid");
        SaveNotesAsMidiFile(notes, path);
        TNotes reopened;
        LoadNotesFromMidiFile(reopened, path);
        EXPECT_EQ(reopened.Bars.GetStoredTempo(), int(c.tempo));
    }
}

TEST(RetimeToTempo, ATempoThatIsNoPositiveNumberIsRefused)
{
    for (const double tempo : {0.0, -60.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        TNotes notes;
        BeatNotes(notes, 0, {Beats(4, 11025)}, 4, 4);
        EXPECT_FALSE(RetimeToTempo(notes, tempo)) << tempo;
        EXPECT_EQ(notes.Bars.Tempo, 120) << tempo;
        EXPECT_EQ(notes.Bars.begin()->End, 44100) << tempo;
    }
    TNotes notes;
    BeatNotes(notes, 0, {Beats(4, 11025)}, 4, 4);
    TMidiPropertyValues values = ReadMidiProperties(notes);
    values.Tempo = 0;
    EXPECT_FALSE(WriteMidiProperties(notes, values));
    EXPECT_EQ(notes.Bars.Tempo, 120);
}

TEST(RetimeToTempo, ATempoThatWouldStretchTheNotesPastTheLatestTimeIsRefused)
{
    // One bar of 4/4 at 120 and a note that ends at `end`; at 60 every time doubles.
    const struct {
        uint32_t end;
        bool fits;
    } cases[] = {{MaxNoteTime / 2, true}, {MaxNoteTime / 2 + 1, false}};
    for (const auto& c : cases) {
        TNotes notes;
        BeatNotes(notes, 0, {Beats(4, 11025)}, 4, 4);
        notes.AddNote(c.end - 22050, c.end, 40, 0, 0, 1, 1);
        EXPECT_EQ(RetimePassesMaxTime(notes, 60), !c.fits) << c.end;
        EXPECT_EQ(RetimeToTempo(notes, 60), c.fits) << c.end;
        EXPECT_EQ(notes.Bars.Tempo, c.fits ? 60 : 120) << c.end;
        EXPECT_EQ(notes.Bars.begin()->End, c.fits ? 88200 : 44100) << c.end;
        EXPECT_EQ(notes.GetLength(), c.fits ? 2 * c.end : c.end) << c.end;
        EXPECT_FALSE(HasNotesPastMaxTime(notes)) << c.end;
    }
}

TEST(MidiPropertiesProblem, ALaidBarOfTenSecondsIsTakenAndALongerOneIsToldApartFromIt)
{
    // A bar of 4/4 at 120, then one of the given samples; laid in 2/2, each is one bar.
    const struct {
        double samples;
        std::string message;
    } cases[] = {
        {220500, ""},
        {220501, "The bar of 2/2 at 2.0 s would last 10.00005 s; bars may last at most 10 s."},
        {222000, "The bar of 2/2 at 2.0 s would last 10.1 s; bars may last at most 10 s."},
    };
    for (const auto& c : cases) {
        TNotes notes;
        BeatNotes(notes, 0, {Beats(4, 11025), Beats(4, c.samples / 4)}, 4, 4);
        TMidiPropertyValues values = ReadMidiProperties(notes);
        values.MetreUp = 2;
        values.DenominatorEntry = 1;
        EXPECT_EQ(MidiPropertiesProblem(notes, values), c.message) << c.samples;
    }
}

} // namespace
