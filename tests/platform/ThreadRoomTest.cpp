// The threads the program can still start under the pids limits of its cgroups.
#include "platform/ThreadRoom.h"
#include "platform/TimerService.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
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

namespace {

// Set in the environment of the process that runs under a limit on threads: the room it leaves.
constexpr const char* RoomVariable = "ZARN_TEST_THREAD_ROOM";
constexpr int ChildRan = 0, ChildNoLimit = 3, ChildWrongProbe = 4, ChildNoTimerEvent = 5, ChildTimerFailed = 6;

} // namespace

// Under a limit that leaves room for `room` threads, the probe finds that many and no more, and the
// timer service gives the time without a thread of its own: its thread starts with the first event,
// which cannot be set where no thread can start.
TEST(ThreadsUnderLimit, InItsOwnProcess)
{
    const char* roomText = std::getenv(RoomVariable);
    if (!roomText)
        GTEST_SKIP() << "the part of the test below that runs under the limit, in a process of its own";
    const int room = std::atoi(roomText);
    if (!zarn::test::LimitThreadsToNowAnd(room))
        std::_Exit(ChildNoLimit);
    if (!ThreadsCanRunTogether(room) || ThreadsCanRunTogether(room + 1))
        std::_Exit(ChildWrongProbe);
    try {
        TTimerService& timers = GetTimerService();
        const uint32_t now = timers.GetTime();
        const unsigned id = timers.SetEvent(1000, 1, [](unsigned) {});
        if ((id != 0) != (room > 0) || timers.GetTime() < now)
            std::_Exit(ChildNoTimerEvent);
        if (id != 0)
            timers.KillEvent(id);
    } catch (...) {
        std::_Exit(ChildTimerFailed);
    }
    std::_Exit(ChildRan);
}

TEST(ThreadsUnderLimit, TheProbeAndTheTimersKeepToTheRoomLeft)
{
    if (std::getenv(RoomVariable))
        GTEST_SKIP();
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can run a process as a user of its own";
    for (const int room : {0, 1, 3}) {
        const int outcome = zarn::test::RunTestInOwnProcess(
            "ThreadsUnderLimit.InItsOwnProcess", {std::string(RoomVariable) + "=" + std::to_string(room)},
            std::chrono::seconds(60));
        if (outcome == ChildNoLimit)
            GTEST_SKIP() << "the system refused the process a user of its own";
        EXPECT_EQ(outcome, ChildRan) << "room for " << room;
    }
}
