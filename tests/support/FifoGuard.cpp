/*
 * Makes a named pipe and runs a thread that waits out the grace time, then tries the pipe every 50
 * ms until the destructor tells it to stop and joins it.
 */
#include "tests/support/FifoGuard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarn::test {

TFifoGuard::TFifoGuard(std::string fifoPath, std::chrono::milliseconds grace) : path(std::move(fifoPath))
{
    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
    // Started after mkfifo, since Watch opens the pipe by its path.
    watcher = std::thread([this, grace] { Watch(grace); });
}

TFifoGuard::~TFifoGuard()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        stop = true;
    }
    stopped.notify_all();
    watcher.join();
    ::unlink(path.c_str());
}

void TFifoGuard::Watch(std::chrono::milliseconds grace)
{
    std::unique_lock<std::mutex> hold(lock);
    if (stopped.wait_for(hold, grace, [this] { return stop; }))
        return;
    // A writer's open succeeds without waiting only while someone reads: that reader is stuck.
    while (!stopped.wait_for(hold, std::chrono::milliseconds(50), [this] { return stop; })) {
        // Without O_NONBLOCK this open would itself wait for a reader, and the destructor's join
        // with it.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            blocked = true;
            ::close(fd);
        }
    }
}

} // namespace zarn::test
