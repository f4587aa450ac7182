// The whole transcription road as users run it: the transcribe tool started as a process of its own
// on a generated polyphonic piece (three-note chords with a melody an octave above, 22050 Hz mono WAV)
// of 30, 60, 300 and 600 seconds, on the default road (tuning detection, Euclid, key estimation) and
// with the Advanced Sensors method. Measured: the user + system CPU time of the whole process (start-up,
// reading, every pass, writing and exit) per second of audio, on average and in the best run, and its
// peak resident memory. Each MIDI
// file written is checked against the bytes pinned when the pieces were made; a run whose output
// differs fails.
//
// Run on one core for the figures of the README: taskset -c 0 build-bench/bench/bench_road
#include "tests/recognition/IdentityPieces.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct TPinned {
    int Seconds;
    int Method;
    std::size_t Size;
    std::uint64_t Hash;
};

// The poly pieces' transcriptions as the tool wrote them before the road was optimised.
const TPinned Pinned[] = {
    {30, 0, 1926, 0x53c1840beaac4b04ull},   {30, 3, 2689, 0xe67d96b0b220778bull},
    {60, 0, 3720, 0x6bf17fade988a7c2ull},   {60, 3, 5203, 0x0be0aed93fdd1689ull},
    {300, 0, 18503, 0x1735ef94e02a50b5ull}, {300, 3, 24848, 0x8644308e7774fe61ull},
    {600, 0, 37207, 0x0147ea9849169e56ull}, {600, 3, 49753, 0xe5d4e6757713f1a6ull},
};

class TFixtures {
public:
    TFixtures() : Folder(fs::temp_directory_path() / ("zarn-bench-road-" + std::to_string(getpid())))
    {
        fs::create_directories(Folder);
    }
    ~TFixtures() { fs::remove_all(Folder); }

    const std::string& Path(int seconds)
    {
        auto it = Paths.find(seconds);
        if (it != Paths.end())
            return it->second;
        const std::string path = (Folder / ("poly-" + std::to_string(seconds) + ".wav")).string();
        zarn::synth::WriteWav(path, zarn::synth::IdentityPiece("poly", seconds));
        return Paths[seconds] = path;
    }
    std::string Output() const { return (Folder / "out.mid").string(); }

private:
    fs::path Folder;
    std::map<int, std::string> Paths;
};

TFixtures& Fixtures()
{
    static TFixtures fixtures;
    return fixtures;
}

// The transcribe tool built beside the benchmarks, or the one ZARN_ROAD_TOOL names (to measure an
// older build the same way).
std::string ToolPath()
{
    if (const char* tool = std::getenv("ZARN_ROAD_TOOL"); tool && *tool)
        return tool;
    return (fs::read_symlink("/proc/self/exe").parent_path() / "transcribe").string();
}

struct TRun {
    bool Ok = false;
    double CpuSeconds = 0;
    long PeakKilobytes = 0;
};

TRun RunTool(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout))
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    TRun run;
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return run;
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.CpuSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 +
        double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
    run.PeakKilobytes = usage.ru_maxrss;
    return run;
}

void BM_Road(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    const int method = int(state.range(1));
    const std::string& input = Fixtures().Path(seconds);
    const std::string output = Fixtures().Output();
    std::vector<std::string> args = {ToolPath(), input, output};
    if (method != 0)
        args.insert(args.end(), {"--method", std::to_string(method)});
    const TPinned* pinned = nullptr;
    for (const TPinned& p : Pinned)
        if (p.Seconds == seconds && p.Method == method)
            pinned = &p;

    double cpu = 0;
    double best = 0;
    long peak = 0;
    for (auto _ : state) {
        const TRun run = RunTool(args);
        if (!run.Ok) {
            state.SkipWithError("the transcribe tool failed");
            return;
        }
        state.SetIterationTime(run.CpuSeconds);
        cpu += run.CpuSeconds;
        best = best > 0 ? std::min(best, run.CpuSeconds) : run.CpuSeconds;
        peak = std::max(peak, run.PeakKilobytes);
    }
    std::ifstream file(output, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (pinned && (bytes.size() != pinned->Size || zarn::synth::ContentHash(bytes) != pinned->Hash)) {
        state.SkipWithError("the MIDI file differs from the pinned transcription");
        return;
    }
    const double perRun = cpu / double(state.iterations());
    state.counters["audio_s_per_cpu_s"] = double(seconds) / perRun;
    // On a shared machine the other loads only ever add time: the best run is the closest to the
    // road's own cost.
    state.counters["best_audio_s_per_cpu_s"] = double(seconds) / best;
    state.counters["cpu_ms_per_audio_s"] = 1000 * perRun / double(seconds);
    state.counters["peak_rss_MB"] = double(peak) / 1024;
}

} // namespace

BENCHMARK(BM_Road)
    ->ArgNames({"seconds", "method"})
    ->ArgsProduct({{30, 60, 300, 600}, {0, 3}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
