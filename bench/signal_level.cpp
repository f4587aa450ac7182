// Samples per second through the level meter: 100 ms capture buffers of stereo 16-bit audio at
// 44100 Hz (what the recording dialog meters) and mono 8-bit audio at 11025 Hz.
#include "audio/SignalLevel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void MeterSamples(benchmark::State& state)
{
    const unsigned rate = static_cast<unsigned>(state.range(0));
    const unsigned short channels = static_cast<unsigned short>(state.range(1));
    const unsigned short bits = static_cast<unsigned short>(state.range(2));
    const unsigned samples = rate / 10 * channels;
    std::vector<unsigned char> buffer(samples * (bits / 8));
    for (unsigned i = 0; i < samples; ++i) {
        const int x = static_cast<int>(12000 * std::sin(i * 0.07) + 3000 * std::sin(i * 0.31));
        if (bits == 16) {
            buffer[2 * i] = static_cast<unsigned char>(x & 0xFF);
            buffer[2 * i + 1] = static_cast<unsigned char>((x >> 8) & 0xFF);
        } else
            buffer[i] = static_cast<unsigned char>((x >> 8) + 128);
    }
    TSignalLevel meter(rate, channels, bits);
    meter.SetEnabled(true);
    for (auto _ : state) {
        meter.Process(buffer.data(), static_cast<unsigned>(buffer.size()));
        benchmark::DoNotOptimize(meter.GetLevel(0));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * samples);
    state.SetLabel("samples/s = items_per_second");
}

BENCHMARK(MeterSamples)->Args({44100, 2, 16})->Args({11025, 1, 8});

} // namespace
