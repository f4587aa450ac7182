/*
 * Builds the chain of stages that turns an audio stream of one rate, channel count and bit depth
 * into another. Samples pass from a long stream through a channel stage, then a rate stage if the
 * rates differ, to a final filter that produces the output format; simple cases merge the channel
 * and rate stages into one. DescribeChain walks a finished chain the other way, from the output
 * back to the long stream.
 */
#include "audio/WaveConverter.h"

#include "audio/FinalFilters.h"
#include "audio/RateFilters.h"
#include "audio/SampleReaders.h"

#include <cxxabi.h>

#include <cstdlib>
#include <new>
#include <typeinfo>

// Null stands for both kinds of failure: a missing stream or a zero rate or channel count, and a
// lack of memory while building. Other exceptions pass to the caller.
std::unique_ptr<IAudioReader> CreateWaveConverter(IAudioStream* stream, unsigned inRate, unsigned short inChannels,
                                                  short inBits, unsigned outRate, unsigned short outChannels,
                                                  short outBits)
{
    if (!stream || inRate == 0 || outRate == 0 || inChannels == 0 || outChannels == 0)
        return nullptr;
    // Every stage owns the one before it, so an exception on the way destroys what was built.
    try {
        auto first = CreateLongStream(stream, inBits);

        // 44100 to 22050 gives 2 and equal rates give 1. 44100 to 8000 leaves a remainder and
        // 22050 to 44100 goes up, so both give 0 and need a resampling stage.
        unsigned g = 0; // whole ratio of the rates, 0 when there is none or the rate goes up
        if (outRate == inRate)
            g = 1;
        else if (outRate < inRate && inRate % outRate == 0)
            g = inRate / outRate;

        // Mono on either side at a whole ratio: one stage mixes the channels of g frames at once.
        if (g != 0 && (inChannels == 1 || outChannels == 1)) {
            // Stereo 44100 to mono 22050 averages 2 * 2 = 4 neighbouring samples into one. The
            // product is widened first because 32 bits could overflow. It is 1 only for mono input
            // at an unchanged rate, where there is nothing to average.
            const uint64_t n = uint64_t(inChannels) * g;
            auto middle =
                n <= 1 ? CreateChannelReader(std::move(first), inChannels) : CreateAverageReader(std::move(first), n);
            return CreateFinalFilter(std::move(middle), outChannels, outBits);
        }

        // Reached when both sides have several channels or the ratio is not whole. Channels are
        // reduced before the rate changes, so the rate stage handles no more channels than needed:
        // 48000 stereo to 22050 mono averages pairs first and decimates afterwards.
        std::unique_ptr<ISampleStream> stage;
        if (outChannels >= inChannels)
            stage = CreateChannelReader(std::move(first), inChannels);
        else if (outChannels == 1)
            stage = CreateAverageReader(std::move(first), inChannels);
        else
            stage = std::make_unique<TCompressReader>(CreateChannelReader(std::move(first), inChannels), outChannels);

        if (g == 1)
            return CreateFinalFilter(std::move(stage), outChannels, outBits);
        // Here g is at least 2, since a ratio of 1 has already returned.
        if (g != 0)
            stage = CreateAverageFilter(std::move(stage), g);
        else if (outRate < inRate)
            stage = CreateDecimator(std::move(stage), inRate, outRate);
        else
            stage = CreateInterpolator(std::move(stage), inRate, outRate);
        return CreateFinalFilter(std::move(stage), outChannels, outBits);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

namespace {

template <class T> std::string ClassName(const T& object)
{
    // For a polymorphic object typeid gives the class it really has, not the interface it is
    // passed as.
    const char* mangled = typeid(object).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    // The demangler allocates its result with malloc, so it is freed here, after the copy into
    // name. On failure the pointer is null, which free accepts.
    std::free(plain);
    return name;
}

} // namespace

std::vector<std::string> DescribeChain(const IAudioReader& reader)
{
    std::vector<std::string> names{ClassName(reader)};
    const auto* converter = dynamic_cast<const IWaveConverter*>(&reader);
    const ISampleStream* stage = converter ? converter->Source() : nullptr;
    // Filters and the compress reader lead to another sample stage. The channel and average
    // readers sit directly on the long stream, which has a different type, so they end the loop
    // after its name is added. A stage of an unknown kind ends the list at its own name.
    while (stage) {
        names.push_back(ClassName(*stage));
        const ILongStream* first = nullptr;
        if (const auto* filter = dynamic_cast<const IFilter*>(stage))
            stage = filter->Source();
        else if (const auto* compress = dynamic_cast<const TCompressReader*>(stage))
            stage = compress->Source();
        else if (const auto* channel = dynamic_cast<const IChannelReader*>(stage))
            first = channel->First(), stage = nullptr;
        else if (const auto* average = dynamic_cast<const IAverageReader*>(stage))
            first = average->First(), stage = nullptr;
        else
            stage = nullptr;
        if (first)
            names.push_back(ClassName(*first));
    }
    return names;
}
