// Reading the small text files through which the system tells about the program (/proc, the cgroup
// hierarchies), shared by the figures of memory and threads the program can still get.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A small text file of the system whole (such files hold a few kilobytes; at most about a megabyte
// is read); empty when it cannot be read.
std::string ReadSystemFile(const std::string& path);

// The line of the text that starts at `at`, without its line end; `at` moves on to the next one.
std::string_view NextLine(std::string_view text, std::size_t& at);

// What follows `name` and `separator` on the first line of the text that starts with both ("Threads:"
// in a status file, "active_file " in a memory.stat file); nothing when no line does.
std::optional<std::string_view> FieldText(std::string_view text, std::string_view name, char separator);

// Calls `visit` with the folder (ending in '/') of each cgroup the program belongs to for the
// controller and of every cgroup above it, up to the root of its hierarchy, from the text of
// /proc/self/cgroup ("hierarchy:controllers:path" lines) and the folder where the hierarchies are
// mounted (/sys/fs/cgroup): the unified hierarchy ("0::/path") keeps its cgroups in the folder of
// the path (`unified` true), the older hierarchy of the controller ("N:memory,cpu:/path") in a folder
// named for the controller below it. Within a container, where the cgroup's path is not found below
// the folder, the folder's own files, which are the container's, are still visited last.
void ForEachCgroupFolder(std::string_view cgroups, const std::string& root, std::string_view controller,
                         const std::function<void(const std::string& folder, bool unified)>& visit);
