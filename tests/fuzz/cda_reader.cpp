// Feeds arbitrary bytes as a CD track file together with an arbitrary table of contents of the disc
// in the drive, and reads a little of the track that results.
//
// Input: first track, last track, entry count n, then n entries of 6 bytes (track number, data-track
// flag, start address as 4 bytes big-endian), then the bytes of the track file.
#include "audio/FileCDA.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string FuzzPath()
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_cda_reader_" + std::to_string(getpid()) + ".cda";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = FuzzPath();
    if (size < 3)
        return 0;
    TCdToc toc;
    toc.FirstTrack = data[0];
    toc.LastTrack = data[1];
    const std::size_t entries = data[2];
    std::size_t at = 3;
    for (std::size_t i = 0; i < entries && at + 6 <= size; ++i, at += 6) {
        TCdTocEntry entry;
        entry.Track = data[at];
        entry.DataTrack = (data[at + 1] & 1) != 0;
        entry.Address = (std::uint32_t{data[at + 2]} << 24) | (std::uint32_t{data[at + 3]} << 16) |
            (std::uint32_t{data[at + 4]} << 8) | data[at + 5];
        toc.Entries.push_back(entry);
    }
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + at, 1, size - at, f);
        std::fclose(f);
    } else {
        return 0;
    }

    auto backend = std::make_shared<TMemoryCdBackend>();
    backend->AddDrive("/dev/sr0", toc);
    SetCdBackend(backend);
    {
        TFileCDA track(path.c_str());
        if (auto stream = track.CreateStream()) {
            std::vector<unsigned char> buffer(8000);
            stream->Read(buffer.data(), static_cast<unsigned>(buffer.size()));
            stream->Seek(stream->GetSize() / 2);
            stream->Read(buffer.data(), 3000);
            stream->Seek(stream->GetSize() - 1);
            stream->Read(buffer.data(), 10);
        }
    }
    SetCdBackend(nullptr);
    return 0;
}
