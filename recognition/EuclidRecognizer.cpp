/*
 * Turns the selected audio into notes through a fixed chain of stages that hand their results on
 * in member grids. Spectrum levels and frame totals come first; the peak and onset grids are
 * derived from them, and the peak grid is edited in place until its runs become peak records. From
 * there on the stages work on the records alone, and the untouched levels are copied to the output
 * matrix at the end.
 */
#include "recognition/EuclidRecognizer.h"

#include "audio/Hwav.h"
#include "foundation/Msgs.h"
#include "model/Notes.h"
#include "model/SpectralMatrix.h"
#include "recognition/DetectorHolders.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

using namespace euclid;

int TEuclidRecognizer::FrameCount(int selectionLength)
{
    // Rounds to the nearest frame: 1000 samples give 4.54 + 0.5, so 5 frames.
    return int(std::trunc(selectionLength / FrameStep + 0.5));
}

void TEuclidRecognizer::ComputeSpectrum()
{
    TSensorsHolder sensors(22050, 46, Bands);
    sensors->SetTuning(float(RecognitionTuningCents(Settings, Features) * 0.01));

    Levels.Reset(Frames, 0);
    FrameTotals.assign(std::size_t(Frames), 0);
    std::vector<int> samples;
    for (int i = 0; i < Frames; ++i) {
        FeedSensorsFrame(*Source, *sensors.Get(), FrameStep, i, samples);
        const float* energies = sensors->GetEnergies();
        double sum = 0;
        for (int b = 0; b < Bands; ++b) {
            Levels.At(i, b) = EnergyLevel(energies[b]);
            sum += energies[b];
        }
        // The total is taken from the summed raw energies, because logarithmic levels cannot be
        // added.
        FrameTotals[std::size_t(i)] = EnergyLevel(sum);
        SetProgress(float(i) / float(2 * Frames));
    }
}

void TEuclidRecognizer::Run()
{
    MakeEqualizerOffsets(Settings, EqualizerOffsets);
    Frames = FrameCount(SelectionLength(*Source));
    // Peak search skips the first and last frame, so fewer than three could never yield a peak.
    if (Frames < 3)
        throw std::runtime_error(TranslateText("Selected audio is too short", 11154));
    Parameters =
        MakeParameters(Settings.PitchEuclidSensitivity.GetValue(), Settings.PitchEuclidHarmonicsFiltering.GetValue(),
                       Settings.PitchEuclidVibratoSuppression.GetValue());
    const char* method = TranslateText("Euclid", 1041);

    SetProgressComment(MakeStageComment(TranslateText("Calculating Spectra", 11488), method));
    ComputeSpectrum();

    SetProgressComment(MakeStageComment(TranslateText("Getting Notes", 11489), method));
    // Stage 2: the floor follows the loudest level of the whole selection.
    int maximum = HSpectralMatrix::NoValue;
    for (int b = 0; b < Bands; ++b)
        for (int i = 0; i < Frames; ++i)
            maximum = std::max<int>(maximum, Levels.At(i, b));
    // Both floors are negative offsets; at sensitivity 50, floorDb is -6140, about 53 dB below the
    // maximum.
    BuildPeakMatrix(Levels, FrameTotals, maximum + Parameters.floorDb, Parameters.relFloor, PeakCells);
    BuildOnsetMatrix(Levels, Onsets);
    SetProgress(0.625f);

    const int back = BackFrames(Parameters);
    const int fwd = ForwardFrames(Parameters);
    BridgeAndPrune(PeakCells, Levels, back, fwd, true);
    SearchOnsetsBack(PeakCells, Levels, Onsets, Parameters.onsetSearch);
    SplitReattacks(PeakCells, Onsets, Parameters.reattackThreshold);
    // Bridging stays off here, or the one-frame gaps just cut by SplitReattacks would close again;
    // only the short pieces are removed.
    BridgeAndPrune(PeakCells, Levels, back, fwd, false);
    SetProgress(0.75f);

    RunsToPeaks(PeakCells, Peaks);
    FilterHarmonics(Peaks, Parameters.supportMin, Parameters.overtoneMax);
    SetNoteLevels(Peaks, EqualizerOffsets, Settings.NotesVelocityRange.GetValue());
    TrimTails(Peaks, Parameters.splitTime);
    DropShortPeaks(Peaks, Settings.NotesMinDuration.GetValue());
    // Needs the note levels for its loudest-first order and the trimmed ends to judge overlaps.
    AssignVoices(Peaks);
    SetProgress(0.875f);

    MakeNotes(Peaks, Settings, *Notes);
    // Stage 14: the onset matrix is no longer needed; the output holds bands 1..84 (MIDI 24..107).
    Onsets.Reset(0, 0);
    Matrix->Resize(0, BandCount, FrameStep, Frames, 1);
    for (int i = 0; i < Frames; ++i) {
        HSpectralBar& bar = Matrix->Bars[std::size_t(i)];
        for (int p = 0; p < BandCount; ++p)
            bar[std::size_t(p)] = Levels.At(i, p + 1);
    }
    SetProgress(1.0f);
}
