// Writes the calibration click track "tapping.wav" (our own synthesised clicks).
// Usage: maketapping [path]   (default: data/tapping.wav)
#include "audio/Latency.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string path = argc > 1 ? argv[1] : "data/tapping.wav";
    std::string error;
    if (!WriteTappingFile(path, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::printf("%s written\n", path.c_str());
    return 0;
}
