/*
 * Finds drum hits in the selection and writes them as short notes. Run derives the thresholds from
 * the settings, then ComputeSpectra turns each frame into logarithmic band levels, and DetectHits
 * looks for frames where many bands jump up at once. Each hit is put into one of three classes by
 * the centre of its spectrum, close hits are merged, and MakeNotes writes the rest. The order is
 * fixed: Velocity and DetectHits rely on the levels, totals and loudest total that ComputeSpectra
 * leaves behind.
 */
#include "recognition/DrumRecognizer.h"

#include "audio/Hwav.h"
#include "foundation/Msgs.h"
#include "model/Notes.h"
#include "model/SpectralMatrix.h"
#include "platform/Fft.h"
#include "recognition/DetectorHolders.h"
#include "recognition/NoteFrequencies.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace drums {

// The pieces meet without a jump: band 72 gives 72 by both formulas around it, and band 84 gives
// 96 by both.
int BandWeight(int band)
{
    if (band < 12)
        return 0;
    if (band <= 72)
        return band;
    if (band <= 84)
        return 2 * band - 72;
    return band + 12;
}

// Scores each unbroken run of active bands by its length, a capped length and the weights of its
// two ends, so wide runs count far more than scattered bands. Bands 20 to 22 give 3 * 3 * (20 +
// 22) = 378. A run reaching the top band has its cap raised from 3 to 4.
int HitScore(const bool active[Bands])
{
    int score = 0;
    for (int a = 0; a < Bands;) {
        if (!active[a]) {
            ++a;
            continue;
        }
        int b = a;
        while (b + 1 < Bands && active[b + 1])
            ++b;
        const int len = b - a + 1;
        if (b + 1 < Bands)
            score += len * std::min(len, 3) * (BandWeight(a) + BandWeight(b));
        else
            score += len * std::min(len, 4) * (BandWeight(a) + BandWeight(Bands - 1));
        a = b + 1;
    }
    return score;
}

// Needs the hits in rising time. The distance is measured from the best hit so far, so when a
// stronger one takes over, the span moves on with it. On equal scores the earlier hit stays.
TDrumHitMap MergeHits(const TDrumHitMap& hits)
{
    TDrumHitMap merged;
    const TDrumInfo* best = nullptr;
    for (const auto& [time, hit] : hits) {
        if (best && time - best->Time < MergeDistance) {
            if (hit.Score > best->Score)
                best = &hit;
            continue;
        }
        if (best)
            merged.emplace(best->Time, *best);
        best = &hit;
    }
    if (best)
        merged.emplace(best->Time, *best);
    return merged;
}

double SpectralCentroid(const std::vector<int>& samples)
{
    constexpr double Pi = 3.14159265358979323846;
    thread_local std::vector<double> a;
    // Samples go into the real parts under a Hann window and the imaginary parts are zero.
    // Assigning also wipes the previous transform from the reused buffer.
    a.assign(2 * std::size_t(WindowLength), 0.0);
    for (int n = 0; n < WindowLength; ++n)
        a[2 * std::size_t(n)] =
            samples[std::size_t(n)] * 0.5 * (1 - std::cos(2 * Pi * n / (WindowLength - 1))) / WindowLength;
    cdft_c(2 * WindowLength, 1, a.data());
    double weighted = 0, total = 0;
    for (int k = 0; k < WindowLength / 2; ++k) {
        const double p =
            a[2 * std::size_t(k)] * a[2 * std::size_t(k)] + a[2 * std::size_t(k) + 1] * a[2 * std::size_t(k) + 1];
        weighted += k * p;
        total += p;
    }
    if (!(total > 0))
        return 0; // no energy: no direction to measure
    // Turns the mean bin number into hertz; bins lie 22050 / WindowLength apart.
    return weighted / total * 22050 / WindowLength;
}

} // namespace drums

using namespace drums;

void TDrumRecognizer::ComputeSpectra()
{
    TSensorsHolder bank(22050, 45, Bands);
    // Cents become semitones: 50 cents give 0.5.
    bank->SetTuning(float(RecognitionTuningCents(Settings, Features) * 0.01));
    Levels.assign(std::size_t(Frames) * Bands, 0);
    Totals.assign(std::size_t(Frames), 0);
    std::vector<int> samples;
    for (int c = 0; c < Frames; ++c) {
        FeedSensorsFrame(*Source, *bank.Get(), FrameStep, c, samples);
        const float* e = bank->GetEnergies();
        std::int16_t* row = Levels.data() + std::size_t(c) * Bands;
        HSpectralBar& out = Matrix->Bars[std::size_t(c)];
        double sum = 0;
        for (int j = 0; j < Bands; ++j) {
            const double weighted = e[j] * Weights[j];
            // The small constant keeps the logarithm finite: a band with no energy reads -5756.
            // The weighted level serves hit detection, while the matrix below takes the unweighted
            // one.
            row[j] = std::int16_t(std::trunc(std::log(weighted + 0.00001) * 500));
            if (j < BandCount)
                out[std::size_t(j)] = std::int16_t(std::trunc(std::log(e[j] + 0.00001) * 500));
            sum += weighted;
        }
        Totals[std::size_t(c)] = int(std::trunc(std::log(sum + 0.00001) * 500));
        SetProgress(float(3.0 * c / (4.0 * Frames)));
    }
    // Needs at least one frame, which Run has made sure of.
    LoudestTotal = std::int16_t(*std::max_element(Totals.begin(), Totals.end()));
}

