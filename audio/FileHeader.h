// The format object of one open audio file: what the audio reader front end (TWaveReader) learns about a
// file and how it gets the file's decoded PCM.
#pragma once

#include "audio/AudioStreams.h"
#include "foundation/FileCheck.h"

#include <cstdint>
#include <cstdio>
#include <memory>

// A binary input file, closed by the destructor. Only a regular file opens; opening never waits.
class TInputFile {
public:
    explicit TInputFile(const char* path);
    // Reads the file open as `file` (see OpenReadableFile).
    explicit TInputFile(TFileDescriptor file);
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    bool IsOpen() const { return file != nullptr; }
    // Size in bytes, or 0 when it cannot be measured.
    std::uint64_t Size();
    bool Seek(std::uint64_t offset);
    // Reads up to n bytes; fewer only at the end of the file or on an error.
    std::size_t Read(void* destination, std::size_t n);
    // Reads exactly n bytes or fails.
    bool ReadAll(void* destination, std::size_t n) { return Read(destination, n) == n; }

private:
    std::FILE* file = nullptr;
};

// The sample rates a real audio file can have. A header that states a rate outside them (a damaged
// or hostile file: a rate of 2 Hz makes hours of audio out of a few kilobytes) makes the file bad.
constexpr std::uint64_t MinFileSampleRate = 1000;
constexpr std::uint64_t MaxFileSampleRate = 1000000;
constexpr bool IsUsableSampleRate(std::uint64_t rate)
{
    return rate >= MinFileSampleRate && rate <= MaxFileSampleRate;
}

class TFileHeader {
public:
    TFileHeader() = default;
    virtual ~TFileHeader() = default;
    TFileHeader(const TFileHeader&) = delete;
    TFileHeader& operator=(const TFileHeader&) = delete;

    // True when the file does not carry a usable description of its audio.
    virtual bool IsBad() const = 0;
    // True when the file could be opened.
    virtual bool IsOpen() const { return open; }
    // True when the file was recognised but its data cannot be decoded.
    virtual bool IsUnsupported() const { return unsupported; }
    virtual unsigned GetSampleRate() const { return sampleRate; }
    virtual unsigned short GetChannels() const { return channels; }
    // Width of the samples CreateStream delivers: 8 (unsigned) or 16 (signed).
    virtual unsigned short GetBitsPerSample() const { return bitsPerSample; }
    // Bytes of the file on disk (0 when it cannot be measured).
    virtual unsigned GetFileSize() const { return fileSize; }
    // Frames in the file; a frame is one sample of every channel.
    virtual int GetFrameCount() const { return frameCount; }
    // A new stream over the file's decoded PCM (interleaved, little-endian), or null when the file cannot
    // be streamed (not open, bad or unsupported). The stream borrows what this object owns: destroy it
    // before this object. Only one stream of an object is read at a time.
    virtual std::unique_ptr<IAudioStream> CreateStream() = 0;
    // The same for a reader that wants `wantedChannels` channels: most formats deliver the file's own
    // channels, a format whose decoder mixes down itself delivers one when one is wanted.
    // `deliveredChannels` receives the channel count of the stream.
    virtual std::unique_ptr<IAudioStream> CreateStreamFor(unsigned short wantedChannels,
                                                          unsigned short& deliveredChannels)
    {
        (void)wantedChannels;
        deliveredChannels = GetChannels();
        return CreateStream();
    }
    // Why the last CreateStream returned null, when the format knows (a decoder that could not
    // start); null otherwise.
    virtual const char* GetStreamError() const { return nullptr; }
    // True when the audio is stored compressed and decoded on reading, false for plain PCM.
    virtual bool IsCompressed() const { return false; }
    // True when the data is MPEG audio held in another container; the MPEG decoder reads it better.
    virtual bool CarriesMpegAudio() const { return false; }

protected:
    // Sets the file size (GetFileSize) from the file on disk, as much of it as an unsigned holds.
    void MeasureFileSize(TInputFile& file);
    void MeasureFileSize(const TFileDescriptor& file);

    // Each format object starts unsupported and clears the flag once it knows how to decode the data.
    bool unsupported = true;
    bool open = false;
    unsigned sampleRate = 0;
    unsigned short channels = 0;
    unsigned short bitsPerSample = 0;
    unsigned fileSize = 0;
    int frameCount = 0;
};
