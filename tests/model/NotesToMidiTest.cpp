#include "model/NotesToMidi.h"

#include "foundation/Streams.h"
#include "model/MidiFile.h"
#include "model/MidiReader.h"
#include "model/Notes.h"

#include "tests/model/MidiTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

using miditest::Bytes;

namespace {

Bytes WriteFile(TNotes& notes)
{
    TByteVector bytes;
    TMemStream s(bytes);
    WriteNotesAsMidi(notes, s);
    return bytes;
}

// Offsets of the track chunks of a written file.
std::vector<Bytes> TrackBodies(const Bytes& file)
{
    std::vector<Bytes> out;
    size_t pos = 14;
    while (pos + 8 <= file.size()) {
        const size_t len = (size_t(file[pos + 4]) << 24) | (size_t(file[pos + 5]) << 16) |
            (size_t(file[pos + 6]) << 8) | file[pos + 7];
        out.emplace_back(file.begin() + long(pos + 8), file.begin() + long(pos + 8 + len));
        pos += 8 + len;
    }
    return out;
}

struct FileEvent {
    int track;
    unsigned tick;
    int status;
    int data1;
    int data2;
    bool operator==(const FileEvent&) const = default;
};

std::ostream& operator<<(std::ostream& os, const FileEvent& e)
{
    return os << "{" << e.track << " @" << e.tick << " " << std::hex << e.status << std::dec << " " << e.data1 << " "
              << e.data2 << "}";
}

// The channel and tempo events of a written file, read back through the parser.
std::vector<FileEvent> ReadEvents(const Bytes& file, bool withTempo = true)
{
    MIDIParser::TMidiParser p;
    EXPECT_EQ(p.LoadFromMemory(file.data(), file.size()), MIDIParser::mpOk);
    std::vector<FileEvent> out;
    MIDIParser::TMidiEvent ev;
    while (p.NextEvent(ev, 0xFFFFFFFF) == MIDIParser::mpOk) {
        if (ev.status < 0xF0)
            out.push_back({ev.track, p.GetPosition(), ev.status, ev.data1, ev.data2});
        else if (withTempo && ev.status == 0xFF && ev.data1 == 0x51 && p.GetPosition() > 0)
            out.push_back({ev.track, p.GetPosition(), 0x51, (ev.data[0] << 16) | (ev.data[1] << 8) | ev.data[2], 0});
    }
    return out;
}

// Bars of the given beat lengths (samples), numerator beats per bar, from time 0.
void AddBars(TBars& bars, const std::vector<int32_t>& beats, unsigned numerator)
{
    int32_t t = 0;
    for (size_t i = 0; i + numerator <= beats.size(); i += numerator) {
        TBar bar(t, 0);
        for (unsigned k = 0; k < numerator; ++k) {
            if (k > 0)
                bar.Offbeats.push_back(t);
            t += beats[i + k];
        }
        bar.End = t;
        bars.insert(bar);
    }
}

// A file of the given division and metre (denominator 2^exponent) with a note on every quarter,
// each lasting a quarter but the last, which ends at `end` ticks; the tempo of quarter i is tempi[i]
// (the last one holds on), with a tempo event where it changes.
Bytes QuarterNotesFile(const std::vector<uint32_t>& tempi, unsigned division, unsigned up, unsigned exponent,
                       uint32_t end)
{
    hmid file;
    file.division = division;
    file.numerator = up;
    file.denominatorExponent = exponent;
    file.tempo = int(tempi.front());
    for (uint32_t i = 0, tick = 0; tick < end; ++i, tick += division) {
        const auto key = static_cast<unsigned char>(60 + i % 12);
        file.AddDelta(1, 0);
        file.AddNoteOn(1, key, 100, 1);
        file.AddDelta(1, std::min(division, end - tick));
        file.AddNoteOff(1, key, 1);
    }
    for (size_t i = 1, last = 0; i < tempi.size(); ++i) {
        if (tempi[i] != tempi[last]) {
            file.AddDelta(0, unsigned((i - last) * division));
            file.AddTempo(int(tempi[i]));
            last = i;
        }
    }
    return file.GetBytes();
}

// Opens the file as the MIDI document does.
void Open(TNotes& notes, const Bytes& file)
{
    MIDIParser::TMidiParser parser;
    EXPECT_EQ(parser.LoadFromMemory(file.data(), file.size()), MIDIParser::mpOk);
    EXPECT_EQ(ImportMidi(notes, parser), MIDIParser::mpOk);
    notes.Bars.RemoveShortLeadingBars();
}

// Opens the file and saves it after a change of its copyright text, as the MIDI document saves.
Bytes SaveWithNewCopyright(const Bytes& file)
{
    TNotes notes;
    Open(notes, file);
    notes.Copyright = "(c) 2026";
    TNotes copy;
    copy.Assign(notes);
    return WriteFile(copy);
}

// The ticks of the note-ons of a file.
std::vector<long> NoteOnTicks(const Bytes& file)
{
    std::vector<long> ticks;
    for (const FileEvent& e : ReadEvents(file, false))
        if ((e.status & 0xF0) == 0x90)
            ticks.push_back(long(e.tick));
    return ticks;
}

} // namespace

