// Live recognition on the capture thread: the correlator and the library's advanced detector as the
// engine drives them (10 ms blocks into the detector, the note recorder's frame handler behind it),
// in seconds of audio per CPU second; and the end-to-end latency from a note's onset in the input
// to its MIDI note-on on the test MIDI backend, in frames and milliseconds.
#include "platform/MidiDevices.h"
#include "platform/VirtualWaveDevices.h"
#include "realtime/NoteOut.h"
#include "realtime/RealTimeCorr1.h"
#include "realtime/RealTimeZarn.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// Ten seconds of a melody of harmonic notes (a new note every 0.25 s) over a little hiss.
std::vector<int16_t> Melody(int rate)
{
    std::vector<int16_t> out(10 * static_cast<size_t>(rate));
    double phase = 0;
    uint32_t seed = 1;
    for (size_t i = 0; i < out.size(); ++i) {
        const int step = static_cast<int>(i / (rate / 4)) % 12;
        const double hz = 220 * std::pow(2.0, step / 12.0);
        phase += 2 * std::numbers::pi * hz / rate;
        seed = seed * 1664525u + 1013904223u;
        double v = static_cast<double>(static_cast<int>(seed >> 24) - 128);
        for (int h = 1; h <= 4; ++h)
            v += 6000.0 / h * std::sin(h * phase);
        out[i] = static_cast<int16_t>(std::lround(v));
    }
    return out;
}

void Drive(benchmark::State& state, int row)
{
    TRealTimeZarn engine;
    int weights[84];
    std::fill(std::begin(weights), std::end(weights), 1000);
    SetupRealTimeAlgorithm(engine, row, TRealTimeSliders{}, weights);
    const int rate = engine.GetDetector()->GetSampleRate();
    const auto signal = Melody(rate);
    engine.GetRecorder().Running = true; // frames reach the recorder as while capturing
    const unsigned block = static_cast<unsigned>(rate / 100);
    for (auto _ : state) {
        for (size_t at = 0; at + block <= signal.size(); at += block)
            engine.GetDetector()->ProcessBuffer(signal.data() + at, block * 2);
        benchmark::ClobberMemory();
    }
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 10.0, benchmark::Counter::kIsRate);
    engine.GetRecorder().Running = false;
}

void BM_Correlator(benchmark::State& state)
{
    Drive(state, 1);
}
BENCHMARK(BM_Correlator)->Unit(benchmark::kMillisecond);

void BM_AdvancedSensorsPolyphonic(benchmark::State& state)
{
    Drive(state, 0);
}
BENCHMARK(BM_AdvancedSensorsPolyphonic)->Unit(benchmark::kMillisecond);

void BM_AdvancedSensorsMonophonic(benchmark::State& state)
{
    Drive(state, 2);
}
BENCHMARK(BM_AdvancedSensorsMonophonic)->Unit(benchmark::kMillisecond);

// Notes the sample clock of the frame that sends the first note-on.
class TOnsetProbe : public TNoteOut {
public:
    void NoteOn(int) override
    {
        if (Clock < 0)
            Clock = Recorder->SampleClock;
    }
    void NoteOff(int) override {}
    int64_t Clock = -1;
};

// A tone starts 0.2 s into the input; the latency is counted from there to the frame whose note-on
// reaches the MIDI backend (the capture buffer of 10 ms adds to it on a real device).
void Latency(benchmark::State& state, int row)
{
    auto previous = GetWaveBackend();
    TTestMidiOutBackend midi;
    SetMidiOutBackend(&midi);
    double frames = 0, ms = 0;
    for (auto _ : state) {
        // The virtual input numbers its frames over its whole life: a fresh one per run.
        auto backend = std::make_shared<TVirtualWaveBackend>();
        SetWaveBackend(backend);
        TRealTimeZarn engine;
        int weights[84];
        std::fill(std::begin(weights), std::end(weights), 1000);
        SetupRealTimeAlgorithm(engine, row, TRealTimeSliders{}, weights);
        const int rate = engine.GetDetector()->GetSampleRate();
        const int64_t onset = rate / 5;
        const int64_t total = rate;
        backend->Generator = [=](uint64_t frame, unsigned) {
            return static_cast<int64_t>(frame) < onset
                ? 0
                : static_cast<int>(std::lround(10000 * std::sin(2 * std::numbers::pi * 440.0 * double(frame) / rate)));
        };
        backend->InputFrameLimit = static_cast<uint64_t>(total);
        auto* probe = new TOnsetProbe();
        engine.GetRecorder().AddOutput(probe);
        probe->Start();
        engine.StartMidiOut();
        engine.Start();
        for (int i = 0; i < 4000; ++i) {
            engine.GetRecorder().Lock();
            const bool done = engine.GetRecorder().SampleClock >= total - rate / 100;
            engine.GetRecorder().Unlock();
            if (done)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        engine.Stop();
        const int frameLength = rate / 100;
        frames = static_cast<double>(probe->Clock - onset) / frameLength;
        ms = static_cast<double>(probe->Clock - onset) * 1000.0 / rate;
    }
    state.counters["latency_frames"] = frames;
    state.counters["latency_ms"] = ms;
    SetMidiOutBackend(nullptr);
    SetWaveBackend(previous);
}

void BM_LatencyCorrelator(benchmark::State& state)
{
    Latency(state, 1);
}
BENCHMARK(BM_LatencyCorrelator)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LatencyAdvancedSensors(benchmark::State& state)
{
    Latency(state, 0);
}
BENCHMARK(BM_LatencyAdvancedSensors)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
