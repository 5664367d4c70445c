// Data dependences: version chains per address, task submission, waits for
// children and data, and completion.
#ifndef QRUN_DM_DEPENDENCE_MANAGER_H
#define QRUN_DM_DEPENDENCE_MANAGER_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "qrun/type_def.h"
#include "task/task.h"
#include "util/fast_mutex.h"

namespace qrun {

// An address spread over 64 bits (Fibonacci hashing): its high bits pick a
// shard, its middle bits a slot of a dependence list's index.
inline uint64_t SpreadAddress(const void* address)
{
    return reinterpret_cast<uintptr_t>(address) * uint64_t{0x9E3779B97F4A7C15};
}

enum class DataStatus : int32_t { UNPRODUCED = 0, PRODUCED = 1, CONSUMED = 2 };
enum class NestType { UNRELATED = 0, PARENT_WRITES = 1, PARENT_READS = 2 };

struct VersionCtx {
    using ConsumerSet = std::unordered_set<SCPUEUTask*>;

    VersionCtx() = default;
    ~VersionCtx()
    {
        delete consumers;
        delete dataWaiters;
    }
    VersionCtx(const VersionCtx&) = delete;
    VersionCtx& operator=(const VersionCtx&) = delete;

    void* signature = nullptr;
    VersionCtx* newer = nullptr;
    VersionCtx* older = nullptr;
    // Listed readers and data waiters live out of line, made on first use:
    // most versions have neither (a chain's writers, readers that join once
    // the data is there), and the record is one line instead of two, which
    // the submitter builds and a finishing worker frees for every task.
    ConsumerSet* consumers = nullptr;
    SCPUEUTask* producer = nullptr;
    // The next writer: the task held back until this version is consumed
    // (the pending producer), or (UNLINKED) a writer whose version its
    // submitter appended without the shard lock, not yet in the chain; the
    // low bits are the flags below. Read and written atomically: the
    // submitter sets it by one compare-and-swap (see the writer cache in
    // dependence_manager.cpp). Departs from a plain pending-producer
    // pointer and a chain changed under the lock only; locked operations
    // link such writers in first, so they see the chain the lock would
    // have built.
    uintptr_t next = 0;
    DataStatus status = DataStatus::UNPRODUCED;
    // Top-level readers that joined once the version was produced: they
    // never wait for it and no merge rewrites their lists, so they are
    // counted rather than kept in the set, which every reader's submission
    // and completion would otherwise change. Beside the status, in its
    // padding.
    uint32_t countedReaders = 0;
    std::vector<SCPUEUTask*>* dataWaiters = nullptr;

    // A submitting thread keeps this version as its address's newest and
    // may append a writer to it without the lock; the record is freed only
    // once that thread lets go of it.
    static constexpr uintptr_t CACHED = 1;
    // Its writer finished and found no next writer: consumed, but left in
    // the chain for the submitter, whose next writer is then ready at once.
    static constexpr uintptr_t DONE = 2;
    // A locked operation met it: the submitter may no longer append.
    // DONE and SEALED together: taken out of the chain, only cached.
    static constexpr uintptr_t SEALED = 4;
    // The task's version (its first written) is not in the chain yet.
    static constexpr uintptr_t UNLINKED = 8;
    static constexpr uintptr_t FLAGS = 15;

    uintptr_t LoadNext() const { return __atomic_load_n(&next, __ATOMIC_ACQUIRE); }
    void StoreNext(uintptr_t word) { __atomic_store_n(&next, word, __ATOMIC_RELAXED); }
    static void* NextPointer(uintptr_t word) { return reinterpret_cast<void*>(word & ~FLAGS); }

    bool HasListedConsumers() const { return consumers != nullptr && !consumers->empty(); }
    void AddConsumer(SCPUEUTask* task, NestType nestType);
    void AddProducer(SCPUEUTask* task);
    VersionCtx* CreateChildVersion(SCPUEUTask* task, DataStatus status);
    void onProduced();
    void onConsumed(SCPUEUTask* task);
    void MergeChildVersion();
    // Consumed: lets the next writer go. False when the version stays for
    // its submitter (DONE) instead of being trashed.
    bool ReleaseNextWriter();
};
static_assert(sizeof(VersionCtx) == 64, "a version is one cache line");

// Hash nodes taken out of a container, kept for its next insert. Not
// thread-safe: used under its shard's lock only.
template <typename Container>
class SpareNodes {
public:
    using Node = typename Container::node_type;
    // Enough for the readers of a busy address to come and go without
    // malloc, little enough not to hoard memory.
    static constexpr size_t KEEP = 4096;

