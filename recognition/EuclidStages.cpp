#include "recognition/EuclidStages.h"

#include "foundation/AlgData.h"
#include "model/Notes.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace euclid {

double BandFrequency(int band)
{
    return 32.7 * std::pow(2.0, (band + 98) / 12.0);
}

std::int16_t EnergyLevel(double energy)
{
    return std::int16_t(std::trunc(500.0 * std::log(energy + 0.00001)));
}

TParameters MakeParameters(int s, int h, int v)
{
    TParameters p;
    p.gapBack = 0.031;
    p.gapForward = v <= 50 ? 0.031 : 0.031 + (v - 50) * 0.0007;
    p.floorDb = int(std::trunc((-20 - s * 2.0 / 3.0) * 115.129));
    p.relFloor = int(std::trunc((-6 - s * 2.0 / 3.0) * 115.129));
    p.onsetSearch = 0.12;
    p.reattackThreshold = v * 10.0;
    p.supportMin = 0.2 - (s - 50) * 0.004;
    p.overtoneMax = 1.05 - h * 0.01;
    p.splitTime = 0.031;
    return p;
}

void MakeEqualizerOffsets(const halgdat& settings, std::int16_t offsets[Bands])
{
    int weights[BandCount];
    settings.GetEqualizerWeights(weights);
    for (int p = 0; p < Bands; ++p)
        offsets[p] = p < BandCount ? std::int16_t(std::trunc(1000.0 * std::log(weights[p] * 0.001 + 0.00001))) : 0;
}

void BuildPeakMatrix(const TGrid& levels, const std::vector<std::int16_t>& totals, int floor, int relFloor,
                     TGrid& peaks)
{
    const int n = levels.FrameCount();
    peaks.Reset(n, Empty);
    for (int b = FirstPeakBand; b <= LastPeakBand; ++b) {
        const std::int16_t* below = levels.Band(b - 1);
        const std::int16_t* here = levels.Band(b);
        const std::int16_t* above = levels.Band(b + 1);
        std::int16_t* out = peaks.Band(b);
        for (int i = 1; i + 1 < n; ++i) {
            const int l = here[i];
            // A band without any energy is no peak, even where the whole selection is silent and its
            // floors lie below the lowest level.
            if (l > LowestLevel && l >= below[i] && l >= above[i] && l >= floor &&
                l >= totals[std::size_t(i)] + relFloor)
                out[i] = std::int16_t(l);
        }
    }
}

void BuildOnsetMatrix(const TGrid& levels, TGrid& onsets)
{
    const int n = levels.FrameCount();
    TGrid d(n, 0);
    for (int b = 0; b < Bands; ++b) {
        const std::int16_t* l = levels.Band(b);
        std::int16_t* out = d.Band(b);
        for (int i = 1; i < n; ++i)
            out[i] = std::int16_t((3 * (l[i] - l[i - 1])) / 5); // trunc(d * 0.6) for every 16-bit difference
    }
    onsets = d;
    for (int b = FirstPeakBand; b <= LastPeakBand; ++b) {
        const std::int16_t* below = d.Band(b - 1);
        const std::int16_t* here = d.Band(b);
        const std::int16_t* above = d.Band(b + 1);
        std::int16_t* out = onsets.Band(b);
        // A rising cell takes in its rising neighbours; written without branches (adding 0 where
        // nothing is taken) so that the loop is vectorised.
        for (int i = 0; i < n; ++i) {
            const int rising = here[i] > 0;
            const int fromBelow = below[i] * (rising & (below[i] > 0));
            const int fromAbove = above[i] * (rising & (above[i] > 0));
            out[i] = std::int16_t(std::int16_t(out[i] + fromBelow) + fromAbove);
        }
    }
}

int BackFrames(const TParameters& parameters)
{
    return int(std::trunc(std::trunc(parameters.gapBack * 22050) / FrameStep));
}

int ForwardFrames(const TParameters& parameters)
{
    return int(std::trunc(std::trunc(parameters.gapForward * 22050) / FrameStep));
}

void BridgeAndPrune(TGrid& peaks, const TGrid& levels, int back, int fwd, bool bridging)
{
    const int n = peaks.FrameCount();
    for (int b = FirstPeakBand; b <= LastPeakBand; ++b) {
        std::int16_t* p = peaks.Band(b);
        const std::int16_t* l = levels.Band(b);
        for (int i = 0; i + 1 < n; ++i) {
            if (p[i] == Empty || p[i + 1] != Empty)
                continue; // not the end of a run
            if (bridging) {
                const int limit = std::min(i + fwd + 1, n);
                int k = i + 1;
                while (k < limit && p[k] == Empty)
                    ++k;
                if (k < limit) {
                    for (int j = i + 1; j < k; ++j)
                        p[j] = l[j];
                    continue;
                }
            }
            const int lowest = std::max(i - back, 0);
            for (int k = i - 1; k >= lowest; --k) {
                if (p[k] == Empty) {
                    for (int j = k + 1; j <= i; ++j)
                        p[j] = Empty;
                    break;
                }
            }
        }
    }
}

