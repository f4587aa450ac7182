// An IAudioStream over bytes held in memory: PCM made by the program itself, and tests of
// everything that reads through the conversion chain.
#pragma once

#include "audio/AudioStreams.h"

#include <algorithm>
#include <cstring>
#include <vector>

class TMemAudioStream : public IAudioStream {
public:
    explicit TMemAudioStream(std::vector<unsigned char> bytes) : data(std::move(bytes)) {}

    // PCM from 16-bit samples, little-endian.
    static std::vector<unsigned char> Pcm16(const std::vector<int16_t>& samples)
    {
        std::vector<unsigned char> bytes(samples.size() * 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            auto v = static_cast<uint16_t>(samples[i]);
            bytes[2 * i] = static_cast<unsigned char>(v & 0xFF);
            bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
        }
        return bytes;
    }

    unsigned GetSize() override { return static_cast<unsigned>(data.size()); }

    bool Seek(unsigned bytePosition) override
    {
        if (failSeeks || bytePosition > data.size())
            return false;
        position = bytePosition;
        return true;
    }

    unsigned Read(void* destination, unsigned byteCount) override
    {
        size_t n = std::min<size_t>(byteCount, data.size() - position);
        if (maxReadBytes != 0)
            n = std::min<size_t>(n, maxReadBytes);
        if (n != 0)
            std::memcpy(destination, data.data() + position, n);
        position += n;
        ++readCalls;
        largestRead = std::max(largestRead, byteCount);
        return static_cast<unsigned>(n);
    }

    std::vector<unsigned char> data;
    size_t position = 0;
    // When not 0, no Read delivers more than this many bytes (a decoder that delivers in pieces).
    unsigned maxReadBytes = 0;
    // When set, every Seek fails.
    bool failSeeks = false;
    unsigned readCalls = 0;
    unsigned largestRead = 0; // the largest byteCount asked for
};
