// Intrusive strong/weak reference counting.
//
// A shared class derives (usually virtually) from RefBase. Owners hold it
// through sptr, observers through wptr. The counts live in a RefCounter
// record that the object allocates and that can outlive it, so that weak
// holders can still learn whether the object exists.
//
// Every operation takes an object identifier (by convention the address of
// the smart pointer holding the reference); it is for diagnostics only.
#ifndef MIVO_BASE_REFBASE_H
#define MIVO_BASE_REFBASE_H

#include <atomic>
#include <cstdint>
#include <functional>

namespace MIVO {

// Strong count of an object that was never strongly held.
constexpr int32_t INITIAL_STRONG_MARKER = 0x10000000;

// The shared count record. Frees itself when its holder count reaches 0.
// Only RefBase, WeakRefCounter and the smart pointers are expected to call it.
class RefCounter {
public:
    using RefPtrCallback = std::function<void()>;

    // The object lives until its last weak reference instead of its last
    // strong one.
    static constexpr uint32_t FLAG_EXTEND_LIFETIME = 0x00000002;

    RefCounter();
    virtual ~RefCounter();
    RefCounter(const RefCounter&) = delete;
    RefCounter& operator=(const RefCounter&) = delete;

    void IncRefCount();
    // Drops one holder; deletes this record when none is left.
    void DecRefCount();
    int GetRefCount() const;

    // Both return the previous strong count (the marker for a first
    // reference); a negative count is returned unchanged.
    int IncStrongRefCount(const void* objectId);
    int DecStrongRefCount(const void* objectId);
    int GetStrongRefCount() const;

    int IncWeakRefCount(const void* objectId);
    // Returns the previous weak count (1 when it was the last). Dropping the
    // last weak reference may destroy the object and this record: callers
    // must not touch either afterwards.
    int DecWeakRefCount(const void* objectId);
    int GetWeakRefCount() const;

    void SetCallback(const RefPtrCallback& callback);
    void RemoveCallback();
    // True while the object has not been destroyed.
    bool IsRefPtrValid() const;

    void ExtendObjectLifetime();
    bool IsLifeTimeExtended() const;

    void SetAttemptAcquire();
    void ClearAttemptAcquire();
    bool IsAttemptAcquireSet() const;

    // Promotion: takes a strong reference (and its weak one) while the object
    // exists. outCount is set to the marker only for a first reference.
    bool AttemptIncStrongRef(const void* objectId, int& outCount);
    // Like AttemptIncStrongRef, but treats the marker as a plain count.
    bool AttemptIncStrong(const void* objectId);

private:
    friend class RefBase;

    // The strong count is the low half of counts_ (signed) and the weak count
    // the rest: counts_ = weak * 2^32 + strong. Taking or dropping a strong
    // reference together with its weak one is then a single atomic step.
    static constexpr uint64_t STRONG_ONE = 1;
    static constexpr uint64_t WEAK_ONE = uint64_t(1) << 32;
    static int32_t StrongOf(uint64_t counts)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(counts));
    }
    static int32_t WeakOf(uint64_t counts)
    {
        return static_cast<int32_t>((counts - static_cast<uint64_t>(static_cast<int64_t>(StrongOf(counts)))) >> 32);
    }

    // Runs the release callback from a copy: the destructor it triggers
    // empties the stored one.
    void InvokeReleaseCallback();
    // The last weak reference went: destroys the object or this record.
    void LastWeakGone();

    std::atomic<uint64_t> counts_;
    std::atomic<int32_t> holderCount_;
    std::atomic<uint32_t> lifetimeFlags_;
    std::atomic<int32_t> attemptCount_;
    RefPtrCallback releaseCallback_;
};

// One weak-link record per weak pointer made from a raw or strong pointer;
// copies of that weak pointer share it. Deletes itself with its last user.
class WeakRefCounter {
public:
    WeakRefCounter(RefCounter* counter, void* objectPtr);
    virtual ~WeakRefCounter();
    WeakRefCounter(const WeakRefCounter&) = delete;
    WeakRefCounter& operator=(const WeakRefCounter&) = delete;

