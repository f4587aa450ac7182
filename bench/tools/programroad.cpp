// programroad IN OUT-STEM [--runs N] [--method N]
//
// Developer tool: the transcription road as a user of the program meets it. Starts the program as
// main does (the toolkit on the offscreen platform, the file store, the wiring, the main window), then
// N times (2 unless told; 0 measures the start-up alone): opens IN with the program's open command,
// selects the whole recording in the audio window and triggers its "Transcribe Audio into MIDI"
// action, whose result opens in the note editor; then closes every document window. Each run's notes
// are also written as OUT-STEM-K.mid (K from 1), the way the transcribe tool writes them. Prints one
// line per run:
//   run K: open CPU-S transcribe CPU-S window CPU-S faults N resident KB
// with the process's user + system CPU seconds (every thread) spent opening and transcribing (the
// result's window included), of these the seconds spent opening the note editor on the result, the
// page faults taken while transcribing, and the resident memory once the windows are closed again.
// The program runs as for a user who never ran it, on a store and data folder of the driver's own.
// The composition analysis, a dialog the user reads, is turned off; so are the start-up wizard and
// tips. Closing the result's window, the question whether to save it is answered No; any other
// message box fails the run.
#include "app/DocumentOpening.h"
#include "app/ui/MainForm.h"
#include "app/ui/WaveChild.h"
#include "bench/OffscreenProgram.h"
#include "foundation/AlgData.h"
#include "foundation/GenData.h"
#include "foundation/ui/LongOperationForm.h"
#include "model/MidData.h"
#include "model/Notes.h"
#include "recognition/Conversion.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: programroad IN OUT-STEM [--runs N] [--method N]\n");
    return 2;
}

struct TUsage {
    double Cpu = 0;
    long Faults = 0;
};

TUsage Now()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 + double(usage.ru_stime.tv_sec) +
                double(usage.ru_stime.tv_usec) * 1e-6,
            usage.ru_minflt + usage.ru_majflt};
}

// The process's resident memory now, in kilobytes.
long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

using benchprogram::Settle;

} // namespace

int main(int argc, char** argv)
{
    std::string input, stem;
    int runs = 2;
    int method = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--runs" || arg == "--method") && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < (arg == "--runs" ? 0 : 1))
                return Usage();
            (arg == "--runs" ? runs : method) = int(value);
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else if (input.empty()) {
            input = arg;
        } else if (stem.empty()) {
            stem = arg;
        } else {
            return Usage();
        }
    }
    if (stem.empty())
        return Usage();
    input = std::filesystem::absolute(input).string();

    benchprogram::TOffscreenProgram program("programroad", argv);
    if (!program.Started())
        return 1;
    benchprogram::TAnswerNoBoxes boxes("programroad");
    int status = 0;
    {
        TMainForm mainForm(std::vector<std::string>{});
        TiLongOperationForm progressWindow(&mainForm);
        mainForm.show();
        Settle();
        GetGenData()->OpenCompositionAnalysis = false;
        GetGenData()->OpenNoteEditor = true;
        if (method != 0)
            GetAlgData()->PitchMethod.SetValue(method);

        // The notes of each result are written beside the note editor that shows them.
        TConversionShell& shell = GetConversionShell();
        const auto showResult = shell.ShowNoteEditorDocument;
        std::string output;
        double window = 0;
        shell.ShowNoteEditorDocument = [&](const TPtr<TGSData>& gsData, const TPtr<TNotes>& notes,
                                           const TPtr<TFeatures>& features, const std::string& name) {
            TMidData::Create(TPtr<TGSData>(), notes, features, name)->SaveToFile(output);
            const TUsage before = Now();
            showResult(gsData, notes, features, name);
            window = Now().Cpu - before.Cpu;
        };

        for (int run = 1; run <= runs && status == 0; ++run) {
            output = stem + "-" + std::to_string(run) + ".mid";
            std::filesystem::remove(output);
            const TUsage start = Now();
            OpenDocumentFileByKind(input);
            TWaveChild* audio = GetWaveWindow();
            if (!audio || boxes.Failed) {
                std::fprintf(stderr, "programroad: %s did not open in the audio window\n", input.c_str());
                status = 1;
                break;
            }
            audio->doSelectAll->trigger();
            const TUsage opened = Now();
            window = 0;
            audio->doTranscribe->trigger();
            Settle();
            const TUsage done = Now();
            if (boxes.Failed || !std::filesystem::exists(output)) {
                std::fprintf(stderr, "programroad: the transcription failed\n");
                status = 1;
                break;
            }
            mainForm.GetMdiArea()->closeAllSubWindows();
            Settle();
            std::printf("run %d: open %.6f transcribe %.6f window %.6f faults %ld resident %ld\n", run,
                        opened.Cpu - start.Cpu, done.Cpu - opened.Cpu, window, done.Faults - opened.Faults,
                        ResidentKilobytes());
            std::fflush(stdout);
        }
        mainForm.close();
        Settle();
    }
    return status;
}
