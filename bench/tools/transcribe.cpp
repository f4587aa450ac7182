// transcribe IN OUT.mid [--method N] [--settings PRESET] [--times]
//
// Developer tool: runs the conversion pipeline headless with the program's default settings (or the
// recognition preset PRESET, and the method N) and writes the notes as a MIDI file. --times prints
// the wall-clock split of the steps: read, tuning, recognition, key, write.
#include "platform/SettingsStore.h"
#include "recognition/Transcribe.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <malloc.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: transcribe IN OUT.mid [--method N] [--settings PRESET] [--times]\n");
    return 2;
}

// One short-lived process, one conversion: memory freed by one step is taken again by the next instead
// of going back to the system and being faulted in afresh, and the heap is laid out in huge pages
// where the system offers them on request. Each first touch of a fresh page is a fault, and the
// faults of the conversion's buffers were a third of the CPU time of a short file. The worker thread
// allocates from the same heap.
void PrepareHeap()
{
    constexpr int MadviseCollapse = 25; // not in every system's headers yet
    constexpr std::size_t Huge = std::size_t(2) << 20;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TOP_PAD, 128 << 20);
    // An allocation larger than what the heap holds now makes it grow by the pad at once.
    void* probe = std::malloc(Huge);
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const auto first = (at + Huge - 1) & ~(Huge - 1);
    const auto last = end & ~(Huge - 1);
    // Only where the probe came from the heap's end, as it does with the settings above.
    if (probe && at < end && last > first + Huge) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        // The allocator has already written behind the probe, in small pages; the huge page that
        // holds that spot is made now (where the system can), or the next allocations would fault
        // it in page by page.
        madvise(reinterpret_cast<void*>(first), Huge, MadviseCollapse);
    }
    std::free(probe);
}

} // namespace

int main(int argc, char** argv)
{
    PrepareHeap();
    // The tool reads nothing from the user's store and writes nothing into it: the program folder is
    // the tool's own and every setting is the default (or the preset's). Without the file store the
    // tool starts without the toolkit that reads the store's file.
    SetSettingsStoreMaker(&MakeEmptyStore);
    TTranscribeOptions options;
    bool times = false;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--times") {
            times = true;
        } else if (arg == "--method" && i + 1 < argc) {
            char* end = nullptr;
            options.Method = int(std::strtol(argv[++i], &end, 10));
            if (*end != '\0' || options.Method <= 0)
                return Usage();
        } else if (arg == "--settings" && i + 1 < argc) {
            options.Preset = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else if (positional == 0) {
            options.Input = arg;
            ++positional;
        } else if (positional == 1) {
            options.Output = arg;
            ++positional;
        } else {
            return Usage();
        }
    }
    if (positional != 2)
        return Usage();
    try {
        const TTranscribeTimes split = TranscribeToMidi(options);
        std::printf("%zu notes written to %s\n", split.NoteCount, options.Output.c_str());
        if (times)
            std::printf("read %.3f s, tuning %.3f s, recognition %.3f s, key %.3f s, write %.3f s\n", split.Read,
                        split.Tuning, split.Recognition, split.Key, split.Write);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "transcribe: %s\n", error.what());
        return 1;
    }
}
