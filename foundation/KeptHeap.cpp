#include "foundation/KeptHeap.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::mutex KeptMutex;
int KeptCount = 0; // guarded by KeptMutex

#if defined(__GLIBC__)
// The C library's own defaults, which hold again between two pieces of work.
constexpr int UsualMmapThreshold = 128 * 1024;
constexpr int UsualTrimThreshold = 128 * 1024;
constexpr int UsualTopPad = 128 * 1024;
#endif

} // namespace

TKeptHeap::TKeptHeap()
{
    std::lock_guard lock(KeptMutex);
    if (KeptCount++ > 0)
        return;
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // The heap grows in large steps; the pages of a step are only touched when used.
    mallopt(M_TOP_PAD, 16 << 20);
#endif
}

TKeptHeap::~TKeptHeap()
{
    std::lock_guard lock(KeptMutex);
    if (--KeptCount > 0)
        return;
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, UsualMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, UsualTrimThreshold);
    mallopt(M_TOP_PAD, UsualTopPad);
    malloc_trim(0);
#endif
}
