// Build step: plans every transform platform/Fft.cpp can be asked for, the way it plans them, and
// writes FFTW's wisdom about them as a C++ source defining FftWisdom.
// Usage: MakeFftWisdom OUT.cpp
#include "platform/FftPlanning.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeFftWisdom OUT.cpp\n");
        return 2;
    }
    for (int bits = 1; bits <= MaxFftLog2; ++bits) {
        // cdft_c of n doubles is a complex transform of n / 2 points.
        for (TFftKind kind : {TFftKind::ComplexForward, TFftKind::ComplexBackward})
            if (bits < MaxFftLog2)
                fftw_destroy_plan(MakeFftPlan(kind, 1 << bits));
        for (TFftKind kind : {TFftKind::RealForward, TFftKind::RealBackward})
            fftw_destroy_plan(MakeFftPlan(kind, 1 << bits));
    }
    char* wisdom = fftw_export_wisdom_to_string();
    const std::string text = wisdom ? wisdom : "";
    fftw_free(wisdom);
    fftw_cleanup();

    const std::string temporary = std::string(argv[1]) + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out)
        return 1;
    std::fprintf(out,
                 "// Made by MakeFftWisdom at build time.\n#include \"platform/FftPlanning.h\"\n\n"
                 "const char* const FftWisdom =\n");
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            std::fprintf(out, "    \"%s\\n\"\n", line.c_str());
            line.clear();
        } else {
            if (c == '"' || c == '\\')
                line += '\\';
            line += c;
        }
    }
    std::fprintf(out, "    \"%s\";\n", line.c_str());
    const bool ok = std::fclose(out) == 0;
    return ok && std::rename(temporary.c_str(), argv[1]) == 0 ? 0 : 1;
}
