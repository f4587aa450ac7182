// The bindings of the recognition settings dialog that need no window: the method list's entries,
// the key list's texts, the onset-detector presets beside the program and the spin-edit scaling of
// the onset sensitivity.
#pragma once

#include <string>
#include <vector>

// Entries of the method list: 0 "Euclid" (method 10), 1 "Drum Detection" (9), 2 "Advanced Sensors" (3).
constexpr int MethodEntryCount = 3;
// The entry a stored method selects: 3 -> 2, 9 -> 1, 4 -> the current entry (unchanged), else 0.
int MethodEntryFor(int method, int currentEntry);
// The method an entry stores; -1 for no entry (the stored value stays).
int MethodForEntry(int entry);

// The 15 texts of the key list, entry i standing for MIDI.Key = i - 7 ("7 flats (Cb/Abm)" ...).
std::vector<std::string> KeyListEntries();

// Names (without the extension) of the files "*.mts" in the folder, sorted.
std::vector<std::string> ListOnsetPresets(const std::string& folder);
// The entry a stored name selects: the first whose upper-cased text equals the upper-cased name,
// else 0.
int OnsetPresetIndex(const std::vector<std::string>& names, const std::string& name);
// The stored name without its last extension.
std::string OnsetNameWithoutExtension(const std::string& name);

// Pitch.Onsets.Sensitivity 1..1000 is shown divided by 10 with one decimal; the shown value read
// back times 10 (the decimal the user sees, not its binary neighbour below).
double OnsetSensitivityToShown(int value);
int OnsetSensitivityFromShown(double shown);
