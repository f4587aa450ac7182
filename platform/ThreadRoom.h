// How many more threads the program can start before a limit on threads refuses one.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

// What ThreadRoom and CgroupThreadRoom return when no limit applies.
constexpr std::int64_t NoThreadLimit = std::numeric_limits<std::int64_t>::max();

// The threads the program can still start: the least of what the user's process limit leaves above
// the threads of all the user's processes (RLIMIT_NPROC, which counts every thread and does not bind
// root) and what the pids limits of the program's cgroups leave (CgroupThreadRoom). Where that limit
// is far above the threads of the whole system, the user's are not counted and the difference
// stands. NoThreadLimit when no limit applies.
std::int64_t ThreadRoom();

// What the pids limits of the program's cgroups leave, from the text of /proc/self/cgroup and the
// folder where the cgroup hierarchies are mounted (/sys/fs/cgroup): the least, over the program's
// cgroup and each one above it, of pids.max less pids.current. The unified hierarchy ("0::/path")
// keeps them in the folder of the path ("max" for none), the older pids controller ("N:pids:/path")
// in pids/ below it. A cgroup whose files are missing sets no limit; with none the result is
// NoThreadLimit. Within a container, where the cgroup's path is not found below the folder, the
// folder's own limit, which is the container's, still counts.
std::int64_t CgroupThreadRoom(std::string_view cgroups, const std::string& root);

// Whether the stack of one more thread of the default size fits in the memory the program may take
// now. The system refuses a thread with one answer (EAGAIN) both for a stack that does not fit (the
// address-space limit) and for a limit on threads: where the stack fits, a limit on threads refused
// the thread.
bool ThreadStackFits();

// Whether `count` threads can run at the same time now: starts them, each waiting until the others
// have started, then ends them and waits until the system has given their places back. Under a limit
// on threads, tells whether the threads the program cannot do without will start.
bool ThreadsCanRunTogether(int count);
