/*
 * Correlates 16-bit samples with delayed copies of themselves and marks at most one band per
 * frame. The constructor has BuildPlan choose the correlators and lay out their memory, then calls
 * Reset. ProcessBuffer pushes samples through FeedBank, which resamples them per channel, and
 * FeedLevel, which sums pairs to go down an octave; RunCorrelators and FinishWindow leave smoothed
 * correlations in FCorr. At a frame's end FrameDecision reads these and marks FDetected, and
 * UpdateFlags turns the marks into note flags before the handler is called.
 */
#include "realtime/RealTimeCorr1.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>

INoteDetector::INoteDetector(int rate, int a4Band, int bandCount)
    : FBandCount(bandCount), FSampleRate(rate), FFrameLength(rate / 100), FA4Band(a4Band),
      FNoteFlags(new bool[bandCount > 0 ? bandCount : 1]()), FNoteLevels(new float[bandCount > 0 ? bandCount : 1]())
{
}

const int TRealTimeCorr1::Ratio[Channels] = {16382, 17356, 18388, 19482, 20640, 21867,
                                             23168, 24545, 26005, 27551, 29189, 30925};

namespace {

// An item of the correlator plan, used only while constructing.
struct TNoteItem {
    double Key;
    int Level;
    int Channel;
    int Lag;
};

} // namespace

TRealTimeCorr1::TRealTimeCorr1(int rate, int a4Band, int bandCount)
    : INoteDetector(rate > 0 ? rate : 44100, a4Band, bandCount > 0 ? bandCount : 1),
      FMeter(static_cast<unsigned>(FSampleRate), 1, 16, 0.06f, 0.8f)
{
    // Raises low rates until the bank runs at 44000 or more: 44100 keeps factor 1, 22050 takes 2
    // and 8000 takes 6.
    FUpsampling = 1;
    while (FSampleRate * FUpsampling < 44000)
        ++FUpsampling;
    FProcessingRate = FSampleRate * FUpsampling;
    FMeter.SetEnabled(true);

    BuildPlan();

    FAlpha = static_cast<float>(std::exp(-2 * std::numbers::pi * FSmoothing));
    // This W makes a constant input settle at M * M equal to Sxx, so that V goes to 0 and an
    // offset in the signal does not count as correlation.
    for (int i = 0; i < FCount; ++i)
        FCorr[i].W = std::sqrt((1.0f - FAlpha) / static_cast<float>(FCorr[i].Lag));

    const int n = FBandCount;
    FDecayLimit.reset(new float[n]);
    FDetected.reset(new bool[n]());
    FDetected1.reset(new bool[n]());
    FDetected2.reset(new bool[n]());
    FGain.reset(new std::atomic<float>[n]);
    FGain2.reset(new std::atomic<float>[n]);
    const double omega = 2 * std::numbers::pi * 440 / FSampleRate;
    for (int b = 0; b < n; ++b) {
        FDecayLimit[b] =
            static_cast<float>((FFrameLength * 0.01 * omega) * (omega * std::pow(2.0, (b - FA4Band) / 12.0)) + 0.1);
        FGain[b].store(1.0f);
        FGain2[b].store(1.0f);
    }
    FBeta = 0.8f / (static_cast<float>(FFrameLength) / static_cast<float>(FSampleRate) + 0.8f);
    FTuningOffset = 0;
    SetLevelFloor(-1000.0f);
    Reset();
}

TRealTimeCorr1::~TRealTimeCorr1() = default;

