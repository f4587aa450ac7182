#include "recognition/TuningDetection.h"

#include "audio/Hwav.h"
#include "foundation/AlgData.h"
#include "foundation/Msgs.h"
#include "platform/Fft.h"
#include "recognition/Recognizer.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace {

const double SemitoneRatio = std::pow(2.0, 1.0 / 12.0);
const double TenthStep = std::pow(SemitoneRatio, 0.1) - 1;
constexpr double Pi = 3.14159265358979;
constexpr int MaxTransform = 262144;
// At most this many window values (8 bytes each) are kept for later peaks of the same length.
constexpr std::size_t MaxWindowValues = std::size_t(1) << 21;

double CircularDistance(double a, double b)
{
    const double d = std::fabs(a - b);
    return std::min(d, 1 - d);
}

// The comments are translated once, when first needed.
const std::string& TuningText(int id)
{
    static const std::string texts[] = {TranslateText("Too few notes to determine tuning", 10358),
                                        TranslateText("Tuning is excellent", 10359),
                                        TranslateText("Tuning is good", 10360), TranslateText("Tuning is poor", 10361),
                                        TranslateText("Tuning cannot be captured", 10362)};
    return texts[id - 10358];
}

[[noreturn]] void ThrowTooFewNotes()
{
    throw std::runtime_error(TuningText(10358));
}

} // namespace

bool CircularMean(const std::vector<double>& values, std::size_t count, double& mean)
{
    double x = 0, y = 0;
    for (std::size_t i = 0; i < count; ++i) {
        x += std::cos(2 * Pi * values[i]);
        y += std::sin(2 * Pi * values[i]);
    }
    const double r = std::sqrt(x * x + y * y);
    if (!(r > 0))
        return false;
    mean = std::acos(std::clamp(x / r, -1.0, 1.0)) / (2 * Pi);
    if (y < 0)
        mean = -mean;
    return true;
}

void EstimateTuning(std::vector<double> detunes, TTuningInfo& info)
{
    const std::size_t used = detunes.size();
    double m1 = 0;
    if (!CircularMean(detunes, used, m1)) {
        info.State = TTuningInfo::Failed;
        info.Comment = TuningText(10362);
        return;
    }
    std::stable_sort(detunes.begin(), detunes.end(),
                     [m1](double a, double b) { return CircularDistance(a, m1) < CircularDistance(b, m1); });
    const std::size_t k = std::size_t(0.67 * double(used));
    double m2 = 0;
    if (k < 2 || !CircularMean(detunes, k, m2)) {
        info.State = TTuningInfo::Failed;
        info.Comment = TuningText(10362);
        return;
    }
    double sum = 0;
    for (std::size_t i = 0; i < k; ++i) {
        const double d = CircularDistance(detunes[i], m2);
        sum += d * d;
    }
    const double sigma = std::sqrt(sum / double(k - 1));
    info.Quality = (0.5 - sigma) * 2;
    info.Detune = m2 * 100;
    info.State = info.Quality > 0.7 ? TTuningInfo::Detected : TTuningInfo::Failed;
    if (info.Quality > 0.9)
        info.Comment = TuningText(10359);
    else if (info.Quality > 0.8)
        info.Comment = TuningText(10360);
    else if (info.Quality > 0.7)
        info.Comment = TuningText(10361);
    else
        info.Comment = TuningText(10362);
}

TAutoTune::TAutoTune(hwav* source) : Source(source) {}

