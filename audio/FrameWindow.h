// The block buffer of a buffering chain stage: one window of up to AudioBlockFrames frames read
// from the stage's source, and the arithmetic helpers the stages share.
#pragma once

#include "audio/AudioStreams.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

// Samples a window may hold: a full block for up to 8 channels, fewer frames for more channels, so
// that a file claiming thousands of channels cannot make every stage allocate gigabytes. Where a
// block ends never changes a sample value.
inline constexpr unsigned AudioBlockSamples = AudioBlockFrames * 8;

class TFrameWindow {
public:
    // A window of `channels`-sample frames, allocated here and never again.
    explicit TFrameWindow(unsigned channels)
        : channels(channels), capacity(std::clamp(AudioBlockSamples / std::max(channels, 1u), 1u, AudioBlockFrames)),
          data(std::make_unique_for_overwrite<int32_t[]>(size_t(capacity) * channels))
    {
    }

    // Reads the next block when the window is used up: up to min(wanted, capacity) frames.
    // False when the source has no more data.
    template <class Source> bool Refill(Source& source)
    {
        if (pos < end)
            return true;
        const unsigned ask = std::min(wanted, capacity);
        const unsigned got = ask == 0 ? 0 : source.Read(data.get(), ask);
        if (got == 0)
            return false;
        pos = 0;
        end = std::min(got, ask);
        return true;
    }

    // The next frame (refilling first when needed), or null at the end of the data.
    template <class Source> const int32_t* Take(Source& source)
    {
        if (pos >= end && !Refill(source))
            return nullptr;
        return data.get() + size_t(pos++) * channels;
    }

    const int32_t* Current() const { return data.get() + size_t(pos) * channels; }
    unsigned Available() const { return end - pos; }
    void Empty() { pos = end = 0; }

    const unsigned channels;
    const unsigned capacity; // frames
    std::unique_ptr<int32_t[]> data;
    unsigned pos = 0;
    unsigned end = 0;
    // Frames the current Read of the owner expects to need; a refill never reads more than this.
    unsigned wanted = 0;
};
