// audioinfo FILE [RATE CHANNELS BITS] [SAMPLES]
//
// Developer tool: opens an audio file through TWaveReader and prints its kind, its own format, its
// length and the first converted samples (by default at 22050 Hz, mono, 16 bits).
#include "audio/FileWAV.h"
#include "audio/WaveReader.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// here when a kind is added. AudioFormatNone and values outside the enumeration share the final
// return.
const char* KindName(TAudioFormatKind kind)
{
    switch (kind) {
    case AudioFormatWAV:
        return "WAV";
    case AudioFormatMPEG:
        return "MPEG audio";
    case AudioFormatCDA:
        return "CD audio track";
    case AudioFormatAIF:
        return "AIFF family";
    case AudioFormatWMA:
        return "WMA";
    case AudioFormatNone:
        break;
    }
    return "none";
}

// The number counts only if strtoul stops at the terminating zero: "44100" gives 44100, while
// "44k" stops at the k and gives the fallback.
unsigned Number(const char* text, unsigned fallback)
{
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    return end && *end == 0 ? static_cast<unsigned>(v) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [RATE CHANNELS BITS] [SAMPLES]\n", argv[0]);
        return 2;
    }
    unsigned rate = 22050, channels = 1, bits = 16, samples = 16;
    // Rate, channels and bits are taken only as a group of three; with one or two of them given,
    // the defaults stay. SAMPLES can therefore only follow all three.
    if (argc >= 5) {
        rate = Number(argv[2], rate);
        channels = Number(argv[3], channels);
        bits = Number(argv[4], bits);
    }
    if (argc >= 6)
        samples = Number(argv[5], samples);

    TWaveReader reader;
    if (!reader.Open(argv[1])) {
        std::printf("error: %s\n", reader.GetErrorText().c_str());
        return 1;
    }
    std::printf("kind: %s\n", KindName(reader.GetFormatKind()));
    std::printf("file: %u Hz, %u channel(s), %u bits, %d frames (%.3f s), %u bytes\n", reader.GetFileSampleRate(),
                reader.GetFileChannels(), reader.GetFileBitsPerSample(), reader.GetFrameCount(),
                reader.GetFileSampleRate() ? double(reader.GetFrameCount()) / reader.GetFileSampleRate() : 0.0,
                reader.GetFileSize());
    // For a header of another class the cast gives null and the line is left out.
    if (auto* wav = dynamic_cast<TFileWAV*>(reader.GetFileHeader()))
        std::printf("wav: format tag 0x%04X, %s, data %u bytes at %llu\n", wav->GetFormatTag(),
                    wav->IsCompressed() ? "decoded through the codec" : "PCM", wav->GetDataSize(),
                    static_cast<unsigned long long>(wav->GetDataOffset()));
    // The output format is set before the buffer is sized, since the block size below is asked for
    // afterwards.
    if (!reader.SetFormat(rate, static_cast<unsigned short>(channels), static_cast<unsigned short>(bits))) {
        std::printf("error: %s\n", reader.GetErrorText().c_str());
        return 1;
    }
    std::printf("output: %u Hz, %u channel(s), %u bits, %u frames (%.3f s)\n", reader.GetSampleRate(),
                reader.GetChannels(), reader.GetBitsPerSample(), reader.GetLength(),
                double(reader.GetLength()) / reader.GetSampleRate());

    // Rounded up to whole frames: 5 samples in stereo give (5 + 1) / 2 = 3 frames, so 6 values can
    // be printed.
    const unsigned frames = (samples + channels - 1) / channels;
    std::vector<unsigned char> buffer(static_cast<size_t>(frames) * reader.GetBlockSize());
    const unsigned got = reader.Read(buffer.data(), frames);
    std::printf("first %u frame(s):", got);
    // Counts what Read returned, so a file shorter than the request prints fewer values.
    const unsigned count = got * channels;
    for (unsigned i = 0; i < count; ++i) {
        long v = 0;
        // Samples of 8 bits are printed unsigned. Wider ones are joined low byte first, and the
        // cast restores the sign: FF FF becomes 65535, then -1. The top byte of four is widened to
        // unsigned before its shift, which as an int could overflow.
        if (bits == 8)
            v = buffer[i];
        else if (bits == 16)
            v = static_cast<int16_t>(buffer[2 * i] | (buffer[2 * i + 1] << 8));
        else
            v = static_cast<int32_t>(buffer[4 * i] | (buffer[4 * i + 1] << 8) | (buffer[4 * i + 2] << 16) |
                                     (static_cast<uint32_t>(buffer[4 * i + 3]) << 24));
        std::printf(" %ld", v);
    }
    std::printf("\n");
    return 0;
}
