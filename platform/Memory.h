// How much more memory the program can still get: what a reader compares the memory that a large
// file would take with before it builds anything of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The bytes the program can still get: the least of what the system has available (MemAvailable
// and SwapFree of /proc/meminfo), what the program's address-space limit leaves above its virtual
// size (RLIMIT_AS, VmSize of /proc/self/status), what its data limit leaves above its data size
// (RLIMIT_DATA, VmData) and what the memory limits of its cgroups leave (CgroupMemoryLeft). A limit
// counts whole when the size it limits cannot be read, the system's figure not at all when it cannot
// be read; with nothing to go by the result is the largest value.
//
// The free memory the allocator holds (AllocatorFreeMemory), which it hands out again before it
// takes more from the system, is room under the address-space and data limits: it lies within both
// sizes. The system and the cgroups count the part of it that is still in memory as used, and the
// pages given back as free: it counts as room there once given back (CanObtainMemory).
std::uint64_t ObtainableMemory();

// Whether `bytes` more can still be had: whether they are no more than ObtainableMemory, or, when
// they are more, no more than it once the allocator has given the whole free pages it holds back to
// the system (which takes a walk over its free blocks, and page faults when they are used again, so
// it is done only when the figure without it falls short).
bool CanObtainMemory(std::uint64_t bytes);

// The same from the texts of /proc/meminfo and /proc/self/status, the two limits (the largest value
// for none) and the free memory the allocator holds; what the limits leave above the sizes less that
// free memory (nothing of it where a size cannot be read).
std::uint64_t ObtainableMemoryFrom(std::string_view meminfo, std::string_view status, std::uint64_t addressSpaceLimit,
                                   std::uint64_t dataLimit, std::uint64_t allocatorFree = 0);

// The bytes the system's allocator holds free within the program's heaps, the top of each heap and
// blocks freed but kept for quick reuse included; nothing where the allocator cannot tell (another
// allocator, as a sanitizer's, stands in).
std::uint64_t AllocatorFreeMemory();

// What the memory limits of the program's cgroups leave, from the text of /proc/self/cgroup and the
// folder where the cgroup hierarchies are mounted (/sys/fs/cgroup): the least, over the program's
// cgroup and each one above it, of the limit less the usage that the memory the kernel reclaims
// before it ends a program does not account for: the file cache but for the pages that running
// programs map (their code among them), and half the kernel's reclaimable caches. The unified
// hierarchy ("0::/path") keeps them in the folder of the path (memory.max, "max" for none,
// memory.current and memory.stat), the older memory controller ("N:memory:/path") in memory/ below
// it (memory.limit_in_bytes, where a huge figure stands for none, memory.usage_in_bytes and
// memory.stat). Where a file is missing or cannot be read, that cgroup sets no limit (or, for its
// usage, its limit counts whole); with none the result is the largest value. Within a container,
// where the cgroup's path is not found below the folder, the folder's own limit, which is the
// container's, still counts.
std::uint64_t CgroupMemoryLeft(std::string_view cgroups, const std::string& root);

// Lets the program's threads share two allocator arenas (the interface thread's and one more)
// instead of taking one each. The system's allocator reserves 64 MB of address space for every arena
// it makes, which under an address-space limit leaves no room, once a large file has used up the
// memory, to start a thread or paint a window in order to say so. Call it first thing in main.
void ShareAllocatorArenas();

// For tests, which cannot use a real address-space limit (a sanitizer's shadow memory takes
// terabytes): while a figure is set, ObtainableMemory returns it (nothing: the real figure again).
// Returns the previous setting.
std::optional<std::uint64_t> SetObtainableMemoryOverride(std::optional<std::uint64_t> bytes);

// For tests that follow what an address-space limit leaves while the program frees memory and takes
// it again, where no real limit can be set and a sanitizer's allocator may stand in for the
// system's: while a function is set (and no figure above), ObtainableMemory is what the limit it
// returns leaves above the size it returns, the allocator's free memory it returns counted as room as
// for the real limit; nothing else counts. Returns the previous function.
struct TLimitFigures {
    std::uint64_t Limit = 0;
    std::uint64_t Size = 0;
    std::uint64_t AllocatorFree = 0;
};
using TLimitReading = TLimitFigures (*)();
TLimitReading SetLimitReadingOverride(TLimitReading reading);
