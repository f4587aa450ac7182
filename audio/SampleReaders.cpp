/*
 * Turns decoded bytes into 32-bit samples and then into frames, with each Read pulling data from
 * the stage below. The long streams map sample numbers to byte positions and widen in place inside
 * the caller's buffer. Above them sits either a channel reader, which regroups samples into
 * frames, or an averaging reader, which folds groups into mono; a compressing reader takes its
 * frames from another reader. Averaging and compressing buffer input in a window, so their Seek
 * has to empty it.
 */
#include "audio/SampleReaders.h"

#include "platform/ByteOrder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

// ---- first stage ----

unsigned ILongStream::ReadFully(unsigned char* dst, unsigned bytes)
{
    return ReadUntilShort(bytes, [&](unsigned done, unsigned wanted) { return stream->Read(dst + done, wanted); });
}

unsigned TLongStream__8bits::GetLength()
{
    return stream->GetSize();
}

bool TLongStream__8bits::Seek(unsigned sample)
{
    return stream->Seek(sample);
}

unsigned TLongStream__8bits::Read(int32_t* dst, unsigned samples)
{
    // Keeps the size of the output, four bytes a sample, within unsigned; a larger request comes
    // back short.
    samples = std::min(samples, UINT_MAX / 4);
    // The bytes go into the last quarter of the caller's buffer and are widened from the front:
    // sample i overwrites only bytes already widened.
    auto* bytes = reinterpret_cast<unsigned char*>(dst) + size_t(samples) * 3;
    const unsigned got = ReadFully(bytes, samples);
    for (unsigned i = 0; i < got; ++i) {
        // For 4 samples the bytes land at offsets 12 to 15. The last one lies inside dst[3]
        // itself, so it has to be loaded before the store.
        const int32_t u = bytes[i];
        dst[i] = (u - 128) * 256;
    }
    return got;
}

unsigned TLongStream_16bits::GetLength()
{
    return stream->GetSize() / 2;
}

bool TLongStream_16bits::Seek(unsigned sample)
{
    // Doubling a larger number would wrap to a wrong position, so it is refused before the stream
    // moves.
    if (sample > UINT_MAX / 2)
        return false;
    return stream->Seek(sample * 2);
}

unsigned TLongStream_16bits::Read(int32_t* dst, unsigned samples)
{
    samples = std::min(samples, UINT_MAX / 4);
    // The bytes go into the upper half of the caller's buffer and are widened from the front.
    auto* bytes = reinterpret_cast<unsigned char*>(dst) + size_t(samples) * 2;
    const unsigned got = ReadFully(bytes, samples * 2) / 2;
    // Widened in blocks, each read whole before it is written: block b writes the bytes up to
    // 64 (b + 1), which lie before the first byte of block b + 1, 2 samples + 32 (b + 1).
    constexpr unsigned block = 16;
    unsigned i = 0;
    // The spacing holds because 16 (b + 1) never exceeds `samples` here; a rest of fewer than 16
    // goes through the loop below.
    for (; i + block <= got; i += block) {
        unsigned char held[2 * block];
        std::memcpy(held, bytes + 2 * std::size_t(i), sizeof held);
        for (unsigned k = 0; k < block; ++k)
            dst[i + k] = static_cast<int16_t>(static_cast<uint16_t>(held[2 * k] | (held[2 * k + 1] << 8)));
    }
    for (; i < got; ++i) {
        const auto lo = bytes[2 * i];
        const auto hi = bytes[2 * i + 1];
        dst[i] = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
    }
    return got;
}

std::unique_ptr<ILongStream> CreateLongStream(IAudioStream* stream, short bits)
{
    if (bits == 8)
        return std::make_unique<TLongStream__8bits>(stream);
    return std::make_unique<TLongStream_16bits>(stream);
}

// ---- channel readers ----

IChannelReader::IChannelReader(std::unique_ptr<ILongStream> first, unsigned channels)
    : ISampleStream(channels), first(std::move(first))
{
    if (channels == 0)
        throw std::invalid_argument("channel reader without channels");
}

bool IChannelReader::Seek(unsigned frame)
{
    const uint64_t sample = uint64_t(frame) * channels;
    if (sample > UINT_MAX)
        return false;
    return first->Seek(static_cast<unsigned>(sample));
}

unsigned IChannelReader::GetLength()
{
    return first->GetLength() / channels;
}

unsigned IChannelReader::Read(int32_t* dst, unsigned frames)
{
    // Bounds the samples, not just the frames, so that the product below cannot wrap; stereo is
    // capped at 536870911 frames.
    frames = std::min(frames, UINT_MAX / 4 / channels);
    // Seven samples in stereo count as 3 frames; the seventh is already in dst but is not
    // reported.
    return first->Read(dst, frames * channels) / channels;
}

std::unique_ptr<ISampleStream> CreateChannelReader(std::unique_ptr<ILongStream> first, unsigned channels)
{
    if (channels == 1)
        return std::make_unique<TMonoReader>(std::move(first));
    if (channels == 2)
        return std::make_unique<TStereoReader>(std::move(first));
    return std::make_unique<TMultiChannelReader>(std::move(first), channels);
}

// ---- averaging readers ----

IAverageReader::IAverageReader(std::unique_ptr<ILongStream> first, uint64_t n)
    : ISampleStream(1), first(std::move(first)), n(n)
{
    if (n == 0)
        throw std::invalid_argument("averaging reader over no samples");
}

