// Throughput of the note detectors' per-sample path, the hot loop of every recognition run.
// Reported as samples per second and as seconds of 22050 Hz audio analysed per CPU second.
#include "detector/DetectorIface.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Feeds one fixed ten-second signal to two kinds of detector, sample by sample or in blocks, and
// turns the samples consumed into rates. Each benchmark creates its detector and fetches the
// signal before its loop and deletes the detector after it, so only the analysis is timed. The
// detector is not recreated between iterations: each pass starts from the state the previous one
// left. This rate must be the one the signal is synthesized at, since the detectors are created
// with it and the audio seconds are derived from it.
constexpr int Rate = 22050;

// Ten seconds of music-like input: two harmonic notes with vibrato (so an auto-tuning detector
// keeps redesigning its bank) over a little noise.
const std::vector<std::int16_t>& Signal()
{
    // Built on the first call only and shared afterwards; the fixed seed gives every benchmark of
    // a run the same samples.
    static const std::vector<std::int16_t> signal = [] {
        std::vector<std::int16_t> out(10 * Rate);
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 100.0);
        double phase1 = 0, phase2 = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / Rate;
            // Vibrato of 0.3 semitones either way, five times a second: the 220 Hz note moves
            // between about 216.2 and 223.8 Hz.
            const double bend = std::pow(2.0, 0.3 * std::sin(2 * std::numbers::pi * 5 * t) / 12.0);
            // The phase is summed step by step because the frequency changes with every sample;
            // computing it as frequency times t would distort the vibrato more and more as t
            // grows.
            phase1 += 2 * std::numbers::pi * 220.0 * bend / Rate;
            phase2 += 2 * std::numbers::pi * 329.63 * bend / Rate;
            double v = noise(rng);
            for (int h = 1; h <= 4; ++h)
                v += (5000.0 / h) * (std::sin(h * phase1) + std::sin(h * phase2));
            // The harmonics together stay below 20834 (two notes of 5000 * (1 + 1/2 + 1/3 + 1/4)),
            // so only extreme noise could reach the clamp, which keeps the cast in range.
            out[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
        }
        return out;
    }();
    return signal;
}

void Report(benchmark::State& state, std::int64_t samples)
{
    state.SetItemsProcessed(samples);
    // The samples are a total over all iterations; kIsRate divides by the elapsed time, so 220500
    // samples in 0.1 s report 100.
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(double(samples) / Rate, benchmark::Counter::kIsRate);
}

void BM_SensorsProcessSample(benchmark::State& state)
{
    TSensorsIface* bank = getSensorsObject(Rate, 46, 98);
    const auto& signal = Signal();
    std::int64_t samples = 0;
    for (auto _ : state) {
        for (std::int16_t s : signal)
            bank->ProcessSample(s);
        benchmark::DoNotOptimize(bank->GetEnergies()[46]);
        samples += std::int64_t(signal.size());
    }
    Report(state, samples);
    deleteSensorsObject(bank);
}
BENCHMARK(BM_SensorsProcessSample)->Name("Sensors98/ProcessSample")->Unit(benchmark::kMillisecond);

class CountingHandler : public INoteHandler {
public:
    void Attach(INoteDetectorIface*) override {}
    void OnFrame() override { ++Frames; }
    std::int64_t Frames = 0;
};

void BM_AdvancedProcessSample(benchmark::State& state)
{
    TAdvancedSensorsIface* det = getAdvancedSensorsObject(Rate, 45, 84);
    det->SetAutoTune(state.range(0) != 0);
    CountingHandler handler;
    // The detector holds a pointer to a local: the handler lives until the function returns, after
    // the detector has been deleted.
    det->SetNoteHandler(&handler);
    const auto& signal = Signal();
    std::int64_t samples = 0;
    for (auto _ : state) {
        for (std::int16_t s : signal)
            det->ProcessSample(s);
        samples += std::int64_t(signal.size());
    }
    benchmark::DoNotOptimize(handler.Frames);
    Report(state, samples);
    deleteAdvancedSensorsObject(det);
}
BENCHMARK(BM_AdvancedProcessSample)
    ->Name("AdvancedSensors84/ProcessSample/autotune")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// The real-time road: whole capture buffers of 1024 samples.
void BM_AdvancedProcessBuffer(benchmark::State& state)
{
    TAdvancedSensorsIface* det = getAdvancedSensorsObject(Rate, 45, 84);
    const auto& signal = Signal();
    constexpr std::size_t Block = 1024;
    std::int64_t samples = 0;
    for (auto _ : state) {
        // Only whole blocks are fed: 220500 samples give 215 blocks, and the last 340 samples are
        // left out, here and in the count below. The length is passed in bytes, two a sample.
        for (std::size_t i = 0; i + Block <= signal.size(); i += Block)
            det->ProcessBuffer(signal.data() + i, unsigned(Block * 2));
        samples += std::int64_t(signal.size() / Block * Block);
    }
    Report(state, samples);
    deleteAdvancedSensorsObject(det);
}
BENCHMARK(BM_AdvancedProcessBuffer)->Name("AdvancedSensors84/ProcessBuffer")->Unit(benchmark::kMillisecond);

} // namespace
