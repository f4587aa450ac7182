// Devices in formats their backend cannot open: capture or play in one it can, and convert.
//
// A sound server or card opens only some rates and channel counts (PulseAudio through RtAudio takes
// 8000, 16000, 22050, 32000, 44100, 48000, 96000 and 192000 Hz; a mono source takes no stereo). The
// adapting backend passes every open to the backend it wraps; when that refuses the format
// (WAVE_BADFORMAT), it opens the device in the nearest format it takes and converts on the way, so that
// the owner sees the device in the format it asked for: input buffers are filled with frames of that
// format, at its rate, and output buffers are played at theirs. Positions and done flags keep the
// contracts of platform/WaveDevices.h, counted in the owner's format. An input captures every frame the
// device delivers for as long as the owner adds buffers; an output plays every frame written, the last
// ones once the device has played the rest. Only linear PCM of 8 or 16 bits is converted; other formats
// get the wrapped backend's answer.
//
// The device format is looked for in this order: the rate asked for, its multiples, then the rates
// above it (nearest first), then those below; at each rate the channels asked for, then stereo, then
// mono; at each the bits asked for, then 16. Only a refusal of the format goes on to the next one.
#pragma once

#include "platform/WaveDevices.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SRC_STATE_tag; // libsamplerate's resampler

// A running conversion of interleaved PCM from one format to another, for one stream. Channels are
// copied round (mono to every channel) or mixed down to their mean (to mono), and samples are rescaled
// between 8 and 16 bits. The rate is converted by a band-limited resampler (libsamplerate): what lies
// above half the lower of the two rates is removed (more than 100 dB down), so that a reduction folds
// nothing back into the band and an increase adds no images. Output frame k is the stream at input
// time k / output rate: the stream's start is neither lost nor delayed, and a stream of n input frames
// gives exactly OutputFrames(n) frames in all, however it is cut into pieces.
//
// The resampler looks a little ahead, so a rate conversion holds back the last frames (at most
// HeldFrames(), a few milliseconds) until the input that follows comes, or until Flush ends the stream
// there. Input that follows a Flush continues the stream's time as input that follows silence would.
class TPcmConverter {
public:
    TPcmConverter(const TPcmFormat& from, const TPcmFormat& to);
    ~TPcmConverter();
    TPcmConverter(const TPcmConverter&) = delete;
    TPcmConverter& operator=(const TPcmConverter&) = delete;

    // False when the resampler could not be had (no memory); the converter then gives nothing.
    bool IsValid() const { return from.Rate == to.Rate || resampler != nullptr; }
    // Converts whole input frames (a partial frame at the end is ignored) and appends the output frames:
    // all of them up to OutputFrames(input so far) - HeldFrames(), where the resampler keeps up.
    void Convert(const unsigned char* data, unsigned bytes, std::vector<unsigned char>& out);
    // Appends what is held back, so that the output so far has exactly OutputFrames(input so far) frames.
    void Flush(std::vector<unsigned char>& out);
    // Whether Flush would give anything.
    bool IsHolding() const { return emitted < OutputFrames(consumed); }
    // Forgets the stream: the next frame starts a new one.
    void Restart();
    // Output frames of a stream of `frames` input frames: frames * output rate / input rate, rounded down.
    std::uint64_t OutputFrames(std::uint64_t frames) const { return frames / N * M + frames % N * M / N; }
    // The most output frames Convert holds back.
    unsigned HeldFrames() const { return held; }
    const TPcmFormat& From() const { return from; }
    const TPcmFormat& To() const { return to; }

private:
    void Decode(const unsigned char* data, std::size_t frames);
    void Encode(const std::int16_t* data, std::size_t frames, std::vector<unsigned char>& out);
    void Resample(const float* data, std::size_t frames);
    void EmitResampled(std::uint64_t upTo, std::vector<unsigned char>& out);

    TPcmFormat from, to;
    std::uint64_t N, M; // input : output rate, reduced
    unsigned channels;  // channels converted: the output's, or the input's where they are fewer
    unsigned held = 0;  // output frames Convert holds back at most
    SRC_STATE_tag* resampler = nullptr;
    bool started = false;                    // the resampler runs (since the start, or the input after a Flush)
    std::uint64_t consumed = 0;              // input frames of the stream
    std::uint64_t emitted = 0;               // output frames of the stream given
    std::uint64_t next = 0;                  // the output frame that the resampler gives next
    std::vector<std::int16_t> wide, samples; // input frames in all their channels, and in those converted
    std::vector<float> input, output;
    std::vector<float> ready; // output frames of the resampler not given yet, from `emitted` on
};

// True for the formats the converter takes: 8 or 16 bits, at least one channel, a rate.
bool IsConvertiblePcm(const TPcmFormat& format);

// A backend that opens any convertible format on the devices of `inner` as described above.
std::shared_ptr<IWaveBackend> MakeFormatAdaptingBackend(std::shared_ptr<IWaveBackend> inner);
