// The plain resonator bank: one complex one-pole resonator per semitone band with a smoothed
// energy per band.
#pragma once

#include "detector/DetectorIface.h"

#include <memory>

// Per-band state and coefficients, each a float array of band-count entries, laid out so that the
// per-sample band loop runs on whole vectors.
class TSensorBank {
public:
    explicit TSensorBank(int bandCount);

    // Designs the bank for band centres 440 * 2^((i - a4Band + tuning) / 12) Hz, then clears it.
    void Build(int sampleRate, int a4Band, float tuning, float width);
    void Clear();
    void ProcessSample(float sample);

    int BandCount() const { return FBandCount; }
    const float* Energies() const { return FEnergy; }
    const float* Centres() const { return FCentre; }
    int EnergyPeriod() const { return FEnergyPeriod; }

private:
    // One block for every table, each table a whole number of 64-byte vectors long and aligned to
    // one; the bands past FBandCount have zero coefficients and are computed but never read.
    std::unique_ptr<float[], void (*)(float*)> FBlock;
    float *FX, *FY, *FEnergy, *FEnergyGain;
    float *FP, *FQ, *FU, *FV;
    float* FCentre;
    int FBandCount;
    int FPaddedCount;
    int FEnergyPeriod = 1;
    int FEnergyCountdown = 1;
    float FEnergyDecay = 0;
};

class TSensors final : public TSensorsIface {
public:
    TSensors(int sampleRate, int a4Band, int bandCount);
    ~TSensors() override = default;

    float GetBandWidth() override { return FWidth; }
    float GetTuning() override { return FTuning; }
    void SetBandWidth(float width) override;
    void SetTuning(float semitones) override;
    void Reset() override { FBank.Clear(); }
    const float* GetEnergies() override { return FBank.Energies(); }
    void ProcessSample(int sample) override { FBank.ProcessSample(static_cast<float>(sample)); }

    const TSensorBank& Bank() const { return FBank; }

private:
    TSensorBank FBank;
    int FSampleRate;
    int FA4Band;
    float FTuning = 0.0f;
    float FWidth = 3.0f;
};
