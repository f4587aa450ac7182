#include "foundation/KeptHeap.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::mutex KeptMutex;
int KeptCount = 0; // guarded by KeptMutex

} // namespace

TKeptHeap::TKeptHeap()
{
    std::lock_guard lock(KeptMutex);
    if (KeptCount++ > 0)
        return;
#if defined(__GLIBC__)
    // Blocks below 32 MB come from the heap (the largest limit the C library sets itself once such a
    // block has been freed), and the heap's top is not trimmed while the work runs.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

TKeptHeap::~TKeptHeap()
{
    std::lock_guard lock(KeptMutex);
    if (--KeptCount > 0)
        return;
#if defined(__GLIBC__)
    // The free top of each heap goes back to the system as soon as the blocks below it are freed, as
    // with the C library's default. Free pages inside the heap stay: giving those back too (walking
    // every free block) cost a later transcription of a short file more than the faults it spares.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}