TEST(NotesToMidi, OneNoteWorkedExample)
{
    TNotes notes;
    notes.AddNote(0, 22050, 36, 0, 0, 1, 1);
    const Bytes file = WriteFile(notes);
    Bytes expected = {0x4D, 0x54, 0x68, 0x64, 0,    0,    0,    6,    0,    1,    0,    2,    0,    0x78, 0x4D,
                      0x54, 0x72, 0x6B, 0,    0,    0,    0x19, 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,
                      0x00, 0xFF, 0x59, 0x02, 0x00, 0x00, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF,
                      0x2F, 0x00, 0x4D, 0x54, 0x72, 0x6B, 0,    0,    0,    0x10, 0x00, 0xC0, 0x00, 0x00, 0x90,
                      0x3C, 0x7F, 0x81, 0x70, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(file, expected);
}

TEST(NotesToMidi, EmptyNotesGiveTheDefaultFile)
{
    TNotes notes;
    EXPECT_EQ(WriteFile(notes), hmid().GetBytes());
}

TEST(NotesToMidi, TempoMapWithoutBars)
{
    TNotes notes;
    notes.Bars.Tempo = 90;
    hmid file;
    TransMid convert(&notes, &file);
    const TTempoMap& map = convert.GetTempoMap();
    ASSERT_EQ(map.size(), 1u);
    const double base = 1323000.0 / (90 * 120);
    EXPECT_DOUBLE_EQ(map.begin()->second.samplesPerTick, base);
    for (int64_t t :
         {int64_t(0), int64_t(-5), int64_t(1), int64_t(61), int64_t(122), int64_t(22050), int64_t(123456789)})
        EXPECT_EQ(map.SampleToTick(t), t <= 0 ? 0 : int32_t(std::trunc(double(t) / base + 0.5))) << t;
    EXPECT_EQ(file.tempo, 666666);
    EXPECT_EQ(TransMid::TempoFromSamplesPerTick(91.875), 500000);
}

TEST(NotesToMidi, EvenBeatsMergeIntoOneTempo)
{
    TNotes notes;
    AddBars(notes.Bars, std::vector<int32_t>(16, 11025), 4);
    notes.AddNote(11025, 22050, 36, 0, 255, 1, 1);
    notes.AddNote(88200, 99225, 38, 0, 255, 1, 1);
    const Bytes file = WriteFile(notes);
    const std::vector<FileEvent> expected = {
        {1, 120, 0x90, 60, 127}, {1, 240, 0x80, 60, 0}, {1, 960, 0x90, 62, 127}, {1, 1080, 0x80, 62, 0}};
    EXPECT_EQ(ReadEvents(file), expected); // no tempo event after the conductor's
    EXPECT_EQ(TrackBodies(file)[0].size(), 25u);
}

TEST(NotesToMidi, UnevenBeatsKeepTheirTempo)
{
    // Two bars of 4/4 at 120 with slightly uneven beats, then two bars at half the speed.
    std::vector<int32_t> beats = {11025, 11100, 10950, 11025, 11050, 11000, 11025, 11025};
    beats.insert(beats.end(), 8, 22050);
    TNotes notes;
    AddBars(notes.Bars, beats, 4);
    notes.AddNote(88200 + 22050 * 4, 88200 + 22050 * 5, 36, 0, 255, 1, 1); // first beat of the last bar
    const std::vector<FileEvent> events = ReadEvents(WriteFile(notes));
    // The slow part starts at tick 960 with its own tempo; the base tempo would resume after the
    // bars, where no note follows: no tempo change trails the last note.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], (FileEvent{0, 960, 0x51, 1000000, 0}));
    EXPECT_EQ(events[1], (FileEvent{1, 1440, 0x90, 60, 127}));
    EXPECT_EQ(events[2], (FileEvent{1, 1560, 0x80, 60, 0}));

    // A note after the bars is played at the base tempo again.
    const int32_t barsEnd = 88200 + 22050 * 8;
    notes.AddNote(barsEnd + 11025, barsEnd + 22050, 37, 0, 255, 1, 1);
    const std::vector<FileEvent> later = ReadEvents(WriteFile(notes));
    ASSERT_EQ(later.size(), 6u);
    EXPECT_NE(std::find(later.begin(), later.end(), FileEvent{0, 1920, 0x51, 500000, 0}), later.end());
    EXPECT_NE(std::find(later.begin(), later.end(), FileEvent{1, 2040, 0x90, 61, 127}), later.end());
}

TEST(NotesToMidi, BarsAtTheNotesTempoStartTheFileAtItWhenABeatIsNoWholeNumberOfSamples)
{
    // Bars laid at the notes' tempo with their lines rounded to whole samples: the file keeps the
    // notes' own tempo from its start, not the one a rounded beat gives, and never changes it.
    const struct {
        double tempo;
        unsigned up, down, bars;
    } cases[] = {
        {97, 4, 4, 2}, // quarters of 13639.18 samples
        {97, 6, 8, 1}, // eighths of 6819.59
        {97, 1, 4, 1}, // one beat alone, which merges with nothing
        {133, 3, 4, 3},
    };
    for (const auto& c : cases) {
        TNotes notes;
        notes.Bars.Tempo = c.tempo;
        notes.Bars.MetreUp = c.up;
        notes.Bars.MetreDown = c.down;
        const double beat = 5292000.0 / (c.tempo * c.down);
        const auto line = [beat](unsigned k) { return int32_t(std::llround(k * beat)); };
        for (unsigned b = 0; b < c.bars; ++b) {
            TBar bar(line(b * c.up), line((b + 1) * c.up));
            for (unsigned k = 1; k < c.up; ++k)
                bar.Offbeats.push_back(line(b * c.up + k));
            notes.Bars.insert(bar);
        }
        const unsigned last = c.bars * c.up - 1;
        notes.AddNote(uint32_t(line(last)), uint32_t(line(last + 1)), 36, 0, 255, 1, 1);
        hmid file;
        TransMid convert(&notes, &file);
        EXPECT_EQ(file.tempo, int(60000000 / c.tempo)) << c.tempo << " " << c.up << "/" << c.down;
        for (const FileEvent& e : ReadEvents(file.GetBytes()))
            EXPECT_NE(e.status, 0x51) << c.tempo << " " << c.up << "/" << c.down << " " << e;
    }
}

TEST(NotesToMidi, AFirstSegmentWithinATickOfTheNotesTempoIsThatTempo)
{
    // Two bars at a file's tempo (60000000 / microseconds quarters per minute) with their lines at
    // whole milliseconds, truncated, as the MIDI import lays them; the end of the bars drifts by the
    // given ticks. The notes' tempo is written as its microseconds, not one rounding gives.
    const struct {
        const char* what;
        int microseconds;
        double drift;
        bool notesTempo;
    } cases[] = {
        {"104 bpm", 576923, 0, true},
        {"133 bpm", 451127, 0, true},
        {"the end most of a tick late", 576923, 0.9, true},
        {"the end two ticks late: the bars' own tempo", 576923, 2, false},
        {"the end two ticks early", 451127, -2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TNotes notes;
        notes.Bars.Tempo = 60000000.0 / c.microseconds;
        const auto line = [&c](int beat) {
            return int32_t(int64_t(int64_t(beat) * c.microseconds / 1000) * 22050 / 1000);
        };
        const double samplesPerTick = c.microseconds * 22050.0 / 1e6 / 120;
        for (int b = 0; b < 2; ++b) {
            TBar bar(line(4 * b), line(4 * b + 4));
            bar.Offbeats = {line(4 * b + 1), line(4 * b + 2), line(4 * b + 3)};
            if (b == 1)
                bar.End += int32_t(std::lround(c.drift * samplesPerTick));
            notes.Bars.insert(bar);
        }
        notes.AddNote(uint32_t(line(6)), uint32_t(line(7)), 36, 0, 255, 1, 1);
        hmid file;
        TransMid convert(&notes, &file);
        EXPECT_EQ(file.tempo == c.microseconds, c.notesTempo) << file.tempo;
        EXPECT_NEAR(file.tempo, c.microseconds, c.microseconds * (std::abs(c.drift) + 0.1) / 960);
        for (const FileEvent& e : ReadEvents(file.GetBytes()))
            EXPECT_NE(e.status, 0x51) << e;
    }
}

TEST(NotesToMidi, TempoMapMerge)
{
    // Segments a little off the straight line are absorbed; one whose predicted tick is more than
    // four ticks away ends the run.
    TTempoMap map;
    map.Add({0, 0, 91.875});
    map.Add({11025, 120, 92.0});
    map.Add({22050, 240, 91.7});
    map.Add({33075, 360, 91.875});
    map.Add({44100, 480, 200});
    map.Add({68100, 600, 91.875});
    map.Merge();
    ASSERT_EQ(map.size(), 3u);
    auto it = map.begin();
    EXPECT_EQ(it->first, 0);
    EXPECT_DOUBLE_EQ(it->second.samplesPerTick, 44100.0 / 480);
    ++it;
    EXPECT_EQ(it->first, 44100);
    EXPECT_DOUBLE_EQ(it->second.samplesPerTick, 200);
    ++it;
    EXPECT_EQ(it->first, 68100);

    // A segment ends before a line it has absorbed would move more than four ticks: carried on to
    // 36000 samples (100 samples a tick), it would put the line at 11450 at tick 114.5, not 120,
    // though the newest line, at 23600, would keep its tick.
    TTempoMap drift;
    drift.Add({0, 0, 100});
    drift.Add({11450, 120, 100});
    drift.Add({23600, 240, 100});
    drift.Add({36000, 360, 100});
    drift.Add({48000, 480, 100});
    drift.Merge();
    std::vector<int32_t> starts;
    for (const auto& [time, item] : drift)
        starts.push_back(time);
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 23600, 48000}));
    for (const auto& [time, tick] : {std::pair{11450, 120}, {23600, 240}, {36000, 360}})
        EXPECT_LE(std::abs(drift.SampleToTick(time) - tick), 4) << time;

    // Equal last two segments: the last goes.
    TTempoMap two;
    two.Add({0, 0, 50});
    two.Add({1000, 20, 50});
    two.Merge();
    EXPECT_EQ(two.size(), 1u);

    // Segments at the same tick are never merged through (no division by zero).
    TTempoMap same;
    same.Add({0, 0, 10});
    same.Add({5, 0, 10});
    same.Add({10, 0, 10});
    same.Merge();
    for (const auto& [time, item] : same)
        EXPECT_TRUE(std::isfinite(item.samplesPerTick)) << time;
}

