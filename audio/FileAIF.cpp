#include "audio/FileAIF.h"

#include "platform/ByteOrder.h"

#include <af_vfs.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The library reports problems through a handler that prints them; the program reports them itself.
void SilenceAudioFileLibrary()
{
    static const bool silenced = [] {
        afSetErrorHandler(nullptr);
        return true;
    }();
    (void)silenced;
}

std::string LibraryText(int queryType, int selector, int id)
{
    const char* text = static_cast<const char*>(afQueryPointer(queryType, selector, id, 0, 0));
    return text != nullptr ? std::string(text) : std::string();
}

// The file as the library sees it. The library walks the chunks of a RIFF or IFF container up to the
// size its header declares, 8 bytes at a time once it reads past the end of the file; a header that
// declares gigabytes for a file of a few bytes would keep it busy for minutes. So the declared size is
// shown cut to what the file holds, which changes nothing for a sound file.
struct TGuardedFile {
    FILE* file = nullptr;
    AFfileoffset size = 0;
    bool patched = false;
    unsigned char declared[4] = {}; // bytes 4..7 of the file as shown
};

TGuardedFile* Guarded(AFvirtualfile* vfile)
{
    return static_cast<TGuardedFile*>(vfile->closure);
}

ssize_t GuardedRead(AFvirtualfile* vfile, void* data, size_t count)
{
    TGuardedFile* g = Guarded(vfile);
    const off_t at = ftello(g->file);
    const size_t got = std::fread(data, 1, count, g->file);
    if (g->patched && at >= 0)
        for (size_t i = 0; i < got; ++i)
            if (at + static_cast<off_t>(i) >= 4 && at + static_cast<off_t>(i) < 8)
                static_cast<unsigned char*>(data)[i] = g->declared[at + static_cast<off_t>(i) - 4];
    return static_cast<ssize_t>(got);
}

AFfileoffset GuardedLength(AFvirtualfile* vfile)
{
    return Guarded(vfile)->size;
}

ssize_t GuardedWrite(AFvirtualfile*, const void*, size_t)
{
    return -1;
}

void GuardedDestroy(AFvirtualfile* vfile)
{
    TGuardedFile* g = Guarded(vfile);
    std::fclose(g->file);
    delete g;
    vfile->closure = nullptr;
}

AFfileoffset GuardedSeek(AFvirtualfile* vfile, AFfileoffset offset, int relative)
{
    TGuardedFile* g = Guarded(vfile);
    if (fseeko(g->file, static_cast<off_t>(offset), relative ? SEEK_CUR : SEEK_SET) != 0)
        return -1;
    return ftello(g->file);
}

AFfileoffset GuardedTell(AFvirtualfile* vfile)
{
    return ftello(Guarded(vfile)->file);
}

