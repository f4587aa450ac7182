/*
 * Reads binary files through a C stream and measures file sizes for the format objects. A
 * TInputFile that failed to open can still be called: it reports 0 or false.
 */
#include "audio/FileHeader.h"

#include "platform/ByteOrder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

TInputFile::TInputFile(const char* path)
{
    // Only a regular file opens, without waiting: a pipe or device would otherwise hold the caller in
    // open() or read() until something else writes to it.
    if (path)
        file = OpenReadableStream(path);
}

TInputFile::TInputFile(TFileDescriptor opened)
{
    if (!opened.IsOpen())
        return;
    // The stream takes over the descriptor once fdopen succeeds; released earlier, a failure would
    // leave it without an owner.
    file = ::fdopen(opened.Get(), "rb");
    if (file)
        opened.Release();
}

TInputFile::~TInputFile()
{
    if (file)
        std::fclose(file);
}

std::uint64_t TInputFile::Size()
{
    if (!file)
        return 0;
    // The read position is put back afterwards, so measuring does not disturb a reader.
    const off_t here = ftello(file);
    if (fseeko(file, 0, SEEK_END) != 0)
        return 0;
    const off_t end = ftello(file);
    fseeko(file, here, SEEK_SET);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

bool TInputFile::Seek(std::uint64_t offset)
{
    if (!file)
        return false;
    std::clearerr(file);
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::size_t TInputFile::Read(void* destination, std::size_t n)
{
    if (!file || n == 0)
        return 0;
    std::size_t got = std::fread(destination, 1, n, file);
    // A short read leaves the end or error mark set; clearing it lets a later read try again.
    if (got < n)
        std::clearerr(file);
    return got;
}

void TFileHeader::MeasureFileSize(TInputFile& file)
{
    fileSize = SaturateCast<unsigned>(file.Size());
}

void TFileHeader::MeasureFileSize(const TFileDescriptor& file)
{
    struct stat info {};
    fileSize = file.IsOpen() && ::fstat(file.Get(), &info) == 0 && info.st_size > 0
        ? SaturateCast<unsigned>(static_cast<std::uint64_t>(info.st_size))
        : 0;
}