// The loudest level gives 127. With a scale of 1, a level 693 lower gives (-20790 - 346) / 693 +
// 127 = 97, as integer division drops the fraction.
int TDrumRecognizer::Velocity(std::int16_t level) const
{
    const int v = (int(std::trunc((level - LoudestTotal) * VelocityScale)) * 30 - 346) / 693 + 127;
    return std::clamp(v, 0, 127);
}

void TDrumRecognizer::DetectHits()
{
    std::vector<int> window;
    const int maxAhead = int(std::trunc(NoteLength / FrameStep));
    for (int i = 2; i < Frames; ++i) {
        const std::int16_t* row = Levels.data() + std::size_t(i) * Bands;
        const std::int16_t* previous = row - Bands;
        bool active[Bands];
        // A band is active when it is not too far below the loudest frame, stands out within its
        // own frame and has risen enough since the previous one.
        for (int j = 0; j < Bands; ++j)
            active[j] = LoudestTotal - row[j] < 8000 && Totals[std::size_t(i)] - row[j] < TotalMargin &&
                row[j] - previous[j] > RiseThreshold;
        const int score = HitScore(active);
        if (score <= ScoreThreshold)
            continue;
        TDrumInfo hit;
        hit.Time = int(std::trunc(i * FrameStep));
        hit.Score = score;
        // The hit time counts from the start of the selection, so that start is added back. The
        // window opens 380 samples ahead of the hit.
        Source->GetSamples(window, Source->GetSelStart() + hit.Time - 380, WindowLength);
        hit.Centroid = SpectralCentroid(window);
        hit.Class = hit.Centroid < LowMargin ? 0 : hit.Centroid >= HighMargin ? 2 : 1;
        const int m = std::min(Frames - i, maxAhead);
        int level = Totals[std::size_t(i)];
        // The level is the highest total within the note's length, as a hit may still be swelling
        // at its first frame. The second condition is needed because i + m can equal Frames.
        for (int k = i; k <= i + m && k < Frames; ++k)
            level = std::max(level, Totals[std::size_t(k)]);
        hit.Level = std::int16_t(level);
        if (Velocity(hit.Level) < MinVelocity)
            continue;
        Hits.emplace(hit.Time, hit);
    }
}

void TDrumRecognizer::MakeNotes()
{
    const bool diffInstruments = Settings.PitchDrumsDiffInstruments.GetValue() != 0;
    const bool diffVelocity = Settings.PitchDrumsDiffVelocity.GetValue() != 0;
    for (const auto& [time, hit] : Merged) {
        // Without separate instruments every hit uses the settings of the middle class.
        const int kind = diffInstruments ? hit.Class : 1;
        if (!Detect[kind])
            continue;
        const int velocity = diffVelocity ? Velocity(hit.Level) + Boosts[kind] : 120;
        if (velocity < MinVelocity)
            continue;
        // The level is Velocity's formula turned round at a scale of 1: velocity 127 gives 0 and
        // 97 gives -693.
        Notes->AddNote(std::uint32_t(time), std::uint32_t(time + NoteLength), std::uint8_t(Instruments[kind]),
                       (velocity * 693 - 88026) / 30, 1, 1, 10);
    }
}

void TDrumRecognizer::Run()
{
    const int sensitivity = Settings.PitchDrumsSensitivity.GetValue();
    VelocityScale = std::exp(Settings.NotesVelocityRange.GetValue() * 0.125);
    MinVelocity = Settings.NotesMinVelocity.GetValue();
    // Higher sensitivity lowers both thresholds: at 50 a band must rise by more than 200 and the
    // score must pass 8000. From 90 on, any rise will do.
    RiseThreshold = std::max(450 - 5 * sensitivity, 0);
    ScoreThreshold = 13000 - 100 * sensitivity;
    const TPitchedDrumItem* items[3] = {&Settings.DrumsLow, &Settings.DrumsMedium, &Settings.DrumsHigh};
    for (int k = 0; k < 3; ++k) {
        Boosts[k] = items[k]->Boost.GetValue();
        Detect[k] = items[k]->Detect.GetValue() != 0;
        Instruments[k] = items[k]->Instrument.GetValue() + 11;
    }
    LowMargin = NoteFrequencies[Settings.PitchDrumsLowMarginKey.GetValue()];
    HighMargin = NoteFrequencies[Settings.PitchDrumsHighMarginKey.GetValue()];
    // Bands beyond the equalizer's range reuse its last coefficient. A coefficient of 1000 leaves
    // the energy unchanged.
    for (int j = 0; j < Bands; ++j)
        Weights[j] = Settings.Equalizer.PitchCoefficients[std::min(j, BandCount - 1)] * 0.001;

    // Rounds to the nearest whole frame, so a selection shorter than half a frame is refused.
    Frames = int(std::trunc(SelectionLength(*Source) / FrameStep + 0.5));
    if (Frames < 1)
        throw std::runtime_error(TranslateText("Selected audio is too short", 11154));
    Matrix->Resize(0, BandCount, FrameStep, Frames, 1);

    SetProgressComment(std::string(TranslateText("Calculating Spectra", 11488)) + "...");
    ComputeSpectra();
    SetProgressComment(TranslateText("Detecting drums...", 11169));
    DetectHits();
    Merged = MergeHits(Hits);
    MakeNotes();
}
