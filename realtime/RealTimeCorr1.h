// The program's monophonic note detector: normalised autocorrelation on a pyramid of resampled
// copies of the input. A bank of correlators, each comparing the signal with itself one fixed lag
// (at most 32 values) earlier, covers the bands in semitone steps; once per frame (rate / 100 input
// samples) the highest-pitched strong correlation peak gives at most one band, which passes a noise
// gate and an optional decay test. A band's note lasts until it has gone undetected for three frames.
//
// Threads: the constructor, Reset and the destructor run while no samples are fed. ProcessBuffer and
// the frame callback run on the capture thread; the setters (gate, gains, options) may be called from
// another thread while it runs: each stores one atomic value that the next frame reads.
// Nothing is allocated after construction.
#pragma once

#include "audio/SignalLevel.h"
#include "detector/DetectorIface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The detector state every program-side detector shares: bands, rate, frame, flags and levels.
class INoteDetector : public INoteDetectorIface {
public:
    int GetBandCount() override { return FBandCount; }
    int GetA4Band() override { return FA4Band; }
    int GetSampleRate() override { return FSampleRate; }
    int GetFrameLength() override { return FFrameLength; }
    void SetNoteHandler(INoteHandler* handler) override { FNoteHandler = handler; }
    INoteHandler* GetNoteHandler() override { return FNoteHandler; }
    const bool* GetNoteFlags() override { return FNoteFlags.get(); }
    const float* GetNoteLevels() override { return FNoteLevels.get(); }

    // Program-side detectors are destroyed through this destructor.
    ~INoteDetector() override = default;

protected:
    INoteDetector(int rate, int a4Band, int bandCount);

    int FBandCount;
    int FSampleRate;
    int FFrameLength;
    int FA4Band;
    std::unique_ptr<bool[]> FNoteFlags;
    std::unique_ptr<float[]> FNoteLevels;
    INoteHandler* FNoteHandler = nullptr;
};

class TRealTimeCorr1 : public INoteDetector {
public:
    static constexpr int Channels = 12;
    static constexpr int Levels = 21;
    static constexpr int MaxLag = 32;
    static constexpr int RatioUnit = 16382;
    // ratio[c] = floor(2^(c/12) * 16382 + 0.5).
    static const int Ratio[Channels];

    TRealTimeCorr1(int rate, int a4Band, int bandCount);
    ~TRealTimeCorr1() override;

    void ProcessBuffer(const void* data, unsigned byteCount) override;
    void Reset() override;
    float GetBandLatency(int band) override;

    // Gate in dB: a frame whose level is below 4 * 10^(dB/10) of full scale squared detects nothing.
    void SetLevelFloor(float dB);
    float GetLevelFloor() const { return FLevelFloor.load(); }
    void SetAutoTune(bool on);
    bool GetAutoTune() const { return FAutoTune.load(); }
    void SetBandGain(int band, float gain);
    void SetDecayCheck(bool on) { FDecayCheck.store(on); }
    bool GetDecayCheck() const { return FDecayCheck.load(); }
    void SetBandGainsEnabled(bool on) { FBandGainsOn.store(on); }
    bool GetBandGainsEnabled() const { return FBandGainsOn.load(); }
    void ClearState();
    void ResetTuningTracker();

    // ---- inspection (tests, benchmarks) ----
    int GetUpsampling() const { return FUpsampling; }
    int GetCorrelatorCount() const { return FCount; }
    int GetHighestLevel() const { return FHighestLevel; }
    int GetLag(int i) const { return FCorr[i].Lag; }
    float GetKey(int i) const { return FCorr[i].Key; }
    float GetCorrelation(int i) const { return FCorr[i].R; }
    float GetDecayLimit(int band) const { return FDecayLimit[band]; }
    float GetTuningOffset() const { return FTuningOffset; }
    // The key detected in the last frame (meaningful only when a band was detected).
    float GetDetectedKey() const { return FDetectedKey; }

    // The peak search of a frame over correlations r[0..n-1] at ascending keys: true with the
    // interpolated key of the accepted peak, false when nothing is detected.
    static bool FindPeak(const float* keys, const float* r, int n, float& key);

private:
    // A correlator's smoothed values, in key order.
    struct TCorrelator {
        int Lag;
        float Key;
        float R, Sxy, M, Sxx, V;
        float W;
    };
    // What a correlator touches on every value: its raw window sums and countdown. Kept apart from
    // the smoothed values and in level order, so that a level's correlators lie side by side.
    struct TWindow {
        int64_t SumXY, SumX, SumXX;
        int Lag;
        int Countdown;
        int Index; // of the correlator in key order
    };
    // A level of a channel's pyramid. The history is a ring of HistoryLength values stored twice
    // (Ring[Pos + k] is the value k places back, for k < HistoryLength).
    struct TLevel {
        bool Pair;
        int Pending;
        int FirstCorr; // into FWindows
        int CorrCount;
        int* Ring;
        int HistoryLength;
        int Pos;
    };
    struct TResampler {
        int Phase;
        int64_t Accumulator;
    };

    void BuildPlan();
    void FeedBank(int v);
    void FeedLevel(int channel, int level, int v);
    void RunCorrelators(TLevel& level, int v);
    void FinishWindow(TWindow& w);
    void FrameDecision();
    void UpdateFlags();
    TLevel& Level(int channel, int level) { return FLevels[channel * Levels + level]; }

    int FUpsampling;
    int FProcessingRate;
    int FPrevious = 0;
    TLevel FLevels[Channels * Levels];
    TResampler FResamplers[Channels];
    int FTopLevel[Channels]; // highest level of the channel that has correlators (-1: none)
    int FHighestLevel = 0;
    int FCount = 0;
    std::unique_ptr<TCorrelator[]> FCorr;
    std::unique_ptr<float[]> FKeys; // copy of the keys for the peak search
    std::unique_ptr<float[]> FR;    // copy of the correlations for the peak search
    std::unique_ptr<TWindow[]> FWindows;
    std::unique_ptr<int[]> FRingMemory;

    double FSmoothing = 0.08;
    float FAlpha;

    std::unique_ptr<float[]> FDecayLimit;
    std::unique_ptr<bool[]> FDetected, FDetected1, FDetected2;
    std::unique_ptr<std::atomic<float>[]> FGain, FGain2;

    float FDetectedKey = 0;
    int FFrameCountdown = 0;
    TSignalLevel FMeter;

    std::atomic<float> FLevelFloor{-1000.0f};
    std::atomic<float> FPowerThreshold{0.0f};

    float FBeta;
    float FTuneNum = 0, FTuneDen = 0;
    float FTuningOffset = 0;

    std::atomic<bool> FDecayCheck{true};
    std::atomic<bool> FAutoTune{false};
    std::atomic<bool> FBandGainsOn{false};

    float FLevel1 = 0, FLevel2 = 0;
};
