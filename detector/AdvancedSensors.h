// The advanced per-sample note detector: one second-order resonator per semitone band, integrated
// over short sub-frames in integer arithmetic, and every frame (a hundredth of a second) a decision
// per band whether a note sounds.
#pragma once

#include "detector/AutoArray.h"
#include "detector/DetectorIface.h"
#include "detector/OvertoneSuppression.h"

#include <cstdint>

class TAdvancedSensors final : public TAdvancedSensorsIface {
public:
    static constexpr int MinBandCount = 49;

    TAdvancedSensors(int sampleRate, int a4Band, int bandCount);
    ~TAdvancedSensors() override = default;

    // IWaveProcessor
    void ProcessBuffer(const void* data, unsigned byteCount) override;

    // INoteDetectorIface
    int GetBandCount() override { return FBandCount; }
    int GetA4Band() override { return FA4Band; }
    int GetSampleRate() override { return FSampleRate; }
    int GetFrameLength() override { return FFrameLength; }
    void SetNoteHandler(INoteHandler* handler) override { FHandler = handler; }
    INoteHandler* GetNoteHandler() override { return FHandler; }
    const bool* GetNoteFlags() override { return FFlag.Get(); }
    const float* GetNoteLevels() override { return FLevel.Get(); }
    void Reset() override;
    float GetBandLatency(int band) override;

    // TAdvancedSensorsIface
    void SetSampleRate(int rate) override;
    void SetAutoTune(bool on) override;
    bool GetAutoTune() override { return FAutoTune; }
    void SetHarmonicFilter(bool on) override { FHarmonicFilter = on; }
    bool GetHarmonicFilter() override { return FHarmonicFilter; }
    void SetBandGainsEnabled(bool on) override { FBandGains = on; }
    bool GetBandGainsEnabled() override { return FBandGains; }
    void SetMonophonic(bool on) override;
    bool GetMonophonic() override { return FMonophonic; }
    void SetReattackCheck(bool on) override { FReattackCheck = on; }
    bool GetReattackCheck() override { return FReattackCheck; }
    void SetOvertoneWeights(int fundamental, int octave, int twelfth, int doubleOctave) override;
    int GetFundamentalWeight() override { return FFundamentalWeight; }
    int GetOctaveWeight() override { return FOctaveWeight; }
    int GetTwelfthWeight() override { return FTwelfthWeight; }
    int GetDoubleOctaveWeight() override { return FDoubleOctaveWeight; }
    float GetBandWidth() override { return FWidth; }
    float GetTuning() override { return FTuning; }
    void SetBandWidth(float width) override;
    void SetTuning(float semitones) override;
    void SetBandWidthAndTuning(float width, float semitones) override;
    void SetPeakSelectivity(float selectivity) override;
    float GetPeakSelectivity() override { return FSelectivity; }
    float GetLevelFloor() override { return FLevelFloor; }
    void SetLevelFloor(float floor) override;
    float GetThreshold() override { return FThreshold; }
    void SetThreshold(float threshold) override;
    void SetBandGain(int band, float gain) override;
    void ClearState() override;
    void ResetTuningTracker() override;
    int GetTuningCountdown() override { return FTuningCountdown; }
    void SetTuningCountdown(int frames) override { FTuningCountdown = frames; }
    float GetLatency() override;
    const float* GetBandEnergies() override { return FEnergy.Get(); }
    const float* GetBandAmplitudes() override { return FAmplitude.Get(); }
    const float* GetBandGains() override { return FGain.Get(); }
    const float* GetWeightedAmplitudes() override { return FWeighted.Get(); }
    float GetFrameMaximum() override { return FFrameMaximum; }
    void ProcessSample(int sample) override { Process(sample); }

    // The work of one sample, without a virtual call.
    void Process(int sample)
    {
        const int power = --FSubCountdown;
        if (sample < -SafeSample || sample > SafeSample) [[unlikely]]
            sample = SetAsideExcess(sample, power);
        if (power != 0)
            Accumulate(sample, power);
        else
            EndSubFrame(sample);
        if (--FFrameCountdown != 0)
            return;
        RunFrame();
        FFrameCountdown = FFrameLength;
    }

