// The drum-detection method: a bank of 96 resonators runs over the selection in frames of 7 ms;
// frames where many bands rise at once are drum hits, classified low, medium or high by the spectral
// centroid of a 4096-sample window around them, merged when close, and written as percussion notes on
// channel 10.
#pragma once

#include "recognition/Recognizer.h"

#include <cstdint>
#include <map>
#include <vector>

struct TDrumInfo {
    int Time = 0; // samples from the selection begin
    int Score = 0;
    std::uint8_t Class = 1; // 0 low, 1 medium, 2 high
    std::int16_t Level = 0;
    double Centroid = 0; // Hz
};

using TDrumHitMap = std::map<int, TDrumInfo>;

namespace drums {

constexpr int Bands = 96;
constexpr double FrameStep = 154.35;
constexpr int WindowLength = 4096;
constexpr int NoteLength = 3307;
constexpr int MergeDistance = 1500;

// The fixed band weight of the hit score.
int BandWeight(int band);
// The score of one frame's active bands.
int HitScore(const bool active[Bands]);
// Groups hits less than MergeDistance after the group's best; the best (highest score, the earlier of
// equal ones) of each group stays.
TDrumHitMap MergeHits(const TDrumHitMap& hits);
// The spectral centroid in Hz of 4096 samples under a Hann window; 0 when they carry no energy.
double SpectralCentroid(const std::vector<int>& samples);

} // namespace drums

class TDrumRecognizer : public TGenericRecognizer {
public:
    using TGenericRecognizer::TGenericRecognizer;
    void Run() override;

private:
    void ComputeSpectra();
    void DetectHits();
    int Velocity(std::int16_t level) const;
    void MakeNotes();

    int Frames = 0;
    double VelocityScale = 1;
    std::int16_t LoudestTotal = 0;
    int MinVelocity = 0;
    int RiseThreshold = 0;
    int TotalMargin = 3400;
    int ScoreThreshold = 0;
    int Boosts[3] = {};
    bool Detect[3] = {};
    int Instruments[3] = {};
    double LowMargin = 0;
    double HighMargin = 0;
    double Weights[drums::Bands] = {};
    std::vector<std::int16_t> Levels; // frame by frame, 96 weighted levels each
    std::vector<int> Totals;
    TDrumHitMap Hits;
    TDrumHitMap Merged;
};
