// MPEG audio files (layers 1 to 3: mp1, mp2, mp3, mpp, and MPEG data inside a WAV file), decoded by
// libmpg123 to signed 16-bit PCM at the file's own rate.
#pragma once

#include "audio/FileHeader.h"

#include <mpg123.h>

#include <cstdint>
#include <memory>
#include <vector>

class TAudioStreamMPEG;

class TFileMPEG : public TFileHeader {
public:
    // Opens and scans the whole file (so that its length and every seek are exact). Never throws: a file
    // that cannot be opened is not open; one that holds no MPEG audio is bad.
    explicit TFileMPEG(const char* path);
    // Decodes the file open as `file` from its start.
    explicit TFileMPEG(TFileDescriptor file);
    ~TFileMPEG() override;

    bool IsBad() const override { return bad; }
    std::unique_ptr<IAudioStream> CreateStream() override;
    // One channel when one is wanted: the decoder mixes stereo down itself.
    std::unique_ptr<IAudioStream> CreateStreamFor(unsigned short wantedChannels,
                                                  unsigned short& deliveredChannels) override;
    bool IsCompressed() const override { return true; }
    // A stream over the decoded audio; with `mono` a stereo file is mixed down to one channel (the mean
    // of left and right). Null when the file is not open or bad. Only one stream of a file is read at a time.
    std::unique_ptr<TAudioStreamMPEG> MakeStream(bool mono);

private:
    friend class TAudioStreamMPEG;
    void Release();

    mpg123_handle* handle = nullptr;
    TFileDescriptor source; // read by the decoder, which does not close it
    bool bad = true;
};

// The decoded bytes of a TFileMPEG: 16-bit little-endian frames of 1 or 2 channels.
class TAudioStreamMPEG : public IAudioStream {
public:
    TAudioStreamMPEG(TFileMPEG& file, bool mono);

    unsigned GetSize() override;
    bool Seek(unsigned bytePosition) override;
    unsigned Read(void* destination, unsigned byteCount) override;

    bool IsStereo() const { return stereo; }
    unsigned GetBytesPerFrame() const { return bytesPerFrame; }

private:
    static constexpr unsigned MixBlockFrames = 4096;
    unsigned ReadDecoded(unsigned char* out, unsigned byteCount);

    TFileMPEG& file;
    mpg123_handle* handle;
    bool stereo;
    bool mixDown; // a stereo file delivered as one channel
    unsigned bytesPerFrame;
    std::vector<int16_t> stereoBlock; // decoded frames waiting to be mixed
};
