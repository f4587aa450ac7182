#include "platform/PaintThreads.h"

#include "platform/ThreadRoom.h"

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZARN_SANITIZED_STACKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZARN_SANITIZED_STACKS 1
#endif
#endif

// Three times the deepest the painter reaches (measured over its fills, gradients, transformed and
// scaled images and conversions in every format), instead of the system's 8 MB: under an
// address-space limit every megabyte a kept thread holds is lost for good.
#ifdef ZARN_SANITIZED_STACKS
const unsigned PaintThreadStackSize = 2u << 20;
#else
const unsigned PaintThreadStackSize = 512u << 10;
#endif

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

void* TellThreadId(void* id)
{
    *static_cast<pid_t*>(id) = ::gettid();
    return nullptr;
}

// Whether a thread with a stack of the size can be made now: makes one that ends at once, and waits
// until the system has given its place back to the limits, which it does a moment after the thread
// could be joined, when its entry leaves /proc/self/task. Its stack, kept by the system's thread
// library for the next thread, is there for the pool's.
bool ThreadCanBeMade(std::size_t stackSize)
{
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return false;
    pid_t id = 0;
    pthread_t thread{};
    const bool made = ::pthread_attr_setstacksize(&attributes, stackSize) == 0 &&
        ::pthread_create(&thread, &attributes, &TellThreadId, &id) == 0;
    ::pthread_attr_destroy(&attributes);
    if (!made)
        return false;
    ::pthread_join(thread, nullptr);
    const std::string entry = "/proc/self/task/" + std::to_string(id);
    for (int i = 0; i < 1000 && ::access(entry.c_str(), F_OK) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return true;
}

} // namespace

int StartPaintThreads(QThreadPool* pool)
{
    return StartPaintThreads(pool, ThreadRoom());
}

int StartPaintThreads(QThreadPool* pool, std::int64_t threadRoom)
{
    if (!pool)
        pool = QThreadPool::globalInstance();
    if (pool->stackSize() == 0)
        pool->setStackSize(PaintThreadStackSize);
    // A negative expiry keeps an idle thread waiting for work instead of ending it after 30 s.
    pool->setExpiryTimeout(-1);

    // No more threads than the pool runs at once. Under a limit on threads the program's own come
    // first, as they start later (the toolkit's message bus as the main window is made: without it
    // the window never comes), but the painter's first thread comes before them: every window hands
    // its large fills to it and waits, so that without it none would paint. A thread of the program
    // that cannot start then fails with a message in a window that paints.
    const int most = std::max(pool->maxThreadCount(), 1);
    const int wanted = static_cast<int>(std::clamp<std::int64_t>(threadRoom - ProgramThreadReserve, 1, most));

    // The pool counts a thread it could not make as working for ever: the task handed to it never
    // runs, and once as many such threads as the pool's maximum are counted, no task runs at all. So
    // each thread is handed to the pool only after one of its stack could be made, and the first
    // that cannot be made ends the start.
    const auto latch = std::make_shared<TStartLatch>();
    const std::size_t stackSize = pool->stackSize();
    int handed = 0;
    while (handed < wanted && ThreadCanBeMade(stackSize)) {
        pool->start([latch] {
            // The thread's allocator arena is made now, while there is room for it.
            void* volatile block = std::malloc(64);
            std::free(block);
            std::unique_lock lock(latch->Mutex);
            ++latch->Started;
            latch->Changed.notify_all();
            latch->Changed.wait(lock, [&] { return latch->Released; });
        });
        ++handed;
    }
    std::unique_lock lock(latch->Mutex);
    latch->Changed.wait_for(lock, StartWait, [&] { return latch->Started >= handed; });
    latch->Released = true;
    const int started = latch->Started;
    lock.unlock();
    latch->Changed.notify_all();

    // A thread that has not started by now (another process took its place after it was found, or it
    // is very late) counts no more: with its place given back, the pool runs as many tasks at once as
    // it has threads. No task is queued for a thread beyond those started: the pool's maximum is
    // their number (with none, the pool makes its one thread when work comes, as it always did).
    for (int i = started; i < handed; ++i)
        pool->releaseThread();
    pool->setMaxThreadCount(std::max(started, 1));
    return started;
}
