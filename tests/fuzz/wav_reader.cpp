// Feeds arbitrary bytes as a WAV file through the header walk, the PCM and compressed streams and the
// reader front end with its conversion chain.
#include "audio/FileWAV.h"
#include "audio/WaveReader.h"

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

// The process id in the name keeps fuzzing processes that run side by side from overwriting each
// other's input; an unset or empty TMPDIR falls back to /tmp.
std::string FuzzPath()
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_wav_reader_" + std::to_string(getpid()) + ".wav";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Set up once, at the first input: later inputs reuse the path, and "wb" below truncates the
    // file, so a shorter input keeps no tail of a longer one.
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

    {
        TFileWAV wav(path.c_str());
        if (auto stream = wav.CreateStream()) {
            std::vector<unsigned char> buffer(4096);
            unsigned total = 0;
            // At most 64 reads of 4096 bytes, so the data size a header claims cannot make one
            // input run on.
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
    }

    // The road every opened file takes: 22050 Hz mono 16-bit, then the file's own format.
    TWaveReader reader;
    if (reader.Open(path.c_str())) {
        // Room for 4096 frames of four 32-bit samples, the largest read below.
        std::vector<int32_t> frames(4096 * 4);
        if (reader.SetFormat(22050, 1, 16)) {
            unsigned total = 0;
            for (int i = 0; i < 16; ++i) {
                unsigned got = reader.Read(frames.data(), 4096);
                if (got == 0)
                    break;
                total += got;
            }
            reader.Seek(total / 3);
            reader.Read(frames.data(), 100);
        }
        // Four channels give 1024 frames, again 4096 samples, well inside the buffer.
        if (reader.GetFileChannels() <= 4 && reader.SetNativeFormat())
            reader.Read(frames.data(), 4096 / reader.GetFileChannels());
        // The result is ignored on purpose of coverage: the read also runs after a refused format.
        reader.SetFormat(44100, 2, 32);
        reader.Read(frames.data(), 1000);
    }
    return 0;
}