void TAutoTune::ChoosePeaks()
{
    TNoteArray all;
    Notes.GetAllNotes(all);
    Peaks.clear();
    for (TNote* note : all) {
        const int p = note->GetPitch();
        if (p >= 84)
            continue;
        const double duration = double(note->GetEnd()) - double(note->GetBegin());
        const double resolution = NoteFrequencies[p] * TenthStep * duration / 22050;
        const int v = note->GetVelocity();
        double weight = resolution < 0.1 ? -1000 : 100 * std::min(resolution, 2.0);
        weight += v < 15 ? -1000 : v;
        weight += p == 0 || p == 83 ? -1000 : 100.0 * (12 - p) * (p - 84) / 1296;
        if (weight > 0) {
            TPeak peak;
            peak.Note = note;
            peak.Weight = weight;
            peak.Resolution = resolution;
            Peaks.push_back(peak);
        }
    }
    const std::uint32_t n = std::uint32_t(Peaks.size());
    CandidateCount = n;
    if (0.67 * std::trunc(0.67 * n) < 2)
        ThrowTooFewNotes();

    const auto byWeight = [](const TPeak& a, const TPeak& b) { return a.Weight > b.Weight; };
    std::stable_sort(Peaks.begin(), Peaks.end(), byWeight);
    const std::uint64_t length = Notes.GetLength();
    std::vector<int> bandCount(84, 0), bucketCount(100, 0);
    for (TPeak& peak : Peaks) {
        const int p = peak.Note->GetPitch();
        // A note beginning exactly at the end would fall one past the last bucket; it counts in it.
        const std::size_t b =
            std::min<std::uint64_t>(length ? std::uint64_t(peak.Note->GetBegin()) * 100 / length : 0, 99);
        peak.Weight -= 5.0 * bandCount[std::size_t(p)] + 5.0 * bucketCount[b];
        ++bandCount[std::size_t(p)];
        ++bucketCount[b];
    }
    std::stable_sort(Peaks.begin(), Peaks.end(), byWeight);

    const std::uint32_t cap = std::max<std::uint32_t>(3 * std::uint32_t(length / 22050), 500);
    std::uint32_t used = std::min(cap, 2 * n / 3);
    used = std::max(used, n / 10);
    used = std::min(used, n);
    UsedCount = used;
    if (0.67 * used < 2)
        ThrowTooFewNotes();
    Peaks.resize(used);
}

const std::vector<double>& TAutoTune::Window(int length)
{
    if (auto found = Windows.find(length); found != Windows.end())
        return found->second;
    // A length measured again later is kept; the memory the kept windows take is bounded.
    const auto uses = Uses.find(length);
    const bool keep = uses != Uses.end() && uses->second > 1 && WindowValues + std::size_t(length) <= MaxWindowValues;
    std::vector<double>& w = keep ? Windows[length] : OneOffWindow;
    w.resize(std::size_t(length));
    // cos(4 pi x) = 2 cos(2 pi x)^2 - 1: one cosine per sample.
    for (int i = 0; i < length; ++i) {
        const double c = std::cos(2 * Pi * i / (length - 1));
        w[std::size_t(i)] = 0.84 - c + 0.16 * (2 * c * c - 1);
    }
    if (keep)
        WindowValues += std::size_t(length);
    return w;
}

void TAutoTune::ReleaseWindow(int length)
{
    const auto uses = Uses.find(length);
    if (uses == Uses.end() || --uses->second > 0)
        return;
    Uses.erase(uses);
    if (auto found = Windows.find(length); found != Windows.end()) {
        WindowValues -= found->second.size();
        Windows.erase(found);
    }
}

void TAutoTune::TransformSize(const TPeak& peak, int& n, int& m) const
{
    const int p = peak.Note->GetPitch();
    const double f = NoteFrequencies[p];
    const int d = int(std::trunc(22050 / (f * TenthStep))) + 16;
    n = 1;
    while (n < d && n < MaxTransform)
        n *= 2;
    const int duration = int(peak.Note->GetEnd() - peak.Note->GetBegin());
    m = std::min(duration, n);
}

