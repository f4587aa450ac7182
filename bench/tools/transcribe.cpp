// transcribe IN OUT.mid [--method N] [--settings PRESET] [--times]
//
// Developer tool: runs the conversion pipeline headless with the program's default settings (or the
// recognition preset PRESET, and the method N) and writes the notes as a MIDI file. --times prints
// the wall-clock split of the steps: read, tuning, recognition, key, write.
#include "recognition/Transcribe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <malloc.h>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: transcribe IN OUT.mid [--method N] [--settings PRESET] [--times]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // One short-lived process, one conversion: memory freed by one step is taken again by the next
    // instead of going back to the system and being faulted in afresh (page faults were a third of
    // the CPU time of a short file). The worker thread allocates from the same arena.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_ARENA_MAX, 1);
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
