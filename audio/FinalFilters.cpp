/*
 * Turns the 32-bit frames of the conversion chain into output bytes of 8, 16 or 32 bits and fills
 * extra channels by repetition. CreateFinalFilter picks the writer class and hands it the source;
 * the writer's Read then pulls blocks through the frame window and stores them sample by sample.
 * Frames read ahead stay in the window between calls, so source and window must be repositioned
 * together, which Seek does.
 */
#include "audio/FinalFilters.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Nothing is clamped, so narrow output relies on x lying within the 16-bit range. For 8 bits,
// -32768 becomes 0, 0 becomes 128 and 32767 becomes 255, but 32768 wraps round to 0.
template <unsigned Bytes> inline void PutSample(unsigned char* p, int32_t x)
{
    if constexpr (Bytes == 1) {
        p[0] = static_cast<unsigned char>((x >> 8) + 128);
    } else if constexpr (Bytes == 2) {
        // Shifting an unsigned copy and storing single bytes gives little-endian output on any
        // host and needs no alignment of p.
        const auto v = static_cast<uint32_t>(x);
        p[0] = static_cast<unsigned char>(v);
        p[1] = static_cast<unsigned char>(v >> 8);
    } else {
        const auto v = static_cast<uint32_t>(x);
        p[0] = static_cast<unsigned char>(v);
        p[1] = static_cast<unsigned char>(v >> 8);
        p[2] = static_cast<unsigned char>(v >> 16);
        p[3] = static_cast<unsigned char>(v >> 24);
    }
}

} // namespace

// The parameter has been moved from by the time the window is built, hence this->source. That
// works because the source member is declared before the window.
IWaveConverter::IWaveConverter(std::unique_ptr<ISampleStream> source)
    : source(std::move(source)), window(this->source->channels)
{
}

unsigned IWaveConverter::GetLength()
{
    return source->GetLength();
}

bool IWaveConverter::Seek(unsigned frame)
{
    // Without this, Read would first deliver frames buffered from the old position.
    window.Empty();
    return source->Seek(frame);
}

IFinalFilterMulti::IFinalFilterMulti(std::unique_ptr<ISampleStream> source)
    : IWaveConverter(std::move(source)), n(this->source->channels)
{
}

template <class Base, unsigned Bytes, bool Copy>
TFinalFilterT<Base, Bytes, Copy>::TFinalFilterT(std::unique_ptr<ISampleStream> source, unsigned outChannels)
    : Base(std::move(source)), outChannels(outChannels)
{
    // The writer without copying stores exactly the source's channels, so a larger outChannels
    // would leave its output frames too short.
    if (outChannels < this->source->channels || (!Copy && outChannels != this->source->channels))
        throw std::invalid_argument("output stage with fewer channels than its source");
}

// Returns frames, not bytes; dst must hold frames x outChannels x Bytes bytes. The count falls
// short only when the source runs out.
template <class Base, unsigned Bytes, bool Copy>
unsigned TFinalFilterT<Base, Bytes, Copy>::Read(void* dst, unsigned frames)
{
    auto& window = this->window;
    auto& source = *this->source;
    const unsigned n = source.channels;
    const size_t frameBytes = size_t(outChannels) * Bytes;
    auto* out = static_cast<unsigned char*>(dst);
    // Must be set before Refill, which reads nothing into an empty window while wanted is 0. It
    // stays at the full request: with 200 frames buffered and 1000 wanted, the refill may ask for
    // 1000, use 800 and keep 200 for the next call.
    window.wanted = frames;
    unsigned done = 0;
    while (done < frames) {
        if (!window.Refill(source))
            break;
        const unsigned k = std::min(window.Available(), frames - done);
        const int32_t* in = window.Current();
        if constexpr (!Copy) {
            const size_t samples = size_t(k) * n;
            for (size_t i = 0; i < samples; ++i, out += Bytes)
                PutSample<Bytes>(out, in[i]);
        } else {
            for (unsigned f = 0; f < k; ++f, in += n, out += frameBytes) {
                for (unsigned c = 0; c < n; ++c)
                    PutSample<Bytes>(out + size_t(c) * Bytes, in[c]);
                // Copies bytes already written in this frame, so it has to follow the loop above.
                // With 2 source and 6 output channels, channels 2 to 5 repeat 0, 1, 0, 1.
                for (unsigned c = n; c < outChannels; ++c)
                    std::memcpy(out + size_t(c) * Bytes, out + size_t((c - n) % n) * Bytes, Bytes);
            }
        }
        window.pos += k;
        done += k;
    }
    return done;
}

// The template's members are defined in this source file, so the combinations used by the header's
// writer classes are instantiated here. A new combination needs its own line, or linking fails.
template class TFinalFilterT<IFinalFilterMono, 1, false>;
template class TFinalFilterT<IFinalFilterMono, 2, false>;
template class TFinalFilterT<IFinalFilterMono, 4, false>;
template class TFinalFilterT<IFinalFilterMono, 1, true>;
template class TFinalFilterT<IFinalFilterMono, 2, true>;
template class TFinalFilterT<IFinalFilterMono, 4, true>;
template class TFinalFilterT<IFinalFilterMulti, 1, false>;
template class TFinalFilterT<IFinalFilterMulti, 2, false>;
template class TFinalFilterT<IFinalFilterMulti, 4, false>;
template class TFinalFilterT<IFinalFilterMulti, 1, true>;
template class TFinalFilterT<IFinalFilterMulti, 2, true>;
template class TFinalFilterT<IFinalFilterMulti, 4, true>;

namespace {

template <class W8, class W16, class W32>
std::unique_ptr<IAudioReader> MakeWriter(std::unique_ptr<ISampleStream> source, unsigned outChannels, short outBits)
{
    if (outBits == 8)
        return std::make_unique<W8>(std::move(source), outChannels);
    if (outBits == 16)
        return std::make_unique<W16>(std::move(source), outChannels);
    // Other widths end up here too: outBits of 24 still writes 4 bytes per sample, and the
    // caller's buffer must allow for that.
    return std::make_unique<W32>(std::move(source), outChannels);
}

} // namespace

std::unique_ptr<IAudioReader> CreateFinalFilter(std::unique_ptr<ISampleStream> source, unsigned outChannels,
                                                short outBits)
{
    // The channel count is read before the source is moved away. The source is taken by value, so
    // it is destroyed even when the result is null.
    const unsigned n = source->channels;
    if (outChannels < n)
        return nullptr;
    if (n == 1) {
        if (outChannels == 1)
            return MakeWriter<TFinalFilterMono__8bits, TFinalFilterMono_16bits, TFinalFilterMono_32bits>(
                std::move(source), outChannels, outBits);
        return MakeWriter<TFinalFilterMonoCopy__8bits, TFinalFilterMonoCopy_16bits, TFinalFilterMonoCopy_32bits>(
            std::move(source), outChannels, outBits);
    }
    if (outChannels == n)
        return MakeWriter<TFinalFilterMulti__8bits, TFinalFilterMulti_16bits, TFinalFilterMulti_32bits>(
            std::move(source), outChannels, outBits);
    return MakeWriter<TFinalFilterMultiCopy__8bits, TFinalFilterMultiCopy_16bits, TFinalFilterMultiCopy_32bits>(
        std::move(source), outChannels, outBits);
}
