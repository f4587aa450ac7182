// The memory the program can still get: what the system has available, and what the program's
// address-space and data limits leave.
#include "platform/Memory.h"

#include "tests/support/MemoryFigure.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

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
