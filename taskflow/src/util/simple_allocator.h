// Pool of fixed-size records: one 128 KiB block carved into slots, with
// individual allocations beyond it. A pool never refuses.
#ifndef QRUN_UTIL_SIMPLE_ALLOCATOR_H
#define QRUN_UTIL_SIMPLE_ALLOCATOR_H

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "util/fast_mutex.h"
#include "util/qrun_log.h"

namespace qrun {

template <typename T>
class SimpleAllocator {
public:
    static constexpr size_t BLOCK_BYTES = 131072;

    static SimpleAllocator& Instance()
    {
        static SimpleAllocator allocator;
        return allocator;
    }

    // Raw storage for one T; the caller constructs it.
    static void* AllocMem() { return Instance().Alloc(); }
    // Destroys the record and returns its storage.
    static void FreeMem(T* record)
    {
        record->~T();
        Instance().Free(record);
    }
    // Returns storage whose record was already destroyed (or never built).
    static void FreeStorage(void* storage) { Instance().Free(storage); }

    // Records allocated now: unfreed block slots in slot order, then the
    // separate allocations.
    std::vector<T*> getUnfreed()
    {
        std::lock_guard<fast_mutex> guard(lock_);
        std::vector<T*> out;
        if (base_ == nullptr) {
            return out;
        }
        std::unordered_set<char*> freeSet(primaryCache_.begin(), primaryCache_.end());
        for (size_t i = 0; i < Count(); ++i) {
            char* slot = base_ + i * sizeof(T);
            if (freeSet.count(slot) == 0) {
                out.push_back(reinterpret_cast<T*>(slot));
            }
        }
        for (void* extra : secondaryCache_) {
            out.push_back(static_cast<T*>(extra));
        }
        return out;
    }

    size_t BlockSlots() const { return Count(); }
    bool InBlock(const void* p) const
    {
        const char* c = static_cast<const char*>(p);
        return base_ != nullptr && c >= base_ && c < base_ + Count() * sizeof(T);
    }

    SimpleAllocator(const SimpleAllocator&) = delete;
    SimpleAllocator& operator=(const SimpleAllocator&) = delete;

private:
    SimpleAllocator() = default;

    ~SimpleAllocator()
    {
        std::unique_lock<fast_mutex> guard(lock_);
        for (int i = 0; i < 1000 && (primaryCache_.size() != Count() || !secondaryCache_.empty()); ++i) {
            guard.unlock();
            usleep(1000);
            guard.lock();
        }
        if (base_ != nullptr && (primaryCache_.size() != Count() || !secondaryCache_.empty())) {
            QRUN_LOGE("clear allocator failed\n");
        }
        for (void* extra : secondaryCache_) {
            ::operator delete(extra);
        }
        secondaryCache_.clear();
        std::free(base_);
        base_ = nullptr;
    }

    static constexpr size_t Count() { return BLOCK_BYTES / sizeof(T); }

    void* Alloc()
    {
        std::lock_guard<fast_mutex> guard(lock_);
        if (base_ == nullptr) {
            base_ = static_cast<char*>(std::aligned_alloc(alignof(T) < 64 ? 64 : alignof(T), BLOCK_BYTES));
            if (base_ == nullptr) {
                throw std::bad_alloc();
            }
            primaryCache_.reserve(Count());
            for (size_t i = Count(); i > 0; --i) {
                primaryCache_.push_back(base_ + (i - 1) * sizeof(T));
            }
        }
        if (!primaryCache_.empty()) {
            void* slot = primaryCache_.back();
            primaryCache_.pop_back();
            return slot;
        }
        void* extra = ::operator new(sizeof(T));
        secondaryCache_.insert(extra);
        return extra;
    }

    void Free(void* p)
    {
        std::lock_guard<fast_mutex> guard(lock_);
        if (InBlock(p)) {
            primaryCache_.push_back(static_cast<char*>(p));
            return;
        }
        if (secondaryCache_.erase(p) != 0) {
            ::operator delete(p);
        }
    }

    fast_mutex lock_;
    std::vector<char*> primaryCache_;
    std::unordered_set<void*> secondaryCache_;
    char* base_ = nullptr;
};

}  // namespace qrun

#endif