void TRealTimeCorr1::BuildPlan()
{
    const double f = FProcessingRate;
    auto keyOf = [&](double pitch) { return FA4Band + 12.0 * std::log2(pitch / 440.0); };
    std::map<double, TNoteItem> plan; // one item per key, in key order

    // Short lags on the full-rate stream.
    double cur = keyOf(f / MaxLag);
    int previousLag = MaxLag;
    for (int i = MaxLag - 1; i >= 1; --i) {
        if (keyOf(f / i) - cur > 1) {
            // At i = 30 the step up from lag 32 is 1.12 semitones, while lag 31 is 0.55 up, so lag
            // 31 is taken and the next step is measured from it.
            const int lag = (i + 1 == previousLag) ? i : i + 1;
            previousLag = lag;
            cur = keyOf(f / lag);
            if (lag != MaxLag)
                plan.emplace(cur, TNoteItem{cur, 0, 0, lag});
            if (cur >= FBandCount + 2)
                break;
        }
    }
    // Lag 32 on every channel and level, down to the first key at or below -1.
    bool done = false;
    // With the channels in the inner loop the key falls by about one semitone per step, and a new
    // level carries on below the last channel.
    for (int j = 0; j < Levels && !done; ++j) {
        for (int c = 0; c < Channels && !done; ++c) {
            const float fc = c == 0
                ? static_cast<float>(f)
                : static_cast<float>(f) * static_cast<float>(RatioUnit) / static_cast<float>(Ratio[c]);
            const double key = keyOf(static_cast<double>(fc) / (MaxLag * std::ldexp(1.0, j)));
            plan.emplace(key, TNoteItem{key, j, c, MaxLag});
            if (key <= -1)
                done = true;
        }
    }
    std::vector<TNoteItem> items;
    for (const auto& entry : plan)
        items.push_back(entry.second);
    // Trim both ends.
    while (items.size() > 1 && items[0].Key < -1 && items[1].Key < -1)
        items.erase(items.begin());
    // One item beyond each limit stays, because the peak search needs a neighbour on both sides.
    while (items.size() > 1 && items.back().Key > FBandCount + 2 && items[items.size() - 2].Key > FBandCount + 2)
        items.pop_back();

    FCount = static_cast<int>(items.size());
    FCorr.reset(new TCorrelator[FCount]());
    FKeys.reset(new float[FCount]);
    FR.reset(new float[FCount]());
    FWindows.reset(new TWindow[FCount]());
    FHighestLevel = 0;
    for (int i = 0; i < FCount; ++i) {
        FCorr[i].Lag = items[i].Lag;
        FCorr[i].Key = static_cast<float>(items[i].Key);
        FKeys[i] = FCorr[i].Key;
        FHighestLevel = std::max(FHighestLevel, items[i].Level);
    }
    // The correlator lists of the levels (in key order) and the histories.
    int next = 0;
    size_t ringTotal = 0;
    for (int c = 0; c < Channels; ++c) {
        FTopLevel[c] = -1;
        for (int j = 0; j < Levels; ++j) {
            TLevel& level = Level(c, j);
            level = TLevel{false, 0, next, 0, nullptr, 0, 0};
            int maxLag = 0;
            for (int i = 0; i < FCount; ++i)
                if (items[i].Channel == c && items[i].Level == j) {
                    FWindows[next++] = TWindow{0, 0, 0, items[i].Lag, items[i].Lag, i};
                    ++level.CorrCount;
                    maxLag = std::max(maxLag, items[i].Lag);
                }
            if (level.CorrCount > 0) {
                // The first listed correlator has the lowest key, that is the longest lag.
                level.HistoryLength = maxLag + 1;
                ringTotal += 2 * static_cast<size_t>(level.HistoryLength);
                FTopLevel[c] = j;
            }
        }
    }
    FRingMemory.reset(new int[ringTotal > 0 ? ringTotal : 1]());
    int* ring = FRingMemory.get();
    for (auto& level : FLevels)
        if (level.HistoryLength > 0) {
            level.Ring = ring;
            ring += 2 * level.HistoryLength;
        }
}

// The constructor's -1000 dB becomes 0 as a float, which leaves the gate open; -60 dB gives
// 0.000004.
void TRealTimeCorr1::SetLevelFloor(float dB)
{
    FLevelFloor.store(dB);
    FPowerThreshold.store(static_cast<float>(4 * std::exp(dB * 0.23026089622200767899)));
}

// Only a change from off to on reseeds the sums. Switching off keeps the last offset in force,
// since FrameDecision subtracts it in either case.
void TRealTimeCorr1::SetAutoTune(bool on)
{
    if (on && !FAutoTune.load())
        ResetTuningTracker();
    FAutoTune.store(on);
}

