#include "platform/Paths.h"

#include "platform/ZarnReg.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <random>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const UserSubFolder = "/Orvalen/ZARN 4.10 Kes";

std::mutex ProgramFolderMutex;
std::string ProgramFolderOverride;
bool ProgramFolderKnown = false;

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
}

// The process's umask and its file as they were when it started, before any thread (reading the
// umask sets it for a moment), found without /proc, which a container or chroot may lack.
const mode_t StartingUmask = [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}();
const std::string StartingExecutable = [] {
    const char* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    char resolved[PATH_MAX];
    return started && ::realpath(started, resolved) ? std::string(resolved) : std::string();
}();

// The permission bits a newly created file gets under the process's umask: the one now, or where
// /proc cannot tell it, the one the process started with.
mode_t NewFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::strtol(line.c_str() + 6, nullptr, 8));
    }
    return 0666 & ~StartingUmask;
}

std::atomic<bool> UnnamedStagingAllowed{true};
std::atomic<int> UnnamedStagingRefusal{0};
std::atomic<int> StagingLockRefusal{0};

// Locks a temporary file of a save, without waiting. 0 when locked; EWOULDBLOCK when someone else
// holds the lock; any other errno when the file system refuses locks (ENOLCK on NFS without its
// lock service).
int LockStaging(int fd)
{
    if (const int refusal = StagingLockRefusal; refusal != 0)
        return refusal;
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

// The length of the mark a save's temporary file carries in its name (StagingMark).
constexpr std::size_t StagingMarkLength = 8;

// Letters and digits, as mkostemp makes them.
bool IsLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The start of the name of a save's temporary file of `name`: ".name.zarn-", followed by six letters
// or digits, a dot and their mark (StagingMark). A long name is cut (between characters) so that
// the whole fits into a folder entry.
std::string StagingPrefixOf(const std::string& name)
{
    const std::size_t room = NAME_MAX - std::strlen("..zarn-XXXXXX.") - StagingMarkLength;
    std::size_t length = std::min(name.size(), room);
    while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length; // not inside a UTF-8 character
    return "." + name.substr(0, length) + ".zarn-";
}

// The mark that tells a save's temporary file from any other file of a like name: eight hex digits
// that the program computes from the six letters or digits of the name. A file a user named in the
// same shape (".song.zne.zarn-backup", ".song.zne.zarn-AbC123") does not carry it, so the search for
// stale files never takes it for a save's.
std::string StagingMark(std::string_view letters)
{
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const std::string_view part : {std::string_view("zarn save "), letters})
        for (const char c : part) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
    static const char hex[] = "0123456789abcdef";
    std::string mark(StagingMarkLength, '0');
    for (std::size_t i = 0; i < StagingMarkLength; ++i)
        mark[i] = hex[(hash >> (4 * i)) & 0xF];
    return mark;
}

// The name of a save's temporary file with the prefix and six letters or digits: the prefix, the
// letters, a dot and their mark.
std::string StagingName(const std::string& prefix, const std::string& letters)
{
    return prefix + letters + "." + StagingMark(letters);
}

// Whether the entry name is that of a temporary file of a save with the given prefix: six letters or
// digits after it, a dot and their mark.
bool IsStagingName(const std::string& entry, const std::string& prefix)
{
    if (entry.size() != prefix.size() + 7 + StagingMarkLength || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string letters = entry.substr(prefix.size(), 6);
    return std::all_of(letters.begin(), letters.end(), IsLetterOrDigit) && entry == StagingName(prefix, letters);
}

// Removes the temporary files of earlier saves in the folder that nobody holds any more: a save in
// progress keeps a lock on its temporary file, a save that was cut off left it unlocked. A file that
// cannot be locked because the file system refuses locks is left alone: it may be a running save's.
void RemoveStaleStaging(const std::string& folder, const std::string& prefix)
{
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    DIR* entries = ::fdopendir(folderFd);
    if (!entries) {
        ::close(folderFd);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (!IsStagingName(entry->d_name, prefix))
            continue;
        const int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Only while the name still leads to the file locked here: a save that has just renamed its
        // file over the document may have let go of it, and the name may already be another's.
        struct stat info, named;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && LockStaging(fd) == 0 &&
            ::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == info.st_dev &&
            named.st_ino == info.st_ino)
            ::unlinkat(folderFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(entries);
}

} // namespace

int FollowSymbolicLinks(std::string& path)
{
    // As many links in a row as the system follows before it calls the chain a loop (ELOOP).
    constexpr int LinkHopLimit = 40;
    for (int hops = 0;; ++hops) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return 0;
        if (hops == LinkHopLimit)
            return ELOOP;
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            return error.value();
        // Joined without normalising: the system resolves ".." in the folder the link really lies in.
        path = target.is_absolute() ? target.string() : (fs::path(path).parent_path() / target).string();
    }
}

