#include "dm/dependence_manager.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>

#include "eu/execute_unit.h"
#include "eu/worker.h"
#include "sched/scheduler.h"
#include "co/coroutine.h"
#include "sync/poller.h"
#include "util/counters.h"
#include "util/prefetch.h"
#include "util/qrun_log.h"
#include "util/simple_allocator.h"
#include "util/trace.h"

namespace qrun {

namespace {

using VersionPool = SimpleAllocator<VersionCtx>;

VersionCtx* NewVersion()
{
    return new (VersionPool::AllocMem()) VersionCtx();
}

VersionCtx* FindBySignature(const VersionList& versions, const void* address)
{
    for (VersionCtx* v : versions) {
        if (v->signature == address) {
            return v;
        }
    }
    return nullptr;
}

// from takes to's place in versions; a list that already holds to just
// loses from, as each version is listed once.
void ReplaceVersion(VersionList& versions, VersionCtx* from, VersionCtx* to)
{
    auto found = std::find(versions.begin(), versions.end(), from);
    if (found == versions.end()) {
        return;
    }
    if (std::find(versions.begin(), versions.end(), to) != versions.end()) {
        versions.erase(found);
    } else {
        *found = to;
    }
}

// Thread-local owner of a thread's root task.
struct RootTaskCtxWrapper {
    RootTaskCtxWrapper() : root(new RootTask(nullptr)) {}
    ~RootTaskCtxWrapper()
    {
        Entity::Instance()->FlushWriterCache();
        root->OwnerLeaves();
    }
    RootTask* root;
};

__attribute__((noinline)) RootTask* ThreadRoot()
{
    thread_local RootTaskCtxWrapper wrapper;
    asm volatile("" ::: "memory");
    return wrapper.root;
}

// Addresses of one dependence list in the order first named. Long lists
// are also indexed, as a task reading thousands of addresses would
// otherwise pay a scan of the list for each of them. The index is an open
// table kept with its storage from list to list: a node-based set cost a
// malloc and a free per address of every long list.
class AddressList {
public:
    static constexpr size_t INDEX_FROM = 16;

    const std::vector<const void*>& Items() const { return items_; }
    bool Empty() const { return items_.empty(); }
    bool Contains(const void* address) const
    {
        if (items_.size() <= INDEX_FROM) {
            return std::find(items_.begin(), items_.end(), address) != items_.end();
        }
        if (address == nullptr) {
            return indexedNull_;
        }
        for (size_t i = Slot(address);; i = (i + 1) & mask_) {
            if (slots_[i] == address) {
                return true;
            }
            if (slots_[i] == nullptr) {
                return false;
            }
        }
    }
    // The address must not be in the list yet.
    void Append(const void* address)
    {
        items_.push_back(address);
        if (items_.size() == INDEX_FROM + 1) {
            for (const void* item : items_) {
                Index(item);
            }
        } else if (items_.size() > INDEX_FROM) {
            Index(address);
        }
    }
    void Clear()
    {
        if (items_.size() > INDEX_FROM) {
            ClearIndex();
        }
        items_.clear();
    }

private:
    size_t Slot(const void* address) const
    {
        return static_cast<size_t>(SpreadAddress(address) >> 32) & mask_;
    }
    void Index(const void* address)
    {
        if (address == nullptr) {
            indexedNull_ = true;
            return;
        }
        if ((indexed_ + 1) * 2 > slots_.size()) {
            Grow();
        }
        size_t i = Slot(address);
        while (slots_[i] != nullptr) {
            i = (i + 1) & mask_;
        }
        slots_[i] = address;
        ++indexed_;
    }
    void Grow()
    {
        std::vector<const void*> old(std::max<size_t>(64, slots_.size() * 2), nullptr);
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        indexed_ = 0;
        for (const void* address : old) {
            if (address != nullptr) {
                Index(address);
            }
        }
    }
    void ClearIndex()
    {
        if (indexed_ * 4 >= slots_.size()) {
            std::fill(slots_.begin(), slots_.end(), nullptr);
        } else {
            // A short list in a table grown for a long one: empty only its
            // slots. Each address is there, so the search goes on past
            // slots already emptied until it meets it.
            for (const void* item : items_) {
                if (item == nullptr) {
                    continue;
                }
                size_t i = Slot(item);
                while (slots_[i] != item) {
                    i = (i + 1) & mask_;
                }
                slots_[i] = nullptr;
            }
        }
        indexed_ = 0;
        indexedNull_ = false;
    }