TEST(NotesToMidi, WhichNotesAreWritten)
{
    TNotes notes;
    notes.AddNote(0, 100, 36, 0, 255, 1, 0);  // channel 0
    notes.AddNote(0, 100, 37, 0, 255, 1, 17); // channel 17
    notes.AddNote(0, 100, 38, 0, 255, 1, 1)->SetFlag(TNoteFlags::fSounding, false);
    notes.AddNote(0, 100, 39, 0, 255, 1, 1)->SetFlag(TNoteFlags::fMapMark, true);
    notes.AddNote(0, 100, 40, 0, 255, 1, 1)->SetFlag(TNoteFlags::fMark2, true);
    notes.AddNote(0, 100, 41, -2911, 255, 1, 16);
    notes.AddNote(0, 100, 42, 500, 255, 1, 16);
    notes.AddNote(0, 100, 43, -5000, 255, 1, 16); // velocity 0 would make its note-on a note-off
    const std::vector<FileEvent> expected = {{1, 0, 0x9F, 65, 1}, {1, 0, 0x9F, 66, 127}, {1, 0, 0x9F, 67, 1},
                                             {1, 1, 0x8F, 65, 0}, {1, 1, 0x8F, 66, 0},   {1, 1, 0x8F, 67, 0}};
    EXPECT_EQ(ReadEvents(WriteFile(notes)), expected);
}

