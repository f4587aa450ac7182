#include "recognition/Recognizer.h"

#include "audio/Hwav.h"
#include "foundation/LongTask.h"
#include "model/Notes.h"
#include "model/SpectralMatrix.h"
#include "recognition/Features.h"
#include "tests/recognition/SyntheticMusic.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace zarn;

namespace {

struct TRun {
    TPtr<HSpectralMatrix> Matrix;
    TPtr<TNotes> Notes;
    TPtr<TFeatures> Features;
    TNoteArray All;
};

class RecognitionTest : public test::TempDirTest {
protected:
    TRun Recognize(const std::vector<std::int16_t>& samples, const halgdat& settings)
    {
        TPtr<hwav> source = synth::OpenSamples(tmp.file("in.wav"), samples);
        TRun run;
        RunRecognition(source, run.Matrix, run.Notes, &settings, run.Features);
        run.Notes->GetAllNotes(run.All);
        return run;
    }
};

TEST_F(RecognitionTest, AHarmonicMelodyComesOutAsItsNotes)
{
    const std::vector<synth::TNoteEvent> melody = {{60, 0.2, 0.5}, {64, 0.8, 0.5}, {67, 1.4, 0.5}, {72, 2.0, 0.5}};
    halgdat settings;
    TRun run = Recognize(synth::Render(melody, 3.0), settings);
    for (const TNote* n : run.All)
        std::printf("%u %u pitch %d level %d track %d ch %d\n", n->GetBegin(), n->GetEnd(), n->GetPitch(), n->Level,
                    n->GetTrack(), n->Channel);
    ASSERT_EQ(run.All.size(), 4u);
}

} // namespace
