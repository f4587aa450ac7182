// Feeds arbitrary bytes to the WMA reader: opening (which throws its failure texts), then the decoded
// stream read in pieces and sought around.
#include "audio/FileWMA.h"
#include "tests/fuzz/AudioFileFuzz.h"

#include <stdexcept>

extern "C" {
#include <libavutil/log.h>
}

static volatile unsigned g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    av_log_set_level(AV_LOG_QUIET);
    std::string path = WriteFuzzFile(data, size, "wma");
    unsigned sum = 0;
    try {
        TFileWMA file(path.c_str());
        sum = file.GetSampleRate() + file.GetChannels() + static_cast<unsigned>(file.GetFrameCount());
        if (auto stream = file.CreateStream())
            sum += DrainAudioStream(*stream);
    } catch (const std::runtime_error& e) {
        sum = static_cast<unsigned>(std::string(e.what()).size());
    }
    g_sink = sum;
    return 0;
}