void TRealTimeCorr1::SetBandGain(int band, float gain)
{
    if (band < 0 || band >= FBandCount)
        return;
    FGain[band].store(gain);
    FGain2[band].store(gain * gain);
}

// Seeds the sums so that their quotient is the present offset. The denominator is what a long run
// of frames at power 1 would reach: 81 for 10 ms frames.
void TRealTimeCorr1::ResetTuningTracker()
{
    FTuneDen = 1.0f / (1.0f - FBeta);
    FTuneNum = FTuneDen * FTuningOffset;
}

void TRealTimeCorr1::Reset()
{
    ClearState();
    ResetTuningTracker();
}

// Keeps the plan, the settings and the tuning offset. With V cleared, a correlator's first window
// yields 0; a correlation needs two windows.
void TRealTimeCorr1::ClearState()
{
    FFrameCountdown = FFrameLength;
    FPrevious = 0;
    FLevel1 = FLevel2 = 0;
    FMeter.Reset();
    for (int i = 0; i < FCount; ++i) {
        TCorrelator& c = FCorr[i];
        c.Sxy = c.M = c.Sxx = c.V = c.R = 0;
        FWindows[i].SumXY = FWindows[i].SumX = FWindows[i].SumXX = 0;
        FWindows[i].Countdown = FWindows[i].Lag;
        FR[i] = 0;
    }
    for (auto& r : FResamplers)
        r = TResampler{0, 0};
    for (auto& level : FLevels) {
        level.Pair = false;
        level.Pending = 0;
        level.Pos = 0;
        if (level.Ring)
            std::memset(level.Ring, 0, sizeof(int) * 2 * level.HistoryLength);
    }
    for (int b = 0; b < FBandCount; ++b) {
        FNoteLevels[b] = 0;
        FNoteFlags[b] = false;
        FDetected[b] = FDetected1[b] = FDetected2[b] = false;
    }
}

float TRealTimeCorr1::GetBandLatency(int band)
{
    return 3.0f * static_cast<float>(FFrameLength) * 1000.0f / static_cast<float>(FSampleRate) +
        static_cast<float>(FBandCount - band - 1) * (1.11565f / static_cast<float>(FBandCount)) / 0.08f;
}

// Buffers need not match frames, as the countdown and the last sample carry over: with 441-sample
// frames and 300-sample buffers, the first frame ends 141 samples into the second buffer. An odd
// last byte is dropped.
void TRealTimeCorr1::ProcessBuffer(const void* data, unsigned byteCount)
{
    const unsigned char* in = static_cast<const unsigned char*>(data);
    unsigned count = byteCount / 2;
    while (count > 0) {
        // Up to the end of the frame: the meter takes the segment in one call, which leaves it where
        // sample-by-sample feeding would, since it is read only at the frame's end.
        const unsigned segment = std::min<unsigned>(count, static_cast<unsigned>(FFrameCountdown));
        FMeter.Process(in, segment * 2);
        for (unsigned s = 0; s < segment; ++s) {
            int16_t x;
            std::memcpy(&x, in + 2 * s, 2);
            for (int i = 1; i < FUpsampling; ++i)
                FeedBank(((x - FPrevious) * i + FPrevious * FUpsampling) / FUpsampling);
            FeedBank(x);
            FPrevious = x;
        }
        in += 2 * segment;
        count -= segment;
        FFrameCountdown -= static_cast<int>(segment);
        if (FFrameCountdown <= 0) {
            FrameDecision();
            UpdateFlags();
            if (FNoteHandler)
                FNoteHandler->OnFrame();
            FFrameCountdown = FFrameLength;
        }
    }
}