void SearchOnsetsBack(TGrid& peaks, const TGrid& levels, const TGrid& onsets, double onsetSearch)
{
    const int n = peaks.FrameCount();
    const double numerator = std::trunc(onsetSearch * 22050);
    for (int b = 0; b < Bands; ++b) {
        std::int16_t* p = peaks.Band(b);
        const std::int16_t* l = levels.Band(b);
        const std::int16_t* o = onsets.Band(b);
        const int w = int(std::trunc(numerator / (BandFrequency(b) * 0.03125)));
        for (int i = 0; i + 1 < n; ++i) {
            if (p[i] != Empty || p[i + 1] == Empty)
                continue; // not the beginning of a run
            const double x = i - w / FrameStep;
            const int c = x > 0 ? int(std::trunc(x)) : 0;
            int best = o[i + 1];
            int k = i + 1;
            for (int j = i; j >= c; --j) {
                if (o[j] > best) {
                    best = o[j];
                    k = j;
                }
            }
            for (int j = k; j <= i; ++j)
                p[j] = l[j];
        }
    }
}

void SplitReattacks(TGrid& peaks, const TGrid& onsets, double threshold)
{
    // Read literally, every run beginning scans the rest of the band. The scans only look at frames
    // after their start, and a frame k is tested on its own peak cell (which no scan changes before
    // it is tested) and empties frame k - 1; so the scan from the band's first run beginning already
    // makes every change, and the later scans find everything done.
    const int n = peaks.FrameCount();
    for (int b = 0; b < Bands; ++b) {
        std::int16_t* p = peaks.Band(b);
        const std::int16_t* o = onsets.Band(b);
        int first = 0;
        while (first + 1 < n && !(p[first] == Empty && p[first + 1] != Empty))
            ++first;
        if (first + 1 >= n)
            continue;
        for (int k = first + 2; k < n; ++k)
            if (p[k] != Empty && o[k] > threshold)
                p[k - 1] = Empty;
    }
}

void RunsToPeaks(const TGrid& peaks, TPeaks& out)
{
    struct TRun {
        int end;
        int band;
        int start;
        int level;
    };
    std::vector<TRun> runs;
    const int n = peaks.FrameCount();
    for (int b = FirstPeakBand; b <= LastPeakBand; ++b) {
        const std::int16_t* p = peaks.Band(b);
        int start = -1; // first frame of the current run when an empty frame lies before it
        int level = Empty;
        for (int i = 0; i + 1 < n; ++i) {
            if (p[i] == Empty)
                continue;
            if (i > 0 && p[i - 1] == Empty) {
                start = i;
                level = p[i];
            } else if (start >= 0) {
                level = std::max<int>(level, p[i]);
            }
            if (p[i + 1] == Empty) {
                if (start >= 0)
                    runs.push_back({i, b, start, level});
                start = -1;
            }
        }
    }
    // The method inserts frame by frame, bands ascending within a frame.
    std::stable_sort(runs.begin(), runs.end(), [](const TRun& a, const TRun& b) { return a.end < b.end; });
    out.Clear();
    for (const TRun& run : runs) {
        TPeak peak;
        peak.begin = std::int32_t(std::trunc(run.start * FrameStep));
        peak.end = std::int32_t(std::trunc((run.end + 1) * FrameStep));
        peak.band = run.band;
        peak.level = run.level;
        out.Insert(peak);
    }
}

namespace {

// The overtone weight of a peak `interval` semitones above a louder one, 0 for other intervals.
double OvertoneWeight(int interval)
{
    switch (interval) {
    case 12:
        return 1.0;
    case 19:
        return 0.7;
    case 24:
        return 0.5;
    case 28:
        return 0.31;
    default:
        return 0;
    }
}

// One contribution to a peak's scores, with the key of the peak that makes it.
struct TTerm {
    std::int32_t Begin;
    std::uint64_t Serial;
    double Support;
    double Overtone;
};

} // namespace

void FilterHarmonics(TPeaks& peaks, double supportMin, double overtoneMax)
{
    // Only peaks 19 or 24 bands above (support) or 12, 19, 24 or 28 bands below (overtones) count,
    // so each peak looks into those six bands alone. The runs of one band never overlap, so a band's
    // peaks in begin order also end in order, and the overlapping ones are found by a binary search.
    // The terms are then added in the order of the overlapping peaks (begin, then insertion), as a
    // search over all overlapping peaks would add them.
    std::vector<std::vector<TPeaks::TRecord*>> byBand(Bands);
    for (auto& [key, record] : peaks)
        if (record.Peak.band >= 0 && record.Peak.band < Bands)
            byBand[std::size_t(record.Peak.band)].push_back(&record);

    constexpr int Offsets[] = {19, 24, -12, -19, -24, -28};
    std::vector<TTerm> terms;
    for (auto& [key, record] : peaks) {
        TPeak& p = record.Peak;
        const double len = p.end - p.begin;
        terms.clear();
        for (int offset : Offsets) {
            const int band = p.band + offset;
            if (band < 0 || band >= Bands)
                continue;
            const auto& list = byBand[std::size_t(band)];
            auto it =
                std::upper_bound(list.begin(), list.end(), p.begin,
                                 [](std::int32_t value, const TPeaks::TRecord* r) { return value < r->Peak.end; });
            for (; it != list.end() && (*it)->Peak.begin < p.end; ++it) {
                const TPeak& q = (*it)->Peak;
                const double ov = std::min(p.end, q.end) - std::max(p.begin, q.begin);
                if (offset > 0)
                    terms.push_back({q.begin, (*it)->Serial, ov / len, 0});
                else if (q.level > p.level)
                    terms.push_back({q.begin, (*it)->Serial, 0, ov * OvertoneWeight(-offset) / len});
            }
        }
        std::sort(terms.begin(), terms.end(), [](const TTerm& a, const TTerm& b) {
            return a.Begin < b.Begin || (a.Begin == b.Begin && a.Serial < b.Serial);
        });
        for (const TTerm& term : terms) {
            if (term.Support != 0)
                p.support += term.Support;
            if (term.Overtone != 0)
                p.overtone += term.Overtone;
        }
    }
    for (auto it = peaks.begin(); it != peaks.end();) {
        const TPeak& p = it->second.Peak;
        if (p.support < supportMin || p.overtone > overtoneMax)
            it = peaks.Erase(it);
        else
            ++it;
    }
}