    // The object pointer, or null once the object has been destroyed.
    void* GetRefPtr();
    void IncWeakRefCount(const void* objectId);
    // May delete this record.
    void DecWeakRefCount(const void* objectId);
    int GetWeakRefCount() const;
    bool AttemptIncStrongRef(const void* objectId);

private:
    std::atomic<int32_t> localWeakCount_;
    RefCounter* counter_;
    std::atomic<void*> objectPtr_;
};

class RefBase {
public:
    RefBase();
    // Counts are never copied: a copy gets a record of its own.
    RefBase(const RefBase& other);
    RefBase& operator=(const RefBase& other);
    RefBase(RefBase&& other) noexcept;
    RefBase& operator=(RefBase&& other) noexcept;
    virtual ~RefBase();

    // Called to destroy the object when counting says so; deletes it by
    // default. A subclass may recycle instead.
    virtual void RefPtrCallback();
    virtual void OnFirstStrongRef(const void* objectId);
    virtual void OnLastStrongRef(const void* objectId);
    virtual void OnLastWeakRef(const void* objectId);
    // Asked before a promotion; false refuses it.
    virtual bool OnAttemptPromoted(const void* objectId);

    void IncStrongRef(const void* objectId);
    void DecStrongRef(const void* objectId);
    void IncWeakRef(const void* objectId);
    void DecWeakRef(const void* objectId);

    // Takes a strong reference that the next IncStrongRef adopts.
    bool AttemptAcquire(const void* objectId);
    bool AttemptIncStrongRef(const void* objectId);
    bool AttemptIncStrong(const void* objectId);

    // Call before the last strong reference goes (normally in the
    // constructor of the subclass).
    void ExtendObjectLifetime();
    bool IsExtendLifeTimeSet() const;
    bool IsAttemptAcquireSet() const;

    // The stored strong count: INITIAL_STRONG_MARKER if never strongly held.
    int GetSptrRefCount() const;
    int GetWptrRefCount() const;
    RefCounter* GetRefCounter() const;

    // A new weak-link record over this object; null without a record.
    WeakRefCounter* CreateWeakRef(void* objectPtr);

private:
    void AttachFreshCounter();
    void DetachCounter();

    RefCounter* counter_ = nullptr;
};

template <typename T>
class wptr;

// Strong pointer. Null is allowed.
template <typename T>
class sptr {
public:
    sptr() = default;
    sptr(T* other) : refs_(other)
    {
        if (refs_ != nullptr) {
            refs_->IncStrongRef(this);
        }
    }
    sptr(const sptr<T>& other) : refs_(other.GetRefPtr())
    {
        if (refs_ != nullptr) {
            refs_->IncStrongRef(this);
        }
    }
    template <typename O>
    sptr(const sptr<O>& other) : refs_(other.GetRefPtr())
    {
        if (refs_ != nullptr) {
            refs_->IncStrongRef(this);
        }
    }
    sptr(sptr<T>&& other) noexcept : refs_(other.refs_)
    {
        other.refs_ = nullptr;
    }
    // Promotion: null unless the object still exists.
    explicit sptr(WeakRefCounter* weakRef)
    {
        if (weakRef != nullptr && weakRef->AttemptIncStrongRef(this)) {
            refs_ = static_cast<T*>(weakRef->GetRefPtr());
        }
    }
    ~sptr()
    {
        if (refs_ != nullptr) {
            refs_->DecStrongRef(this);
        }
    }

