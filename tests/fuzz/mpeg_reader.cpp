// Feeds arbitrary bytes to the MPEG audio reader as an .mp3 file: opening and scanning, then stereo and
// mixed-down mono streams read in pieces and sought around.
#include "audio/FileMPEG.h"
#include "tests/fuzz/AudioFileFuzz.h"

static volatile unsigned g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = WriteFuzzFile(data, size, "mp3");
    TFileMPEG file(path.c_str());
    unsigned sum = file.GetSampleRate() + file.GetChannels() + static_cast<unsigned>(file.GetFrameCount());
    for (bool mono : {false, true})
        if (auto stream = file.MakeStream(mono))
            sum += DrainAudioStream(*stream);
    g_sink = sum;
    return 0;
}
