// The settings store's writes at the program's quit: a dozen values (texts and binary values with
// their " Size" companions) into a store of a few kilobytes, each saved whole (flushed to disk and
// renamed) before it returns; and the same into a store ten times larger, which each write rewrites.
// And its reads at the program's start: the states with their sizes, each through an opening of the
// key that compares the file with what the store kept of it.
#include "platform/Registry.h"
#include "platform/Paths.h"
#include "platform/ZarnReg.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string BenchFolder()
{
    return GetTempFolder() + "/zarn_bench_registry";
}

// A store of about `bytes` bytes, as a run of the program leaves it.
void MakeStore(const std::string& file, size_t bytes)
{
    TRegistry reg(file);
    reg.OpenKey(TSettingsStore::ProgramKey, true);
    reg.WriteString("Language", "English");
    for (int i = 0; std::filesystem::file_size(file) < bytes; ++i) {
        reg.OpenKey(std::string(TSettingsStore::ProgramKey) + "\\Window " + std::to_string(i % 8), true);
        reg.WriteBinary("Layout " + std::to_string(i), std::vector<uint8_t>(100, static_cast<uint8_t>(i)));
    }
}

// A store of about `bytes` bytes in a new, empty folder: its file's path.
std::string FreshStore(const std::string& folder, size_t bytes)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/registry.ini";
    MakeStore(file, bytes);
    return file;
}

void BM_QuitWrites(benchmark::State& state)
{
    const std::string folder = BenchFolder();
    const std::string file = FreshStore(folder, static_cast<size_t>(state.range(0)));
    TZarnReg store(std::make_unique<TRegistry>(file));
    store.SetProgramKey();
    uint8_t round = 0;
    for (auto _ : state) {
        ++round;
        bool written = store.WriteString("Language", round % 2 ? "English" : "Deutsch");
        for (const char* name : {"Settings", "Options", "Wave Recorder", "Real-time", "Equalizer", "Note Editor"})
            written = store.WriteBinary(name, std::vector<uint8_t>(200, round)) && written;
        TRegistry reg(file);
        reg.OpenKey(std::string(TSettingsStore::ProgramKey) + "\\Main Window", true);
        reg.WriteBinary("Placement", std::vector<uint8_t>(66, round));
        reg.WriteBinary("Toolbar Layout", std::vector<uint8_t>(300, round));
        reg.WriteString("Open Dialog", "/music/song.wav");
        reg.WriteString("Recent Files", "/music/song.mid");
        if (!written)
            state.SkipWithError("a write failed");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_QuitWrites)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_StartReads(benchmark::State& state)
{
    const std::string folder = BenchFolder();
    const std::string file = FreshStore(folder, static_cast<size_t>(state.range(0)));
    TZarnReg store(std::make_unique<TRegistry>(file));
    store.SetProgramKey();
    const char* const names[] = {"Settings", "Options", "Wave Recorder", "Real-time", "Equalizer", "Note Editor"};
    for (const char* name : names)
        store.WriteBinary(name, std::vector<uint8_t>(200, 1));
    for (auto _ : state) {
        for (const char* name : names) {
            std::vector<uint8_t> data;
            if (!store.ReadBinary(name, data))
                state.SkipWithError("a read failed");
            benchmark::DoNotOptimize(data);
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StartReads)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);

} // namespace
