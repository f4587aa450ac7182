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
std::uint64_t ObtainableMemory();

// The same from the texts of /proc/meminfo and /proc/self/status and the two limits (the largest
// value for none).
std::uint64_t ObtainableMemoryFrom(std::string_view meminfo, std::string_view status, std::uint64_t addressSpaceLimit,
                                   std::uint64_t dataLimit);

// What the memory limits of the program's cgroups leave, from the text of /proc/self/cgroup and the
// folder where the cgroup hierarchies are mounted (/sys/fs/cgroup): the least, over the program's
// cgroup and each one above it, of the limit less the usage that the file cache it would give back
// first does not account for. The unified hierarchy ("0::/path") keeps them in the folder of the
// path (memory.max, "max" for none, memory.current and the inactive_file line of memory.stat), the
// older memory controller ("N:memory:/path") in memory/ below it (memory.limit_in_bytes, where a huge
// figure stands for none, memory.usage_in_bytes and total_inactive_file). Where a file is missing or
// cannot be read, that cgroup sets no limit (or, for its usage, its limit counts whole); with none
// the result is the largest value. Within a container, where the cgroup's path is not found below
// the folder, the folder's own limit, which is the container's, still counts.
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
