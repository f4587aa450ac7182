#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "model/MidiReader.h"
#include "model/Notes.h"
#include "model/NotesToMidi.h"

#include "tests/model/MidiTestUtil.h"
#include "tests/support/GermanMessages.h"
#include "tests/support/MemoryFigure.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

using namespace MIDIParser;
using miditest::Append;
using miditest::AppendEndOfTrack;
using miditest::AppendText;
using miditest::BarTimes;
using miditest::Bytes;
using miditest::MakeSmf;

namespace {

struct NoteValues {
    uint32_t begin, end;
    int pitch, level, patch, track, channel;
    bool operator==(const NoteValues&) const = default;
};

std::ostream& operator<<(std::ostream& os, const NoteValues& n)
{
    return os << "{" << n.begin << ".." << n.end << " p" << n.pitch << " l" << n.level << " patch " << n.patch << " tr"
              << n.track << " ch" << n.channel << "}";
}

std::vector<NoteValues> Values(const TNotes& notes)
{
    TNoteArray all;
    notes.GetAllNotes(all);
    std::vector<NoteValues> out;
    for (const TNote* n : all)
        out.push_back({n->GetBegin(), n->GetEnd(), n->GetPitch(), n->Level, n->Patch, n->GetTrack(), n->Channel});
    std::sort(out.begin(), out.end(), [](const NoteValues& a, const NoteValues& b) {
        return std::tie(a.begin, a.pitch, a.track, a.channel) < std::tie(b.begin, b.pitch, b.track, b.channel);
    });
    return out;
}

unsigned char Import(TNotes& notes, const Bytes& file, TMidiImportReport* report = nullptr)
{
    TMidiParser p;
    const unsigned char code = p.LoadFromMemory(file.data(), file.size());
    return code != mpOk ? code : ImportMidi(notes, p, report);
}

} // namespace

TEST(MidiImport, NoteFromOnAndOff)
{
    // Key 60, velocity 100 from 0 to 500 ms on channel 1 of file track 1 (division 120, 120 bpm).
    Bytes t0, t1;
    AppendEndOfTrack(t0);
    Append(t1, {0x00, 0x90, 60, 100, 0x78, 0x80, 60, 0x40});
    AppendEndOfTrack(t1);
    TNotes notes;
    ASSERT_EQ(Import(notes, MakeSmf(1, 120, {t0, t1})), mpOk);
    EXPECT_EQ(Values(notes), (std::vector<NoteValues>{{0, 11025, 36, -624, 0, 1, 1}}));
    EXPECT_EQ(notes.Bars.Tempo, 120);
    EXPECT_EQ(notes.Bars.MetreUp, 4u);
    EXPECT_EQ(notes.Bars.MetreDown, 4u);
    // One bar over ticks 0..480 with beats every 120 ticks.
    ASSERT_EQ(notes.Bars.size(), 1u);
    const TBar& bar = *notes.Bars.begin();
    EXPECT_EQ(bar.Start, 0);
    EXPECT_EQ(bar.End, 44100);
    EXPECT_EQ(bar.Offbeats, (TBar::TOffbeatList{11025, 22050, 33075}));
    EXPECT_TRUE(bar.BeatsOn);
    EXPECT_EQ(bar.Number, 1);
}

TEST(MidiImport, NoteOnRules)
{
    Bytes t;
    Append(t, {0x00, 0xC2, 10}); // programme 10 on channel 3
    Append(t, {0x00, 0x92, 60, 127});
    Append(t, {0x3C, 0x92, 60, 1});            // a second note-on ends the first
    Append(t, {0x3C, 0x92, 60, 0});            // velocity 0 ends the second
    Append(t, {0x3C, 0x82, 60, 0});            // the key is silent: nothing
    Append(t, {0x00, 0x80, 20, 0});            // note-off without note: nothing
    Append(t, {0x00, 0x90, 20, 64});           // key 20, below C1: an octave up
    Append(t, {0x3C, 0x91, 64, 90});           // left open: ends with the file
    Append(t, {0x83, 0x24, 0xFF, 0x01, 0x00}); // the file ends at tick 660
    AppendEndOfTrack(t);
    TNotes notes;
    ASSERT_EQ(Import(notes, MakeSmf(0, 120, {t})), mpOk);
    // 60 ticks = 250 ms = 5512 samples; tick 660 = 2750 ms = 60637 samples.
    const std::vector<NoteValues> expected = {
        {0, 5512, 36, 0, 10, 1, 3},
        {5512, 11025, 36, -2911, 10, 1, 3},
        {16537, 60637, 8, -1455, 0, 1, 1},
        {22050, 60637, 40, -855, 0, 1, 2},
    };
    EXPECT_EQ(Values(notes), expected);
}

