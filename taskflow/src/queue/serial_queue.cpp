#include "queue/serial_queue.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <thread>

#include <time.h>

#include "api/function_wrapper.h"
#include "qrun/task.h"
#include "util/prefetch.h"
#include "util/qrun_log.h"
#include "util/trace.h"

namespace qrun {

namespace {


uint64_t NowUs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::atomic<uint32_t> g_queueId{0};

void StoreMax(std::atomic<uint64_t>& value, uint64_t candidate)
{
    uint64_t seen = value.load(std::memory_order_relaxed);
    while (seen < candidate &&
           !value.compare_exchange_weak(seen, candidate, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

// States of a serial task's mutex, made only when someone waits.
constexpr uint8_t MUTEX_NONE = 0;
constexpr uint8_t MUTEX_MAKING = 1;
constexpr uint8_t MUTEX_READY = 2;

// The looper's lines of a record sit together, after a first line only the
// submitter writes.
static_assert(offsetof(SerialTask, base) + offsetof(TaskBase, gid) >= 64 &&
                  offsetof(SerialTask, pushedBefore) + sizeof(SerialTask*) <= 128,
              "the fields the looper touches share the second line");
static_assert(offsetof(SerialTask, func_storage) == 128, "the closure starts on the third line");

// A record on a line boundary, from the plain allocator: its aligned path
// splits a larger block and frees the rest on every call. The block's own
// address follows the record.
constexpr size_t RECORD_SLACK = alignof(SerialTask) - __STDCPP_DEFAULT_NEW_ALIGNMENT__;
constexpr size_t RECORD_BLOCK = sizeof(SerialTask) + RECORD_SLACK + sizeof(void*);

SerialTask* NewRecord()
{
    void* block = ::operator new(RECORD_BLOCK, std::nothrow);
    if (block == nullptr) {
        return nullptr;
    }
    auto address = reinterpret_cast<uintptr_t>(block);
    auto* record = reinterpret_cast<SerialTask*>((address + alignof(SerialTask) - 1) & ~(alignof(SerialTask) - 1));
    std::memcpy(reinterpret_cast<char*>(record) + sizeof(SerialTask), &block, sizeof(block));
    return record;
}

void ReleaseRecord(SerialTask* record)
{
    void* block;
    std::memcpy(&block, reinterpret_cast<char*>(record) + sizeof(SerialTask), sizeof(block));
    ::operator delete(block);
}

// Freed task records kept for reuse: submitters and the looper run on
// different threads, and the allocator's cross-thread frees make them
// contend for its arena lock on every task. A thread gathers the records it
// frees in an array of its own and, every RECORD_BATCH records, pushes them
// as one batch on a lock-free stack in one compare-and-swap; a taker moves
// the whole stack to its own thread in one exchange. A submitter and the
// looper so meet on the stack's cache line once per batch on both sides.
// Only the whole stack is ever taken, so a push cannot meet a batch popped
// and pushed again under it. A batch is its first record: the array of the
// batch's records sits in that record's closure storage and the stack's
// link in its queue link. The taker so knows a batch's records at once and
// asks for all their lines together, instead of learning the next record
// from the current one's line, a transfer from the looper's core each.
class TaskRecordCache {
public:
    static TaskRecordCache& Instance()
    {
        static TaskRecordCache* cache = new TaskRecordCache();
        return *cache;
    }

    void* Take()
    {
        LocalList& local = Local();
        if (local.next == local.end && !LoadBatch(local)) {
            return nullptr;
        }
        return local.records[local.next++];
    }

    bool Give(SerialTask* record)
    {
        LocalList& local = Local();
        // The count runs ahead of the stack by what takers hold and behind it
        // by what givers gather: the stack never holds more than the
        // capacity and a batch.
        if (count_.load(std::memory_order_relaxed) + local.given >= CAPACITY) {
            return false;
        }
        local.givenRecords[local.given] = record;
        if (++local.given == RECORD_BATCH) {
            Publish(local);
        }
        return true;
    }

private:
    static constexpr size_t RECORD_BATCH = 8;
    static_assert(RECORD_BATCH * sizeof(SerialTask*) <= FUNC_STORAGE_BYTES, "a batch's array fits in its first record");
    // Batches a thread took from the stack, the records of the batch it is
    // handing out, and the records it freed and has not published yet; they
    // go back to the allocator when the thread ends.
    struct LocalList {
        SerialTask* batches = nullptr;
        SerialTask* records[RECORD_BATCH] = {};
        size_t next = 0;
        size_t end = 0;
        // Records taken out of the stack since the count was last lowered.
        size_t taken = 0;
        SerialTask* givenRecords[RECORD_BATCH] = {};
        size_t given = 0;
        ~LocalList()
        {
            size_t stacked = 0;
            while (batches != nullptr) {
                SerialTask* batch[RECORD_BATCH];
                std::memcpy(batch, batches->func_storage, sizeof(batch));
                batches = batches->queueNext;
                for (SerialTask* record : batch) {
                    ReleaseRecord(record);
                }
                stacked += RECORD_BATCH;
            }
            for (size_t i = next; i < end; ++i) {
                ReleaseRecord(records[i]);
            }
            for (size_t i = 0; i < given; ++i) {
                ReleaseRecord(givenRecords[i]);
            }
            TaskRecordCache::Instance().count_.fetch_sub(taken + stacked, std::memory_order_relaxed);
        }
    };
    bool LoadBatch(LocalList& local)
    {
        if (local.batches == nullptr) {
            // What this thread took since its last exchange leaves the count.
            if (local.taken != 0) {
                count_.fetch_sub(local.taken, std::memory_order_relaxed);
                local.taken = 0;
            }
            if (shared_.load(std::memory_order_relaxed) == nullptr) {
                return false;
            }
            local.batches = shared_.exchange(nullptr, std::memory_order_acquire);
            if (local.batches == nullptr) {
                return false;
            }
        }
        SerialTask* head = local.batches;
        std::memcpy(local.records, head->func_storage, sizeof(local.records));
        local.batches = head->queueNext;
        local.next = 0;
        local.end = RECORD_BATCH;
        local.taken += RECORD_BATCH;
        // The lines each submission writes first, from the core that freed
        // them: all of them asked for now, several submissions ahead.
        for (SerialTask* record : local.records) {
            char* lines = reinterpret_cast<char*>(record);
            PrefetchLineForWrite(lines + 64);
            PrefetchLineForWrite(lines + 128);
        }
        if (local.batches != nullptr) {
            __builtin_prefetch(local.batches->func_storage, 0, 3);
            __builtin_prefetch(&local.batches->queueNext, 0, 3);
        }
        return true;
    }
    void Publish(LocalList& local)
    {
        SerialTask* head = local.givenRecords[0];
        std::memcpy(head->func_storage, local.givenRecords, sizeof(local.givenRecords));
        count_.fetch_add(RECORD_BATCH, std::memory_order_relaxed);
        SerialTask* top = shared_.load(std::memory_order_relaxed);
        do {
            head->queueNext = top;
        } while (!shared_.compare_exchange_weak(top, head, std::memory_order_release, std::memory_order_relaxed));
        local.given = 0;
    }
    static LocalList& Local()
    {
        static thread_local LocalList list;
        return list;
    }
    static constexpr size_t CAPACITY = 4096;
    alignas(64) std::atomic<SerialTask*> shared_{nullptr};
    std::atomic<size_t> count_{0};
};

#if defined(__SANITIZE_ADDRESS__)
#define QRUN_QUEUE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QRUN_QUEUE_ASAN 1
#endif
#endif

#ifdef QRUN_QUEUE_ASAN
// The address sanitizer sees use after free of a record only if each one goes
// back to the allocator.
constexpr bool REUSE_TASK_RECORDS = false;
#else
constexpr bool REUSE_TASK_RECORDS = true;
#endif

void FreeTaskRecord(SerialTask* task)
{
    if (REUSE_TASK_RECORDS && TaskRecordCache::Instance().Give(task)) {
        return;
    }
    ReleaseRecord(task);
}

}  // namespace

void* SerialTaskAllocStorage()
{
    void* raw = REUSE_TASK_RECORDS ? TaskRecordCache::Instance().Take() : nullptr;
    if (raw == nullptr) {
        raw = NewRecord();
    }
    if (raw == nullptr) {
        return nullptr;
    }
    auto* record = static_cast<char*>(raw);
    reinterpret_cast<SerialTask*>(record)->magic = 0;
    return record + offsetof(SerialTask, func_storage);
}

SerialTask* SerialTaskFromStorage(void* storage)
{
    // The closure is already in the storage: build the rest around it.
    auto* task = reinterpret_cast<SerialTask*>(static_cast<char*>(storage) - offsetof(SerialTask, func_storage));
    task->magic = SERIAL_TASK_MAGIC;
    new (&task->refCount) std::atomic<int32_t>(1);
    new (&task->base) TaskBase();
    new (&task->finished) std::atomic<bool>(false);
    new (&task->condReady) std::atomic<bool>(false);
    new (&task->mtxState) std::atomic<uint8_t>(MUTEX_NONE);
    new (&task->queueState) std::atomic<int32_t>(SERIAL_PENDING);
    task->handler_ = nullptr;
    task->queueNext = nullptr;
    QRUN_LOGD("ctor serial task gid=%llu\n", static_cast<unsigned long long>(task->base.gid));
    return task;
}

bool IsSerialTask(void* handle)
{
    return handle != nullptr && *static_cast<uint64_t*>(handle) == SERIAL_TASK_MAGIC;
}

void SerialTask::EnsureMutex()
{
    if (mtxState.load(std::memory_order_acquire) == MUTEX_READY) {
        return;
    }
    uint8_t expected = MUTEX_NONE;
    if (mtxState.compare_exchange_strong(expected, MUTEX_MAKING, std::memory_order_acq_rel)) {
        qrun_mutex_init(&mtx, nullptr);
        mtxState.store(MUTEX_READY, std::memory_order_release);
        return;
    }
    // Another waiter is making it: a few instructions away.
    while (mtxState.load(std::memory_order_acquire) != MUTEX_READY) {
        std::this_thread::yield();
    }
}

void SerialTask::Wait()
{
    if (finished.load(std::memory_order_acquire)) {
        return;
    }
    EnsureMutex();
    qrun_mutex_lock(&mtx);
    if (!condReady.load(std::memory_order_relaxed)) {
        qrun_cond_init(&cond, nullptr);
        // Before the look at finished below: a finisher that missed this
        // store set finished before its own look, and this look sees it.
        condReady.store(true, std::memory_order_seq_cst);
    }
    while (!finished.load(std::memory_order_seq_cst)) {
        qrun_cond_wait(&cond, &mtx);
    }
    qrun_mutex_unlock(&mtx);
}

void SerialTask::Notify()
{
    finished.store(true, std::memory_order_seq_cst);
    if (condReady.load(std::memory_order_seq_cst)) {
        // The waiter holds the mutex until it sleeps in the wait.
        qrun_mutex_lock(&mtx);
        qrun_cond_broadcast(&cond);
        qrun_mutex_unlock(&mtx);
    }
}

void SerialTask::DecRef()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    QRUN_LOGD("dtor serial task gid=%llu\n", static_cast<unsigned long long>(base.gid));
    if (condReady.load(std::memory_order_relaxed)) {
        qrun_cond_destroy(&cond);
    }
    if (mtxState.load(std::memory_order_relaxed) == MUTEX_READY) {
        qrun_mutex_destroy(&mtx);
    }
    // The magic stays: its line is the submitter's, which clears it when it
    // takes the record again.
    base.~TaskBase();
    FreeTaskRecord(this);
}

SerialQueue::SerialQueue(uint32_t qid, const std::string& name) : qid_(qid), name_(name)
{
    qrun_mutex_init(&mutex_, nullptr);
    qrun_cond_init(&cond_, nullptr);
}

SerialQueue::~SerialQueue()
{
    Quit();
    qrun_cond_destroy(&cond_);
    qrun_mutex_destroy(&mutex_);
}

void SerialQueue::TaskList::PushBack(SerialTask* task)
{
    task->queueNext = nullptr;
    if (tail == nullptr) {
        head = task;
    } else {
        tail->queueNext = task;
    }
    tail = task;
}

SerialTask* SerialQueue::TaskList::PopFront()
{
    SerialTask* task = head;
    if (task != nullptr) {
        head = task->queueNext;
        if (head == nullptr) {
            tail = nullptr;
        }
        task->queueNext = nullptr;
    }
    return task;
}

void SerialQueue::TaskList::Append(TaskList& other)
{
    if (other.head == nullptr) {
        return;
    }
    if (tail == nullptr) {
        head = other.head;
    } else {
        tail->queueNext = other.head;
    }
    tail = other.tail;
    other = TaskList();
}

// Called with the mutex held.
void SerialQueue::Recycle(WhenMap::iterator it)
{
    WhenMap::node_type node = whenMap_.extract(it);
    if (spares_.size() < SPARE_NODES) {
        node.mapped() = TaskList();
        spares_.push_back(std::move(node));
    }
}

namespace {

// The intake is a list, and the looper's drain walks it one record at a
// time; each record's line comes from the submitter's core, often from
// another cache complex when the queue runs deep. Each record so also names
// the record its thread pushed PUSH_LOOKAHEAD pushes earlier, which the
// drain reaches that many steps later: it asks for that line ahead and has
// several transfers in flight instead of one. A record of another queue or
// one freed meanwhile only costs a useless prefetch.
constexpr unsigned PUSH_LOOKAHEAD = 24;

SerialTask* RecentPush(SerialTask* task)
{
    static thread_local SerialTask* recent[PUSH_LOOKAHEAD] = {};
    static thread_local unsigned next = 0;
    SerialTask* before = recent[next];
    recent[next] = task;
    next = (next + 1) % PUSH_LOOKAHEAD;
    return before;
}

}  // namespace

int SerialQueue::PushTask(SerialTask* task, uint64_t due)
{
    if (task == nullptr) {
        QRUN_LOGE("failed to push task, task is nullptr\n");
        return -1;
    }
    QRUN_LOGI("push task gid=%llu to qid=%u [%s]\n", static_cast<unsigned long long>(task->base.gid), qid_,
              name_.c_str());
    // One compare-and-swap instead of the lock: the submitter and a busy
    // looper no longer pass the lock and the map between them per task.
    task->due = due;
    task->pushedBefore = RecentPush(task);
    SerialTask* head = intake_.load(std::memory_order_relaxed);
    do {
        task->queueNext = head;
    } while (!intake_.compare_exchange_weak(head, task, std::memory_order_seq_cst, std::memory_order_relaxed));
    if (looperWaiting_.load(std::memory_order_seq_cst)) {
        // The looper holds the lock from its last look until its wait.
        qrun_mutex_lock(&mutex_);
        qrun_cond_broadcast(&cond_);
        qrun_mutex_unlock(&mutex_);
    }
    return 0;
}

uint64_t SerialQueue::DueAfter(uint64_t delayUs)
{
    // A task without delay goes after every queued task and before any
    // task due later than now. While no delayed task was given a due time
    // after the last reading seen, that reading places it there as well as
    // a fresh one: nothing queued is due after it, and a task submitted
    // later is due at or after now. So the submitter reads the clock only
    // for delays and after a delay has moved past the reading; the looper's
    // reading per batch keeps the value fresh.
    if (delayUs == 0) {
        uint64_t seen = clockSeenUs_.load(std::memory_order_acquire);
        if (latestDelayedDueUs_.load(std::memory_order_acquire) <= seen) {
            return seen;
        }
    }
    uint64_t now = NowUs();
    StoreMax(clockSeenUs_, now);
    if (delayUs != 0) {
        StoreMax(latestDelayedDueUs_, now + delayUs);
    }
    return now + delayUs;
}

bool SerialQueue::ArmWait()
{
    looperWaiting_.store(true, std::memory_order_seq_cst);
    if (intake_.load(std::memory_order_seq_cst) != nullptr) {
        looperWaiting_.store(false, std::memory_order_relaxed);
        return false;
    }
    return true;
}

void SerialQueue::DrainIntake()
{
    SerialTask* pushed = intake_.exchange(nullptr, std::memory_order_acquire);
    if (pushed == nullptr) {
        return;
    }
    SerialTask* ordered = nullptr;
    while (pushed != nullptr) {
        // Written below and by the run: fetched once, for writing, from the
        // submitter's core.
        PrefetchLineForWrite(&pushed->queueNext);
        if (pushed->pushedBefore != nullptr) {
            PrefetchLineForWrite(&pushed->pushedBefore->queueNext);
        }
        SerialTask* next = pushed->queueNext;
        pushed->queueNext = ordered;
        ordered = pushed;
        pushed = next;
    }
    while (ordered != nullptr) {
        SerialTask* task = ordered;
        ordered = task->queueNext;
        uint64_t due = task->due;
        // Due times mostly grow: try the latest entry first.
        auto it = !whenMap_.empty() && whenMap_.rbegin()->first == due ? std::prev(whenMap_.end())
                                                                         : whenMap_.find(due);
        if (it != whenMap_.end()) {
            it->second.PushBack(task);
            continue;
        }
        if (spares_.empty()) {
            whenMap_.emplace(due, TaskList()).first->second.PushBack(task);
            continue;
        }
        WhenMap::node_type node = std::move(spares_.back());
        spares_.pop_back();
        node.key() = due;
        node.mapped().PushBack(task);
        whenMap_.insert(std::move(node));
    }
}

int SerialQueue::RemoveTask(SerialTask* task, bool& looperRef)
{
    looperRef = false;
    if (task == nullptr) {
        QRUN_LOGE("failed to remove task, task is nullptr\n");
        return -1;
    }
    QRUN_LOGI("cancel task gid=%llu of qid=%u [%s]\n", static_cast<unsigned long long>(task->base.gid), qid_,
              name_.c_str());
    qrun_mutex_lock(&mutex_);
    DrainIntake();
    for (auto it = whenMap_.begin(); it != whenMap_.end();) {
        TaskList& list = it->second;
        if (list.Empty()) {
            auto next = std::next(it);
            Recycle(it);
            it = next;
            continue;
        }
        SerialTask* prev = nullptr;
        for (SerialTask* node = list.head; node != nullptr; prev = node, node = node->queueNext) {
            if (node != task) {
                continue;
            }
            if (prev == nullptr) {
                list.head = node->queueNext;
            } else {
                prev->queueNext = node->queueNext;
            }
            if (list.tail == node) {
                list.tail = prev;
            }
            node->queueNext = nullptr;
            node->queueState.store(SERIAL_CANCELLED, std::memory_order_relaxed);
            qrun_mutex_unlock(&mutex_);
            return 0;
        }
        ++it;
    }
    qrun_mutex_unlock(&mutex_);
    // Not in the map: still pending only if the looper took it but has not
    // reached it yet.
    int32_t expected = SERIAL_PENDING;
    if (task->queueState.compare_exchange_strong(expected, SERIAL_CANCELLED, std::memory_order_acq_rel)) {
        looperRef = true;
        return 0;
    }
    QRUN_LOGD("remove serial task gid=%llu of [%s] failed, task not waiting in queue\n",
              static_cast<unsigned long long>(task->base.gid), name_.c_str());
    return 1;
}

SerialTask* SerialQueue::TakeNext()
{
    SerialTask* task = taken_.PopFront();
    if (task == prefetched_) {
        prefetched_ = nullptr;
    }
    // The closures' lines are still on the submitter's core, a transfer of
    // longer than a short task when it sits on another cache complex: ask
    // for them TAKE_LOOKAHEAD tasks ahead. The links are the looper's own
    // by now (the drain wrote them).
    constexpr int TAKE_LOOKAHEAD = 8;
    if (prefetched_ == nullptr) {
        SerialTask* ahead = taken_.head;
        for (int i = 0; ahead != nullptr && i < TAKE_LOOKAHEAD; ++i, ahead = ahead->queueNext) {
            __builtin_prefetch(ahead->func_storage, 0, 3);
            prefetched_ = ahead;
        }
    } else if (prefetched_->queueNext != nullptr) {
        prefetched_ = prefetched_->queueNext;
        __builtin_prefetch(prefetched_->func_storage, 0, 3);
    }
    return task;
}

SerialTask* SerialQueue::Next()
{
    // Due tasks taken earlier run without the lock, so a busy queue takes
    // its lock once per batch rather than once per task.
    while (SerialTask* task = TakeNext()) {
        int32_t expected = SERIAL_PENDING;
        if (task->queueState.compare_exchange_strong(expected, SERIAL_PICKED, std::memory_order_acq_rel)) {
            return task;
        }
        // Cancelled meanwhile: the canceller left the queue's reference here.
        task->DecRef();
    }
    qrun_mutex_lock(&mutex_);
    DrainIntake();
    while (whenMap_.empty() && !isExit_) {
        if (ArmWait()) {
            QRUN_LOGD("[%s] is empty, begin to wait\n", name_.c_str());
            qrun_cond_wait(&cond_, &mutex_);
            QRUN_LOGD("[%s] is notified, end to wait\n", name_.c_str());
            looperWaiting_.store(false, std::memory_order_relaxed);
        }
        DrainIntake();
    }
    if (isExit_) {
        QRUN_LOGD("[%s] is exit\n", name_.c_str());
        qrun_mutex_unlock(&mutex_);
        return nullptr;
    }
    uint64_t now = NowUs();
    StoreMax(clockSeenUs_, now);
    auto first = whenMap_.begin();
    if (first->first > now) {
        uint64_t diff = first->first - now;
        QRUN_LOGD("[%s] begin to wait for [%llu us] to get next task\n", name_.c_str(),
                  static_cast<unsigned long long>(diff));
        uint64_t deadlineNs = (NowUs() + diff) * 1000;
        timespec ts;
        ts.tv_sec = static_cast<time_t>(deadlineNs / 1000000000ULL);
        ts.tv_nsec = static_cast<long>(deadlineNs % 1000000000ULL);
        if (ArmWait()) {
            qrun_cond_timedwait(&cond_, &mutex_, &ts);
            looperWaiting_.store(false, std::memory_order_relaxed);
        }
        QRUN_LOGD("[%s] end to wait for [%llu us]\n", name_.c_str(), static_cast<unsigned long long>(diff));
        qrun_mutex_unlock(&mutex_);
        return nullptr;
    }
    // Every due entry in time order: nothing submitted later can be due
    // before them.
    while (!whenMap_.empty() && whenMap_.begin()->first <= now) {
        auto entry = whenMap_.begin();
        taken_.Append(entry->second);
        Recycle(entry);
    }
    mapSize_.store(static_cast<uint32_t>(whenMap_.size()), std::memory_order_release);
    qrun_mutex_unlock(&mutex_);
    SerialTask* task = TakeNext();
    if (task == nullptr) {
        return nullptr;
    }
    int32_t expected = SERIAL_PENDING;
    if (task->queueState.compare_exchange_strong(expected, SERIAL_PICKED, std::memory_order_acq_rel)) {
        return task;
    }
    task->DecRef();
    return nullptr;
}

void SerialQueue::DropTaken()
{
    prefetched_ = nullptr;
    while (SerialTask* task = taken_.PopFront()) {
        int32_t expected = SERIAL_PENDING;
        if (task->queueState.compare_exchange_strong(expected, SERIAL_DROPPED, std::memory_order_acq_rel)) {
            qrun_function_header_t* f = task->Header();
            if (f->destroy != nullptr) {
                f->destroy(f);
            }
            task->Notify();
        }
        task->DecRef();
    }
}

void SerialQueue::Quit()
{
    std::vector<SerialTask*> dropped;
    qrun_mutex_lock(&mutex_);
    QRUN_LOGD("quit [%s] enter\n", name_.c_str());
    if (!isExit_) {
        isExit_ = true;
        qrun_cond_broadcast(&cond_);
        DrainIntake();
        for (auto& entry : whenMap_) {
            while (SerialTask* task = entry.second.PopFront()) {
                task->queueState.store(SERIAL_DROPPED, std::memory_order_relaxed);
                dropped.push_back(task);
            }
        }
        whenMap_.clear();
        spares_.clear();
    }
    QRUN_LOGD("quit [%s] leave\n", name_.c_str());
    qrun_mutex_unlock(&mutex_);
    // Dropped tasks never run, but their closures are released and their
    // waiters let go.
    for (SerialTask* task : dropped) {
        qrun_function_header_t* f = task->Header();
        if (f->destroy != nullptr) {
            f->destroy(f);
        }
        task->Notify();
        task->DecRef();
    }
}

SerialLooper::SerialLooper(const char* name, int qos, uint64_t timeoutUs, qrun_function_header_t* timeoutCb)
    : qid_(g_queueId.fetch_add(1)), timeout_(timeoutUs), timeoutCb_(timeoutCb)
{
    if (name != nullptr && std::char_traits<char>::length(name) <= 128) {
        name_ = name;
    }
    if (timeout_ > 0 && timeoutCb_ != nullptr) {
        SerialTaskFromHeader(timeoutCb_)->IncRef();
    } else {
        timeoutCb_ = nullptr;
    }
    queue_ = std::make_shared<SerialQueue>(qid_, name_);
    // The looper is submitted from a fresh task, so it is nobody's child
    // that a caller's qrun_wait would wait for.
    qrun_dependence_t out{qrun_dependence_data, &handle_};
    qrun_deps_t outs{1, &out};
    void* storage = qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_general);
    qrun_submit_base(create_function_wrapper(storage, std::function<void()>([this, qos] {
                         qrun_task_attr_t attr;
                         qrun_task_attr_init(&attr);
                         qrun_task_attr_set_name(&attr, name_.c_str());
                         qrun_task_attr_set_qos(&attr, static_cast<qrun_qos_t>(qos));
                         void* s = qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_general);
                         qrun_task_handle_t h = qrun_submit_h_base(
                             create_function_wrapper(s, std::function<void()>([this] { Run(); })), nullptr,
                             nullptr, &attr);
                         if (handle_ != nullptr) {
                             qrun_task_handle_destroy(handle_);
                         }
                         handle_ = h;
                         qrun_task_attr_destroy(&attr);
                     })),
                     nullptr, &outs, nullptr);
    monitorSlot_ = QueueMonitor::GetInstance().RegisterQueueId(qid_);
    qrun_wait_deps(&outs);
    if (handle_ == nullptr) {
        QRUN_LOGE("failed to construct serial looper, qid=%u\n", qid_);
    } else {
        QRUN_LOGI("create serial looper [%s] succ, qid=%u\n", name_.c_str(), qid_);
    }
}

SerialTask* SerialTaskFromHeader(qrun_function_header_t* f)
{
    return reinterpret_cast<SerialTask*>(reinterpret_cast<char*>(f) - offsetof(SerialTask, func_storage));
}

SerialLooper::~SerialLooper()
{
    if (!quitDone_) {
        Quit();
    }
    queue_.reset();
    if (handle_ != nullptr) {
        qrun_task_handle_destroy(handle_);
    }
}

void SerialLooper::Run()
{
    QRUN_LOGI("run serial looper [%s] enter, qid=%u\n", name_.c_str(), qid_);
    while (!isExit_.load(std::memory_order_acquire)) {
        SerialTask* task = queue_->Next();
        if (task == nullptr) {
            continue;
        }
        QRUN_LOGI("pick task gid=%llu, qid=%u [%s] remains [%u]\n", static_cast<unsigned long long>(task->base.gid),
                  qid_, name_.c_str(), queue_->MapSize());
        SetTimeoutMonitor(task);
        if (task->handler_ == nullptr) {
            QRUN_LOGE("failed to run task, handler is nullptr\n");
            break;
        }
        QueueMonitor::UpdateQueueInfo(monitorSlot_, task->base.gid);
        DispatchTask(task);
        QueueMonitor::ResetQueueInfo(monitorSlot_);
    }
    queue_->DropTaken();
    QRUN_LOGI("run serial looper [%s] leave, qid=%u\n", name_.c_str(), qid_);
    if (selfRef_ != nullptr) {
        // Destroyed by one of its own tasks: finish the quit here.
        WaitOutstanding();
        if (timeoutCb_ != nullptr) {
            SerialTaskFromHeader(timeoutCb_)->DecRef();
            timeoutCb_ = nullptr;
        }
        quitDone_ = true;
        std::shared_ptr<SerialLooper> last = std::move(selfRef_);
        last.reset();
    }
}

int SerialLooper::SubmitDelayed(SerialTask* task, uint64_t delayUs)
{
    if (task == nullptr) {
        QRUN_LOGE("submit task is nullptr\n");
        return -1;
    }
    if (queue_ == nullptr) {
        QRUN_LOGE("queue is nullptr\n");
        return -1;
    }
    QRUN_LOGD("submit serial task gid=%llu with delay [%llu us], qid=%u\n",
              static_cast<unsigned long long>(task->base.gid), static_cast<unsigned long long>(delayUs), qid_);
    if (TraceAdapter::Instance().TagEnabled()) {
        TraceBegin("P[sq_" + std::to_string(qid_) + "]|" + std::to_string(task->base.gid));
        TraceEnd();
    }
    return queue_->PushTask(task, queue_->DueAfter(delayUs));
}

int SerialLooper::Cancel(SerialTask* task)
{
    if (task == nullptr) {
        QRUN_LOGE("submit task is nullptr\n");
        return -1;
    }
    if (queue_ == nullptr) {
        QRUN_LOGE("queue is nullptr\n");
        return -1;
    }
    bool looperRef = false;
    int ret = queue_->RemoveTask(task, looperRef);
    QRUN_LOGD("cancel serial task gid=%llu return [%d], qid=%u\n", static_cast<unsigned long long>(task->base.gid),
              ret, qid_);
    if (ret == 0) {
        qrun_function_header_t* f = task->Header();
        if (f->destroy != nullptr) {
            f->destroy(f);
        }
        DestroyTask(task, !looperRef);
    }
    return ret;
}

void SerialLooper::DispatchTask(SerialTask* task)
{
    if (task == nullptr) {
        QRUN_LOGE("failed to dispatch, task is nullptr\n");
        return;
    }
    TraceAsyncEnd("E", static_cast<int32_t>(task->base.gid));
    qrun_function_header_t* f = task->Header();
    f->exec(f);
    QRUN_LOGD("dispatch serial task gid=%llu succ, qid=%u\n", static_cast<unsigned long long>(task->base.gid), qid_);
    if (f->destroy != nullptr) {
        f->destroy(f);
    }
    DestroyTask(task);
}

void SerialLooper::DestroyTask(SerialTask* task, bool dropRef)
{
    TraceAsyncEnd("F", static_cast<int32_t>(task->base.gid));
    task->Notify();
    if (dropRef) {
        task->DecRef();
    }
}

void SerialLooper::SetTimeoutMonitor(SerialTask* task)
{
    if (timeout_ == 0) {
        return;
    }
    task->IncRef();
    auto* entry = new TimeoutEntry{WaitEntry(), this, task};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout_);
    // Counted first: the entry may fire before DelayedWakeup returns.
    delayedCbCnt_.fetch_add(1);
    if (DelayedWakeup(deadline, &entry->we, TimeoutFired)) {
        QRUN_LOGD("set watchdog of task gid=%llu of %s qid=%u succ\n", static_cast<unsigned long long>(task->base.gid),
                  name_.c_str(), qid_);
        return;
    }
    delayedCbCnt_.fetch_sub(1);
    task->DecRef();
    delete entry;
    QRUN_LOGW("failed to set watchdog for task gid=%llu in %s qid=%u with timeout [%llu us] \n",
              static_cast<unsigned long long>(task->base.gid), name_.c_str(), qid_,
              static_cast<unsigned long long>(timeout_));
}

