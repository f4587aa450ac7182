// The stages of the Euclid recognizer as functions over its working matrices, so that each can be
// tested on hand-made data. A matrix is 98 bands by N frames of 16-bit levels, stored band by band:
// every stage that cleans the peak matrix works along the frames of one band at a time, and bands do
// not influence each other in those stages, so the order of visits within a band is the one the
// method defines (frames ascending).
#pragma once

#include "recognition/Peaks.h"

#include <cstdint>
#include <vector>

class halgdat;
class TNotes;

namespace euclid {

constexpr int Bands = 98;
constexpr int FirstPeakBand = 1;
constexpr int LastPeakBand = 96;
constexpr double FrameStep = 220.5;
constexpr std::int16_t Empty = -20000;
// The level of an energy of 0.
constexpr std::int16_t LowestLevel = -5756;

// Band b's frequency as the method's onset search uses it: 32.7 * 2^((b + 98) / 12).
double BandFrequency(int band);

// Level units of an energy: trunc(500 * ln(energy + 0.00001)) as 16 bits.
std::int16_t EnergyLevel(double energy);

// The parameters of one run, derived from Pitch.Euclid.Sensitivity (S), HarmonicsFiltering (H) and
// VibratoSuppression (V).
struct TParameters {
    double gapBack = 0.031;
    double gapForward = 0.031;
    int floorDb = 0;
    int relFloor = 0;
    double onsetSearch = 0.12;
    double reattackThreshold = 0;
    double supportMin = 0;
    double overtoneMax = 0;
    double splitTime = 0.031;
};
TParameters MakeParameters(int sensitivity, int harmonicsFiltering, int vibratoSuppression);

// Equaliser offsets by pitch index p: trunc(1000 * ln(w_p * 0.001 + 0.00001)) of the settings'
// equaliser weight w_p for p = 0..83, and 0 for p = 84..97. Band b reads entry b - 1.
void MakeEqualizerOffsets(const halgdat& settings, std::int16_t offsets[Bands]);

class TGrid {
public:
    TGrid() = default;
    explicit TGrid(int frames, std::int16_t fill = 0) { Reset(frames, fill); }
    void Reset(int frames, std::int16_t fill)
    {
        Frames = frames;
        Cells.assign(std::size_t(Bands) * std::size_t(frames), fill);
    }
    int FrameCount() const { return Frames; }
    std::int16_t* Band(int b) { return Cells.data() + std::size_t(b) * std::size_t(Frames); }
    const std::int16_t* Band(int b) const { return Cells.data() + std::size_t(b) * std::size_t(Frames); }
    std::int16_t& At(int frame, int band) { return Band(band)[frame]; }
    std::int16_t At(int frame, int band) const { return Band(band)[frame]; }
    bool operator==(const TGrid&) const = default;

private:
    int Frames = 0;
    std::vector<std::int16_t> Cells;
};

// Stage 2: the peak matrix from the levels and the per-frame totals. A cell at the lowest level
// (no energy) is never a peak: otherwise a silent selection, whose every cell is a local maximum
// above floors that follow its own silence, would make full-length notes in every band.
void BuildPeakMatrix(const TGrid& levels, const std::vector<std::int16_t>& totals, int floor, int relFloor,
                     TGrid& peaks);
// Stage 3: the onset matrix.
void BuildOnsetMatrix(const TGrid& levels, TGrid& onsets);
// Stage 4: bridges gaps of up to fwd frames after a run (when bridging) and removes runs of at most
// back frames.
void BridgeAndPrune(TGrid& peaks, const TGrid& levels, int back, int fwd, bool bridging);
// The frame counts stage 4 uses.
int BackFrames(const TParameters& parameters);
int ForwardFrames(const TParameters& parameters);
// Stage 5: moves each run's beginning back to the strongest onset nearby.
void SearchOnsetsBack(TGrid& peaks, const TGrid& levels, const TGrid& onsets, double onsetSearch);
// Stage 6: splits runs where a strong onset re-attacks the band. One pass per band: once a band's
// first run has begun, every later frame with a peak and an onset above the threshold empties the
// frame before it.
void SplitReattacks(TGrid& peaks, const TGrid& onsets, double threshold);
// Stage 7: one peak record per run that has an empty frame before it, inserted frame by frame.
void RunsToPeaks(const TGrid& peaks, TPeaks& out);
// Stage 8: harmonic support and overtone scores, then the removal of unsupported and overtone peaks.
void FilterHarmonics(TPeaks& peaks, double supportMin, double overtoneMax);
// Stage 9: note levels relative to the loudest peak, with the equaliser and the velocity range.
void SetNoteLevels(TPeaks& peaks, const std::int16_t offsets[Bands], int velocityRange);
// Stage 10: a peak overlapped by a later one beginning less than split samples before its end ends
// just before the latest such beginning.
void TrimTails(TPeaks& peaks, double splitTime);
// Stage 11.
void DropShortPeaks(TPeaks& peaks, int minDurationMs);
// Stage 12: voices from the loudest peak down, each the smallest number no overlapping peak has.
void AssignVoices(TPeaks& peaks);
// Stage 13.
void MakeNotes(const TPeaks& peaks, const halgdat& settings, TNotes& notes);

} // namespace euclid
