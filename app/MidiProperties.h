// The song-level properties of a notes collection as the MIDI properties dialog shows them (key
// list entry, minor flag, tempo, metre numerator, denominator entry, copyright text), read from the
// notes or from the recognition settings, and written back field by field.
#pragma once

#include "model/Notes.h"

#include <string>
#include <vector>

class halgdat;

struct TMidiPropertyValues {
    std::string Copyright;
    int KeyEntry = 7; // key signature + 7 (0..14)
    bool Minor = false;
    int Tempo = 120; // quarters per minute
    int MetreUp = 4;
    int DenominatorEntry = 2; // the denominator is 1 << entry (0..4)
    bool operator==(const TMidiPropertyValues&) const = default;
};

// Entries of the denominator list: "1", "2", "4", "8", "16".
constexpr int DenominatorEntryCount = 5;
// The smallest n with 2^n not below the denominator, kept inside the list.
int DenominatorEntry(uint32_t denominator);

TMidiPropertyValues ReadMidiProperties(const TNotes& notes);
// The settings' key, minor flag, tempo and metre, with the notes' own copyright text.
TMidiPropertyValues DefaultMidiProperties(const halgdat& settings, const TNotes& notes);
// Why the values cannot be written as they are, or an empty text when they can: a new tempo or
// metre whose bars would last 10 s or more (such a bar carries no beats, so the saved file would
// start at another tempo), or a new tempo that would stretch the piece past the latest time a file
// holds (RetimePassesMaxTime).
std::string MidiPropertiesProblem(const TNotes& notes, const TMidiPropertyValues& values);
// Writes back what differs, in the order tempo, numerator, denominator, key, minor, copyright;
// true when anything was written. Values that MidiPropertiesProblem refuses write nothing (false).
// The tempo counts as changed only when it differs from the truncated tempo the dialog shows; a new
// tempo on notes with bars stretches the piece so that the saved file starts at that tempo
// (RetimeToTempo). The metre is written as it is; the MIDI window then lays its bars anew
// (RebarToMetre).
bool WriteMidiProperties(TNotes& notes, const TMidiPropertyValues& values);

// The 15 texts of the key list, entry i standing for the key signature i - 7 (translated words).
std::vector<std::string> MidiKeyListTexts();