void TAutoTune::MeasurePeak(TPeak& peak)
{
    const int p = peak.Note->GetPitch();
    const double f = NoteFrequencies[p];
    int n = 0, m = 0;
    TransformSize(peak, n, m);
    Source->GetSamples(Source16, Source->GetSelStart() + int(peak.Note->GetBegin()), m);
    double mean = 0;
    for (int i = 0; i < m; ++i)
        mean += Source16[std::size_t(i)];
    mean /= m;
    // The transform's input: the windowed samples, then zeros up to n. Only what an earlier
    // transform wrote beyond m is cleared again.
    if (Samples.size() < std::size_t(n))
        Samples.resize(std::size_t(n), 0.0);
    if (Dirty > std::size_t(m))
        std::fill(Samples.begin() + m, Samples.begin() + std::ptrdiff_t(std::min(Dirty, std::size_t(n))), 0.0);
    // What lies beyond n stays as it was until a longer transform clears it.
    if (Dirty <= std::size_t(n))
        Dirty = std::size_t(m);
    const std::vector<double>& window = Window(m);
    for (int i = 0; i < m; ++i)
        Samples[std::size_t(i)] = (Source16[std::size_t(i)] - mean) * window[std::size_t(i)];
    Half.resize(std::size_t(n) + 2);
    rdft_half_c(n, Samples.data(), Half.data());
    ReleaseWindow(m);

    // The power of bin k; bin 0 as the packed layout of the real transform gave it (with the
    // value at n / 2), though no note comes near it.
    const auto power = [this, n](int k) {
        if (k == 0)
            return Half[0] * Half[0] + Half[std::size_t(n)] * Half[std::size_t(n)];
        return Half[2 * std::size_t(k)] * Half[2 * std::size_t(k)] +
            Half[2 * std::size_t(k) + 1] * Half[2 * std::size_t(k) + 1];
    };
    const double w = 22050.0 / n;
    const int lo = int(std::ceil(NoteFrequencies[p - 1] / w));
    const int hi = int(std::floor(NoteFrequencies[p + 1] / w));
    double best = 0.00001;
    int kb = lo;
    for (int k = lo; k <= hi; ++k) {
        const double pk = power(k);
        if (pk > best) {
            best = pk;
            kb = k;
        }
    }
    peak.Frequency = w * (kb + (power(kb + 1) - power(kb - 1)) / (2 * best));
    double detune = (peak.Frequency / f - 1) / (SemitoneRatio - 1);
    if (detune >= 0.5)
        detune -= 1;
    else if (detune < -0.5)
        detune += 1;
    peak.Detune = detune;
}

TTuningInfo TAutoTune::Run()
{
    halgdat settings;
    settings.PitchMethod.SetValue(2);
    settings.PitchAdvSensorsHarmFilter.SetValue(0);
    settings.PitchAdvSensorsAutoTune.SetValue(1);
    TFeatures features;
    {
        TRecognizer recognizer(Source, &Matrix, &Notes, &settings, &features);
        recognizer.Run();
    }
    try {
        ChoosePeaks();
        // Measured in the order of their notes, so that the source is read forward; each result stays
        // with its peak, so the estimate sees the peaks in their chosen order.
        std::vector<std::size_t> order(Peaks.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            return Peaks[a].Note->GetBegin() < Peaks[b].Note->GetBegin();
        });
        for (const TPeak& peak : Peaks) {
            int n = 0, m = 0;
            TransformSize(peak, n, m);
            ++Uses[m];
        }
        for (std::size_t index : order) {
            MeasurePeak(Peaks[index]);
            ProgressTick();
        }
        std::vector<double> detunes;
        for (const TPeak& peak : Peaks)
            detunes.push_back(peak.Detune);
        EstimateTuning(detunes, Info);
    } catch (const cancel_error&) {
        throw;
    } catch (const std::exception& e) {
        Info.State = TTuningInfo::Failed;
        Info.Comment = e.what();
    }
    return Info;
}

void TAutoTuneTask::Run()
{
    Result = Detector->Run();
}

void TAutoTuneTask::Finish()
{
    // What ended the detection: a cancel as the orderly stop it is, a failure with its reason.
    ThrowWhatEnded();
}

int TAutoTuneTask::GetMax()
{
    return GetProgressMax();
}

int TAutoTuneTask::GetPosition()
{
    return GetProgressPosition();
}

TTuningInfo DetectTuning(const std::string& description, hwav* source)
{
    TAutoTune detector(source);
    struct TRestoreComment {
        TRecognitionCommentHook Saved = SetRecognitionCommentHook(nullptr);
        ~TRestoreComment() { SetRecognitionCommentHook(Saved); }
    } restore;
    TAutoTuneTask task(&detector);
    RunLongTask(task, TranslateText("Processing...", 943), description, TranslateText("Getting Tuning Info", 10363));
    return task.Result;
}