// The library takes a chunk size with the top bit set as negative and steps back to a chunk it has
// read already, for ever. Such a size can only come from a damaged file: the walk over the top-level
// chunks of an IFF or RIFF container finds it before the library sees the file.
bool HasBackwardChunk(FILE* file, AFfileoffset size)
{
    unsigned char head[12];
    if (size < 12 || std::fread(head, 1, 12, file) != 12)
        return false;
    const bool bigEndian = std::memcmp(head, "FORM", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0;
    if (!bigEndian && std::memcmp(head, "RIFF", 4) != 0)
        return false;
    AFfileoffset at = 12;
    while (at + 8 <= size) {
        unsigned char chunk[8];
        if (fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0 || std::fread(chunk, 1, 8, file) != 8)
            return false;
        const uint32_t length = bigEndian ? Be32(chunk + 4) : Le32(chunk + 4);
        if (length >= 0x80000000u)
            return true;
        at += 8 + static_cast<AFfileoffset>(length) + (length & 1);
    }
    return false;
}

AFfilehandle OpenGuarded(TFileDescriptor opened)
{
    if (!opened.IsOpen())
        return AF_NULL_FILEHANDLE;
    auto* g = new TGuardedFile;
    g->file = ::fdopen(opened.Get(), "rb");
    if (g->file == nullptr) {
        delete g;
        return AF_NULL_FILEHANDLE;
    }
    opened.Release();
    if (fseeko(g->file, 0, SEEK_END) == 0)
        g->size = ftello(g->file);
    std::rewind(g->file);
    unsigned char head[8];
    if (g->size >= 8 && std::fread(head, 1, 8, g->file) == 8) {
        const bool bigEndian = std::memcmp(head, "FORM", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0;
        const bool littleEndian = std::memcmp(head, "RIFF", 4) == 0;
        if (bigEndian || littleEndian) {
            uint32_t size = 0;
            for (int i = 0; i < 4; ++i)
                size |= static_cast<uint32_t>(head[bigEndian ? 7 - i : 4 + i]) << (8 * i);
            const AFfileoffset room = g->size - 8;
            if (static_cast<AFfileoffset>(size) > room) {
                size = static_cast<uint32_t>(std::min<AFfileoffset>(room, UINT32_MAX));
                for (int i = 0; i < 4; ++i)
                    g->declared[bigEndian ? 3 - i : i] = static_cast<unsigned char>(size >> (8 * i));
                g->patched = true;
            }
        }
    }
    std::rewind(g->file);
    if (HasBackwardChunk(g->file, g->size)) {
        std::fclose(g->file);
        delete g;
        return AF_NULL_FILEHANDLE;
    }
    std::rewind(g->file);

    AFvirtualfile* vfile = af_virtual_file_new();
    if (vfile == nullptr) {
        std::fclose(g->file);
        delete g;
        return AF_NULL_FILEHANDLE;
    }
    vfile->closure = g;
    vfile->read = GuardedRead;
    vfile->length = GuardedLength;
    vfile->write = GuardedWrite;
    vfile->destroy = GuardedDestroy;
    vfile->seek = GuardedSeek;
    vfile->tell = GuardedTell;
    // The library owns the virtual file from here on, also when it fails to open it.
    return afOpenVirtualFile(vfile, "r", nullptr);
}

} // namespace

TFileAIF::TFileAIF(const char* path) : TFileAIF(OpenReadableFile(path ? path : "")) {}

TFileAIF::TFileAIF(TFileDescriptor opened)
{
    MeasureFileSize(opened);
    SilenceAudioFileLibrary();
    handle = OpenGuarded(std::move(opened));
    if (handle == AF_NULL_FILEHANDLE) {
        handle = nullptr;
        return;
    }

    const int fileFormat = afGetFileFormat(handle, &version);
    if (fileFormat != -1) {
        label = LibraryText(AF_QUERYTYPE_FILEFMT, AF_QUERY_LABEL, fileFormat);
        description = LibraryText(AF_QUERYTYPE_FILEFMT, AF_QUERY_DESC, fileFormat);
    }
    int sampleFormat = 0, sampleWidth = 0;
    afGetSampleFormat(handle, AF_DEFAULT_TRACK, &sampleFormat, &sampleWidth);
    const int compression = afGetCompression(handle, AF_DEFAULT_TRACK);
    if (compression != AF_COMPRESSION_NONE && compression != AF_COMPRESSION_UNKNOWN)
        compressionName = LibraryText(AF_QUERYTYPE_COMPRESSION, AF_QUERY_NAME, compression);

    // Rates and channel counts come from the file: anything that is not a usable number makes it bad.
    const double rate = afGetRate(handle, AF_DEFAULT_TRACK);
    sampleRate =
        std::isfinite(rate) && rate >= 1.0 && rate <= static_cast<double>(UINT_MAX) ? static_cast<unsigned>(rate) : 0;
    const int fileChannels = afGetChannels(handle, AF_DEFAULT_TRACK);
    channels = fileChannels > 0 && fileChannels <= USHRT_MAX ? static_cast<unsigned short>(fileChannels) : 0;
    bitsPerSample = 16;
    // Nothing more is asked of a bad file: with an absurd channel count the library would set up
    // conversion buffers for every channel.
    if (IsBad())
        return;

    bool shapeAccepted = false;
    if (afSetVirtualSampleFormat(handle, AF_DEFAULT_TRACK, AF_SAMPFMT_TWOSCOMP, 16) == 0 &&
        afSetVirtualByteOrder(handle, AF_DEFAULT_TRACK, AF_BYTEORDER_LITTLEENDIAN) == 0)
        shapeAccepted = static_cast<int>(afGetVirtualFrameSize(handle, AF_DEFAULT_TRACK, 0)) == 2 * channels;

    // The decoded stream's byte size is 32-bit: a longer file is cut there.
    AFframecount frames = afGetFrameCount(handle, AF_DEFAULT_TRACK);
    // Uncompressed data holds no more frames than its bytes: a header's count is a limit.
    const float fileFrameBytes = afGetFrameSize(handle, AF_DEFAULT_TRACK, 0);
    if (compression == AF_COMPRESSION_NONE && fileFrameBytes >= 1.0f) {
        const AFfileoffset offset = afGetDataOffset(handle, AF_DEFAULT_TRACK);
        AFfileoffset bytes = afGetTrackBytes(handle, AF_DEFAULT_TRACK);
        if (offset >= 0 && offset <= AFfileoffset{fileSize})
            bytes = std::min<AFfileoffset>(bytes, AFfileoffset{fileSize} - offset);
        frames = std::min<AFframecount>(frames, std::max<AFfileoffset>(bytes, 0) / AFframecount(fileFrameBytes));
    }
    const AFframecount limit = std::min<AFframecount>(INT_MAX, UINT_MAX / (2u * channels));
    frameCount = static_cast<int>(std::clamp<AFframecount>(frames, 0, limit));

    if (shapeAccepted && fileFormat != -1 && compression != AF_COMPRESSION_UNKNOWN)
        unsupported = false;
}

TFileAIF::~TFileAIF()
{
    if (handle != nullptr)
        afCloseFile(handle);
}

bool TFileAIF::IsBad() const
{
    return !IsUsableSampleRate(sampleRate) || channels == 0 || (bitsPerSample != 8 && bitsPerSample != 16);
}

std::unique_ptr<IAudioStream> TFileAIF::CreateStream()
{
    if (!IsOpen() || IsBad() || IsUnsupported())
        return nullptr;
    return std::make_unique<TAudioStreamAIF>(handle, frameCount);
}

TAudioStreamAIF::TAudioStreamAIF(AFfilehandle handle, int frameCount)
    : handle(handle), frameCount(frameCount),
      frameSize(static_cast<unsigned>(afGetVirtualFrameSize(handle, AF_DEFAULT_TRACK, 0))),
      totalSize(static_cast<unsigned>(frameCount) * frameSize), buffer(frameSize), bufferOffset(frameSize)
{
    Seek(0);
}

bool TAudioStreamAIF::Seek(unsigned bytePosition)
{
    if (bytePosition < totalSize) {
        afSeekFrame(handle, AF_DEFAULT_TRACK, bytePosition / frameSize);
    } else if (frameCount > 0) {
        // Stand after the last frame: seek to it and read it.
        afSeekFrame(handle, AF_DEFAULT_TRACK, frameCount - 1);
        afReadFrames(handle, AF_DEFAULT_TRACK, buffer.data(), 1);
    }
    bufferOffset = frameSize;
    return bytePosition <= totalSize;
}

unsigned TAudioStreamAIF::Read(void* destination, unsigned byteCount)
{
    auto* out = static_cast<unsigned char*>(destination);
    unsigned copied = std::min(byteCount, frameSize - bufferOffset);
    std::memcpy(out, buffer.data() + bufferOffset, copied);
    bufferOffset += copied;

    const unsigned whole = (byteCount - copied) / frameSize;
    int got = whole != 0 ? afReadFrames(handle, AF_DEFAULT_TRACK, out + copied, SaturateCast<int>(whole)) : 0;
    unsigned result = copied + static_cast<unsigned>(std::max(got, 0)) * frameSize;
    const unsigned rest = (byteCount - copied) % frameSize;
    if (rest == 0 || got < static_cast<int>(whole))
        return result;
    if (afReadFrames(handle, AF_DEFAULT_TRACK, buffer.data(), 1) != 1)
        return result;
    std::memcpy(out + result, buffer.data(), rest);
    bufferOffset = rest;
    return result + rest;
}
