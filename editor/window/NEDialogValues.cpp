/*
 * Converts the values of the note editor's dialog controls into sample counts, list indexes and
 * note properties, and back again. Numbers entered by the user are made finite and limited while
 * still doubles, by TruncInt, SecondsToSamples or ClampPieceLength, before they become integers.
 * Note and filter data make a round trip: a record fills the fields, the user edits them, and the
 * reverse function writes them back, for a note just where a field differs from what was shown on
 * entry. No mutable state is kept here between calls.
 */
#include "editor/window/NEDialogValues.h"

#include "foundation/Msgs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A double holds this bound exactly, so limiting to it cannot round up past the 32-bit range.
constexpr double MaxSamples = double(std::numeric_limits<int32_t>::max());

// Truncation toward zero of a control's value, safe for any double.
int TruncInt(double value, int lowest, int highest)
{
    // std::clamp would let a NaN through, and converting NaN to int is undefined. Infinities leave
    // here too, so even plus infinity gives the lowest value.
    if (!std::isfinite(value))
        return lowest;
    // Limited before the conversion, because an out-of-range double to int is undefined. With the
    // range 0..6, 5.9 gives 5 and 1e12 gives 6.
    return int(std::clamp(std::trunc(value), double(lowest), double(highest)));
}

} // namespace

uint32_t SecondsToSamples(double seconds)
{
    const double samples = std::trunc(seconds * NEDialogSampleRate);
    if (!(samples > 0)) // also NaN
        return 0;
    // 0.5 s gives 11025 samples; 100000 s would be 2205000000 and is cut to 2147483647. Plus
    // infinity ends at the same limit.
    return uint32_t(std::min(samples, MaxSamples));
}

// ---- Quantize ---------------------------------------------------------------------------------------

const std::array<TQuantizeStep, QuantizeStepCount> QuantizeSteps = {{
    {"Half", 10318, 2},
    {"Half Triplet", 10319, 3},
    {"Quarter", 10320, 4},
    {"Quarter Triplet", 10321, 6},
    {"Eighth", 10322, 8},
    {"Eighth Triplet", 10323, 12},
    {"Sixteenth", 10324, 16},
    {"Sixteenth Triplet", 10325, 24},
    {"32th", 10326, 32},
    {"32th Triplet", 10327, 48},
}};

bool IsQuantizeStepAllowed(int index, uint32_t denominator)
{
    if (index < 0 || index >= QuantizeStepCount || denominator == 0)
        return false;
    // With denominator 4 the quarter (4 % 4 = 0) and the eighth triplet (12 % 4 = 0) suit, the
    // quarter triplet (6 % 4 = 2) does not. The zero test above has to come first, since a
    // remainder by 0 is undefined.
    return QuantizeSteps[std::size_t(index)].StepsPerWhole % denominator == 0;
}

std::vector<std::string> QuantizeStepList(uint32_t denominator)
{
    std::vector<std::string> list;
    for (int i = 0; i < QuantizeStepCount; ++i) {
        const TQuantizeStep& step = QuantizeSteps[std::size_t(i)];
        const std::string name = TranslateText(step.Name, step.Id);
        // Unsuitable steps stay in the list, which keeps list positions equal to the QuantizeSteps
        // indexes the other functions take.
        list.push_back(IsQuantizeStepAllowed(i, denominator) ? name : "[" + name + "]");
    }
    return list;
}

int ChooseQuantizeStep(int previous, uint32_t denominator)
{
    // A previous index of 0 fails this test, but the scan below starts at 0 and returns it if it
    // suits. With denominator 8, index 5 (12 % 8 = 4) is given up and the scan finds index 4, the
    // eighth; with 64 nothing suits and the result is -1.
    if (previous > 0 && IsQuantizeStepAllowed(previous, denominator))
        return previous;
    for (int i = 0; i < QuantizeStepCount; ++i)
        if (IsQuantizeStepAllowed(i, denominator))
            return i;
    return -1;
}

TQuantizeRefusal CheckQuantizeChoice(int index, uint32_t denominator, bool onsets, bool ends)
{
    // Tested before the actions, so a missing selection (-1) is reported as the refusal even when
    // both actions are off.
    if (!IsQuantizeStepAllowed(index, denominator))
        return TQuantizeRefusal::StepNotAllowed;
    if (!onsets && !ends)
        return TQuantizeRefusal::NoAction;
    return TQuantizeRefusal::None;
}

// ---- Piece length -----------------------------------------------------------------------------------

double ClampPieceLength(double seconds)
{
    if (!std::isfinite(seconds))
        return MinPieceLengthSeconds;
    return std::clamp(seconds, MinPieceLengthSeconds, MaxPieceLengthSeconds);
}

