#include "audio/WaveFileWriter.h"

#include "foundation/Msgs.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The writer's texts, translated once on first use and kept for the rest of the run.
struct TWriterTexts {
    const char* alreadyOpened = TranslateText("File is already opened.", 10219);
    const char* invalidRate = TranslateText("Invalid samples per second.", 10686);
    const char* invalidChannels = TranslateText("Invalid channel count.", 10710);
    const char* invalidBits = TranslateText("Invalid bits per sample.", 10688);
    const char* cannotOpen = TranslateText("Cannot open file", 10185);
    const char* cannotWrite = TranslateText("Cannot write file", 10221);
};

const TWriterTexts& Texts()
{
    static const TWriterTexts texts;
    return texts;
}

void Put16(unsigned char*& p, unsigned v)
{
    PutLe16(p, static_cast<std::uint16_t>(v));
    p += 2;
}

void Put32(unsigned char*& p, std::uint32_t v)
{
    PutLe32(p, v);
    p += 4;
}

void PutId(unsigned char*& p, const char* id)
{
    for (int i = 0; i < 4; ++i)
        *p++ = static_cast<unsigned char>(id[i]);
}

} // namespace

TWaveFileWriter::~TWaveFileWriter()
{
    Close();
}

bool TWaveFileWriter::Open(const char* path, unsigned rate, unsigned short channels, unsigned short bits)
{
    return Begin([path] { return path ? std::fopen(path, "wb") : nullptr; }, rate, channels, bits);
}

bool TWaveFileWriter::OpenDescriptor(int descriptor, unsigned rate, unsigned short channels, unsigned short bits)
{
    return Begin(
        [descriptor]() -> std::FILE* {
            const int own = descriptor >= 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : -1;
            if (own < 0)
                return nullptr;
            // Emptied as fopen's "wb" would: the header goes to the start of the file.
            std::FILE* stream =
                ::ftruncate(own, 0) == 0 && ::lseek(own, 0, SEEK_SET) == 0 ? ::fdopen(own, "wb") : nullptr;
            if (!stream)
                ::close(own);
            return stream;
        },
        rate, channels, bits);
}

bool TWaveFileWriter::Begin(const std::function<std::FILE*()>& openFile, unsigned rate, unsigned short channels,
                            unsigned short bits)
{
    const TWriterTexts& t = Texts();
    if (open) {
        errorText = t.alreadyOpened;
        return false;
    }
    errorCode = 0;
    if (rate == 0) {
        errorText = t.invalidRate;
        return false;
    }
    if (channels == 0) {
        errorText = t.invalidChannels;
        return false;
    }
    if (bits != 8 && bits != 16) {
        errorText = t.invalidBits;
        return false;
    }
    const std::uint64_t blockAlign = static_cast<std::uint64_t>(channels) * (bits / 8);
    const std::uint64_t bytesPerSecond = blockAlign * rate;
    if (blockAlign > 0xFFFF || bytesPerSecond > 0xFFFFFFFFu) {
        // The header cannot describe such a format.
        errorText = blockAlign > 0xFFFF ? t.invalidChannels : t.invalidRate;
        return false;
    }
    file = openFile();
    if (!file) {
        errorText = t.cannotOpen;
        return false;
    }

    unsigned char header[HeaderSize];
    unsigned char* p = header;
    PutId(p, "RIFF");
    Put32(p, HeaderSize - 8);
    PutId(p, "WAVE");
    PutId(p, "fmt ");
    Put32(p, 18);
    Put16(p, 1);
    Put16(p, channels);
    Put32(p, rate);
    Put32(p, static_cast<std::uint32_t>(bytesPerSecond));
    Put16(p, static_cast<unsigned>(blockAlign));
    Put16(p, bits);
    Put16(p, 0);
    PutId(p, "data");
    Put32(p, 0);
    // Flushed at once, so that a file that cannot take data fails here and not later.
    if (std::fwrite(header, 1, HeaderSize, file) != HeaderSize || std::fflush(file) != 0) {
        errorCode = errno;
        errorText = t.cannotWrite;
        std::fclose(file);
        file = nullptr;
        return false;
    }
    errorText = nullptr;
    dataSize.store(0);
    bitsPerSample = bits;
    failed = false;
    refused = false;
    open = true;
    return true;
}

bool TWaveFileWriter::Write(const void* data, unsigned bytes)
{
    if (!open || failed || refused)
        return false;
    if (bytes > MaxDataSize - dataSize.load()) {
        // Beyond this the header's sizes would wrap; the file written so far stays valid.
        errorText = Texts().cannotWrite;
        refused = true;
        return false;
    }
    if (bytes == 0)
        return true;
    if (std::fwrite(data, 1, bytes, file) != bytes) {
        StopAfterFailure();
        return false;
    }
    // One writer thread: a plain load and store, read whole by other threads.
    dataSize.store(dataSize.load() + bytes);
    return true;
}

bool TWaveFileWriter::Flush()
{
    if (!open || failed || refused)
        return false;
    if (std::fflush(file) == 0)
        return true;
    StopAfterFailure();
    return false;
}

void TWaveFileWriter::StopAfterFailure()
{
    errorCode = errno; // before anything else may change it
    failed = true;
    errorText = Texts().cannotWrite;
    // What is still buffered never reaches the file: drop it, so that the file's length tells the
    // bytes really written and the header can be patched to them.
    std::fflush(file);
    __fpurge(file);
    std::clearerr(file);
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 && status.st_size >= static_cast<off_t>(HeaderSize))
        dataSize.store(static_cast<std::uint32_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(status.st_size) - HeaderSize, MaxDataSize)));
    else
        dataSize.store(0);
}

bool TWaveFileWriter::PatchSize(long offset, std::uint32_t value)
{
    unsigned char bytes[4];
    unsigned char* p = bytes;
    Put32(p, value);
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, file) == 4;
}

void TWaveFileWriter::Close()
{
    if (!open)
        return;
    // Data still buffered that cannot reach the file is a failure like a failed write.
    if (!failed && std::fflush(file) != 0)
        StopAfterFailure();
    // The header always tells the data really in the file, also after a failure.
    const std::uint32_t size = dataSize.load();
    bool ok = PatchSize(4, size + (HeaderSize - 8)) && PatchSize(42, size);
    if (!ok && errorCode == 0)
        errorCode = errno;
    if (std::fclose(file) != 0) {
        if (ok && errorCode == 0)
            errorCode = errno;
        ok = false;
    }
    errorText = ok && !failed && !refused ? nullptr : Texts().cannotWrite;
    file = nullptr;
    open = false;
}

void TWaveFileWriter::Finish()
{
    Close();
    dataSize.store(0);
}

std::string WaveWriteFailureReason(const IWaveDumper& writer)
{
    if (const int code = writer.GetErrorCode())
        return std::strerror(code);
    if (writer.IsFull())
        return TranslateText("A WAV file holds no more than 4 GB.", 13163);
    return std::string();
}
