// The Advanced Sensors method: the library's advanced detector runs over the selection; its band
// energies become the output spectrogram, the levels of the bands holding a note for a whole frame
// step go into a private note-level matrix, and note building turns that matrix into the notes.
#pragma once

#include "model/SpectralMatrix.h"
#include "recognition/Recognizer.h"

class TAdvSensRecognizer : public TGenericRecognizer {
public:
    using TGenericRecognizer::TGenericRecognizer;
    void Run() override;

    // The private note-level matrix of the last run (for tests).
    const HSpectralMatrix& GetNoteLevels() const { return NoteLevels; }

private:
    void ComputeSpectra(double step, int frames);

    HSpectralMatrix NoteLevels;
};
