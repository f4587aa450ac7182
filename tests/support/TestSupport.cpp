/*
 * Gives tests temporary folders, file helpers and control over what the system lets the process
 * do: size, memory and thread limits, a small disk, a covered /proc. The scoped types change the
 * state of the process or its mounts in the constructor, note whether that worked and undo it in
 * the destructor, so a test asks Active() before relying on them. State that would disturb other
 * tests belongs in a child: RunTestInOwnProcess starts the same executable again for one test, and
 * RunPartInOwnProcess adds the variable that tells the test it is the child.
 */
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zarn::test {

namespace {
std::filesystem::path BaseTempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
}
} // namespace

TempDir::TempDir()
{
    // The process number keeps programs running side by side apart, the counter keeps folders
    // within one program apart, and being atomic it serves several threads.
    static std::atomic<unsigned> counter{0};
    for (;;) {
        auto candidate =
            BaseTempFolder() / ("zarn-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::error_code ec;
        // An existing folder gives false without an error, so the loop goes on to the next number:
        // with zarn-test-4711-0 left over from an earlier process, zarn-test-4711-1 is tried. Only
        // a folder made here is accepted, because the destructor deletes it with all its contents.
        if (std::filesystem::create_directories(candidate, ec)) {
            path_ = candidate;
            return;
        }
        if (ec)
            throw std::runtime_error("cannot create test folder " + candidate.string());
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    // A test may have taken the write permission from the folder, which would keep its entries
    // from being removed. The error codes are ignored because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::vector<unsigned char> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void WriteFileText(const std::string& path, const std::string& text)
{
    WriteFileBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

void WriteSparseFile(const std::string& path, const std::string& text, std::uintmax_t size)
{
    WriteFileText(path, text);
    // Growing a file this way makes the new part read as zeros; a size below the length of the
    // text would cut the text off.
    std::filesystem::resize_file(path, size);
}

std::uint64_t BytesReadByProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // Each line is a name and a number, so the stream is read in pairs. rchar counts what read
    // calls delivered, from the page cache as well as from the disk.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    throw std::runtime_error("the system does not count the bytes read (/proc/self/io)");
}

std::string FailureText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

std::string RuntimeErrorText(const std::function<void()>& action, const std::string& none)
{
    try {
        // Classes derived from runtime_error count too, std::filesystem::filesystem_error among
        // them.
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return none;
}

std::string DataFile(const std::string& relative)
{
    return std::string(ZARN_TEST_SOURCE_DIR) + "/tests/data/" + relative;
}

int RunTestInOwnProcess(const std::string& name, const std::vector<std::string>& variables,
                        std::optional<std::chrono::seconds> patience)
{
    std::vector<std::string> environment = variables;
    const auto given = [&variables](const std::string& entry) {
        // The equals sign belongs to the prefix, so that a given "TMP=x" does not displace an
        // inherited "TMPDIR=y".
        const std::string prefix = entry.substr(0, entry.find('=')) + "=";
        for (const std::string& variable : variables)
            if (variable.rfind(prefix, 0) == 0)
                return true;
        return false;
    };
    // The part of the program that ctest runs (its shard) is not the child's: the child runs the one
    // test it is given, which its shard could leave out.
    const auto sharding = [](const std::string& entry) {
        for (const char* name : {"GTEST_TOTAL_SHARDS=", "GTEST_SHARD_INDEX=", "GTEST_SHARD_STATUS_FILE="})
            if (entry.rfind(name, 0) == 0)
                return true;
        return false;
    };
    for (char** entry = environ; *entry; ++entry)
        if (!given(*entry) && !sharding(*entry))
            environment.emplace_back(*entry);
    // These point into the strings of `environment`, which must not change from here until the
    // spawn. The null pointer marks the end of the list.
    std::vector<char*> pointers;
    for (std::string& variable : environment)
        pointers.push_back(variable.data());
    pointers.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=" + name;
    char* arguments[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, pointers.data()) != 0)
        return -2;
    int status = 0;
    pid_t ended = 0;
    if (patience) {
        const auto deadline = std::chrono::steady_clock::now() + *patience;
        // With WNOHANG, 0 means that the child still runs. An error gives -1, which ends the loop
        // as well and becomes -2 below.
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0) {
            // The second wait collects the killed child, which would otherwise stay behind as a
            // zombie.
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    } else {
        ended = ::waitpid(child, &status, 0);
    }
    // A child ended by a signal has no exit status, so a crash gives -2 and cannot pass for a
    // status of the test, which lies between 0 and 255.
    return ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes)
{
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0)
        return;
    old_ = old.rlim_cur;
    // By default SIGXFSZ ends the process at the first write past the limit; ignored, it lets that
    // write fail with EFBIG. It is set before the limit so that no write meets the limit
    // unprepared.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    saved_ = true;
    // Only the soft limit changes. The hard one stays, as a process without privileges could not
    // raise it again afterwards.
    rlimit limited = old;
    limited.rlim_cur = bytes;
    active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (!saved_)
        return;
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = old_;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::signal(SIGXFSZ, oldHandler_);
}

namespace {

// Moves the calling thread into a mount namespace of its own whose mounts reach nothing outside it.
bool EnterPrivateMountNamespace()
{
    // A new namespace inherits how mounts propagate, so without the second call a later mount
    // could show up outside it.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace

SmallFileSystem::SmallFileSystem(const std::string& folder, std::uint64_t bytes) : folder_(folder)
{
    // tmpfs rounds the size up to whole pages: with pages of 4096 bytes, 5000 becomes 8192. A size
    // of 0 would mean no limit.
    const std::string options = "size=" + std::to_string(bytes);
    active_ = EnterPrivateMountNamespace() &&
        ::mount("none", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    // MNT_DETACH takes the mount away even while files on it are still open.
    if (active_)
        ::umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallFileSystem::MakeReadOnly()
{
    // A remount replaces the flags, so those of the first mount are given again.
    return active_ &&
        ::mount("none", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) ==
        0;
}

std::uint64_t SmallFileSystem::FreeBytes() const
{
    struct statvfs info {};
    if (::statvfs(folder_.c_str(), &info) != 0)
        return 0;
    // Blocks are counted in units of f_frsize: 4 free blocks of 4096 bytes give 16384.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

ProcHidden::ProcHidden()
{
    if (!EnterPrivateMountNamespace())
        return;
    if (::mount("none", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=16k") != 0)
        return;
    // Checks the effect itself. If the path can still be reached, the mount is taken back, so that
    // an inactive object leaves /proc uncovered.
    active_ = ::access("/proc/self/fd", F_OK) != 0;
    if (!active_)
        ::umount2("/proc", MNT_DETACH);
}

ProcHidden::~ProcHidden()
{
    if (active_)
        ::umount2("/proc", MNT_DETACH);
}

bool LimitAddressSpaceToSizeAnd(std::uint64_t room)
{
    std::ifstream status("/proc/self/status");
    std::uint64_t size = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            size = std::stoull(line.substr(7)) * 1024;
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = size + room;
    return size != 0 && ::setrlimit(RLIMIT_AS, &limit) == 0;
}

bool LimitThreadsToNowAnd(int room, const std::vector<std::filesystem::path>& folders)
{
    // A user no other process has: one made of this process's number, far above the system's users.
    const uid_t user = 200000 + static_cast<uid_t>(::getpid());
    if (::getuid() != 0)
        return false;
    for (const std::filesystem::path& folder : folders) {
        std::filesystem::create_directories(folder);
        if (::chown(folder.c_str(), user, user) != 0)
            return false;
        // lchown changes a symbolic link itself, so that files outside the folder that a link
        // points to keep their owner.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (::lchown(entry.path().c_str(), user, user) != 0)
                return false;
    }
    // A sanitizer's runtime starts a thread of its own with the first thread: before the limit, and
    // while the short thread that makes it start is still counted for root.
    std::thread([] {}).join();
    // The group goes first, since without root's rights the process could no longer change it.
    // Setting the real, effective and saved ids leaves no way back to root, to whom this limit
    // would not apply.
    if (::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
        return false;
    std::ifstream status("/proc/self/status");
    long threads = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            threads = std::stol(line.substr(8));
    rlimit limit{};
    ::getrlimit(RLIMIT_NPROC, &limit);
    // With 1 thread now and a room of 2, the limit is 3.
    limit.rlim_cur = static_cast<rlim_t>(threads + room);
    return threads > 0 && ::setrlimit(RLIMIT_NPROC, &limit) == 0;
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int RunPartInOwnProcess(const std::string& name, const char* variable)
{
    return RunTestInOwnProcess(name, {std::string(variable) + "=1"}, std::chrono::seconds(120));
}

PausedChild::PausedChild(const std::function<bool()>& step)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    // The child inherits a copy of unwritten output, which could otherwise appear twice.
    std::fflush(nullptr);
    child_ = ::fork();
    if (child_ == 0) {
        ::close(ready[0]);
        const bool taken = step();
        // _exit leaves without the exit handlers and the rest of the test program, which are the
        // parent's to run.
        if (::write(ready[1], taken ? "y" : "n", 1) != 1 || !taken)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // The parent's write end is closed by now, so a child that dies before it reports makes the
    // read return 0 rather than wait for ever.
    char state = 0;
    taken_ = child_ > 0 && ::read(ready[0], &state, 1) == 1 && state == 'y';
    ::close(ready[0]);
}

void PausedChild::Kill()
{
    // Without a child there is nothing to end, and kill with -1 would address every process it may
    // signal.
    if (child_ <= 0)
        return;
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
    // Makes a second call, such as the destructor's after an explicit Kill, do nothing; the number
    // may belong to another process by then.
    child_ = -1;
}

} // namespace zarn::test
