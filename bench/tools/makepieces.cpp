// makepieces FOLDER KIND:SECONDS[:RATE[:CHANNELS]] ...
//
// Developer tool: writes the generated pieces whose transcriptions are pinned (see
// tests/recognition/IdentityPieces.h) as 16-bit WAV files, so that the transcribe tool can be run on
// them from the shell: FOLDER/KIND-SECONDS.wav at 22050 Hz mono, or FOLDER/KIND-SECONDS-RATE-CHANNELS.wav
// at another rate or in two channels.
#include "tests/recognition/IdentityPieces.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: makepieces FOLDER KIND:SECONDS[:RATE[:CHANNELS]] ...\n");
        return 2;
    }
    try {
        std::filesystem::create_directories(argv[1]);
        for (int i = 2; i < argc; ++i) {
            std::vector<std::string> fields;
            std::stringstream arg(argv[i]);
            for (std::string field; std::getline(arg, field, ':');)
                fields.push_back(field);
            if (fields.size() < 2 || fields.size() > 4)
                throw std::invalid_argument(std::string("expected KIND:SECONDS[:RATE[:CHANNELS]], not ") + argv[i]);
            const std::string& kind = fields[0];
            const int seconds = std::stoi(fields[1]);
            const int rate = fields.size() > 2 ? std::stoi(fields[2]) : zarn::synth::Rate;
            const int channels = fields.size() > 3 ? std::stoi(fields[3]) : 1;
            std::string path = std::string(argv[1]) + "/" + kind + "-" + std::to_string(seconds);
            if (rate != zarn::synth::Rate || channels != 1)
                path.append("-").append(std::to_string(rate)).append("-").append(std::to_string(channels));
            path += ".wav";
            zarn::synth::WriteWav(path, zarn::synth::IdentityRecording(kind, seconds, rate, channels), rate, channels);
            std::printf("%s\n", path.c_str());
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "makepieces: %s\n", error.what());
        return 1;
    }
}
