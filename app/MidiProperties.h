// The song-level properties of a notes collection as the MIDI properties dialog shows them (key
// list entry, minor flag, tempo, metre numerator, denominator entry, copyright text), read from the
// notes or from the recognition settings, and written back field by field.
#pragma once

#include "model/Notes.h"

#include <string>
#include <vector>

class halgdat;

// The values as the notes hold them, which may lie beyond what the dialog's lists and spins show
// (the dialog shows such a value at the nearest end of its range).
struct TMidiPropertyValues {
    std::string Copyright;
    int KeyEntry = 7; // key signature + 7 (the list holds 0..14)
    bool Minor = false;
    int Tempo = 120; // quarters per minute
    int MetreUp = 4;
    int DenominatorEntry = 2; // the denominator is 1 << entry (the list holds 0..4)
    bool operator==(const TMidiPropertyValues&) const = default;
};

// Entries of the denominator list: "1", "2", "4", "8", "16".
constexpr int DenominatorEntryCount = 5;
// The largest denominator a document holds is 1 << 31.
constexpr int MaxDenominatorEntry = 31;
// The smallest n with 2^n not below the denominator (0..MaxDenominatorEntry).
int DenominatorEntry(uint32_t denominator);

// The notes' values; the tempo is shown truncated to a whole number.
TMidiPropertyValues ReadMidiProperties(const TNotes& notes);
// The settings' key, minor flag, tempo and metre, with the notes' own copyright text.
TMidiPropertyValues DefaultMidiProperties(const halgdat& settings, const TNotes& notes);
// Why the values cannot be written as they are, or an empty text when they can: a new tempo or
// metre that would make a bar longer than 10 s in whole samples (a longer bar carries no beats, so
// the saved file would not hold the tempo and metre set; a bar of exactly 10 s is taken), or a new
// tempo that would stretch the piece past the latest time a file holds (RetimePassesMaxTime). Every
// bar is checked as the change would lay it: the piece retimed (RetimeToTempo), then laid in the new
// metre (RebarToWrittenMetre), so that a slower passage later in the piece counts as well as the
// start. Values that leave the tempo and metre as the notes hold them have no problem, whatever
// their bars.
std::string MidiPropertiesProblem(const TNotes& notes, const TMidiPropertyValues& values);
// Writes back what differs from ReadMidiProperties(notes), in the order tempo, numerator,
// denominator, key, minor, copyright; true when anything was written. A value equal to the one the
// notes show leaves the notes' own (a fractional tempo, a key or denominator beyond the lists).
// Values that MidiPropertiesProblem refuses write nothing (false). A new tempo on notes with bars
// stretches the piece so that the saved file starts at that tempo (RetimeToTempo). The metre is
// written as it is; the MIDI window then lays its bars anew (RebarToWrittenMetre).
bool WriteMidiProperties(TNotes& notes, const TMidiPropertyValues& values);
// Lays bars that hold a newly written metre anew in it over the beats of the metre they held
// (RebarToMetre), and drops short leading bars; nothing when the metre is the same.
void RebarToWrittenMetre(TBars& bars, uint32_t oldUp, uint32_t oldDown);

// The 15 texts of the key list, entry i standing for the key signature i - 7 (translated words).
std::vector<std::string> MidiKeyListTexts();
