#include "detector/Sensors.h"
#include "detector/BandKernel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>

namespace {

// Smoothing of the energies: one update per 0.25 ms of input, time constant 7 ms.
constexpr double EnergyPeriodSeconds = 0.00025;
constexpr double EnergyTimeConstant = 0.007;

// Tables are padded to whole vectors of this many floats (64 bytes) and aligned to them.
constexpr int VectorFloats = 16;

template <class T> T* Aligned(T* p)
{
    return static_cast<T*>(__builtin_assume_aligned(p, VectorFloats * sizeof(float)));
}

// The band count rounded up to whole vectors (at least one); a count too large to round up cannot
// be allocated either.
int PaddedCount(int bandCount)
{
    if (bandCount > INT_MAX - VectorFloats)
        throw std::bad_alloc();
    return (std::max(bandCount, 1) + VectorFloats - 1) / VectorFloats * VectorFloats;
}

void FreeBlock(float* block)
{
    std::free(block);
}

// The per-sample kernels: plain loops over the bands that the compiler turns into vector code. n is
// a multiple of VectorFloats and every table is aligned, so the loops need no remainder.
ZARN_BAND_KERNEL void RotateBands(int n, float sample, const float* __restrict p, const float* __restrict q,
                                  const float* __restrict u, const float* __restrict v, float* __restrict x,
                                  float* __restrict y)
{
    p = Aligned(p);
    q = Aligned(q);
    u = Aligned(u);
    v = Aligned(v);
    x = Aligned(x);
    y = Aligned(y);
    for (int i = 0; i < n; ++i) {
        const float yNew = y[i] * p[i] + x[i] * q[i];
        x[i] = x[i] * u[i] + yNew * v[i] + sample;
        y[i] = yNew;
    }
}

// The rotation of a sample that ends a smoothing period, with the energy update of the new states in
// the same pass: the same operations in the same order as a rotation followed by a separate update.
ZARN_BAND_KERNEL void RotateBandsAndSmooth(int n, float sample, float decay, const float* __restrict p,
                                           const float* __restrict q, const float* __restrict u,
                                           const float* __restrict v, const float* __restrict gain, float* __restrict x,
                                           float* __restrict y, float* __restrict energy)
{
    p = Aligned(p);
    q = Aligned(q);
    u = Aligned(u);
    v = Aligned(v);
    gain = Aligned(gain);
    x = Aligned(x);
    y = Aligned(y);
    energy = Aligned(energy);
    for (int i = 0; i < n; ++i) {
        const float yNew = y[i] * p[i] + x[i] * q[i];
        const float xNew = x[i] * u[i] + yNew * v[i] + sample;
        x[i] = xNew;
        y[i] = yNew;
        energy[i] = energy[i] * decay + (xNew * xNew + yNew * yNew) * gain[i];
    }
}

} // namespace

TSensorBank::TSensorBank(int bandCount)
    : FBlock(nullptr, FreeBlock), FBandCount(bandCount), FPaddedCount(PaddedCount(bandCount))
{
    constexpr int tables = 9;
    const std::size_t values = std::size_t(tables) * std::size_t(FPaddedCount);
    FBlock.reset(static_cast<float*>(std::aligned_alloc(VectorFloats * sizeof(float), values * sizeof(float))));
    if (!FBlock)
        throw std::bad_alloc();
    std::fill_n(FBlock.get(), values, 0.0f);
    float* table = FBlock.get();
    for (float** t : {&FX, &FY, &FEnergy, &FEnergyGain, &FP, &FQ, &FU, &FV, &FCentre}) {
        *t = table;
        table += FPaddedCount;
    }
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
    std::fill_n(FX, FPaddedCount, 0.0f);
    std::fill_n(FY, FPaddedCount, 0.0f);
    std::fill_n(FEnergy, FPaddedCount, 0.0f);
    FEnergyCountdown = FEnergyPeriod;
}

void TSensorBank::ProcessSample(float sample)
{
    if (--FEnergyCountdown != 0) {
        RotateBands(FPaddedCount, sample, FP, FQ, FU, FV, FX, FY);
        return;
    }
    FEnergyCountdown = FEnergyPeriod;
    RotateBandsAndSmooth(FPaddedCount, sample, FEnergyDecay, FP, FQ, FU, FV, FEnergyGain, FX, FY, FEnergy);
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