TEST(MidiImport, ANoteRestruckBeforeItsNoteOffLastsUntilItsOwnNoteOff)
{
    // As real files have it: each note-off comes a tick or two after the next note-on of its key.
    Bytes t;
    Append(t, {0x00, 0x90, 60, 100});
    Append(t, {0x78, 0x90, 60, 100}); // tick 120
    Append(t, {0x01, 0x80, 60, 0});   // tick 121: the first note's note-off
    Append(t, {0x77, 0x90, 60, 100}); // tick 240
    Append(t, {0x02, 0x90, 60, 0});   // tick 242: the second note's (velocity 0)
    Append(t, {0x76, 0x80, 60, 0});   // tick 360: the third note's
    Append(t, {0x00, 0x91, 60, 100}); // the same key on another channel is another note
    Append(t, {0x3C, 0x81, 60, 0});   // tick 420
    Append(t, {0x3C, 0x80, 60, 0});   // tick 480: a stray note-off ends nothing
    AppendEndOfTrack(t);
    TNotes notes;
    ASSERT_EQ(Import(notes, MakeSmf(0, 120, {t})), mpOk);
    const std::vector<NoteValues> expected = {
        {0, 11025, 36, -624, 0, 1, 1},
        {11025, 22050, 36, -624, 0, 1, 1},
        {22050, 33075, 36, -624, 0, 1, 1},
        {33075, 38587, 36, -624, 0, 1, 2},
    };
    EXPECT_EQ(Values(notes), expected);
}

TEST(MidiImport, ANoteOffIsTheEarlierNotesOnlyCloseAfterARestrike)
{
    // Key 60 on channel 1 at 120 ticks per quarter: events as (tick, on) and the notes they make as
    // tick spans. A note-off up to a 64th note (7 ticks) after a restrike belongs to the earlier
    // note; later it ends the sounding one.
    struct Event {
        int tick;
        bool on;
    };
    const struct {
        const char* what;
        std::vector<Event> events;
        std::vector<std::pair<int, int>> notes;
    } cases[] = {
        {"one note-off missing, then four short notes",
         {{0, true},
          {60, true},
          {90, false},
          {120, true},
          {150, false},
          {150, true},
          {180, false},
          {180, true},
          {210, false},
          {210, true},
          {240, false}},
         {{0, 60}, {60, 90}, {120, 150}, {150, 180}, {180, 210}, {210, 240}}},
        {"the earlier note's note-off a tick after the restrike",
         {{0, true}, {120, true}, {121, false}, {240, false}},
         {{0, 120}, {120, 240}}},
        {"at the end of the window", {{0, true}, {120, true}, {127, false}, {240, false}}, {{0, 120}, {120, 240}}},
        {"just past it", {{0, true}, {120, true}, {128, false}, {240, false}}, {{0, 120}, {120, 128}}},
    };
    // Ticks to samples as the import counts them: whole milliseconds first (500 ms a quarter).
    const auto samples = [](int tick) { return uint32_t(tick * 25 / 6 * 22050 / 1000); };
    for (const auto& c : cases) {
        Bytes t;
        int last = 0;
        for (const Event& e : c.events) {
            Append(t, {e.tick - last, e.on ? 0x90 : 0x80, 60, e.on ? 100 : 0});
            last = e.tick;
        }
        AppendEndOfTrack(t);
        TNotes notes;
        ASSERT_EQ(Import(notes, MakeSmf(0, 120, {t})), mpOk) << c.what;
        std::vector<std::pair<uint32_t, uint32_t>> spans, expected;
        for (const NoteValues& n : Values(notes))
            spans.emplace_back(n.begin, n.end);
        for (const auto& [begin, end] : c.notes)
            expected.emplace_back(samples(begin), samples(end));
        EXPECT_EQ(spans, expected) << c.what;
    }
}

TEST(MidiImport, KeysMoveByWholeOctavesIntoTheModel)
{
    // MIDI key in, key in C1 (24) .. B7 (107) out.
    const std::pair<unsigned, unsigned> cases[] = {{0, 24},    {11, 35},  {12, 24},   {13, 25},  {23, 35},  {24, 24},
                                                   {107, 107}, {108, 96}, {119, 107}, {120, 96}, {127, 103}};
    for (const auto& [key, expected] : cases) {
        TMidiImportReport report;
        EXPECT_EQ(KeyInModel(key, 7, report), expected) << key;
        EXPECT_EQ(report.Raised.Count + report.Lowered.Count, key == expected ? 0u : 1u) << key;
    }
}