// Six characters for a temporary name, as mkostemp makes them: from the system's random bytes, so that
// a process made by fork does not repeat the names of the process it was made from.
std::string RandomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        thread_local std::mt19937 generator{std::random_device{}()};
        const std::uint64_t mixed = generator() ^ (static_cast<std::uint64_t>(::getpid()) << 20);
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(mixed >> (8 * i));
    }
    std::string suffix(6, 'a');
    for (std::size_t i = 0; i < suffix.size(); ++i)
        suffix[i] = letters[bytes[i] % 62];
    return suffix;
}

void AllowUnnamedStaging(bool allow)
{
    UnnamedStagingAllowed = allow;
}

void RefuseUnnamedStaging(int errorCode)
{
    UnnamedStagingRefusal = errorCode;
}

void RefuseStagingLocks(int errorCode)
{
    StagingLockRefusal = errorCode;
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string GetAppDataFolder()
{
    std::string folder;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        folder = data;
    else if (std::string home = HomeFolder(); !home.empty())
        folder = home + "/.local/share";
    else
        return {};
    folder = WithoutTrailingSlash(folder);
    std::error_code error;
    fs::create_directories(folder, error);
    return IsFolder(folder) ? folder : std::string();
}

std::string GetUserDataFolder()
{
    std::string base = GetAppDataFolder();
    if (base.empty())
        base = GetTempFolder();
    if (base == "/")
        base.clear();
    return base + UserSubFolder;
}

std::string GetExecutableFolder()
{
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error || executable.empty())
        executable = StartingExecutable;
    if (executable.empty())
        return {};
    return WithoutTrailingSlash(executable.parent_path().string());
}

std::string GetProgramFolder()
{
    {
        std::lock_guard lock(ProgramFolderMutex);
        // Until a folder is set, the store's "Dir" value names it (looked up once).
        if (!ProgramFolderKnown) {
            ProgramFolderKnown = true;
            ProgramFolderOverride = WithoutTrailingSlash(ReadStoredProgramFolder());
        }
        if (!ProgramFolderOverride.empty())
            return ProgramFolderOverride;
    }
    return GetExecutableFolder();
}

void SetProgramFolder(const std::string& folder)
{
    std::lock_guard lock(ProgramFolderMutex);
    ProgramFolderKnown = true;
    ProgramFolderOverride = WithoutTrailingSlash(folder);
}

std::string GetTempFolder()
{
    if (const char* temp = std::getenv("TMPDIR"); temp && IsFolder(temp))
        return WithoutTrailingSlash(temp);
    return "/tmp";
}

// ---------------------------------------------------------------------------------------------
// TAtomicFile

