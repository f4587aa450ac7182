// The three interfaces audio travels through between a decoder and its consumers.
//
//   decoder  --IAudioStream-->  conversion chain stages --ISampleStream--> ... --IAudioReader--> consumer
//
// IAudioStream: bytes of decoded PCM in the file's own format (interleaved frames, little-endian,
//   8-bit unsigned or 16-bit signed samples), made by a format object.
// ISampleStream: one stage of the conversion chain. Samples inside the chain are signed 32-bit values
//   on the 16-bit scale (16-bit input keeps its value, 8-bit input u becomes (u - 128) * 256); frames
//   are interleaved in the file's channel order. Every stage only averages or interpolates, so every
//   value stays within -32768..32767 and nothing clips.
// IAudioReader: the chain's last stage, delivering frames in the format the consumer asked for.
//
// Ownership: each stage owns its source, so destroying the IAudioReader destroys the whole chain.
// The IAudioStream is NOT owned by the chain: its owner destroys the chain first and the stream after.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

// Frames a buffering stage holds and the most it ever asks of its source in one Read.
inline constexpr unsigned AudioBlockFrames = 8192;

// Reads of a stream that may deliver less than asked before its end: calls readSome(done, wanted)
// until `count` units arrived or a call delivers none, and returns the units that arrived. A call
// that claims more than it was asked for counts as what was asked.
template <class ReadSome> unsigned ReadUntilShort(unsigned count, ReadSome&& readSome)
{
    unsigned done = 0;
    while (done < count) {
        const unsigned got = readSome(done, count - done);
        if (got == 0)
            break;
        done += std::min(got, count - done);
    }
    return done;
}

// Byte stream of decoded PCM.
class IAudioStream {
public:
    virtual ~IAudioStream() = default;
    // Total bytes of the decoded audio (frame count x bytes per frame).
    virtual unsigned GetSize() = 0;
    // Moves the read position; false when the position cannot be reached.
    virtual bool Seek(unsigned bytePosition) = 0;
    // Copies up to byteCount bytes and returns how many were delivered; 0 at the end or after a failure.
    virtual unsigned Read(void* destination, unsigned byteCount) = 0;
};

// One stage of the conversion chain: frames of `channels` interleaved 32-bit samples.
class ISampleStream {
public:
    explicit ISampleStream(unsigned channels) : channels(channels) {}
    virtual ~ISampleStream() = default;
    ISampleStream(const ISampleStream&) = delete;
    ISampleStream& operator=(const ISampleStream&) = delete;

    // Positions the stage so that the next Read starts at that frame of its output.
    virtual bool Seek(unsigned frame) = 0;
    // Frames the stage can deliver from the start.
    virtual unsigned GetLength() = 0;
    // Writes up to `frames` frames (frames x channels samples); fewer only at the end of the data.
    virtual unsigned Read(int32_t* dst, unsigned frames) = 0;

    const unsigned channels;
};

// The converted signal in the requested output format (8-bit unsigned, 16- or 32-bit signed samples).
class IAudioReader {
public:
    IAudioReader() = default;
    virtual ~IAudioReader() = default;
    IAudioReader(const IAudioReader&) = delete;
    IAudioReader& operator=(const IAudioReader&) = delete;

    // Frames of the converted signal.
    virtual unsigned GetLength() = 0;
    // Positions the next Read.
    virtual bool Seek(unsigned frame) = 0;
    // Writes up to `frames` frames in the output format; returns how many, 0 at the end.
    virtual unsigned Read(void* dst, unsigned frames) = 0;
};

// Builds the conversion chain from `stream` (inRate, inChannels, inBits: 8 = unsigned bytes, anything
// else = 16-bit signed) to the output format (outBits: 8, 16, anything else = 32-bit on the 16-bit
// scale). The chain reads and seeks the stream itself; the caller must not touch the stream while the
// chain exists and must destroy the chain before the stream. Returns null when the chain cannot be
// built (the stream is left alone). Rates and channel counts must not be 0.
std::unique_ptr<IAudioReader> CreateWaveConverter(IAudioStream* stream, unsigned inRate, unsigned short inChannels,
                                                  short inBits, unsigned outRate, unsigned short outChannels,
                                                  short outBits);