    void Keep(Node&& node)
    {
        if (!node.empty() && spare_.size() < KEEP) {
            spare_.push_back(std::move(node));
        }
    }
    // An empty node when none is kept.
    Node Take()
    {
        if (spare_.empty()) {
            return Node();
        }
        Node node = std::move(spare_.back());
        spare_.pop_back();
        return node;
    }

private:
    std::vector<Node> spare_;
};

// Roots by address: open addressing with linear probing, a slot being an
// address and its root, and a slot without a root free (the null address
// is an address like any other). The map of a busy shard is changed by the
// submitter (a new root) and by the finishing workers (a root dropped): a
// node-based map made each of them take the bucket, the node and the list
// of spare nodes from the other, where a slot is one line. Not thread-safe:
// used under its shard's lock.
class AddressTable {
public:
    AddressTable() = default;
    AddressTable(const AddressTable&) = delete;
    AddressTable& operator=(const AddressTable&) = delete;

    // The root of address, or null.
    VersionCtx* Find(const void* address) const
    {
        if (count_ == 0) {
            return nullptr;
        }
        for (size_t i = Home(address);; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.root == nullptr) {
                return nullptr;
            }
            if (slot.address == address) {
                return slot.root;
            }
        }
    }
    // REQUIRES: address is not in the table; root is not null.
    void Insert(const void* address, VersionCtx* root)
    {
        if ((count_ + 1) * 2 > slots_.size()) {
            Grow();
        }
        size_t i = Home(address);
        while (slots_[i].root != nullptr) {
            i = (i + 1) & mask_;
        }
        slots_[i] = Slot{address, root};
        ++count_;
    }
    // Removes address if it is in the table. Later entries of its run move
    // back into the gap, so that no search stops short of them.
    void Erase(const void* address)
    {
        if (count_ == 0) {
            return;
        }
        size_t gap = Home(address);
        while (slots_[gap].address != address) {
            if (slots_[gap].root == nullptr) {
                return;
            }
            gap = (gap + 1) & mask_;
        }
        if (slots_[gap].root == nullptr) {
            return;
        }
        for (size_t next = (gap + 1) & mask_; slots_[next].root != nullptr; next = (next + 1) & mask_) {
            size_t home = Home(slots_[next].address);
            // The entry may fill the gap unless its home lies after the gap,
            // up to its own slot (cyclically).
            bool staysAfterGap = gap < next ? (home > gap && home <= next) : (home > gap || home <= next);
            if (!staysAfterGap) {
                slots_[gap] = slots_[next];
                gap = next;
            }
        }
        slots_[gap] = Slot{};
        --count_;
    }
    size_t Size() const { return count_; }

private:
    struct Slot {
        const void* address = nullptr;
        VersionCtx* root = nullptr;
    };
    // The spread's bits just below those that pick the shard.
    size_t Home(const void* address) const { return static_cast<size_t>(SpreadAddress(address) >> shift_) & mask_; }
    void Grow()
    {
        std::vector<Slot> old(std::max<size_t>(64, slots_.size() * 2));
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        shift_ = 58 - static_cast<unsigned>(__builtin_ctzll(slots_.size()));
        count_ = 0;
        for (const Slot& slot : old) {
            if (slot.root != nullptr) {
                Insert(slot.address, slot.root);
            }
        }
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    unsigned shift_ = 58;
    size_t count_ = 0;
};

// Version chains and the address map are split by address into shards,
// each with its own lock, so that tasks on unrelated addresses do not wait
// for each other (one manager-wide lock before). An operation locks the
// shards of the addresses it names, in ascending order; one on nested
// versions, whose merges rewrite the lists of other tasks, or on data
// waits, locks them all, which is the one lock's behaviour.
class Entity {
public:
    using ConsumerSet = VersionCtx::ConsumerSet;
    static constexpr unsigned SHARDS = 64;
    static constexpr uint64_t ALL_SHARDS = ~uint64_t{0};

    static Entity* Instance();
    static uint64_t ShardBit(const void* address)
    {
        return uint64_t{1} << (SpreadAddress(address) >> 58);
    }
    void Lock(uint64_t shards);
    void Unlock(uint64_t shards);
    // Asks for the line of the address's shard lock, for writing.
    void PrefetchShard(const void* address);

