#include "platform/ThreadRoom.h"

#include <algorithm>
#include <charconv>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// More threads than the program ever has: where a limit leaves this many above every thread of the
// system, the user's threads need no counting.
constexpr std::int64_t PlentyOfThreads = 1024;

// A small file of the system whole; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The line of the text that starts at `at`, without its line end; `at` moves on to the next one.
std::string_view NextLine(std::string_view text, std::size_t& at)
{
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
        end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    return line;
}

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
    for (std::size_t at = 0; at < text.size();) {
        const std::string_view line = NextLine(text, at);
        if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':')
            return LeadingNumber(line.substr(name.size() + 1));
    }
    return std::nullopt;
}

// What pids.max of the cgroup in the folder and of every folder above it up to the root leave above
// pids.current: the least of them, NoThreadLimit when none can be read.
std::int64_t CgroupRoom(const std::string& root, std::string_view path)
{
    std::int64_t left = NoThreadLimit;
    for (;;) {
        const std::string folder = root + std::string(path) + '/';
        // "max\n" when the cgroup sets none.
        if (const auto limit = LeadingNumber(ReadSmallFile(folder + "pids.max"))) {
            const std::int64_t used = LeadingNumber(ReadSmallFile(folder + "pids.current")).value_or(0);
            left = std::min(left, std::max<std::int64_t>(*limit - used, 0));
        }
        const std::size_t slash = path.rfind('/');
        if (slash == std::string_view::npos)
            return left;
        path = path.substr(0, slash);
    }
}

// Whether a cgroup's list of controllers ("cpu,pids") names the pids controller.
bool ListsPidsController(std::string_view controllers)
{
    for (std::size_t at = 0; at <= controllers.size();) {
        const std::size_t comma = std::min(controllers.find(',', at), controllers.size());
        if (controllers.substr(at, comma - at) == "pids")
            return true;
        at = comma + 1;
    }
    return false;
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
        const std::string status = ReadSmallFile(std::string("/proc/") + entry->d_name + "/status");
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
    const std::string load = ReadSmallFile("/proc/loadavg");
    const std::size_t slash = load.find('/');
    const auto all =
        slash == std::string::npos ? std::nullopt : LeadingNumber(std::string_view(load).substr(slash + 1));
    if (all && most - *all >= PlentyOfThreads)
        return most - *all;
    return std::max<std::int64_t>(most - ThreadsOfUser(::getuid()), 0);
}

} // namespace

std::int64_t CgroupThreadRoom(std::string_view cgroups, const std::string& root)
{
    std::int64_t left = NoThreadLimit;
    for (std::size_t at = 0; at < cgroups.size();) {
        const std::string_view line = NextLine(cgroups, at);
        // "hierarchy:controllers:path"; the unified hierarchy is "0::path".
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        std::string_view path = line.substr(second + 1);
        while (path.ends_with('/'))
            path.remove_suffix(1);
        if (line.substr(0, first) == "0" && controllers.empty())
            left = std::min(left, CgroupRoom(root, path));
        else if (ListsPidsController(controllers))
            left = std::min(left, CgroupRoom(root + "/pids", path));
    }
    return left;
}

std::int64_t ThreadRoom()
{
    return std::min(UserThreadRoom(), CgroupThreadRoom(ReadSmallFile("/proc/self/cgroup"), "/sys/fs/cgroup"));
}
