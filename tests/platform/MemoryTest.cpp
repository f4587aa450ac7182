// The memory the program can still get: what the system has available, and what the program's
// address-space and data limits and its cgroups' memory limits leave.
#include "platform/Memory.h"

#include "tests/support/MemoryFigure.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uint64_t None = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t KiB = 1024;

const std::string Meminfo = "MemTotal:       16000000 kB\n"
                            "MemFree:         1000000 kB\n"
                            "MemAvailable:    8000000 kB\n"
                            "SwapTotal:       2000000 kB\n"
                            "SwapFree:        1500000 kB\n";
const std::string Status = "Name:\tzarn\nVmPeak:\t  900000 kB\nVmSize:\t  800000 kB\nVmData:\t  300000 kB\n";

} // namespace

TEST(ObtainableMemory, TheLeastOfWhatTheSystemHasAndWhatTheLimitsLeave)
{
    const struct {
        std::string meminfo;
        std::string status;
        std::uint64_t addressSpace;
        std::uint64_t data;
        std::uint64_t expected;
    } cases[] = {
        {Meminfo, Status, None, None, 9500000 * KiB},                         // available memory and free swap
        {Meminfo, Status, 2000000 * KiB, None, 1200000 * KiB},                // the address space left
        {Meminfo, Status, None, 1000000 * KiB, 700000 * KiB},                 // the data size left
        {Meminfo, Status, 2000000 * KiB, 1000000 * KiB, 700000 * KiB},        // the least of them
        {Meminfo, Status, 500000 * KiB, None, 0},                             // a limit already passed
        {"MemAvailable: 4 kB\n", Status, None, None, 4 * KiB},                // no swap line
        {"MemFree: 4 kB\n", "", None, None, None},                            // nothing to go by
        {"MemFree: 4 kB\n", "", 2000000 * KiB, 1000000 * KiB, 1000000 * KiB}, // limits of unknown use
        {"MemAvailable: kB\nSwapFree: 3 kB\n", "VmSize: x kB\n", 9, None, 9}, // unreadable figures
    };
    for (const auto& c : cases)
        EXPECT_EQ(ObtainableMemoryFrom(c.meminfo, c.status, c.addressSpace, c.data), c.expected)
            << c.meminfo << c.status << c.addressSpace << " " << c.data;
}

// The cgroups' files as the kernel shows them below a folder made for each case.
TEST(ObtainableMemory, WhatTheLimitsOfTheCgroupsLeave)
{
    using Files = std::vector<std::pair<std::string, std::string>>;
    const std::string self = "0::/user.slice/app.scope\n";
    const std::string v1 = "5:memory:/docker/abc\n1:cpu,cpuacct:/docker/abc\n";
    const struct {
        std::string cgroups;
        Files files;
        std::uint64_t expected;
    } cases[] = {
        {self,
         {{"user.slice/app.scope/memory.max", "1000000\n"}, {"user.slice/app.scope/memory.current", "400000\n"}},
         600000},
        // the least over the cgroup and those above it; "max" is no limit
        {self,
         {{"user.slice/app.scope/memory.max", "max\n"},
          {"user.slice/app.scope/memory.current", "400000\n"},
          {"user.slice/memory.max", "3000000\n"},
          {"user.slice/memory.current", "2900000\n"},
          {"memory.max", "max\n"}},
         100000},
        // the file cache that would be given back first is room
        {self,
         {{"user.slice/app.scope/memory.max", "1000000\n"},
          {"user.slice/app.scope/memory.current", "900000\n"},
          {"user.slice/app.scope/memory.stat", "anon 400000\nactive_file 1\ninactive_file 500000\n"}},
         600000},
        {self, {{"user.slice/app.scope/memory.max", "1000\n"}, {"user.slice/app.scope/memory.current", "5000\n"}}, 0},
        // a limit of unknown usage counts whole; unreadable figures and missing files set none
        {self, {{"user.slice/memory.max", "7000\n"}}, 7000},
        {self, {{"user.slice/memory.max", "lots\n"}, {"user.slice/memory.current", "1\n"}}, None},
        {self, {}, None},
        {"", {{"memory.max", "7000\n"}}, None},
        // the older memory controller, also among others, and a huge figure for no limit
        {v1,
         {{"memory/docker/abc/memory.limit_in_bytes", "9223372036854771712\n"},
          {"memory/docker/abc/memory.usage_in_bytes", "5000\n"},
          {"memory/docker/memory.limit_in_bytes", "800000\n"},
          {"memory/docker/memory.usage_in_bytes", "300000\n"},
          {"memory/docker/memory.stat", "cache 250000\ninactive_file 1\ntotal_inactive_file 100000\n"}},
         600000},
        {v1,
         {{"memory/docker/abc/memory.limit_in_bytes", "9223372036854771712\n"},
          {"memory/docker/abc/memory.usage_in_bytes", "5000\n"}},
         None},
        {"3:cpu,memory:/a\n",
         {{"memory/a/memory.limit_in_bytes", "9000"}, {"memory/a/memory.usage_in_bytes", "1000"}},
         8000},
        // within a container the path is not found below the folder, whose own limit is the container's
        {v1, {{"memory/memory.limit_in_bytes", "800000\n"}, {"memory/memory.usage_in_bytes", "200000\n"}}, 600000},
        // both hierarchies: the least
        {self + v1,
         {{"user.slice/memory.max", "900000\n"},
          {"user.slice/memory.current", "0\n"},
          {"memory/memory.limit_in_bytes", "800000\n"},
          {"memory/memory.usage_in_bytes", "0\n"}},
         800000},
    };
    for (const auto& c : cases) {
        zarn::test::TempDir root;
        for (const auto& [path, text] : c.files) {
            std::filesystem::create_directories(std::filesystem::path(root.file(path)).parent_path());
            zarn::test::WriteFileText(root.file(path), text);
        }
        EXPECT_EQ(CgroupMemoryLeft(c.cgroups, root.path().string()), c.expected) << c.cgroups << c.files.size();
    }
}

TEST(ObtainableMemory, ATestSetsTheFigureForAWhile)
{
    const std::uint64_t real = ObtainableMemory();
    EXPECT_GT(real, 0u);
    {
        zarn::test::MemoryFigure figure(12345);
        EXPECT_EQ(ObtainableMemory(), 12345u);
        {
            zarn::test::MemoryFigure inner(0);
            EXPECT_EQ(ObtainableMemory(), 0u);
        }
        EXPECT_EQ(ObtainableMemory(), 12345u);
    }
    EXPECT_EQ(SetObtainableMemoryOverride(std::nullopt), std::nullopt);
}
