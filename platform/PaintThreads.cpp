#include "platform/PaintThreads.h"

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// How long start-up waits for the pool's threads; they start within milliseconds when they can.
constexpr std::chrono::seconds StartWait{5};

// Holds each started thread until every thread has started (or start-up stops waiting), so that no
// thread is handed two of the tasks and each task gets a thread of its own.
struct TStartLatch {
    std::mutex Mutex;
    std::condition_variable Changed;
    int Started = 0;
    bool Released = false;
};

} // namespace

int StartPaintThreads(QThreadPool* pool)
{
    if (!pool)
        pool = QThreadPool::globalInstance();
    // A negative expiry keeps an idle thread waiting for work instead of ending it after 30 s.
    pool->setExpiryTimeout(-1);
    const auto latch = std::make_shared<TStartLatch>();
    const int wanted = pool->maxThreadCount();
    for (int i = 0; i < wanted; ++i)
        pool->start([latch] {
            // The thread's allocator arena is made now, while there is room for it.
            void* volatile block = std::malloc(64);
            std::free(block);
            std::unique_lock lock(latch->Mutex);
            ++latch->Started;
            latch->Changed.notify_all();
            latch->Changed.wait(lock, [&] { return latch->Released; });
        });
    std::unique_lock lock(latch->Mutex);
    latch->Changed.wait_for(lock, StartWait, [&] { return latch->Started >= wanted; });
    latch->Released = true;
    latch->Changed.notify_all();
    return latch->Started;
}
