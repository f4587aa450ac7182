// Helpers of the recognition tests: a fixture that runs one recognition over generated samples, and
// a maker of peak records.
#pragma once

#include "audio/Hwav.h"
#include "model/Notes.h"
#include "model/SpectralMatrix.h"
#include "recognition/Features.h"
#include "recognition/Peaks.h"
#include "recognition/Recognizer.h"
#include "tests/recognition/SyntheticMusic.h"
#include "tests/support/TestSupport.h"

#include <string>
#include <vector>

namespace zarn::test {

class RecognitionRunTest : public TempDirTest {
protected:
    // An audio source over the samples, written to a new WAV file of the test's folder.
    TPtr<hwav> Open(const std::vector<std::int16_t>& samples)
    {
        return synth::OpenSamples(tmp.file("in" + std::to_string(files++) + ".wav"), samples);
    }
    // Runs the recognition over the samples with fresh outputs (kept in the members) and returns the
    // notes. The method is Method when that is set, else the settings' own.
    TNoteArray Recognize(const std::vector<std::int16_t>& samples, const halgdat& settings)
    {
        TPtr<hwav> source = Open(samples);
        matrix.Release();
        notes.Release();
        features.Release();
        halgdat run = settings;
        if (Method != 0)
            run.PitchMethod.SetValue(Method);
        RunRecognition(source, matrix, notes, &run, features);
        TNoteArray all;
        notes->GetAllNotes(all);
        return all;
    }

    int Method = 0;
    TPtr<HSpectralMatrix> matrix;
    TPtr<TNotes> notes;
    TPtr<TFeatures> features;
    int files = 0;
};

inline TPeak MakePeak(int begin, int end, int band = 10, int level = 0)
{
    TPeak p;
    p.begin = begin;
    p.end = end;
    p.band = band;
    p.level = level;
    return p;
}

} // namespace zarn::test