void SerialLooper::TimeoutFired(WaitEntry* we)
{
    auto* entry = reinterpret_cast<TimeoutEntry*>(we);
    SerialLooper* looper = entry->looper;
    SerialTask* task = entry->task;
    if (!task->finished.load(std::memory_order_acquire)) {
        looper->RunTimeOutCallback(task);
    }
    task->DecRef();
    delete entry;
    // Last: the looper may be freed as soon as the count reaches 0.
    looper->delayedCbCnt_.fetch_sub(1);
}

void SerialLooper::RunTimeOutCallback(SerialTask* task)
{
    std::string text = "serial queue [" + name_ + "] qid=" + std::to_string(qid_) +
        ", serial task gid=" + std::to_string(task->base.gid) + " execution time exceeds " +
        std::to_string(timeout_) + " us";
    QRUN_LOGE("[%s], %s\n", "SERIAL_TASK_TIMEOUT", text.c_str());
    if (timeoutCb_ != nullptr) {
        timeoutCb_->exec(timeoutCb_);
    }
}

void SerialLooper::WaitOutstanding()
{
    while (timeout_ > 0 && delayedCbCnt_.load() > 0) {
        qrun_usleep(timeout_);
    }
}

bool SerialLooper::CalledFromOwnTask() const
{
    return handle_ != nullptr && this_task::ExecuteCtxTask() == static_cast<CPUEUTask*>(handle_);
}

