#include "app/MidiProperties.h"

#include "foundation/AlgData.h"
#include "foundation/Msgs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int DenominatorEntry(uint32_t denominator)
{
    return std::clamp(CeilLog2(denominator), 0, DenominatorEntryCount - 1);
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
    return uint32_t{1} << std::clamp(entry, 0, DenominatorEntryCount - 1);
}

} // namespace

TMidiPropertyValues ReadMidiProperties(const TNotes& notes)
{
    TMidiPropertyValues values;
    values.Copyright = notes.Copyright;
    values.KeyEntry = std::clamp(notes.Key + 7, 0, 14);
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

std::string MidiPropertiesProblem(const TNotes& notes, const TMidiPropertyValues& values)
{
    const bool newTempo = values.Tempo != notes.Bars.GetStoredTempo();
    const uint32_t up = static_cast<uint32_t>(std::max(values.MetreUp, 0));
    const uint32_t down = Denominator(values.DenominatorEntry);
    if (!newTempo && up == notes.Bars.MetreUp && down == notes.Bars.MetreDown)
        return {};
    // An untouched tempo stays the one the bars start at; a new one is where the bars are stretched to.
    const double tempo = newTempo ? double(values.Tempo) : FileTempo(notes);
    if (!(tempo > 0) || !std::isfinite(tempo) || up == 0)
        return {};
    // A bar of 10 s or more carries no beats: the writer would take it as one beat, and the file
    // would start at a tempo up times slower than the one set. A bar whose lines round to one sample
    // more must still keep its beats.
    const double bar = double(up) * 5292000.0 / (double(down) * tempo);
    if (bar >= double(TBars::GetMaxBarLength() - 1)) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", bar / 22050);
        return SubstituteText(
            TranslateText("At this tempo a bar of %s/%s lasts %s s; bars must be shorter than 10 s.", 13141),
            {std::to_string(up), std::to_string(down), seconds});
    }
    if (newTempo && RetimePassesMaxTime(notes, tempo))
        return TranslateText("At this tempo notes would reach later than a file can hold (27 h 3 min).", 13142);
    return {};
}

bool WriteMidiProperties(TNotes& notes, const TMidiPropertyValues& values)
{
    if (!MidiPropertiesProblem(notes, values).empty())
        return false;
    bool changed = false;
    auto write = [&changed](auto& field, auto value) {
        if (field != value) {
            field = value;
            changed = true;
        }
    };
    // The spin shows the tempo truncated: an untouched spin keeps a fractional tempo as it is. Bars
    // carry the piece's timing, so with bars the piece is played at the new tempo.
    if (values.Tempo != notes.Bars.GetStoredTempo() && RetimeToTempo(notes, static_cast<double>(values.Tempo)))
        changed = true;
    write(notes.Bars.MetreUp, static_cast<uint32_t>(values.MetreUp));
    write(notes.Bars.MetreDown, Denominator(values.DenominatorEntry));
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
