// The Euclid recognizer, the default recognition method: a bank of 98 semitone resonators from the
// detector library runs over the selected audio in frames of 220.5 samples; the spectral peaks of
// each frame are cleaned in time, turned into peak records, filtered for overtones and harmonic
// support, trimmed, given voices and added to the notes. The band levels become the output matrix.
#pragma once

#include "recognition/EuclidStages.h"
#include "recognition/Recognizer.h"

class TEuclidRecognizer : public TGenericRecognizer {
public:
    using TGenericRecognizer::TGenericRecognizer;
    void Run() override;

    // The frame count of a selection of the given length: trunc(length / 220.5 + 0.5).
    static int FrameCount(int selectionLength);

private:
    // Stage 1: the level matrix and the frame totals from the detector.
    void ComputeSpectrum();

    euclid::TGrid Levels;
    euclid::TGrid PeakCells;
    euclid::TGrid Onsets;
    std::vector<std::int16_t> FrameTotals;
    int Frames = 0;
    euclid::TParameters Parameters;
    std::int16_t EqualizerOffsets[euclid::Bands] = {};
    TPeaks Peaks;
};