    std::vector<const void*> items_;
    std::vector<const void*> slots_;
    size_t mask_ = 0;
    size_t indexed_ = 0;
    bool indexedNull_ = false;
};

// Lists one submission builds; kept per thread so that their storage is
// reused (a submission never switches away half-way).
struct SubmitScratch {
    AddressList outAddrs;
    AddressList inAddrs;
    std::vector<std::pair<VersionCtx*, NestType>> inVersions;
    std::vector<VersionCtx*> outVersions;
};

SubmitScratch& ClearedScratch()
{
    thread_local SubmitScratch scratch;
    scratch.outAddrs.Clear();
    scratch.inAddrs.Clear();
    scratch.inVersions.clear();
    scratch.outVersions.clear();
    return scratch;
}

// Tasks whose last open dependence a finishing task dropped under its
// shards' locks, in the order dropped. They are made ready once the locks
// are let go, so that the submitter and the other finishers do not wait
// behind their queueing, wake-ups, logs and trace marks. Set only while
// onTaskDone holds the locks on this thread.
thread_local std::vector<SCPUEUTask*>* t_releasedUnderLock = nullptr;

// Versions finished by this thread's current completion, in the order they
// finished; only the shards that completion holds own them.
thread_local std::vector<VersionCtx*> t_trash;

// Per submitting thread, by the address's spread: the newest version of
// an address this thread last wrote with a task naming that address alone.
// The next such writer is appended to it without the shard lock, by one
// compare-and-swap on its next-writer word, while it is open (CACHED: its
// writer has not finished) or done (CACHED | DONE: finished, no next
// writer; the new one is ready at once). The finisher and every locked
// operation meet the submitter on that word only:
// - the submitter builds the new version and the task's count, then
//   swaps the word with release (its stores reach whoever links the
//   version in) and acquire (a DONE seen carries the finished writer's
//   results to the task it makes ready);
// - a finisher with no next writer turns CACHED into CACHED | DONE with
//   release, under the shard lock; one that finds an appended writer
//   (read with acquire) releases its task and adds DONE, leaving the
//   writer's version for its own completion to link in;
// - any other locked operation on the address links appended versions in
//   and seals the newest with an acquire-release or (SEALED), after which
//   the submitter's swap fails and it takes the lock.
// A cached record is freed only by the thread that caches it (DropCached),
// so the submitter never touches a freed version. Root threads only, not
// for nested versions; the chain a locked operation sees is the one the
// lock-held appends would have built.
constexpr unsigned WRITER_CACHE_BITS = 8;
thread_local VersionCtx* t_writerCache[1u << WRITER_CACHE_BITS];

VersionCtx*& WriterCacheSlot(const void* address)
{
    return t_writerCache[SpreadAddress(address) >> (64 - WRITER_CACHE_BITS)];
}

// Holds the given dependence shards for a scope.
class ShardGuard {
public:
    explicit ShardGuard(uint64_t shards) : shards_(shards) { Entity::Instance()->Lock(shards_); }
    ~ShardGuard() { Entity::Instance()->Unlock(shards_); }
    ShardGuard(const ShardGuard&) = delete;
    ShardGuard& operator=(const ShardGuard&) = delete;

private:
    uint64_t shards_;
};


void ReleaseDep(SCPUEUTask* task)
{
    if (!task->DropDep()) {
        return;
    }
    if (t_releasedUnderLock != nullptr) {
        t_releasedUnderLock->push_back(task);
    } else {
        task->EnterReady();
    }
}

// Asks for the lines a completion is about to touch: its written versions,
// their shards, the version above each and the record of the writer each
// one holds back. That writer was built on the submitter's core; releasing
// and then running it otherwise stalled on its lines one after the other
// (its count, its id, its state, its closure, its lists). The links are
// read without the shard's lock: one stored meanwhile only goes without the
// prefetch, and every record named stays alive until this completion
// releases it.
void PrefetchReleased(const SCPUEUTask* task)
{
    for (VersionCtx* v : task->writtenVersions) {
        PrefetchForWrite(v, sizeof(*v));
        Entity::Instance()->PrefetchShard(v->signature);
        uintptr_t word = v->LoadNext();
        // The writer held back, or (UNLINKED) the writer whose version was
        // appended without the lock: alive until this completion releases it.
        if (void* next = VersionCtx::NextPointer(word)) {
            PrefetchForWrite(next, sizeof(SCPUEUTask));
        }
        // The version above, whose link to this one the recycling rewrites.
        if (VersionCtx* newer = __atomic_load_n(&v->newer, __ATOMIC_RELAXED)) {
            PrefetchForWrite(newer, sizeof(*newer));
        }
    }
}

int SubmitQos(const task_attr_private* attr)
{
    if (attr == nullptr) {
        return qrun_qos_default;
    }
    return attr->qos < 0 ? qrun_qos_inherit : std::min(attr->qos, static_cast<int>(qrun_qos_user_interactive));
}

}  // namespace

SCPUEUTask* CurrentTaskOrRoot()
{
    CPUEUTask* running = ExecuteCtx::Cur()->task;
    return static_cast<SCPUEUTask*>(running != nullptr ? running : DependenceManager::Root());
}

// ---- VersionCtx ----

VersionCtx* VersionCtx::CreateChildVersion(SCPUEUTask* task, DataStatus dataStatus)
{
    (void)task;
    VersionCtx* child = NewVersion();
    child->signature = signature;
    child->status = dataStatus;
    child->newer = this;
    child->older = older;
    if (older != nullptr) {
        // Atomic: a finishing producer of older peeks at it (PrefetchReleased).
        __atomic_store_n(&older->newer, child, __ATOMIC_RELAXED);
    }
    older = child;
    return child;
}

void VersionCtx::AddConsumer(SCPUEUTask* task, NestType nestType)
{
    ScopedTrace trace(2, "AddConsumer");
    VersionCtx* joined = this;
    if (nestType == NestType::UNRELATED || nestType == NestType::PARENT_WRITES) {
        if (older == nullptr) {
            CreateChildVersion(task, DataStatus::PRODUCED);
        }
        joined = older;
    }
    if (nestType == NestType::UNRELATED && !task->nestedDeps && joined->status != DataStatus::UNPRODUCED) {
        if (joined->status == DataStatus::CONSUMED) {
            joined->status = DataStatus::PRODUCED;
        }
        joined->countedReaders++;
        task->readVersions.push_back(joined);
        return;
    }
    if (!Entity::Instance()->AddConsumerTo(*joined, task)) {
        return;
    }
    if (joined->status == DataStatus::UNPRODUCED) {
        task->openDeps.fetch_add(1);
    } else if (joined->status == DataStatus::CONSUMED) {
        joined->status = DataStatus::PRODUCED;
    }
    task->readVersions.push_back(joined);
}

void VersionCtx::AddProducer(SCPUEUTask* task)
{
    ScopedTrace trace(2, "AddAddProducer");
    if (older != nullptr && older->status != DataStatus::CONSUMED) {
        // Atomic: a finishing producer peeks at it without the shard's lock
        // (see PrefetchReleased). The flags stay: the version was sealed, so
        // no submitter swaps the word meanwhile.
        older->StoreNext((older->LoadNext() & FLAGS) | reinterpret_cast<uintptr_t>(task));
        task->openDeps.fetch_add(1);
    }
    VersionCtx* child = CreateChildVersion(task, DataStatus::UNPRODUCED);
    task->writtenVersions.push_back(child);
    child->producer = task;
}

void VersionCtx::onProduced()
{
    Entity::Instance()->LinkUnlinked(this);
    if (older != nullptr && older->status != DataStatus::CONSUMED) {
        MergeChildVersion();
        return;
    }
    if (HasListedConsumers() || countedReaders != 0) {
        status = DataStatus::PRODUCED;
        if (consumers != nullptr) {
            for (SCPUEUTask* consumer : *consumers) {
                ReleaseDep(consumer);
            }
        }
    } else {
        status = DataStatus::CONSUMED;
        if (ReleaseNextWriter()) {
            Entity::Instance()->Trash(this);
        }
    }
    if (dataWaiters != nullptr) {
        for (SCPUEUTask* waiter : *dataWaiters) {
            waiter->DecWaitDataRef();
        }
        dataWaiters->clear();
    }
}

void VersionCtx::onConsumed(SCPUEUTask* task)
{
    if (!Entity::Instance()->RemoveConsumerFrom(*this, task)) {
        // Not listed: one of the counted readers, if any are left.
        if (countedReaders == 0) {
            return;
        }
        --countedReaders;
    }
    if (HasListedConsumers() || countedReaders != 0) {
        return;
    }
    status = DataStatus::CONSUMED;
    if (ReleaseNextWriter()) {
        Entity::Instance()->Trash(this);
    }
}

bool VersionCtx::ReleaseNextWriter()
{
    uintptr_t word = LoadNext();
    for (;;) {
        if ((word & UNLINKED) != 0) {
            // Appended while this was open: its task waits for this one and
            // goes now, its version left outside the chain as if appended
            // once this was done (its own completion or the next locked
            // operation links it). The finisher so touches the task alone,
            // not the version built beside it on the submitter's core.
            auto* writer = static_cast<SCPUEUTask*>(NextPointer(word));
            ReleaseDep(writer);
            StoreNext(word | DONE);
            // Its completion starts on that version: asked for while the
            // task itself runs, not when it ends.
            PrefetchForWrite(*writer->writtenVersions.begin(), sizeof(VersionCtx));
            return false;
        }
        if (void* waiting = NextPointer(word)) {
            ReleaseDep(static_cast<SCPUEUTask*>(waiting));
            StoreNext(word & FLAGS);
            return true;
        }
        if (word != CACHED) {
            return true;
        }
        if (__atomic_compare_exchange_n(&next, &word, CACHED | DONE, false, __ATOMIC_RELEASE, __ATOMIC_ACQUIRE)) {
            return false;
        }
    }
}

void VersionCtx::MergeChildVersion()
{
    VersionCtx* newest = older;
    status = newest->status;
    if (status == DataStatus::PRODUCED) {
        if (consumers != nullptr) {
            for (SCPUEUTask* consumer : *consumers) {
                ReleaseDep(consumer);
            }
        }
        if (dataWaiters != nullptr) {
            for (SCPUEUTask* waiter : *dataWaiters) {
                waiter->DecWaitDataRef();
            }
            dataWaiters->clear();
        }
    }
    // The newest child version's readers now read this version; it goes
    // away, so they must be tracked here to release later writers. They
    // are children of this version's writer, so listed, never counted.
    if (newest->HasListedConsumers()) {
        ConsumerSet& mine = Entity::Instance()->ConsumersOf(*this);
        for (SCPUEUTask* consumer : *newest->consumers) {
            ReplaceVersion(consumer->readVersions, newest, this);
            mine.insert(consumer);
        }
        newest->consumers->clear();
    }
    if (status == DataStatus::UNPRODUCED) {
        SCPUEUTask* childProducer = newest->producer;
        if (childProducer != nullptr) {
            ReplaceVersion(childProducer->writtenVersions, newest, this);
        }
        producer = childProducer;
        // Waiters of the child version would otherwise be lost with it.
        if (newest->dataWaiters != nullptr && !newest->dataWaiters->empty()) {
            if (dataWaiters == nullptr) {
                dataWaiters = new std::vector<SCPUEUTask*>();
            }
            dataWaiters->insert(dataWaiters->end(), newest->dataWaiters->begin(), newest->dataWaiters->end());
            newest->dataWaiters->clear();
        }
    }
    newest->status = DataStatus::CONSUMED;
    Entity::Instance()->Trash(newest);
}

// ---- Entity ----

Entity* Entity::Instance()
{
    static Entity* entity = new Entity();  // outlives late-finishing tasks
    return entity;
}

void Entity::Lock(uint64_t shards)
{
    // Ascending order, the same for every taker, so that no two wait on
    // each other.
    for (uint64_t left = shards; left != 0; left &= left - 1) {
        shards_[__builtin_ctzll(left)].lock.lock();
    }
}

void Entity::PrefetchShard(const void* address)
{
    PrefetchLineForWrite(&ShardOf(address).lock);
}

void Entity::Unlock(uint64_t shards)
{
    for (uint64_t left = shards; left != 0; left &= left - 1) {
        shards_[__builtin_ctzll(left)].lock.unlock();
    }
}

VersionCtx* Entity::VA2Ctx(const void* address, SCPUEUTask* task)
{
    (void)task;
    Shard& shard = ShardOf(address);
    if (VersionCtx* found = shard.vaMap.Find(address)) {
        SettleTail(found, true);
        return found;
    }
    VersionCtx* root = NewVersion();
    root->signature = const_cast<void*>(address);
    shard.vaMap.Insert(address, root);
    return root;
}

bool Entity::AddConsumerTo(VersionCtx& version, SCPUEUTask* task)
{
    SpareNodes<ConsumerSet>& spare = ShardOf(version.signature).spareConsumerNodes;
    ConsumerSet& consumers = ConsumersOf(version);
    ConsumerSet::node_type node = spare.Take();
    if (node.empty()) {
        return consumers.insert(task).second;
    }
    node.value() = task;
    ConsumerSet::insert_return_type inserted = consumers.insert(std::move(node));
    if (!inserted.inserted) {
        spare.Keep(std::move(inserted.node));
    }
    return inserted.inserted;
}

bool Entity::RemoveConsumerFrom(VersionCtx& version, SCPUEUTask* task)
{
    if (version.consumers == nullptr) {
        return false;
    }
    ConsumerSet::node_type node = version.consumers->extract(task);
    if (node.empty()) {
        return false;
    }
    ShardOf(version.signature).spareConsumerNodes.Keep(std::move(node));
    return true;
}

Entity::ConsumerSet& Entity::ConsumersOf(VersionCtx& version)
{
    if (version.consumers == nullptr) {
        std::vector<ConsumerSet*>& spare = ShardOf(version.signature).spareSets;
        if (spare.empty()) {
            version.consumers = new ConsumerSet();
        } else {
            version.consumers = spare.back();
            spare.pop_back();
        }
    }
    return *version.consumers;
}

void Entity::FreeVersion(Shard& shard, VersionCtx* version)
{
    // A set grown for a crowd of readers costs its bucket array's size to
    // clear: not kept.
    constexpr size_t KEEP_SETS = 64;
    constexpr size_t KEEP_BUCKETS = 64;
    ConsumerSet* set = version->consumers;
    if (set != nullptr && set->bucket_count() <= KEEP_BUCKETS && shard.spareSets.size() < KEEP_SETS) {
        for (auto it = set->begin(); it != set->end();) {
            shard.spareConsumerNodes.Keep(set->extract(it++));
        }
        if (shard.spareSets.capacity() == 0) {
            shard.spareSets.reserve(KEEP_SETS);
        }
        shard.spareSets.push_back(set);
        version->consumers = nullptr;
    }
    VersionPool::FreeMem(version);
}

void Entity::Trash(VersionCtx* version)
{
    t_trash.push_back(version);
}

VersionCtx* Entity::Lookup(const void* address)
{
    Shard& shard = ShardOf(address);
    return shard.vaMap.Find(address);
}

void Entity::RecycleVersion()
{
    for (VersionCtx* v : t_trash) {
        Recycle(v);
    }
    t_trash.clear();
}

void Entity::Recycle(VersionCtx* v)
{
    VersionCtx* newer = v->newer;
    if (newer != nullptr) {
        newer->older = v->older;
    }
    if (v->older != nullptr) {
        __atomic_store_n(&v->older->newer, newer, __ATOMIC_RELAXED);
    }
    if ((v->LoadNext() & VersionCtx::CACHED) != 0) {
        // Sealed before (no swap can meet this store); its submitter frees it.
        v->StoreNext(VersionCtx::CACHED | VersionCtx::DONE | VersionCtx::SEALED);
    } else {
        FreeVersion(ShardOf(v->signature), v);
    }
    // A root with no version left: the next use starts over from it.
    if (newer != nullptr && newer->newer == nullptr && newer->older == nullptr) {
        Shard& shard = ShardOf(newer->signature);
        if (keepIdleRoots_) {
            KeepIdleRoot(shard, newer);
        } else {
            DropRoot(shard, newer);
        }
    }
}

VersionCtx* Entity::LinkAppended(VersionCtx* newest, uintptr_t word)
{
    auto* writer = static_cast<SCPUEUTask*>(VersionCtx::NextPointer(word));
    VersionCtx* appended = *writer->writtenVersions.begin();
    VersionCtx* root = newest->newer;
    appended->older = newest;
    // Atomic: a finishing producer peeks at the links (PrefetchReleased).
    __atomic_store_n(&appended->newer, root, __ATOMIC_RELAXED);
    __atomic_store_n(&newest->newer, appended, __ATOMIC_RELAXED);
    root->older = appended;
    if ((word & VersionCtx::DONE) != 0) {
        // Appended once newest was consumed: its task went ready then.
        newest->StoreNext(0);
        Recycle(newest);
    } else {
        newest->StoreNext(reinterpret_cast<uintptr_t>(writer));
    }
    return appended;
}

void Entity::SettleTail(VersionCtx* root, bool seal)
{
    constexpr uintptr_t CACHED = VersionCtx::CACHED;
    constexpr uintptr_t DONE = VersionCtx::DONE;
    constexpr uintptr_t SEALED = VersionCtx::SEALED;
    VersionCtx* v = root->older;
    while (v != nullptr) {
        uintptr_t word = v->LoadNext();
        if (seal && (word & (CACHED | SEALED)) == CACHED) {
            word = __atomic_fetch_or(&v->next, SEALED, __ATOMIC_ACQ_REL) | SEALED;
        }
        if ((word & VersionCtx::UNLINKED) == 0) {
            if (seal && (word & (CACHED | DONE)) == (CACHED | DONE)) {
                // Consumed and only kept for its submitter: gone, as it
                // would have been had its writer met the lock.
                Recycle(v);
            }
            return;
        }
        v = LinkAppended(v, word);
    }
}

void Entity::LinkUnlinked(VersionCtx* version)
{
    // In the chain every version has a newer one: the address's root at least.
    if (version->newer != nullptr) {
        return;
    }
    VersionCtx* root = ShardOf(version->signature).vaMap.Find(version->signature);
    VersionCtx* v = root->older;
    while (v != version) {
        v = LinkAppended(v, v->LoadNext());
    }
}

void Entity::DropCached(VersionCtx* version)
{
    constexpr uintptr_t DONE = VersionCtx::DONE;
    constexpr uintptr_t SEALED = VersionCtx::SEALED;
    uintptr_t word = __atomic_fetch_and(&version->next, ~VersionCtx::CACHED, __ATOMIC_ACQ_REL);
    if ((word & (DONE | SEALED)) == (DONE | SEALED)) {
        FreeVersion(ShardOf(version->signature), version);  // out of its chain already
    } else if ((word & DONE) != 0) {
        version->StoreNext(0);
        Recycle(version);
    }
}

void Entity::FlushWriterCache()
{
    for (VersionCtx*& cached : t_writerCache) {
        if (cached == nullptr) {
            continue;
        }
        uint64_t shard = ShardBit(cached->signature);
        Lock(shard);
        DropCached(cached);
        Unlock(shard);
        cached = nullptr;
    }
}

void Entity::DropRoot(Shard& shard, VersionCtx* root)
{
    shard.vaMap.Erase(root->signature);
    FreeVersion(shard, root);
}

void Entity::KeepIdleRoot(Shard& shard, VersionCtx* root)
{
    for (VersionCtx* kept : shard.idleRoots) {
        if (kept == root) {
            return;
        }
    }
    VersionCtx* oldest = shard.idleRoots[shard.nextIdle];
    shard.idleRoots[shard.nextIdle] = root;
    shard.nextIdle = (shard.nextIdle + 1) % IDLE_ROOTS;
    // One in use again is only forgotten here: it is kept anew once its
    // versions are gone.
    if (oldest != nullptr && oldest->older == nullptr) {
        DropRoot(shard, oldest);
    }
}

void Entity::DropIdleRoots()
{
    Lock(ALL_SHARDS);
    keepIdleRoots_ = false;
    for (Shard& shard : shards_) {
        for (VersionCtx*& kept : shard.idleRoots) {
            if (kept != nullptr && kept->older == nullptr) {
                DropRoot(shard, kept);
            }
            kept = nullptr;
        }
    }
    Unlock(ALL_SHARDS);
}

// ---- DependenceManager ----

DependenceManager::InsCb& DependenceManager::Cb()
{
    static InsCb cb;
    return cb;
}

CPUEUTask* DependenceManager::Root()
{
    return ThreadRoot();
}

SDependenceManager::SDependenceManager()
{
    Entity::Instance();
    TraceAdapter::Instance();
    SimpleAllocator<SCPUEUTask>::Instance();
    VersionPool::Instance();
    // Made after the version pool, so destroyed before it at exit.
    static struct IdleRootsDropper {
        ~IdleRootsDropper() { Entity::Instance()->DropIdleRoots(); }
    } idleRootsDropper;
    PollerProxy::Instance();
    QRUNScheduler::Instance();
    ExecuteUnit::Instance();
    auto taskDone = [](void* owner, CPUEUTask* task) {
        static_cast<SDependenceManager*>(owner)->onTaskDone(task);
        return true;
    };
    TaskState::ops[TaskState::EXITED] = {taskDone, this};
    TraceAdapter& trace = TraceAdapter::Instance();
    if (trace.startTrace != nullptr) {
        trace.startTrace(QRUN_TRACE_TAG, "dm_init", -1.0f);
    }
    if (trace.finishTrace != nullptr) {
        trace.finishTrace(QRUN_TRACE_TAG);
    }
}

DependenceManager& SDependenceManager::Instance()
{
    // Workers may still finish tasks while static objects are destroyed at exit.
    static SDependenceManager* manager = new SDependenceManager();
    return *manager;
}

namespace {
// A submitted task that owes no dependence goes to the ready queue.
void EnterReady(SCPUEUTask* task)
{
    QRUN_LOGD_AS("onSubmit", "Submit completed, enter ready queue, task[%lu], name[%s]\n",
                 static_cast<unsigned long>(task->gid), task->name.c_str());
    TaskState::OnTransition(TaskState::READY, task);
    TaskEnQueuCounterInc();
}
}  // namespace

void SDependenceManager::onSubmit(bool has_handle, qrun_task_handle_t& handle, qrun_function_header_t* f,
                                  const qrun_deps_t* ins, const qrun_deps_t* outs, const task_attr_private* attr)
{
    ScopedTrace trace(1, "onSubmit");
    handle = nullptr;
    SCPUEUTask* parent = CurrentTaskOrRoot();

    SubmitScratch& scratch = ClearedScratch();
    AddressList& outAddrs = scratch.outAddrs;
    bool outsOk = [&] {
        if (outs == nullptr) {
            return true;
        }
        for (uint32_t i = 0; i < outs->count; ++i) {
            const qrun_dependence_t& dep = outs->entries[i];
            if (outAddrs.Contains(dep.target)) {
                continue;
            }
            if (dep.type == qrun_dependence_task) {
                QRUN_LOGE_AS("outsDeDup", "handle can't be used as out dependence\n");
                return false;
            }
            outAddrs.Append(dep.target);
        }
        return true;
    }();
    if (!outsOk) {
        QRUN_LOGE("onSubmit outsDeDup error\n");
        // The storage was handed out for this submission: release the
        // closure and give the record back instead of losing both.
        if (f->destroy != nullptr) {
            f->destroy(f);
        }
        SimpleAllocator<SCPUEUTask>::FreeStorage(TaskFromStorage(f));
        return;
    }

    AddressList& inAddrs = scratch.inAddrs;
    std::vector<CPUEUTask*> inHandles;
    if (ins != nullptr) {
        for (uint32_t i = 0; i < ins->count; ++i) {
            const qrun_dependence_t& dep = ins->entries[i];
            if (outAddrs.Contains(dep.target) || inAddrs.Contains(dep.target)) {
                continue;  // writing covers reading; one read per address
            }
            if (dep.type == qrun_dependence_task) {
                if (dep.target == nullptr) {
                    QRUN_LOGE_AS("insDeDup", "input task handle is invalid\n");
                    continue;
                }
                auto* handleTask = static_cast<CPUEUTask*>(const_cast<void*>(dep.target));
                handleTask->refCount.fetch_add(1);
                inHandles.push_back(handleTask);
            }
            inAddrs.Append(dep.target);
        }
    }

    SCPUEUTask* task = nullptr;
    {
        ScopedTrace createTrace(1, "CreateTask", trace);
        task = TaskFromStorage(f);
        // Only the thread running the parent (its owner, for a root) makes
        // its children: a plain increment, no locked add on its record.
        uint64_t seq = parent->childCount.load(std::memory_order_relaxed) + 1;
        parent->childCount.store(seq, std::memory_order_relaxed);
        // Keep the caller's function and closure across the construction.
        char saved[FUNC_STORAGE_BYTES];
        std::memcpy(saved, f, FUNC_STORAGE_BYTES);
        new (task) SCPUEUTask(attr, parent, seq, qrun_qos_default);
        std::memcpy(task->func_storage, saved, FUNC_STORAGE_BYTES);
        if (TraceTagOn(trace, 1)) {
            TraceInstantName("P[" + task->name + "]|" + std::to_string(task->gid));
        }
        QRUN_LOGD("submit task[%lu], name[%s]\n", static_cast<unsigned long>(task->gid), task->name.c_str());
        TaskSubmitCounterInc();
    }
    if (has_handle) {
        task->refCount.fetch_add(1);
        handle = task;
        outAddrs.Append(task);
    }
    task->SetQos(SubmitQos(attr));
    if (parent->parent == nullptr) {
        static_cast<RootTask*>(parent)->ChildSubmitted();
    } else {
        parent->childWaitRefCnt.fetch_add(1);
    }

    // A root thread's writer of one address, whose last writer this thread
    // cached: appended without the lock. Not while spans are traced, which
    // the locked path opens.
    bool cacheable = parent->parent == nullptr && inAddrs.Empty() && outAddrs.Items().size() == 1;
    if (cacheable && !trace.Began()) {
        const void* address = outAddrs.Items()[0];
        VersionCtx* last = WriterCacheSlot(address);
        if (last != nullptr && last->signature == address) {
            VersionCtx* mine = NewVersion();
            mine->signature = const_cast<void*>(address);
            mine->producer = task;
            mine->next = VersionCtx::CACHED;
            task->writtenVersions.push_back(mine);
            task->hasVersions = true;
            task->openDeps.store(1, std::memory_order_relaxed);
            uintptr_t appended = reinterpret_cast<uintptr_t>(task) | VersionCtx::UNLINKED;
            uintptr_t expected = VersionCtx::CACHED;
            // Once appended, the finisher may run the task and free it.
            const uint64_t gid = task->gid;
            if (__atomic_compare_exchange_n(&last->next, &expected, appended, false, __ATOMIC_ACQ_REL,
                                            __ATOMIC_ACQUIRE)) {
                WriterCacheSlot(address) = mine;
                TraceInstant("QRBK[dep]|", gid, trace, 1);
                return;
            }
            if (expected == (VersionCtx::CACHED | VersionCtx::DONE) &&
                __atomic_compare_exchange_n(&last->next, &expected, appended | VersionCtx::DONE, false,
                                            __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
                WriterCacheSlot(address) = mine;
                task->openDeps.store(0, std::memory_order_relaxed);
                EnterReady(task);
                return;
            }
            // Sealed: the lock's way, which lets go of the cached version.
            task->writtenVersions.ReleaseHeap();
            task->hasVersions = false;
            task->openDeps.store(0, std::memory_order_relaxed);
            VersionPool::FreeMem(mine);
        }
    }

    if (!inAddrs.Empty() || !outAddrs.Empty()) {
        // Grown here rather than under the lock, where the finishing tasks
        // would wait for the malloc.
        task->readVersions.reserve(inAddrs.Items().size());
        task->writtenVersions.reserve(outAddrs.Items().size());
        // A parent with versions of its own may nest this task's versions in
        // them: every shard, as merges later cross addresses.
        bool nested = parent->parent != nullptr && parent->hasVersions;
        uint64_t shards = Entity::ALL_SHARDS;
        if (!nested) {
            shards = 0;
            for (const void* address : inAddrs.Items()) {
                shards |= Entity::ShardBit(address);
            }
            for (const void* address : outAddrs.Items()) {
                shards |= Entity::ShardBit(address);
            }
        }
        VersionCtx* evicted = nullptr;
        if (cacheable) {
            evicted = WriterCacheSlot(outAddrs.Items()[0]);
            if (evicted != nullptr) {
                shards |= Entity::ShardBit(evicted->signature);
            }
        }
        ScopedTrace before(1, "submitBeforeLock", trace);
        ShardGuard guard(shards);
        ScopedTrace after(1, "submitAfterLock", trace);
        if (nested) {
            task->nestedDeps = true;
            parent->nestedDeps = true;
        }
        Entity* entity = Entity::Instance();
        std::vector<std::pair<VersionCtx*, NestType>>& inVersions = scratch.inVersions;
        for (const void* address : inAddrs.Items()) {
            if (VersionCtx* v = FindBySignature(parent->writtenVersions, address)) {
                entity->LinkUnlinked(v);  // its children hang below it
                inVersions.emplace_back(v, NestType::PARENT_WRITES);
            } else if (VersionCtx* r = FindBySignature(parent->readVersions, address)) {
                inVersions.emplace_back(r, NestType::PARENT_READS);
            } else {
                inVersions.emplace_back(entity->VA2Ctx(address, task), NestType::UNRELATED);
            }
        }
        std::vector<VersionCtx*>& outVersions = scratch.outVersions;
        for (const void* address : outAddrs.Items()) {
            if (VersionCtx* v = FindBySignature(parent->writtenVersions, address)) {
                entity->LinkUnlinked(v);
                outVersions.push_back(v);
                continue;
            }
            if (FindBySignature(parent->readVersions, address) != nullptr) {
                QRUN_LOGE_AS("MapSignature2Deps", "parent's indep only cannot be child's outdep\n");
            }
            outVersions.push_back(entity->VA2Ctx(address, task));
        }
        {
            ScopedTrace inTrace(1, "dealInDepend", trace);
            for (auto& entry : inVersions) {
                entry.first->AddConsumer(task, entry.second);
            }
        }
        {
            ScopedTrace outTrace(1, "dealOutDepend", trace);
            for (VersionCtx* v : outVersions) {
                v->AddProducer(task);
            }
        }
        if (cacheable) {
            if (evicted != nullptr) {
                entity->DropCached(evicted);
            }
            VersionCtx* mine = *task->writtenVersions.begin();
            mine->StoreNext(mine->LoadNext() | VersionCtx::CACHED);
            WriterCacheSlot(mine->signature) = mine;
        }
        task->inputHandleTasks = std::move(inHandles);
        task->hasVersions = true;
        if (task->openDeps.load() != 0) {
            TraceInstant("QRBK[dep]|", task->gid, trace, 1);
            return;
        }
    }
    EnterReady(task);
}

void SDependenceManager::onSubmitUV(qrun_executor_task* task, const task_attr_private* attr)
{
    TraceInstant("P[executor_task]|", reinterpret_cast<uintptr_t>(task) & 0x11111111);
    ScopedTrace trace(1, "onSubmitUV");
    TaskSubmitCounterInc();
    if (QRUNScheduler::Instance().InsertNode(ExecutorLink(task), SubmitQos(attr))) {
        TaskEnQueuCounterInc();
    } else {
        QRUN_LOGE("Submit UV task failed!\n");
    }
}

void SDependenceManager::onWait()
{
    SCPUEUTask* waiter = CurrentTaskOrRoot();
    if (waiter->parent == nullptr) {
        static_cast<RootTask*>(waiter)->WaitChildren();
        // Versions kept for appends go with the work they were kept for.
        Entity::Instance()->FlushWriterCache();
        return;
    }
    TraceInstant("QRBK[chd]|", waiter->gid);
    CoWait([waiter](CPUEUTask*) {
        std::lock_guard<std::mutex> guard(waiter->lock);
        if (waiter->childWaitRefCnt.load() == 0) {
            return false;
        }
        waiter->MultiDepenceAdd(CALL_DEPENCE);
        TaskState::OnTransition(TaskState::BLOCKED, waiter);
        return true;
    });
}

void SDependenceManager::onWait(const qrun_deps_t* deps)
{
    SCPUEUTask* waiter = CurrentTaskOrRoot();
    auto registerWaits = [waiter, deps] {
        // A wait may name a version any task is producing: every shard.
        ShardGuard guard(Entity::ALL_SHARDS);
        Entity* entity = Entity::Instance();
        for (uint32_t i = 0; i < deps->count; ++i) {
            const void* address = deps->entries[i].target;
            VersionCtx* v = FindBySignature(waiter->writtenVersions, address);
            if (v == nullptr) {
                v = entity->Lookup(address);
                if (v != nullptr) {
                    entity->SettleTail(v, false);
                }
            }
            if (v != nullptr && v->older != nullptr && v->older->status == DataStatus::UNPRODUCED) {
                if (v->older->dataWaiters == nullptr) {
                    v->older->dataWaiters = new std::vector<SCPUEUTask*>();
                }
                v->older->dataWaiters->push_back(waiter);
                waiter->awaitedVersions++;
            }
        }
    };
    if (waiter->parent == nullptr) {
        registerWaits();
        std::unique_lock<std::mutex> guard(waiter->lock);
        waiter->MultiDepenceAdd(DATA_DEPENCE);
        QRUN_LOGD("onWait name:%s gid=%lu\n", waiter->name.c_str(), static_cast<unsigned long>(waiter->gid));
        static_cast<RootTask*>(waiter)->dataReady.wait(guard, [waiter] { return waiter->awaitedVersions == 0; });
        return;
    }
    TraceInstant("QRBK[dat]|", waiter->gid);
    CoWait([waiter, &registerWaits](CPUEUTask*) {
        registerWaits();
        QRUN_LOGD_AS("operator()", "onWait name:%s gid=%lu\n", waiter->name.c_str(),
                     static_cast<unsigned long>(waiter->gid));
        std::lock_guard<std::mutex> guard(waiter->lock);
        if (waiter->awaitedVersions == 0) {
            return false;
        }
        waiter->MultiDepenceAdd(DATA_DEPENCE);
        TaskState::OnTransition(TaskState::BLOCKED, waiter);
        return true;
    });
}

void SDependenceManager::onTaskDone(CPUEUTask* doneTask)
{
    auto* task = static_cast<SCPUEUTask*>(doneTask);
    QRUN_LOGD("Task completed, task[%lu], name[%s]\n", static_cast<unsigned long>(task->gid), task->name.c_str());
    TaskDoneCounterInc();
    ScopedTrace trace(1, "ontaskDone");
    if (task->hasVersions && !task->nestedDeps) {
        PrefetchReleased(task);
    }
    task->DecChildRef();
    if (task->hasVersions) {
        // Kept per thread for its storage; a finishing task never switches
        // away while it releases.
        thread_local std::vector<SCPUEUTask*> released;
        released.clear();
        std::vector<CPUEUTask*> handles;
        {
            ScopedTrace locked(1, "taskDoneAfterLock", trace);
            t_releasedUnderLock = &released;
            if (task->nestedDeps) {
                // Merges rewrite lists across addresses: every shard at once.
                ShardGuard guard(Entity::ALL_SHARDS);
                for (VersionCtx* v : task->writtenVersions) {
                    v->onProduced();
                }
                for (VersionCtx* v : task->readVersions) {
                    v->onConsumed(task);
                }
                Entity::Instance()->RecycleVersion();
            } else {
                // The lists of any other task are its own once it is submitted,
                // and each step changes only its own address: one shard at a
                // time, in the same order, so that a busy address (the source
                // every reader of a fan-out shares) is held only for its own
                // step, not for the recycling of the task's other addresses.
                for (VersionCtx* v : task->writtenVersions) {
                    ShardGuard guard(Entity::ShardBit(v->signature));
                    v->onProduced();
                    Entity::Instance()->RecycleVersion();
                }
                for (VersionCtx* v : task->readVersions) {
                    ShardGuard guard(Entity::ShardBit(v->signature));
                    v->onConsumed(task);
                    Entity::Instance()->RecycleVersion();
                }
            }
            t_releasedUnderLock = nullptr;
            handles.swap(task->inputHandleTasks);
        }
        for (SCPUEUTask* ready : released) {
            ready->EnterReady();
        }
        released.clear();
        // A handle's record may be freed here: not under the lock either.
        for (CPUEUTask* handleTask : handles) {
            ReleaseTaskRef(handleTask);
        }
    }
    task->RecycleTask();
}

}  // namespace qrun
