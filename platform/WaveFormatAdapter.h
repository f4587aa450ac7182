// Devices in formats their backend cannot open: capture or play in one it can, and convert.
//
// A sound server or card opens only some rates and channel counts (PulseAudio through RtAudio takes
// 8000, 16000, 22050, 32000, 44100, 48000, 96000 and 192000 Hz; a mono source takes no stereo). The
// adapting backend passes every open to the backend it wraps; when that refuses the format
// (WAVE_BADFORMAT), it opens the device in the nearest format it takes and converts on the way, so that
// the owner sees the device in the format it asked for: input buffers are filled with frames of that
// format, at its rate, and output buffers are played at theirs. Positions and done flags keep the
// contracts of platform/WaveDevices.h, counted in the owner's format. Only linear PCM of 8 or 16 bits
// is converted; other formats get the wrapped backend's answer.
//
// The device format is looked for in this order: the rate asked for, its multiples, then the rates
// above it (nearest first), then those below; at each rate the channels asked for, then stereo, then
// mono; at each the bits asked for, then 16. Only a refusal of the format goes on to the next one.
#pragma once

#include "platform/WaveDevices.h"

#include <cstdint>
#include <memory>
#include <vector>

// A running conversion of interleaved PCM from one format to another, for one stream: the rate is
// converted exactly (reductions are the area-weighted mean of the input over each output frame,
// increases lie on straight lines between neighbouring input frames), channels are copied round
// (mono to every channel) or mixed down to their mean (to mono), and samples are rescaled between 8
// and 16 bits. An increase holds the last input frame back until the next one comes.
class TPcmConverter {
public:
    TPcmConverter(const TPcmFormat& from, const TPcmFormat& to);

    // Converts whole input frames (a partial frame at the end is ignored) and appends the output frames.
    void Convert(const unsigned char* data, unsigned bytes, std::vector<unsigned char>& out);
    // Forgets what was held back: the next frame starts a new stream.
    void Restart();
    // Output frames that correspond to `frames` input frames (rounded down).
    std::uint64_t OutputFrames(std::uint64_t frames) const;
    const TPcmFormat& From() const { return from; }
    const TPcmFormat& To() const { return to; }

private:
    void Emit(const int* frame, std::vector<unsigned char>& out);

    TPcmFormat from, to;
    unsigned N, M;                 // input : output rate, reduced
    std::vector<int> mapped;       // the input frame in the output's channels
    std::vector<std::int64_t> sum; // reduction: the output frame so far
    unsigned filled = 0;           // reduction: units of the output frame covered
    std::vector<int> previous;     // increase: the frame held back
    std::vector<int> value;
    bool hasPrevious = false;
    unsigned phase = 0; // increase: where the next output lies after `previous`, in 1/M frames
};

// True for the formats the converter takes: 8 or 16 bits, at least one channel, a rate.
bool IsConvertiblePcm(const TPcmFormat& format);

// A backend that opens any convertible format on the devices of `inner` as described above.
std::shared_ptr<IWaveBackend> MakeFormatAdaptingBackend(std::shared_ptr<IWaveBackend> inner);