bool IAverageReader::Seek(unsigned frame)
{
    // Buffered samples belong to the old position and would otherwise be averaged into the first
    // groups after the move.
    window.Empty();
    const uint64_t sample = uint64_t(frame) * n;
    if (sample > UINT_MAX)
        return false;
    return first->Seek(static_cast<unsigned>(sample));
}

unsigned IAverageReader::GetLength()
{
    return static_cast<unsigned>(first->GetLength() / n);
}

template <class Mean> unsigned TAverageReaderT<Mean>::Read(int32_t* dst, unsigned count)
{
    if (count == 0)
        return 0;
    using Sum = typename Mean::Sum;
    // A fixed rule supplies its group size as a compile-time constant; N = 0 marks the rule that
    // takes it from n.
    const uint64_t size = Mean::N != 0 ? Mean::N : n;
    window.wanted = SaturateCast<unsigned>(uint64_t(count) * size);
    unsigned done = 0;
    while (done < count) {
        // Whole groups inside the window.
        if (window.Available() >= size) {
            const unsigned groups = std::min<uint64_t>(window.Available() / size, count - done);
            const int32_t* p = window.Current();
            for (unsigned k = 0; k < groups; ++k) {
                Sum s = 0;
                for (uint64_t j = 0; j < size; ++j)
                    s += p[j];
                dst[done++] = Mean::Of(s, size);
                p += size;
            }
            window.pos += static_cast<unsigned>(groups * size);
            continue;
        }
        // A group that runs across a refill.
        Sum s = 0;
        // With 2 samples left of a group of 4, those are summed first and the other 2 come after
        // the refill. If the data ends midway, the partial sum is discarded and only finished
        // groups are counted.
        for (uint64_t j = 0; j < size; ++j) {
            const int32_t* v = window.Take(*first);
            if (!v)
                return done;
            s += *v;
        }
        dst[done++] = Mean::Of(s, size);
    }
    return done;
}

// The body of Read is defined in this source, not in the header, so a new mean rule needs its own
// instantiation here to link.
template class TAverageReaderT<TMeanShift1>;
template class TAverageReaderT<TMeanDiv3>;
template class TAverageReaderT<TMeanShift2>;
template class TAverageReaderT<TMeanShift3>;
template class TAverageReaderT<TMeanDivX>;

std::unique_ptr<ISampleStream> CreateAverageReader(std::unique_ptr<ILongStream> first, uint64_t n)
{
    // Each case has to match the N of the rule its class uses. An n of 1 goes to the general
    // reader; 0 does too, and the base constructor throws.
    switch (n) {
    case 2:
        return std::make_unique<TAverageReader_Avrg2>(std::move(first));
    case 3:
        return std::make_unique<TAverageReader_Avrg3>(std::move(first));
    case 4:
        return std::make_unique<TAverageReader_Avrg4>(std::move(first));
    case 8:
        return std::make_unique<TAverageReader_Avrg8>(std::move(first));
    default:
        return std::make_unique<TAverageReader_AvrgX>(std::move(first), n);
    }
}

// ---- channel compression ----

TCompressReader::TCompressReader(std::unique_ptr<ISampleStream> channelReader, unsigned outChannels)
    : ISampleStream(outChannels), source(std::move(channelReader)), c(source->channels), window(c),
      q(outChannels == 0 ? 0 : c / outChannels), r(outChannels == 0 ? 0 : c % outChannels),
      divisorLow(static_cast<int32_t>(q + 1)), divisorHigh(static_cast<int32_t>(q)), extra(c - outChannels),
      halve(q == 1)
{
    // The initializers have already run by now, which is why q and r test for zero themselves.
    if (outChannels < 2 || outChannels >= c)
        throw std::invalid_argument("channel compression needs 1 < output channels < input channels");
}

bool TCompressReader::Seek(unsigned frame)
{
    window.Empty();
    return source->Seek(frame);
}

unsigned TCompressReader::GetLength()
{
    return source->GetLength();
}

unsigned TCompressReader::Read(int32_t* dst, unsigned count)
{
    const unsigned a = channels;
    window.wanted = count;
    unsigned done = 0;
    while (done < count) {
        if (!window.Refill(*source))
            break;
        const unsigned frames = std::min(window.Available(), count - done);
        const int32_t* in = window.Current();
        for (unsigned f = 0; f < frames; ++f, in += c) {
            int32_t* out = dst + size_t(done++) * a;
            // Folding 5 channels into 2 gives out[0] = in[0] + in[2] + in[4] and out[1] = in[1] +
            // in[3]. With q = 2 and r = 1, the first is then divided by 3 and the second by 2.
            std::copy(in, in + a, out);
            for (unsigned k = 0; k < extra; ++k)
                out[k % a] += in[a + k];
            // Only the first r outputs hold two inputs: 3 into 2 halves out[0] and leaves out[1]
            // alone. The shift rounds down, so a sum of -3 becomes -2.
            if (halve) {
                for (unsigned j = 0; j < r; ++j)
                    out[j] >>= 1;
            } else {
                // When c is a multiple of a, r is 0: this loop does nothing and every output is
                // divided by q.
                for (unsigned j = 0; j < r; ++j)
                    out[j] /= divisorLow;
                for (unsigned j = r; j < a; ++j)
                    out[j] /= divisorHigh;
            }
        }
        window.pos += frames;
    }
    return done;
}
