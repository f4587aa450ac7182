// The owning heap array behind every per-band table of the detectors.
#pragma once

#include <cstddef>

// Holds only the element pointer; the owner knows the count. Elements of a new or resized array
// are left uninitialised (class elements are default-constructed), so the owner fills them.
template <class T> class TAutoArray {
public:
    TAutoArray() = default;
    explicit TAutoArray(std::size_t count) : FData(new T[count]) {}
    virtual ~TAutoArray() { delete[] FData; }

    TAutoArray(const TAutoArray&) = delete;
    TAutoArray& operator=(const TAutoArray&) = delete;

    // Replaces the storage by count new elements; nothing is copied. The old storage is kept when
    // the allocation fails.
    void Resize(std::size_t count)
    {
        T* fresh = new T[count];
        delete[] FData;
        FData = fresh;
    }

    T* Get() { return FData; }
    const T* Get() const { return FData; }
    T& operator[](std::size_t i) { return FData[i]; }
    const T& operator[](std::size_t i) const { return FData[i]; }

private:
    T* FData = nullptr;
};
