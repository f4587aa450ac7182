// makepieces FOLDER KIND:SECONDS ...
//
// Developer tool: writes the generated pieces whose transcriptions are pinned (see
// tests/recognition/IdentityPieces.h) as 22050 Hz mono WAV files FOLDER/KIND-SECONDS.wav, so that the
// transcribe tool can be run on them from the shell.
#include "tests/recognition/IdentityPieces.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: makepieces FOLDER KIND:SECONDS ...\n");
        return 2;
    }
    try {
        std::filesystem::create_directories(argv[1]);
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            const std::size_t colon = arg.find(':');
            if (colon == std::string::npos)
                throw std::invalid_argument("expected KIND:SECONDS, not " + arg);
            const std::string kind = arg.substr(0, colon);
            const int seconds = std::stoi(arg.substr(colon + 1));
            const std::string path = std::string(argv[1]) + "/" + kind + "-" + std::to_string(seconds) + ".wav";
            zarn::synth::WriteWav(path, zarn::synth::IdentityPiece(kind, seconds));
            std::printf("%s\n", path.c_str());
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "makepieces: %s\n", error.what());
        return 1;
    }
}
