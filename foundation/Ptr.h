// TPtr<T>: the shared-ownership handle that carries documents, notes, settings, audio sources and
// file holders between windows, tasks and streams. A thin layer over std::shared_ptr, so the share
// count is atomic: handles may be copied and released on worker threads.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

template <class T> class TPtr {
public:
    using element_type = T;

    // An empty handle.
    TPtr() noexcept = default;
    TPtr(std::nullptr_t) noexcept {}

    // Takes ownership of a newly allocated object (share count 1). Used by the makers.
    explicit TPtr(T* object) : Object(object) {}

    explicit TPtr(std::shared_ptr<T> object) noexcept : Object(std::move(object)) {}

    // A handle of a derived class converts to a handle of a base class sharing the same object.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TPtr(const TPtr<U>& other) noexcept : Object(other.Shared())
    {
    }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TPtr(TPtr<U>&& other) noexcept : Object(std::move(other).TakeShared())
    {
    }

    TPtr(const TPtr&) noexcept = default;
    TPtr(TPtr&&) noexcept = default;
    // The new object is shared before the old one is released, so assigning a handle to itself or
    // to another handle of the same object never deletes it.
    TPtr& operator=(const TPtr&) noexcept = default;
    TPtr& operator=(TPtr&&) noexcept = default;
    ~TPtr() = default;

    // The maker: a new object built with the given arguments (default-constructed without any)
    // and a share count of 1.
    template <class... Args> static TPtr New(Args&&... args)
    {
        return TPtr(std::make_shared<T>(std::forward<Args>(args)...));
    }

    // Drops this handle's share; the last share deletes the object. The handle is empty afterwards.
    void Release() noexcept { Object.reset(); }

    T* Get() const noexcept { return Object.get(); }
    T* operator->() const noexcept { return Object.get(); }
    T& operator*() const noexcept { return *Object; }
    bool IsEmpty() const noexcept { return !Object; }
    explicit operator bool() const noexcept { return static_cast<bool>(Object); }

    // Number of handles (stream table entries included) that share the object; 0 when empty.
    long UseCount() const noexcept { return Object.use_count(); }

    const std::shared_ptr<T>& Shared() const& noexcept { return Object; }
    std::shared_ptr<T> TakeShared() && noexcept { return std::move(Object); }

private:
    std::shared_ptr<T> Object;
};

// Handles compare by the object they hold (its address), never by value.
template <class T, class U> bool operator==(const TPtr<T>& a, const TPtr<U>& b) noexcept
{
    return a.Get() == b.Get();
}
template <class T> bool operator==(const TPtr<T>& a, std::nullptr_t) noexcept
{
    return a.IsEmpty();
}

// Turns a handle of a base class back into the handle of the concrete kind; the caller has
// checked the kind (for instance a document's data type).
template <class T, class U> TPtr<T> StaticPtrCast(const TPtr<U>& handle) noexcept
{
    return TPtr<T>(std::static_pointer_cast<T>(handle.Shared()));
}

// The checked form: an empty handle when the object is not a T.
template <class T, class U> TPtr<T> DynamicPtrCast(const TPtr<U>& handle) noexcept
{
    return TPtr<T>(std::dynamic_pointer_cast<T>(handle.Shared()));
}

// Maker for any class: MakePtr<TNotes>() is TPtr<TNotes>::New().
template <class T, class... Args> TPtr<T> MakePtr(Args&&... args)
{
    return TPtr<T>::New(std::forward<Args>(args)...);
}
