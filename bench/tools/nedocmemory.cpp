// Time and peak memory of opening and saving a note-editor document, measured by hand in an
// optimised build:
//   nedocmemory make COUNT PATH   writes a document of COUNT notes (a tenth of them long) with bars
//   nedocmemory open PATH         opens it
//   nedocmemory save PATH OUT     opens it, then saves it as OUT
//   nedocmemory notecost          the heap a collection takes for a note, by the seconds it covers
// Each step prints its time and the peak resident memory it reached (the peak is reset between the
// opening and the save).
#include "editor/model/NEData.h"
#include "tests/support/NoteDocuments.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

long StatusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

template <class F> void Measure(const char* what, F&& step)
{
    ResetPeak();
    const long before = StatusKilobytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %.2f s, resident before %.1f MB, peak %.1f MB\n", what, seconds, before / 1024.0,
                StatusKilobytes("VmHWM:") / 1024.0);
}

// Heap bytes a collection of notes each covering `seconds` takes, per note.
double HeapPerNote(double seconds)
{
    constexpr int Count = 100000;
    const auto heap = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd; // small blocks and mapped ones
    };
    {
        TNotes notes;
        const std::size_t empty = heap();
        for (int i = 0; i < Count; ++i) {
            const uint32_t begin = uint32_t(i) * 2205; // ten notes a second
            notes.AddNote(begin, begin + uint32_t(seconds * 22050), uint8_t(i % 84), 0, 0, 1, 1);
        }
        return double(heap() - empty) / Count;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "make" && argc == 4) {
            zarn::test::MakeMeasuredDocument(std::atoi(argv[2]), 0)->SaveToFile(argv[3]);
        } else if (mode == "notecost") {
            for (const double seconds : {0.01, 0.5, 1.5, 10.0, 62.5, 63.5, 100.0})
                std::printf("a note of %.2f s: %.1f bytes\n", seconds, HeapPerNote(seconds));
        } else if (mode == "open" && argc == 3) {
            TPtr<TNEData> doc;
            Measure("open", [&] { doc = LoadNEData(argv[2]); });
            std::printf("%zu notes\n", doc->Notes->GetNoteCount());
        } else if (mode == "save" && argc == 4) {
            TPtr<TNEData> doc;
            Measure("open", [&] { doc = LoadNEData(argv[2]); });
            Measure("save", [&] { doc->SaveToFile(argv[3]); });
        } else {
            std::fprintf(stderr, "usage: nedocmemory make COUNT PATH | open PATH | save PATH OUT\n");
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
