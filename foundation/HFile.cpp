/*
 * Implements the file holder, path splitting and the temporary files. CreateTempFile makes an
 * empty file and hands it out in a holder marked temporary, whose destructor deletes the file. A
 * table counts the live temporary holders by path, and DeleteTempFiles consults it so that
 * leftovers are swept away while files still held stay. One mutex guards the table and the chosen
 * folder; the number in the file names comes from an atomic counter.
 */
#include "foundation/HFile.h"

#include "foundation/FileCheck.h"
#include "foundation/Msgs.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::mutex TempStateMutex;
std::string TempFolder;                   // guarded by TempStateMutex
std::map<std::string, int> LiveTempFiles; // path -> number of live temporary holders; guarded too
std::atomic<int> TempFileCounter{0};

// Live temporary files are known by their absolute path, however the folder was written.
std::string LiveKey(const std::string& path)
{
    std::error_code error;
    // With "/tmp" as the current folder, "./a.tmp" and "/tmp/a.tmp" both give the key
    // "/tmp/a.tmp". The normalising works on the text alone, so symbolic links are not resolved.
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

void AddLiveTempFile(const std::string& path)
{
    const std::string key = LiveKey(path);
    std::lock_guard lock(TempStateMutex);
    ++LiveTempFiles[key];
}

void DropLiveTempFile(const std::string& path)
{
    const std::string key = LiveKey(path);
    std::lock_guard lock(TempStateMutex);
    auto it = LiveTempFiles.find(key);
    // The entry goes when its last holder does, since IsLiveTempFile asks only whether the key is
    // present. A path that was never added is ignored.
    if (it != LiveTempFiles.end() && --it->second <= 0)
        LiveTempFiles.erase(it);
}

bool IsLiveTempFile(const std::string& path)
{
    const std::string key = LiveKey(path);
    std::lock_guard lock(TempStateMutex);
    return LiveTempFiles.count(key) != 0;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // An empty folder must not yield "/name", which would point into the root folder.
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string CurrentFolder()
{
    std::error_code error;
    const fs::path current = fs::current_path(error);
    return error ? std::string(".") : current.string();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// hfile

hfile::hfile(const std::string& path) : Path(path) {}

hfile::hfile(const std::string& folder, const std::string& name) : Path(JoinPath(folder, name)) {}

hfile::~hfile()
{
    // The stream is closed before the file is deleted, and the path is dropped from the table
    // last, so it counts as live until the file's name is gone.
    Close();
    if (Temporary) {
        ::unlink(Path.c_str());
        DropLiveTempFile(Path);
    }
}

void hfile::SetTemporary(bool temporary)
{
    // A holder counts at most once: without this return, a repeated call with true would add a
    // second count that the destructor's single drop could not clear.
    if (temporary == Temporary)
        return;
    Temporary = temporary;
    if (temporary)
        AddLiveTempFile(Path);
    else
        DropLiveTempFile(Path);
}

bool hfile::Exists() const
{
    return ::access(Path.c_str(), F_OK) == 0;
}

bool hfile::Open(int mode)
{
    // A stream left from an earlier Open is closed first, otherwise it would leak. Mode 1 empties
    // an existing file; a mode other than 0 or 1 opens nothing and gives false.
    Close();
    if (mode == 0)
        Stream = OpenReadableStream(Path); // a regular file only, opened without waiting
    else if (mode == 1)
        Stream = std::fopen(Path.c_str(), "wb");
    return IsOpen();
}

void hfile::Close()
{
    if (Stream) {
        std::fclose(Stream);
        Stream = nullptr;
    }
}

bool hfile::Remove()
{
    Close();
    ::unlink(Path.c_str());
    // Success means that the name is gone, so removing a file that never existed succeeds too.
    // lstat looks at the name itself, so a dangling symbolic link still counts as present.
    struct stat info;
    return ::lstat(Path.c_str(), &info) != 0;
}

bool hfile::CanCreate() const
{
    struct stat info;
    // An existing name must be a writable regular file. Because lstat does not follow links, a
    // symbolic link is refused even when its target is one.
    if (::lstat(Path.c_str(), &info) == 0)
        return S_ISREG(info.st_mode) && ::access(Path.c_str(), W_OK) == 0;
    // For a free name, creation is tried and undone. O_EXCL ensures that the file unlinked below
    // is the one made here.
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(Path.c_str());
    return true;
}

TPtr<hfile> MakeHFilePtr(const std::string& path)
{
    return TPtr<hfile>::New(path);
}

// ---------------------------------------------------------------------------------------------
// Paths and temporary files

void SplitPath(const std::string& path, std::string& drive, std::string& folder, std::string& name,
               std::string& extension)
{
    drive.clear();
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    folder = path.substr(0, nameStart);
    const size_t dot = path.rfind('.');
    // A dot inside the folder part is no extension: "/a.b/c" gives "/a.b/", "c" and an empty
    // extension. "x.tar.gz" splits into "x.tar" and ".gz", and ".mid" into an empty name and
    // ".mid".
    if (dot != std::string::npos && dot >= nameStart) {
        name = path.substr(nameStart, dot - nameStart);
        extension = path.substr(dot);
    } else {
        name = path.substr(nameStart);
        extension.clear();
    }
}

void SetTempFolder(const std::string& folder)
{
    std::lock_guard lock(TempStateMutex);
    TempFolder = folder;
}

std::string GetTempFilesFolder()
{
    std::lock_guard lock(TempStateMutex);
    return TempFolder;
}

void CreateTempFile(const std::string& prefix, const std::string& extension, TPtr<hfile>& holder)
{
    std::string folder = GetTempFilesFolder();
    if (folder.empty())
        folder = CurrentFolder();
    for (;;) {
        // The counter serves all prefixes and never goes back, and skipped names use up numbers
        // too. The last number that can be used is 9999.
        const int number = ++TempFileCounter;
        if (number >= 10000)
            throw std::runtime_error("Too many temporary files");
        const std::string path = JoinPath(folder, prefix + std::to_string(number) + "." + extension);
        // Made exclusively: a file of that name, left by an earlier run or made by someone else
        // meanwhile, is skipped and stays as it is.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            // With the system's reason ("No space left on device").
            throw std::runtime_error(std::string(TranslateText("Can not create temporary file", 10007)) + ": " +
                                     std::strerror(errno));
        }
        ::close(fd);
        auto file = TPtr<hfile>::New(path);
        file->SetTemporary(true);
        // The caller's holder is replaced only now, so an exception above leaves it untouched.
        holder = std::move(file);
        return;
    }
}

void DeleteTempFiles(const std::string& prefix, const std::string& extension)
{
    std::string folder = GetTempFilesFolder();
    if (folder.empty())
        folder = CurrentFolder();
    const std::string suffix = "." + extension;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        // The length test keeps the subtraction from wrapping and stops prefix and suffix from
        // sharing characters: with prefix "a.t" and extension "t", the name "a.t" would otherwise
        // match both. The text between them is not checked.
        if (name.size() < prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::error_code typeError;
        // is_regular_file follows links, so links need a test of their own. An entry whose type
        // cannot be read is skipped.
        if (!entry.is_regular_file(typeError) || entry.is_symlink(typeError))
            continue;
        const std::string path = JoinPath(folder, name);
        if (IsLiveTempFile(path))
            continue;
        hfile(path).Remove();
    }
}
