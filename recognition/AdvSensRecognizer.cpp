/*
 * Turns the selected audio into notes by running it through a band detector, one time step per
 * matrix bar. Run sizes Matrix first, because ComputeSpectra takes the shape of NoteLevels from
 * it. ComputeSpectra then writes band energies to Matrix and the levels of sounding notes to
 * NoteLevels. The notes are built from NoteLevels, not from the energies.
 */
#include "recognition/AdvSensRecognizer.h"

#include "audio/Hwav.h"
#include "foundation/Msgs.h"
#include "model/NoteMap.h"
#include "model/Notes.h"
#include "recognition/DetectorHolders.h"
#include "recognition/FloatMode.h"
#include "recognition/NoteBuilding.h"

#include <cmath>
#include <stdexcept>

namespace {

// Clears the mask of every band whose note flag is off after a detector frame.
class TLocalNoteHandler : public INoteHandler {
public:
    // Keeps the pointers without copying, so both arrays must outlive the handler and hold at
    // least the given number of bands.
    TLocalNoteHandler(const bool* flags, unsigned char* mask, int bands) : Flags(flags), Mask(mask), Bands(bands) {}
    void Attach(INoteDetectorIface*) override {}
    void OnFrame() override
    {
        for (int i = 0; i < Bands; ++i)
            if (!Flags[i])
                Mask[i] = 0;
    }

private:
    const bool* Flags;
    unsigned char* Mask;
    int Bands;
};

// Natural logarithm times 500, cut toward zero: 1.0 gives 0 and 1e-10 gives -11512. The argument
// must be positive, which callers ensure by comparing with 1e-10 first.
std::int16_t LogLevel(double value)
{
    return std::int16_t(std::trunc(std::log(value) * 500));
}

} // namespace

void TAdvSensRecognizer::ComputeSpectra(double step, int frames)
{
    NoteLevels = *Matrix;
    TAdvSensorsHolder holder(22050, 45, BandCount);
    TAdvancedSensorsIface* detector = holder.Get();
    detector->SetTuning(float(RecognitionTuningCents(Settings, Features) * 0.01));
    detector->SetBandGainsEnabled(false);
    detector->SetReattackCheck(true);
    detector->SetAutoTune(Settings.PitchAdvSensorsAutoTune.GetValue() != 0);
    detector->SetMonophonic(Settings.PitchAdvSensorsMonophonic.GetValue() != 0);
    // Monophonic mode overrides the harmonic filter setting and uses a higher threshold and a
    // wider band.
    if (detector->GetMonophonic()) {
        detector->SetHarmonicFilter(false);
        detector->SetThreshold(0.3f);
        detector->SetBandWidth(0.06f);
    } else {
        detector->SetHarmonicFilter(Settings.PitchAdvSensorsHarmFilter.GetValue() != 0);
        detector->SetThreshold(0.1f);
        detector->SetBandWidth(0.02f);
    }
    const bool* flags = detector->GetNoteFlags();
    const float* levels = detector->GetNoteLevels();
    const float* energies = detector->GetBandEnergies();
    // The smaller count keeps every index inside both the detector's arrays and the mask.
    const int n = std::min(detector->GetBandCount(), BandCount);
    const int begin = Source->GetSelStart();
    std::vector<int> samples;

    if (detector->GetAutoTune()) {
        const bool filter = detector->GetHarmonicFilter();
        const bool gains = detector->GetBandGainsEnabled();
        const bool monophonic = detector->GetMonophonic();
        detector->SetHarmonicFilter(false);
        detector->SetBandGainsEnabled(false);
        detector->SetMonophonic(false);
        // The countdown covers about two seconds: at 22050 samples per second and 441 samples per
        // frame it is 100 frames. A shorter selection ends the tuning pass early.
        detector->SetTuningCountdown(detector->GetSampleRate() * 2 / detector->GetFrameLength());
        int first = begin;
        for (int v = 0; v < frames && detector->GetTuningCountdown() != 0; ++v) {
            const int last = int(std::trunc((v + 1) * step + begin));
            Source->GetSamples(samples, first, last - first);
            const TFlushDenormals flush;
            for (int s : samples) {
                if (detector->GetTuningCountdown() == 0)
                    break;
                detector->ProcessSample(s);
            }
            first = last;
        }
        // The main pass reads the same audio again from the start, so what the tuning pass left
        // sounding must go first.
        detector->ClearState();
        detector->SetHarmonicFilter(filter);
        detector->SetBandGainsEnabled(gains);
        detector->SetMonophonic(monophonic);
    }

    unsigned char mask[BandCount] = {};
    for (int i = 0; i < n; ++i)
        mask[i] = 1;
    TLocalNoteHandler handler(flags, mask, n);
    detector->SetNoteHandler(&handler);
    const std::int16_t floorLevel = LogLevel(1e-10);
    int first = begin;
    for (int v = 0; v < frames; ++v) {
        // Each end is computed from the selection start, so fractions do not add up: a step of
        // 220.5 gives ends at 220, 441 and 661.
        const int last = int(std::trunc((v + 1) * step + begin));
        Source->GetSamples(samples, first, last - first);
        first = last;
        {
            const TFlushDenormals flush;
            for (int s : samples)
                detector->ProcessSample(s);
        }
        HSpectralBar& own = NoteLevels.Bars[std::size_t(v)];
        HSpectralBar& out = Matrix->Bars[std::size_t(v)];
        for (int i = 0; i < n; ++i) {
            // A note counts only if its flag stayed on through the step. One that drops out and
            // returns within the step has a cleared mask, so the step is skipped and the mask set
            // again for the next.
            if (flags[i] && mask[i] && levels[i] > 1e-10)
                own[std::size_t(i)] = LogLevel(levels[i]);
            else
                mask[i] = 1;
            out[std::size_t(i)] = energies[i] > 1e-10 ? LogLevel(energies[i]) : floorLevel;
        }
        SetProgress(float(v) / float(frames));
    }
    detector->SetNoteHandler(nullptr);
}

void TAdvSensRecognizer::Run()
{
    const double step = Settings.PitchTimeTick.GetValue() * 22050 * 0.001;
    // Rounds to the nearest step: 1000 samples at 220.5 give 4.54, hence 5 frames. Less than half
    // a step gives 0 and is refused.
    const int frames = int(std::trunc(SelectionLength(*Source) / step + 0.5));
    if (frames < 1)
        throw std::runtime_error(TranslateText("Selected audio is too short", 11154));
    Matrix->Resize(0, BandCount, step, frames, 1);
    const char* method = TranslateText("Advanced Sensors", 401);
    SetProgressComment(MakeStageComment(TranslateText("Calculating Spectra", 11488), method));
    ComputeSpectra(step, frames);
    SetProgressComment(MakeStageComment(TranslateText("Getting Notes", 11489), method));

    hfnmap map;
    map.frameStep = NoteLevels.BarLength;
    map.SetFrameCount(unsigned(NoteLevels.BarCount));
    for (int v = 0; v < NoteLevels.BarCount; ++v)
        map.frames[std::size_t(v)].SetLevels(NoteLevels.Bars[std::size_t(v)]);
    BuildNotes(map, Settings);
    *Notes = *map.notes;
}
