#include "detector/AdvancedSensors.h"
#include "detector/BandKernel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// ln 2 / 12: one semitone on the natural-log scale.
constexpr double SemitoneLog = 0.057762265046662;
// 2 pi 440.
constexpr double TwoPiA4 = 2764.601535159024;
// Relative spacing of two neighbouring semitone bands.
constexpr float BandSpacing = 0.059463f;
// Decibels of energy per natural-log unit, 10 / ln 10.
constexpr double DecibelsPerNeper = 4.3428998;
constexpr float TuningWrap = 0.75f;

// Truncation toward zero that stays defined for values no int32 can hold (saturates; NaN gives 0).
std::int32_t TruncToInt32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

} // namespace

TAdvancedSensors::TAdvancedSensors(int sampleRate, int a4Band, int bandCount)
    : FBandCount(std::max(bandCount, MinBandCount)), FSampleRate(sampleRate), FA4Band(a4Band), FS1(FBandCount),
      FS2(FBandCount), FM11(FBandCount), FM12(FBandCount), FM21(FBandCount), FM22(FBandCount), FW1P(FBandCount),
      FW1Q(FBandCount), FW2P(FBandCount), FW2Q(FBandCount), FAccP(FBandCount), FAccQ(FBandCount), FExcessP(FBandCount),
      FExcessQ(FBandCount), FT0(FBandCount), FRising(FBandCount), FPeak2(FBandCount), FPeak1(FBandCount),
      FPeak(FBandCount), FReattack(FBandCount), FEnergy1(FBandCount), FEnergy2(FBandCount), FEnergy(FBandCount),
      FAmplitude(FBandCount), FWeighted(FBandCount), FLevel(FBandCount), FFlag(FBandCount), FGain(FBandCount),
      FGainSq(FBandCount), FCap(FBandCount), FBase(FBandCount)
{
    SetOvertoneWeights(1000, 750, 500, 250);
    SetLevelFloor(-1000.0f);
    FFrameMaximum = FFloorAmplitude;
    SetThreshold(0.2f);
    Derive();
    ClearState();
    ResetTuningTracker();
    FTuningCountdown = 0;
    // Levels, caps and estimates are written by every frame before they are read; start them clean.
    std::fill_n(FCap.Get(), FBandCount, 0.0f);
    std::fill_n(FBase.Get(), FBandCount, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Design

void TAdvancedSensors::Derive()
{
    const int rate = FSampleRate;
    FSubLength = std::max(rate / 4000, 2);
    // Rates below 100 Hz would make an empty frame; keep at least one sample per frame.
    FFrameLength = std::max(rate / 100, 1);

    const double subSeconds = double(FSubLength) / rate;
    const double frameSeconds = double(FFrameLength) / rate;
    const double a = 0.01 / (subSeconds + 0.01);
    const double b = 0.2 / (frameSeconds + 0.2);
    FDecayA = static_cast<float>(a);
    FDecayB = static_cast<float>(b);
    FTrackerNorm = static_cast<float>(1.0 / (1.0 - b));
    FOmegaA4 = TwoPiA4 / rate;
    FInputNorm = std::sqrt(1.0 - a) / 16383.0;
    FReattackBase = static_cast<float>(FFrameLength * 0.00013911664 * FFrameLength * FOmegaA4);

    std::fill_n(FGain.Get(), FBandCount, 1.0f);
    std::fill_n(FGainSq.Get(), FBandCount, 1.0f);

    const int rows = FSubLength - 1;
    FTP.Resize(rows);
    FTQ.Resize(rows);
    for (int k = 0; k < rows; ++k) {
        FTP[k].Resize(FBandCount);
        FTQ[k].Resize(FBandCount);
    }
    FPowP.Resize(rows);
    FPowQ.Resize(rows);

    Design();
    ComputePeakRatio();
}

void TAdvancedSensors::Design()
{
    const double w = FWidth;
    const double w2 = w * w;
    const double alpha = 2.0 * std::sqrt(w2 + 1.0033401916124) - (w2 + 1.0);
    const double beta = std::sqrt(alpha);
    const double gamma = alpha + w2;
    const double delta = gamma + 1.0;
    const double phi = std::sqrt((delta - 2.0 * beta) * (delta + 2.0 * beta));
    const double g1 = phi * FInputNorm / beta;
    const double g2 = g1 * beta / gamma;
    const double g3 = w * g1 / gamma;

    const int rows = FSubLength - 1;
    double* powP = FPowP.Get();
    double* powQ = FPowQ.Get();
    for (int i = 0; i < FBandCount; ++i) {
        const double omega = std::exp(((double(i) - FA4Band) + FTuning) * SemitoneLog) * FOmegaA4;
        FReattack[i] = static_cast<float>(omega) * FReattackBase;

        // Pole z = R e^{i theta}; its powers weight the samples of a sub-frame.
        const double radius = std::exp(-w * omega);
        const double theta = beta * omega;
        const double cr = radius * std::cos(theta);
        const double sr = radius * std::sin(theta);
        double re = cr, im = sr;
        double sumP = 1.0, sumQ = 0.0;
        for (int k = 0; k < rows; ++k) {
            powP[k] = re;
            powQ[k] = im;
            sumP += std::fabs(re);
            sumQ += std::fabs(im);
            const double nextRe = re * cr - im * sr;
            im = re * sr + im * cr;
            re = nextRe;
        }
        // re + i im is now z^(sub-frame length).

        // Scales that keep a sub-frame of 16-bit samples inside a 32-bit integrator.
        const double scaleP = 2147483647.0 / (32767.0 * sumP);
        const double scaleQ = 2147483647.0 / (32767.0 * sumQ);
        FT0[i] = TruncToInt32(scaleP);
        for (int k = 0; k < rows; ++k) {
            FTP[k][i] = TruncToInt32(powP[k] * scaleP);
            FTQ[k][i] = TruncToInt32(powQ[k] * scaleQ);
        }

        const double qn = im / beta;
        const double tau = w * qn;
        FM11[i] = static_cast<float>(re - tau);
        FM12[i] = static_cast<float>(-gamma * qn);
        FM21[i] = static_cast<float>(qn);
        FM22[i] = static_cast<float>(re + tau);

        FW1P[i] = static_cast<float>(g1 * sr / scaleP);
        FW1Q[i] = static_cast<float>(-g1 * (1.0 - cr) / scaleQ);
        FW2P[i] = static_cast<float>((g2 * (1.0 - cr) - g3 * sr) / scaleP);
        FW2Q[i] = static_cast<float>((g2 * sr + g3 * (1.0 - cr)) / scaleQ);
    }
}

void TAdvancedSensors::ComputePeakRatio()
{
    const float spacing = BandSpacing / FWidth;
    const float c0 = 1.0f / std::sqrt(spacing * spacing + 1.0f);
    const float c = c0 + (1.0f - c0) * FSelectivity;
    FPeakRatio = 2.0f * c * c;
}

// ---------------------------------------------------------------------------------------------
// Settings

void TAdvancedSensors::Reset()
{
    ClearState();
    ResetTuningTracker();
}

float TAdvancedSensors::GetLatency()
{
    return static_cast<float>(1000.0 * 0.01 + FFrameLength * 1000.0 / FSampleRate * 3.0);
}

float TAdvancedSensors::GetBandLatency(int band)
{
    return GetLatency() + (FBandCount - band - 1) * (1.11565f / FBandCount) / FWidth;
}

void TAdvancedSensors::SetSampleRate(int rate)
{
    FSampleRate = rate;
    Derive();
    Reset();
    FTuningCountdown = 0;
}

void TAdvancedSensors::SetAutoTune(bool on)
{
    if (on && !FAutoTune)
        ResetTuningTracker();
    FAutoTune = on;
}

void TAdvancedSensors::SetMonophonic(bool on)
{
    if (on) {
        std::fill_n(FEnergy1.Get(), FBandCount, 0.0f);
        std::fill_n(FEnergy2.Get(), FBandCount, 0.0f);
    }
    FMonophonic = on;
}

void TAdvancedSensors::SetOvertoneWeights(int fundamental, int octave, int twelfth, int doubleOctave)
{
    FFundamentalWeight = fundamental;
    FOctaveWeight = octave;
    FTwelfthWeight = twelfth;
    FDoubleOctaveWeight = doubleOctave;
    FOvertone = TOvertoneCoefs::FromWeights(fundamental, octave, twelfth, doubleOctave);
}

void TAdvancedSensors::SetBandWidth(float width)
{
    FWidth = width;
    ComputePeakRatio();
    Design();
}

void TAdvancedSensors::SetTuning(float semitones)
{
    FTuning = semitones;
    Design();
}

void TAdvancedSensors::SetBandWidthAndTuning(float width, float semitones)
{
    FWidth = width;
    ComputePeakRatio();
    FTuning = semitones;
    Design();
}

void TAdvancedSensors::SetPeakSelectivity(float selectivity)
{
    FSelectivity = selectivity;
    ComputePeakRatio();
}

void TAdvancedSensors::SetLevelFloor(float floor)
{
    FLevelFloor = floor;
    // Worked out in double and rounded once: in floats the quotient's rounding error grows through
    // the exponential to several units in the last place.
    FFloorEnergy = static_cast<float>(std::exp(floor / DecibelsPerNeper));
    FFloorAmplitude = std::sqrt(FFloorEnergy);
}

void TAdvancedSensors::SetThreshold(float threshold)
{
    FThreshold = threshold;
    FThresholdSq = threshold * threshold;
}

void TAdvancedSensors::SetBandGain(int band, float gain)
{
    FGain[band] = gain;
    FGainSq[band] = gain * gain;
}

void TAdvancedSensors::ClearState()
{
    FFrameCountdown = FFrameLength;
    FSubCountdown = FSubLength;
    const int n = FBandCount;
    for (TAutoArray<float>* a : {&FEnergy1, &FEnergy2, &FLevel, &FWeighted, &FAmplitude, &FEnergy, &FS1, &FS2})
        std::fill_n(a->Get(), n, 0.0f);
    std::fill_n(FAccP.Get(), n, 0u);
    std::fill_n(FAccQ.Get(), n, 0u);
    std::fill_n(FExcessP.Get(), n, 0);
    std::fill_n(FExcessQ.Get(), n, 0);
    FHasExcess = false;
    for (TAutoArray<bool>* a : {&FPeak2, &FPeak1, &FPeak, &FFlag})
        std::fill_n(a->Get(), n, false);
    // Rising is always written before it is read; cleared so that nothing undefined is ever seen.
    std::fill_n(FRising.Get(), n, false);
}

void TAdvancedSensors::ResetTuningTracker()
{
    FSumM = FTrackerNorm;
    FSumH = FSumL = FTrackerNorm * 0.5f * FPeakRatio;
}

// ---------------------------------------------------------------------------------------------
// Samples

void TAdvancedSensors::ProcessBuffer(const void* data, unsigned byteCount)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    const unsigned count = byteCount / 2;
    for (unsigned i = 0; i < count; ++i) {
        std::int16_t sample;
        std::memcpy(&sample, bytes + 2 * i, sizeof sample);
        Process(sample);
    }
}

// The per-sample kernels: plain loops over the bands that the compiler turns into vector code. The
// integrators are unsigned so that their arithmetic is always defined; with samples within
// +-SafeSample they never leave the signed 32-bit range.
namespace {

// One resonator over a whole sub-frame, fed with the sub-frame's integrated inputs p and q: the new
// state from the old, and the smoothed energy.
[[gnu::always_inline]] inline void StepResonator(float p, float q, float decay, float& s1, float& s2, float& energy,
                                                 float m11, float m12, float m21, float m22, float w1p, float w1q,
                                                 float w2p, float w2q)
{
    const float old1 = s1;
    const float old2 = s2;
    const float new1 = m11 * old1 + m12 * old2 + w1p * p + w1q * q;
    const float new2 = m21 * old1 + m22 * old2 + w2p * p + w2q * q;
    s1 = new1;
    s2 = new2;
    energy = decay * energy + new1 * new1 + new2 * new2;
}

ZARN_BAND_KERNEL void AccumulateBands(int n, std::uint32_t x, const std::int32_t* __restrict tp,
                                      const std::int32_t* __restrict tq, std::uint32_t* __restrict accP,
                                      std::uint32_t* __restrict accQ)
{
    for (int i = 0; i < n; ++i) {
        accP[i] += x * static_cast<std::uint32_t>(tp[i]);
        accQ[i] += x * static_cast<std::uint32_t>(tq[i]);
    }
}

// Many plain pointer parameters on purpose: GCC vectorises this loop with restrict parameters, but
// not when the same pointers come from a struct.
ZARN_BAND_KERNEL void EndSubFrameBands(int n, std::uint32_t x, float decay, std::uint32_t* __restrict accP,
                                       std::uint32_t* __restrict accQ, const std::int32_t* __restrict t0,
                                       float* __restrict s1, float* __restrict s2, float* __restrict energy,
                                       const float* __restrict m11, const float* __restrict m12,
                                       const float* __restrict m21, const float* __restrict m22,
                                       const float* __restrict w1p, const float* __restrict w1q,
                                       const float* __restrict w2p, const float* __restrict w2q)
{
    for (int i = 0; i < n; ++i) {
        const float p = static_cast<float>(static_cast<std::int32_t>(accP[i] + x * static_cast<std::uint32_t>(t0[i])));
        const float q = static_cast<float>(static_cast<std::int32_t>(accQ[i]));
        StepResonator(p, q, decay, s1[i], s2[i], energy[i], m11[i], m12[i], m21[i], m22[i], w1p[i], w1q[i], w2p[i],
                      w2q[i]);
        accP[i] = 0;
        accQ[i] = 0;
    }
}

} // namespace

// Adds the sample weighted by z^power to every band's integrators.
void TAdvancedSensors::Accumulate(int sample, int power)
{
    AccumulateBands(FBandCount, static_cast<std::uint32_t>(sample), FTP[power - 1].Get(), FTQ[power - 1].Get(),
                    FAccP.Get(), FAccQ.Get());
}

// Integrates sample - nearest safe value into the exact 64-bit remainders and returns the safe value.
int TAdvancedSensors::SetAsideExcess(int sample, int power)
{
    const int safe = std::clamp(sample, -SafeSample, SafeSample);
    const std::int64_t excess = std::int64_t(sample) - safe;
    for (int i = 0; i < FBandCount; ++i) {
        FExcessP[i] += excess * (power != 0 ? FTP[power - 1][i] : FT0[i]);
        if (power != 0)
            FExcessQ[i] += excess * FTQ[power - 1][i];
    }
    FHasExcess = true;
    return safe;
}

// The last sample of a sub-frame: advance every resonator by a whole sub-frame and smooth its energy.
void TAdvancedSensors::EndSubFrame(int sample)
{
    FSubCountdown = FSubLength;
    if (FHasExcess) [[unlikely]] {
        // The same step with the set-aside remainders added to the integrators' values.
        for (int i = 0; i < FBandCount; ++i) {
            const auto p32 = static_cast<std::int32_t>(
                FAccP[i] + static_cast<std::uint32_t>(sample) * static_cast<std::uint32_t>(FT0[i]));
            const auto q32 = static_cast<std::int32_t>(FAccQ[i]);
            const float p = static_cast<float>(p32 + FExcessP[i]);
            const float q = static_cast<float>(q32 + FExcessQ[i]);
            StepResonator(p, q, FDecayA, FS1[i], FS2[i], FEnergy[i], FM11[i], FM12[i], FM21[i], FM22[i], FW1P[i],
                          FW1Q[i], FW2P[i], FW2Q[i]);
            FAccP[i] = FAccQ[i] = 0;
            FExcessP[i] = FExcessQ[i] = 0;
        }
        FHasExcess = false;
        return;
    }
    EndSubFrameBands(FBandCount, static_cast<std::uint32_t>(sample), FDecayA, FAccP.Get(), FAccQ.Get(), FT0.Get(),
                     FS1.Get(), FS2.Get(), FEnergy.Get(), FM11.Get(), FM12.Get(), FM21.Get(), FM22.Get(), FW1P.Get(),
                     FW1Q.Get(), FW2P.Get(), FW2Q.Get());
}

// ---------------------------------------------------------------------------------------------
// Frames

void TAdvancedSensors::RunFrame()
{
    PeakTest();
    if (FAutoTune)
        TrackTuning();
    ComputeLevels();
    DecideNotes();
    if (FMonophonic)
        SelectMonophonic();
    if (FHandler)
        FHandler->OnFrame();
}

void TAdvancedSensors::PeakTest()
{
    const int n = FBandCount;
    const float* e = FEnergy.Get();
    bool* rising = FRising.Get();
    bool* peak = FPeak.Get();
    bool* peak1 = FPeak1.Get();
    bool* peak2 = FPeak2.Get();
    rising[1] = e[0] < e[1];
    for (int j = 1; j <= n - 2; ++j) {
        peak2[j] = peak1[j];
        peak1[j] = peak[j];
        rising[j + 1] = e[j] < e[j + 1];
        peak[j] = rising[j] && !rising[j + 1] && (e[j - 1] + e[j + 1] < FPeakRatio * e[j]);
    }
}

bool TAdvancedSensors::StepTuning(float tuning, float delta, float& next)
{
    if (delta < -0.01f) {
        next = tuning + 0.02f * delta;
        if (next < -TuningWrap)
            next += 1.0f;
        return true;
    }
    if (delta > 0.01f) {
        next = tuning + 0.02f * delta;
        if (next > TuningWrap)
            next -= 1.0f;
        return true;
    }
    next = tuning;
    return false;
}

// Moves the tuning towards the side of the peaks' neighbours that carries more energy.
void TAdvancedSensors::TrackTuning()
{
    const int n = FBandCount;
    const float* e = FEnergy.Get();
    const bool* peak = FPeak.Get();
    float sumL = 0, sumM = 0, sumH = 0;
    for (int j = 1; j <= n - 2; ++j) {
        if (!peak[j])
            continue;
        sumL += e[j - 1];
        sumM += e[j];
        sumH += e[j + 1];
    }
    if (sumM == 0)
        return;
    FSumL = FDecayB * FSumL + sumL;
    FSumM = FDecayB * FSumM + sumM;
    FSumH = FDecayB * FSumH + sumH;
    const float delta = std::sqrt(FSumH / FSumM) - std::sqrt(FSumL / FSumM);
    float next;
    if (StepTuning(FTuning, delta, next)) {
        FTuning = next;
        Design();
    }
    if (FTuningCountdown != 0)
        --FTuningCountdown;
}

void TAdvancedSensors::ComputeLevels()
{
    const int n = FBandCount;
    if (FHarmonicFilter) {
        SuppressOvertones(FOvertone, n, {FEnergy.Get(), FAmplitude.Get(), FLevel.Get(), FCap.Get(), FBase.Get()});
        return;
    }
    // Without the filter the levels are the energies; the amplitudes are still refreshed, because
    // the frame maximum and the relative threshold are taken from them.
    const float* e = FEnergy.Get();
    float* amp = FAmplitude.Get();
    float* lev = FLevel.Get();
    for (int j = 0; j < n; ++j) {
        lev[j] = e[j];
        amp[j] = std::sqrt(e[j]);
    }
}

void TAdvancedSensors::DecideNotes()
{
    const int n = FBandCount;
    const float* amp = FAmplitude.Get();
    float* lev = FLevel.Get();
    bool* peak = FPeak.Get();
    const bool* peak1 = FPeak1.Get();
    const bool* peak2 = FPeak2.Get();
    bool* flag = FFlag.Get();

    // Frame maximum and relative threshold.
    float d = 0;
    if (FBandGains) {
        float* weighted = FWeighted.Get();
        const float* gain = FGain.Get();
        for (int j = 0; j < n; ++j) {
            weighted[j] = amp[j] * gain[j];
            d = std::max(d, weighted[j]);
        }
    } else {
        for (int j = 0; j < n; ++j)
            d = std::max(d, amp[j]);
    }
    FFrameMaximum = d > FFloorAmplitude ? d : FFloorAmplitude;
    const float relative = FThresholdSq * (d * d);
    FRelThreshold = relative > FFloorEnergy ? relative : FFloorEnergy;

    // Band gains apply to the peaks and to the notes still sounding from the last frame.
    if (FBandGains) {
        const float* gainSq = FGainSq.Get();
        for (int j = 1; j <= n - 2; ++j)
            if (peak[j] || flag[j])
                lev[j] *= gainSq[j];
    }

    for (int j = 1; j <= n - 2; ++j)
        if (peak[j] && FRelThreshold > lev[j])
            peak[j] = false;

    // A note starts after three peak frames in a row and ends after three frames without a peak.
    for (int j = 1; j <= n - 2; ++j) {
        if (flag[j])
            flag[j] = peak2[j] || peak1[j] || peak[j];
        else
            flag[j] = peak2[j] && peak1[j] && peak[j];
    }
}

void TAdvancedSensors::SelectMonophonic()
{
    const int n = FBandCount;
    bool* flag = FFlag.Get();
    const float* e = FEnergy.Get();
    float* e1 = FEnergy1.Get();
    float* e2 = FEnergy2.Get();

    const bool* first = std::find(flag, flag + n, true);
    if (first != flag + n) {
        const int j = static_cast<int>(first - flag);
        // A dip in the last frame followed by a rise is a new attack: end the note here, and the
        // peak run starts it again.
        if (FReattackCheck && e2[j] > e1[j] && e[j] > e1[j]) {
            const float sigma = e2[j] + e[j];
            const float tau = 2.0f * e1[j];
            if ((sigma + tau) * FReattack[j] < sigma - tau)
                flag[j] = false;
        }
        std::fill(flag + j + 1, flag + n, false);
    }
    for (int j = 1; j <= n - 2; ++j) {
        e2[j] = e1[j];
        e1[j] = e[j];
    }
}
