#include "audio/FileMPEG.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <unistd.h>

namespace {

// The library is initialised once, before the first decoder is made, and released when the program
// ends.
class _mpg123lib_initializer {
public:
    _mpg123lib_initializer() { mpg123_init(); }
    ~_mpg123lib_initializer() { mpg123_exit(); }
};

void InitMpg123Library()
{
    static _mpg123lib_initializer library;
}

} // namespace

TFileMPEG::TFileMPEG(const char* path) : TFileMPEG(OpenReadableFile(path ? path : "")) {}

TFileMPEG::TFileMPEG(TFileDescriptor opened) : source(std::move(opened))
{
    if (!source.IsOpen() || ::lseek(source.Get(), 0, SEEK_SET) != 0)
        return;
    MeasureFileSize(source);
    open = true;

    InitMpg123Library();
    handle = mpg123_new(nullptr, nullptr);
    if (handle == nullptr)
        return;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // The decoder fixes its output format when it meets the first frame, so signed 16-bit output is
    // the only choice it is given before the file is opened.
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    mpg123_format_none(handle);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_fd(handle, source.Get()) != MPG123_OK) {
        Release();
        return;
    }
    long rate = 0;
    int fileChannels = 0, encoding = 0;
    if (mpg123_getformat(handle, &rate, &fileChannels, &encoding) != MPG123_OK || rate <= 0 ||
        !IsUsableSampleRate(static_cast<unsigned long>(rate)) || (fileChannels != 1 && fileChannels != 2) ||
        encoding != MPG123_ENC_SIGNED_16) {
        Release();
        return;
    }
    // Only the file's own rate and channel count from here on.
    mpg123_format_none(handle);
    mpg123_format(handle, rate, fileChannels, MPG123_ENC_SIGNED_16);
    sampleRate = static_cast<unsigned>(rate);
    channels = static_cast<unsigned short>(fileChannels);
    bitsPerSample = 16;
    if (mpg123_scan(handle) != MPG123_OK) {
        Release();
        return;
    }
    unsupported = false;
    // A failed length query (negative) counts as no audio. The byte size of the decoded stream must
    // fit its 32-bit size, so an hours-long file is cut there.
    off_t length = mpg123_length(handle);
    const off_t limit = static_cast<off_t>(UINT_MAX / (2u * channels));
    if (length > limit)
        length = limit;
    frameCount = length > 0 ? static_cast<int>(length) : 0;
    bad = frameCount == 0;
}

TFileMPEG::~TFileMPEG()
{
    Release();
}

void TFileMPEG::Release()
{
    if (handle != nullptr) {
        mpg123_delete(handle);
        handle = nullptr;
    }
}

std::unique_ptr<IAudioStream> TFileMPEG::CreateStream()
{
    return MakeStream(false);
}

std::unique_ptr<IAudioStream> TFileMPEG::CreateStreamFor(unsigned short wantedChannels,
                                                         unsigned short& deliveredChannels)
{
    if (wantedChannels != 1)
        return TFileHeader::CreateStreamFor(wantedChannels, deliveredChannels);
    deliveredChannels = 1;
    return MakeStream(true);
}

std::unique_ptr<TAudioStreamMPEG> TFileMPEG::MakeStream(bool mono)
{
    if (!IsOpen() || IsBad() || handle == nullptr)
        return nullptr;
    return std::make_unique<TAudioStreamMPEG>(*this, mono);
}

TAudioStreamMPEG::TAudioStreamMPEG(TFileMPEG& file, bool mono)
    : file(file), handle(file.handle), stereo(file.channels == 2 && !mono), mixDown(file.channels == 2 && mono),
      bytesPerFrame(stereo ? 4 : 2)
{
    // The decoder keeps the output format it chose when the file was opened (the file's own channel
    // count): a format asked for later only counts from the next change inside the file. So a stereo
    // file read as mono is mixed here.
    if (mixDown)
        stereoBlock.resize(MixBlockFrames * 2);
    // A new stream starts at the beginning, wherever an earlier stream left the decoder.
    mpg123_seek(handle, 0, SEEK_SET);
}

unsigned TAudioStreamMPEG::GetSize()
{
    return static_cast<unsigned>(file.frameCount) * bytesPerFrame;
}

bool TAudioStreamMPEG::Seek(unsigned bytePosition)
{
    // The library accepts positions past the end; the stream does not.
    if (bytePosition > GetSize())
        return false;
    const off_t frame = static_cast<off_t>(bytePosition / bytesPerFrame);
    return mpg123_seek(handle, frame, SEEK_SET) == frame;
}

unsigned TAudioStreamMPEG::Read(void* destination, unsigned byteCount)
{
    if (!mixDown)
        return ReadDecoded(static_cast<unsigned char*>(destination), byteCount);
    // Whole mono samples, each the mean of one stereo frame.
    auto* out = static_cast<unsigned char*>(destination);
    const unsigned frames = byteCount / 2;
    unsigned done = 0;
    while (done < frames) {
        const unsigned want = std::min(frames - done, MixBlockFrames);
        const unsigned got = ReadDecoded(reinterpret_cast<unsigned char*>(stereoBlock.data()), want * 4) / 4;
        for (unsigned i = 0; i < got; ++i) {
            const int mixed = (static_cast<int>(stereoBlock[2 * i]) + stereoBlock[2 * i + 1]) >> 1;
            const auto bits = static_cast<uint16_t>(mixed);
            out[2 * (done + i)] = static_cast<unsigned char>(bits & 0xFF);
            out[2 * (done + i) + 1] = static_cast<unsigned char>(bits >> 8);
        }
        done += got;
        if (got < want)
            break;
    }
    return done * 2;
}

unsigned TAudioStreamMPEG::ReadDecoded(unsigned char* out, unsigned byteCount)
{
    // The library stops a read early when the output format was just (re)negotiated; go on until the
    // request is met or the data ends, so that a short read always means the end.
    size_t total = 0;
    int formatNotices = 0;
    while (total < byteCount) {
        size_t done = 0;
        int result = mpg123_read(handle, out + total, byteCount - total, &done);
        total += done;
        if (result == MPG123_NEW_FORMAT && done == 0 && ++formatNotices > 2)
            break;
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
            break;
        if (result == MPG123_OK && done == 0)
            break;
    }
    return static_cast<unsigned>(total);
}
