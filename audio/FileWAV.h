// RIFF WAVE files: 8- and 16-bit PCM read as it is, every other format tag decoded through the codec
// session (platform/CodecSession.h).
#pragma once

#include "audio/FileHeader.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class TFileWAV : public TFileHeader {
public:
    // Format tags with a meaning of their own here.
    static constexpr std::uint16_t TagPCM = 0x0001;
    static constexpr std::uint16_t TagMPEGLayer3 = 0x0055;

    // Reads the header; never throws for bad content.
    explicit TFileWAV(const char* path);
    explicit TFileWAV(TFileDescriptor file);
    ~TFileWAV() override;

    bool IsBad() const override { return description.empty(); }
    bool IsOpen() const override { return file.IsOpen(); }
    std::unique_ptr<IAudioStream> CreateStream() override;

    // The data is decoded through the codec session (not plain PCM).
    bool IsCompressed() const override { return compressed; }
    bool CarriesMpegAudio() const override { return GetFormatTag() == TagMPEGLayer3; }
    // Format tag of the kept description (0 when bad).
    std::uint16_t GetFormatTag() const;
    // The kept "fmt " description: at least 20 bytes, extra-size field 0 unless the chunk set it.
    const std::vector<std::uint8_t>& GetDescription() const { return description; }
    std::uint32_t GetDataSize() const { return dataSize; }
    std::uint64_t GetDataOffset() const { return dataOffset; }
    // Set when the last CreateStream of compressed data could not start a decoder.
    const char* GetStreamError() const override { return streamError; }

private:
    void ReadHeader();
    bool CheckDescription(bool haveFact);

    bool compressed = false;
    std::vector<std::uint8_t> description;
    TInputFile file;
    std::uint32_t dataSize = 0;
    std::uint64_t dataOffset = 0;
    const char* streamError = nullptr;
};
