#include "audio/RecordingFile.h"

#include "foundation/Msgs.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string FolderOf(const std::string& path)
{
    const std::string folder = fs::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

// "<stem> (take <number>)" in the language of the message table; a translation that could not make
// a name of its own for every take (a '/', the number or the name missing) gives way to English.
std::string TakeName(const std::string& stem, const std::string& number)
{
    const std::string name = SubstituteText(TranslateText("%s (take %s)", 13162), {stem, number});
    if (name.find('/') == std::string::npos && name.find(number) != std::string::npos &&
        name.find(stem) != std::string::npos && name != stem)
        return name;
    return stem + " (take " + number + ")";
}

// Drops the last characters of a UTF-8 text down to `size` bytes, never leaving part of a character.
void CutUtf8(std::string& text, std::size_t size)
{
    if (text.size() <= size)
        return;
    text.resize(size);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0xC0)
        text.pop_back();
}

} // namespace

std::string TakeFilePath(const std::string& path, unsigned number)
{
    const fs::path chosen(path);
    std::string stem = chosen.stem().string();
    const std::string extension = chosen.extension().string(), digits = std::to_string(number);
    std::string name = TakeName(stem, digits) + extension;
    if (name.size() > NAME_MAX && stem.size() > name.size() - NAME_MAX) {
        CutUtf8(stem, stem.size() - (name.size() - NAME_MAX));
        name = TakeName(stem, digits) + extension;
    }
    return (chosen.parent_path() / name).string();
}

TRecordingFile::~TRecordingFile()
{
    Drop();
}

bool TRecordingFile::Open(const std::string& path)
{
    Drop();
    ErrorCode = 0;
    ChosenPath = Path = path;
    if (path.empty()) {
        ErrorCode = ENOENT;
        return false;
    }
    // Renaming over or removing the file reaches the file a symbolic link names, not the link.
    ResolvedPath = path;
    if (const int linkError = FollowSymbolicLinks(ResolvedPath); linkError != 0) {
        ErrorCode = linkError;
        return false;
    }
    // Made by someone else between the look and the opening: looked at again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        struct stat existing {};
        if (::stat(ResolvedPath.c_str(), &existing) != 0) {
            if (errno != ENOENT) {
                ErrorCode = errno;
                return false;
            }
            if (OpenDirect(ResolvedPath, true))
                return true;
        } else if (!S_ISREG(existing.st_mode)) {
            // A pipe or a device stays what it is; TAtomicFile refuses a folder and other nodes.
            auto through = std::make_unique<TAtomicFile>(path);
            if (!through->IsOpen()) {
                ErrorCode = through->GetErrorCode() != 0 ? through->GetErrorCode() : EIO;
                return false;
            }
            Road = Through;
            Descriptor = through->GetDescriptor();
            ThroughFile = std::move(through);
            return true;
        } else if (existing.st_size == 0) {
            if (OpenDirect(ResolvedPath, false))
                return true;
        } else {
            // A file the user may not write stays as it is: putting the take in its place must not
            // get around what writing into it would refuse.
            if (::access(ResolvedPath.c_str(), W_OK) != 0) {
                ErrorCode = errno;
                return false;
            }
            return OpenTake(ResolvedPath, existing.st_mode, existing.st_uid, existing.st_gid);
        }
        if (ErrorCode != EEXIST && ErrorCode != EAGAIN)
            return false;
        ErrorCode = 0;
    }
    ErrorCode = EEXIST;
    return false;
}

bool TRecordingFile::OpenDirect(const std::string& path, bool made)
{
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (made ? O_CREAT | O_EXCL : 0);
    const int descriptor = ::open(path.c_str(), flags, 0666);
    if (descriptor < 0) {
        ErrorCode = errno == ENOENT && !made ? EAGAIN : errno;
        return false;
    }
    struct stat info {};
    if (!made && (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0)) {
        // It took data (or became something else) meanwhile: it is looked at again.
        ::close(descriptor);
        ErrorCode = EAGAIN;
        return false;
    }
    Road = Direct;
    Descriptor = descriptor;
    Made = made;
    return true;
}

bool TRecordingFile::OpenTake(const std::string& target, mode_t mode, uid_t owner, gid_t group)
{
    for (unsigned number = 1; number < 10000; ++number) {
        const std::string take = TakeFilePath(target, number);
        const int descriptor = ::open(take.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            ErrorCode = errno;
            return false;
        }
        // The take gets the mode (and, where allowed, the owner) of the file it is to replace.
        ::fchmod(descriptor, mode & 07777);
        if (owner != ::geteuid() || group != ::getegid()) {
            if (::fchown(descriptor, owner, group) != 0) {
                // Not allowed to give the file away: it stays ours, with the same mode.
            }
        }
        Road = Take;
        Descriptor = descriptor;
        Path = take;
        return true;
    }
    ErrorCode = EEXIST;
    return false;
}

bool TRecordingFile::StillNames(const std::string& path) const
{
    struct stat named {
    }, own{};
    return Descriptor >= 0 && ::stat(path.c_str(), &named) == 0 && ::fstat(Descriptor, &own) == 0 &&
        named.st_dev == own.st_dev && named.st_ino == own.st_ino;
}

void TRecordingFile::CloseDescriptor()
{
    if (Descriptor >= 0 && Road != Through)
        ::close(Descriptor);
    Descriptor = -1;
    Made = false;
    Road = Direct;
    ThroughFile.reset();
}

TRecordingFile::TKept TRecordingFile::Keep()
{
    if (Road == Through) {
        const bool written = ThroughFile && ThroughFile->Commit();
        if (!written)
            ErrorCode = ThroughFile && ThroughFile->GetErrorCode() != 0 ? ThroughFile->GetErrorCode() : EIO;
        CloseDescriptor();
        return written ? InPlace : Lost;
    }
    if (Descriptor < 0) {
        ErrorCode = EBADF;
        return Lost;
    }
    // Settled again: a take that failed to settle before is kept as far as it reached the disk.
    ErrorCode = 0;
    Settle();
    TKept kept = InPlace;
    if (Road == Take) {
        // Only a take that reached the disk whole replaces the older file.
        if (ErrorCode == 0 && !StillNames(Path))
            ErrorCode = ENOENT;
        if (ErrorCode == 0 && ::rename(Path.c_str(), ResolvedPath.c_str()) != 0)
            ErrorCode = errno;
        if (ErrorCode == 0)
            Path = ChosenPath;
        else
            kept = Beside;
    }
    CloseDescriptor();
    SyncFolder(FolderOf(ResolvedPath));
    return kept;
}

bool TRecordingFile::Settle()
{
    if (Road == Through)
        return true;
    if (Descriptor < 0 || ::fsync(Descriptor) != 0) {
        ErrorCode = Descriptor < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

void TRecordingFile::Leave()
{
    if (Road == Through) {
        Drop();
        return;
    }
    CloseDescriptor();
}

void TRecordingFile::Drop()
{
    if (Road == Through) {
        if (ThroughFile)
            ThroughFile->Discard();
        CloseDescriptor();
        return;
    }
    if (Descriptor < 0)
        return;
    if (Road == Take) {
        if (StillNames(Path))
            ::unlink(Path.c_str());
    } else if (Made) {
        if (StillNames(ResolvedPath))
            ::unlink(ResolvedPath.c_str());
    } else if (::ftruncate(Descriptor, 0) != 0) {
        // The empty file could not be emptied again: it keeps the header.
    }
    CloseDescriptor();
    Path = ChosenPath;
}
