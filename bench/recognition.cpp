// Throughput of the recognition methods and of tuning detection on synthetic recordings of 10, 60 and
// 300 seconds (a harmonic melody, three-note chords, broadband noise and, for drum detection, drum
// hits), read from WAV files through hwav as the program reads them. Reported as seconds of audio per CPU second; the
// ratio of the 300-second time to the 60-second time shows whether any stage grows faster than the audio.
#include "audio/Hwav.h"
#include "model/Notes.h"
#include "model/SpectralMatrix.h"
#include "recognition/Features.h"
#include "recognition/Recognizer.h"
#include "recognition/TuningDetection.h"
#include "tests/recognition/SyntheticMusic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace zarn;

enum TKind { Melody, Chords, Noise, Drums };
const char* const KindNames[] = {"melody", "chords", "noise", "drums"};

// The fixture files live in a folder of their own for the time of the run.
class TFixtures {
public:
    TFixtures() : Folder(fs::temp_directory_path() / ("zarn-bench-recognition-" + std::to_string(getpid())))
    {
        fs::create_directories(Folder);
    }
    ~TFixtures() { fs::remove_all(Folder); }

    const std::string& Path(TKind kind, int seconds)
    {
        const std::string key = std::string(KindNames[kind]) + "-" + std::to_string(seconds);
        auto it = Paths.find(key);
        if (it != Paths.end())
            return it->second;
        std::vector<std::int16_t> samples;
        switch (kind) {
        case Melody:
            samples = synth::Render(synth::MelodyEvents(seconds), seconds);
            break;
        case Chords:
            samples = synth::Render(synth::ChordEvents(seconds), seconds);
            break;
        case Noise:
            samples = synth::Noise(seconds);
            break;
        case Drums: {
            // Kicks every half second and hi-hats between them.
            samples = synth::DrumBursts(seconds, 0.5, true);
            const auto hats = synth::DrumBursts(seconds, 0.25, false, 9);
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = std::int16_t(std::clamp(samples[i] + hats[i] / 2, -32768, 32767));
            break;
        }
        }
        const std::string path = (Folder / (key + ".wav")).string();
        synth::WriteWav(path, samples);
        return Paths[key] = path;
    }

private:
    fs::path Folder;
    std::map<std::string, std::string> Paths;
};

TFixtures& Fixtures()
{
    static TFixtures fixtures;
    return fixtures;
}

void BM_Recognition(benchmark::State& state, int method)
{
    const TKind kind = TKind(state.range(0));
    const int seconds = int(state.range(1));
    const std::string& path = Fixtures().Path(kind, seconds);
    halgdat settings;
    settings.PitchMethod.SetValue(method);
    std::size_t notes = 0;
    for (auto _ : state) {
        TPtr<hwav> source = TPtr<hwav>::New(synth::Rate);
        if (source->Open(path) != hwav::OpenOk) {
            state.SkipWithError("cannot open the fixture");
            return;
        }
        TPtr<HSpectralMatrix> matrix;
        TPtr<TNotes> out;
        TPtr<TFeatures> features;
        RunRecognition(source, matrix, out, &settings, features);
        notes = out->GetNoteCount();
    }
    state.SetLabel(KindNames[kind]);
    state.counters["notes"] = double(notes);
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(double(seconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Tuning detection: a recognition run at fixed settings, then one long spectrum per chosen note.
void BM_TuningDetection(benchmark::State& state)
{
    const TKind kind = TKind(state.range(0));
    const int seconds = int(state.range(1));
    const std::string& path = Fixtures().Path(kind, seconds);
    TTuningInfo info;
    for (auto _ : state) {
        TPtr<hwav> source = TPtr<hwav>::New(synth::Rate);
        if (source->Open(path) != hwav::OpenOk) {
            state.SkipWithError("cannot open the fixture");
            return;
        }
        TAutoTune detector(source.Get());
        info = detector.Run();
    }
    state.SetLabel(std::string(KindNames[kind]) + " " + info.Comment);
    state.counters["detune"] = info.Detune;
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(double(seconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Fixtures(benchmark::internal::Benchmark* b)
{
    for (int kind : {Melody, Chords, Noise})
        for (int seconds : {10, 60, 300})
            b->Args({kind, seconds});
    b->ArgNames({"kind", "seconds"})->Unit(benchmark::kMillisecond);
}

void DrumFixtures(benchmark::internal::Benchmark* b)
{
    for (int kind : {Drums, Noise})
        for (int seconds : {10, 60, 300})
            b->Args({kind, seconds});
    b->ArgNames({"kind", "seconds"})->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Recognition, Euclid, 10)->Apply(Fixtures);
BENCHMARK_CAPTURE(BM_Recognition, AdvancedSensors, 3)->Apply(Fixtures);
BENCHMARK_CAPTURE(BM_Recognition, Drums, 9)->Apply(DrumFixtures);
BENCHMARK(BM_TuningDetection)->Apply(Fixtures);

} // namespace