TAtomicFile::TAtomicFile(const std::string& target) : TargetPath(target)
{
    // What the name leads to decides how it is saved: a pipe or a device is written into, never
    // replaced by a file (the name is opened as given, so /dev/stdout reaches the process's output).
    struct stat existing;
    const bool exists = ::stat(TargetPath.c_str(), &existing) == 0;
    if (!exists && errno == ELOOP) {
        ErrorCode = ELOOP; // links that lead round in a circle: no file to write
        return;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode)) {
            ErrorCode = EISDIR;
            return;
        }
        if (!S_ISFIFO(existing.st_mode) && !S_ISCHR(existing.st_mode)) {
            ErrorCode = ENOTSUP;
            return;
        }
        if (::access(TargetPath.c_str(), W_OK) != 0) {
            ErrorCode = errno;
            return;
        }
        WriteThrough = true;
        OpenStaging(GetTempFolder(), "zarn-save");
        return;
    }

    // Save through a symbolic link (or a chain of them) into the file it names, so the link
    // survives; a link whose file is missing gets its file made.
    if (const int linkError = FollowSymbolicLinks(TargetPath); linkError != 0) {
        ErrorCode = linkError;
        return;
    }
    const fs::path folder = fs::path(TargetPath).parent_path();
    const std::string name = fs::path(TargetPath).filename().string();
    if (name.empty()) {
        ErrorCode = EISDIR;
        return;
    }
    // A file the user may not write (made read-only, say) stays as it is: replacing the file must
    // not get around what writing into it would refuse.
    if (exists && ::access(TargetPath.c_str(), W_OK) != 0) {
        ErrorCode = errno;
        return;
    }
    OpenStaging(folder.empty() ? std::string(".") : folder.string(), name);
    if (Descriptor < 0)
        return;
    // The new file takes the mode (and, where allowed, the owner) of the file it replaces.
    if (exists) {
        ::fchmod(Descriptor, existing.st_mode & 07777);
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
            if (::fchown(Descriptor, existing.st_uid, existing.st_gid) != 0) {
                // Not allowed to give the file away: it stays ours, with the same mode.
            }
        }
    } else {
        ::fchmod(Descriptor, NewFileMode());
    }
}

void TAtomicFile::OpenStaging(const std::string& folder, const std::string& name)
{
    StagingFolder = folder;
    StagingPrefix = StagingPrefixOf(name);
    // A save cut off after its temporary file got a name left it behind, on either road.
    RemoveStaleStaging(folder, StagingPrefix);
    if (UnnamedStagingAllowed) {
        if (const int refusal = UnnamedStagingRefusal; refusal != 0)
            errno = refusal;
        else
            Descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (Descriptor >= 0) {
            // Locked before Commit names it, so that no other save takes it for a stale one in the
            // moment between its naming and the rename. Where the file system refuses the lock it
            // goes on unlocked: other saves cannot lock it either, and so leave it alone.
            LockStaging(Descriptor);
            Unnamed = true;
            TempPath = "/proc/self/fd/" + std::to_string(Descriptor);
            return;
        }
        // Refused by the file system (or the system): a named temporary file instead.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            ErrorCode = errno;
            return;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "/" + StagingName(StagingPrefix, RandomSuffix());
        Descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (Descriptor < 0) {
            if (errno == EEXIST)
                continue;
            ErrorCode = errno;
            return;
        }
        // The lock tells other saves that this file is in use; where the file system refuses locks
        // the file is used unlocked (and no save removes a file it cannot lock). A save that looked
        // for stale files at the very moment may hold the new file, and then removes it, or may
        // have removed it already: then another name.
        struct stat info;
        const bool taken =
            LockStaging(Descriptor) == EWOULDBLOCK || (::fstat(Descriptor, &info) == 0 && info.st_nlink == 0);
        if (!taken) {
            TempPath = name;
            return;
        }
        ::close(Descriptor);
        Descriptor = -1;
    }
    ErrorCode = EEXIST;
}

bool TAtomicFile::LinkStaging()
{
    // A name of its own first, then the rename over the target, which is what every save does.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string candidate = StagingFolder + "/" + StagingName(StagingPrefix, RandomSuffix());
        const std::string self = "/proc/self/fd/" + std::to_string(Descriptor);
        int result = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW);
        if (result != 0 && errno == ENOENT)
            result = ::linkat(Descriptor, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH); // without /proc
        if (result == 0) {
            TempPath = candidate;
            Unnamed = false;
            return true;
        }
        if (errno != EEXIST) {
            ErrorCode = errno;
            return false;
        }
    }
    ErrorCode = EEXIST;
    return false;
}

TAtomicFile::~TAtomicFile()
{
    Discard();
}