double PieceLengthSeconds(uint32_t samples)
{
    return samples / NEDialogSampleRate;
}

uint32_t PieceLengthSamples(double seconds)
{
    // Rounds where SecondsToSamples truncates: dividing by 22050 and multiplying back can land
    // just below the whole number, and truncation would then lose a sample. The clamp runs first,
    // so the result lies in 22050 .. 220500000 and a piece shorter than a second comes back as one
    // second.
    return uint32_t(std::llround(ClampPieceLength(seconds) * NEDialogSampleRate));
}

// ---- Note properties --------------------------------------------------------------------------------

int32_t NoteLevelOfVelocity(int velocity)
{
    return VelocityToLevel(velocity % 256);
}

TNoteAttributeFields NoteToAttributeFields(const TSimpleNote& note, const NENotePropertyFlags& flags)
{
    TNoteAttributeFields fields;
    if (flags.IsTimeValid)
        fields.Time = note.GetBegin() / NEDialogSampleRate;
    if (flags.IsKeyValid) {
        // Pitch 64 gives key index 5 (64 % 12 = 4, plus 1 because item 0 means not set) and octave
        // 5.
        fields.KeyIndex = note.GetPitch() % 12 + 1;
        fields.Octave = note.GetPitch() / 12;
    }
    if (flags.IsVelocityValid)
        fields.Velocity = note.GetVelocity();
    if (flags.IsDurationValid)
        fields.Duration = note.GetDuration() / NEDialogSampleRate;
    if (flags.IsChannelValid)
        fields.Channel = note.Channel;
    if (flags.IsTrackValid)
        fields.Track = note.GetTrack();
    // A note without a programme (128 and above) shows "<Undefined>".
    if (flags.IsPatchValid && note.Patch < 128)
        fields.PatchIndex = note.Patch + 1;
    return fields;
}

// With shown null every field counts as changed. A field the user emptied clears its flag and
// leaves the note's value alone, except the octave, which then counts as 0 if a key is chosen.
void AttributeFieldsToNote(const TNoteAttributeFields& fields, TSimpleNote& note, NENotePropertyFlags& flags,
                           const TNoteAttributeFields* shown)
{
    // A field whose control still shows what it showed on entry is not the user's: its flag and the
    // note's exact value stay (the controls round and limit what they show).
    const auto changed = [&](auto member) { return !shown || fields.*member != shown->*member; };

    if (changed(&TNoteAttributeFields::Time)) {
        flags.IsTimeValid = fields.Time.has_value();
        if (flags.IsTimeValid)
            note.SetTime(SecondsToSamples(*fields.Time));
    }

    // Key and octave make up one pitch, so a change to either one rewrites the pitch from both.
    if (changed(&TNoteAttributeFields::KeyIndex) || changed(&TNoteAttributeFields::Octave)) {
        flags.IsKeyValid = fields.KeyIndex != 0;
        if (flags.IsKeyValid) {
            const int key = std::clamp(fields.KeyIndex - 1, 0, 11);
            const int octave = TruncInt(fields.Octave.value_or(0), 0, 6);
            // Key index 5 with octave 5 gives 4 + 60 = 64. The highest result is 11 + 72 = 83, so
            // the cast loses nothing.
            note.SetPitch(uint8_t(key + octave * 12));
        }
    }

    if (changed(&TNoteAttributeFields::Velocity)) {
        flags.IsVelocityValid = fields.Velocity.has_value();
        if (flags.IsVelocityValid)
            note.Level = NoteLevelOfVelocity(TruncInt(*fields.Velocity, 0, 127));
    }

    if (changed(&TNoteAttributeFields::Duration)) {
        flags.IsDurationValid = fields.Duration.has_value();
        if (flags.IsDurationValid) {
            // Counts from the begin that the time field may just have moved, so this block must
            // stay after the time block. The sum is 64-bit because a 32-bit one could wrap to an
            // end before the begin.
            const uint64_t end = uint64_t(note.GetBegin()) + SecondsToSamples(*fields.Duration);
            note.SetEnd(uint32_t(std::min<uint64_t>(end, std::numeric_limits<uint32_t>::max())));
        }
    }

    if (changed(&TNoteAttributeFields::Channel)) {
        flags.IsChannelValid = fields.Channel.has_value();
        if (flags.IsChannelValid)
            note.Channel = uint8_t(TruncInt(*fields.Channel, 1, 16));
    }

    if (changed(&TNoteAttributeFields::Track)) {
        flags.IsTrackValid = fields.Track.has_value();
        if (flags.IsTrackValid)
            note.SetTrack(uint8_t(TruncInt(*fields.Track, 1, 128)));
    }

    if (changed(&TNoteAttributeFields::PatchIndex)) {
        flags.IsPatchValid = fields.PatchIndex != 0;
        if (flags.IsPatchValid)
            note.Patch = uint8_t(std::clamp(fields.PatchIndex - 1, 0, 127));
    }
}

