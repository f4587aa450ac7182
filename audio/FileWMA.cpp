/*
 * Opens a Windows Media file through the synchronous reader, learns the decoded format and
 * duration, and serves the decoded bytes. The constructor's steps depend on one another: the
 * reader is opened, an audio stream chosen, one sample decoded to learn its output, and only then
 * is that output's format asked for. A failed reader call there ends in an exception, while the
 * stream reports failure through its return values. The file object and its streams share one
 * reader and so one read position; seeking or reading one stream moves the others.
 */
#include "audio/FileWMA.h"

#include "foundation/Msgs.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <stdexcept>

std::string WMErrorText(WMResult result, const char* context)
{
    // The low 16 bits are tested whatever the upper half holds: 0xC00D2710 has the low half 0x2710
    // = 10000 and so counts as protected content. This test precedes the switch because its text
    // replaces the context instead of extending it.
    const auto code = static_cast<uint32_t>(result);
    const uint32_t low = code & 0xFFFF;
    if (code == 0xC00D0BBDu || (low >= 10000 && low <= 10999))
        return "DRM Protection";
    std::string text = context;
    switch (code) {
    case 0x8000FFFFu:
        text += "\nUnexpected";
        break;
    case 0x8007000Eu:
        text += "\nOut Of Memory";
        break;
    case 0x80070057u:
        text += "\nInvalid Argument";
        break;
    case 0xC00D002Bu:
        text += "\nInvalid Request";
        break;
    case 0xC00D0BBBu:
        text += "\nInvalid Output Format";
        break;
    default:
        break;
    }
    return text;
}

namespace {

void Check(WMResult result, const char* context)
{
    if (WMFailed(result))
        throw std::runtime_error(WMErrorText(result, context));
}

} // namespace

TFileWMA::TFileWMA(const char* path) : TFileWMA(OpenReadableFile(path ? path : ""), path) {}

TFileWMA::TFileWMA(TFileDescriptor opened, const char* path)
{
    MeasureFileSize(opened);
    if (!IsWMAvailable())
        throw std::runtime_error("To MS");

    Check(WMCreateSyncReader(reader), "Cannot create reader");
    open = false;
    // The decoder library wants a name: the descriptor's own, which stays the file that was checked
    // whatever the file's path stands for meanwhile; where /proc is not mounted, the path when it
    // still leads to that file.
    const std::string name = opened.NameFor(path ? path : "");
    Check(!name.empty() ? reader->Open(name.c_str()) : WM_E_FILE_OPEN_FAILED, TranslateText("Cannot open file", 10185));
    open = true;

    // The first audio stream of the file.
    uint32_t count = 0;
    Check(reader->GetStreamCount(count), "GetStreamCount on IWMProfile failed");
    bool found = false;
    for (uint32_t i = 0; i < count && !found; ++i) {
        // The reader's own stream number, not the index i, is what the later calls need.
        uint16_t number = 0;
        WMStreamType type = WMStreamType::Other;
        Check(reader->GetStream(i, number, type), "Could not get Stream from IWMProfile");
        if (type == WMStreamType::Audio) {
            audioStream = number;
            found = true;
        }
    }
    if (!found)
        throw std::runtime_error(TranslateText("Could not find audio stream.", 10186));

    // Decoded delivery of the whole file; one sample tells which output carries the audio.
    Check(reader->SetReadStreamSamples(audioStream, false), "SetReadStreamSamples failed");
    Check(reader->SetRange(0, 0), "SetRange in SetParameters failed");
    {
        // This call fills in outputNumber, so it must precede GetOutputMediaType. The decoded
        // sample itself is dropped at the end of the block; a stream created later rewinds the
        // reader and gets it again.
        std::unique_ptr<TWMSample> first;
        uint64_t time = 0, length = 0;
        uint32_t flags = 0;
        uint16_t stream = 0;
        Check(reader->GetNextSample(0, first, time, length, flags, outputNumber, stream),
              "GetNextSample in SetParameters failed");
    }
    WMMediaType type;
    Check(reader->GetOutputMediaType(outputNumber, type), "GetOutputProps failed");
    if (!type.isWaveFormat)
        throw std::runtime_error("Error WM_MEDIA_TYPE format type");
    channels = type.channels;
    bitsPerSample = type.bitsPerSample;
    sampleRate = type.samplesPerSec;

    Check(reader->GetAttributeByName(0, "Duration", duration),
          "GetAttributeByName failed: can't get length \"Duration\"");
    // Reached only when the steps above succeeded; CreateStream returns null while this flag is
    // set.
    unsupported = false;
}