// Channel c averages Ratio[c] / RatioUnit values into one and splits a value that straddles the
// boundary: on channel 1 (17356) the second value gives 974 parts to the output and leaves 15408
// for the next. A value completes at most one output, as that rest is below RatioUnit.
void TRealTimeCorr1::FeedBank(int v)
{
    FeedLevel(0, 0, v);
    for (int c = 1; c < Channels; ++c) {
        if (FTopLevel[c] < 0)
            continue;
        TResampler& r = FResamplers[c];
        const int d = r.Phase + RatioUnit;
        if (d < Ratio[c]) {
            r.Phase = d;
            r.Accumulator += static_cast<int64_t>(v) * RatioUnit;
        } else {
            FeedLevel(c, 0,
                      static_cast<int>((r.Accumulator + static_cast<int64_t>(v) * (Ratio[c] - r.Phase)) / Ratio[c]));
            r.Phase = d - Ratio[c];
            r.Accumulator = static_cast<int64_t>(v) * (d - Ratio[c]);
        }
    }
}

// A level waits for a complete pair: 3 and then 5 reach level 1 as a single 8. The sum is not
// halved, which does not matter to the correlation, a ratio.
void TRealTimeCorr1::FeedLevel(int channel, int j, int v)
{
    // Levels above the channel's highest correlator level change no result and are not fed.
    const int top = FTopLevel[channel];
    for (; j <= top; ++j) {
        TLevel& level = Level(channel, j);
        if (j > 0) {
            if (!level.Pair) {
                level.Pending = v;
                level.Pair = true;
                return;
            }
            v += level.Pending;
            level.Pair = false;
        }
        if (level.Ring)
            RunCorrelators(level, v);
    }
}

// Storing each value twice lets a lag be read without wrapping: with 33 values and Pos at 32, lag
// 32 reads index 64.
void TRealTimeCorr1::RunCorrelators(TLevel& level, int v)
{
    const int h = level.HistoryLength;
    level.Pos = level.Pos == 0 ? h - 1 : level.Pos - 1;
    level.Ring[level.Pos] = v;
    level.Ring[level.Pos + h] = v;
    const int* history = level.Ring + level.Pos;
    const int64_t x = v;
    TWindow* w = FWindows.get() + level.FirstCorr;
    for (int n = 0; n < level.CorrCount; ++n) {
        const int64_t y = history[w[n].Lag];
        w[n].SumXY += x * y;
        w[n].SumX += x;
        w[n].SumXX += x * x;
        if (--w[n].Countdown == 0)
            FinishWindow(w[n]);
    }
}

// A window is as long as the lag, so the delayed signal in this window is the undelayed signal of
// the previous one. The old M and V thus serve as the delayed side's mean and variance, and have
// to be saved before they are overwritten.
void TRealTimeCorr1::FinishWindow(TWindow& w)
{
    TCorrelator& c = FCorr[w.Index];
    const float mOld = c.M;
    c.Sxy = static_cast<float>(w.SumXY) + FAlpha * c.Sxy;
    c.M = FAlpha * c.M + static_cast<float>(w.SumX) * c.W;
    c.Sxx = static_cast<float>(w.SumXX) + FAlpha * c.Sxx;
    w.SumXY = w.SumX = w.SumXX = 0;
    const float vOld = c.V;
    c.V = c.Sxx - c.M * c.M;
    const float e = c.V * vOld;
    float r = 0;
    if (e > 0) {
        const float cov = c.Sxy - c.M * mOld;
        // Squaring would hide the sign, so a negative covariance counts as 0; the second test
        // drops quotients of 2 or more.
        if (cov > 0 && 2 * e > cov * cov)
            r = cov * cov / e;
    }
    c.R = r;
    w.Countdown = w.Lag;
}

