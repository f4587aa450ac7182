// The chord list of a note collection: chord positions in time, kept only to travel with the notes
// through their files.
#pragma once

#include <cstdint>
#include <set>

#include "foundation/Serial.h"

// One chord, identified by its time (sample position at 22050 samples per second).
class TChord {
public:
    int32_t Time = 0;

    TChord() = default;
    explicit TChord(int32_t time) : Time(time) {}

    struct TimeComparator {
        bool operator()(const TChord& a, const TChord& b) const { return a.Time < b.Time; }
    };
};

// Chords ordered by time, at most one per time.
class TChords : public std::set<TChord, TChord::TimeComparator>, public TXMLSerial {
public:
    // The "Chords" element (Version 1, one "Chord" child per chord).
    void WriteXML(TiXmlElement* element) const override;
    // Reads the "Chords" child of parent; a missing element or a Version of 0 or less gives no
    // chords.
    void ReadXML(const TiXmlElement* parent) override;
};
