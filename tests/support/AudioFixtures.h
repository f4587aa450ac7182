// Audio fixtures made at test time: synthetic signals, RIFF/WAV byte builders and compressed WAV files
// written with FFmpeg's encoders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn::test {

// Interleaved 16-bit frames of a sine wave, the same in every channel.
std::vector<int16_t> SineSamples(unsigned rate, unsigned channels, unsigned frames, double frequency,
                                 double amplitude = 8000.0);

// Little-endian bytes of 16-bit samples.
std::vector<unsigned char> Pcm16Bytes(const std::vector<int16_t>& samples);

// Builds RIFF files chunk by chunk. Sizes are written as given, so broken files are easy to make.
class RiffBuilder {
public:
    explicit RiffBuilder(const char* form = "WAVE") : form_(form) {}
    // A chunk whose size field is the length of its contents (plus a pad byte when odd).
    RiffBuilder& Chunk(const char* id, const std::vector<unsigned char>& contents);
    // A chunk whose size field says `declaredSize` whatever the contents hold (no pad byte).
    RiffBuilder& ChunkWithSize(const char* id, uint32_t declaredSize, const std::vector<unsigned char>& contents);
    RiffBuilder& Raw(const std::vector<unsigned char>& bytes);
    // The file; the RIFF size is the real one unless given.
    std::vector<unsigned char> Build() const;
    std::vector<unsigned char> Build(uint32_t riffSize) const;

private:
    std::string form_;
    std::vector<unsigned char> body_;
};

// Contents of a "fmt " chunk. extra: cbSize followed by the bytes (omitted when `withExtraSize` is false).
std::vector<unsigned char> FmtChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond,
                                    uint16_t blockAlign, uint16_t bits, bool withExtraSize = false,
                                    const std::vector<unsigned char>& extra = {});
// A complete PCM WAV file (16-byte "fmt " chunk, then "data").
std::vector<unsigned char> PcmWav(uint32_t rate, uint16_t channels, uint16_t bits,
                                  const std::vector<unsigned char>& data);

// Encodes interleaved 16-bit samples with the FFmpeg encoder `encoder` (e.g. "adpcm_ima_wav",
// "adpcm_ms", "pcm_mulaw", "pcm_alaw", "libgsm_ms", "libmp3lame") into a WAV file through FFmpeg's WAV
// writer, which adds "fact" for compressed data. Returns false when the encoder is missing or fails.
bool EncodeWav(const std::string& path, const char* encoder, int rate, int channels,
               const std::vector<int16_t>& samples, int64_t bitRate = 0);

// The same through any FFmpeg container writer `muxer` ("mp3", "mp2", "asf", "wav", ...).
bool EncodeAudioFile(const std::string& path, const char* muxer, const char* encoder, int rate, int channels,
                     const std::vector<int16_t>& samples, int64_t bitRate = 0);
// Whether this FFmpeg build has the encoder (e.g. "libmp3lame", "mp2", "wmav2").
bool HasAudioEncoder(const char* encoder);

// The contents of the first chunk with this id of a RIFF file in memory (empty when absent).
std::vector<unsigned char> FindChunk(const std::vector<unsigned char>& file, const char* id);

// Frequency estimated from the rising zero crossings of one channel of interleaved samples.
double ZeroCrossingFrequency(const std::vector<int16_t>& samples, unsigned channels, unsigned channel, unsigned rate);

} // namespace zarn::test