TEST(MidiImport, KeysOutsideTheModelMoveByOctavesIntoItAndAreReported)
{
    Bytes t;
    const int keys[] = {0, 23, 24, 107, 108, 127};
    for (size_t i = 0; i < std::size(keys); ++i)
        Append(t, {0x3C, 0x90, keys[i], 100, 0x3C, 0x80, keys[i], 0});
    AppendEndOfTrack(t);
    TMidiParser p;
    const Bytes file = MakeSmf(0, 120, {t});
    ASSERT_EQ(p.LoadFromMemory(file.data(), file.size()), mpOk);
    TNotes notes;
    TMidiImportReport report;
    ASSERT_EQ(ImportMidi(notes, p, &report), mpOk);
    std::vector<int> pitches;
    for (const NoteValues& n : Values(notes))
        pitches.push_back(n.pitch);
    // Keys 0 and 23 into C1..B1, 108 and 127 into C7..B7; 24 and 107 stay.
    EXPECT_EQ(pitches, (std::vector<int>{0, 11, 0, 83, 72, 79}));
    EXPECT_EQ(report.Raised.Count, 2u);
    EXPECT_EQ(report.Raised.FirstTime, 5512u);
    EXPECT_EQ(report.Lowered.Count, 2u);
    EXPECT_EQ(report.Lowered.FirstTime, 5512u * 9 + 4); // tick 540
    EXPECT_EQ(DescribeMidiImport(report),
              "Notes below C1: 2, moved up by whole octaves into C1 to B1 (the first at 0.250 s).\n"
              "Notes above B7: 2, moved down by whole octaves into C7 to B7 (the first at 2.250 s).");
    // In German with the German decimal sign.
    {
        zarn::test::GermanMessages german;
        ASSERT_TRUE(german.Loaded);
        EXPECT_EQ(DescribeMidiImport(report),
                  "Noten unter C1: 2, um ganze Oktaven nach oben in C1 bis H1 verschoben (die erste bei 0,250 s).\n"
                  "Noten über H7: 2, um ganze Oktaven nach unten in C7 bis H7 verschoben (die erste bei 2,250 s).");
    }

    // A file within the keys reports nothing.
    Bytes inside;
    Append(inside, {0x00, 0x90, 60, 100, 0x3C, 0x80, 60, 0});
    AppendEndOfTrack(inside);
    const Bytes second = MakeSmf(0, 120, {inside});
    ASSERT_EQ(p.LoadFromMemory(second.data(), second.size()), mpOk);
    ASSERT_EQ(ImportMidi(notes, p, &report), mpOk);
    EXPECT_FALSE(report.MovedAny());
    EXPECT_EQ(DescribeMidiImport(report), "");
}

