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
    std::string probe = path + "/.zarn-write-test-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    bool ok = ::write(fd, "x", 1) == 1;
    ok = (::close(fd) == 0) && ok;
    ok = (::unlink(probe.c_str()) == 0) && ok;
    return ok;
}

int CopyFolderContents(const std::string& destination, const std::string& source)
{
    std::error_code error;
    fs::directory_iterator it(source, error);
    if (error)
        return error.value() ? error.value() : 1;
    fs::create_directories(destination, error);
    if (error)
        return error.value() ? error.value() : 1;
    int result = 0;
    for (const fs::directory_entry& entry : it) {
        std::error_code entryError;
        if (!entry.is_regular_file(entryError))
            continue;
        fs::copy_file(entry.path(), fs::path(destination) / entry.path().filename(),
                      fs::copy_options::overwrite_existing, entryError);
        if (entryError && result == 0)
            result = entryError.value() ? entryError.value() : 1;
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
