// The global operator new and delete of the test programs that make memory run out (see
// MemoryLimit.h). Linked into those programs only: every other program keeps the library's own.
#include "tests/support/MemoryLimit.h"

#include "platform/Memory.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

constexpr std::int64_t NoLimit = std::numeric_limits<std::int64_t>::max();

std::atomic<bool> Armed{false};
std::atomic<std::uint64_t> AllocationCount{0}, FailureCount{0}, FailAt{0};
std::atomic<std::int64_t> Held{0}, Peak{0}, Limit{NoLimit};

// The heap a TAddressSpaceLimit follows: the bytes the system's allocator takes for the blocks the
// program holds, the most since the limit was set, what it held then and the limit above that.
std::atomic<bool> Modelled{false};
std::atomic<std::int64_t> HeapHeld{0}, HeapPeak{0}, HeapStart{0}, HeapLimit{0};

// The bytes the system's allocator takes for a block of `usable` bytes: the block with its header of
// 8 bytes, in steps of 16, at least 32 (as the readers' estimates of their memory count them). A
// sanitizer's allocator, which gives the size asked for, is counted as the system's would be.
std::int64_t HeapBytes(std::size_t usable)
{
    return std::int64_t(std::max<std::size_t>(32, (usable + 8 + 15) & ~std::size_t(15)));
}

void* Allocate(std::size_t size, std::size_t alignment)
{
    if (Armed.load(std::memory_order_relaxed)) {
        const std::uint64_t n = ++AllocationCount;
        if (n == FailAt.load())
            Limit = Held.load();
        const std::int64_t limit = Limit.load();
        if (limit != NoLimit && (size > std::size_t(NoLimit) || Held.load() + std::int64_t(size) > limit)) {
            ++FailureCount;
            return nullptr;
        }
    }
    if (Modelled.load(std::memory_order_relaxed) &&
        (size > std::size_t(NoLimit / 2) || HeapHeld.load() + HeapBytes(size) > HeapStart.load() + HeapLimit.load()))
        return nullptr;
    void* p = nullptr;
    if (alignment > alignof(std::max_align_t)) {
        if (posix_memalign(&p, alignment, size ? size : 1) != 0)
            p = nullptr;
    } else {
        p = std::malloc(size ? size : 1);
    }
    if (p) {
        const std::int64_t held = Held += std::int64_t(malloc_usable_size(p));
        std::int64_t peak = Peak.load();
        while (held > peak && !Peak.compare_exchange_weak(peak, held)) {}
        const std::int64_t heap = HeapHeld += HeapBytes(malloc_usable_size(p));
        std::int64_t heapPeak = HeapPeak.load();
        while (heap > heapPeak && !HeapPeak.compare_exchange_weak(heapPeak, heap)) {}
    }
    return p;
}

void Release(void* p) noexcept
{
    if (!p)
        return;
    Held -= std::int64_t(malloc_usable_size(p));
    HeapHeld -= HeapBytes(malloc_usable_size(p));
    std::free(p);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment)
{
    void* p = Allocate(size, alignment);
    if (!p)
        throw std::bad_alloc();
    return p;
}

// What a TAddressSpaceLimit leaves: the allocator has taken from the system the most the heap has
// held since the limit was set, and holds free what of that it holds no longer.
TLimitFigures ModelledLimit()
{
    const std::int64_t start = HeapStart.load(), held = HeapHeld.load(), peak = std::max(HeapPeak.load(), held);
    return {std::uint64_t(HeapLimit.load()), std::uint64_t(std::max<std::int64_t>(peak - start, 0)),
            std::uint64_t(peak - held)};
}

} // namespace

namespace zarn::test {

TMemoryLimit::TMemoryLimit(std::uint64_t failAt) : startBytes_(Held.load())
{
    Peak = startBytes_;
    AllocationCount = 0;
    FailureCount = 0;
    Limit = NoLimit;
    FailAt = failAt;
    Armed = true;
}

TMemoryLimit::~TMemoryLimit()
{
    Armed = false;
    FailAt = 0;
    Limit = NoLimit;
}

std::uint64_t TMemoryLimit::Allocations() const
{
    return AllocationCount.load();
}

std::uint64_t TMemoryLimit::Failures() const
{
    return FailureCount.load();
}

std::int64_t TMemoryLimit::HeldBytes() const
{
    return Held.load() - startBytes_;
}

std::int64_t TMemoryLimit::PeakHeldBytes() const
{
    return Peak.load() - startBytes_;
}

void TMemoryLimit::ResetPeak()
{
    Peak = Held.load();
}

TAddressSpaceLimit::TAddressSpaceLimit(std::uint64_t bytes)
{
    const std::int64_t start = HeapHeld.load();
    HeapStart = start;
    HeapPeak = start;
    HeapLimit = std::int64_t(std::min<std::uint64_t>(bytes, std::uint64_t(NoLimit / 2)));
    Modelled = true;
    SetLimitReadingOverride(ModelledLimit);
}

TAddressSpaceLimit::~TAddressSpaceLimit()
{
    SetLimitReadingOverride(nullptr);
    Modelled = false;
}

std::uint64_t LeastPassingLimit(const std::function<bool(std::uint64_t limit)>& passes)
{
    std::uint64_t failed = 0, passed = 1 << 20;
    while (!passes(passed)) {
        failed = passed;
        passed *= 2;
    }
    while (passed - failed > 4096) {
        const std::uint64_t middle = failed + (passed - failed) / 2;
        (passes(middle) ? passed : failed) = middle;
    }
    return passed;
}

} // namespace zarn::test

void* operator new(std::size_t size)
{
    return AllocateOrThrow(size, 0);
}

void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size, 0);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, std::size_t(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, std::size_t(alignment));
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, 0);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, 0);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Allocate(size, std::size_t(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Allocate(size, std::size_t(alignment));
}

void operator delete(void* p) noexcept
{
    Release(p);
}

void operator delete[](void* p) noexcept
{
    Release(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    Release(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    Release(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    Release(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    Release(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    Release(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Release(p);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Release(p);
}
