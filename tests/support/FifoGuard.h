// A named pipe that no program writes to, and a guard for the test that hands it to the code under
// test: code that opens the pipe and waits for a writer would hang the test for good. When the pipe
// is still read after the grace time, the guard opens it for writing itself, which frees the reader,
// and Blocked() tells the test that the code waited; a correct program never gets that far, so the
// result does not depend on the machine's speed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace zarn::test {

class TFifoGuard {
public:
    // Makes the pipe at path (which must not exist) and starts watching it.
    explicit TFifoGuard(std::string path, std::chrono::milliseconds grace = std::chrono::seconds(10));
    ~TFifoGuard();
    TFifoGuard(const TFifoGuard&) = delete;
    TFifoGuard& operator=(const TFifoGuard&) = delete;

    const std::string& Path() const { return path; }
    // True when a reader had to be freed.
    bool Blocked() const { return blocked; }

private:
    void Watch(std::chrono::milliseconds grace);

    std::string path;
    std::atomic<bool> blocked{false};
    std::mutex lock;
    std::condition_variable stopped;
    bool stop = false;
    std::thread watcher;
};

} // namespace zarn::test
