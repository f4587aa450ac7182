#include "app/MidiProperties.h"

#include "foundation/AlgData.h"
#include "foundation/Msgs.h"

#include <algorithm>

int DenominatorEntry(uint32_t denominator)
{
    return std::clamp(CeilLog2(denominator), 0, DenominatorEntryCount - 1);
}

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

bool WriteMidiProperties(TNotes& notes, const TMidiPropertyValues& values)
{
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
    write(notes.Bars.MetreDown, uint32_t{1} << std::clamp(values.DenominatorEntry, 0, DenominatorEntryCount - 1));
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
