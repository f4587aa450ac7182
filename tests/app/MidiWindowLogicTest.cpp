// The MIDI window's decisions without a window: slider scale, transpose, set instrument, the sync
// clock with the latency options, and the properties dialog's read, default and write-back rules.
#include "app/MidiWindowLogic.h"
#include "app/MidiProperties.h"
#include "foundation/AlgData.h"
#include "platform/TimerService.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Lengths turn from samples into whole milliseconds at 22050 samples a second, rounding down: 2205
// samples are 100 ms, 2204 are 99.95 ms and count as 99. The slider gets one step per full 50 ms,
// so 99 ms gives a maximum of 1 and 39999 ms gives 799. The tick spacing changes from 20 to 200 at
// exactly 40000 ms, which is why the last two cases lie one millisecond apart.
TEST(MidiWindowLogic, SliderScaleFollowsTheLength)
{
    struct Case {
        uint32_t samples;
        int lengthMs, maximum, ticks;
    };
    for (const Case& c :
         {Case{2205, 100, 2, 20}, Case{2204, 99, 1, 20}, Case{881978, 39999, 799, 20}, Case{882000, 40000, 800, 200}}) {
        TNotes notes;
        notes.AddNote(0, c.samples, 30, 0, 0, 1, 1);
        EXPECT_EQ(MidiLengthMs(notes), c.lengthMs) << c.samples;
        const TMidiSliderScale scale = GetMidiSliderScale(c.lengthMs);
        EXPECT_EQ(scale.Maximum, c.maximum) << c.samples;
        EXPECT_EQ(scale.TickFrequency, c.ticks) << c.samples;
    }
    // The position is scaled back in proportion, 400 * 40000 / 800 = 20000, and rounded down, so a
    // third of 100 ms is 33. A maximum of 0 must give 0 instead of a division by zero.
    EXPECT_EQ(SliderToMs(40000, 400, 800), 20000);
    EXPECT_EQ(SliderToMs(100, 1, 3), 33);
    EXPECT_EQ(SliderToMs(100, 1, 0), 0);
}

// Pitches of the notes, by channel, after the operation.
std::multimap<int, int> PitchesByChannel(const TNotes& notes)
{
    TNoteArray all;
    notes.GetAllNotes(all);
    // Comparing two multimaps also compares the order of values under an equal key, and emplace
    // puts a new value after its equals. The expected lists therefore depend on the order in which
    // GetAllNotes hands out the notes of a channel, not just on which pitches are there.
    std::multimap<int, int> result;
    for (const TNote* note : all)
        result.emplace(note->Channel, note->GetPitch());
    return result;
}

// A melodic note survives when its shifted pitch is at most 83. With 12, pitch 71 becomes 83 and
// stays while 72 becomes 84 and goes; with -3, pitch 0 wraps round in its unsigned byte and is
// caught by the same upper limit.
TEST(MidiWindowLogic, TransposeDeletesNotesLeavingTheRangeAndLeavesDrumsAlone)
{
    struct Case {
        int shift;
        std::multimap<int, int> expected;
        int deleted;
    };
    const Case cases[] = {
        {12, {{1, 12}, {1, 83}, {10, 2}, {10, 80}}, 2},          // 72 and 80 go above 83
        {-3, {{1, 68}, {1, 69}, {1, 77}, {10, 2}, {10, 80}}, 1}, // 0 wraps to 253
        {0, {{1, 0}, {1, 71}, {1, 72}, {1, 80}, {10, 2}, {10, 80}}, 0},
    };
    for (const Case& c : cases) {
        TNotes notes;
        for (int pitch : {0, 71, 72, 80})
            notes.AddNote(100, 200, static_cast<uint8_t>(pitch), 0, 0, 1, 1);
        // The two drum pitches are picked so that a shift would push them out as well: 2 - 3 is
        // below zero and 80 + 12 is 92. They must come through unmoved on channel 10 and must not
        // add to the count of deleted notes.
        notes.AddNote(100, 200, 2, 0, 0, 1, 10);
        notes.AddNote(100, 200, 80, 0, 0, 1, 10);
        // The count has to be asked for first, because TransposeNotes changes the notes. Both must
        // give the same number, so that a count taken beforehand tells exactly what the operation
        // will remove.
        EXPECT_EQ(CountNotesLeavingRange(notes, c.shift), c.deleted) << c.shift;
        EXPECT_EQ(TransposeNotes(notes, c.shift), c.deleted) << c.shift;
        EXPECT_EQ(PitchesByChannel(notes), c.expected) << c.shift;
        // Pitches change and notes disappear in one pass, and the container's index has to agree
        // with its notes afterwards.
        EXPECT_TRUE(notes.CheckIndex());
    }
}

