// The AIFF family and the other containers libaudiofile reads (AIFF, AIFF-C, NeXT/Sun AU and SND,
// IRCAM SF): the library recognises the container from the content and delivers every file as 16-bit
// little-endian two's complement frames.
#pragma once

#include "audio/FileHeader.h"

#include <audiofile.h>

#include <memory>
#include <string>
#include <vector>

class TFileAIF : public TFileHeader {
public:
    // Never throws: a file the library cannot open is not open; a file without rate or channels is bad;
    // one the library cannot deliver as 16-bit little-endian frames is unsupported.
    explicit TFileAIF(const char* path);
    explicit TFileAIF(TFileDescriptor file);
    ~TFileAIF() override;

    bool IsOpen() const override { return handle != nullptr; }
    bool IsBad() const override;
    std::unique_ptr<IAudioStream> CreateStream() override;
    bool IsCompressed() const override { return !compressionName.empty(); }

    int GetFormatVersion() const { return version; }
    // The library's short label and description of the container; empty when unknown.
    const std::string& GetFormatLabel() const { return label; }
    const std::string& GetFormatDescription() const { return description; }
    // The name of the track's compression; empty for uncompressed data.
    const std::string& GetCompressionName() const { return compressionName; }

private:
    int version = 0;
    std::string label;
    std::string description;
    std::string compressionName;
    AFfilehandle handle = nullptr;
};

// The decoded bytes of a TFileAIF. Reads of any byte count work: a frame that a read splits is kept in
// a one-frame buffer and its remaining bytes come first in the next read.
class TAudioStreamAIF : public IAudioStream {
public:
    TAudioStreamAIF(AFfilehandle handle, int frameCount);

    unsigned GetSize() override { return totalSize; }
    bool Seek(unsigned bytePosition) override;
    unsigned Read(void* destination, unsigned byteCount) override;

private:
    AFfilehandle handle;
    int frameCount;
    unsigned frameSize;
    unsigned totalSize;
    std::vector<unsigned char> buffer; // one frame
    unsigned bufferOffset;             // bytes of the buffered frame already delivered
};