    int GetSubFrameLength() const { return FSubLength; }
    float GetPeakRatio() const { return FPeakRatio; }
    float GetRelativeThreshold() const { return FRelThreshold; }
    float GetFloorEnergy() const { return FFloorEnergy; }
    float GetFloorAmplitude() const { return FFloorAmplitude; }
    const bool* GetPeaks() const { return FPeak.Get(); }

    // The new tuning after the tracker measured an offset delta (semitones): it moves by 0.02 delta
    // when |delta| > 0.01 and wraps by a semitone past +-0.75. Returns false when it stays.
    static bool StepTuning(float tuning, float delta, float& next);

private:
    void Derive();
    void Design();
    void ComputePeakRatio();

    // The sub-frame tables are scaled so that a whole sub-frame of samples within +-SafeSample fits
    // the 32-bit integrators; -32768 (and anything wider) could overflow them. Such a sample is
    // integrated as its nearest safe value, and the rest is kept aside exactly in 64 bits.
    static constexpr int SafeSample = 32767;
    int SetAsideExcess(int sample, int power);

    void Accumulate(int sample, int power);
    void EndSubFrame(int sample);

    void RunFrame();
    void PeakTest();
    void TrackTuning();
    void ComputeLevels();
    void DecideNotes();
    void SelectMonophonic();

    // 1. Fixed at creation.
    int FBandCount;
    int FSampleRate;
    int FFrameLength = 1;
    int FA4Band;
    INoteHandler* FHandler = nullptr;

    // 2-4. Resonators, their coefficients and the sub-frame integrators. The power tables are laid
    // out by power, then band: row k - 1 holds the weight of z^k for every band.
    TAutoArray<float> FS1, FS2;
    TAutoArray<float> FM11, FM12, FM21, FM22, FW1P, FW1Q, FW2P, FW2Q;
    TAutoArray<std::uint32_t> FAccP, FAccQ;      // 32-bit integrators
    TAutoArray<std::int64_t> FExcessP, FExcessQ; // what samples beyond +-SafeSample add to them
    bool FHasExcess = false;
    TAutoArray<std::int32_t> FT0;
    TAutoArray<TAutoArray<std::int32_t>> FTP, FTQ;

    // 5-6. Peak history, re-attack factors and energies of the two previous frames.
    TAutoArray<bool> FRising, FPeak2, FPeak1, FPeak;
    TAutoArray<float> FReattack;
    TAutoArray<float> FEnergy1, FEnergy2;
    float FReattackBase = 0;

    // 7-9. Switches and settings.
    bool FAutoTune = true;
    bool FHarmonicFilter = true;
    bool FBandGains = false;
    bool FMonophonic = false;
    bool FReattackCheck = true;
    int FFundamentalWeight = 0, FOctaveWeight = 0, FTwelfthWeight = 0, FDoubleOctaveWeight = 0;
    float FSelectivity = 0.5f;
    float FLevelFloor = 0;
    float FThreshold = 0, FThresholdSq = 0;
    float FFrameMaximum = 0;

    // 10. Tuning tracker.
    float FSumL = 0, FSumM = 0, FSumH = 0;
    float FTrackerNorm = 0;
    int FTuningCountdown = 0;

    // 11. Pole powers of the band being designed.
    TAutoArray<double> FPowP, FPowQ;

    // 12-13. Bands.
    float FWidth = 0.02f;
    float FTuning = 0;
    TAutoArray<float> FEnergy, FAmplitude, FWeighted, FLevel;
    TAutoArray<bool> FFlag;
    TAutoArray<float> FGain, FGainSq;
    TAutoArray<float> FCap, FBase;

    // 14. Overtone suppression.
    TOvertoneCoefs FOvertone;

    // 15-16. Countdowns and derived constants.
    int FSubCountdown = 1, FFrameCountdown = 1, FSubLength = 2;
    float FDecayA = 0, FDecayB = 0;
    double FOmegaA4 = 0, FInputNorm = 0;
    float FPeakRatio = 0, FRelThreshold = 0, FFloorAmplitude = 0, FFloorEnergy = 0;
};
