// Decoding session for compressed WAV data (stand-in for the system codec manager).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// PCM format a codec session delivers: interleaved, little-endian, 8-bit unsigned or 16-bit signed.
struct TPcmFormat {
    unsigned rate = 0;
    unsigned short channels = 0;
    unsigned short bits = 0;
    unsigned short BlockAlign() const { return static_cast<unsigned short>(channels * (bits / 8)); }
};

// One decoder over the data of a WAV file's "fmt " description. The description is the raw chunk
// contents (format tag, channels, rate, byte rate, block align, bits, extra size, extra bytes); the
// extra bytes handed to the codec are bounded by the chunk's real length.
class TCodecSession {
public:
    enum TConvertFlags : unsigned {
        BlockAlign = 1, // consume only whole source blocks
        Start = 2,      // first call after open or reset
        End = 4,        // no more source follows: consume everything and drain the decoder
    };

    TCodecSession();
    ~TCodecSession();
    TCodecSession(const TCodecSession&) = delete;
    TCodecSession& operator=(const TCodecSession&) = delete;

    // A PCM format the description decodes to: same rate, the description's channels, 16 bits.
    static bool Suggest(const std::uint8_t* fmt, std::size_t fmtSize, TPcmFormat& pcm);
    // Whether a decoder converts the description to this PCM format.
    static bool QueryOpen(const std::uint8_t* fmt, std::size_t fmtSize, const TPcmFormat& pcm);

    bool Open(const std::uint8_t* fmt, std::size_t fmtSize, const TPcmFormat& pcm);
    bool IsOpen() const;
    // Destination capacity for one conversion of srcBytes source bytes.
    unsigned Size(unsigned srcBytes) const;
    // Decodes source bytes into dst. used = source bytes consumed, produced = bytes written to dst.
    // Source is taken only until dst is full; decoded PCM that does not fit is kept and written by later
    // calls (also with srcLen 0).
    bool Convert(const std::uint8_t* src, unsigned srcLen, std::uint8_t* dst, unsigned dstCap, unsigned flags,
                 unsigned& used, unsigned& produced);
    // Drops decoder state and pending output.
    void Reset();
    void Close();

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl;
};
