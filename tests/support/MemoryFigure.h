// A figure of the memory the program can still get, set for as long as the object lives.
#pragma once

#include "platform/Memory.h"

#include <cstdint>
#include <optional>

namespace zarn::test {

// While it lives, ObtainableMemory returns the figure given (a test cannot set a real address-space
// limit: a sanitizer's shadow memory takes terabytes of it); the previous setting comes back at the
// end.
class MemoryFigure {
public:
    explicit MemoryFigure(std::uint64_t bytes) : previous_(SetObtainableMemoryOverride(bytes)) {}
    ~MemoryFigure() { SetObtainableMemoryOverride(previous_); }
    MemoryFigure(const MemoryFigure&) = delete;
    MemoryFigure& operator=(const MemoryFigure&) = delete;
    void Set(std::uint64_t bytes) { SetObtainableMemoryOverride(bytes); }

private:
    std::optional<std::uint64_t> previous_;
};

} // namespace zarn::test
