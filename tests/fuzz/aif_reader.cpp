// Feeds arbitrary bytes to the AIFF-family reader (AIFF, AIFC, AU, SND, SF and whatever else the
// library recognises): opening, then the 16-bit stream read in pieces and sought around.
#include "audio/FileAIF.h"
#include "tests/fuzz/AudioFileFuzz.h"

static volatile unsigned g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = WriteFuzzFile(data, size, "aif");
    TFileAIF file(path.c_str());
    unsigned sum = file.GetSampleRate() + file.GetChannels() + static_cast<unsigned>(file.GetFrameCount()) +
        static_cast<unsigned>(file.GetCompressionName().size());
    if (auto stream = file.CreateStream())
        sum += DrainAudioStream(*stream);
    g_sink = sum;
    return 0;
}
