// Windows Media audio files, read through the Windows Media reader of platform/WMReader.h.
#pragma once

#include "audio/FileHeader.h"
#include "platform/WMReader.h"

#include <cstdint>
#include <memory>
#include <string>

// The text of the runtime_error for a failed reader call: the call's context text, followed by the
// name of a well-known failure, or "DRM Protection" alone for protected content.
std::string WMErrorText(WMResult result, const char* context);

class TFileWMA : public TFileHeader {
public:
    // Opens the file and learns its audio format and duration. Unlike the other format objects it
    // reports failures by throwing std::runtime_error; the text is exactly "To MS" when this build
    // cannot read Windows Media audio at all.
    explicit TFileWMA(const char* path);
    // The file open as `file`; `path`, the name it was opened by, is the reader's way to it where
    // /proc is not mounted (see TFileDescriptor::NameFor).
    explicit TFileWMA(TFileDescriptor file, const char* path = nullptr);

    bool IsBad() const override;
    // duration x rate / 10,000,000, truncated.
    int GetFrameCount() const override;
    std::unique_ptr<IAudioStream> CreateStream() override;
    bool IsCompressed() const override { return true; }

    uint16_t GetAudioStreamNumber() const { return audioStream; }
    uint32_t GetOutputNumber() const { return outputNumber; }
    // The file's "Duration", in 100-nanosecond units.
    uint64_t GetDuration() const { return duration; }

private:
    std::shared_ptr<IWMSyncReader> reader;
    uint16_t audioStream = 0;
    uint32_t outputNumber = 0;
    uint64_t duration = 0;
};

// The decoded bytes of a TFileWMA. Holds its own share of the reader.
class TAudioStreamWMA : public IAudioStream {
public:
    TAudioStreamWMA(std::shared_ptr<IWMSyncReader> reader, uint16_t streamNumber, int frameCount, unsigned rate,
                    unsigned short channels, unsigned short bits);

    unsigned GetSize() override { return totalSize; }
    // Restarts the reader at the time of the frame that holds the position; reading resumes with the
    // first sample the reader delivers there, from its first byte.
    bool Seek(unsigned bytePosition) override;
    unsigned Read(void* destination, unsigned byteCount) override;

private:
    std::shared_ptr<IWMSyncReader> reader;
    std::unique_ptr<TWMSample> sample;
    const uint8_t* sampleBytes = nullptr;
    uint32_t sampleLength = 0;
    uint32_t readIndex = 0;
    uint16_t streamNumber;
    unsigned rate;
    unsigned blockAlign;
    unsigned totalSize;
};
