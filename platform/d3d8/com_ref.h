// A field that holds at most one counted reference to a device object.
// Emptying it releases that reference exactly once; assigning into it empties it first.
#pragma once

#include <utility>

namespace d3d8 {

template <class T> class ComRef {
  public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) Attach(std::exchange(other.ptr_, nullptr));
        return *this;
    }
    ~ComRef() { Reset(); }

    // Releases the held reference, if any, once.
    void Reset() {
        if (T* p = std::exchange(ptr_, nullptr)) p->Release();
    }

    // Takes over a reference the caller owns (a new object, or one already AddRef'd).
    void Attach(T* p) {
        Reset();
        ptr_ = p;
    }

    // For out-parameters: the field is emptied before the callee writes the new reference.
    T** Out() {
        Reset();
        return &ptr_;
    }

    T* Get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

  private:
    T* ptr_ = nullptr;
};

} // namespace d3d8
