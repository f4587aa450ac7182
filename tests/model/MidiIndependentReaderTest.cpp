// The MIDI files we write, read by an independent reader (Debian's python3-mido) rather than our own
// parser, so that a mistake shared by our writer and our reader cannot pass: every note must come
// back at its own time in seconds.
#include "foundation/Streams.h"
#include "model/MidData.h"
#include "model/MidiFile.h"
#include "model/Notes.h"
#include "model/NotesToMidi.h"

#include "tests/support/IndependentMidiReader.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <tuple>

using namespace zarn::test;

namespace {

class MidiIndependentReaderTest : public TempDirTest {
protected:
    // Writes the notes (a copy: writing normalises the bars), reads the file back with the
    // independent reader and compares every note with its times in samples.
    void ExpectNotesAtTheirTimes(const TNotes& notes, double tolerance)
    {
        TNotes copy;
        copy = notes;
        TByteVector bytes;
        TMemStream stream(bytes);
        WriteNotesAsMidi(copy, stream);
        const std::string path = tmp.file("notes.mid");
        WriteFileBytes(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));

        std::vector<TTimedNote> expected;
        TNoteArray all;
        notes.GetAllNotes(all);
        for (const TNote* note : all)
            expected.push_back(
                {note->GetBegin() / 22050.0, note->GetEnd() / 22050.0, note->Channel - 1, note->GetPitch() + 24});
        auto order = [](const TTimedNote& a, const TTimedNote& b) {
            return std::tie(a.begin, a.key) < std::tie(b.begin, b.key);
        };
        std::sort(expected.begin(), expected.end(), order);

        const std::vector<TTimedNote> read = ReadWithIndependentReader(path, tmp.file("pair.py"));
        ASSERT_EQ(read.size(), expected.size());
        for (size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE("note " + std::to_string(i));
            EXPECT_EQ(read[i].key, expected[i].key);
            EXPECT_EQ(read[i].channel, expected[i].channel);
            EXPECT_NEAR(read[i].begin, expected[i].begin, tolerance);
            EXPECT_NEAR(read[i].end, expected[i].end, tolerance);
        }
    }
};

// Bars of `numerator` beats from time 0, the beats' lengths in samples taken in turn from `beats`.
void AddBars(TBars& bars, unsigned count, unsigned numerator, const std::vector<int32_t>& beats)
{
    int32_t t = 0;
    size_t next = 0;
    for (unsigned i = 0; i < count; ++i) {
        TBar bar(t, 0);
        for (unsigned k = 0; k < numerator; ++k) {
            if (k > 0)
                bar.Offbeats.push_back(t);
            t += beats[next++ % beats.size()];
        }
        bar.End = t;
        bars.insert(bar);
    }
}

TEST_F(MidiIndependentReaderTest, NotesOfOneKeyThatOverlapByLessThanATickKeepTheirTimes)
{
    TNotes notes;
    notes.AddNote(0, 1001, 36, 0, 0, 1, 1);
    notes.AddNote(1000, 5000, 36, 0, 0, 1, 1);
    notes.AddNote(2000, 3000, 40, 0, 0, 2, 3);
    ExpectNotesAtTheirTimes(notes, 0.003);
}

TEST_F(MidiIndependentReaderTest, ShortBeatDenominatorsKeepTheTimeOverTwentySeconds)
{
    // Denominators 64, 128 and 256 give 7.5, 3.75 and 1.875 ticks per beat. A note may move by half
    // a tick of its beat, but the error must not grow with the time.
    for (uint32_t down : {64u, 128u, 256u}) {
        SCOPED_TRACE("denominator " + std::to_string(down));
        TNotes notes;
        notes.Bars.MetreUp = 4;
        notes.Bars.MetreDown = down;
        // Beats of 0.5 s and 0.1 s in turn, too far apart in tempo to be merged into one.
        AddBars(notes.Bars, 18, 4, {11025, 2205});
        for (uint32_t second = 0; second < 21; ++second)
            notes.AddNote(second * 22050, second * 22050 + 5512, uint8_t(30 + second % 12), 0, 0, 1, 1);
        ExpectNotesAtTheirTimes(notes, 0.5 * down / 480 / 2 + 0.002);
    }
}

TEST_F(MidiIndependentReaderTest, BeatsLongerThanTheLongestTempoKeepTheirLength)
{
    // One beat of 9.5 s per bar at denominator 8 needs a tempo beyond the 24 bits a tempo event
    // holds; at the slowest tempo a tick lasts 0.14 s, and a note may move by half of it.
    TNotes notes;
    notes.Bars.MetreUp = 1;
    notes.Bars.MetreDown = 8;
    AddBars(notes.Bars, 3, 1, {209475});
    for (uint32_t begin : {0u, 209475u, 300000u, 418950u, 700000u})
        notes.AddNote(begin, begin + 22050, 36, 0, 0, 1, 1);
    ExpectNotesAtTheirTimes(notes, 0.075);
}