TEST(NotesToMidi, ProgrammeChanges)
{
    TNotes notes;
    notes.AddNote(0, 11025, 36, 0, 5, 1, 1);
    notes.AddNote(22050, 33075, 36, 0, 5, 2, 1);   // same patch: no change
    notes.AddNote(44100, 55125, 36, 0, 7, 1, 1);   // another patch: a change at its tick
    notes.AddNote(66150, 77175, 36, 0, 255, 1, 1); // no patch
    notes.AddNote(66150, 77175, 36, 0, 7, 1, 2);   // per channel
    const std::vector<FileEvent> expected = {{1, 0, 0xC0, 5, 0},      {1, 0, 0x90, 60, 127},   {1, 120, 0x80, 60, 0},
                                             {2, 240, 0x90, 60, 127}, {2, 360, 0x80, 60, 0},   {1, 480, 0xC0, 7, 0},
                                             {1, 480, 0x90, 60, 127}, {1, 600, 0x80, 60, 0},   {1, 720, 0x90, 60, 127},
                                             {1, 720, 0xC1, 7, 0},    {1, 720, 0x91, 60, 127}, {1, 840, 0x80, 60, 0},
                                             {1, 840, 0x81, 60, 0}};
    EXPECT_EQ(ReadEvents(WriteFile(notes)), expected);
}

