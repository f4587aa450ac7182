// The first two stages of the conversion chain: the sample readers that widen the decoded bytes to
// 32-bit samples, and the channel stage that groups them into frames, averages groups of samples
// into a mono signal, or averages groups of channels down to fewer channels.
#pragma once

#include "audio/AudioStreams.h"
#include "audio/FrameWindow.h"

#include <cstdint>
#include <memory>

// First stage: samples of the stream (all channels counted, no grouping into frames). Borrows the
// stream; its owner (a channel reader or an averaging reader) deletes it.
class ILongStream {
public:
    explicit ILongStream(IAudioStream* stream) : stream(stream) {}
    virtual ~ILongStream() = default;
    ILongStream(const ILongStream&) = delete;
    ILongStream& operator=(const ILongStream&) = delete;

    // Samples in the stream.
    virtual unsigned GetLength() = 0;
    // Positions the stream at that sample.
    virtual bool Seek(unsigned sample) = 0;
    // Writes up to `samples` samples to dst (which holds `samples` values) and returns how many.
    virtual unsigned Read(int32_t* dst, unsigned samples) = 0;

protected:
    // Reads until `bytes` bytes arrived or the stream delivers nothing more, so that a decoder that
    // hands out its data in pieces never splits a frame.
    unsigned ReadFully(unsigned char* dst, unsigned bytes);

    IAudioStream* stream;
};

// Unsigned 8-bit samples: byte u becomes (u - 128) * 256.
class TLongStream__8bits final : public ILongStream {
public:
    using ILongStream::ILongStream;
    unsigned GetLength() override;
    bool Seek(unsigned sample) override;
    unsigned Read(int32_t* dst, unsigned samples) override;
};

// Signed 16-bit little-endian samples, kept as they are; an odd last byte is never a sample.
class TLongStream_16bits final : public ILongStream {
public:
    using ILongStream::ILongStream;
    unsigned GetLength() override;
    bool Seek(unsigned sample) override;
    unsigned Read(int32_t* dst, unsigned samples) override;
};

// Channel readers: frames of the first stage's samples. A trailing partial frame is never a frame.
class IChannelReader : public ISampleStream {
public:
    ILongStream* First() const { return first.get(); }
    bool Seek(unsigned frame) override;
    unsigned GetLength() override;
    unsigned Read(int32_t* dst, unsigned frames) override;

protected:
    IChannelReader(std::unique_ptr<ILongStream> first, unsigned channels);
    std::unique_ptr<ILongStream> first;
};

class TMonoReader final : public IChannelReader {
public:
    explicit TMonoReader(std::unique_ptr<ILongStream> first) : IChannelReader(std::move(first), 1) {}
};

class TStereoReader final : public IChannelReader {
public:
    explicit TStereoReader(std::unique_ptr<ILongStream> first) : IChannelReader(std::move(first), 2) {}
};

class TMultiChannelReader final : public IChannelReader {
public:
    TMultiChannelReader(std::unique_ptr<ILongStream> first, unsigned channels)
        : IChannelReader(std::move(first), channels)
    {
    }
};

// Mono stage whose every sample is the mean of n consecutive samples of the first stage: the mix of
// all channels of a frame, or at a whole rate ratio the mix of several frames at once. An unfinished
// group at the end of the data is dropped.
class IAverageReader : public ISampleStream {
public:
    ILongStream* First() const { return first.get(); }
    uint64_t GroupSize() const { return n; }
    bool Seek(unsigned frame) override;
    unsigned GetLength() override;

protected:
    IAverageReader(std::unique_ptr<ILongStream> first, uint64_t n);
    std::unique_ptr<ILongStream> first;
    TFrameWindow window{1};
    const uint64_t n;
};

// Mean rules: a shift (rounding toward minus infinity) for 2, 4 and 8, a signed division (rounding
// toward zero) for anything else.
template <class Mean> class TAverageReaderT : public IAverageReader {
public:
    unsigned Read(int32_t* dst, unsigned count) override;

protected:
    using IAverageReader::IAverageReader;
};