// Judges the decoded output, so a file that opened without an exception can still be bad, for
// example with 24-bit output.
bool TFileWMA::IsBad() const
{
    return !IsUsableSampleRate(sampleRate) || channels == 0 || (bitsPerSample != 8 && bitsPerSample != 16);
}

int TFileWMA::GetFrameCount() const
{
    if (sampleRate == 0)
        return 0;
    // duration x rate / 10^7 in 64 bits; a length whose decoded bytes do not fit 32 bits is cut there.
    const uint64_t blockAlign = std::max(1u, channels * (bitsPerSample / 8u));
    // Keeps frames x blockAlign within the stream's 32-bit totalSize: 16-bit stereo has 4-byte
    // frames, giving at most 1073741823 frames.
    const uint64_t limit = std::min<uint64_t>(INT_MAX, UINT_MAX / blockAlign);
    // Tested by division because the product itself could wrap. For in-range values, 30000000
    // units at 44100 Hz give 132300 frames.
    if (duration > UINT64_MAX / sampleRate)
        return static_cast<int>(limit);
    return static_cast<int>(std::min<uint64_t>(duration * sampleRate / 10000000u, limit));
}

std::unique_ptr<IAudioStream> TFileWMA::CreateStream()
{
    if (!IsOpen() || IsBad() || IsUnsupported())
        return nullptr;
    return std::make_unique<TAudioStreamWMA>(reader, audioStream, GetFrameCount(), sampleRate, channels, bitsPerSample);
}

// blockAlign is declared before totalSize and is therefore ready when totalSize is computed. The
// rate must not be zero, since Seek divides by it. The closing Seek is needed because the shared
// reader stands wherever its last user left it.
TAudioStreamWMA::TAudioStreamWMA(std::shared_ptr<IWMSyncReader> reader, uint16_t streamNumber, int frameCount,
                                 unsigned rate, unsigned short channels, unsigned short bits)
    : reader(std::move(reader)), streamNumber(streamNumber), rate(rate),
      blockAlign(std::max(1u, channels * (bits / 8u))), totalSize(static_cast<unsigned>(frameCount) * blockAlign)
{
    Seek(0);
}

bool TAudioStreamWMA::Seek(unsigned bytePosition)
{
    // The buffered sample belongs to the old position; if kept, Read would deliver its remaining
    // bytes first.
    sample.reset();
    sampleBytes = nullptr;
    sampleLength = 0;
    readIndex = 0;
    // Rounds down to a whole frame, then to a time unit: with 4-byte frames at 44100 Hz, bytes
    // 176400 to 176403 are frame 44100, time 10000000. The product needs 64 bits.
    const uint64_t start = static_cast<uint64_t>(bytePosition / blockAlign) * 10000000u / rate;
    return !WMFailed(reader->SetRange(start, 0));
}

// Serves what is left of the current sample, then fetches the next, until the request is filled. A
// short count means the reader gave no further sample, by end of data or by failure alike. The
// total size plays no part here.
unsigned TAudioStreamWMA::Read(void* destination, unsigned byteCount)
{
    auto* out = static_cast<unsigned char*>(destination);
    unsigned delivered = 0;
    while (delivered < byteCount) {
        if (readIndex < sampleLength) {
            const unsigned n = std::min(byteCount - delivered, sampleLength - readIndex);
            std::memcpy(out + delivered, sampleBytes + readIndex, n);
            delivered += n;
            readIndex += n;
            continue;
        }
        // sampleBytes points into the sample, so both are cleared together.
        sample.reset();
        sampleBytes = nullptr;
        sampleLength = readIndex = 0;
        uint64_t time = 0, length = 0;
        uint32_t flags = 0, output = 0;
        uint16_t stream = 0;
        // The buffer is asked for only after a sample has arrived, as the second call goes through
        // the sample pointer.
        if (WMFailed(reader->GetNextSample(streamNumber, sample, time, length, flags, output, stream)) ||
            WMFailed(sample->GetBufferAndLength(&sampleBytes, &sampleLength))) {
            sample.reset();
            sampleBytes = nullptr;
            sampleLength = 0;
            break;
        }
    }
    return delivered;
}
