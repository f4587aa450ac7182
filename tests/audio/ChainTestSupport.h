// Test doubles and helpers for the conversion chain tests.
#pragma once

#include "audio/AudioStreams.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace chaintest {

// An ISampleStream over frames held in memory; records the largest Read it was asked for.
class TVectorSampleStream : public ISampleStream {
public:
    TVectorSampleStream(unsigned channels, std::vector<int32_t> samples)
        : ISampleStream(channels), samples(std::move(samples))
    {
    }
    bool Seek(unsigned frame) override
    {
        if (failSeeks || frame > GetLength())
            return false;
        position = frame;
        return true;
    }
    unsigned GetLength() override { return static_cast<unsigned>(samples.size() / channels); }
    unsigned Read(int32_t* dst, unsigned frames) override
    {
        largestRead = std::max(largestRead, frames);
        const unsigned n = std::min(frames, GetLength() - position);
        std::copy_n(samples.begin() + size_t(position) * channels, size_t(n) * channels, dst);
        position += n;
        return n;
    }

    std::vector<int32_t> samples;
    unsigned position = 0;
    unsigned largestRead = 0;
    bool failSeeks = false;
};

inline std::vector<int32_t> RandomSamples(size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::uniform_int_distribution<int> kind(0, 9);
    std::vector<int32_t> v(count);
    for (auto& x : v) {
        // Mostly random values, some full-scale extremes to exercise the widest products.
        const int k = kind(rng);
        x = k == 0 ? -32768 : k == 1 ? 32767 : value(rng);
    }
    return v;
}

// Reads everything through `read` in chunks whose sizes come from `chunk` (frames per call).
template <class Sample, class ReadFn>
std::vector<Sample> ReadInChunks(ReadFn read, size_t samplesPerFrame, const std::function<unsigned()>& chunk)
{
    std::vector<Sample> out;
    std::vector<Sample> buf;
    for (;;) {
        const unsigned n = chunk();
        buf.assign(size_t(n) * samplesPerFrame, Sample{});
        const unsigned got = read(buf.data(), n);
        out.insert(out.end(), buf.begin(), buf.begin() + size_t(got) * samplesPerFrame);
        if (got == 0)
            return out;
    }
}

// Chunk sizes 1..max, drawn at random.
inline std::function<unsigned()> RandomChunks(unsigned max, uint32_t seed)
{
    auto rng = std::make_shared<std::mt19937>(seed);
    return [rng, max] { return std::uniform_int_distribution<unsigned>(1, max)(*rng); };
}

inline std::function<unsigned()> FixedChunks(unsigned n)
{
    return [n] { return n; };
}

} // namespace chaintest

#include <cstdlib>
#include <cxxabi.h>
#include <string>
#include <typeinfo>

namespace chaintest {

template <class T> std::string TypeName(const T& object)
{
    int status = 0;
    char* plain = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
    std::string name = plain ? plain : "?";
    std::free(plain);
    return name;
}

} // namespace chaintest
