// The whole transcription road as users run it: the transcribe tool started as a process of its own
// on a generated polyphonic piece (three-note chords with a melody an octave above) of 30, 60, 300 and
// 600 seconds as a 22050 Hz mono WAV file, and of 30 and 300 seconds as a 44.1 kHz stereo one (the
// rate and channels of most files users open), on the default road (tuning detection, Euclid, key
// estimation) and with the Advanced Sensors method. Measured: the user + system CPU time of the whole
// process (start-up, reading, every pass, writing and exit) per second of audio, on average and in the
// best run, and its peak resident memory. Each MIDI file written is checked against the bytes pinned
// when the pieces were made; a run whose output differs fails.
//
// The program's road (BM_ProgramRoad): what a user of zarn waits for is not a process but the
// transcription inside the program that already runs. The programroad driver starts the program,
// then opens the piece in the audio window and transcribes it twice in the same process (the note
// editor opens on each result). Measured: the CPU time of the process (every thread) per second of
// audio while it opens the file and transcribes, the note editor's opening on the result included,
// the first time and the later time; of this the milliseconds of opening the file and of opening the
// note editor; the page faults of each transcription and the resident memory once its windows are
// closed again. The start-up of the program is left out. Both MIDI files are checked
// against the same pinned bytes.
//
// For comparison, the same pieces through aubionotes (a monophonic note tracker in C), measured the
// same way, where it is installed.
//
// Run on one core for the figures of the README: taskset -c 0 build-bench/bench/bench_road
#include "tests/recognition/IdentityPieces.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct TPinned {
    int Seconds;
    int Method;
    int Rate; // 22050: mono; 44100: stereo
    std::size_t Size;
    std::uint64_t Hash;
};

// The poly pieces' transcriptions as the tool wrote them before the road was optimised.
const TPinned Pinned[] = {
    {30, 0, 22050, 1926, 0x53c1840beaac4b04ull},   {30, 3, 22050, 2689, 0xe67d96b0b220778bull},
    {60, 0, 22050, 3720, 0x6bf17fade988a7c2ull},   {60, 3, 22050, 5203, 0x0be0aed93fdd1689ull},
    {300, 0, 22050, 18503, 0x1735ef94e02a50b5ull}, {300, 3, 22050, 24848, 0x8644308e7774fe61ull},
    {600, 0, 22050, 37207, 0x0147ea9849169e56ull}, {600, 3, 22050, 49753, 0xe5d4e6757713f1a6ull},
    {30, 0, 44100, 1911, 0x01d7de5d1f1329d8ull},   {30, 3, 44100, 2656, 0xb5c69a0d033d1d87ull},
    {300, 0, 44100, 18455, 0xce67d8e25fa40322ull}, {300, 3, 44100, 24892, 0x3af63ac7bafdfcc5ull},
};

class TFixtures {
public:
    TFixtures() : Folder_(fs::temp_directory_path() / ("zarn-bench-road-" + std::to_string(getpid())))
    {
        fs::create_directories(Folder_);
    }
    ~TFixtures() { fs::remove_all(Folder_); }

    // The poly piece at 22050 Hz mono, or at 44.1 kHz stereo.
    const std::string& Path(int seconds, int rate)
    {
        const std::pair<int, int> key{seconds, rate};
        auto it = Paths.find(key);
        if (it != Paths.end())
            return it->second;
        const int channels = rate == zarn::synth::Rate ? 1 : 2;
        const std::string path =
            (Folder_ / ("poly-" + std::to_string(seconds) + "-" + std::to_string(rate) + ".wav")).string();
        zarn::synth::WriteWav(path, zarn::synth::IdentityRecording("poly", seconds, rate, channels), rate, channels);
        return Paths[key] = path;
    }
    std::string Output() const { return (Folder_ / "out.mid").string(); }
    std::string Folder() const { return Folder_.string(); }

private:
    fs::path Folder_;
    std::map<std::pair<int, int>, std::string> Paths;
};

TFixtures& Fixtures()
{
    static TFixtures fixtures;
    return fixtures;
}

// The tool built beside the benchmarks, or the one the variable names (to measure an older build the
// same way).
std::string ToolPath(const char* variable = "ZARN_ROAD_TOOL", const char* name = "transcribe")
{
    if (const char* tool = std::getenv(variable); tool && *tool)
        return tool;
    return (fs::read_symlink("/proc/self/exe").parent_path() / name).string();
}

const TPinned* FindPinned(int seconds, int method, int rate)
{
    for (const TPinned& p : Pinned)
        if (p.Seconds == seconds && p.Method == method && p.Rate == rate)
            return &p;
    return nullptr;
}

// True when the file holds the pinned bytes (or nothing is pinned for the piece).
bool MatchesPinned(const std::string& path, const TPinned* pinned)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return !pinned || (bytes.size() == pinned->Size && zarn::synth::ContentHash(bytes) == pinned->Hash);
}

struct TRun {
    bool Ok = false;
    double CpuSeconds = 0;
    long PeakKilobytes = 0;
};

// Runs the command with its output to /dev/null, or to the file named.
TRun RunTool(const std::vector<std::string>& args, const std::string& outputFile = "/dev/null")
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen(outputFile.c_str(), "w", stdout))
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