TEST(MidiImport, TracksNamesAndSignatures)
{
    Bytes t0, t1, t2;
    Append(t0, {0x00, 0xFF, 0x03, 5});
    AppendText(t0, "Title");
    Append(t0, {0x00, 0xFF, 0x02, 3});
    AppendText(t0, "(c)");
    Append(t0, {0x00, 0xFF, 0x58, 0x04, 0x00, 0x02, 0x18, 0x08}); // numerator 0: no metre
    Append(t0, {0x00, 0xFF, 0x58, 0x04, 0x64, 0x02, 0x18, 0x08}); // 100/4: too wide for the stave
    Append(t0, {0x00, 0xFF, 0x58, 0x04, 0x03, 0x07, 0x18, 0x08}); // 3/128: likewise
    Append(t0, {0x00, 0xFF, 0x58, 0x04, 0x03, 0x03, 0x18, 0x08}); // 3/8
    Append(t0, {0x00, 0xFF, 0x59, 0x02, 0xFD, 0x01});             // 3 flats, minor
    Append(t0, {0x00, 0xFF, 0x02, 3});
    AppendText(t0, "(d)");
    Append(t0, {0x00, 0xFF, 0x58, 0x04, 0x02, 0x02, 0x18, 0x08}); // later ones change nothing
    Append(t0, {0x00, 0xFF, 0x59, 0x02, 0x02, 0x00});
    Append(t0, {0x00, 0x90, 50, 100, 0x10, 0x80, 50, 0}); // notes in the conductor track
    AppendEndOfTrack(t0);
    Append(t1, {0x00, 0xFF, 0x03, 4});
    AppendText(t1, "Lead");
    Append(t1, {0x00, 0xFF, 0x03, 5});
    AppendText(t1, "Other");
    AppendEndOfTrack(t1);
    Append(t2, {0x00, 0xFF, 0x03, 0x00, 0x00, 0x95, 70, 100, 0x10, 0x85, 70, 0});
    AppendEndOfTrack(t2);
    TNotes notes;
    ASSERT_EQ(Import(notes, MakeSmf(1, 120, {t0, t1, t2})), mpOk);
    EXPECT_EQ(notes.Copyright, "(c)");
    EXPECT_EQ(notes.Bars.MetreUp, 3u);
    EXPECT_EQ(notes.Bars.MetreDown, 8u);
    EXPECT_EQ(notes.Key, -3);
    EXPECT_TRUE(notes.Minor);
    ASSERT_GE(notes.Tracks.size(), 4u);
    EXPECT_EQ(notes.Tracks[0].Name, "");
    EXPECT_EQ(notes.Tracks[1].Name, "Lead");
    EXPECT_EQ(notes.Tracks[2].Name, "");
    // The conductor's notes go to the track after the last one.
    const std::vector<NoteValues> values = Values(notes);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].track, 3);
    EXPECT_EQ(values[0].pitch, 26);
    EXPECT_EQ(values[1].track, 2);
    EXPECT_EQ(values[1].channel, 6);
    // 3/8 at division 120: bars of 3 x 60 ticks.
    ASSERT_EQ(notes.Bars.size(), 1u);
    EXPECT_EQ(notes.Bars.begin()->Offbeats.size(), 2u);
}

TEST(MidiImport, TimeSignatureExponentsUpToSixAreTakenAndEveryLargerOneIsRefused)
{
    // A time signature 3/2^exponent, then 5/8: a refused first one leaves the metre to the second.
    struct Case {
        int exponent;
        unsigned metreUp, metreDown;
    };
    const Case cases[] = {{0, 3, 1}, {1, 3, 2},  {2, 3, 4},  {3, 3, 8},  {4, 3, 16}, {5, 3, 32},  {6, 3, 64},
                          {7, 5, 8}, {31, 5, 8}, {32, 5, 8}, {38, 5, 8}, {64, 5, 8}, {128, 5, 8}, {255, 5, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exponent);
        Bytes t;
        Append(t, {0x00, 0xFF, 0x58, 0x04, 0x03, c.exponent, 0x18, 0x08});
        Append(t, {0x00, 0xFF, 0x58, 0x04, 0x05, 0x03, 0x18, 0x08});
        Append(t, {0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0});
        AppendEndOfTrack(t);
        TNotes notes;
        TMidiImportReport report;
        ASSERT_EQ(Import(notes, MakeSmf(0, 120, {t}), &report), mpOk);
        EXPECT_EQ(notes.Bars.MetreUp, c.metreUp);
        EXPECT_EQ(notes.Bars.MetreDown, c.metreDown);
        // A refused one is reported with the metre used instead.
        const TMidiImportReport::TRefusedMetre& refused = report.RefusedMetre;
        EXPECT_EQ(refused.Any, c.exponent > 6);
        if (refused.Any) {
            EXPECT_EQ(refused.Numerator, 3u);
            EXPECT_EQ(refused.Exponent, unsigned(c.exponent));
            EXPECT_EQ(refused.UsedUp, 5u);
            EXPECT_EQ(refused.UsedDown, 8u);
        }
    }
}

