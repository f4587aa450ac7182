// Opening an audio file in the audio window: opening the audio source and building the 5000-column
// waveform overview, for a 10-minute 44.1 kHz stereo WAV file and a 10-minute MP3 file (made once
// at start and removed at exit). Reported as audio seconds per second of wall time.
#include "app/WaveOverview.h"
#include "audio/Hwav.h"
#include "audio/WaveFileWriter.h"
#include "platform/Paths.h"
#include "tests/support/AudioFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int Seconds = 600;
constexpr unsigned FileRate = 44100;

// Music-like test signal: two tones with a slow envelope, different in both channels.
std::vector<int16_t> Block(int second)
{
    std::vector<int16_t> samples(FileRate * 2);
    for (unsigned i = 0; i < FileRate; ++i) {
        const double t = second + static_cast<double>(i) / FileRate;
        const double envelope = 0.5 + 0.5 * std::sin(t * 0.9);
        samples[2 * i] = static_cast<int16_t>(9000 * envelope * std::sin(2 * M_PI * 220 * t));
        samples[2 * i + 1] = static_cast<int16_t>(7000 * envelope * std::sin(2 * M_PI * 330 * t));
    }
    return samples;
}

class TBenchFiles {
public:
    TBenchFiles()
        : Wav(GetTempFolder() + "/zarn_bench_overview.wav"), Mp3(GetTempFolder() + "/zarn_bench_overview.mp3")
    {
        TWaveFileWriter writer;
        std::vector<int16_t> all;
        if (writer.Open(Wav.c_str(), FileRate, 2, 16)) {
            for (int s = 0; s < Seconds; ++s) {
                const std::vector<int16_t> block = Block(s);
                writer.Write(block.data(), static_cast<unsigned>(block.size() * sizeof(int16_t)));
                all.insert(all.end(), block.begin(), block.end());
            }
            writer.Close();
        }
        Mp3Made = zarn::test::EncodeAudioFile(Mp3, "mp3", "libmp3lame", FileRate, 2, all, 192000);
    }
    ~TBenchFiles()
    {
        std::remove(Wav.c_str());
        std::remove(Mp3.c_str());
    }

    const std::string Wav;
    const std::string Mp3;
    bool Mp3Made = false;
};

TBenchFiles& Files()
{
    static TBenchFiles files;
    return files;
}

// Arg 0: the WAV file, 1: the MP3 file.
void BM_OpenAndBuildOverview(benchmark::State& state)
{
    const bool mp3 = state.range(0) == 1;
    if (mp3 && !Files().Mp3Made) {
        state.SkipWithError("no MP3 encoder");
        return;
    }
    const std::string& path = mp3 ? Files().Mp3 : Files().Wav;
    for (auto _ : state) {
        hwav source(WaveWindow::Rate);
        if (source.Open(path) != 0) {
            state.SkipWithError("cannot open the file");
            return;
        }
        WaveWindow::THwavOverviewSource overviewSource(source);
        WaveWindow::TWaveOverview overview;
        std::atomic<int> progress{0};
        WaveWindow::BuildOverview(overviewSource, overview, progress, {});
        benchmark::DoNotOptimize(overview.Max1.data());
    }
    // Audio seconds per second of wall time.
    state.counters["audio_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenAndBuildOverview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
