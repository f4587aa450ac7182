#include "detector/Sensors.h"
#include "detector/BandKernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Smoothing of the energies: one update per 0.25 ms of input, time constant 7 ms.
constexpr double EnergyPeriodSeconds = 0.00025;
constexpr double EnergyTimeConstant = 0.007;

// The per-sample kernels: plain loops over the bands that the compiler turns into vector code.
ZARN_BAND_KERNEL void RotateBands(int n, float sample, const float* __restrict p, const float* __restrict q,
                                  const float* __restrict u, const float* __restrict v, float* __restrict x,
                                  float* __restrict y)
{
    for (int i = 0; i < n; ++i) {
        const float yNew = y[i] * p[i] + x[i] * q[i];
        x[i] = x[i] * u[i] + yNew * v[i] + sample;
        y[i] = yNew;
    }
}

ZARN_BAND_KERNEL void SmoothEnergies(int n, float decay, const float* __restrict x, const float* __restrict y,
                                     const float* __restrict gain, float* __restrict energy)
{
    for (int i = 0; i < n; ++i)
        energy[i] = energy[i] * decay + (x[i] * x[i] + y[i] * y[i]) * gain[i];
}

} // namespace

TSensorBank::TSensorBank(int bandCount)
    : FX(bandCount), FY(bandCount), FEnergy(bandCount), FEnergyGain(bandCount), FP(bandCount), FQ(bandCount),
      FU(bandCount), FV(bandCount), FCentre(bandCount), FBandCount(bandCount)
{
}

void TSensorBank::Build(int sampleRate, int a4Band, float tuning, float width)
{
    const double rate = sampleRate;
    const double twoPi = 2.0 * std::numbers::pi;
    const double ratio = std::pow(2.0, 1.0 / 12.0);
    double centre = 440.0 * std::pow(2.0, (double(tuning) - a4Band) / 12.0);

    FEnergyPeriod = std::max(static_cast<int>(rate * EnergyPeriodSeconds), 1);
    const double decay = std::exp(-EnergyPeriodSeconds / EnergyTimeConstant);
    FEnergyDecay = static_cast<float>(decay);

    for (int i = 0; i < FBandCount; ++i) {
        // Damping such that the power response halfway to the next band's centre is 1/width of
        // the peak: the positive root of (width - 1) e^2 = 2 (1 - e)(1 - cos delta).
        const double halfSpacing = (1.0 - ratio) * centre / 2.0;
        const double delta = twoPi * halfSpacing / rate;
        const double d = (1.0 - std::cos(delta)) / (1.0 - double(width));
        const double damping = d * (1.0 - std::sqrt(1.0 - 2.0 / d));

        // z <- r e^{i omega} z + s, written as y <- y p + x q; x <- x u + y v + s.
        const double omega = twoPi * centre / rate;
        const double r = 1.0 - damping;
        FP[i] = static_cast<float>(r * std::cos(omega));
        FQ[i] = static_cast<float>(r * std::sin(omega));
        FU[i] = static_cast<float>(r / std::cos(omega));
        FV[i] = static_cast<float>(-std::tan(omega));
        // Cancels the resonator's gain 1/e and the smoothing's gain 1/(1 - decay).
        FEnergyGain[i] = static_cast<float>((1.0 - decay) * damping * damping);
        FCentre[i] = static_cast<float>(centre);
        centre *= ratio;
    }
    Clear();
}

void TSensorBank::Clear()
{
    std::fill_n(FX.Get(), FBandCount, 0.0f);
    std::fill_n(FY.Get(), FBandCount, 0.0f);
    std::fill_n(FEnergy.Get(), FBandCount, 0.0f);
    FEnergyCountdown = FEnergyPeriod;
}

void TSensorBank::ProcessSample(float sample)
{
    RotateBands(FBandCount, sample, FP.Get(), FQ.Get(), FU.Get(), FV.Get(), FX.Get(), FY.Get());
    if (--FEnergyCountdown != 0)
        return;
    FEnergyCountdown = FEnergyPeriod;
    SmoothEnergies(FBandCount, FEnergyDecay, FX.Get(), FY.Get(), FEnergyGain.Get(), FEnergy.Get());
}

TSensors::TSensors(int sampleRate, int a4Band, int bandCount)
    : FBank(bandCount), FSampleRate(sampleRate), FA4Band(a4Band)
{
    FBank.Build(FSampleRate, FA4Band, FTuning, FWidth);
}

void TSensors::SetBandWidth(float width)
{
    FWidth = width;
    FBank.Build(FSampleRate, FA4Band, FTuning, FWidth);
}

void TSensors::SetTuning(float semitones)
{
    FTuning = semitones;
    FBank.Build(FSampleRate, FA4Band, FTuning, FWidth);
}