TEST(MidiImport, ARefusedTimeSignatureIsToldWithTheMetreTheBarsAreLaidIn)
{
    // Time signatures {delta ticks, numerator, exponent} at division 120 (500 ms a quarter).
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> signatures;
        std::string text;
    } cases[] = {
        {"3/128 alone",
         {{0, 3, 7}},
         "Time signature 3/128 at 0.000 s refused (bars hold numerators of 1 to 99 and denominators up to 64); "
         "the bars are laid in 4/4."},
        {"a numerator of 0, then 6/8",
         {{60, 0, 2}, {0, 6, 3}},
         "Time signature 0/4 at 0.250 s refused (bars hold numerators of 1 to 99 and denominators up to 64); "
         "the bars are laid in 6/8."},
        {"the first of two refused ones",
         {{0, 100, 2}, {0, 3, 255}},
         "Time signature 100/4 at 0.000 s refused (bars hold numerators of 1 to 99 and denominators up to 64); "
         "the bars are laid in 4/4."},
        {"exponent 255",
         {{0, 3, 255}},
         "Time signature 3/2^255 at 0.000 s refused (bars hold numerators of 1 to 99 and denominators up to 64); "
         "the bars are laid in 4/4."},
        {"after a metre was taken, later ones change nothing", {{0, 7, 3}, {0, 3, 7}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes t;
        for (const auto& [delta, numerator, exponent] : c.signatures)
            Append(t, {delta, 0xFF, 0x58, 0x04, numerator, exponent, 0x18, 0x08});
        Append(t, {0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0});
        AppendEndOfTrack(t);
        TNotes notes;
        TMidiImportReport report;
        ASSERT_EQ(Import(notes, MakeSmf(0, 120, {t}), &report), mpOk);
        EXPECT_EQ(DescribeMidiImport(report), c.text);
    }

    // With moved notes, the time signature's line comes after theirs; in German as well.
    Bytes t;
    Append(t, {0x00, 0xFF, 0x58, 0x04, 0x05, 0x08, 0x18, 0x08, 0x00, 0x90, 12, 100, 0x10, 0x80, 12, 0});
    AppendEndOfTrack(t);
    TNotes notes;
    TMidiImportReport report;
    ASSERT_EQ(Import(notes, MakeSmf(0, 120, {t}), &report), mpOk);
    EXPECT_EQ(DescribeMidiImport(report),
              "Notes below C1: 1, moved up by whole octaves into C1 to B1 (the first at 0.000 s).\n"
              "Time signature 5/256 at 0.000 s refused (bars hold numerators of 1 to 99 and denominators up to 64); "
              "the bars are laid in 4/4.");
    zarn::test::GermanMessages german;
    ASSERT_TRUE(german.Loaded);
    EXPECT_EQ(DescribeMidiImport(report),
              "Noten unter C1: 1, um ganze Oktaven nach oben in C1 bis H1 verschoben (die erste bei 0,000 s).\n"
              "Taktart 5/256 bei 0,000 s abgelehnt (Takte fassen Zähler von 1 bis 99 und Nenner bis 64); die "
              "Takte sind im 4/4-Takt gesetzt.");

    // A failed import reports nothing.
    Bytes late;
    Append(late, {0x00, 0xFF, 0x58, 0x04, 0x03, 0x07, 0x18, 0x08, 0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF});
    for (int i = 0; i < 3; ++i)
        Append(late, {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100});
    AppendEndOfTrack(late);
    ASSERT_EQ(Import(notes, MakeSmf(0, 1, {late}), &report), mpBadData);
    EXPECT_EQ(DescribeMidiImport(report), "");
}

TEST(MidiImport, TempoAndBars)
{
    // Tempo 100 bpm at tick 0, 60 bpm from tick 480; last event at tick 960 (division 120).
    Bytes t;
    Append(t, {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0});
    Append(t, {0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});
    Append(t, {0x83, 0x60, 0x90, 60, 100});
    AppendEndOfTrack(t);
    TNotes notes;
    ASSERT_EQ(Import(notes, MakeSmf(0, 120, {t})), mpOk);
    EXPECT_DOUBLE_EQ(notes.Bars.Tempo, 100);
    // Bars: (960 - 1) / 480 + 1 = 2; 480 ticks are 2400 ms at 100 bpm, then 4000 ms at 60 bpm.
    const std::vector<std::pair<int32_t, int32_t>> bars = {{0, 52920}, {52920, 141120}};
    EXPECT_EQ(BarTimes(notes), bars);
    EXPECT_EQ(std::next(notes.Bars.begin())->Offbeats, (TBar::TOffbeatList{74970, 97020, 119070}));
    // The open note ends with the file.
    EXPECT_EQ(Values(notes), (std::vector<NoteValues>{{141120, 141120, 36, -624, 0, 1, 1}}));

    // A file without events still gets one bar.
    Bytes empty;
    AppendEndOfTrack(empty);
    ASSERT_EQ(Import(notes, MakeSmf(0, 120, {empty})), mpOk);
    EXPECT_EQ(BarTimes(notes), (std::vector<std::pair<int32_t, int32_t>>{{0, 44100}}));
    EXPECT_EQ(notes.GetNoteCount(), 0u);

    // No tracks at all: an empty collection.
    ASSERT_EQ(Import(notes, MakeSmf(1, 120, {})), mpOk);
    EXPECT_TRUE(notes.Bars.empty());
}

namespace {

// Files of many tempo changes with a note on every quarter.
struct TempoCase {
    const char* what;
    unsigned division;
    uint32_t quarters;
    std::vector<miditest::TempoChange> tempi;
};

// 500000 and 400000 µs per quarter in turn every 10 ticks, over the given quarters of 480 ticks.
TempoCase Alternating(uint32_t quarters)
{
    TempoCase alternating{"500000 and 400000 in turn every 10 ticks", 480, quarters, {}};
    for (uint32_t t = 0; t < quarters * 480; t += 10)
        alternating.tempi.push_back({t, t / 10 % 2 ? 400000u : 500000u});
    return alternating;
}

std::vector<TempoCase> ManyTempoChanges()
{
    std::vector<TempoCase> cases;
    TempoCase restated{"500400 restated on each of 1,000 quarters", 480, 1000, {}};
    for (uint32_t i = 0; i < restated.quarters; ++i)
        restated.tempi.push_back({i * 480, 500400});
    cases.push_back(restated);
    cases.push_back(Alternating(48));
    TempoCase performance{"a new tempo on each of 1,200 beats", 96, 1200, {}};
    for (uint32_t i = 0; i < performance.quarters; ++i)
        performance.tempi.push_back({i * 96, 400000 + i * 7919 % 200000});
    cases.push_back(performance);
    TempoCase halves{"a tempo every half beat over 800 s", 96, 5000, {}};
    for (uint32_t i = 0; i < 2 * halves.quarters; ++i)
        halves.tempi.push_back({i * 48, 159500 + i * 7919 % 1000});
    cases.push_back(halves);
    return cases;
}

std::vector<uint32_t> QuarterStarts(const TempoCase& c)
{
    std::vector<uint32_t> starts;
    for (uint32_t i = 0; i < c.quarters; ++i)
        starts.push_back(i * c.division);
    return starts;
}

} // namespace

TEST(MidiImport, TimesLieWithinOneRoundingOfTheirExactTimeHoweverManyTempoChangesComeFirst)
{
    // Every note and bar line lies no more than a millisecond and a sample before its exact time.
    const double tolerance = 0.001 + 1.0 / 22050 + 1e-9;
    for (const TempoCase& c : ManyTempoChanges()) {
        SCOPED_TRACE(c.what);
        const Bytes file = miditest::MakeTempoFile(c.division, c.tempi, QuarterStarts(c), c.division / 2);
        TMidiParser p;
        ASSERT_EQ(p.LoadFromMemory(file.data(), file.size()), mpOk);
        TNotes notes;
        ASSERT_EQ(ImportMidi(notes, p), mpOk);
        const miditest::ExactTimes exact(c.tempi, c.division);
        double worst = 0;
        const auto check = [&](int64_t samples, uint64_t tick) {
            const double early = exact(tick) - double(samples) / 22050;
            EXPECT_GE(early, -1e-9) << "tick " << tick;
            worst = std::max(worst, early);
        };
        const std::vector<NoteValues> values = Values(notes);
        ASSERT_EQ(values.size(), c.quarters);
        for (uint32_t i = 0; i < c.quarters; ++i) {
            check(values[i].begin, uint64_t(i) * c.division);
            check(values[i].end, uint64_t(i) * c.division + c.division / 2);
        }
        const uint64_t bar = 4ull * c.division;
        ASSERT_EQ(notes.Bars.size(), (c.quarters + 3) / 4);
        uint64_t j = 0;
        for (const TBar& b : notes.Bars) {
            check(b.Start, j * bar);
            check(b.End, ++j * bar);
        }
        EXPECT_LE(worst, tolerance);
        const uint64_t lastTick =
            std::max<uint64_t>(c.tempi.back().tick, (c.quarters - 1) * c.division + c.division / 2);
        EXPECT_NEAR(p.GetLengthMs() / 1000.0, exact(lastTick), 0.001);
    }
    // The alternating file's eighth note starts at 3.15 s (seven quarters of 450 ms).
    const TempoCase alternating = ManyTempoChanges()[1];
    TNotes notes;
    ASSERT_EQ(Import(notes, miditest::MakeTempoFile(480, alternating.tempi, QuarterStarts(alternating), 240)), mpOk);
    EXPECT_EQ(Values(notes).at(7).begin, 69457u);
}

TEST(MidiImport, FilesOfManyTempoChangesAreSavedAtTheirTempoWithTheirNotesOnTheirBeats)
{
    // The file that restates its tempo keeps it; the alternating ones are saved at their quarters' 450 ms,
    // also after 99,984 changes over an odd number of quarters, whose beats land a hair under their exact
    // times in whole samples.
    const std::pair<TempoCase, uint32_t> cases[] = {
        {ManyTempoChanges()[0], 500400}, {Alternating(48), 450000}, {Alternating(2083), 450000}};
    for (const auto& [c, tempo] : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", " << c.quarters << " quarters");
        TNotes notes;
        ASSERT_EQ(Import(notes, miditest::MakeTempoFile(c.division, c.tempi, QuarterStarts(c), c.division / 2)), mpOk);
        notes.Bars.RemoveShortLeadingBars();
        TByteVector saved;
        TMemStream stream(saved);
        WriteNotesAsMidi(notes, stream);

        TMidiParser p;
        ASSERT_EQ(p.LoadFromMemory(saved.data(), saved.size()), mpOk);
        for (const TTempoEntry& e : p.GetTempoTable())
            EXPECT_EQ(e.tempo, tempo) << "tick " << e.tick;
        // A note on every beat of the saved file (120 ticks a quarter).
        std::vector<unsigned> onsets, beats;
        TMidiEvent ev;
        while (p.NextEvent(ev, 0xFFFFFFFF) == mpOk)
            if ((ev.status & 0xF0) == 0x90)
                onsets.push_back(p.GetPosition());
        for (unsigned i = 0; i < c.quarters; ++i)
            beats.push_back(i * 120);
        EXPECT_EQ(onsets, beats);
    }
}

