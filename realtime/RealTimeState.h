// The persistent settings of the real-time window: the algorithm chosen (by the text of its list
// row), the three slider positions and the two switches. Kept by the real-time plug-in in the
// plug-in store under "Real Time Converter".
//
// Record "TRealTimeState", version 1: the algorithm name (length-prefixed string), the positions of
// the noise gate, "Polyphony" and "Harm. filter" (32-bit each) and the bytes recognize now and play
// MIDI notes. A reader takes any non-zero byte as true and refuses newer versions.
#pragma once

#include "foundation/Serial.h"

#include <string>

class TRealTimeState : public TSerial {
public:
    std::string Algorithm; // text of the selected list row; empty selects row 0
    int Gate = 240;
    int Polyphony = 60;
    int HarmFilter = 192;
    bool RecognizeNow = true;
    bool PlayMidi = true;

    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;
    bool operator==(const TRealTimeState& o) const
    {
        return Algorithm == o.Algorithm && Gate == o.Gate && Polyphony == o.Polyphony && HarmFilter == o.HarmFilter &&
            RecognizeNow == o.RecognizeNow && PlayMidi == o.PlayMidi;
    }
};
