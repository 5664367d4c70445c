#include "refbase.h"

#include <new>

#include "utils_log.h"

namespace MIVO {

namespace {

// Decrements are release operations followed by an acquire fence on the last
// reference. ThreadSanitizer does not model fences, so its builds make the
// decrement itself acquire as well.
#if defined(__SANITIZE_THREAD__)
constexpr std::memory_order DECREMENT_ORDER = std::memory_order_acq_rel;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr std::memory_order DECREMENT_ORDER = std::memory_order_acq_rel;
#else
constexpr std::memory_order DECREMENT_ORDER = std::memory_order_release;
#endif
#else
constexpr std::memory_order DECREMENT_ORDER = std::memory_order_release;
#endif

}  // namespace

RefCounter::RefCounter()
    : counts_(static_cast<uint32_t>(INITIAL_STRONG_MARKER)), holderCount_(0), lifetimeFlags_(0), attemptCount_(0)
{
}

RefCounter::~RefCounter() = default;

void RefCounter::IncRefCount()
{
    holderCount_.fetch_add(1, std::memory_order_relaxed);
}

void RefCounter::DecRefCount()
{
    if (holderCount_.load(std::memory_order_relaxed) < 1) {
        return;
    }
    if (holderCount_.fetch_sub(1, DECREMENT_ORDER) == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        delete this;
    }
}

int RefCounter::GetRefCount() const
{
    return holderCount_.load(std::memory_order_relaxed);
}

int RefCounter::IncStrongRefCount(const void*)
{
    int curCount = GetStrongRefCount();
    if (curCount < 0) {
        return curCount;
    }
    curCount = StrongOf(counts_.fetch_add(STRONG_ONE, std::memory_order_relaxed));
    if (curCount == INITIAL_STRONG_MARKER) {
        counts_.fetch_sub(static_cast<uint64_t>(INITIAL_STRONG_MARKER), std::memory_order_release);
    }
    return curCount;
}

int RefCounter::DecStrongRefCount(const void*)
{
    int curCount = GetStrongRefCount();
    if (curCount == INITIAL_STRONG_MARKER) {
        UTILS_LOGF("decStrongRef when there is nerver a strong reference");
        return curCount;
    }
    if (curCount > 0) {
        return StrongOf(counts_.fetch_sub(STRONG_ONE, DECREMENT_ORDER));
    }
    return curCount;
}

int RefCounter::GetStrongRefCount() const
{
    return StrongOf(counts_.load(std::memory_order_relaxed));
}

int RefCounter::IncWeakRefCount(const void*)
{
    return WeakOf(counts_.fetch_add(WEAK_ONE, std::memory_order_relaxed));
}

void RefCounter::LastWeakGone()
{
    std::atomic_thread_fence(std::memory_order_acquire);
    if (IsLifeTimeExtended()) {
        InvokeReleaseCallback();
    } else if (GetStrongRefCount() == INITIAL_STRONG_MARKER) {
        UTILS_LOGW("dec the last weakRef before it had a strong reference, delete refbase to avoid Memory Leak");
        InvokeReleaseCallback();
    } else {
        // The object is already gone.
        DecRefCount();
    }
}

int RefCounter::DecWeakRefCount(const void*)
{
    int curCount = GetWeakRefCount();
    if (curCount < 1) {
        return curCount;
    }
    curCount = WeakOf(counts_.fetch_sub(WEAK_ONE, DECREMENT_ORDER));
    if (curCount != 1) {
        return curCount;
    }
    LastWeakGone();
    // This record may be gone now.
    return 1;
}

int RefCounter::GetWeakRefCount() const
{
    return WeakOf(counts_.load(std::memory_order_relaxed));
}

void RefCounter::SetCallback(const RefPtrCallback& callback)
{
    releaseCallback_ = callback;
}

void RefCounter::RemoveCallback()
{
    releaseCallback_ = nullptr;
}

bool RefCounter::IsRefPtrValid() const
{
    return static_cast<bool>(releaseCallback_);
}

void RefCounter::InvokeReleaseCallback()
{
    if (releaseCallback_) {
        RefPtrCallback callback = releaseCallback_;
        callback();
    }
}

void RefCounter::ExtendObjectLifetime()
{
    lifetimeFlags_.fetch_or(FLAG_EXTEND_LIFETIME, std::memory_order_relaxed);
}

bool RefCounter::IsLifeTimeExtended() const
{
    return (lifetimeFlags_.load(std::memory_order_relaxed) & FLAG_EXTEND_LIFETIME) != 0;
}

void RefCounter::SetAttemptAcquire()
{
    attemptCount_.fetch_add(1, std::memory_order_relaxed);
}

void RefCounter::ClearAttemptAcquire()
{
    attemptCount_.fetch_sub(1, std::memory_order_relaxed);
}

bool RefCounter::IsAttemptAcquireSet() const
{
    return attemptCount_.load(std::memory_order_relaxed) > 0;
}

bool RefCounter::AttemptIncStrongRef(const void* objectId, int& outCount)
{
    // The counts as they are after taking the weak reference.
    uint64_t counts = counts_.fetch_add(WEAK_ONE, std::memory_order_relaxed) + WEAK_ONE;
    int curCount = StrongOf(counts);

    bool taken = false;
    while (curCount > 0 && curCount != INITIAL_STRONG_MARKER) {
        if (counts_.compare_exchange_weak(counts, counts + STRONG_ONE, std::memory_order_relaxed)) {
            taken = true;
            break;
        }
        curCount = StrongOf(counts);
    }
    if (!taken && curCount == INITIAL_STRONG_MARKER && !IsLifeTimeExtended()) {
        while (curCount > 0) {
            if (counts_.compare_exchange_weak(counts, counts + STRONG_ONE, std::memory_order_relaxed)) {
                taken = true;
                break;
            }
            curCount = StrongOf(counts);
        }
    }
    if (!taken && IsLifeTimeExtended()) {
        curCount = StrongOf(counts_.fetch_add(STRONG_ONE, std::memory_order_relaxed));
    }

    if (curCount == INITIAL_STRONG_MARKER) {
        outCount = curCount;
        counts_.fetch_sub(static_cast<uint64_t>(INITIAL_STRONG_MARKER), std::memory_order_release);
        return true;
    }
    if (curCount < 0 || (curCount == 0 && !IsLifeTimeExtended())) {
        // The object is gone: give back the weak reference taken above.
        DecWeakRefCount(objectId);
        return false;
    }
    return true;
}

bool RefCounter::AttemptIncStrong(const void* objectId)
{
    uint64_t counts = counts_.fetch_add(WEAK_ONE, std::memory_order_relaxed) + WEAK_ONE;
    while (StrongOf(counts) > 0) {
        if (counts_.compare_exchange_weak(counts, counts + STRONG_ONE, std::memory_order_relaxed)) {
            return true;
        }
    }
    DecWeakRefCount(objectId);
    return false;
}

WeakRefCounter::WeakRefCounter(RefCounter* counter, void* objectPtr)
    : localWeakCount_(0), counter_(counter), objectPtr_(objectPtr)
{
    if (counter_ != nullptr) {
        counter_->IncRefCount();
    }
}

WeakRefCounter::~WeakRefCounter()
{
    if (counter_ != nullptr) {
        counter_->DecRefCount();
    }
}

int WeakRefCounter::GetWeakRefCount() const
{
    return localWeakCount_.load(std::memory_order_relaxed);
}

void* WeakRefCounter::GetRefPtr()
{
    void* object = objectPtr_.load(std::memory_order_relaxed);
    if (object != nullptr && !counter_->IsRefPtrValid()) {
        objectPtr_.store(nullptr, std::memory_order_relaxed);
        return nullptr;
    }
    return object;
}

void WeakRefCounter::IncWeakRefCount(const void* objectId)
{
    if (localWeakCount_.fetch_add(1, std::memory_order_relaxed) == 0) {
        counter_->IncWeakRefCount(objectId);
    }
}

void WeakRefCounter::DecWeakRefCount(const void* objectId)
{
    if (localWeakCount_.fetch_sub(1, DECREMENT_ORDER) == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        counter_->DecWeakRefCount(objectId);
        delete this;
    }
}

bool WeakRefCounter::AttemptIncStrongRef(const void* objectId)
{
    int unused = 0;
    return counter_->AttemptIncStrongRef(objectId, unused);
}

RefBase::RefBase()
{
    counter_ = new RefCounter();
    counter_->IncRefCount();
    counter_->SetCallback([this]() { RefPtrCallback(); });
}

void RefBase::AttachFreshCounter()
{
    counter_ = new (std::nothrow) RefCounter();
    if (counter_ != nullptr) {
        counter_->IncRefCount();
        counter_->SetCallback([this]() { RefPtrCallback(); });
    }
}

void RefBase::DetachCounter()
{
    if (counter_ != nullptr) {
        // The old record must no longer destroy this object.
        counter_->RemoveCallback();
        counter_->DecRefCount();
        counter_ = nullptr;
    }
}

RefBase::RefBase(const RefBase&)
{
    AttachFreshCounter();
}

RefBase& RefBase::operator=(const RefBase&)
{
    DetachCounter();
    AttachFreshCounter();
    return *this;
}

RefBase::RefBase(RefBase&& other) noexcept : counter_(other.counter_)
{
    other.counter_ = nullptr;
    if (counter_ != nullptr) {
        // The record destroys whoever holds it now, not the moved-from object.
        counter_->SetCallback([this]() { RefPtrCallback(); });
    }
}

RefBase& RefBase::operator=(RefBase&& other) noexcept
{
    if (counter_ == other.counter_) {
        return *this;
    }
    DetachCounter();
    counter_ = other.counter_;
    other.counter_ = nullptr;
    if (counter_ != nullptr) {
        counter_->SetCallback([this]() { RefPtrCallback(); });
    }
    return *this;
}

RefBase::~RefBase()
{
    if (counter_ == nullptr) {
        return;
    }
    counter_->RemoveCallback();
    if ((counter_->IsLifeTimeExtended() && counter_->GetWeakRefCount() == 0) ||
        counter_->GetStrongRefCount() == INITIAL_STRONG_MARKER) {
        counter_->DecRefCount();
    }
    counter_ = nullptr;
}

void RefBase::RefPtrCallback()
{
    delete this;
}

void RefBase::OnFirstStrongRef(const void*) {}

void RefBase::OnLastStrongRef(const void*) {}

void RefBase::OnLastWeakRef(const void*) {}

bool RefBase::OnAttemptPromoted(const void*)
{
    return true;
}

void RefBase::IncStrongRef(const void* objectId)
{
    RefCounter* const refs = counter_;
    if (refs == nullptr) {
        return;
    }
    // The weak reference and the strong one in one step.
    const int curCount = RefCounter::StrongOf(
        refs->counts_.fetch_add(RefCounter::WEAK_ONE + RefCounter::STRONG_ONE, std::memory_order_relaxed));
    if (curCount == INITIAL_STRONG_MARKER) {
        refs->counts_.fetch_sub(static_cast<uint64_t>(INITIAL_STRONG_MARKER), std::memory_order_release);
    } else if (curCount < 0) {
        // A negative strong count is left as it was.
        refs->counts_.fetch_sub(RefCounter::STRONG_ONE, std::memory_order_relaxed);
    }
    if (curCount == 0 && !refs->IsLifeTimeExtended()) {
        UTILS_LOGF("%{public}p still incStrongRef after last strong ref", this);
    }
    if (curCount == INITIAL_STRONG_MARKER) {
        OnFirstStrongRef(objectId);
    }
    if (refs->IsAttemptAcquireSet()) {
        // Adopt the reference an earlier AttemptAcquire took.
        refs->ClearAttemptAcquire();
        refs->DecStrongRefCount(objectId);
        refs->DecWeakRefCount(objectId);
    }
}

void RefBase::DecStrongRef(const void* objectId)
{
    // The record outlives the object; keep it for the weak decrement.
    RefCounter* const refs = counter_;
    if (refs == nullptr) {
        return;
    }
    // While other strong references remain, the strong reference and its
    // weak one go in one step.
    uint64_t counts = refs->counts_.load(std::memory_order_relaxed);
    while (RefCounter::StrongOf(counts) > 1 && RefCounter::StrongOf(counts) != INITIAL_STRONG_MARKER) {
        if (refs->counts_.compare_exchange_weak(counts, counts - (RefCounter::WEAK_ONE + RefCounter::STRONG_ONE),
                                                DECREMENT_ORDER, std::memory_order_relaxed)) {
            const int previousWeak = RefCounter::WeakOf(counts);
            if (previousWeak == 1) {
                refs->LastWeakGone();
            } else if (previousWeak < 1) {
                refs->counts_.fetch_add(RefCounter::WEAK_ONE, std::memory_order_relaxed);
            }
            return;
        }
    }
    // The last one: its weak reference is dropped only after the object is
    // gone, so a concurrent failed promotion cannot free the record while
    // the destructor still uses it. A decrement without a strong reference
    // to drop is undone for the strong count only.
    const int previousStrong = RefCounter::StrongOf(refs->counts_.fetch_sub(RefCounter::STRONG_ONE, DECREMENT_ORDER));
    if (previousStrong == INITIAL_STRONG_MARKER) {
        refs->counts_.fetch_add(RefCounter::STRONG_ONE, std::memory_order_relaxed);
        UTILS_LOGF("decStrongRef when there is nerver a strong reference");
    } else if (previousStrong <= 0) {
        refs->counts_.fetch_add(RefCounter::STRONG_ONE, std::memory_order_relaxed);
        UTILS_LOGF("%{public}p call decStrongRef too many times", this);
    } else if (previousStrong == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        OnLastStrongRef(objectId);
        if (!refs->IsLifeTimeExtended()) {
            refs->InvokeReleaseCallback();
        }
    }
    refs->DecWeakRefCount(objectId);
}

void RefBase::IncWeakRef(const void* objectId)
{
    if (counter_ != nullptr) {
        counter_->IncWeakRefCount(objectId);
    }
}

void RefBase::DecWeakRef(const void* objectId)
{
    if (counter_ != nullptr) {
        counter_->DecWeakRefCount(objectId);
    }
}

bool RefBase::AttemptAcquire(const void* objectId)
{
    if (counter_ == nullptr) {
        return false;
    }
    int count = 0;
    if (counter_->AttemptIncStrongRef(objectId, count)) {
        counter_->SetAttemptAcquire();
        if (count == INITIAL_STRONG_MARKER) {
            OnFirstStrongRef(objectId);
        }
        return true;
    }
    return false;
}

bool RefBase::AttemptIncStrongRef(const void* objectId)
{
    if (counter_ == nullptr || !OnAttemptPromoted(objectId)) {
        return false;
    }
    int count = 0;
    const bool result = counter_->AttemptIncStrongRef(objectId, count);
    if (count == INITIAL_STRONG_MARKER) {
        OnFirstStrongRef(objectId);
    }
    return result;
}

bool RefBase::AttemptIncStrong(const void* objectId)
{
    if (counter_ == nullptr) {
        return false;
    }
    if (counter_->AttemptIncStrong(objectId)) {
        counter_->SetAttemptAcquire();
        return true;
    }
    return false;
}

void RefBase::ExtendObjectLifetime()
{
    if (counter_ != nullptr) {
        counter_->ExtendObjectLifetime();
    }
}

bool RefBase::IsExtendLifeTimeSet() const
{
    return counter_ != nullptr && counter_->IsLifeTimeExtended();
}

bool RefBase::IsAttemptAcquireSet() const
{
    return counter_ != nullptr && counter_->IsAttemptAcquireSet();
}

int RefBase::GetSptrRefCount() const
{
    return counter_ != nullptr ? counter_->GetStrongRefCount() : 0;
}

int RefBase::GetWptrRefCount() const
{
    return counter_ != nullptr ? counter_->GetWeakRefCount() : 0;
}

RefCounter* RefBase::GetRefCounter() const
{
    return counter_;
}

WeakRefCounter* RefBase::CreateWeakRef(void* objectPtr)
{
    if (counter_ == nullptr) {
        return nullptr;
    }
    return new WeakRefCounter(counter_, objectPtr);
}

}  // namespace MIVO
