// Audio CD fixtures: an in-memory disc installed as the CD backend, and track files.
#pragma once

#include "platform/CdAccess.h"

#include "tests/support/AudioFixtures.h"

#include <memory>
#include <vector>

namespace zarn::test {

// Installs an in-memory CD backend for the life of the object.
class MemoryDiscs {
public:
    MemoryDiscs() : backend(std::make_shared<TMemoryCdBackend>()) { SetCdBackend(backend); }
    ~MemoryDiscs() { SetCdBackend(nullptr); }
    MemoryDiscs(const MemoryDiscs&) = delete;
    MemoryDiscs& operator=(const MemoryDiscs&) = delete;

    TMemoryCdBackend::Drive& Add(const std::string& device, const TCdToc& toc)
    {
        return backend->AddDrive(device, toc);
    }
    TMemoryCdBackend& Backend() { return *backend; }

private:
    std::shared_ptr<TMemoryCdBackend> backend;
};

// A track file as the system shows one per track: RIFF "CDDA" with a 24-byte "fmt " chunk (version,
// track number, serial, start and length in sectors, start and length as MSF).
inline std::vector<unsigned char> CdaFile(uint16_t track, std::size_t fmtSize = 24)
{
    std::vector<unsigned char> fmt(fmtSize, 0);
    fmt[0] = 1;
    if (fmtSize >= 4) {
        fmt[2] = static_cast<unsigned char>(track);
        fmt[3] = static_cast<unsigned char>(track >> 8);
    }
    return RiffBuilder("CDDA").Chunk("fmt ", fmt).Build();
}

// The bytes the in-memory disc holds in sectors [first, first + count).
inline std::vector<unsigned char> DiscBytes(std::uint32_t first, std::uint32_t count)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(std::size_t{count} * CD_FRAME_SIZE);
    for (std::uint32_t s = first; s < first + count; ++s)
        for (std::uint32_t b = 0; b < CD_FRAME_SIZE; ++b)
            bytes.push_back(TMemoryCdBackend::FrameByte(s, b));
    return bytes;
}

} // namespace zarn::test
