// Pool of fixed-size records: one 128 KiB block carved into slots, with
// individual allocations beyond it. A pool never refuses.
//
// Records beyond the block are kept for reuse once freed (up to
// SPARE_RECORDS of them, until the pool ends) on lock-free stacks, so that
// freeing and taking them again passes no lock: the set's lock is taken
// only when a new one is allocated and for records beyond that number.
//
// In front of both, each thread has a cache of freed records of its own
// (threads beyond CACHE_SLOTS alive at once take the shared path), and
// caches trade records in batches through a depot: a record is nearly
// always made on one thread and freed on another, and taking it through the
// block's or a spare stack's head made every allocation and every free meet
// the other threads on a shared line. A cached record counts as free: it is
// neither listed nor waited for.
#ifndef QRUN_UTIL_SIMPLE_ALLOCATOR_H
#define QRUN_UTIL_SIMPLE_ALLOCATOR_H

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "util/fast_mutex.h"
#include "util/prefetch.h"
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
    // separate allocations. Exact while no other thread allocates or frees.
    std::vector<T*> getUnfreed()
    {
        std::lock_guard<fast_mutex> guard(lock_);
        std::vector<T*> out;
        char* base = base_.load(std::memory_order_acquire);
        if (base == nullptr) {
            return out;
        }
        std::vector<bool> isFree(Count(), false);
        ForEachFreeSlot([&isFree](uint32_t slot) { isFree[slot] = true; });
        ForEachCached([this, base, &isFree](void* record) {
            if (InBlock(record)) {
                isFree[static_cast<size_t>(static_cast<char*>(record) - base) / sizeof(T)] = true;
            }
        });
        for (size_t i = 0; i < Count(); ++i) {
            if (!isFree[i]) {
                out.push_back(reinterpret_cast<T*>(base + i * sizeof(T)));
            }
        }
        for (ExtraLink* link = extras_.next; link != &extras_; link = link->next) {
            if (link->inUse.load(std::memory_order_relaxed)) {
                out.push_back(static_cast<T*>(RecordOf(link)));
            }
        }
        return out;
    }

    size_t BlockSlots() const { return Count(); }
    bool InBlock(const void* p) const
    {
        const char* c = static_cast<const char*>(p);
        const char* base = base_.load(std::memory_order_acquire);
        return base != nullptr && c >= base && c < base + Count() * sizeof(T);
    }

    SimpleAllocator(const SimpleAllocator&) = delete;
    SimpleAllocator& operator=(const SimpleAllocator&) = delete;

