#include "foundation/FileCheck.h"

#include "foundation/Msgs.h"
#include "platform/Memory.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

TFileCheck FileCheckForError(int error)
{
    switch (error) {
    case 0:
        return TFileCheck::Readable;
    case ENOENT:
    case ENOTDIR:
        return TFileCheck::Missing;
    case EACCES:
    case EPERM:
        return TFileCheck::Unreadable;
    case ELOOP:
        return TFileCheck::LinkLoop;
    case ENAMETOOLONG:
        return TFileCheck::NameTooLong;
    default:
        return error > 0 ? static_cast<TFileCheck>(static_cast<int>(TFileCheck::SystemError) + error)
                         : TFileCheck::Unreadable;
    }
}

int FileCheckError(TFileCheck check)
{
    const int value = static_cast<int>(check) - static_cast<int>(TFileCheck::SystemError);
    return value > 0 ? value : 0;
}

TFileCheck FileCheckFrom(int statError, mode_t mode, int openError)
{
    if (statError != 0)
        return FileCheckForError(statError);
    if (S_ISDIR(mode))
        return TFileCheck::Folder;
    if (!S_ISREG(mode))
        return TFileCheck::NotRegular;
    return FileCheckForError(openError);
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

namespace {

bool SameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

} // namespace

std::string TFileDescriptor::NameFor(const std::string& path) const
{
    struct stat own {
    }, named{};
    if (fd < 0 || ::fstat(fd, &own) != 0)
        return {};
    std::string name = ProcPath();
    if (::stat(name.c_str(), &named) == 0 && SameFile(own, named))
        return name;
    if (!path.empty() && ::stat(path.c_str(), &named) == 0 && SameFile(own, named))
        return path;
    return {};
}

namespace {

std::atomic<TLookedAtHook> LookedAtHook{nullptr};

// The state of a step that failed, also when the library left no error number.
TFileCheck FailureOf(int error)
{
    return error != 0 ? FileCheckForError(error) : TFileCheck::Unreadable;
}

// The rest of ReadReadableFile and ReadReadableText, on the file they opened.
bool ReadOpenFile(int file, std::string& bytes, std::size_t limit, TFileCheck* why, bool untilZeroByte)
{
    const auto refuse = [&](TFileCheck reason) {
        std::string().swap(bytes);
        if (why)
            *why = reason;
        return false;
    };
    // A file that is larger than the limit is not read at all; one that grows while it is read is
    // read no further than the limit.
    struct stat info {};
    if (::fstat(file, &info) != 0)
        return refuse(FailureOf(errno));
    if (const TFileCheck check = FileCheckFrom(0, info.st_mode, 0); check != TFileCheck::Readable)
        return refuse(check);
    if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > limit)
        return refuse(TFileCheck::TooLarge);
    // The room for the whole file is taken at once rather than doubled as it fills, once the memory
    // is known to be there; for text, only after a first block that holds no zero byte, so that a
    // file of another kind costs no more than that block.
    bool roomTaken = info.st_size <= 0;
    const auto takeRoom = [&] {
        roomTaken = true;
        const auto size = static_cast<std::uintmax_t>(info.st_size);
        if (!CanObtainMemory(size))
            throw std::bad_alloc();
        bytes.reserve(static_cast<std::size_t>(size));
    };
    if (!untilZeroByte)
        takeRoom();
    char buffer[65536];
    // From the start whatever the descriptor's offset (a file being written has it at its end), and
    // without moving it.
    off_t offset = 0;
    for (;;) {
        ssize_t n = ::pread(file, buffer, sizeof buffer, offset);
        if (n > 0)
            offset += n;
        if (n == 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(FailureOf(errno));
        const void* zero = untilZeroByte ? std::memchr(buffer, 0, static_cast<std::size_t>(n)) : nullptr;
        if (zero)
            n = static_cast<const char*>(zero) - buffer + 1;
        if (static_cast<std::size_t>(n) > limit - bytes.size())
            return refuse(TFileCheck::TooLarge);
        if (zero) {
            bytes.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        if (!roomTaken)
            takeRoom();
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

TLookedAtHook SetLookedAtHook(TLookedAtHook hook)
{
    return LookedAtHook.exchange(hook);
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
    if (const TLookedAtHook hook = LookedAtHook.load())
        hook(path);
    TFileDescriptor opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!opened.IsOpen())
        return FailureOf(errno);
    // What was opened is what counts: the name may stand for something else since the look.
    if (::fstat(opened.Get(), &info) != 0)
        return FailureOf(errno);
    if (const TFileCheck check = FileCheckFrom(0, info.st_mode, 0); check != TFileCheck::Readable)
        return check;
    const int flags = ::fcntl(opened.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(opened.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return FailureOf(errno);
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

TFileDescriptor ReopenReadableFile(const TFileDescriptor& file, const std::string& path)
{
    const std::string name = file.NameFor(path);
    TFileDescriptor again = name.empty() ? TFileDescriptor() : OpenReadableFile(name);
    // The name may have come to stand for another file since it was looked at.
    struct stat own {
    }, opened{};
    if (again.IsOpen() && ::fstat(file.Get(), &own) == 0 && ::fstat(again.Get(), &opened) == 0 &&
        SameFile(own, opened))
        return again;
    return {};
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
        *why = FailureOf(errno);
    return stream;
}

bool ReadReadableFile(const std::string& path, std::string& bytes, std::size_t limit, TFileCheck* why)
{
    bytes.clear();
    const TFileDescriptor file = OpenReadableFile(path, why);
    if (!file.IsOpen())
        return false;
    return ReadOpenFile(file.Get(), bytes, limit, why, false);
}

bool ReadReadableText(const std::string& path, std::string& bytes, std::size_t limit, TFileCheck* why)
{
    bytes.clear();
    const TFileDescriptor file = OpenReadableFile(path, why);
    if (!file.IsOpen())
        return false;
    return ReadOpenFile(file.Get(), bytes, limit, why, true);
}

bool ReadOpenText(int file, std::string& bytes, std::size_t limit, TFileCheck* why)
{
    bytes.clear();
    if (why)
        *why = TFileCheck::Readable;
    return ReadOpenFile(file, bytes, limit, why, true);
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
    case TFileCheck::LinkLoop:
        return TranslateText("The file cannot be read (too many symbolic links, or links in a circle)", 13150);
    case TFileCheck::NameTooLong:
        return TranslateText("The file cannot be read (its name is too long)", 13151);
    case TFileCheck::TooLarge:
        return TranslateText("The file cannot be read (it is too large)", 13153);
    default:
        break;
    }
    return SubstituteText(TranslateText("The file cannot be read (%s)", 13152), {std::strerror(FileCheckError(check))});
}
