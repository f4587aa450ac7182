// Samples per second read through the windowed audio source, sequentially (how recognition reads a
// selection) and at random places (how a window scrolls and zooms), from stereo WAV files of five
// minutes at 22050 Hz (no conversion) and at 44100 Hz (the chain halves the rate).
#include "audio/Hwav.h"
#include "audio/WaveFileWriter.h"
#include "platform/Paths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Seconds = 300;

// Made once per rate and removed at exit.
class TBenchFile {
public:
    explicit TBenchFile(unsigned rate) : Path(GetTempFolder() + "/zarn_bench_hwav_" + std::to_string(rate) + ".wav")
    {
        TWaveFileWriter writer;
        if (!writer.Open(Path.c_str(), rate, 2, 16))
            return;
        std::mt19937 random(7);
        std::vector<short> block(rate * 2);
        for (int s = 0; s < Seconds; ++s) {
            for (auto& sample : block)
                sample = static_cast<short>(random());
            writer.Write(block.data(), static_cast<unsigned>(block.size() * sizeof(short)));
        }
        writer.Close();
    }
    ~TBenchFile() { std::remove(Path.c_str()); }

    const std::string Path;
};

const std::string& FileFor(unsigned rate)
{
    static TBenchFile at22050(22050);
    static TBenchFile at44100(44100);
    return rate == 22050 ? at22050.Path : at44100.Path;
}

// Args: source rate, samples per request.
void BM_HwavSequential(benchmark::State& state)
{
    hwav source(22050);
    if (source.Open(FileFor(static_cast<unsigned>(state.range(0)))) != 0) {
        state.SkipWithError("cannot open the file");
        return;
    }
    const int count = static_cast<int>(state.range(1));
    std::vector<int> out;
    int start = 0;
    for (auto _ : state) {
        source.GetSamples(out, start, count);
        benchmark::DoNotOptimize(out.data());
        start += count;
        if (start >= source.GetLength())
            start = 0;
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_HwavSequential)->ArgsProduct({{22050, 44100}, {4096, 65536, 1 << 20}});

void BM_HwavRandom(benchmark::State& state)
{
    hwav source(22050);
    if (source.Open(FileFor(static_cast<unsigned>(state.range(0)))) != 0) {
        state.SkipWithError("cannot open the file");
        return;
    }
    const int count = static_cast<int>(state.range(1));
    std::mt19937 random(11);
    std::uniform_int_distribution<int> place(0, source.GetLength() - count);
    std::vector<int> out;
    for (auto _ : state) {
        source.GetSamples(out, place(random), count);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_HwavRandom)->ArgsProduct({{22050, 44100}, {64, 4096}});

} // namespace
