// What the note editor's small dialogs compute, kept apart from their windows so that it can be
// tested without one: the quantize step list, the piece length, the fields of "Note Properties" and
// "New Note Properties" with their empty-field rules, and the note filter's controls against its
// settings record.
//
// Times and durations in the records are samples at 22050 Hz. Every time field is limited to the
// 32-bit sample range (0 .. 2147483647 samples, about 97391 seconds), so no field can produce a
// note time or a stored filter bound that does not fit.
#pragma once

#include "editor/model/NEDialogs.h"
#include "model/Notes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr double NEDialogSampleRate = 22050.0;
// The longest time a dialog accepts, in whole seconds of the 32-bit sample range.
constexpr double MaxNoteTimeSeconds = 97391.0;
// Seconds to whole samples: truncated toward zero, limited to 0 .. 2147483647.
uint32_t SecondsToSamples(double seconds);

// ---- Quantize ---------------------------------------------------------------------------------------
struct TQuantizeStep {
    const char* Name;
    int Id;
    uint32_t StepsPerWhole;
};
constexpr int QuantizeStepCount = 10;
extern const std::array<TQuantizeStep, QuantizeStepCount> QuantizeSteps;

// A step suits a metre when a beat (1/denominator of a whole note) holds a whole number of steps.
// A denominator of 0 suits no step; so does an index outside the table.
bool IsQuantizeStepAllowed(int index, uint32_t denominator);
// The list the dialog shows: each step's translated name, in brackets when it does not suit.
std::vector<std::string> QuantizeStepList(uint32_t denominator);
// The step to select after the list was filled: the previous one when it is above 0 and still
// allowed, else the first allowed step, else -1 (no selection).
int ChooseQuantizeStep(int previous, uint32_t denominator);

enum class TQuantizeRefusal { None, StepNotAllowed, NoAction };
// Why OK may not close the dialog (a missing selection counts as a step that does not suit).
TQuantizeRefusal CheckQuantizeChoice(int index, uint32_t denominator, bool onsets, bool ends);

// ---- Piece length -----------------------------------------------------------------------------------
constexpr double MinPieceLengthSeconds = 1;
constexpr double MaxPieceLengthSeconds = 10000;
double ClampPieceLength(double seconds);
// The one conversion between the length dialog and the document: samples to seconds, and seconds
// back to samples rounded to the nearest sample, so that a length shown and confirmed unchanged
// gives the same sample count back.
double PieceLengthSeconds(uint32_t samples);
uint32_t PieceLengthSamples(double seconds);

// ---- Note properties --------------------------------------------------------------------------------
// The controls of "Note Properties". An empty spin edit is an absent value; the key list's item 0
// ("...") and the patch list's item 0 ("<Undefined>") mean "not set".
struct TNoteAttributeFields {
    std::optional<double> Time; // seconds
    int KeyIndex = 0;           // 0 "...", 1..12 the pitch classes from C
    std::optional<double> Octave;
    std::optional<double> Velocity;
    std::optional<double> Duration; // seconds
    std::optional<double> Channel;
    std::optional<double> Track;
    int PatchIndex = 0; // 0 "<Undefined>", i + 1 programme i
};

// The fields shown for a note: each property whose flag is set, the others empty.
TNoteAttributeFields NoteToAttributeFields(const TSimpleNote& note, const NENotePropertyFlags& flags);
// OK: each flag becomes whether its field is set, and the note takes the fields in the fixed order
// time (keeping the duration), key, velocity, duration, channel, track, patch. Absent values count
// as 0 (an empty octave with a chosen key is octave 0). Given what the controls showed on entry, only
// the fields the user changed are taken; the others keep their flag and leave the note as it was.
void AttributeFieldsToNote(const TNoteAttributeFields& fields, TSimpleNote& note, NENotePropertyFlags& flags,
                           const TNoteAttributeFields* shown = nullptr);

// The level of a velocity as new notes and "Note Properties" set it.
int32_t NoteLevelOfVelocity(int velocity);

// ---- Note filter ------------------------------------------------------------------------------------
// The controls of the note filter dialog, criterion by criterion.
struct TNoteFilterControls {
    struct TRange {
        bool On = false;
        bool Not = false;
        double From = 0;
        double To = 0;
    };
    struct TKeyRange {
        bool On = false;
        bool Not = false;
        int FromKey = 0; // 0..11 from C
        double FromOctave = 0;
        int ToKey = 0;
        double ToOctave = 6;
    };
    TRange Time{false, false, 0, 0}; // seconds
    TKeyRange Key;
    TRange Channel{false, false, 1, 16};
    TRange Velocity{false, false, 0, 127};
    TRange Duration{false, false, 0, 1}; // seconds
    TRange Track{false, false, 1, 31};
    bool PatchOn = false;
    bool PatchNot = false;
    int PatchIndex = 0;
    int Mode = 0; // the action: 0 select, 1 add, 2 narrow
    bool FocusOnSelection = false;
};

// Criteria, focus and action into the record; true when any criterion is on.
bool FilterControlsToSettings(const TNoteFilterControls& controls, NENoteFilterSettings& settings);
// The record into the controls (times shown as whole samples / 22050).
void FilterSettingsToControls(const NENoteFilterSettings& settings, TNoteFilterControls& controls);