TEST(NotesToMidi, NoteOffComesBeforeNoteOnAtTheSameTime)
{
    TNotes notes;
    // Added in the order that would put the new note-on first if ties were left to chance.
    notes.AddNote(11025, 22050, 36, 0, 255, 1, 1);
    notes.AddNote(0, 11025, 36, 0, 255, 1, 1);
    notes.AddNote(22050, 22050, 40, 0, 255, 1, 1); // zero length: its own on before its off
    TNoteEvents events;
    events.Build(notes);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[1].on, 0);
    EXPECT_EQ(events[1].note->GetBegin(), 0u);
    EXPECT_EQ(events[2].on, 1);
    EXPECT_EQ(events[3].on, 0);
    EXPECT_EQ(events[3].note->GetPitch(), 36);
    EXPECT_EQ(events[4].on, 1);
    EXPECT_EQ(events[4].note->GetPitch(), 40);
    EXPECT_EQ(events[5].on, 0);
    EXPECT_EQ(events.FindIndex(0), 1);
    EXPECT_EQ(events.FindIndex(11024), 1);
    EXPECT_EQ(events.FindIndex(11025), 3);
    EXPECT_EQ(events.FindIndex(22050), 6);

    // Read back, both repeated notes are whole.
    TNotes back;
    const Bytes file = WriteFile(notes);
    MIDIParser::TMidiParser p;
    ASSERT_EQ(p.LoadFromMemory(file.data(), file.size()), MIDIParser::mpOk);
    ASSERT_EQ(ImportMidi(back, p), MIDIParser::mpOk);
    TNoteArray all;
    back.GetAllNotes(all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->GetBegin(), 0u);
    EXPECT_EQ(all[0]->GetEnd(), 11025u);
    EXPECT_EQ(all[1]->GetBegin(), 11025u);
    EXPECT_EQ(all[1]->GetEnd(), 22050u);
    EXPECT_EQ(all[2]->GetPitch(), 40);
}