struct TMeanShift1 {
    static constexpr unsigned N = 2;
    using Sum = int32_t;
    static int32_t Of(Sum s, uint64_t) { return s >> 1; }
};
struct TMeanDiv3 {
    static constexpr unsigned N = 3;
    using Sum = int32_t;
    static int32_t Of(Sum s, uint64_t) { return s / 3; }
};
struct TMeanShift2 {
    static constexpr unsigned N = 4;
    using Sum = int32_t;
    static int32_t Of(Sum s, uint64_t) { return s >> 2; }
};
struct TMeanShift3 {
    static constexpr unsigned N = 8;
    using Sum = int32_t;
    static int32_t Of(Sum s, uint64_t) { return s >> 3; }
};
// Any other n; the sum is 64-bit so that no group size can overflow it.
struct TMeanDivX {
    static constexpr unsigned N = 0;
    using Sum = int64_t;
    static int32_t Of(Sum s, uint64_t n) { return static_cast<int32_t>(s / static_cast<int64_t>(n)); }
};

class TAverageReader_Avrg2 final : public TAverageReaderT<TMeanShift1> {
public:
    explicit TAverageReader_Avrg2(std::unique_ptr<ILongStream> first) : TAverageReaderT(std::move(first), 2) {}
};
class TAverageReader_Avrg3 final : public TAverageReaderT<TMeanDiv3> {
public:
    explicit TAverageReader_Avrg3(std::unique_ptr<ILongStream> first) : TAverageReaderT(std::move(first), 3) {}
};
class TAverageReader_Avrg4 final : public TAverageReaderT<TMeanShift2> {
public:
    explicit TAverageReader_Avrg4(std::unique_ptr<ILongStream> first) : TAverageReaderT(std::move(first), 4) {}
};
class TAverageReader_Avrg8 final : public TAverageReaderT<TMeanShift3> {
public:
    explicit TAverageReader_Avrg8(std::unique_ptr<ILongStream> first) : TAverageReaderT(std::move(first), 8) {}
};
class TAverageReader_AvrgX final : public TAverageReaderT<TMeanDivX> {
public:
    TAverageReader_AvrgX(std::unique_ptr<ILongStream> first, uint64_t n) : TAverageReaderT(std::move(first), n) {}
};

// Averages groups of the c channels of a channel reader down to a < c channels: output channel j is
// the mean of input channels j, j + a, j + 2a, ...
class TCompressReader final : public ISampleStream {
public:
    TCompressReader(std::unique_ptr<ISampleStream> channelReader, unsigned outChannels);

    ISampleStream* Source() const { return source.get(); }
    bool Seek(unsigned frame) override;
    unsigned GetLength() override;
    unsigned Read(int32_t* dst, unsigned count) override;

private:
    std::unique_ptr<ISampleStream> source;
    const unsigned c;
    TFrameWindow window;
    const unsigned q, r;       // c / a and c % a
    const int32_t divisorLow;  // q + 1, for output channels 0 .. r - 1
    const int32_t divisorHigh; // q, for the others
    const unsigned extra;      // c - a
    const bool halve;          // q = 1: the first r outputs are halved sums, the rest pass through
};

// 8 -> TLongStream__8bits, any other width -> TLongStream_16bits.
std::unique_ptr<ILongStream> CreateLongStream(IAudioStream* stream, short bits);
// 1 -> TMonoReader, 2 -> TStereoReader, else TMultiChannelReader.
std::unique_ptr<ISampleStream> CreateChannelReader(std::unique_ptr<ILongStream> first, unsigned channels);
// 2, 3, 4, 8 -> the fixed variants, else TAverageReader_AvrgX.
std::unique_ptr<ISampleStream> CreateAverageReader(std::unique_ptr<ILongStream> first, uint64_t n);
