// Memory that runs out on purpose. A test program built with MemoryLimit.cpp replaces the global
// operator new and delete with ones that count what the program holds; a TMemoryLimit then makes
// memory run out at a chosen allocation, the way a process meets its address-space limit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace zarn::test {

// While it lives, the `failAt`-th allocation from now (counting from 1) finds memory exhausted:
// it fails, and so does every later one that would hold more than the program held at that moment.
// Memory freed after it can be had again, and only that much. With failAt = 0 nothing fails, and
// the limit only counts.
class TMemoryLimit {
public:
    explicit TMemoryLimit(std::uint64_t failAt);
    ~TMemoryLimit();
    TMemoryLimit(const TMemoryLimit&) = delete;
    TMemoryLimit& operator=(const TMemoryLimit&) = delete;

    // Allocations asked for since the limit was set, those that failed among them, and the bytes the
    // program holds now beyond those it held then (negative when it has freed more).
    std::uint64_t Allocations() const;
    std::uint64_t Failures() const;
    std::int64_t HeldBytes() const;
    // The most bytes the program held beyond those it held when the limit was set, since then or
    // since the last ResetPeak.
    std::int64_t PeakHeldBytes() const;
    void ResetPeak();

private:
    std::int64_t startBytes_;
};

// While it lives, the program runs as under an address-space limit of `bytes` above the heap it held
// when the limit was set, with an allocator that keeps what is freed for the next allocations and
// takes more from the system only beyond the most the heap has held. The heap is what the system's
// allocator takes for the blocks held, each with its header (whichever allocator the build has): an
// allocation fails when the heap would pass the limit, and ObtainableMemory tells what such a limit
// leaves (the limit less the most the heap has held, plus the part of that it holds free).
class TAddressSpaceLimit {
public:
    explicit TAddressSpaceLimit(std::uint64_t bytes);
    ~TAddressSpaceLimit();
    TAddressSpaceLimit(const TAddressSpaceLimit&) = delete;
    TAddressSpaceLimit& operator=(const TAddressSpaceLimit&) = delete;
};

// The least address-space limit, to 4 KB, under which `passes` holds, for work that passes under every
// limit above one that it passes under: found by doubling from 1 MB, then by halving.
std::uint64_t LeastPassingLimit(const std::function<bool(std::uint64_t limit)>& passes);

// Where to make memory run out in a piece of work that makes `total` allocations: at each of the
// first `each` ones (where the work sets up), at `spread` more evenly over the rest, and at the last.
inline std::vector<std::uint64_t> FailurePoints(std::uint64_t total, std::uint64_t each = 16, std::uint64_t spread = 40)
{
    std::vector<std::uint64_t> points;
    for (std::uint64_t at = 1; at <= std::min(each, total); ++at)
        points.push_back(at);
    for (std::uint64_t k = 1; k <= spread && total > each; ++k)
        points.push_back(each + (total - each) * k / (spread + 1));
    if (total > 0)
        points.push_back(total);
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

} // namespace zarn::test