TEST_F(MidiIndependentReaderTest, ANoteEndingJustBeforeATempoChangeEndsBeforeTheNextNoteOfItsKey)
{
    // Bar 1 at the notes' tempo of 120 ends 0.9 of a tick late (44183 samples for 480 ticks), so the
    // file starts at 120 exactly; bar 2 runs at 60. A note ending two samples before bar 2 must not
    // be written after the note of its key that starts there: a player would end that one with it.
    for (uint8_t track : {1, 0}) {
        SCOPED_TRACE("track " + std::to_string(track));
        TNotes notes;
        const TBar first(0, 44183), second(44183, 44183 + 88200);
        for (const TBar* bar : {&first, &second}) {
            bar->SetBeatCount(4);
            notes.Bars.insert(*bar);
        }
        notes.AddNote(0, 44181, 36, 0, 0, track, 1);
        notes.AddNote(44183, 66233, 36, 0, 0, track, 1);
        ExpectNotesAtTheirTimes(notes, 0.005);
    }
}

TEST_F(MidiIndependentReaderTest, OpenAndSaveKeepTheTempoAndMetreOfBarsAroundTenSecondsAndOfTheSlowestTempi)
{
    // Files of two bars with a note on every beat, at tempos that make a bar last about 10 s
    // (220500 samples, the longest bar that stays whole) and at the slowest tempi a file holds,
    // whose bars are read at whole milliseconds. Opened and saved, each keeps its tempo, its metre
    // and the ticks of its notes.
    const struct {
        const char* what;
        int microseconds;
        int up, downExponent;
    } cases[] = {
        {"9.6 s: 25 bpm in 4/4", 2400000, 4, 2},
        {"9.999 s", 2499750, 4, 2},
        {"4 us under 10 s", 2499999, 4, 2},
        {"10 s: 24 bpm in 4/4", 2500000, 4, 2},
        {"4 us over 10 s", 2500001, 4, 2},
        {"10.001 s", 2500250, 4, 2},
        {"10 s: 30 bpm in 5/4", 2000000, 5, 2},
        {"10 s: 60 bpm in 5/2", 1000000, 5, 1},
        {"10 s: 45 bpm in 15/8", 1333333, 15, 3},
        {"10.5 s", 2625000, 4, 2},
        {"12 s: 30 bpm in 6/4", 2000000, 6, 2},
        {"20 s: 12 bpm in 4/4", 5000000, 4, 2},
        {"the slowest tempo", 0xFFFFFF, 4, 2},
        {"the slowest tempo in 3/8", 0xFFFFFF, 3, 3},
        {"16777000 us", 16777000, 4, 2},
        {"16 s", 16000000, 4, 2},
    };
    std::vector<std::string> paths;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        hmid file;
        file.tempo = c.microseconds;
        file.numerator = c.up;
        file.denominatorExponent = c.downExponent;
        const unsigned beat = 480u >> c.downExponent;
        for (int k = 0; k < 2 * c.up; ++k) {
            file.AddDelta(1, k == 0 ? 0 : beat / 2);
            file.AddNoteOn(1, static_cast<unsigned char>(60 + k % 12), 100, 1);
            file.AddDelta(1, beat / 2);
            file.AddNoteOff(1, static_cast<unsigned char>(60 + k % 12), 1);
        }
        const std::string source = tmp.file("source" + std::to_string(i) + ".mid");
        const std::string saved = tmp.file("saved" + std::to_string(i) + ".mid");
        WriteFileBytes(source, file.GetBytes());
        TMidData::LoadMidiFile(source)->SaveToFile(saved);
        paths.push_back(source);
        paths.push_back(saved);
    }
    const std::vector<TFileReading> readings = ReadFilesWithIndependentReader(paths, tmp.file("read.py"));
    ASSERT_EQ(readings.size(), paths.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const TFileReading& source = readings[2 * i];
        const TFileReading& saved = readings[2 * i + 1];
        ASSERT_EQ(source.Tempo.Tempi, (std::vector<TTempoEvent>{{0, cases[i].microseconds}}));
        EXPECT_EQ(saved.Tempo.Tempi, source.Tempo.Tempi);
        ASSERT_EQ(source.Tempo.Metres.size(), 1u);
        EXPECT_EQ(saved.Tempo.Metres, source.Tempo.Metres);
        EXPECT_EQ(saved.Tempo.NoteTicks, source.Tempo.NoteTicks);
        EXPECT_EQ(saved.Tempo.LastNoteTick, source.Tempo.LastNoteTick);
        ASSERT_EQ(saved.Notes.size(), source.Notes.size());
        for (size_t k = 0; k < saved.Notes.size(); ++k) {
            EXPECT_EQ(saved.Notes[k].key, source.Notes[k].key) << k;
            EXPECT_NEAR(saved.Notes[k].begin, source.Notes[k].begin, 0.001) << k;
            EXPECT_NEAR(saved.Notes[k].end, source.Notes[k].end, 0.001) << k;
        }
    }
}

} // namespace