bool TAtomicFile::Write(const void* data, std::size_t size)
{
    if (Descriptor < 0 || ErrorCode != 0) {
        if (ErrorCode == 0)
            ErrorCode = EBADF;
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(Descriptor, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ErrorCode = errno;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void TAtomicFile::SetFailed(int errorCode)
{
    if (ErrorCode == 0)
        ErrorCode = errorCode != 0 ? errorCode : EIO;
}

bool TAtomicFile::Commit()
{
    if (Descriptor < 0) {
        if (ErrorCode == 0)
            ErrorCode = EBADF;
        return false;
    }
    if (WriteThrough)
        return CommitWriteThrough();
    if (ErrorCode == 0 && ::fsync(Descriptor) != 0)
        ErrorCode = errno;
    if (ErrorCode == 0 && Unnamed)
        LinkStaging();
    // The descriptor (and its lock) is held until the file has its final name, or none.
    if (ErrorCode == 0 && ::rename(TempPath.c_str(), TargetPath.c_str()) != 0)
        ErrorCode = errno;
    if (ErrorCode != 0 && !Unnamed)
        ::unlink(TempPath.c_str());
    const int closeResult = ::close(Descriptor);
    Descriptor = -1;
    if (ErrorCode != 0) {
        TempPath.clear();
        Unnamed = false;
        return false;
    }
    // The data reached the disk with fsync; a later close failure changes nothing of the file.
    (void)closeResult;
    TempPath.clear();
    const std::string folder = fs::path(TargetPath).parent_path().string();
    SyncFolder(folder.empty() ? "." : folder);
    return true;
}

bool TAtomicFile::CommitWriteThrough()
{
    // Opened without waiting: a FIFO nobody reads fails at once (ENXIO) instead of hanging.
    const int target = ErrorCode == 0 ? ::open(TargetPath.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    if (ErrorCode == 0 && target < 0)
        ErrorCode = errno;
    struct stat info;
    if (target >= 0 && (::fstat(target, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))))
        ErrorCode = ENOTSUP; // the name was changed into something else meanwhile: leave it alone
    if (target >= 0 && ErrorCode == 0) {
        const int flags = ::fcntl(target, F_GETFL);
        if (flags < 0 || ::fcntl(target, F_SETFL, flags & ~O_NONBLOCK) != 0)
            ErrorCode = errno;
    }
    if (target >= 0 && ErrorCode == 0) {
        // A reader that goes away makes the write fail with EPIPE; the signal it raises is held
        // back and taken here, so that it does not end the program.
        sigset_t pipeSignal, previousMask, pending;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
        sigemptyset(&pending);
        ::sigpending(&pending);
        const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

        char buffer[65536];
        off_t offset = 0;
        while (ErrorCode == 0) {
            const ssize_t got = ::pread(Descriptor, buffer, sizeof buffer, offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                ErrorCode = errno;
            if (got <= 0)
                break;
            offset += got;
            for (ssize_t done = 0; done < got && ErrorCode == 0;) {
                const ssize_t written = ::write(target, buffer + done, static_cast<std::size_t>(got - done));
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    ErrorCode = written < 0 ? errno : EIO;
                else
                    done += written;
            }
        }

        if (ErrorCode == EPIPE && !wasPending) {
            const timespec now{0, 0};
            ::sigtimedwait(&pipeSignal, nullptr, &now);
        }
        ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    }
    if (target >= 0 && ::close(target) != 0 && ErrorCode == 0)
        ErrorCode = errno;
    if (!Unnamed)
        ::unlink(TempPath.c_str());
    ::close(Descriptor);
    Descriptor = -1;
    TempPath.clear();
    Unnamed = false;
    return ErrorCode == 0;
}

void TAtomicFile::Discard()
{
    // Removed while still held, so that the name is surely this save's own.
    if (!TempPath.empty() && !Unnamed)
        ::unlink(TempPath.c_str());
    if (Descriptor >= 0) {
        ::close(Descriptor);
        Descriptor = -1;
    }
    TempPath.clear();
    Unnamed = false;
}

std::string TAtomicFile::GetErrorText() const
{
    return ErrorCode == 0 ? std::string() : std::string(std::strerror(ErrorCode));
}

void IgnoreFileSizeSignal()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

bool SaveFileAtomically(const std::string& path, const void* data, std::size_t size, std::string* errorText)
{
    TAtomicFile file(path);
    const bool saved = file.IsOpen() && file.Write(data, size) && file.Commit();
    if (!saved && errorText)
        *errorText = file.GetErrorText();
    return saved;
}
