// The conversion pipeline on its default road (tuning detection, one Euclid pass, key estimation),
// headless, on a polyphonic synthetic recording (a melody over three-note chords) of 10, 60 and 300
// seconds, and on the key-guided road (two passes). Reported: seconds of audio per CPU second of the
// whole process (the passes run on the long-task worker), the wall-clock split of the steps, and the
// peak of live heap memory during the conversion per second of audio.
//
// Run on one core for the figures of the README: taskset -c 0 build-bench/bench/bench_conversion
#include "recognition/Conversion.h"
#include "audio/WavData.h"
#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "model/Notes.h"
#include "tests/recognition/SyntheticMusic.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <unistd.h>

// Live heap bytes and their peak, counted by the replaced global allocation functions (the aligned
// forms keep the library's own pair).
namespace {
std::atomic<std::size_t> LiveBytes{0};
std::atomic<std::size_t> PeakBytes{0};

void* Allocate(std::size_t size)
{
    // The size is kept in front of the block so that the release can count it back.
    constexpr std::size_t header = alignof(std::max_align_t);
    auto* block = static_cast<unsigned char*>(std::malloc(size + header));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    const std::size_t live = LiveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = PeakBytes.load(std::memory_order_relaxed);
    while (live > peak && !PeakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {}
    return block + header;
}

void Release(void* pointer) noexcept
{
    if (!pointer)
        return;
    constexpr std::size_t header = alignof(std::max_align_t);
    auto* block = static_cast<unsigned char*>(pointer) - header;
    LiveBytes.fetch_sub(*reinterpret_cast<std::size_t*>(block), std::memory_order_relaxed);
    std::free(block);
}
} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    Release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    Release(pointer);
}
void operator delete(void* pointer) noexcept
{
    Release(pointer);
}
void operator delete[](void* pointer) noexcept
{
    Release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    Release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    Release(pointer);
}

namespace {

namespace fs = std::filesystem;
using namespace zarn;

class TFixtures {
public:
    TFixtures() : Folder(fs::temp_directory_path() / ("zarn-bench-conversion-" + std::to_string(getpid())))
    {
        fs::create_directories(Folder);
    }
    ~TFixtures() { fs::remove_all(Folder); }

    const std::string& Path(int seconds)
    {
        auto it = Paths.find(seconds);
        if (it != Paths.end())
            return it->second;
        std::vector<synth::TNoteEvent> events = synth::ChordEvents(seconds);
        for (const synth::TNoteEvent& note : synth::MelodyEvents(seconds)) {
            synth::TNoteEvent louder = note;
            louder.Midi += 12;
            events.push_back(louder);
        }
        const std::string path = (Folder / ("poly-" + std::to_string(seconds) + ".wav")).string();
        synth::WriteWav(path, synth::Render(events, seconds));
        return Paths[seconds] = path;
    }

private:
    fs::path Folder;
    std::map<int, std::string> Paths;
};

TFixtures& Fixtures()
{
    static TFixtures fixtures;
    return fixtures;
}

void BM_Conversion(benchmark::State& state, bool keyGuided)
{
    const int seconds = int(state.range(0));
    const std::string& path = Fixtures().Path(seconds);
    halgdat& settings = *GetAlgData();
    const halgdat defaults(settings);
    settings.Equalizer.UseRecognizedKey.SetValue(keyGuided ? 1 : 0);
    zGenData options;
    TConversionTimes split;
    std::size_t notes = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TPtr<TWavData> document;
        TWavData::Open(path, document, false);
        const std::size_t before = LiveBytes.load();
        PeakBytes.store(before);
        state.ResumeTiming();

        RunConversion(document, &options, true);

        state.PauseTiming();
        peak = std::max(peak, PeakBytes.load() - before);
        notes = GetConversionState().Notes->GetNoteCount();
        const TConversionTimes& times = GetLastConversionTimes();
        split.Tuning += times.Tuning;
        split.Recognition += times.Recognition;
        split.Key += times.Key;
        ReleaseConversionState();
        document.Release();
        state.ResumeTiming();
    }
    settings = defaults;
    const double runs = double(state.iterations());
    state.counters["notes"] = double(notes);
    state.counters["tuning_ms"] = split.Tuning * 1000 / runs;
    state.counters["recognition_ms"] = split.Recognition * 1000 / runs;
    state.counters["key_ms"] = split.Key * 1000 / runs;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["peak_bytes_per_audio_s"] = double(peak) / seconds;
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(double(seconds) * runs, benchmark::Counter::kIsRate);
}

void Lengths(benchmark::internal::Benchmark* b)
{
    for (int seconds : {10, 60, 300})
        b->Arg(seconds);
    b->ArgNames({"seconds"})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}

BENCHMARK_CAPTURE(BM_Conversion, DefaultRoad, false)->Apply(Lengths);
BENCHMARK_CAPTURE(BM_Conversion, KeyGuidedRoad, true)->Apply(Lengths);

} // namespace
