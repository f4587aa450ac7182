// The format conversion of devices that take only other formats (platform/WaveFormatAdapter.h), in the
// blocks the program's streams use: the recorder's 100 ms, the real-time engine's 10 ms, the player's
// 250 ms. Reported: seconds of audio converted per CPU second.
//
// Run on one core: taskset -c 0 build-bench/bench/bench_pcm_converter
#include "platform/WaveFormatAdapter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void Convert(benchmark::State& state, TPcmFormat from, TPcmFormat to, unsigned blockMs)
{
    const unsigned frames = from.Rate * blockMs / 1000;
    std::vector<unsigned char> block(static_cast<std::size_t>(frames) * from.BlockAlign());
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(128 + 100 * std::sin(static_cast<double>(i) * 0.05));
    TPcmConverter converter(from, to);
    std::vector<unsigned char> out;
    for (auto _ : state) {
        out.clear();
        converter.Convert(block.data(), static_cast<unsigned>(block.size()), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockMs / 1000, benchmark::Counter::kIsRate);
}

// The recorder at 11025 Hz on a sound server (captured at 22050 Hz).
BENCHMARK_CAPTURE(Convert, Recorder11025From22050, TPcmFormat{22050, 1, 16}, TPcmFormat{11025, 1, 8}, 100);
// The real-time engine at 22050 Hz mono on a stereo card, and at 44100 Hz on a card of 48 kHz.
BENCHMARK_CAPTURE(Convert, RealTime22050From44100Stereo, TPcmFormat{44100, 2, 16}, TPcmFormat{22050, 1, 16}, 10);
BENCHMARK_CAPTURE(Convert, RealTime44100From48000, TPcmFormat{48000, 1, 16}, TPcmFormat{44100, 1, 16}, 10);
// The player: an 11025 Hz file on a stereo card of 48 kHz, a 44100 Hz one on the same card.
BENCHMARK_CAPTURE(Convert, Player11025To48000Stereo, TPcmFormat{11025, 1, 8}, TPcmFormat{48000, 2, 16}, 250);
BENCHMARK_CAPTURE(Convert, Player44100To48000, TPcmFormat{44100, 2, 16}, TPcmFormat{48000, 2, 16}, 250);

} // namespace
