#include "platform/Memory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <limits>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t NoLimit = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t NoOverride = -1;

std::atomic<std::int64_t> Override{NoOverride};

// A small text file of the system whole (the files read here are a few kilobytes); empty when it
// cannot be read.
std::string ReadSystemFile(const char* path)
{
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || text.size() > (1u << 20))
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The value of a "Name:   1234 kB" line in bytes; nothing when the text has no such line.
std::optional<std::uint64_t> KilobyteField(std::string_view text, std::string_view name)
{
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':')
            continue;
        line.remove_prefix(name.size() + 1);
        const std::size_t digits = line.find_first_not_of(" \t");
        if (digits == std::string_view::npos)
            return std::nullopt;
        std::uint64_t kilobytes = 0;
        const char* first = line.data() + digits;
        if (std::from_chars(first, line.data() + line.size(), kilobytes).ec != std::errc())
            return std::nullopt;
        return kilobytes > NoLimit / 1024 ? NoLimit : kilobytes * 1024;
    }
    return std::nullopt;
}

// What a limit leaves above the size in use (the whole limit when the size is not known).
std::uint64_t LeftUnder(std::uint64_t limit, std::optional<std::uint64_t> used)
{
    const std::uint64_t size = used.value_or(0);
    return limit > size ? limit - size : 0;
}

std::uint64_t SoftLimit(int resource)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return NoLimit;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

} // namespace

std::uint64_t ObtainableMemoryFrom(std::string_view meminfo, std::string_view status, std::uint64_t addressSpaceLimit,
                                   std::uint64_t dataLimit)
{
    std::uint64_t left = NoLimit;
    if (const auto available = KilobyteField(meminfo, "MemAvailable")) {
        const std::uint64_t swap = KilobyteField(meminfo, "SwapFree").value_or(0);
        left = *available > NoLimit - swap ? NoLimit : *available + swap;
    }
    left = std::min(left, LeftUnder(addressSpaceLimit, KilobyteField(status, "VmSize")));
    return std::min(left, LeftUnder(dataLimit, KilobyteField(status, "VmData")));
}

std::uint64_t ObtainableMemory()
{
    if (const std::int64_t figure = Override.load(); figure != NoOverride)
        return static_cast<std::uint64_t>(figure);
    return ObtainableMemoryFrom(ReadSystemFile("/proc/meminfo"), ReadSystemFile("/proc/self/status"),
                                SoftLimit(RLIMIT_AS), SoftLimit(RLIMIT_DATA));
}

std::optional<std::uint64_t> SetObtainableMemoryOverride(std::optional<std::uint64_t> bytes)
{
    const std::int64_t figure = bytes
        ? static_cast<std::int64_t>(std::min<std::uint64_t>(*bytes, std::numeric_limits<std::int64_t>::max()))
        : NoOverride;
    const std::int64_t previous = Override.exchange(figure);
    if (previous == NoOverride)
        return std::nullopt;
    return static_cast<std::uint64_t>(previous);
}

void ShareAllocatorArenas()
{
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, 2);
#endif
}
