// Composition features: the analysis results that travel with a transcription (the detected tuning,
// the ranking of probable keys and an onset list that nothing fills), and their XML form inside
// note-editor documents.
#pragma once

#include "foundation/Ptr.h"

#include <cstdint>
#include <map>
#include <string>

class TiXmlElement;

// Marker base of single features.
class TFeature {};

class TTuningInfo : public TFeature {
public:
    enum : std::uint8_t { Unknown = 0, Detected = 1, Failed = 2 };

    TTuningInfo();

    std::uint8_t State = Unknown;
    double Detune = 0.0;  // cents against A4 = 440 Hz, positive when sharp; -50..50 when detected
    double Quality = 0.0; // at most 1; 0 when not determined
    std::string Comment;  // "Not determined" until a detection ran
};

// A key: the tonic's pitch class (0 = C .. 11 = B) and the mode.
struct TTonality {
    std::int32_t Key = 0;
    bool Major = true;

    bool operator==(const TTonality&) const = default;
};

// Distance from the piece's pitch-class profile to a key; the smallest (most probable) first. Keys
// are unique: inserting an equal distance again keeps the entry inserted first.
using TTonalityMap = std::map<double, TTonality>;

// Nothing fills the onset list; any record serves.
struct TOnsetInfo {};

class TOnsets : public std::multimap<std::uint32_t, TOnsetInfo>, public TFeature {};

class TFeatures {
public:
    TTuningInfo Tuning;
    TTonalityMap Tonalities;
    TOnsets Onsets;

    // Renames the element "TFeatures" and appends "TuningInfo", one "Tonality" per ranked key and an
    // empty "OnsetList".
    void WriteXML(TiXmlElement* element) const;
    // Reads what WriteXML wrote (the element's own name is not checked). A missing or malformed
    // required attribute, a key that is not a pitch class, a detected detune outside -50..50 or a
    // negative distance throws runtime_error "Missing or incorrect data in saved file."; what was
    // read before stays.
    void ReadXML(const TiXmlElement* element);
};

// A new, empty features object.
TPtr<TFeatures> MakeFeatures();
