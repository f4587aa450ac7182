// Helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A sanitizer's allocator stands in for the system's, and its shadow memory takes terabytes of
// address space: such a build cannot run under a real address-space limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZARN_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZARN_SHADOW_MEMORY 1
#endif
#endif

namespace zarn::test {

// Limits this process's address space (RLIMIT_AS) to its virtual size now and `room` bytes more;
// false when the size cannot be read or the limit cannot be set. Only for a test in a process of its
// own (RunTestInOwnProcess), in a build without ZARN_SHADOW_MEMORY.
bool LimitAddressSpaceToSizeAnd(std::uint64_t room);

// Limits the threads this process can start to `room` more than it has now, as a limit on the
// user's processes and threads (RLIMIT_NPROC) does: the process becomes the only one of a user of
// its own, whose limit is set to the process's threads now and `room` more. The folders given (made
// when missing) become that user's with all in them, for the files the test writes. False when the
// system refused (only root can change its user). Only for a test in a process of its own
// (RunTestInOwnProcess) that ends with std::_Exit: the leak check at exit needs a thread.
bool LimitThreadsToNowAnd(int room, const std::vector<std::filesystem::path>& folders = {});

// Sets an environment variable for the scope (null: unsets it) and puts back what was there.
class TEnvironment {
public:
    TEnvironment(const char* name, const char* value) : name(name)
    {
        if (const char* old = std::getenv(name))
            previous = old, had = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~TEnvironment()
    {
        if (had)
            ::setenv(name, previous.c_str(), 1);
        else
            ::unsetenv(name);
    }
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    const char* name;
    std::string previous;
    bool had = false;
};

// A fresh folder under the test's temporary folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Path of a file inside the folder (not created).
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Fixture with a TempDir member.
class TempDirTest : public ::testing::Test {
protected:
    TempDir tmp;
};

// Whole-file helpers for fixtures.
std::vector<unsigned char> ReadFileBytes(const std::string& path);
// The names of the entries of a folder, in order.
std::vector<std::string> FilesIn(const std::filesystem::path& folder);
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
void WriteFileText(const std::string& path, const std::string& text);
// A file of `size` bytes that begins with `text` and is a hole after it: its size is set, not
// written, so a large file costs no disk space and no time to make.
void WriteSparseFile(const std::string& path, const std::string& text, std::uintmax_t size);
// The bytes this process has read through the system so far (files, pipes; the kernel's count in
// /proc/self/io): a reader that refuses a large file shows by this that it did not read it.
std::uint64_t BytesReadByProcess();

// While it lives, writes of this process past `bytes` into a file fail with EFBIG (the file size
// limit, with the signal that would end the process ignored); both are restored at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // False when the system refused the limit.
    bool Active() const { return active_; }

private:
    std::uint64_t old_ = 0;
    void (*oldHandler_)(int) = SIG_DFL;
    bool saved_ = false;
    bool active_ = false;
};

// While it lives, this process sees no /proc, as in a container or chroot without it: an empty file
// system lies over /proc in a mount namespace of the process's own. Only for a test in a process of
// its own (RunTestInOwnProcess), made before it starts threads: the namespace is the calling
// thread's and that of the threads it starts later. The end uncovers /proc again (the sanitizers'
// leak check at exit reads it).
class ProcHidden {
public:
    ProcHidden();
    ~ProcHidden();
    ProcHidden(const ProcHidden&) = delete;
    ProcHidden& operator=(const ProcHidden&) = delete;
    // False when the system refused (only root may make a mount namespace).
    bool Active() const { return active_; }

private:
    bool active_ = false;
};
// The exit status of a test in a process of its own whose ProcHidden the system refused: the test
// that started it skips.
constexpr int ProcNotHidden = 77;

// A process of its own that takes a step (`step`, true when it was taken) and then waits, holding
// whatever the step left open (a save before its commit, a lock), until it is killed: by Kill or at
// the end.
class PausedChild {
public:
    explicit PausedChild(const std::function<bool()>& step);
    ~PausedChild() { Kill(); }
    PausedChild(const PausedChild&) = delete;
    PausedChild& operator=(const PausedChild&) = delete;

    // Whether the child was started and took its step.
    bool StepTaken() const { return taken_; }
    void Kill();

private:
    int child_ = -1;
    bool taken_ = false;
};

// While it lives, the folder (which must exist) holds a file system of its own of `bytes` bytes (a
// tmpfs), seen only by this process, so that a test can fill a disk to its last byte. As with
// ProcHidden, in a mount namespace of the process's own: only for a test in a process of its own,
// the mount seen by the calling thread and the threads it starts later. The end unmounts it.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& folder, std::uint64_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    // False when the system refused (only root may make a mount namespace).
    bool Active() const { return active_; }
    // The bytes still free on it.
    std::uint64_t FreeBytes() const;
    // Mounts it read-only from now on (what it holds stays); false when the system refused.
    bool MakeReadOnly();

private:
    std::string folder_;
    bool active_ = false;
};
// The exit status of a test in a process of its own whose SmallFileSystem the system refused.
constexpr int NoSmallFileSystem = ProcNotHidden;

// The text of the exception that `action` throws, or "(no failure)" when it returns normally.
std::string FailureText(const std::function<void()>& action);

// The text of the runtime_error that `action` throws, or `none` when it returns normally; any other
// exception passes through.
std::string RuntimeErrorText(const std::function<void()>& action, const std::string& none = "no error");

// Path of a committed fixture below tests/data/.
std::string DataFile(const std::string& relative);

// Runs this test program again in a process of its own, with only the test `name` and the
// environment's variables replaced or added as given ("NAME=value"); the shard of the program that
// this process runs is not passed on. Waits for it, at most `patience`
// when given, and returns its exit status: -1 when it had to be ended for taking longer, -2 when it
// could not be started or did not exit.
int RunTestInOwnProcess(const std::string& name, const std::vector<std::string>& variables,
                        std::optional<std::chrono::seconds> patience = std::nullopt);
// RunTestInOwnProcess for a test whose part in the process of its own runs where `variable` is set
// ("1"): allowed 120 s, far beyond what it takes on a busy machine, so that only a process that would
// wait for ever is ended.
int RunPartInOwnProcess(const std::string& name, const char* variable);

} // namespace zarn::test