    // The caller holds the address's shard. The root, its chain complete
    // (writers appended without the lock linked in) and its newest version
    // sealed against such appends.
    VersionCtx* VA2Ctx(const void* address, SCPUEUTask* task);
    // Links in the writers appended without the lock after root's newest
    // version; with seal, also closes the newest to them (and takes a
    // consumed one out of the chain). The caller holds root's shard.
    void SettleTail(VersionCtx* root, bool seal);
    // Links a version still outside the chain (its writer is finishing, or
    // children hang on it) and those before it into the chain; nothing for
    // a version in it. The caller holds its shard.
    void LinkUnlinked(VersionCtx* version);
    // The submitting thread lets go of a version it cached. The caller
    // holds its shard.
    void DropCached(VersionCtx* version);
    // Drops every version this thread cached, each under its shard.
    void FlushWriterCache();
    // Links the version appended after newest (word: newest's next-writer
    // word) and returns it. The caller holds their shard.
    VersionCtx* LinkAppended(VersionCtx* newest, uintptr_t word);
    // Frees the versions this thread's last operation finished, in the
    // order they finished, under the shards that operation holds.
    void RecycleVersion();
    // Versions of an address in the map (for tests): the root or null.
    VersionCtx* Lookup(const void* address);
    // A reader joins or leaves a version's set; false when it was already
    // in it (joining) or not in it (leaving). Nodes are reused: the
    // submitter and every finishing task meet on the shard these run
    // under, and a malloc or free there makes all of them wait longer.
    bool AddConsumerTo(VersionCtx& version, SCPUEUTask* task);
    bool RemoveConsumerFrom(VersionCtx& version, SCPUEUTask* task);
    // The version's reader set, taken from its shard's spares when it has
    // none yet.
    ConsumerSet& ConsumersOf(VersionCtx& version);
    // A version done with, freed by this thread's next RecycleVersion.
    void Trash(VersionCtx* version);
    // Drops the roots kept without versions and keeps no more: their
    // records must be back in the pool before it ends at exit.
    void DropIdleRoots();

private:
    // Roots whose last version went stay in the map for a while, up to
    // IDLE_ROOTS a shard, the oldest dropped first: a chain whose writers
    // are each submitted after the one before finished otherwise made and
    // dropped its root and map entry for every link. A kept root with no
    // version answers every lookup as a missing one would.
    static constexpr unsigned IDLE_ROOTS = 8;
    struct alignas(64) Shard {
        fast_mutex lock;
        AddressTable vaMap;
        SpareNodes<ConsumerSet> spareConsumerNodes;
        // Emptied reader sets of recycled versions, for the next version
        // that lists a reader: no malloc for the set under the lock.
        std::vector<ConsumerSet*> spareSets;
        VersionCtx* idleRoots[IDLE_ROOTS] = {};
        unsigned nextIdle = 0;
    };
    // The caller holds root's shard; root has no version left.
    void KeepIdleRoot(Shard& shard, VersionCtx* root);
    // Takes a version out of its chain and frees it, or only marks it when
    // a submitter still caches it. The caller holds its shard.
    void Recycle(VersionCtx* version);

    void DropRoot(Shard& shard, VersionCtx* root);
    // Frees a version, its reader set kept for reuse.
    void FreeVersion(Shard& shard, VersionCtx* version);

    bool keepIdleRoots_ = true;
    Shard& ShardOf(const void* address)
    {
        return shards_[__builtin_ctzll(ShardBit(address))];
    }

    Shard shards_[SHARDS];
};

class DependenceManager {
public:
    using InsCb = std::function<DependenceManager&()>;
    static DependenceManager& Instance() { return Cb()(); }
    static void RegistInsCb(InsCb cb) { Cb() = std::move(cb); }
    // The calling thread's root task, created on first use.
    static CPUEUTask* Root();

    virtual void onSubmit(bool has_handle, qrun_task_handle_t& handle, qrun_function_header_t* f,
                          const qrun_deps_t* ins, const qrun_deps_t* outs, const task_attr_private* attr) = 0;
    virtual void onSubmitUV(qrun_executor_task* task, const task_attr_private* attr) = 0;
    virtual void onWait() = 0;
    virtual void onWait(const qrun_deps_t* deps) = 0;
    virtual void onTaskDone(CPUEUTask* task) = 0;
    virtual ~DependenceManager() = default;

private:
    static InsCb& Cb();
};

class SDependenceManager final : public DependenceManager {
public:
    static DependenceManager& Instance();

    void onSubmit(bool has_handle, qrun_task_handle_t& handle, qrun_function_header_t* f, const qrun_deps_t* ins,
                  const qrun_deps_t* outs, const task_attr_private* attr) override;
    void onSubmitUV(qrun_executor_task* task, const task_attr_private* attr) override;
    void onWait() override;
    void onWait(const qrun_deps_t* deps) override;
    void onTaskDone(CPUEUTask* task) override;

private:
    SDependenceManager();
};

// The running task of this thread or, off-task, its root task.
SCPUEUTask* CurrentTaskOrRoot();

}  // namespace qrun

#endif
