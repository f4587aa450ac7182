// What the note editor's small dialogs compute: the quantize step list for a metre, the piece
// length, the empty-field rules of "Note Properties" and the note filter's controls and record.
#include "editor/window/NEDialogValues.h"
#include "editor/window/NENoteRecords.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

std::string AllowedSteps(uint32_t denominator)
{
    std::string shown;
    for (const std::string& name : QuantizeStepList(denominator))
        shown += (shown.empty() ? "" : ",") + name;
    return shown;
}

} // namespace

TEST(QuantizeSteps, TheListBracketsTheStepsThatDoNotDivideTheBeat)
{
    EXPECT_EQ(AllowedSteps(4),
              "[Half],[Half Triplet],Quarter,[Quarter Triplet],Eighth,Eighth Triplet,Sixteenth,"
              "Sixteenth Triplet,32th,32th Triplet");
    EXPECT_EQ(AllowedSteps(8),
              "[Half],[Half Triplet],[Quarter],[Quarter Triplet],Eighth,[Eighth Triplet],Sixteenth,"
              "Sixteenth Triplet,32th,32th Triplet");
    EXPECT_EQ(AllowedSteps(64),
              "[Half],[Half Triplet],[Quarter],[Quarter Triplet],[Eighth],[Eighth Triplet],"
              "[Sixteenth],[Sixteenth Triplet],[32th],[32th Triplet]");
    EXPECT_EQ(QuantizeSteps[8].StepsPerWhole, 32u);
}

TEST(QuantizeSteps, TheChosenStepStaysWhileAllowedAndNoneIsChosenWhenNothingFits)
{
    struct TCase {
        int Previous;
        uint32_t Denominator;
        int Chosen;
    } cases[] = {
        {6, 4, 6},               // Sixteenth stays in 4/4
        {-1, 4, 2},              // nothing chosen yet: Quarter, the first allowed
        {0, 2, 0},               // index 0 is never kept, but Half is the first allowed in 2/2
        {3, 4, 2},               // Quarter Triplet does not fit 4/4
        {2, 8, 4},               // Quarter does not fit 6/8: Eighth
        {9, 8, 9},  {5, 64, -1}, // no step fits a beat of a 64th
        {5, 0, -1},              // a broken metre fits nothing
        {12, 4, 2},              // an index outside the table
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ChooseQuantizeStep(c.Previous, c.Denominator), c.Chosen) << c.Previous << " in /" << c.Denominator;
}

TEST(QuantizeSteps, OkIsRefusedForAStepThatDoesNotFitNoStepOrNoAction)
{
    EXPECT_EQ(CheckQuantizeChoice(4, 8, true, false), TQuantizeRefusal::None);
    EXPECT_EQ(CheckQuantizeChoice(2, 8, true, true), TQuantizeRefusal::StepNotAllowed);
    EXPECT_EQ(CheckQuantizeChoice(-1, 64, true, true), TQuantizeRefusal::StepNotAllowed);
    EXPECT_EQ(CheckQuantizeChoice(4, 8, false, false), TQuantizeRefusal::NoAction);
}

TEST(PieceLength, SecondsAreClampedAndRoundTheSameBothWays)
{
    EXPECT_EQ(ClampPieceLength(0), 1);
    EXPECT_EQ(ClampPieceLength(20000), 10000);
    EXPECT_EQ(ClampPieceLength(std::numeric_limits<double>::quiet_NaN()), 1);
    // A length shown in seconds and confirmed unchanged gives back the same samples.
    for (uint32_t samples : {22050u, 22051u, 661499u, 33333u})
        EXPECT_EQ(PieceLengthSamples(PieceLengthSeconds(samples)), samples);
    EXPECT_EQ(PieceLengthSamples(1.99999), 44100u);
}