// Starts at the highest run of three zeros and goes down in key to the first strong peak.
// Correlations 0.1, 0.9, 0.2, 0, 0, 0 at keys 0 to 5 give key 1.03 with height 0.90. Without such
// a run, or with fewer than three items, nothing is found.
bool TRealTimeCorr1::FindPeak(const float* keys, const float* r, int n, float& key)
{
    int start = -1;
    for (int i = n - 2; i > 0; --i)
        if (r[i - 1] == 0 && r[i] == 0 && r[i + 1] == 0) {
            start = i - 1;
            break;
        }
    if (start < 0)
        return false;
    for (int i = start; i >= 1; --i) {
        // One side may be level but not both, so the parabola through the three points opens
        // downwards and the division below is not by zero.
        const bool peak = (r[i - 1] < r[i] && r[i] >= r[i + 1]) || (r[i - 1] <= r[i] && r[i] > r[i + 1]);
        if (!peak)
            continue;
        const float x0 = keys[i - 1], x1 = keys[i], x2 = keys[i + 1];
        const float y0 = r[i - 1], y1 = r[i], y2 = r[i + 1];
        const float a0 = y0 / ((x1 - x0) * (x2 - x0));
        const float a1 = -y1 / ((x2 - x1) * (x1 - x0));
        const float a2 = y2 / ((x2 - x0) * (x2 - x1));
        const float xs = ((x1 + x2) * a0 + (x2 + x0) * a1 + (x0 + x1) * a2) / (2 * (a0 + a1 + a2));
        const float ys = a0 * (xs - x1) * (xs - x2) + a1 * (xs - x2) * (xs - x0) + a2 * (xs - x0) * (xs - x1);
        if (ys > 0.75f) {
            key = xs;
            return true;
        }
        // A middling peak ends the search, so no lower key is taken in its place; a peak up to 0.4
        // is passed over.
        if (ys > 0.4f)
            return false;
    }
    return false;
}

void TRealTimeCorr1::FrameDecision()
{
    for (int i = 0; i < FCount; ++i)
        FR[i] = FCorr[i].R;
    float key = 0;
    bool detected = FindPeak(FKeys.get(), FR.get(), FCount, key);
    for (int b = 0; b < FBandCount; ++b)
        FDetected[b] = false;
    int band = -1;
    if (detected) {
        FDetectedKey = key;
        // The offset shifts the rounding: key 45.6 falls in band 46 with offset 0 and in band 45
        // with 0.2.
        band = static_cast<int>(std::floor(key - FTuningOffset + 0.5f));
        if (band < 0 || band >= FBandCount)
            detected = false;
    }
    const float P = FMeter.GetPower(0) * FMeter.GetPowerFactor() / (16383.0f * 16383.0f);
    if (detected) {
        const float level =
            FBandGainsOn.load(std::memory_order_relaxed) ? FGain2[band].load(std::memory_order_relaxed) * P : P;
        FNoteLevels[band] = level;
        if (level < FPowerThreshold.load(std::memory_order_relaxed))
            detected = false;
    }
    if (detected) {
        if (FAutoTune.load(std::memory_order_relaxed)) {
            FTuneNum = FBeta * FTuneNum + (key - static_cast<float>(band)) * P;
            FTuneDen = FBeta * FTuneDen + P;
            if (FTuneDen > 1e-25f) {
                // Keeps the offset within 0.75 either way by whole semitones: 0.8 becomes -0.2.
                // The test on FTuneDen also keeps these loops from running without end.
                while (3 * FTuneDen < 4 * FTuneNum)
                    FTuneNum -= FTuneDen;
                while (4 * FTuneNum < -3 * FTuneDen)
                    FTuneNum += FTuneDen;
                FTuningOffset = FTuneNum / FTuneDen;
            }
        }
        // FLevel2 is the power two frames back. With a limit of 0.117, a fall from 1 to 0.85
        // refuses the band and a fall to 0.9 does not.
        if (FDecayCheck.load(std::memory_order_relaxed) && P < FLevel2 && FLevel2 * FDecayLimit[band] < FLevel2 - P)
            detected = false;
    }
    FLevel2 = FLevel1;
    FLevel1 = P;
    if (detected)
        FDetected[band] = true;
}

// A flag rises with the first detection. After a detection in frame 1 and none later, it holds
// through frames 2 and 3 and falls in frame 4.
void TRealTimeCorr1::UpdateFlags()
{
    for (int b = 0; b < FBandCount; ++b) {
        if (!FNoteFlags[b]) {
            if (FDetected[b])
                FNoteFlags[b] = true;
        } else if (!FDetected[b] && !FDetected1[b] && !FDetected2[b]) {
            FNoteFlags[b] = false;
        }
        FDetected2[b] = FDetected1[b];
        FDetected1[b] = FDetected[b];
    }
}