void SerialLooper::QuitFromOwnTask(std::shared_ptr<SerialLooper> self)
{
    QRUN_LOGI("quit serial looper [%s] enter, qid=%u\n", name_.c_str(), qid_);
    selfRef_ = std::move(self);
    isExit_.store(true, std::memory_order_release);
    queue_->Quit();
    QueueMonitor::ResetQueueInfo(monitorSlot_);
    QRUN_LOGI("quit serial looper [%s] leave, qid=%u\n", name_.c_str(), qid_);
}

void SerialLooper::Quit()
{
    QRUN_LOGI("quit serial looper [%s] enter, qid=%u\n", name_.c_str(), qid_);
    isExit_.store(true, std::memory_order_release);
    queue_->Quit();
    QueueMonitor::ResetQueueInfo(monitorSlot_);
    if (handle_ != nullptr) {
        qrun_dependence_t dep{qrun_dependence_task, handle_};
        qrun_deps_t deps{1, &dep};
        qrun_wait_deps(&deps);
    }
    WaitOutstanding();
    if (timeoutCb_ != nullptr) {
        SerialTaskFromHeader(timeoutCb_)->DecRef();
        timeoutCb_ = nullptr;
    }
    quitDone_ = true;
    QRUN_LOGI("quit serial looper [%s] leave, qid=%u\n", name_.c_str(), qid_);
}