// 128 lies one past the highest MIDI programme, 127, and stands for having no common programme. It
// is the answer both for no notes at all and for mixed ones, as after the note with programme 9
// joins two with 7. Channels play no part: the first two notes are on different channels and still
// share 7.
TEST(MidiWindowLogic, CommonProgrammeAndSettingIt)
{
    TNotes notes;
    EXPECT_EQ(CommonProgramme(notes), 128);
    notes.AddNote(500, 600, 30, 0, 7, 1, 1);
    notes.AddNote(100, 200, 30, 0, 7, 1, 2);
    EXPECT_EQ(CommonProgramme(notes), 7);
    notes.AddNote(300, 400, 30, 0, 9, 1, 1);
    EXPECT_EQ(CommonProgramme(notes), 128);
    SetAllProgrammes(notes, 42);
    EXPECT_EQ(CommonProgramme(notes), 42);
}

// While not synchronised, the clock gives the timer's 777 ms. Once synchronised, it converts the
// audio position at 22050 samples a second: 44100 samples are 2000 ms. The first callback reads
// the flag by reference, so the switch takes effect at the very next call without building a new
// clock.
TEST(MidiWindowLogic, SyncClockTakesTheAudioPositionOnlyWhileSynchronised)
{
    TManualTimerScope clock;
    clock.Service.Advance(777);
    bool sync = false;
    TMIDISyncPlayTimeManager syncClock([&] { return sync; }, [] { return 44100; });
    EXPECT_EQ(syncClock.GetRawTime(), 777u);
    sync = true;
    EXPECT_EQ(syncClock.GetRawTime(), 2000u);
}

// The entry is the exponent of the smallest power of two that is not below the denominator: 3 goes
// up to 4 and gives entry 2, and 1 << 31 still gives 31. The key list runs from seven flats to
// seven sharps, so an entry is the key's signed count of sharps plus 7, with C major at entry 7.
TEST(MidiProperties, DenominatorEntriesAndKeyTexts)
{
    for (auto [denominator, entry] : {std::pair{1u, 0}, {2u, 1}, {3u, 2}, {4u, 2}, {8u, 3}, {16u, 4}, {64u, 6}, {1u << 31, 31}})
        EXPECT_EQ(DenominatorEntry(denominator), entry) << denominator;
    const std::vector<std::string> keys = MidiKeyListTexts();
    ASSERT_EQ(keys.size(), 15u);
    EXPECT_EQ(keys[0], "7 flats (Cb/Abm)");
    EXPECT_EQ(keys[6], "1 flat (F/Dm)");
    EXPECT_EQ(keys[7], "0 (C/Am)");
    EXPECT_EQ(keys[8], "1 sharp (G/Em)");
    EXPECT_EQ(keys[12], "5 sharps (H/G#m)");
    EXPECT_EQ(keys[14], "7 sharps (C#/A#m)");
}

TEST(MidiProperties, ReadsTheNotesAndWritesBackOnlyWhatDiffers)
{
    TNotes notes;
    notes.Copyright = "(c) me";
    notes.Key = -7;
    notes.Minor = true;
    notes.Bars.Tempo = 96.5;
    notes.Bars.MetreUp = 3;
    notes.Bars.MetreDown = 8;
    const TMidiPropertyValues read = ReadMidiProperties(notes);
    // Key -7 becomes entry 0, the tempo loses its fraction and the denominator 8 becomes entry 3,
    // since 2 to the power 3 is 8. The last two values are the numerator and the denominator's
    // entry, both 3 here.
    EXPECT_EQ(read, (TMidiPropertyValues{"(c) me", 0, true, 96, 3, 3}));

    struct Case {
        const char* what;
        void (*edit)(TMidiPropertyValues&);
        bool changed;
    };
    const Case cases[] = {
        {"nothing", [](TMidiPropertyValues&) {}, false}, // the tempo 96.5 shown as 96 stays 96.5
        {"tempo", [](TMidiPropertyValues& v) { v.Tempo = 97; }, true},
        {"copyright", [](TMidiPropertyValues& v) { v.Copyright = "(c) you"; }, true},
        {"denominator", [](TMidiPropertyValues& v) { v.DenominatorEntry = 4; }, true},
        {"key", [](TMidiPropertyValues& v) { v.KeyEntry = 8; }, true},
    };
    for (const Case& c : cases) {
        // A new copy for each case keeps one edit from showing up in the next and leaves the
        // source notes as they were set up.
        TNotes copy;
        copy = notes;
        TMidiPropertyValues values = ReadMidiProperties(copy);
        c.edit(values);
        EXPECT_EQ(WriteMidiProperties(copy, values), c.changed) << c.what;
        EXPECT_EQ(ReadMidiProperties(copy), values) << c.what;
        EXPECT_FALSE(WriteMidiProperties(copy, values)) << c.what; // a second OK changes nothing
    }
    TNotes copy;
    copy = notes;
    TMidiPropertyValues values = ReadMidiProperties(copy);
    // The way back inverts both mappings: entry 4 is 1 << 4 = 16, and entry 8 is 8 - 7 = 1, one
    // sharp.
    values.DenominatorEntry = 4;
    values.KeyEntry = 8;
    WriteMidiProperties(copy, values);
    EXPECT_EQ(copy.Bars.MetreDown, 16u);
    EXPECT_EQ(copy.Key, 1);
}

