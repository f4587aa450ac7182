#include "platform/ServerPatience.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// ---- streams that stop answering ---------------------------------------------------------------------

TServerPatience::TServerPatience(std::chrono::milliseconds bound, TClock::time_point start)
    : bound(bound), start(start), lastLife(start), lastLook(start)
{
}

bool TServerPatience::GiveUp(TClock::time_point now, TThreadActivity activity)
{
    const auto since = now - lastLook;
    const auto active = activity.Running + activity.Ready;
    // Active for at least a quarter of the time since the last look: the work is being done, only slowly (also while
    // it waits for its turn on a CPU that others keep busy). Ready to run at this look and the one before: it waits
    // for its turn still, or is busy between short waits. A thread that waits for its server sleeps: it wakes seldom
    // and briefly, if at all.
    if ((since.count() > 0 && (active - lastActive) * 4 >= since) || (activity.Runnable && lastRunnable))
        lastLife = now;
    lastLook = now;
    lastActive = active;
    lastRunnable = activity.Runnable;
    return now - lastLife >= bound || now - start >= bound * MaxBounds;
}

namespace {

// Reads a file of the kernel's record of one of this process's threads into `text`; false when there is none.
bool ReadThreadFile(pid_t thread, const char* name, char (&text)[512])
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/%s", static_cast<int>(thread), name);
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const ssize_t length = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (length <= 0)
        return false;
    text[length] = 0;
    return true;
}

} // namespace

bool ReadSchedulingRecord(pid_t thread, TServerPatience::TThreadActivity& activity)
{
    char text[512];
    unsigned long long running = 0;
    unsigned long long ready = 0;
    if (!ReadThreadFile(thread, "schedstat", text) || std::sscanf(text, "%llu %llu", &running, &ready) != 2 ||
        running == 0)
        return false;
    activity.Running = std::chrono::nanoseconds(running);
    activity.Ready = std::chrono::nanoseconds(ready);
    return true;
}

bool ReadRunnable(pid_t thread)
{
    char text[512];
    if (!ReadThreadFile(thread, "stat", text))
        return false;
    // "id (name) state ...": the name may hold anything, parentheses too.
    const char* end = std::strrchr(text, ')');
    return end && end[1] == ' ' && end[2] == 'R';
}