TEST(NoteProperties, FieldsShowOnlyTheKnownPropertiesAndEmptyFieldsLeaveTheNoteAlone)
{
    TSimpleNote note(44100, 44100 + 11025, 26, VelocityToLevel(100), 5, 7, 3); // D in octave 2
    NENotePropertyFlags flags;
    flags.IsKeyValid = flags.IsDurationValid = flags.IsPatchValid = true;
    const TNoteAttributeFields shown = NoteToAttributeFields(note, flags);
    EXPECT_FALSE(shown.Time);
    EXPECT_EQ(shown.KeyIndex, 3);
    EXPECT_EQ(shown.Octave, 2);
    EXPECT_FALSE(shown.Velocity);
    EXPECT_DOUBLE_EQ(*shown.Duration, 0.5);
    EXPECT_FALSE(shown.Channel);
    EXPECT_FALSE(shown.Track);
    EXPECT_EQ(shown.PatchIndex, 6);

    // Left alone, the same fields come back with the same flags and the note unchanged.
    TSimpleNote copy = note;
    NENotePropertyFlags out;
    AttributeFieldsToNote(shown, copy, out);
    EXPECT_TRUE(copy == note);
    EXPECT_FALSE(out.IsTimeValid || out.IsVelocityValid || out.IsChannelValid || out.IsTrackValid);
    EXPECT_TRUE(out.IsKeyValid && out.IsDurationValid && out.IsPatchValid);

    // A note without a programme shows "<Undefined>" even when asked for its patch.
    note.Patch = 128;
    EXPECT_EQ(NoteToAttributeFields(note, flags).PatchIndex, 0);
}

TEST(NoteProperties, OnlyFieldsThatDifferFromWhatWasShownApply)
{
    const TSimpleNote original(22061, 22161, 90, VelocityToLevel(0), 4, 2, 3);
    NENotePropertyFlags flags;
    flags.IsTimeValid = flags.IsKeyValid = flags.IsVelocityValid = flags.IsDurationValid = true;
    flags.IsTrackValid = true;
    // What the controls showed: rounded and limited, as the spin edits show them.
    TNoteAttributeFields shown;
    shown.Time = 1.0;
    shown.KeyIndex = 7;
    shown.Octave = 6;
    shown.Velocity = 1;
    shown.Duration = 0.01;
    shown.Track = 2;
    TSimpleNote note = original;
    NENotePropertyFlags out = flags;
    AttributeFieldsToNote(shown, note, out, &shown);
    EXPECT_TRUE(note == original);
    EXPECT_TRUE(out.IsTimeValid && out.IsKeyValid && out.IsVelocityValid && out.IsDurationValid && out.IsTrackValid);
    EXPECT_FALSE(out.IsChannelValid || out.IsPatchValid);

    // The octave alone changed: the key applies; emptying the track unsets it.
    TNoteAttributeFields chosen = shown;
    chosen.Octave = 2;
    chosen.Track.reset();
    AttributeFieldsToNote(chosen, note, out, &shown);
    EXPECT_EQ(note.GetPitch(), 6 + 24);
    EXPECT_FALSE(out.IsTrackValid);
    EXPECT_EQ(note.GetBegin(), 22061u);
    EXPECT_EQ(note.GetDuration(), 100u);
}

TEST(NoteProperties, KeyOctaveVelocityAndTimeFollowTheirRules)
{
    TSimpleNote note(1000, 3000, 40, 0, 0, 1, 1);
    NENotePropertyFlags flags;
    TNoteAttributeFields fields;
    fields.KeyIndex = 0;
    fields.Octave = 3; // "..." with an octave: no key
    AttributeFieldsToNote(fields, note, flags);
    EXPECT_FALSE(flags.IsKeyValid);
    EXPECT_EQ(note.GetPitch(), 40);

    fields.KeyIndex = 3; // D with an empty octave: octave 0
    fields.Octave.reset();
    fields.Time = 1.0;
    fields.Velocity = 100;
    AttributeFieldsToNote(fields, note, flags);
    EXPECT_TRUE(flags.IsKeyValid);
    EXPECT_EQ(note.GetPitch(), 2);
    EXPECT_EQ(note.GetBegin(), 22050u);
    EXPECT_EQ(note.GetDuration(), 2000u); // moving keeps the duration
    EXPECT_EQ(note.Level, -624);
    EXPECT_EQ(note.GetVelocity(), 100);
    EXPECT_EQ(NoteLevelOfVelocity(127), 0);

    // Times stay within the 32-bit sample range whatever the field holds.
    fields.Time = 1e9;
    AttributeFieldsToNote(fields, note, flags);
    EXPECT_EQ(note.GetBegin(), uint32_t(std::numeric_limits<int32_t>::max()));
    EXPECT_EQ(SecondsToSamples(-5), 0u);
}

