// Pool of fixed-size records: one 128 KiB block carved into slots, with
// individual allocations beyond it. A pool never refuses.
#ifndef QRUN_UTIL_SIMPLE_ALLOCATOR_H
#define QRUN_UTIL_SIMPLE_ALLOCATOR_H

#include <unistd.h>

#include <cstddef>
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
        for (ExtraLink* link = extras_.next; link != &extras_; link = link->next) {
            out.push_back(static_cast<T*>(RecordOf(link)));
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
        for (int i = 0; i < 1000 && (primaryCache_.size() != Count() || HasExtras()); ++i) {
            guard.unlock();
            usleep(1000);
            guard.lock();
        }
        if (base_ != nullptr && (primaryCache_.size() != Count() || HasExtras())) {
            QRUN_LOGE("clear allocator failed\n");
        }
        while (HasExtras()) {
            ExtraLink* link = extras_.next;
            Unlink(link);
            DeleteExtra(link);
        }
        std::free(base_);
        base_ = nullptr;
    }

    static constexpr size_t Count() { return BLOCK_BYTES / sizeof(T); }

    // Records beyond the block carry a link in front of them, so that
    // keeping track of them takes no lookup and no allocation of its own.
    struct ExtraLink {
        ExtraLink* prev;
        ExtraLink* next;
    };
    static constexpr size_t EXTRA_ALIGN = alignof(T) > alignof(std::max_align_t) ? alignof(T) : alignof(std::max_align_t);
    static constexpr size_t EXTRA_HEADER = (sizeof(ExtraLink) + EXTRA_ALIGN - 1) / EXTRA_ALIGN * EXTRA_ALIGN;

    static void* RecordOf(ExtraLink* link) { return reinterpret_cast<char*>(link) + EXTRA_HEADER; }
    static ExtraLink* LinkOf(void* record) { return reinterpret_cast<ExtraLink*>(static_cast<char*>(record) - EXTRA_HEADER); }
    static ExtraLink* NewExtra()
    {
        return static_cast<ExtraLink*>(::operator new(EXTRA_HEADER + sizeof(T), std::align_val_t(EXTRA_ALIGN)));
    }
    static void DeleteExtra(ExtraLink* link) { ::operator delete(link, std::align_val_t(EXTRA_ALIGN)); }

    bool HasExtras() const { return extras_.next != &extras_; }
    void Link(ExtraLink* link)
    {
        link->prev = &extras_;
        link->next = extras_.next;
        extras_.next->prev = link;
        extras_.next = link;
    }
    static void Unlink(ExtraLink* link)
    {
        link->prev->next = link->next;
        link->next->prev = link->prev;
    }

    void* Alloc()
    {
        std::unique_lock<fast_mutex> guard(lock_);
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
        guard.unlock();
        ExtraLink* link = NewExtra();
        guard.lock();
        Link(link);
        return RecordOf(link);
    }

    void Free(void* p)
    {
        std::unique_lock<fast_mutex> guard(lock_);
        if (InBlock(p)) {
            primaryCache_.push_back(static_cast<char*>(p));
            return;
        }
        ExtraLink* link = LinkOf(p);
        Unlink(link);
        guard.unlock();
        DeleteExtra(link);
    }

    fast_mutex lock_;
    std::vector<char*> primaryCache_;
    ExtraLink extras_{&extras_, &extras_};
    char* base_ = nullptr;
};

}  // namespace qrun

#endif