// ---- Note filter ------------------------------------------------------------------------------------

namespace {

double Samples(double seconds)
{
    return double(SecondsToSamples(seconds));
}

double Seconds(double samples)
{
    return std::trunc(std::clamp(samples, 0.0, MaxSamples)) / NEDialogSampleRate;
}

} // namespace

// Bounds are stored for criteria that are off as well, so their values survive in the record. The
// result looks at the On marks alone; a Not mark without its On does not count.
bool FilterControlsToSettings(const TNoteFilterControls& c, NENoteFilterSettings& s)
{
    NENoteAttributes& from = s.FromValues;
    NENoteAttributes& to = s.ToValues;
    NENotePropertyFlags& in = s.InFilter;
    NENotePropertyFlags& negative = s.IsNegative;

    in.IsTimeValid = c.Time.On;
    negative.IsTimeValid = c.Time.Not;
    from.Time = Samples(c.Time.From);
    to.Time = Samples(c.Time.To);

    in.IsKeyValid = c.Key.On;
    negative.IsKeyValid = c.Key.Not;
    from.Key = std::clamp(c.Key.FromKey, 0, 11) + TruncInt(c.Key.FromOctave, 0, 6) * 12;
    to.Key = std::clamp(c.Key.ToKey, 0, 11) + TruncInt(c.Key.ToOctave, 0, 6) * 12;

    in.IsChannelValid = c.Channel.On;
    negative.IsChannelValid = c.Channel.Not;
    from.Channel = TruncInt(c.Channel.From, 1, 16);
    to.Channel = TruncInt(c.Channel.To, 1, 16);

    in.IsVelocityValid = c.Velocity.On;
    negative.IsVelocityValid = c.Velocity.Not;
    from.Velocity = TruncInt(c.Velocity.From, 0, 127);
    to.Velocity = TruncInt(c.Velocity.To, 0, 127);

    in.IsDurationValid = c.Duration.On;
    negative.IsDurationValid = c.Duration.Not;
    from.Duration = Samples(c.Duration.From);
    to.Duration = Samples(c.Duration.To);

    in.IsTrackValid = c.Track.On;
    negative.IsTrackValid = c.Track.Not;
    from.Track = TruncInt(c.Track.From, 1, 128);
    to.Track = TruncInt(c.Track.To, 1, 128);

    in.IsPatchValid = c.PatchOn;
    negative.IsPatchValid = c.PatchNot;
    // The dialog offers a single programme, so both ends of the range get the same value.
    from.Patch = to.Patch = std::clamp(c.PatchIndex, 0, 127);

    s.FocusOnSelection = c.FocusOnSelection;
    s.Mode = std::clamp(c.Mode, 0, 2);
    return c.Time.On || c.Key.On || c.Channel.On || c.Velocity.On || c.Duration.On || c.Track.On || c.PatchOn;
}

void FilterSettingsToControls(const NENoteFilterSettings& s, TNoteFilterControls& c)
{
    const NENoteAttributes& from = s.FromValues;
    const NENoteAttributes& to = s.ToValues;
    const NENotePropertyFlags& in = s.InFilter;
    const NENotePropertyFlags& negative = s.IsNegative;

    c.Time = {in.IsTimeValid, negative.IsTimeValid, Seconds(from.Time), Seconds(to.Time)};
    // 83 is key 11 in octave 6, the highest the controls can express. A stored 100 becomes 83 and
    // shows as that; the lower limit keeps the remainder below from going negative.
    const int fromKey = std::clamp(from.Key, 0, 83), toKey = std::clamp(to.Key, 0, 83);
    // The casts are required: brace initialisation rejects an implicit conversion of a
    // non-constant int to double.
    c.Key = {in.IsKeyValid, negative.IsKeyValid, fromKey % 12, double(fromKey / 12), toKey % 12, double(toKey / 12)};
    c.Channel = {in.IsChannelValid, negative.IsChannelValid, double(from.Channel), double(to.Channel)};
    c.Velocity = {in.IsVelocityValid, negative.IsVelocityValid, double(from.Velocity), double(to.Velocity)};
    c.Duration = {in.IsDurationValid, negative.IsDurationValid, Seconds(from.Duration), Seconds(to.Duration)};
    c.Track = {in.IsTrackValid, negative.IsTrackValid, double(from.Track), double(to.Track)};
    c.PatchOn = in.IsPatchValid;
    c.PatchNot = negative.IsPatchValid;
    c.PatchIndex = std::clamp(from.Patch, 0, 127);
    c.FocusOnSelection = s.FocusOnSelection;
    c.Mode = std::clamp(s.Mode, 0, 2);
}