    // The new reference is taken before the old one goes, so assigning a
    // pointer to itself keeps the object alive.
    sptr<T>& operator=(T* other)
    {
        if (other != nullptr) {
            other->IncStrongRef(this);
        }
        if (refs_ != nullptr) {
            refs_->DecStrongRef(this);
        }
        refs_ = other;
        return *this;
    }
    sptr<T>& operator=(const sptr<T>& other)
    {
        return *this = other.GetRefPtr();
    }
    template <typename O>
    sptr<T>& operator=(const sptr<O>& other)
    {
        return *this = other.GetRefPtr();
    }
    sptr<T>& operator=(sptr<T>&& other) noexcept
    {
        if (this != &other) {
            T* old = refs_;
            refs_ = other.refs_;
            other.refs_ = nullptr;
            if (old != nullptr) {
                old->DecStrongRef(this);
            }
        }
        return *this;
    }
    sptr<T>& operator=(std::nullptr_t)
    {
        return *this = static_cast<T*>(nullptr);
    }

    T* GetRefPtr() const { return refs_; }
    T* operator->() const { return refs_; }
    T& operator*() const { return *refs_; }
    operator T*() const { return refs_; }
    explicit operator bool() const { return refs_ != nullptr; }

    bool operator==(const T* other) const { return refs_ == other; }
    bool operator!=(const T* other) const { return refs_ != other; }
    bool operator==(std::nullptr_t) const { return refs_ == nullptr; }
    bool operator!=(std::nullptr_t) const { return refs_ != nullptr; }
    template <typename O>
    bool operator==(const sptr<O>& other) const { return refs_ == other.GetRefPtr(); }
    template <typename O>
    bool operator!=(const sptr<O>& other) const { return refs_ != other.GetRefPtr(); }
    template <typename O>
    bool operator<(const sptr<O>& other) const { return refs_ < other.GetRefPtr(); }

private:
    T* refs_ = nullptr;
};

// Weak pointer: observes an object without keeping it alive.
template <typename T>
class wptr {
public:
    wptr() = default;
    wptr(T* other) : refs_(MakeLink(other)) {}
    wptr(const sptr<T>& other) : refs_(MakeLink(other.GetRefPtr())) {}
    wptr(const wptr<T>& other) : refs_(other.refs_)
    {
        if (refs_ != nullptr) {
            refs_->IncWeakRefCount(this);
        }
    }
    ~wptr()
    {
        if (refs_ != nullptr) {
            refs_->DecWeakRefCount(this);
        }
    }

    wptr<T>& operator=(T* other) { return Reset(MakeLink(other)); }
    wptr<T>& operator=(const sptr<T>& other) { return Reset(MakeLink(other.GetRefPtr())); }
    wptr<T>& operator=(const wptr<T>& other)
    {
        if (other.refs_ != nullptr) {
            other.refs_->IncWeakRefCount(this);
        }
        return Reset(other.refs_);
    }

    // A strong pointer to the object, or null when it is gone.
    sptr<T> promote() const { return sptr<T>(refs_); }

    // The object pointer while the object exists, else null. Does not keep
    // it alive: promote() for use.
    T* GetRefPtr() const
    {
        return refs_ != nullptr ? static_cast<T*>(refs_->GetRefPtr()) : nullptr;
    }
    bool operator==(const T* other) const { return GetRefPtr() == other; }
    bool operator!=(const T* other) const { return GetRefPtr() != other; }
    bool operator==(const wptr<T>& other) const { return GetRefPtr() == other.GetRefPtr(); }
    bool operator!=(const wptr<T>& other) const { return GetRefPtr() != other.GetRefPtr(); }

private:
    WeakRefCounter* MakeLink(T* object)
    {
        if (object == nullptr) {
            return nullptr;
        }
        WeakRefCounter* link = object->CreateWeakRef(object);
        if (link != nullptr) {
            link->IncWeakRefCount(this);
        }
        return link;
    }
    // Takes the already counted link and drops the previous one.
    wptr<T>& Reset(WeakRefCounter* link)
    {
        WeakRefCounter* old = refs_;
        refs_ = link;
        if (old != nullptr) {
            old->DecWeakRefCount(this);
        }
        return *this;
    }

    WeakRefCounter* refs_ = nullptr;
};

}  // namespace MIVO

#endif  // MIVO_BASE_REFBASE_H