TEST(MidiProperties, ValuesBeyondTheDialogsRangesAreKeptUnlessChanged)
{
    // A key and a denominator beyond the lists, a numerator beyond the spin, a fractional tempo and
    // one bar of 12 s.
    TNotes notes;
    notes.Key = 9;
    notes.Bars.Tempo = 300.5;
    notes.Bars.MetreUp = 40;
    notes.Bars.MetreDown = 32;
    // The bar ends at sample 264600, which is 12 s at 22050 samples a second.
    notes.Bars.insert(TBar(0, 264600));
    const TMidiPropertyValues read = ReadMidiProperties(notes);
    // Reading does not limit values to the lists: key 9 gives entry 16 although the list ends at
    // 14, and the numerator stays 40. Writing back compares entries as shown, so these values
    // survive a dialog that was closed without touching them.
    EXPECT_EQ(read, (TMidiPropertyValues{"", 16, false, 300, 40, 5}));
    EXPECT_FALSE(WriteMidiProperties(notes, read));
    TMidiPropertyValues values = read;
    // Changing two other fields makes the write report a change, yet the key, the half beat of
    // tempo and the metre must stay exactly as they were. Each field is compared and written for
    // itself.
    values.Copyright = "(c) me";
    values.Minor = true;
    EXPECT_EQ(MidiPropertiesProblem(notes, values), "");
    EXPECT_TRUE(WriteMidiProperties(notes, values));
    EXPECT_EQ(notes.Key, 9);
    EXPECT_EQ(notes.Bars.Tempo, 300.5);
    EXPECT_EQ(notes.Bars.MetreUp, 40u);
    EXPECT_EQ(notes.Bars.MetreDown, 32u);
    EXPECT_EQ(notes.Bars.size(), 1u);
    values.KeyEntry = 14;
    EXPECT_TRUE(WriteMidiProperties(notes, values));
    EXPECT_EQ(notes.Key, 7);
    // A new metre lays the bar of 12 s, which has no beats and so counts as one, anew: refused.
    values.DenominatorEntry = 4;
    // A search with rfind from position 0 matches at the start or not at all, so this tests a
    // prefix and leaves the computed length open. The text names the metre being asked for,
    // numerator 40 over the new 16.
    EXPECT_EQ(MidiPropertiesProblem(notes, values).rfind("The bar of 40/16 at 0.0 s would last ", 0), 0u);
    // The write refuses by itself as well, returning false and leaving the denominator at 32, so a
    // caller that did not ask for the problem first cannot force the new metre in.
    EXPECT_FALSE(WriteMidiProperties(notes, values));
    EXPECT_EQ(notes.Bars.MetreDown, 32u);
}

TEST(MidiProperties, AHugeTempoFromADocumentIsShownClampedAndKept)
{
    // The document readers take any finite positive tempo.
    TNotes notes;
    notes.Bars.Tempo = 1e300;
    const TMidiPropertyValues values = ReadMidiProperties(notes);
    // The value is limited to the largest int before it is converted, since converting 1e300 to
    // int directly is undefined in C++. The write compares against the same limited value and so
    // sees no change.
    EXPECT_EQ(values.Tempo, 2147483647);
    EXPECT_FALSE(WriteMidiProperties(notes, values));
    EXPECT_EQ(notes.Bars.Tempo, 1e300);
}

TEST(MidiProperties, DefaultsComeFromTheRecognitionSettingsExceptTheCopyright)
{
    halgdat settings;
    settings.GetItem("MIDI.Key").SetValue(-2);
    settings.GetItem("MIDI.Minor").SetValue(1);
    settings.GetItem("MIDI.Tempo").SetValue(90);
    settings.GetItem("MIDI.MetreUp").SetValue(6);
    settings.GetItem("MIDI.MetreDown").SetValue(3);
    TNotes notes;
    notes.Copyright = "mine";
    EXPECT_EQ(DefaultMidiProperties(settings, notes), (TMidiPropertyValues{"mine", 5, true, 90, 6, 3}));
}

} // namespace
