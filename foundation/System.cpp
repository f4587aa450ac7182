#include "foundation/System.h"

#include "foundation/FileCheck.h"

#include "platform/Paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Locks and threads

void SleepMs(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

struct TThreadObject {
    std::thread Thread;
};

TThreadHandle StartThread(TThreadProc proc, void* argument, unsigned creationFlags, unsigned* threadId)
{
    static std::atomic<unsigned> lastId{0};
    if (creationFlags != 0 || !proc)
        return nullptr;
    auto* object = new TThreadObject;
    try {
        object->Thread = std::thread([proc, argument] { proc(argument); });
    } catch (const std::system_error&) {
        delete object;
        return nullptr;
    }
    if (threadId)
        *threadId = ++lastId;
    return object;
}

void WaitForHandle(TThreadHandle thread)
{
    if (thread && thread->Thread.joinable() && thread->Thread.get_id() != std::this_thread::get_id())
        thread->Thread.join();
}

void CloseObjectHandle(TThreadHandle thread)
{
    if (!thread)
        return;
    if (thread->Thread.joinable())
        thread->Thread.detach();
    delete thread;
}

TTimeCounter::TTimeCounter() : Resolution(1) {}

const TTimeCounter& GetTimeCounter()
{
    static const TTimeCounter counter;
    return counter;
}

// ---------------------------------------------------------------------------------------------
// Files and folders

std::string GetCurrentFolder()
{
    std::error_code error;
    const fs::path current = fs::current_path(error);
    return error ? std::string() : current.string();
}

int FileAccess(const std::string& path, int mode)
{
    int how = F_OK;
    if (mode & 2)
        how |= W_OK;
    if (mode & 4)
        how |= R_OK;
    return ::access(path.c_str(), how) == 0 ? 0 : -1;
}

int FileStat(const std::string& path, struct stat& info)
{
    return ::stat(path.c_str(), &info);
}

bool IsFolderWritable(const std::string& folder)
{
    std::string path = folder;
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        ::access(path.c_str(), R_OK | W_OK | X_OK) != 0)
        return false;
    // A file system that is full (or a quota that is reached) refuses the probe's file or its byte,
    // and takes files again once there is room: such a folder is writable, and what is written there
    // says "No space left on device" as long as it is full.
    const auto full = [] { return errno == ENOSPC || errno == EDQUOT; };
    std::string probe = path + "/.zarn-write-test-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return full();
    bool ok = ::write(fd, "x", 1) == 1 || full();
    ok = (::close(fd) == 0 || full()) && ok;
    ok = (::unlink(probe.c_str()) == 0) && ok;
    return ok;
}

