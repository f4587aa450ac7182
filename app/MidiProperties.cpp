#include "app/MidiProperties.h"

#include "foundation/AlgData.h"
#include "foundation/Msgs.h"

#include <algorithm>
#include <cmath>

int DenominatorEntry(uint32_t denominator)
{
    return std::clamp(CeilLog2(denominator), 0, MaxDenominatorEntry);
}

namespace {

// The tempo the saved file starts with: the writer's first tempo over the bars, which is the notes'
// own tempo when the bars run at it; without bars the notes' own tempo.
double FileTempo(const TNotes& notes)
{
    const double start = TempoAtStart(notes.Bars);
    return start > 0 ? start : notes.Bars.Tempo;
}

uint32_t Denominator(int entry)
{
    return uint32_t{1} << std::clamp(entry, 0, MaxDenominatorEntry);
}

} // namespace

TMidiPropertyValues ReadMidiProperties(const TNotes& notes)
{
    TMidiPropertyValues values;
    values.Copyright = notes.Copyright;
    values.KeyEntry = notes.Key + 7;
    values.Minor = notes.Minor;
    // A document may hold any positive tempo: the whole number is taken within the range of an int.
    values.Tempo = notes.Bars.GetStoredTempo();
    values.MetreUp = static_cast<int>(notes.Bars.MetreUp);
    values.DenominatorEntry = DenominatorEntry(notes.Bars.MetreDown);
    return values;
}

TMidiPropertyValues DefaultMidiProperties(const halgdat& settings, const TNotes& notes)
{
    TMidiPropertyValues values;
    values.Copyright = notes.Copyright;
    values.KeyEntry = std::clamp(settings.GetItem("MIDI.Key").GetValue() + 7, 0, 14);
    values.Minor = settings.GetItem("MIDI.Minor").GetValue() != 0;
    values.Tempo = settings.GetItem("MIDI.Tempo").GetValue();
    values.MetreUp = settings.GetItem("MIDI.MetreUp").GetValue();
    values.DenominatorEntry = std::clamp(settings.GetItem("MIDI.MetreDown").GetValue(), 0, DenominatorEntryCount - 1);
    return values;
}

void RebarToWrittenMetre(TBars& bars, uint32_t oldUp, uint32_t oldDown)
{
    const uint32_t up = bars.MetreUp, down = bars.MetreDown;
    if (up == oldUp && down == oldDown)
        return;
    bars.MetreUp = oldUp;
    bars.MetreDown = oldDown;
    RebarToMetre(bars, up, down);
    bars.RemoveShortLeadingBars();
}

namespace {

// What the values change of the tempo and metre; fields that the values leave as the notes show
// them keep the notes' own (a denominator beyond the list, a fractional tempo).
struct TTimingChange {
    bool NewTempo = false;
    double Tempo = 0;
    uint32_t Up = 0, Down = 0;
    bool NewMetre = false;
};

TTimingChange TimingChange(const TNotes& notes, const TMidiPropertyValues& values)
{
    const TMidiPropertyValues now = ReadMidiProperties(notes);
    TTimingChange change;
    change.NewTempo = values.Tempo != now.Tempo;
    change.Tempo = change.NewTempo ? double(values.Tempo) : FileTempo(notes);
    change.Up = values.MetreUp != now.MetreUp ? static_cast<uint32_t>(std::max(values.MetreUp, 0)) : notes.Bars.MetreUp;
    change.Down =
        values.DenominatorEntry != now.DenominatorEntry ? Denominator(values.DenominatorEntry) : notes.Bars.MetreDown;
    change.NewMetre = change.Up != notes.Bars.MetreUp || change.Down != notes.Bars.MetreDown;
    return change;
}

// The length of a bar in seconds, to a tenth; a bar longer than 10 s gets as many more digits as it
// needs not to read as 10 s.
std::string BarSeconds(int64_t samples)
{
    const double seconds = double(samples) / 22050;
    const double limit = double(TBars::GetMaxBarLength()) / 22050;
    int decimals = 1;
    while (samples > TBars::GetMaxBarLength() && decimals < 6 &&
           std::round(seconds * std::pow(10.0, decimals)) <= limit * std::pow(10.0, decimals))
        ++decimals;
    return FormatDecimal(seconds, decimals);
}

std::string BarTooLong(uint32_t up, uint32_t down, int64_t length)
{
    return SubstituteText(TranslateText("At this tempo a bar of %s/%s lasts %s s; bars may last at most 10 s.", 13141),
                          {std::to_string(up), std::to_string(down), BarSeconds(length)});
}

} // namespace

