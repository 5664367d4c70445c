// Reference counting of the framework's objects. Every framework interface
// derives from CefBaseRefCounted; a concrete class adds
// IMPLEMENT_REFCOUNTING(Class) and is held by CefRefPtr.
#ifndef CEF_INCLUDE_CEF_BASE_H_
#define CEF_INCLUDE_CEF_BASE_H_

#include <atomic>
#include <cstddef>
#include <utility>

// Keeps an object alive through a count stored in the object itself. CefRefPtr calls AddRef when
// it takes a pointer and Release when it lets go; the macro's methods pass both to a CefRefCount
// member, and the Release that takes the count from 1 to 0 deletes the object. Because the count
// travels with the object, a raw pointer to a live object can be wrapped again and still share
// that one count.
class CefBaseRefCounted {
public:
    virtual void AddRef() const = 0;
    // Returns true when this was the last reference (the object is gone).
    virtual bool Release() const = 0;
    virtual bool HasOneRef() const = 0;
    virtual bool HasAtLeastOneRef() const = 0;

protected:
    // Protected, so outside code cannot delete through this interface and has to call Release.
    virtual ~CefBaseRefCounted() {}
};

// The atomic count behind IMPLEMENT_REFCOUNTING; starts at 0.
class CefRefCount {
public:
    CefRefCount() = default;
    // A copied count would claim references the new object does not have. Deleting the copy also
    // removes the implicit copy constructor of every class that uses the macro.
    CefRefCount(const CefRefCount&) = delete;
    CefRefCount& operator=(const CefRefCount&) = delete;
    // Relaxed order is enough, since adding a reference publishes no data; the decrement does the
    // ordering.
    void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
    // True when the count dropped to 0.
    bool Release() const { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    // Acquire pairs with the release half of other threads' decrements, so a caller that sees 1
    // also sees what those threads wrote before letting go.
    bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }
    bool HasAtLeastOneRef() const { return count_.load(std::memory_order_acquire) >= 1; }

private:
    // Mutable, so that counting works through const pointers too.
    mutable std::atomic<int> count_{0};
};

// Leaves the class in its private section and ends without a semicolon, so it belongs last in the
// class and the user's own semicolon completes the member declaration.
#define IMPLEMENT_REFCOUNTING(ClassName)                                 \
public:                                                                  \
    void AddRef() const override { ref_count_.AddRef(); }                \
    bool Release() const override                                        \
    {                                                                    \
        if (ref_count_.Release()) {                                      \
            delete static_cast<const ClassName*>(this);                  \
            return true;                                                 \
        }                                                                \
        return false;                                                    \
    }                                                                    \
    bool HasOneRef() const override { return ref_count_.HasOneRef(); }   \
    bool HasAtLeastOneRef() const override { return ref_count_.HasAtLeastOneRef(); } \
                                                                         \
private:                                                                 \
    CefRefCount ref_count_

// A counted reference; null by default.
template <class T>
class CefRefPtr {
public:
    CefRefPtr() = default;
    CefRefPtr(std::nullptr_t) {}
    // Takes a reference of its own: a new object goes from 0 to 1 here.
    CefRefPtr(T* p) : ptr_(p) { if (ptr_) ptr_->AddRef(); }
    CefRefPtr(const CefRefPtr& r) : CefRefPtr(r.ptr_) {}
    template <class U>
    CefRefPtr(const CefRefPtr<U>& r) : CefRefPtr(r.get()) {}
    // Takes over r's reference without touching the count, and nulls r so its destructor releases
    // nothing.
    CefRefPtr(CefRefPtr&& r) noexcept : ptr_(r.ptr_) { r.ptr_ = nullptr; }
    ~CefRefPtr() { if (ptr_) ptr_->Release(); }
    // Taking r by value adds the new reference before the old one goes. After the swap r holds the
    // old pointer and releases it on destruction, so self-assignment is harmless.
    CefRefPtr& operator=(CefRefPtr r) noexcept
    {
        std::swap(ptr_, r.ptr_);
        return *this;
    }
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // Adds no reference: the raw pointer is good only while some CefRefPtr still holds the object.
    operator T*() const { return ptr_; }
    bool operator==(const CefRefPtr& o) const { return ptr_ == o.ptr_; }
    bool operator!=(const CefRefPtr& o) const { return ptr_ != o.ptr_; }
    bool operator==(std::nullptr_t) const { return ptr_ == nullptr; }
    bool operator!=(std::nullptr_t) const { return ptr_ != nullptr; }

private:
    T* ptr_ = nullptr;
};

#endif