void SetNoteLevels(TPeaks& peaks, const std::int16_t offsets[Bands], int velocityRange)
{
    const std::int32_t m = peaks.MaxLevel();
    const double factor = std::exp(velocityRange * 0.125);
    for (auto& [key, record] : peaks) {
        TPeak& p = record.Peak;
        p.noteLevel = std::int32_t(std::trunc((p.level - m + offsets[p.band - 1]) * factor));
    }
}

void TrimTails(TPeaks& peaks, double splitTime)
{
    // Among the peaks overlapping P, those beginning after P's begin are exactly the peaks beginning
    // inside (P.begin, P.end). Visited in begin order, each one closer than split to P's end (as
    // trimmed so far) moves that end before itself; the last, latest one decides. Trimming changes
    // no begin, so the begins of the stage's start serve every peak.
    const std::int32_t split = std::int32_t(std::trunc(splitTime * 22050));
    std::vector<std::int32_t> begins;
    std::vector<TPeaks::iterator> order;
    begins.reserve(peaks.size());
    order.reserve(peaks.size());
    for (auto it = peaks.begin(); it != peaks.end(); ++it) {
        begins.push_back(it->second.Peak.begin);
        order.push_back(it);
    }
    for (TPeaks::iterator it : order) {
        TPeak p = it->second.Peak;
        auto latest = std::lower_bound(begins.begin(), begins.end(), p.end); // first begin >= end
        if (latest == begins.begin())
            continue;
        const std::int32_t b = *(latest - 1);
        if (b <= p.begin || p.end - b >= split)
            continue;
        p.end = b - 1;
        peaks.Replace(it, p);
    }
}

void DropShortPeaks(TPeaks& peaks, int minDurationMs)
{
    const std::int32_t minimum = minDurationMs * 22050 / 1000;
    for (auto it = peaks.begin(); it != peaks.end();) {
        const TPeak& p = it->second.Peak;
        if (p.end - p.begin < minimum)
            it = peaks.Erase(it);
        else
            ++it;
    }
}

void AssignVoices(TPeaks& peaks)
{
    std::vector<TPeak> copies;
    copies.reserve(peaks.size());
    for (const auto& [key, record] : peaks)
        copies.push_back(record.Peak);
    peaks.Clear();
    std::stable_sort(copies.begin(), copies.end(),
                     [](const TPeak& a, const TPeak& b) { return a.noteLevel > b.noteLevel; });
    std::vector<const TPeaks::TRecord*> found;
    constexpr int MaxVoice = 167;
    for (TPeak& copy : copies) {
        peaks.Collect(found, copy.begin, copy.end, false);
        bool used[MaxVoice + 2] = {};
        for (const TPeaks::TRecord* other : found)
            if (other->Peak.voice >= 1 && other->Peak.voice <= MaxVoice)
                used[other->Peak.voice] = true;
        int voice = 1;
        while (voice < MaxVoice && used[voice])
            ++voice;
        copy.voice = voice;
        peaks.Insert(copy);
    }
}

void MakeNotes(const TPeaks& peaks, const halgdat& settings, TNotes& notes)
{
    const int minVelocity = settings.NotesMinVelocity.GetValue();
    const int polyphony = settings.NotesPeakPolyphony.GetValue();
    const bool singleTrack = settings.NotesSingleTrack.GetValue() == 1;
    const int patch = settings.NotesMusicPatch.GetValue();
    for (const auto& [key, record] : peaks) {
        const TPeak& p = record.Peak;
        const int velocity = LevelToVelocity(p.noteLevel);
        if (velocity > minVelocity && p.voice <= polyphony)
            notes.AddNote(std::uint32_t(p.begin), std::uint32_t(p.end), std::uint8_t(p.band - 1), p.noteLevel,
                          std::uint8_t(patch), std::uint8_t(singleTrack ? 1 : p.voice), 1);
    }
}

} // namespace euclid
