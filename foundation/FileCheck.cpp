#include "foundation/FileCheck.h"

#include "foundation/Msgs.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TFileCheck FileCheckFrom(int statError, mode_t mode, int openError)
{
    if (statError == ENOENT || statError == ENOTDIR)
        return TFileCheck::Missing;
    if (statError != 0)
        return TFileCheck::Unreadable;
    if (S_ISDIR(mode))
        return TFileCheck::Folder;
    if (!S_ISREG(mode))
        return TFileCheck::NotRegular;
    return openError == 0 ? TFileCheck::Readable : TFileCheck::Unreadable;
}

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept
{
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int TFileDescriptor::Release()
{
    const int kept = fd;
    fd = -1;
    return kept;
}

void TFileDescriptor::Reset(int other)
{
    if (fd >= 0 && fd != other)
        ::close(fd);
    fd = other;
}

std::string TFileDescriptor::ProcPath() const
{
    return "/proc/self/fd/" + std::to_string(fd);
}

TFileCheck OpenReadableFile(const std::string& path, TFileDescriptor& file)
{
    file.Reset();
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return FileCheckFrom(path.empty() ? ENOENT : errno, 0, 0);
    // Nothing but a regular file is opened: opening a device can have effects of its own.
    if (!S_ISREG(info.st_mode))
        return FileCheckFrom(0, info.st_mode, 0);
    TFileDescriptor opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!opened.IsOpen()) {
        const int error = errno;
        return FileCheckFrom(error == ENOENT || error == ENOTDIR ? error : 0, info.st_mode, error);
    }
    // What was opened is what counts: the name may stand for something else since the look.
    if (::fstat(opened.Get(), &info) != 0)
        return TFileCheck::Unreadable;
    if (const TFileCheck check = FileCheckFrom(0, info.st_mode, 0); check != TFileCheck::Readable)
        return check;
    const int flags = ::fcntl(opened.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(opened.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return TFileCheck::Unreadable;
    file = std::move(opened);
    return TFileCheck::Readable;
}

TFileDescriptor OpenReadableFile(const std::string& path, TFileCheck* why)
{
    TFileDescriptor file;
    const TFileCheck check = OpenReadableFile(path, file);
    if (why)
        *why = check;
    return file;
}

std::FILE* OpenReadableStream(const std::string& path, TFileCheck* why)
{
    TFileDescriptor file = OpenReadableFile(path, why);
    if (!file.IsOpen())
        return nullptr;
    std::FILE* stream = ::fdopen(file.Get(), "rb");
    if (stream)
        file.Release();
    else if (why)
        *why = TFileCheck::Unreadable;
    return stream;
}

TFileCheck CheckReadableFile(const std::string& path)
{
    TFileDescriptor file;
    return OpenReadableFile(path, file);
}

std::string FileCheckText(TFileCheck check)
{
    switch (check) {
    case TFileCheck::Readable:
        return "";
    case TFileCheck::Missing:
        return TranslateText("File does not exist", 10168);
    case TFileCheck::Folder:
        return TranslateText("This is a folder, not a file", 13100);
    case TFileCheck::NotRegular:
        return TranslateText("This is not a regular file (a pipe, device or socket); it is not opened", 13101);
    case TFileCheck::Unreadable:
        return TranslateText("The file cannot be read (no permission)", 13102);
    }
    return "";
}
