// The threads the program can still start under the pids limits of its cgroups.
#include "platform/ThreadRoom.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The cgroups' files as the kernel shows them below a folder made for each case.
TEST(ThreadRoom, WhatThePidsLimitsOfTheCgroupsLeave)
{
    using Files = std::vector<std::pair<std::string, std::string>>;
    const std::string self = "0::/user.slice/app.scope\n";
    const std::string v1 = "9:memory:/other\n8:pids:/docker/abc\n1:name=systemd:/x\n";
    const struct {
        std::string cgroups;
        Files files;
        std::int64_t expected;
    } cases[] = {
        {self, {{"user.slice/app.scope/pids.max", "11\n"}, {"user.slice/app.scope/pids.current", "4\n"}}, 7},
        // the least over the cgroup and those above it; "max" is no limit
        {self,
         {{"user.slice/app.scope/pids.max", "max\n"},
          {"user.slice/app.scope/pids.current", "4\n"},
          {"user.slice/pids.max", "100\n"},
          {"user.slice/pids.current", "97\n"},
          {"pids.max", "max\n"}},
         3},
        {self, {{"user.slice/app.scope/pids.max", "6\n"}, {"user.slice/app.scope/pids.current", "9\n"}}, 0},
        {self, {}, NoThreadLimit},
        // the older pids controller, also among others
        {v1, {{"pids/docker/abc/pids.max", "20\n"}, {"pids/docker/abc/pids.current", "5\n"}}, 15},
        {"3:cpu,pids:/a\n", {{"pids/a/pids.max", "9"}, {"pids/a/pids.current", "1"}}, 8},
        // a memory limit is none on threads
        {v1, {{"memory/other/pids.max", "2\n"}, {"memory/other/pids.current", "1\n"}}, NoThreadLimit},
        // within a container the path is not found below the folder, whose own limit is the container's
        {v1, {{"pids/pids.max", "50\n"}, {"pids/pids.current", "8\n"}}, 42},
    };
    for (const auto& c : cases) {
        zarn::test::TempDir root;
        for (const auto& [path, text] : c.files) {
            std::filesystem::create_directories(std::filesystem::path(root.file(path)).parent_path());
            zarn::test::WriteFileText(root.file(path), text);
        }
        EXPECT_EQ(CgroupThreadRoom(c.cgroups, root.path().string()), c.expected) << c.cgroups << c.files.size();
    }
}
