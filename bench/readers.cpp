// Readers on documents shaped to make them slow: a track list of many entries, one element of very
// many attributes, and a settings key of many values. Each reader's time grows in step with its
// input.

#include "editor/model/NEData.h"
#include "platform/Registry.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// Track entries as the note editor writes them, in reverse order.
void BM_TrackListRead(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::string text = "<TNEProperties Version=\"1\">";
    for (int n = count - 1; n >= 0; --n) {
        const std::string name = "Track" + std::to_string(n);
        text += "<" + name + "><NETrackAttributes Version=\"1\" Color=\"" + std::to_string(n) + "\" Solo=\"0\"/></" +
            name + ">";
    }
    text += "</TNEProperties>";
    for (auto _ : state) {
        TNEProperties properties;
        properties.FromXMLString(text);
        if (properties.GetTrackCount() != unsigned(count))
            state.SkipWithError("the track list does not read");
    }
    state.SetComplexityN(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TrackListRead)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

// One element of as many attributes: refused as damaged once its attributes pass the limit.
void BM_ElementOfManyAttributes(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::string text = "<TNEProperties";
    for (int n = 0; n < count; ++n)
        text += " a" + std::to_string(n) + "=\"1\"";
    text += "/>";
    for (auto _ : state) {
        TNEProperties properties;
        try {
            properties.FromXMLString(text);
            state.SkipWithError("the element is read");
        } catch (const std::runtime_error&) {
        }
    }
}
BENCHMARK(BM_ElementOfManyAttributes)->Arg(20000)->Arg(80000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Every value of a settings key, read as the note editor reads its window's values.
void BM_SettingsKeyOfManyValues(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("zarn-bench-store-" + std::to_string(getpid()) + ".ini");
    {
        std::ofstream out(file);
        out << "[Many]\n";
        for (int i = 0; i < count; ++i)
            out << "Value" << i << "=" << i << "\n";
    }
    for (auto _ : state) {
        TRegistry store(file.string());
        if (!store.OpenKey(std::string(TRegistry::ProgramKey) + "\\Many", false)) {
            state.SkipWithError("the key does not open");
            break;
        }
        long sum = 0;
        for (const std::string& name : store.GetValueNames())
            sum += store.ReadInteger(name);
        benchmark::DoNotOptimize(sum);
    }
    std::filesystem::remove(file);
    state.SetComplexityN(count);
}
BENCHMARK(BM_SettingsKeyOfManyValues)->Arg(2000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
