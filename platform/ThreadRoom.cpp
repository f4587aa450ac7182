#include "platform/ThreadRoom.h"

#include "platform/SystemFiles.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// More threads than the program ever has: where a limit leaves this many above every thread of the
// system, the user's threads need no counting.
constexpr std::int64_t PlentyOfThreads = 1024;

// The number the text starts with after any blanks; nothing when it starts with none.
std::optional<std::int64_t> LeadingNumber(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    std::int64_t value = 0;
    if (std::from_chars(text.data() + first, text.data() + text.size(), value).ec != std::errc())
        return std::nullopt;
    return value;
}

// The value of a "Name:\t1234" line of a /proc status file; nothing when the text has no such line.
std::optional<std::int64_t> StatusField(std::string_view text, std::string_view name)
{
    const std::optional<std::string_view> field = FieldText(text, name, ':');
    return field ? LeadingNumber(*field) : std::nullopt;
}

// What pids.max of the cgroup in the folder leaves above pids.current; NoThreadLimit when it sets
// none ("max").
std::int64_t CgroupRoom(const std::string& folder)
{
    const auto limit = LeadingNumber(ReadSystemFile(folder + "pids.max"));
    if (!limit)
        return NoThreadLimit;
    const std::int64_t used = LeadingNumber(ReadSystemFile(folder + "pids.current")).value_or(0);
    return std::max<std::int64_t>(*limit - used, 0);
}

// The threads of all processes of the real user `user` that this process can see.
std::int64_t ThreadsOfUser(uid_t user)
{
    std::int64_t threads = 0;
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return 0;
    while (const dirent* entry = ::readdir(processes)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        // A process that ended meanwhile has no status to read and counts no more.
        const std::string status = ReadSystemFile(std::string("/proc/") + entry->d_name + "/status");
        if (StatusField(status, "Uid") == static_cast<std::int64_t>(user))
            threads += StatusField(status, "Threads").value_or(1);
    }
    ::closedir(processes);
    return threads;
}

// What RLIMIT_NPROC leaves above the threads of the user's processes.
std::int64_t UserThreadRoom()
{
    rlimit limit{};
    // The system holds no one with the real user root to it.
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || ::getuid() == 0)
        return NoThreadLimit;
    const auto most = static_cast<std::int64_t>(std::min<rlim_t>(limit.rlim_cur, NoThreadLimit));
    // The fourth field of /proc/loadavg, "running/all", counts the threads of the whole system.
    const std::string load = ReadSystemFile("/proc/loadavg");
    const std::size_t slash = load.find('/');
    const auto all =
        slash == std::string::npos ? std::nullopt : LeadingNumber(std::string_view(load).substr(slash + 1));
    if (all && most - *all >= PlentyOfThreads)
        return most - *all;
    return std::max<std::int64_t>(most - ThreadsOfUser(::getuid()), 0);
}

// The threads of ThreadsCanRunTogether, which wait until all are there.
struct TTogether {
    std::mutex Mutex;
    std::condition_variable Released;
    bool Release = false;
};

struct TTogetherThread {
    TTogether* Group = nullptr;
    pid_t Id = 0;
};

void* WaitForTheOthers(void* argument)
{
    auto* thread = static_cast<TTogetherThread*>(argument);
    thread->Id = ::gettid();
    std::unique_lock lock(thread->Group->Mutex);
    thread->Group->Released.wait(lock, [thread] { return thread->Group->Release; });
    return nullptr;
}

} // namespace

bool ThreadStackFits()
{
    // What a new thread takes: its stack and the guard below it, mapped as the system maps them.
    std::size_t size = std::size_t{8} << 20;
    std::size_t guard = 0;
    pthread_attr_t defaults;
    if (::pthread_getattr_default_np(&defaults) == 0) {
        ::pthread_attr_getstacksize(&defaults, &size);
        ::pthread_attr_getguardsize(&defaults, &guard);
        ::pthread_attr_destroy(&defaults);
    }
    void* stack = ::mmap(nullptr, size + guard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return false;
    ::munmap(stack, size + guard);
    return true;
}

bool ThreadsCanRunTogether(int count)
{
    TTogether group;
    std::vector<TTogetherThread> threads(static_cast<std::size_t>(std::max(count, 0)));
    std::vector<pthread_t> handles;
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return false;
    // Small stacks: only the places count, not the memory.
    ::pthread_attr_setstacksize(&attributes, 64u << 10);
    for (TTogetherThread& thread : threads) {
        thread.Group = &group;
        pthread_t handle{};
        if (::pthread_create(&handle, &attributes, &WaitForTheOthers, &thread) != 0)
            break;
        handles.push_back(handle);
    }
    ::pthread_attr_destroy(&attributes);
    {
        std::lock_guard lock(group.Mutex);
        group.Release = true;
    }
    group.Released.notify_all();
    for (const pthread_t handle : handles)
        ::pthread_join(handle, nullptr);
    // The system gives a place back to the limits a moment after its thread could be joined, when
    // the thread's entry leaves /proc/self/task.
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const std::string entry = "/proc/self/task/" + std::to_string(threads[i].Id);
        for (int wait = 0; wait < 1000 && ::access(entry.c_str(), F_OK) == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return handles.size() == threads.size();
}

std::int64_t CgroupThreadRoom(std::string_view cgroups, const std::string& root)
{
    std::int64_t left = NoThreadLimit;
    ForEachCgroupFolder(cgroups, root, "pids",
                        [&left](const std::string& folder, bool) { left = std::min(left, CgroupRoom(folder)); });
    return left;
}

std::int64_t ThreadRoom()
{
    return std::min(UserThreadRoom(), CgroupThreadRoom(ReadSystemFile("/proc/self/cgroup"), "/sys/fs/cgroup"));
}