// Runs the command over and over and reports the CPU time per audio second; false when a run failed.
bool MeasureRuns(benchmark::State& state, const std::vector<std::string>& args, int seconds)
{
    double cpu = 0;
    double best = 0;
    long peak = 0;
    for (auto _ : state) {
        const TRun run = RunTool(args);
        if (!run.Ok) {
            state.SkipWithError((args[0] + " failed").c_str());
            return false;
        }
        state.SetIterationTime(run.CpuSeconds);
        cpu += run.CpuSeconds;
        best = best > 0 ? std::min(best, run.CpuSeconds) : run.CpuSeconds;
        peak = std::max(peak, run.PeakKilobytes);
    }
    const double perRun = cpu / double(state.iterations());
    state.counters["audio_s_per_cpu_s"] = double(seconds) / perRun;
    // On a shared machine the other loads only ever add time: the best run is the closest to the
    // road's own cost.
    state.counters["best_audio_s_per_cpu_s"] = double(seconds) / best;
    state.counters["cpu_ms_per_audio_s"] = 1000 * perRun / double(seconds);
    state.counters["peak_rss_MB"] = double(peak) / 1024;
    return true;
}

void BM_Road(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    const int method = int(state.range(1));
    const int rate = int(state.range(2));
    const std::string& input = Fixtures().Path(seconds, rate);
    const std::string output = Fixtures().Output();
    std::vector<std::string> args = {ToolPath(), input, output};
    if (method != 0)
        args.insert(args.end(), {"--method", std::to_string(method)});
    const TPinned* pinned = FindPinned(seconds, method, rate);

    if (!MeasureRuns(state, args, seconds))
        return;
    if (!MatchesPinned(output, pinned))
        state.SkipWithError("the MIDI file differs from the pinned transcription");
}

// The program's road: two runs in one process per iteration (the driver starts each time on a store of
// its own that no run has written yet).
void BM_ProgramRoad(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    const int method = int(state.range(1));
    const int rate = int(state.range(2));
    const std::string& input = Fixtures().Path(seconds, rate);
    const std::string stem = Fixtures().Folder() + "/program";
    const std::string report = Fixtures().Folder() + "/program.txt";
    std::vector<std::string> args = {ToolPath("ZARN_ROAD_PROGRAM", "programroad"), input, stem};
    if (method != 0)
        args.insert(args.end(), {"--method", std::to_string(method)});
    const TPinned* pinned = FindPinned(seconds, method, rate);

    // CPU seconds and page faults of the first and the later transcription, opening included.
    double open[2] = {}, transcribe[2] = {};
    double faults[2] = {}, resident[2] = {}, window[2] = {};
    for (auto _ : state) {
        const TRun run = RunTool(args, report);
        std::ifstream lines(report);
        int parsed = 0;
        for (std::string line; std::getline(lines, line);) {
            int index = 0;
            double o = 0, t = 0, w = 0;
            long f = 0, r = 0;
            if (std::sscanf(line.c_str(), "run %d: open %lf transcribe %lf window %lf faults %ld resident %ld", &index,
                            &o, &t, &w, &f, &r) == 6 &&
                index >= 1 && index <= 2) {
                resident[index - 1] += double(r);
                window[index - 1] += w;
                open[index - 1] += o;
                transcribe[index - 1] += t;
                faults[index - 1] += double(f);
                ++parsed;
            }
        }
        if (!run.Ok || parsed != 2) {
            state.SkipWithError("programroad failed");
            break;
        }
        state.SetIterationTime(open[0] + transcribe[0]);
        for (int k = 1; k <= 2; ++k)
            if (!MatchesPinned(stem + "-" + std::to_string(k) + ".mid", pinned)) {
                state.SkipWithError("the MIDI file differs from the pinned transcription");
                return;
            }
    }
    const double n = double(state.iterations());
    const char* names[2] = {"first", "later"};
    for (int k = 0; k < 2; ++k) {
        const std::string name = names[k];
        state.counters[name + "_cpu_ms_per_audio_s"] = 1000 * (open[k] + transcribe[k]) / n / double(seconds);
        state.counters[name + "_open_ms"] = 1000 * open[k] / n;
        state.counters[name + "_window_ms"] = 1000 * window[k] / n;
        state.counters[name + "_faults_k"] = faults[k] / n / 1000;
        state.counters[name + "_resident_after_MB"] = resident[k] / n / 1024;
    }
}

// aubionotes from the PATH, or empty.
std::string FindAubionotes()
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / "aubionotes";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

void BM_Aubionotes(benchmark::State& state)
{
    static const std::string tool = FindAubionotes();
    if (tool.empty()) {
        state.SkipWithError("aubionotes is not installed");
        return;
    }
    const int seconds = int(state.range(0));
    const int rate = int(state.range(1));
    MeasureRuns(state, {tool, "-i", Fixtures().Path(seconds, rate)}, seconds);
}

} // namespace

BENCHMARK(BM_Road)
    ->ArgNames({"seconds", "method", "rate"})
    ->ArgsProduct({{30, 60, 300, 600}, {0, 3}, {22050}})
    ->ArgsProduct({{30, 300}, {0, 3}, {44100}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

BENCHMARK(BM_ProgramRoad)
    ->ArgNames({"seconds", "method", "rate"})
    ->ArgsProduct({{30, 300}, {0, 3}, {22050, 44100}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

BENCHMARK(BM_Aubionotes)
    ->ArgNames({"seconds", "rate"})
    ->ArgsProduct({{30, 300}, {22050, 44100}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