namespace {

// Copies one file whole through a temporary file beside the target: 0, or the system's error number.
int CopyFileWhole(const std::string& source, const std::string& target)
{
    TFileCheck why = TFileCheck::Readable;
    const TFileDescriptor from = OpenReadableFile(source, &why);
    if (!from.IsOpen())
        return FileCheckError(why) != 0 ? FileCheckError(why) : EIO;
    TAtomicFile file(target);
    if (!file.IsOpen())
        return file.GetErrorCode() != 0 ? file.GetErrorCode() : EIO;
    std::vector<char> buffer(65536);
    off_t copied = 0;
    for (;;) {
        const ssize_t got = ::read(from.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            file.SetFailed(errno);
        if (got <= 0 || !file.Write(buffer.data(), static_cast<std::size_t>(got)))
            break;
        copied += got;
    }
    // The copy must hold every byte of the source, no more and no less.
    struct stat sourceInfo = {};
    struct stat copyInfo = {};
    if (file.GetErrorCode() == 0 &&
        (::fstat(from.Get(), &sourceInfo) != 0 || ::fstat(file.GetDescriptor(), &copyInfo) != 0 ||
         sourceInfo.st_size != copied || copyInfo.st_size != copied))
        file.SetFailed(EIO);
    if (!file.Commit())
        return file.GetErrorCode() != 0 ? file.GetErrorCode() : EIO;
    return 0;
}

// Copies the entries of the source folder into the folder `into`; a failure names its path as below
// `shownAs`. 0, or the error number of the first failure (the copy stops there).
int CopyEntries(const fs::path& into, const fs::path& source, const fs::path& shownAs, bool subFolders,
                std::string* failedPath)
{
    const auto fail = [&](int code, const fs::path& path) {
        if (failedPath && failedPath->empty())
            *failedPath = path.string();
        return code != 0 ? code : EIO;
    };
    std::error_code error;
    fs::directory_iterator it(source, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::path name = it->path().filename();
        std::error_code typeError;
        if (it->is_regular_file(typeError)) {
            if (const int result = CopyFileWhole(it->path().string(), (into / name).string()); result != 0)
                return fail(result, shownAs / name);
        } else if (subFolders && it->is_directory(typeError)) {
            fs::create_directory(into / name, typeError);
            if (typeError)
                return fail(typeError.value(), shownAs / name);
            if (const int result = CopyEntries(into / name, it->path(), shownAs / name, true, failedPath); result != 0)
                return result;
        }
    }
    return error ? fail(error.value(), shownAs) : 0;
}

// Whether the entry name is that of a hidden folder of a copy with the prefix (".name.zarn-" and six
// letters or digits).
bool IsCopyFolderName(const std::string& entry, const std::string& prefix)
{
    if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// The file in a copy's hidden folder that tells it from a folder of the same name shape that is not
// a copy's (a user's ".Presets.zarn-backup"): only a copy writes it, holding the folder's own name,
// and it goes just before the folder is renamed into place.
constexpr const char* CopyMarkerName = ".zarn-copy";

std::string CopyMarkerText(const std::string& folderName)
{
    return folderName + "\n";
}

// Whether the open folder holds the marker of a copy under the name.
bool HoldsCopyMarker(int folder, const std::string& folderName)
{
    const TFileDescriptor marker(::openat(folder, CopyMarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const std::string expected = CopyMarkerText(folderName);
    struct stat info = {};
    if (!marker.IsOpen() || ::fstat(marker.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != static_cast<off_t>(expected.size()))
        return false;
    std::string text(expected.size(), '\0');
    return ::pread(marker.Get(), text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) && text == expected;
}

// Writes the marker into the new folder of a copy: 0, or the system's error number.
int WriteCopyMarker(int folder, const std::string& folderName)
{
    const TFileDescriptor marker(
        ::openat(folder, CopyMarkerName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!marker.IsOpen())
        return errno;
    const std::string text = CopyMarkerText(folderName);
    const ssize_t written = ::write(marker.Get(), text.data(), text.size());
    if (written == static_cast<ssize_t>(text.size()))
        return 0;
    const int error = written < 0 ? errno : ENOSPC;
    ::unlinkat(folder, CopyMarkerName, 0);
    return error;
}

// Removes the hidden folders of copies that were cut off: folders of the name shape that hold a
// copy's marker and that no copy holds locked (a copy in progress holds its own). A folder of that
// shape without the marker is not a copy's and stays.
void RemoveStaleCopies(const fs::path& parent, const std::string& prefix)
{
    std::error_code error;
    for (fs::directory_iterator it(parent, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (!IsCopyFolderName(name, prefix) || !it->is_directory(typeError) || it->is_symlink(typeError))
            continue;
        const TFileDescriptor folder(::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        std::error_code removeError;
        if (folder.IsOpen() && ::flock(folder.Get(), LOCK_EX | LOCK_NB) == 0 && HoldsCopyMarker(folder.Get(), name))
            fs::remove_all(it->path(), removeError);
    }
}

} // namespace

int CopyFolderContents(const std::string& destination, const std::string& source, std::string* failedPath,
                       bool subFolders)
{
    if (failedPath)
        failedPath->clear();
    std::string trimmed = destination;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const fs::path target(trimmed);
    const auto fail = [&](int code) {
        if (failedPath && failedPath->empty())
            *failedPath = trimmed;
        return code != 0 ? code : EIO;
    };
    std::error_code error;
    if (!fs::is_directory(source, error))
        return fail(error ? error.value() : ENOTDIR);
    if (fs::is_directory(target, error))
        return CopyEntries(target, source, target, subFolders, failedPath);

    // A missing destination is made whole in a hidden folder beside it, then renamed into place.
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::create_directories(parent, error);
    if (error)
        return fail(error.value());
    const std::string prefix = "." + target.filename().string() + ".zarn-";
    RemoveStaleCopies(parent, prefix);
    fs::path staging;
    int made = EEXIST;
    for (int attempt = 0; attempt < 16 && made == EEXIST; ++attempt) {
        staging = parent / (prefix + RandomSuffix());
        // Made as any new folder is (under the umask), since it becomes the destination itself.
        made = ::mkdir(staging.c_str(), 0777) == 0 ? 0 : errno;
    }
    if (made != 0)
        return fail(made);
    // Locked until it is renamed or removed, so that no other copy takes it for a stale one, and
    // marked as a copy's, so that a later copy can tell it is one once this copy was cut off.
    const TFileDescriptor held(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int result = held.IsOpen() ? 0 : fail(errno);
    if (result == 0) {
        ::flock(held.Get(), LOCK_EX | LOCK_NB);
        if (const int marked = WriteCopyMarker(held.Get(), staging.filename().string()); marked != 0)
            result = fail(marked);
    }
    if (result == 0)
        result = CopyEntries(staging, source, target, subFolders, failedPath);
    // The marker does not go with the folder into place.
    if (result == 0 && ::unlinkat(held.Get(), CopyMarkerName, 0) != 0 && errno != ENOENT)
        result = fail(errno);
    if (result == 0 && ::fsync(held.Get()) != 0)
        result = fail(errno);
    bool renamed = false;
    if (result == 0) {
        renamed = ::rename(staging.c_str(), target.c_str()) == 0;
        const int renameError = renamed ? 0 : errno;
        // Another copy that finished first has put a whole folder there: that one stays.
        if (!renamed && !((renameError == ENOTEMPTY || renameError == EEXIST) && fs::is_directory(target, error)))
            result = fail(renameError);
    }
    if (renamed) {
        SyncFolder(parent.string());
    } else {
        std::error_code removeError;
        fs::remove_all(staging, removeError);
    }
    return result;
}

bool ProgramFileExists(const std::string& name)
{
    std::string path = GetProgramFolder();
    if (name.empty() || name[0] != '/')
        path += '/';
    path += name;
    return CheckReadableFile(path) == TFileCheck::Readable;
}

std::string GetLongFullPath(const char* path)
{
    if (!path || !*path)
        return path ? std::string(path) : std::string();
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error)
        return path;
    return absolute.lexically_normal().string();
}

namespace {

// Byte offsets at which the UTF-8 characters of the text start, plus the text's size at the end.
std::vector<size_t> CharacterStarts(const std::string& text)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

} // namespace

std::string CompactPath(const std::string& text, int n)
{
    const std::vector<size_t> starts = CharacterStarts(text);
    const int length = static_cast<int>(starts.size()) - 1;
    if (length <= n)
        return text;
    if (n <= 0)
        return {};
    auto head = [&](int count) { return text.substr(0, starts[static_cast<size_t>(count)]); };
    if (n <= 3)
        return head(n);

    const size_t slash = text.rfind('/');
    if (slash != std::string::npos && slash + 1 < text.size()) {
        // Characters from the last separator on: "/name".
        const auto at = std::lower_bound(starts.begin(), starts.end(), slash);
        const int fileChars = length - static_cast<int>(at - starts.begin());
        if (fileChars + 3 <= n)
            return head(n - 3 - fileChars) + "..." + text.substr(slash);
        // The name alone is too long: as much of it as fits.
        const std::string name = text.substr(slash + 1);
        return CompactPath(name, n);
    }
    return head(n - 3) + "...";
}

// ---------------------------------------------------------------------------------------------
// Web links and numbers

std::string CanonicalizeUrl(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~';
        if (plain) {
            result += static_cast<char>(c);
        } else {
            result += '%';
            result += hex[c >> 4];
            result += hex[c & 15];
        }
    }
    return result;
}

std::string BuildWebLink(const std::string& address, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string link = address;
    char separator = '?';
    for (const auto& [key, value] : pairs) {
        link += separator;
        link += CanonicalizeUrl(key) + "=" + CanonicalizeUrl(value);
        separator = '&';
    }
    return link;
}

std::string IntToString(int value)
{
    return std::to_string(value);
}
