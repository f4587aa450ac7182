// Frames per second through the sample conversion chain. The first case is the road of every
// transcription of a CD-quality file: 44100 Hz stereo 16-bit in, 22050 Hz mono 16-bit out.
#include "audio/MemAudioStream.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

std::vector<unsigned char> Noise(size_t bytes)
{
    std::mt19937 rng(1);
    std::vector<unsigned char> v(bytes);
    for (auto& b : v)
        b = static_cast<unsigned char>(rng());
    return v;
}

// Converts ten seconds of input per iteration, reading 4096 output frames per call; items are
// input frames.
void Convert(benchmark::State& state, unsigned inRate, unsigned short inChannels, unsigned outRate,
             unsigned short outChannels)
{
    const size_t inFrames = size_t(inRate) * 10;
    TMemAudioStream stream(Noise(inFrames * inChannels * 2));
    auto chain = CreateWaveConverter(&stream, inRate, inChannels, 16, outRate, outChannels, 16);
    if (!chain) {
        state.SkipWithError("no chain");
        return;
    }
    std::vector<int16_t> out(4096 * size_t(outChannels));
    for (auto _ : state) {
        chain->Seek(0);
        while (chain->Read(out.data(), 4096) != 0)
            benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(inFrames));
}

} // namespace

BENCHMARK_CAPTURE(Convert, cd_stereo_44100_to_mono_22050, 44100, 2, 22050, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, stereo_44100_to_stereo_22050, 44100, 2, 22050, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, stereo_48000_to_mono_22050, 48000, 2, 22050, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, stereo_48000_to_stereo_22050, 48000, 2, 22050, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, mono_8000_to_mono_22050, 8000, 1, 22050, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, mono_22050_to_mono_22050, 22050, 1, 22050, 1)->Unit(benchmark::kMillisecond);