private:
    SimpleAllocator() = default;

    ~SimpleAllocator()
    {
        std::unique_lock<fast_mutex> guard(lock_);
        auto busy = [this] {
            size_t cachedSlots = 0;
            int64_t extrasInUse = extrasInUse_.load(std::memory_order_acquire);
            extrasInUse += ForEachCached([this, &cachedSlots](void* record) { cachedSlots += InBlock(record) ? 1 : 0; });
            return (base_.load(std::memory_order_acquire) != nullptr && FreeSlots() + cachedSlots != Count()) ||
                   extrasInUse != 0;
        };
        for (int i = 0; i < 1000 && busy(); ++i) {
            guard.unlock();
            usleep(1000);
            guard.lock();
        }
        char* base = base_.load(std::memory_order_acquire);
        if (base != nullptr && busy()) {
            QRUN_LOGE("clear allocator failed\n");
        }
        while (HasExtras()) {
            ExtraLink* link = extras_.next;
            Unlink(link);
            DeleteExtra(link);
        }
        std::free(base);
        base_.store(nullptr, std::memory_order_release);
        delete[] next_;
        next_ = nullptr;
        delete[] spares_;
        spares_ = nullptr;
    }

    static constexpr size_t Count() { return BLOCK_BYTES / sizeof(T); }

    // Records beyond the block carry a link in front of them, so that
    // keeping track of them takes no lookup and no allocation of its own.
    // A kept record (index != 0) stays linked in the set until the pool
    // ends and is on a spare stack while not in use; the others are
    // linked while in use only.
    struct ExtraLink {
        ExtraLink* prev;
        ExtraLink* next;
        std::atomic<uint32_t> nextSpare{0};  // index of the spare below, 0 ends
        uint32_t index = 0;                  // place in spares_ plus one, 0 if not kept
        std::atomic<bool> inUse{false};
    };
    static constexpr size_t EXTRA_ALIGN = alignof(T) > alignof(std::max_align_t) ? alignof(T) : alignof(std::max_align_t);
    static constexpr size_t EXTRA_HEADER = (sizeof(ExtraLink) + EXTRA_ALIGN - 1) / EXTRA_ALIGN * EXTRA_ALIGN;

    static void* RecordOf(ExtraLink* link) { return reinterpret_cast<char*>(link) + EXTRA_HEADER; }
    static ExtraLink* LinkOf(void* record) { return reinterpret_cast<ExtraLink*>(static_cast<char*>(record) - EXTRA_HEADER); }
    static ExtraLink* NewExtra()
    {
        void* raw = ::operator new(EXTRA_HEADER + sizeof(T), std::align_val_t(EXTRA_ALIGN));
        auto* link = new (raw) ExtraLink{nullptr, nullptr};
        link->inUse.store(true, std::memory_order_relaxed);
        return link;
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

    // The free block slots form a stack threaded through next_ (slot + 1,
    // 0 ends it), so taking and returning a slot is one exchange on head_;
    // the head's upper half counts changes, so that a slot taken and
    // returned meanwhile cannot be mistaken for an unchanged stack.
    static constexpr uint64_t SLOT_MASK = 0xFFFFFFFFULL;
    static constexpr uint64_t CHANGE = 1ULL << 32;

    void CreateBlock()
    {
        std::lock_guard<fast_mutex> guard(lock_);
        if (base_.load(std::memory_order_relaxed) != nullptr) {
            return;
        }
        char* base = static_cast<char*>(std::aligned_alloc(alignof(T) < 64 ? 64 : alignof(T), BLOCK_BYTES));
        if (base == nullptr) {
            throw std::bad_alloc();
        }
        next_ = new std::atomic<uint32_t>[Count()];
        for (size_t i = 0; i < Count(); ++i) {
            next_[i].store(static_cast<uint32_t>(i + 1 < Count() ? i + 2 : 0), std::memory_order_relaxed);
        }
        head_.store(Count() != 0 ? 1 : 0, std::memory_order_relaxed);
        base_.store(base, std::memory_order_release);
    }

    // A free slot's index, or -1 when every slot is taken.
    int64_t PopSlot()
    {
        uint64_t head = head_.load(std::memory_order_acquire);
        for (;;) {
            uint64_t top = head & SLOT_MASK;
            if (top == 0) {
                return -1;
            }
            uint64_t next = next_[top - 1].load(std::memory_order_relaxed);
            if (head_.compare_exchange_weak(head, ((head & ~SLOT_MASK) + CHANGE) | next, std::memory_order_acq_rel,
                                            std::memory_order_acquire)) {
                return static_cast<int64_t>(top - 1);
            }
        }
    }

    void PushSlot(uint32_t slot)
    {
        uint64_t head = head_.load(std::memory_order_relaxed);
        for (;;) {
            next_[slot].store(static_cast<uint32_t>(head & SLOT_MASK), std::memory_order_relaxed);
            if (head_.compare_exchange_weak(head, ((head & ~SLOT_MASK) + CHANGE) | (slot + 1),
                                            std::memory_order_release, std::memory_order_relaxed)) {
                return;
            }
        }
    }

    // Walks the free stack; bounded, as other threads may change it meanwhile.
    template <typename F>
    void ForEachFreeSlot(F&& visit) const
    {
        if (next_ == nullptr) {
            return;
        }
        uint64_t top = head_.load(std::memory_order_acquire) & SLOT_MASK;
        for (size_t seen = 0; top != 0 && seen < Count(); ++seen) {
            visit(static_cast<uint32_t>(top - 1));
            top = next_[top - 1].load(std::memory_order_relaxed);
        }
    }

    // Spare records: stacks like the block's, of indexes into spares_ (one
    // plus the place, 0 ends it) with a change count in each head's upper
    // half. A popper may read the link of a record another thread took
    // meanwhile: kept records are never deleted while the pool lives, and
    // the change count then fails its exchange. A thread pushes to a stack
    // of its own choice and pops from it first, then from the others, so
    // that many submitters and freeing workers do not all meet on one head.
    static unsigned ThreadSpareStack()
    {
        static std::atomic<unsigned> next{0};
        thread_local unsigned mine = next.fetch_add(1, std::memory_order_relaxed) % SPARE_STACKS;
        return mine;
    }

    ExtraLink* PopSpareFrom(std::atomic<uint64_t>& top)
    {
        uint64_t head = top.load(std::memory_order_acquire);
        for (;;) {
            uint64_t index = head & SLOT_MASK;
            if (index == 0) {
                return nullptr;
            }
            ExtraLink* link = spares_[index - 1].load(std::memory_order_relaxed);
            uint64_t next = link->nextSpare.load(std::memory_order_relaxed);
            if (top.compare_exchange_weak(head, ((head & ~SLOT_MASK) + CHANGE) | next, std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
                return link;
            }
        }
    }

    ExtraLink* PopSpare()
    {
        unsigned first = ThreadSpareStack();
        for (unsigned i = 0; i < SPARE_STACKS; ++i) {
            if (ExtraLink* link = PopSpareFrom(spareStacks_[(first + i) % SPARE_STACKS].head)) {
                return link;
            }
        }
        return nullptr;
    }

    void PushSpare(ExtraLink* link)
    {
        std::atomic<uint64_t>& top = spareStacks_[ThreadSpareStack()].head;
        uint64_t head = top.load(std::memory_order_relaxed);
        for (;;) {
            link->nextSpare.store(static_cast<uint32_t>(head & SLOT_MASK), std::memory_order_relaxed);
            if (top.compare_exchange_weak(head, ((head & ~SLOT_MASK) + CHANGE) | link->index, std::memory_order_release,
                                          std::memory_order_relaxed)) {
                return;
            }
        }
    }

    // A new record beyond the block, in the set; kept for reuse while
    // there is room among the spares.
    ExtraLink* NewLinkedExtra()
    {
        ExtraLink* link = NewExtra();
        std::lock_guard<fast_mutex> guard(lock_);
        if (kept_ < SPARE_RECORDS) {
            if (spares_ == nullptr) {
                spares_ = new std::atomic<ExtraLink*>[SPARE_RECORDS];
            }
            spares_[kept_].store(link, std::memory_order_relaxed);
            link->index = ++kept_;
        }
        Link(link);
        return link;
    }

    // The per-thread caches. A thread claims one on its first use and owns
    // it until it ends, and is its only writer: taking and returning a
    // record are plain loads and stores, no locked instruction. A cache is
    // refilled from or spilled to the depot BATCH records at a time, under
    // the depot's lock.
    //
    // The pool's listing and its end read every cache while its owner may
    // change it, through a sequence count (odd during a change):
    // - the owner stores seq + 1, then count, records and extrasTaken with
    //   release, then seq + 2 with release;
    // - the reader loads seq, the fields and seq again, all with acquire,
    //   and keeps the copy only when both are the same even value. Had it
    //   read any store of a later change, that store's release would
    //   order the change's seq + 1 before its second load, which would not
    //   see the first value; had it read a finished change's seq + 2, all
    //   of that change's stores are visible to it.
    // Release stores and acquire loads are plain moves on x86 (no fence).
    // So a copy is the cache as it stood between two of its owner's
    // changes: a record moved within a cache while it is read (a spill
    // shifts the ones left) is neither missed nor seen twice, and one
    // taken is not seen as cached. A record is in one place at a time (a
    // cache, the depot, a free stack, or in use) and moves between a cache
    // and the depot within one change; the listing marks slots, so a
    // record seen in two places while others run is listed once. An ended
    // thread's cache keeps its records, counted as free, for the next
    // thread that claims it: the release of `owned` at the thread's end and
    // the claimer's acquire hand its contents over.
    static constexpr unsigned CACHE_SLOTS = 64;
    static constexpr unsigned CACHE_RECORDS = 64;
    static constexpr unsigned BATCH = 32;
    struct alignas(64) ThreadCache {
        std::atomic<bool> owned{false};
        std::atomic<uint32_t> seq{0};
        std::atomic<uint32_t> count{0};
        // Records beyond the block handed out through this cache minus those
        // given back through it: its share of the pool's in-use count.
        std::atomic<int64_t> extrasTaken{0};
        std::atomic<void*> records[CACHE_RECORDS];
    };

    // The calling thread's cache in this pool: null before its first use,
    // NoCache() when none was free or the thread is ending.
    static ThreadCache*& ThreadCacheRef()
    {
        static thread_local ThreadCache* mine = nullptr;
        return mine;
    }
    ThreadCache* NoCache() { return caches_ + CACHE_SLOTS; }

    static pthread_key_t ReleaseKey()
    {
        static pthread_key_t key = [] {
            pthread_key_t made;
            if (pthread_key_create(&made, ReleaseCache) != 0) {
                std::abort();
            }
            return made;
        }();
        return key;
    }

    // Runs after the thread's C++ thread-local destructors, which may still
    // free records: from then on the thread takes the shared path.
    static void ReleaseCache(void* cache)
    {
        ThreadCacheRef() = Instance().NoCache();
        static_cast<ThreadCache*>(cache)->owned.store(false, std::memory_order_release);
    }

    __attribute__((noinline)) ThreadCache* ClaimCache()
    {
        ThreadCache*& mine = ThreadCacheRef();
        mine = NoCache();
        for (ThreadCache& cache : caches_) {
            if (!cache.owned.load(std::memory_order_relaxed) &&
                !cache.owned.exchange(true, std::memory_order_acquire)) {
                if (pthread_setspecific(ReleaseKey(), &cache) != 0) {
                    cache.owned.store(false, std::memory_order_release);
                    return mine;
                }
                mine = &cache;
                return mine;
            }
        }
        return mine;
    }

    ThreadCache* OwnCache()
    {
        ThreadCache* cache = ThreadCacheRef();
        if (__builtin_expect(cache == nullptr, 0)) {
            cache = ClaimCache();
        }
        return cache != NoCache() ? cache : nullptr;
    }

    static void BeginChange(ThreadCache& cache)
    {
        cache.seq.store(cache.seq.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    static void EndChange(ThreadCache& cache)
    {
        cache.seq.store(cache.seq.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    struct CacheCopy {
        uint32_t count;
        int64_t extrasTaken;
        void* records[CACHE_RECORDS];
    };
    static void ReadCache(const ThreadCache& cache, CacheCopy& copy)
    {
        for (;;) {
            uint32_t before = cache.seq.load(std::memory_order_acquire);
            if ((before & 1) == 0) {
                copy.count = cache.count.load(std::memory_order_acquire);
                copy.extrasTaken = cache.extrasTaken.load(std::memory_order_acquire);
                for (uint32_t i = 0; i < copy.count; ++i) {
                    copy.records[i] = cache.records[i].load(std::memory_order_acquire);
                }
                if (cache.seq.load(std::memory_order_acquire) == before) {
                    return;
                }
            }
            sched_yield();
        }
    }

    // Visits every cached record and every record in the depot; returns the
    // caches' share of the records beyond the block in use.
    template <typename F>
    int64_t ForEachCached(F&& visit)
    {
        int64_t extrasTaken = 0;
        CacheCopy copy;
        for (const ThreadCache& cache : caches_) {
            ReadCache(cache, copy);
            extrasTaken += copy.extrasTaken;
            for (uint32_t i = 0; i < copy.count; ++i) {
                visit(copy.records[i]);
            }
        }
        std::lock_guard<fast_mutex> guard(depotLock_);
        for (void* record : depot_) {
            visit(record);
        }
        return extrasTaken;
    }

    // A record from the calling thread's cache (refilled from the depot
    // when empty), or null.
    void* TakeCached()
    {
        ThreadCache* cache = OwnCache();
        if (cache == nullptr) {
            return nullptr;
        }
        uint32_t count = cache->count.load(std::memory_order_relaxed);
        BeginChange(*cache);
        if (count == 0) {
            std::lock_guard<fast_mutex> guard(depotLock_);
            size_t taken = depot_.size() < BATCH ? depot_.size() : BATCH;
            size_t from = depot_.size() - taken;
            for (size_t i = 0; i < taken; ++i) {
                cache->records[i].store(depot_[from + i], std::memory_order_release);
            }
            depot_.resize(from);
            count = static_cast<uint32_t>(taken);
        }
        void* record = nullptr;
        if (count != 0) {
            record = cache->records[--count].load(std::memory_order_relaxed);
            if (!InBlock(record)) {
                LinkOf(record)->inUse.store(true, std::memory_order_relaxed);
                cache->extrasTaken.store(cache->extrasTaken.load(std::memory_order_relaxed) + 1,
                                         std::memory_order_release);
            }
        }
        cache->count.store(count, std::memory_order_release);
        EndChange(*cache);
        if (count != 0) {
            // The lines of the record handed out next were last written by
            // the thread that freed it, nearly always another core:
            // building it stalled the taker on each of them, and every
            // store and locked instruction after it waited for those.
            // Fetched now, they arrive while the caller builds and submits
            // the record it just took.
            PrefetchForWrite(cache->records[count - 1].load(std::memory_order_relaxed), sizeof(T));
        }
        return record;
    }

    // Keeps a freed record in the calling thread's cache, the oldest BATCH
    // going to the depot when it is full; false when the thread has no
    // cache or the record is not one the pool keeps.
    bool ReturnCached(void* record)
    {
        bool inBlock = InBlock(record);
        if (!inBlock && LinkOf(record)->index == 0) {
            return false;
        }
        ThreadCache* cache = OwnCache();
        if (cache == nullptr) {
            return false;
        }
        uint32_t count = cache->count.load(std::memory_order_relaxed);
        BeginChange(*cache);
        if (count == CACHE_RECORDS) {
            {
                std::lock_guard<fast_mutex> guard(depotLock_);
                for (uint32_t i = 0; i < BATCH; ++i) {
                    depot_.push_back(cache->records[i].load(std::memory_order_relaxed));
                }
            }
            for (uint32_t i = BATCH; i < CACHE_RECORDS; ++i) {
                cache->records[i - BATCH].store(cache->records[i].load(std::memory_order_relaxed),
                                                std::memory_order_release);
            }
            count -= BATCH;
        }
        if (!inBlock) {
            // The record's last write by the freeing thread.
            LinkOf(record)->inUse.store(false, std::memory_order_release);
            cache->extrasTaken.store(cache->extrasTaken.load(std::memory_order_relaxed) - 1,
                                     std::memory_order_release);
        }
        cache->records[count].store(record, std::memory_order_release);
        cache->count.store(count + 1, std::memory_order_release);
        EndChange(*cache);
        return true;
    }

    size_t FreeSlots() const
    {
        size_t count = 0;
        ForEachFreeSlot([&count](uint32_t) { ++count; });
        return count;
    }

    void* Alloc()
    {
        char* base = base_.load(std::memory_order_acquire);
        if (base == nullptr) {
            CreateBlock();
            base = base_.load(std::memory_order_acquire);
        }
        if (void* cached = TakeCached()) {
            return cached;
        }
        int64_t slot = PopSlot();
        if (slot >= 0) {
            return base + static_cast<size_t>(slot) * sizeof(T);
        }
        extrasInUse_.fetch_add(1, std::memory_order_relaxed);
        ExtraLink* link = PopSpare();
        if (link != nullptr) {
            link->inUse.store(true, std::memory_order_relaxed);
        } else {
            link = NewLinkedExtra();
        }
        return RecordOf(link);
    }

    void Free(void* p)
    {
        if (ReturnCached(p)) {
            return;
        }
        if (InBlock(p)) {
            size_t offset = static_cast<size_t>(static_cast<char*>(p) - base_.load(std::memory_order_relaxed));
            PushSlot(static_cast<uint32_t>(offset / sizeof(T)));
            return;
        }
        ExtraLink* link = LinkOf(p);
        link->inUse.store(false, std::memory_order_relaxed);
        if (link->index != 0) {
            PushSpare(link);
        } else {
            {
                std::lock_guard<fast_mutex> guard(lock_);
                Unlink(link);
            }
            DeleteExtra(link);
        }
        // Released last: the pool's end deletes the records once it reads 0.
        extrasInUse_.fetch_sub(1, std::memory_order_release);
    }

    // Kept records beyond the block at most: 64 Ki task records are 37 MiB.
    static constexpr uint32_t SPARE_RECORDS = 65536;

    // Guards the set of separate allocations, kept_ and the block's creation.
    fast_mutex lock_;
    static constexpr unsigned SPARE_STACKS = 8;
    struct alignas(64) SpareStack {
        std::atomic<uint64_t> head{0};
    };
    SpareStack spareStacks_[SPARE_STACKS];
    std::atomic<ExtraLink*>* spares_ = nullptr;
    uint32_t kept_ = 0;
    // Records beyond the block in use, less the caches' shares.
    std::atomic<int64_t> extrasInUse_{0};
    ThreadCache caches_[CACHE_SLOTS];
    fast_mutex depotLock_;
    std::vector<void*> depot_;
    std::atomic<uint64_t> head_{0};
    std::atomic<uint32_t>* next_ = nullptr;
    ExtraLink extras_{&extras_, &extras_};
    std::atomic<char*> base_{nullptr};
};

}  // namespace qrun

#endif
