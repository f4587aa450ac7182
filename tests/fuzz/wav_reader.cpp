// Feeds arbitrary bytes as a WAV file through the header walk and the PCM and compressed streams.
#include "audio/FileWAV.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::string FuzzPath()
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_wav_reader_" + std::to_string(getpid()) + ".wav";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        av_log_set_level(AV_LOG_QUIET);
        return FuzzPath();
    }();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }

    TFileWAV wav(path.c_str());
    if (auto stream = wav.CreateStream()) {
        std::vector<unsigned char> buffer(4096);
        unsigned total = 0;
        for (int i = 0; i < 64; ++i) {
            unsigned got = stream->Read(buffer.data(), static_cast<unsigned>(buffer.size()));
            if (got == 0)
                break;
            total += got;
        }
        stream->Seek(total / 2);
        stream->Read(buffer.data(), 1000);
        stream->Seek(0);
        stream->Read(buffer.data(), 333);
    }
    return 0;
}