QueueMonitor& QueueMonitor::GetInstance()
{
    static QueueMonitor* monitor = new QueueMonitor();
    return *monitor;
}

namespace {

// Non-zero when the slots' start times come from the coarse clock: one tick
// of it, added to each reading. Set before the first slot is handed out.
int64_t g_startTickNs = 0;

// The coarse clock's tick, 0 when the time-out needs the exact clock. The
// start time only decides whether a task has run past the time-out, and the
// looper writes one per task: the exact clock read is a quarter of a short
// task's cost on the looper, the coarse one a third of that. The coarse
// clock is the monotonic one as of the last tick, so a reading plus one tick
// is never before the true start: a task is never reported early, and at
// most one tick late. That is taken only where a tick is a small share of
// the time-out (the default 30 s against a 4 ms tick); one clock read per
// batch of tasks would not do, as it would date a task from the batch's
// start and report it early by the time of the tasks before it.
int64_t CoarseStartTickNs(uint64_t timeoutUs)
{
    constexpr uint64_t TIMEOUT_PER_TICK = 250;
    timespec res;
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &res) != 0) {
        return 0;
    }
    int64_t tickNs = static_cast<int64_t>(res.tv_sec) * 1000000000LL + res.tv_nsec;
    if (tickNs <= 0 || static_cast<uint64_t>(tickNs) * TIMEOUT_PER_TICK > timeoutUs * 1000ULL) {
        return 0;
    }
    return tickNs;
}

}  // namespace