TEST(NotesToMidi, TracksAndTexts)
{
    TNotes notes;
    notes.Copyright = "(c) us";
    notes.Key = -3;
    notes.Minor = true;
    notes.Bars.MetreUp = 6;
    notes.Bars.MetreDown = 8;
    notes.Tracks.resize(3);
    notes.Tracks[0].Name = "Song";
    notes.Tracks[2].Name = "Bass";
    notes.AddNote(0, 100, 36, 0, 255, 255, 1); // the highest track number
    const Bytes file = WriteFile(notes);
    ASSERT_EQ(file[10], 0x01);
    ASSERT_EQ(file[11], 0x00); // 256 tracks
    const std::vector<Bytes> tracks = TrackBodies(file);
    ASSERT_EQ(tracks.size(), 256u);
    const Bytes conductorStart = {0x00, 0xFF, 0x03, 4,    'S',  'o',  'n',  'g',  0x00, 0xFF, 0x02,
                                  6,    '(',  'c',  ')',  ' ',  'u',  's',  0x00, 0xFF, 0x58, 0x04,
                                  6,    3,    0x18, 0x08, 0x00, 0xFF, 0x59, 0x02, 0xFD, 0x01};
    EXPECT_EQ(Bytes(tracks[0].begin(), tracks[0].begin() + long(conductorStart.size())), conductorStart);
    EXPECT_EQ(tracks[1], (Bytes{0x00, 0xFF, 0x2F, 0x00}));
    EXPECT_EQ(tracks[2], (Bytes{0x00, 0xFF, 0x03, 4, 'B', 'a', 's', 's', 0x00, 0xFF, 0x2F, 0x00}));
    EXPECT_EQ(tracks[255], (Bytes{0x00, 0x90, 60, 127, 0x01, 0x80, 60, 0x00, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(NotesToMidi, NotesInTheConductorTrackKeepTheirTimes)
{
    // Half-speed beats from the second bar on give a tempo change at tick 480 in track 0, where a
    // note also sits.
    std::vector<int32_t> beats(4, 11025);
    beats.insert(beats.end(), 4, 22050);
    TNotes notes;
    AddBars(notes.Bars, beats, 4);
    notes.AddNote(22050, 44100, 36, 0, 255, 0, 1);
    notes.AddNote(44100, 66150, 37, 0, 255, 0, 1);
    // The base tempo would resume after the bars, behind the last note: it is not written.
    const std::vector<FileEvent> expected = {{0, 240, 0x90, 60, 127},
                                             {0, 480, 0x51, 1000000, 0},
                                             {0, 480, 0x80, 60, 0},
                                             {0, 480, 0x90, 61, 127},
                                             {0, 600, 0x80, 61, 0}};
    EXPECT_EQ(ReadEvents(WriteFile(notes)), expected);
}

TEST(NotesToMidi, WriteReadRoundTrip)
{
    TNotes notes;
    notes.Bars.Tempo = 100;
    notes.Bars.MetreUp = 3;
    std::vector<int32_t> beats;
    for (int i = 0; i < 24; ++i)
        beats.push_back(12000 + (i % 5) * 900 + (i / 8) * 3000);
    AddBars(notes.Bars, beats, 3);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 8) % range;
    };
    // Notes of one key never overlap, so each comes back as it went out.
    for (int i = 0; i < 200; ++i) {
        const uint32_t begin = uint32_t(i / 84) * 150000 + next(100000);
        notes.AddNote(begin, begin + 1 + next(40000), uint8_t(i % 84), -int32_t(next(3000)), uint8_t(next(128)),
                      uint8_t(1 + next(4)), uint8_t(1 + next(16)));
    }

    TNotes copy;
    copy = notes;
    hmid file;
    TransMid convert(&copy, &file);
    const Bytes bytes = file.GetBytes();
    MIDIParser::TMidiParser p;
    ASSERT_EQ(p.LoadFromMemory(bytes.data(), bytes.size()), MIDIParser::mpOk);
    TNotes back;
    ASSERT_EQ(ImportMidi(back, p), MIDIParser::mpOk);
    EXPECT_EQ(back.Bars.MetreUp, 3u);

    // Every note comes back at the time of its tick, which lies within the tempo map's rounding
    // (merged beats may shift a line by up to four ticks) of where it was.
    auto viaTicks = [&](uint32_t t) {
        return uint32_t(uint64_t(p.TicksToMs(unsigned(convert.GetTempoMap().SampleToTick(t)))) * 22050 / 1000);
    };
    TNoteArray written, read;
    notes.GetAllNotes(written);
    back.GetAllNotes(read);
    ASSERT_EQ(read.size(), written.size());
    for (const TNote* w : written) {
        auto it = std::find_if(read.begin(), read.end(), [&](const TNote* r) {
            return r->GetPitch() == w->GetPitch() && r->GetBegin() == viaTicks(w->GetBegin());
        });
        ASSERT_NE(it, read.end()) << int(w->GetPitch()) << " " << w->GetBegin();
        const TNote* r = *it;
        EXPECT_EQ(r->GetEnd(), viaTicks(w->GetEnd()));
        EXPECT_EQ(r->GetTrack(), w->GetTrack());
        EXPECT_EQ(r->Channel, w->Channel);
        EXPECT_EQ(r->GetVelocity(), std::max(w->GetVelocity(), 1));
        EXPECT_NEAR(double(r->GetBegin()), double(w->GetBegin()), 5 * 172.0);
        EXPECT_NEAR(double(r->GetEnd()), double(w->GetEnd()), 5 * 172.0);
    }
}

TEST(NotesToMidi, AFileOfManyTempoChangesComesBackWithEveryChangeAndNote)
{
    // A thousand tempo changes, one on every beat (120 ticks), each beat a whole number of 100 ms and
    // never as long as the one before it, with a note on every beat: opened and saved, the file
    // keeps every tempo change and every note on its tick.
    const uint32_t tempi[] = {500000, 300000, 700000, 400000, 600000};
    constexpr uint32_t count = 1000;
    Bytes conductor, music;
    miditest::Append(music, {0x00, 0xC0, 0x00});
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t tempo = tempi[i % 5];
        miditest::Append(
            conductor,
            {i == 0 ? 0x00 : 0x78, 0xFF, 0x51, 0x03, int(tempo >> 16), int((tempo >> 8) & 0xFF), int(tempo & 0xFF)});
        miditest::Append(music, {i == 0 ? 0x00 : 0x3C, 0x90, int(60 + i % 12), 100, 0x3C, 0x80, int(60 + i % 12), 0});
    }
    miditest::AppendEndOfTrack(conductor);
    miditest::AppendEndOfTrack(music);
    const Bytes file = miditest::MakeSmf(1, 120, {conductor, music});

    MIDIParser::TMidiParser parser;
    ASSERT_EQ(parser.LoadFromMemory(file.data(), file.size()), MIDIParser::mpOk);
    const auto table = [](const MIDIParser::TMidiParser& p) {
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> out;
        for (const MIDIParser::TTempoEntry& e : p.GetTempoTable())
            out.emplace_back(e.tick, e.ms, e.tempo);
        return out;
    };
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> expected;
    for (uint32_t i = 0, ms = 0; i < count; ms += tempi[i % 5] / 1000, ++i)
        expected.emplace_back(i * 120, ms, tempi[i % 5]);
    EXPECT_EQ(table(parser), expected);

    TNotes notes;
    ASSERT_EQ(ImportMidi(notes, parser), MIDIParser::mpOk);
    notes.Bars.RemoveShortLeadingBars();
    const Bytes saved = WriteFile(notes);
    MIDIParser::TMidiParser back;
    ASSERT_EQ(back.LoadFromMemory(saved.data(), saved.size()), MIDIParser::mpOk);
    EXPECT_EQ(table(back), expected);
    EXPECT_EQ(ReadEvents(saved), ReadEvents(file));
}

TEST(NotesToMidi, AGradualTempoChangeKeepsEveryNoteOnItsBeat)
{
    // 64 quarters of 4/4 with a note on each and a tempo of whole milliseconds per quarter, opened and
    // saved after a new copyright text: every beat line a tempo segment absorbs lies within four
    // ticks of its own under the segment's tempo (its tick truncated), so no note is written more
    // than five ticks off its beat.
    const auto linear = [](uint32_t from, uint32_t to) {
        std::vector<uint32_t> tempi;
        for (int i = 0; i < 64; ++i)
            tempi.push_back(uint32_t(int64_t(from) + 1000 * std::lround((int64_t(to) - from) / 1000.0 * i / 63)));
        return tempi;
    };
    std::vector<uint32_t> wandering;
    uint32_t tempo = 500000;
    for (const int step : {9, 7, -3, 8, 6, -2, 9, 5, -4, 7, 8, -3, 6, 9, -2, 7}) {
        tempo = uint32_t(int(tempo) + step * 1000);
        wandering.insert(wandering.end(), 4, tempo);
    }
    const struct {
        const char* what;
        std::vector<uint32_t> tempi;
    } cases[] = {
        {"speeding up from 600000 to 300000 us", linear(600000, 300000)},
        {"slowing down from 300000 to 1200000 us", linear(300000, 1200000)},
        {"each of 16 bars a little off the last", wandering},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<long> ticks =
            NoteOnTicks(SaveWithNewCopyright(QuarterNotesFile(c.tempi, 120, 4, 2, 64 * 120)));
        ASSERT_EQ(ticks.size(), 64u);
        for (size_t i = 0; i < ticks.size(); ++i)
            EXPECT_LE(std::abs(ticks[i] - long(120 * i)), 5) << i;
    }
}

// Files in 64ths (7.5 ticks of 120 per beat) at the slowest tempi, 22 bars with a note on every
// quarter, read at 480 ticks per quarter.
struct TSlowSixtyFourths {
    const char* what;
    uint32_t microseconds;
    unsigned up;
    Bytes File() const { return QuarterNotesFile({microseconds}, 480, up, 6, 22 * up * 30); }
};
const TSlowSixtyFourths SlowSixtyFourths[] = {
    {"4/64 at 16000000 us", 16000000, 4},
    {"4/64 at the slowest tempo", 0xFFFFFF, 4},
    {"7/64 at 16700000 us", 16700000, 7},
    {"1/64 at 16000000 us", 16000000, 1},
};

TEST(NotesToMidi, TheSlowestTempiIn64thsAreKeptWithEveryNoteOnItsBeat)
{
    for (const TSlowSixtyFourths& c : SlowSixtyFourths) {
        SCOPED_TRACE(c.what);
        const Bytes saved = SaveWithNewCopyright(c.File());
        // The file's tempo from its start, and no tempo change.
        MIDIParser::TMidiParser parser;
        ASSERT_EQ(parser.LoadFromMemory(saved.data(), saved.size()), MIDIParser::mpOk);
        ASSERT_EQ(parser.GetTempoTable().size(), 1u);
        EXPECT_EQ(parser.GetTempoTable()[0].tempo, c.microseconds);
        const std::vector<long> ticks = NoteOnTicks(saved);
        ASSERT_EQ(ticks.size(), size_t(22 * c.up * 30 + 479) / 480);
        for (size_t i = 0; i < ticks.size(); ++i)
            EXPECT_EQ(ticks[i], long(120 * i)) << i;
    }
}

// Reopened, a saved file in 64ths (beats of 7.5 ticks of 120) has the bars it was opened with, and
// saves the same again.
TEST(NotesToMidi, ASavedFileIn64thsReopensWithItsBarsAndSavesTheSameAgain)
{
    for (const TSlowSixtyFourths& c : SlowSixtyFourths) {
        SCOPED_TRACE(c.what);
        const Bytes saved = SaveWithNewCopyright(c.File());
        TNotes opened, reopened;
        Open(opened, c.File());
        Open(reopened, saved);
        EXPECT_EQ(opened.Bars.size(), 22u);
        EXPECT_EQ(reopened.Bars.size(), 22u);
        EXPECT_EQ(SaveWithNewCopyright(saved), saved);
    }
}