std::string MidiPropertiesProblem(const TNotes& notes, const TMidiPropertyValues& values)
{
    const TTimingChange change = TimingChange(notes, values);
    if (!change.NewTempo && !change.NewMetre)
        return {};
    const double tempo = change.Tempo;
    const uint32_t up = change.Up, down = change.Down;
    if (!(tempo > 0) || !std::isfinite(tempo) || up == 0 || down == 0)
        return {};
    // A bar may last 10 s (TBars::GetMaxBarLength) in whole samples, as the bars hold it: a longer one
    // carries no beats, and the saved file would not hold the tempo and metre set.
    const int64_t bar = std::llround(std::min(double(up) * 5292000.0 / (double(down) * tempo), 1e15));
    if (bar > TBars::GetMaxBarLength())
        return BarTooLong(up, down, bar);
    // Every bar the change makes, worked out on a copy of the bars: the piece retimed to the new
    // tempo, then laid in the new metre as the MIDI window lays it. Later tempos of the piece change
    // with the first one, and bars of the new metre span the old beats at their own tempos.
    TNotes changed;
    changed.Bars = notes.Bars;
    if (change.NewTempo && !RetimeToTempo(changed, tempo))
        return TranslateText("At this tempo notes would reach later than a file can hold (27 h 3 min).", 13142);
    // Times of the changed piece in the piece as it is, where the user finds them.
    const int64_t end = notes.Bars.empty() ? 0 : notes.Bars.GetEndTime();
    const int64_t changedEnd = changed.Bars.empty() ? 0 : changed.Bars.GetEndTime();
    const double toNow = end > 0 && changedEnd > 0 ? double(end) / double(changedEnd) : 1.0;
    changed.Bars.MetreUp = up;
    changed.Bars.MetreDown = down;
    RebarToWrittenMetre(changed.Bars, notes.Bars.MetreUp, notes.Bars.MetreDown);
    for (const TBar& laid : changed.Bars) {
        if (laid.GetLength() > TBars::GetMaxBarLength())
            return SubstituteText(
                TranslateText("The bar of %s/%s at %s s would last %s s; bars may last at most 10 s.", 13143),
                {std::to_string(up), std::to_string(down), FormatDecimal(double(laid.Start) * toNow / 22050, 1),
                 BarSeconds(laid.GetLength())});
    }
    if (change.NewTempo && RetimePassesMaxTime(notes, tempo))
        return TranslateText("At this tempo notes would reach later than a file can hold (27 h 3 min).", 13142);
    return {};
}

bool WriteMidiProperties(TNotes& notes, const TMidiPropertyValues& values)
{
    if (!MidiPropertiesProblem(notes, values).empty())
        return false;
    // Only what differs from the values the notes show is written: a field left as shown keeps the
    // notes' own value, which the dialog may show rounded or clamped (a fractional tempo, a
    // denominator beyond the list, a key signature beyond seven).
    const TMidiPropertyValues now = ReadMidiProperties(notes);
    const TTimingChange change = TimingChange(notes, values);
    bool changed = false;
    auto write = [&changed](auto& field, auto value) {
        if (field != value) {
            field = value;
            changed = true;
        }
    };
    // Bars carry the piece's timing, so with bars the piece is played at the new tempo.
    if (change.NewTempo && RetimeToTempo(notes, change.Tempo))
        changed = true;
    write(notes.Bars.MetreUp, change.Up);
    write(notes.Bars.MetreDown, change.Down);
    if (values.KeyEntry != now.KeyEntry)
        write(notes.Key, static_cast<int8_t>(std::clamp(values.KeyEntry, 0, 14) - 7));
    write(notes.Minor, values.Minor);
    write(notes.Copyright, values.Copyright);
    return changed;
}

std::vector<std::string> MidiKeyListTexts()
{
    static const char* const Keys[] = {"Cb/Abm", "Gb/Ebm", "Db/Bm", "Ab/Fm", "Eb/Cm", "B/Gm",   "F/Dm",  "C/Am",
                                       "G/Em",   "D/Hm",   "A/F#m", "E/C#m", "H/G#m", "F#/D#m", "C#/A#m"};
    const std::string flat = TranslateText("flat", 11451);
    const std::string flats = TranslateText("flats", 11452);
    const std::string sharp = TranslateText("sharp", 11453);
    const std::string sharps = TranslateText("sharps", 11454);
    std::vector<std::string> texts;
    for (int i = 0; i < 15; ++i) {
        const int signature = i - 7;
        const std::string keys = std::string(" (") + Keys[i] + ")";
        if (signature == 0)
            texts.push_back("0" + keys);
        else if (signature < 0)
            texts.push_back(std::to_string(-signature) + " " + (signature == -1 ? flat : flats) + keys);
        else
            texts.push_back(std::to_string(signature) + " " + (signature == 1 ? sharp : sharps) + keys);
    }
    return texts;
}