QueueMonitor::QueueMonitor()
{
    // 64 bits: a time-out above 71.6 minutes must not wrap.
    timeoutUs_ = static_cast<uint64_t>(qrun_watchdog_get_timeout()) * 1000ULL;
    if (timeoutUs_ <= 999) {
        QRUN_LOGE("failed to setup watchdog because [%llu] us less than precision threshold\n",
                  static_cast<unsigned long long>(timeoutUs_));
        timeoutUs_ = 0;
        return;
    }
    g_startTickNs = CoarseStartTickNs(timeoutUs_);
    SendDelayedWorker(std::chrono::steady_clock::now() + std::chrono::microseconds(timeoutUs_));
    QRUN_LOGD("send delayedworker with %llu us\n", static_cast<unsigned long long>(timeoutUs_));
}

QueueMonitor::Slot* QueueMonitor::RegisterQueueId(uint32_t qid)
{
    std::unique_lock<std::shared_mutex> guard(mutex_);
    Slot* slot;
    if (queuesRunningInfo_.size() == qid) {
        queuesRunningInfo_.emplace_back();
        QRUN_LOGD("queue registration in monitor gid=%u in turn succ\n", qid);
        slot = &queuesRunningInfo_.back();
    } else {
        while (queuesRunningInfo_.size() <= qid) {
            queuesRunningInfo_.emplace_back();
        }
        QRUN_LOGD("queue registration in monitor gid=%u by skip succ\n", qid);
        slot = &queuesRunningInfo_[qid];
    }
    // Without a time-out no check ever reads the slots: the looper then
    // spares its clock read and stores on every task.
    return timeoutUs_ == 0 ? nullptr : slot;
}

