// Output stage of the conversion chain: writes the chain's 32-bit frames in the requested sample width
// and fills extra output channels with copies.
//
//   8 bits:  low byte of (x >> 8) + 128, unsigned
//   16 bits: low 16 bits of x, little-endian
//   32 bits: x unchanged (still on the 16-bit scale), little-endian
#pragma once

#include "audio/AudioStreams.h"
#include "audio/FrameWindow.h"

#include <cstdint>
#include <memory>

class IWaveConverter : public IAudioReader {
public:
    unsigned GetLength() override;
    bool Seek(unsigned frame) override;
    ISampleStream* Source() const { return source.get(); }

protected:
    explicit IWaveConverter(std::unique_ptr<ISampleStream> source);

    std::unique_ptr<ISampleStream> source;
    TFrameWindow window;
};

// The source has one channel.
class IFinalFilterMono : public IWaveConverter {
protected:
    using IWaveConverter::IWaveConverter;
};

// The source has n channels.
class IFinalFilterMulti : public IWaveConverter {
protected:
    explicit IFinalFilterMulti(std::unique_ptr<ISampleStream> source);
    const unsigned n;
};

// One writer: Base is the mono or multi-channel base, Bytes the output sample width, Copy whether
// extra output channels are filled in (extra channel k repeats written channel k mod n).
template <class Base, unsigned Bytes, bool Copy> class TFinalFilterT : public Base {
public:
    unsigned Read(void* dst, unsigned frames) override;
    unsigned OutputChannels() const { return outChannels; }

protected:
    TFinalFilterT(std::unique_ptr<ISampleStream> source, unsigned outChannels);
    const unsigned outChannels;
};

#define ZARN_FINAL_FILTER(Name, Base, Bytes, Copy)                                                                     \
    class Name final : public TFinalFilterT<Base, Bytes, Copy> {                                                       \
    public:                                                                                                            \
        Name(std::unique_ptr<ISampleStream> source, unsigned outChannels)                                              \
            : TFinalFilterT(std::move(source), outChannels)                                                            \
        {                                                                                                              \
        }                                                                                                              \
    };

ZARN_FINAL_FILTER(TFinalFilterMono__8bits, IFinalFilterMono, 1, false)
ZARN_FINAL_FILTER(TFinalFilterMono_16bits, IFinalFilterMono, 2, false)
ZARN_FINAL_FILTER(TFinalFilterMono_32bits, IFinalFilterMono, 4, false)
ZARN_FINAL_FILTER(TFinalFilterMonoCopy__8bits, IFinalFilterMono, 1, true)
ZARN_FINAL_FILTER(TFinalFilterMonoCopy_16bits, IFinalFilterMono, 2, true)
ZARN_FINAL_FILTER(TFinalFilterMonoCopy_32bits, IFinalFilterMono, 4, true)
ZARN_FINAL_FILTER(TFinalFilterMulti__8bits, IFinalFilterMulti, 1, false)
ZARN_FINAL_FILTER(TFinalFilterMulti_16bits, IFinalFilterMulti, 2, false)
ZARN_FINAL_FILTER(TFinalFilterMulti_32bits, IFinalFilterMulti, 4, false)
ZARN_FINAL_FILTER(TFinalFilterMultiCopy__8bits, IFinalFilterMulti, 1, true)
ZARN_FINAL_FILTER(TFinalFilterMultiCopy_16bits, IFinalFilterMulti, 2, true)
ZARN_FINAL_FILTER(TFinalFilterMultiCopy_32bits, IFinalFilterMulti, 4, true)
#undef ZARN_FINAL_FILTER

// Picks the writer for the source's channel count, outChannels (at least the source's channel count)
// and outBits (8, 16, anything else = 32). Null when outChannels is below the source's channel count.
std::unique_ptr<IAudioReader> CreateFinalFilter(std::unique_ptr<ISampleStream> source, unsigned outChannels,
                                                short outBits);
