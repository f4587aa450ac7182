/*
 * Holds one process-wide atomic flag that threads can set and read.
 */
#include "foundation/SessionEnding.h"

#include <atomic>

namespace {

std::atomic<bool> Ending{false};

} // namespace

void SetSessionEnding(bool ending)
{
    Ending.store(ending);
}

bool SessionEnding()
{
    return Ending.load();
}
