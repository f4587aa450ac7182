// A program-wide service with a real implementation that a test can replace for a while.
#pragma once

#include <atomic>

template <class TBase, class TReal> class TReplaceable {
public:
    // The installed implementation, else the real one (made on first use).
    TBase& Get()
    {
        if (TBase* installed = Installed.load(std::memory_order_acquire))
            return *installed;
        static TReal real;
        return real;
    }
    // Installs an implementation (null: back to the real one); the caller keeps it alive meanwhile.
    void Set(TBase* replacement) { Installed.store(replacement, std::memory_order_release); }

private:
    std::atomic<TBase*> Installed{nullptr};
};