TEST(NoteFilterControls, TheInitialControlsMakeTheClearedRecord)
{
    NENoteFilterSettings settings;
    EXPECT_FALSE(FilterControlsToSettings(TNoteFilterControls(), settings));
    EXPECT_EQ(settings.FromValues.Key, 0);
    EXPECT_EQ(settings.ToValues.Key, 72);
    EXPECT_EQ(settings.FromValues.Channel, 1);
    EXPECT_EQ(settings.ToValues.Channel, 16);
    EXPECT_EQ(settings.ToValues.Velocity, 127);
    EXPECT_EQ(settings.ToValues.Duration, 22050);
    EXPECT_EQ(settings.ToValues.Track, 31);
    EXPECT_EQ(settings.FromValues.Patch, 0);
    EXPECT_EQ(settings.Mode, 0);
}

TEST(NoteFilterControls, ControlsBecomeSampleCountsAndKeysAndSurviveTheXmlForm)
{
    TNoteFilterControls controls;
    controls.Duration = {true, true, 0.05, 0.2};
    controls.Key = {true, false, 9, 4, 11, 6}; // A4 .. B6
    controls.PatchOn = true;
    controls.PatchIndex = 40;
    controls.Time = {false, false, 2.5, 1e7}; // beyond the 32-bit range: capped
    controls.Mode = 2;
    controls.FocusOnSelection = true;
    TNEFilterSettingsRecord record;
    EXPECT_TRUE(FilterControlsToSettings(controls, record));
    EXPECT_EQ(record.FromValues.Duration, 1102);
    EXPECT_EQ(record.ToValues.Duration, 4410);
    EXPECT_TRUE(record.InFilter.IsDurationValid && record.IsNegative.IsDurationValid);
    EXPECT_EQ(record.FromValues.Key, 57);
    EXPECT_EQ(record.ToValues.Key, 83);
    EXPECT_EQ(record.FromValues.Patch, 40);
    EXPECT_EQ(record.ToValues.Patch, 40);
    EXPECT_EQ(record.FromValues.Time, 55125);
    EXPECT_EQ(record.ToValues.Time, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(record.Mode, 2);
    EXPECT_TRUE(record.FocusOnSelection);

    TNEFilterSettingsRecord read;
    read.FromXMLString(record.GetXMLString());
    EXPECT_EQ(read.FromValues.Duration, 1102);
    EXPECT_EQ(read.ToValues.Duration, 4410);
    EXPECT_EQ(read.ToValues.Time, std::numeric_limits<int32_t>::max());

    // And back into controls: whole samples shown as seconds, the key as list index and octave.
    TNoteFilterControls shown;
    FilterSettingsToControls(read, shown);
    EXPECT_DOUBLE_EQ(shown.Duration.From, 1102 / 22050.0);
    EXPECT_TRUE(shown.Duration.On && shown.Duration.Not);
    EXPECT_EQ(shown.Key.FromKey, 9);
    EXPECT_EQ(shown.Key.FromOctave, 4);
    EXPECT_EQ(shown.Key.ToKey, 11);
    EXPECT_EQ(shown.Key.ToOctave, 6);
    EXPECT_TRUE(shown.PatchOn);
    EXPECT_EQ(shown.PatchIndex, 40);
    EXPECT_FALSE(shown.Time.On);
}