TEST(MidiImport, SmpteTiming)
{
    Bytes t;
    Append(t, {0x00, 0x90, 60, 100, 0x87, 0x68, 0x80, 60, 0}); // 1000 ticks at 1000 per second
    AppendEndOfTrack(t);
    TNotes notes;
    ASSERT_EQ(Import(notes, MakeSmf(0, 0xE728, {t})), mpOk);
    EXPECT_EQ(Values(notes), (std::vector<NoteValues>{{0, 22050, 36, -624, 0, 1, 1}}));
}

TEST(MidiImport, RmidAndPlainGiveTheSameNotes)
{
    Bytes t0, t1;
    Append(t0, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    AppendEndOfTrack(t0);
    Append(t1, {0x00, 0xC0, 4, 0x00, 0x90, 60, 100, 0x10, 64, 80, 0x20, 60, 0, 0x81, 0x00, 0x80, 64, 0});
    AppendEndOfTrack(t1);
    const Bytes smf = MakeSmf(1, 96, {t0, t1});
    TNotes plain, wrapped;
    ASSERT_EQ(Import(plain, smf), mpOk);
    ASSERT_EQ(Import(wrapped, miditest::WrapRmid(smf)), mpOk);
    EXPECT_EQ(Values(plain).size(), 2u);
    EXPECT_EQ(Values(plain), Values(wrapped));
    EXPECT_EQ(BarTimes(plain), BarTimes(wrapped));
}

TEST(MidiImport, FilesBeyondTheLimitsAreRefused)
{
    // Over a day long: the slowest tempo and the largest delta times.
    Bytes slow;
    Append(slow, {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF});
    for (int i = 0; i < 3; ++i)
        Append(slow, {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100});
    AppendEndOfTrack(slow);
    TNotes notes;
    notes.AddNote(0, 10, 1, 0, 0, 1, 1);
    EXPECT_EQ(Import(notes, MakeSmf(0, 1, {slow})), mpBadData);
    EXPECT_EQ(notes.GetNoteCount(), 0u);

    // Division 1 with one beat per bar would make a bar of every tick.
    Bytes many;
    Append(many, {0x00, 0xFF, 0x58, 0x04, 0x01, 0x02, 0x18, 0x08});
    Append(many, {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x01}); // 1 microsecond per quarter note
    Append(many, {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100});
    AppendEndOfTrack(many);
    EXPECT_EQ(Import(notes, MakeSmf(0, 1, {many})), mpTooLarge);
    EXPECT_EQ(notes.GetNoteCount(), 0u);
    EXPECT_TRUE(notes.Bars.empty());
}

// The import counts what the notes, their index, the texts and the bars will take before it makes
// any of them, and refuses a file that would take more than the program can still get; with the
// memory there the same file gives the same notes as when nothing is counted.
TEST(MidiImport, AFileTooLargeForTheMemoryLeftIsRefusedBeforeItsNotesAreMade)
{
    // 20,001 notes (one held from the first to the last), which take about 3 MB.
    const Bytes file = miditest::RunningStatusFile(20000);
    TNotes plain;
    ASSERT_EQ(Import(plain, file), mpOk);
    ASSERT_EQ(plain.GetNoteCount(), 20001u);
    TMidiParser parser;
    ASSERT_EQ(parser.LoadFromMemory(file.data(), file.size()), mpOk);

    zarn::test::MemoryFigure figure(0);
    // Not the open notes' tables (64 KB), then not the notes.
    for (const std::uint64_t bytes : {std::uint64_t{32} << 10, std::uint64_t{1} << 20, std::uint64_t{2} << 20}) {
        figure.Set(bytes);
        TNotes notes;
        notes.AddNote(0, 100, 10, 0, 0, 1, 1);
        TMidiImportReport report;
        report.Raised.Count = 3;
        EXPECT_EQ(ImportMidi(notes, parser, &report), mpNoMemory) << bytes;
        EXPECT_EQ(notes.GetNoteCount(), 0u) << bytes;
        EXPECT_TRUE(notes.Bars.empty()) << bytes;
        EXPECT_TRUE(notes.CheckIndex()) << bytes;
        EXPECT_FALSE(report.MovedAny()) << bytes;
    }
    figure.Set(std::uint64_t{8} << 20);
    TNotes notes;
    notes.AddNote(0, 100, 10, 0, 0, 1, 1);
    ASSERT_EQ(ImportMidi(notes, parser), mpOk);
    EXPECT_EQ(Values(notes), Values(plain));
    EXPECT_EQ(BarTimes(notes), BarTimes(plain));
    EXPECT_EQ(notes.Copyright, "Zarn");
    ASSERT_EQ(notes.Tracks.size(), 2u);
    EXPECT_EQ(notes.Tracks[1].Name, "Piano");
    EXPECT_TRUE(notes.CheckIndex());
}

// The file's texts are counted too: a copyright text of 4 MB is refused where its notes alone fit.
TEST(MidiImport, TheTextsTakenAreCounted)
{
    Bytes track;
    Append(track, {0x00, 0xFF, 0x02, 0x82, 0x80, 0x80, 0x00}); // 4 MB of text
    track.insert(track.end(), std::size_t{4} << 20, 'c');
    Append(track, {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
    AppendEndOfTrack(track);
    const Bytes file = MakeSmf(0, 96, {track});
    TMidiParser parser;
    ASSERT_EQ(parser.LoadFromMemory(file.data(), file.size()), mpOk);
    zarn::test::MemoryFigure figure(std::uint64_t{2} << 20);
    TNotes notes;
    EXPECT_EQ(ImportMidi(notes, parser), mpNoMemory);
    EXPECT_TRUE(notes.Copyright.empty());
    figure.Set(std::uint64_t{8} << 20);
    ASSERT_EQ(ImportMidi(notes, parser), mpOk);
    EXPECT_EQ(notes.Copyright.size(), std::size_t{4} << 20);
    EXPECT_EQ(notes.GetNoteCount(), 1u);
}

using MidiImportFiles = zarn::test::TempDirTest;

TEST_F(MidiImportFiles, LoadMidiFileCodes)
{
    Bytes t;
    Append(t, {0x00, 0x90, 60, 100, 0x78, 0x80, 60, 0});
    AppendEndOfTrack(t);
    const std::string good = tmp.file("a.mid"), bad = tmp.file("b.mid"), rmi = tmp.file("c.rmi");
    zarn::test::WriteFileBytes(good, MakeSmf(0, 120, {t}));
    zarn::test::WriteFileBytes(rmi, miditest::WrapRmid(MakeSmf(0, 120, {t})));
    zarn::test::WriteFileBytes(bad, Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 2, 0, 120});
    TNotes notes;
    EXPECT_EQ(LoadMidiFile(notes, tmp.file("none.mid").c_str()), mpCannotOpen);
    EXPECT_EQ(LoadMidiFile(notes, bad.c_str()), mpBadData);
    ASSERT_EQ(LoadMidiFile(notes, good.c_str()), mpOk);
    EXPECT_EQ(Values(notes), (std::vector<NoteValues>{{0, 11025, 36, -624, 0, 1, 1}}));
    TNotes fromRmi;
    ASSERT_EQ(LoadMidiFile(fromRmi, rmi.c_str()), mpOk);
    EXPECT_EQ(Values(fromRmi), Values(notes));
}