// The time goes first: a checker that sees the new task's id sees its start.
void QueueMonitor::UpdateQueueInfo(Slot* slot, uint64_t gid)
{
    if (slot == nullptr) {
        return;
    }
    int64_t sinceNs;
    timespec now;
    if (g_startTickNs != 0 && clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0) {
        sinceNs = static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec + g_startTickNs;
    } else {
        sinceNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    }
    slot->sinceNs.store(sinceNs, std::memory_order_relaxed);
    slot->gid.store(gid, std::memory_order_release);
}

// A quitting queue may reset its slot while its looper still runs: both
// only store.
void QueueMonitor::ResetQueueInfo(Slot* slot)
{
    if (slot != nullptr) {
        slot->gid.store(0, std::memory_order_release);
    }
}

void QueueMonitor::SendDelayedWorker(time_point_t tp)
{
    while (!DelayedWakeup(tp, &we_, CheckQueuesStatus)) {
        QRUN_LOGW("failed to set delayedworker because the given timestamp has passed\n");
        tp = std::chrono::steady_clock::now() + std::chrono::nanoseconds(500000);
    }
}

void QueueMonitor::CheckQueuesStatus(WaitEntry*)
{
    QueueMonitor& self = GetInstance();
    auto now = std::chrono::steady_clock::now();
    auto threshold = now - std::chrono::microseconds(self.timeoutUs_) + std::chrono::nanoseconds(500000);
    auto earliest = now;
    size_t size;
    {
        std::shared_lock<std::shared_mutex> guard(self.mutex_);
        size = self.queuesRunningInfo_.size();
    }
    for (size_t qid = 0; qid < size; ++qid) {
        // Slots stay in place, but the deque's index may grow under a
        // registration; the callback below runs without the lock.
        Slot* slotp;
        {
            std::shared_lock<std::shared_mutex> guard(self.mutex_);
            slotp = &self.queuesRunningInfo_[qid];
        }
        Slot& slot = *slotp;
        uint64_t gid = slot.gid.load(std::memory_order_acquire);
        if (gid == 0) {
            continue;
        }
        int64_t sinceNs = slot.sinceNs.load(std::memory_order_relaxed);
        time_point_t since{std::chrono::steady_clock::duration(sinceNs)};
        if (since >= threshold) {
            earliest = std::min(earliest, since);
            continue;
        }
        std::string text = "SERIAL_TASK_TIMEOUT: serial queue qid=" + std::to_string(qid) +
            ", serial task gid=" + std::to_string(gid) + " execution " + std::to_string(self.timeoutUs_) +
            " us.";
        QRUN_LOGE("%s\n", text.c_str());
        qrun_watchdog_cb cb = qrun_watchdog_get_cb();
        if (cb != nullptr) {
            cb(gid, text.c_str(), static_cast<uint32_t>(text.size()));
        }
        // Pushed back one period, unless the looper has moved on to another
        // task meanwhile (then its own start stands).
        if (slot.gid.load(std::memory_order_acquire) == gid) {
            int64_t later = sinceNs +
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::microseconds(self.timeoutUs_)).count();
            slot.sinceNs.compare_exchange_strong(sinceNs, later, std::memory_order_relaxed);
        }
    }
    self.SendDelayedWorker(earliest + std::chrono::microseconds(self.timeoutUs_));
    QRUN_LOGD("global watchdog completed queue status check and scheduled the next\n");
}

}  // namespace qrun
