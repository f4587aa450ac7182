// Windows Media audio reader: a synchronous reader that opens an ASF file, picks out its streams,
// decodes the audio stream to interleaved signed 16-bit PCM and hands it out sample by sample.
// Implemented over FFmpeg (libavformat, libavcodec, libswresample).
//
// Every call returns a result code in the usual Windows Media style: 0 on success, a negative value
// on failure (WM_E_* below). The audio file layer turns failures into texts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

using WMResult = int32_t;

inline constexpr WMResult WM_OK = 0;
inline constexpr WMResult WM_E_FAIL = static_cast<int32_t>(0x80004005u);
inline constexpr WMResult WM_E_UNEXPECTED = static_cast<int32_t>(0x8000FFFFu);
inline constexpr WMResult WM_E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
inline constexpr WMResult WM_E_INVALIDARG = static_cast<int32_t>(0x80070057u);
inline constexpr WMResult WM_E_INVALID_REQUEST = static_cast<int32_t>(0xC00D002Bu);
inline constexpr WMResult WM_E_FILE_OPEN_FAILED = static_cast<int32_t>(0xC00D001Du);
inline constexpr WMResult WM_E_INVALID_OUTPUT_FORMAT = static_cast<int32_t>(0xC00D0BBBu);
inline constexpr WMResult WM_E_PROTECTED_CONTENT = static_cast<int32_t>(0xC00D0BBDu);
inline constexpr WMResult WM_E_NO_MORE_SAMPLES = static_cast<int32_t>(0xC00D0BCFu);
inline constexpr WMResult WM_E_ATTRIBUTE_NOT_FOUND = static_cast<int32_t>(0xC00D07F0u);

inline bool WMFailed(WMResult r)
{
    return r < 0;
}

enum class WMStreamType { Audio, Video, Other };

// The output format of a reader output. `isWaveFormat` is false when the output is not described by
// a wave format record (the other fields are then 0).
struct WMMediaType {
    bool isWaveFormat = false;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

// One delivered sample: a block of decoded PCM.
class TWMSample {
public:
    explicit TWMSample(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
    WMResult GetBufferAndLength(const uint8_t** buffer, uint32_t* length) const
    {
        *buffer = bytes.data();
        *length = static_cast<uint32_t>(bytes.size());
        return WM_OK;
    }

private:
    std::vector<uint8_t> bytes;
};

// The synchronous reader. Times and durations are counts of 100-nanosecond units. Stream numbers are
// the file's own numbers (1..127); 0 means "any stream". Output numbers count from 0.
class IWMSyncReader {
public:
    virtual ~IWMSyncReader() = default;

    virtual WMResult Open(const char* path) = 0;
    virtual WMResult GetStreamCount(uint32_t& count) = 0;
    // Number and media type of the stream at `index` (0 .. count - 1).
    virtual WMResult GetStream(uint32_t index, uint16_t& streamNumber, WMStreamType& type) = 0;
    // compressed = false: the stream is delivered decoded (the only mode this reader offers).
    virtual WMResult SetReadStreamSamples(uint16_t streamNumber, bool compressed) = 0;
    // Reading restarts at or before `start` (the first sample delivered may begin before it; it is
    // not trimmed). duration 0 means "to the end".
    virtual WMResult SetRange(uint64_t start, int64_t duration) = 0;
    // The next decoded sample of `streamNumber` (0: of any selected stream). Fails with
    // WM_E_NO_MORE_SAMPLES at the end of the file.
    virtual WMResult GetNextSample(uint16_t streamNumber, std::unique_ptr<TWMSample>& sample, uint64_t& sampleTime,
                                   uint64_t& sampleDuration, uint32_t& flags, uint32_t& outputNumber,
                                   uint16_t& sampleStreamNumber) = 0;
    virtual WMResult GetOutputMediaType(uint32_t outputNumber, WMMediaType& type) = 0;
    // A 64-bit attribute of the file (stream 0) or of one stream; "Duration" is the file's length.
    virtual WMResult GetAttributeByName(uint16_t streamNumber, const char* name, uint64_t& value) = 0;
};

// Whether this build can read Windows Media audio (the ASF demuxer and the WMA decoders exist).
// Decided on the first call and kept; the environment variable ZARN_NO_WMA (set and not "0") makes it
// false, so the program's answer to missing support can be tried by hand.
bool IsWMAvailable();
// Tests: -1 = decide as above, 0 = report WMA support missing, 1 = report it available.
void SetWMAvailabilityOverride(int mode);

// A new reader (FFmpeg, or what the factory below makes). Fails when the reader cannot be made.
WMResult WMCreateSyncReader(std::shared_ptr<IWMSyncReader>& reader);
// Tests: readers are made by `factory` instead (an empty function restores the real reader).
void SetWMSyncReaderFactory(std::function<std::shared_ptr<IWMSyncReader>()> factory);

// Whether the ASF file at `path` carries a content-encryption object in its header (protected
// content). False for anything that is not a readable ASF header.
bool WMHasContentEncryption(const char* path);
