#include "platform/Memory.h"

#include "platform/SystemFiles.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <limits>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t NoLimit = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t NoOverride = -1;

std::atomic<std::int64_t> Override{NoOverride};
std::atomic<TLimitReading> LimitReading{nullptr};

// The value of a "Name:   1234 kB" line in bytes; nothing when the text has no such line.
std::optional<std::uint64_t> KilobyteField(std::string_view text, std::string_view name)
{
    for (std::size_t at = 0; at < text.size();) {
        std::string_view line = NextLine(text, at);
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

// What a limit leaves above the size in use, of which `reusable` bytes are free memory that the
// allocator hands out again before it takes more (the whole limit when the size is not known, which
// the free memory then cannot add to).
std::uint64_t LeftUnder(std::uint64_t limit, std::optional<std::uint64_t> used, std::uint64_t reusable = 0)
{
    const std::uint64_t size = used ? *used - std::min(*used, reusable) : 0;
    return limit > size ? limit - size : 0;
}

// The number a cgroup file holds ("123\n"); nothing for "max" or when it cannot be read.
std::optional<std::uint64_t> WholeNumber(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    if (text.empty() || std::from_chars(text.data(), end, value).ptr != end)
        return std::nullopt;
    return value;
}

// The value of a "name 1234" line of a memory.stat file; nothing when the text has no such line.
std::optional<std::uint64_t> StatField(std::string_view text, std::string_view name)
{
    const std::optional<std::string_view> field = FieldText(text, name, ' ');
    return field ? WholeNumber(*field) : std::nullopt;
}

// The names of the files of one kind of cgroup: its limit, its usage, and the lines of its memory.stat
// that tell the memory counted in its usage that the kernel reclaims before the limit ends a program.
struct TCgroupFiles {
    const char* Limit;
    const char* Usage;
    const char* ActiveFile;
    const char* InactiveFile;
    const char* MappedFile;
    const char* ReclaimableSlab; // none in the older controller's statistics
};
constexpr TCgroupFiles UnifiedFiles{"memory.max",    "memory.current", "active_file",
                                    "inactive_file", "file_mapped",    "slab_reclaimable"};
constexpr TCgroupFiles MemoryControllerFiles{"memory.limit_in_bytes", "memory.usage_in_bytes", "total_active_file",
                                             "total_inactive_file",   "total_mapped_file",     nullptr};

// What of a cgroup's usage the kernel reclaims before its limit ends a program, from its memory.stat,
// much as MemAvailable counts it for the machine: the file cache, active or not (the kernel moves
// active pages to the inactive list and reclaims them from there), except the pages that running
// programs map (their code and libraries, which the kernel keeps while they are used, and which would
// only be read again at once), and half the kernel's reclaimable caches (names of files and the like,
// some of them in use). Dirty pages count: they are written out first. Shared memory is no file
// cache here (the kernel keeps it on the lists of anonymous memory).
std::uint64_t CgroupReclaimable(std::string_view stat, const TCgroupFiles& files)
{
    const std::uint64_t cache =
        StatField(stat, files.ActiveFile).value_or(0) + StatField(stat, files.InactiveFile).value_or(0);
    const std::uint64_t mapped = StatField(stat, files.MappedFile).value_or(0);
    const std::uint64_t slab = files.ReclaimableSlab ? StatField(stat, files.ReclaimableSlab).value_or(0) : 0;
    return cache - std::min(cache, mapped) + slab / 2;
}

// The older memory controller shows "no limit" as the largest number of pages it counts (about 2^63
// bytes); no memory is that large.
constexpr std::uint64_t NoCgroupLimit = std::uint64_t{1} << 62;

// What the memory limit of the cgroup in the folder leaves above its usage (NoLimit when it sets
// none); `least` is the least found so far, below which the kernel's statistics are not read.
std::uint64_t CgroupRoom(const std::string& folder, const TCgroupFiles& files, std::uint64_t least)
{
    const auto limit = WholeNumber(ReadSystemFile(folder + files.Limit));
    if (!limit || *limit >= NoCgroupLimit)
        return NoLimit;
    const std::optional<std::uint64_t> used = WholeNumber(ReadSystemFile(folder + files.Usage));
    // The statistics, which take the kernel a while, only where they may change the result.
    std::uint64_t reclaimable = 0;
    if (used && LeftUnder(*limit, used) < least)
        reclaimable = CgroupReclaimable(ReadSystemFile(folder + "memory.stat"), files);
    return LeftUnder(*limit, used, reclaimable);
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
                                   std::uint64_t dataLimit, std::uint64_t allocatorFree)
{
    std::uint64_t left = NoLimit;
    if (const auto available = KilobyteField(meminfo, "MemAvailable")) {
        const std::uint64_t swap = KilobyteField(meminfo, "SwapFree").value_or(0);
        left = *available > NoLimit - swap ? NoLimit : *available + swap;
    }
    // The allocator's free memory lies within the virtual size and the data size alike (its heaps are
    // private writable mappings), pages given back to the system included.
    left = std::min(left, LeftUnder(addressSpaceLimit, KilobyteField(status, "VmSize"), allocatorFree));
    return std::min(left, LeftUnder(dataLimit, KilobyteField(status, "VmData"), allocatorFree));
}

std::uint64_t AllocatorFreeMemory()
{
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 33)
    // All the free blocks of every arena, with their tops and the small blocks kept apart for quick
    // reuse (which the allocator merges before it takes more from the system). Blocks kept in a
    // thread's own cache count as used, as do blocks in mappings of their own, which are given back
    // when freed.
    return mallinfo2().fordblks;
#else
    return 0;
#endif
}

std::uint64_t CgroupMemoryLeft(std::string_view cgroups, const std::string& root)
{
    std::uint64_t left = NoLimit;
    ForEachCgroupFolder(cgroups, root, "memory", [&left](const std::string& folder, bool unified) {
        left = std::min(left, CgroupRoom(folder, unified ? UnifiedFiles : MemoryControllerFiles, left));
    });
    return left;
}

std::uint64_t ObtainableMemory()
{
    if (const std::int64_t figure = Override.load(); figure != NoOverride)
        return static_cast<std::uint64_t>(figure);
    if (const TLimitReading reading = LimitReading.load()) {
        const TLimitFigures figures = reading();
        return LeftUnder(figures.Limit, figures.Size, figures.AllocatorFree);
    }
    const std::uint64_t allocatorFree = AllocatorFreeMemory();
    return std::min(ObtainableMemoryFrom(ReadSystemFile("/proc/meminfo"), ReadSystemFile("/proc/self/status"),
                                         SoftLimit(RLIMIT_AS), SoftLimit(RLIMIT_DATA), allocatorFree),
                    CgroupMemoryLeft(ReadSystemFile("/proc/self/cgroup"), "/sys/fs/cgroup"));
}

bool CanObtainMemory(std::uint64_t bytes)
{
    if (bytes <= ObtainableMemory())
        return true;
    if (Override.load() != NoOverride || LimitReading.load())
        return false;
#if defined(__GLIBC__)
    // Gives the whole free pages inside the heaps back (they stay within the virtual and data sizes)
    // and trims the top of the main heap, so that the system's and the cgroups' figures count them as
    // free. Free pages still in memory are not counted as room there: while the system lets a heap
    // grow (nothing fails below a cgroup's or the machine's memory, as it does at an address-space
    // limit), a thread takes new pages rather than those free in the other arena.
    malloc_trim(0);
#endif
    return bytes <= ObtainableMemory();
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

TLimitReading SetLimitReadingOverride(TLimitReading reading)
{
    return LimitReading.exchange(reading);
}

void ShareAllocatorArenas()
{
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, 2);
#endif
}
