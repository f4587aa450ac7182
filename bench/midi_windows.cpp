// Files of 10 000 to 1 000 000 tempo changes (TempoChangeFiles.h) through the program's windows, the
// way a user meets them: File → Open puts the file in a MIDI window (reading, import, bars and the
// window), "Edit" opens its notes in the note editor, and the note editor saves them as a MIDI file.
// Measured: the whole road per file (closing the windows again is left out), with the seconds of each
// step as counters. The program runs on the offscreen platform, on a store and data folder of the
// benchmark's own, as for a user who never ran it; the question whether to keep the note editor's
// unsaved document when its window closes is answered No, any other message box fails the run.
#include "app/DocumentOpening.h"
#include "app/ui/MIDIChild.h"
#include "app/ui/MainForm.h"
#include "app/ui/NoteEditorChild.h"
#include "bench/OffscreenProgram.h"
#include "bench/TempoChangeFiles.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tempobench::TShape;

using benchprogram::Settle;

TMainForm* Form = nullptr;
benchprogram::TAnswerNoBoxes* Boxes = nullptr;
std::string Folder;

template <class TWindow> TWindow* FindWindow()
{
    for (QMdiSubWindow* sub : Form->GetMdiArea()->subWindowList())
        if (auto* window = dynamic_cast<TWindow*>(sub->widget()))
            return window;
    return nullptr;
}

std::string TempoChangeFilePath(uint32_t n, TShape shape)
{
    const std::string path = Folder + "/tempo-" + std::to_string(int(shape)) + "-" + std::to_string(n) + ".mid";
    if (!std::filesystem::exists(path)) {
        const tempobench::Bytes bytes = tempobench::MakeTempoChangeFile(n, shape);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return path;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

template <TShape Shape> void BM_TempoChangesInWindows(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const auto n = uint32_t(state.range(0));
    const std::string path = TempoChangeFilePath(n, Shape), saved = Folder + "/saved.mid";
    double window = 0, editor = 0, save = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        OpenDocumentFileByKind(path);
        Settle();
        TMIDIChild* midi = FindWindow<TMIDIChild>();
        const auto opened = Clock::now();
        if (!midi || Boxes->Failed) {
            state.SkipWithError("the file did not open in a MIDI window");
            break;
        }
        midi->doEditMidi->trigger();
        Settle();
        TNoteEditorChild* child = FindWindow<TNoteEditorChild>();
        const auto edited = Clock::now();
        if (!child || child->GetEditor()->SaveToFile(saved) != TNESaveResult::WrittenNotBound) {
            state.SkipWithError("the note editor did not open or save");
            break;
        }
        const auto written = Clock::now();
        state.PauseTiming();
        Form->GetMdiArea()->closeAllSubWindows();
        Settle();
        std::filesystem::remove(saved);
        state.ResumeTiming();
        window += Seconds(opened - start);
        editor += Seconds(edited - opened);
        save += Seconds(written - edited);
    }
    state.counters["window_s"] = benchmark::Counter(window, benchmark::Counter::kAvgIterations);
    state.counters["editor_s"] = benchmark::Counter(editor, benchmark::Counter::kAvgIterations);
    state.counters["save_s"] = benchmark::Counter(save, benchmark::Counter::kAvgIterations);
    state.SetComplexityN(n);
}

#define TEMPO_CHANGE_BENCHMARK(shape)                                                                                  \
    BENCHMARK_TEMPLATE(BM_TempoChangesInWindows, shape)                                                                \
        ->RangeMultiplier(10)                                                                                          \
        ->Range(10000, 1000000)                                                                                        \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Complexity(benchmark::oN)
TEMPO_CHANGE_BENCHMARK(TShape::OneTickApart);
TEMPO_CHANGE_BENCHMARK(TShape::HalfBeats);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        benchprogram::TOffscreenProgram program("bench_midi_windows", argv);
        if (!program.Started())
            return 1;
        Folder = program.Folder();
        benchprogram::TAnswerNoBoxes boxes("bench_midi_windows");
        Boxes = &boxes;
        TMainForm form(std::vector<std::string>{});
        Form = &form;
        form.show();
        Settle();
        benchmark::RunSpecifiedBenchmarks();
        form.close();
        Settle();
        Form = nullptr;
        Boxes = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
