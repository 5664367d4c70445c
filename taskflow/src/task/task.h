// Task records, the task state machine and the task factory.
#ifndef QRUN_TASK_TASK_H
#define QRUN_TASK_TASK_H

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "qrun/type_def.h"

namespace qrun {

struct CoRoutine;
class CPUEUTask;
class SCPUEUTask;
struct VersionCtx;

struct LinkedList {
    LinkedList* prev;
    LinkedList* next;
    LinkedList() : prev(this), next(this) {}
    bool InList() const { return next != nullptr && next != this; }
};

// The task's own wait entry; its node is also the ready-queue link.
struct WaitEntry {
    WaitEntry() : wqPrev(&node), wqNext(&node) {}
    LinkedList node;
    LinkedList* wqPrev;
    LinkedList* wqNext;
    CPUEUTask* task = nullptr;
    int32_t weType = 0;
};

struct TaskBase {
    TaskBase();
    uint64_t reserved = 0;
    // Non-zero only in executor tasks, which keep it at the same distance
    // before their ready-queue link.
    uint64_t type = 0;
    WaitEntry fq_we;
    uint64_t gid;
};

// Next process-wide task id (the first is 1).
uint64_t NextTaskGid();

struct task_attr_private {
    int32_t qos = qrun_qos_default;
    std::string name;
    uint64_t delay = 0;
};
static_assert(sizeof(task_attr_private) <= sizeof(qrun_task_attr_t), "attribute storage holds the record");
static_assert(alignof(task_attr_private) <= alignof(qrun_task_attr_t), "attribute storage is aligned");

class TaskState {
public:
    enum State { PENDING = 0, READY, RUNNING, BLOCKED, EXITED, MAX };
    using Op = std::function<bool(CPUEUTask*)>;

    static const char* String(int state);
    static int OnTransition(State next, CPUEUTask* task, const Op& op);
    // The same with no op of the caller's: every task passes here several
    // times, and an empty op was one more callable built, tested and dropped.
    static int OnTransition(State next, CPUEUTask* task);
    // One callback per state; READY and EXITED are filled by the
    // scheduler and the dependence manager. A plain function and its
    // object rather than a std::function: every task passes READY and
    // EXITED, and only these two are ever installed.
    struct StateOp {
        bool (*fn)(void* owner, CPUEUTask* task) = nullptr;
        void* owner = nullptr;
    };
    static StateOp ops[MAX];

    State curState = PENDING;
    State preState = PENDING;
};

enum Denpence { DEPENCE_INIT = 0, DATA_DEPENCE, CALL_DEPENCE, CONDITION_DEPENCE };

// The versions a task reads or writes: nearly always one or two, held in
// the record itself; longer lists go to the heap. A record is built on the
// submitting thread and freed on a worker, so a heap list per task was a
// malloc on one and a free on the other for every task with dependences.
class VersionList {
public:
    VersionList() = default;
    VersionList(const VersionList&) = delete;
    VersionList& operator=(const VersionList&) = delete;
    // Not a destructor: a record's lists are read at its end only when it
    // named addresses, so that the end of every other task does not fetch
    // their line from the submitter's core.
    void ReleaseHeap()
    {
        if (items_ != inline_) {
            delete[] items_;
            items_ = inline_;
            capacity_ = INLINE_ITEMS;
        }
        size_ = 0;
    }

    VersionCtx** begin() { return items_; }
    VersionCtx** end() { return items_ + size_; }
    VersionCtx* const* begin() const { return items_; }
    VersionCtx* const* end() const { return items_ + size_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void reserve(size_t capacity)
    {
        if (capacity <= capacity_) {
            return;
        }
        auto* grown = new VersionCtx*[capacity];
        std::copy(items_, items_ + size_, grown);
        if (items_ != inline_) {
            delete[] items_;
        }
        items_ = grown;
        capacity_ = capacity;
    }
    void push_back(VersionCtx* version)
    {
        if (size_ == capacity_) {
            reserve(capacity_ * 2);
        }
        items_[size_++] = version;
    }
    // Removes the entry at position, keeping the order of the others.
    void erase(VersionCtx** position)
    {
        std::copy(position + 1, end(), position);
        --size_;
    }

private:
    static constexpr size_t INLINE_ITEMS = 2;
    VersionCtx* inline_[INLINE_ITEMS] = {};
    VersionCtx** items_ = inline_;
    size_t size_ = 0;
    size_t capacity_ = INLINE_ITEMS;
};

// A task's name, kept in the record while it fits: nested names such as
// "t1.2.1.2.1" pass std::string's 15 characters kept in place, and each
// record is built on one thread and freed on another, so every such name
// was a malloc and a free across threads.
class TaskName {
public:
    // Only the terminator is written: a record's name is built on the
    // submitter for every task, and the room behind it is never read.
    TaskName() { inline_[0] = '\0'; }
    TaskName(const TaskName&) = delete;
    TaskName& operator=(const TaskName&) = delete;
    ~TaskName()
    {
        if (data_ != inline_) {
            delete[] data_;
        }
    }

    TaskName& operator=(const std::string& text)
    {
        size_ = 0;
        return Append(text.data(), text.size());
    }
    TaskName& operator=(const char* text) { return *this = std::string(text); }
    TaskName& Append(const char* text, size_t count)
    {
        Reserve(size_ + count);
        std::copy(text, text + count, data_ + size_);
        size_ += count;
        data_[size_] = '\0';
        return *this;
    }
    TaskName& Append(const TaskName& other) { return Append(other.data_, other.size_); }
    TaskName& Append(char c) { return Append(&c, 1); }

    const char* c_str() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    operator std::string() const { return std::string(data_, size_); }
    bool operator==(const char* text) const { return std::string(*this) == text; }
    bool operator==(const std::string& text) const { return std::string(*this) == text; }

private:
    static constexpr size_t INLINE_CHARS = 48;

    void Reserve(size_t length)
    {
        if (length < capacity_) {
            return;
        }
        size_t capacity = length + 1 > capacity_ * 2 ? length + 1 : capacity_ * 2;
        char* grown = new char[capacity];
        std::copy(data_, data_ + size_ + 1, grown);
        if (data_ != inline_) {
            delete[] data_;
        }
        data_ = grown;
        capacity_ = capacity;
    }

    char* data_ = inline_;
    size_t size_ = 0;
    size_t capacity_ = INLINE_CHARS;
    char inline_[INLINE_CHARS];
};

inline std::string operator+(const std::string& left, const TaskName& right) { return left + right.c_str(); }
inline std::string operator+(const char* left, const TaskName& right) { return std::string(left) + right.c_str(); }
inline std::ostream& operator<<(std::ostream& out, const TaskName& name) { return out << name.c_str(); }

constexpr size_t FUNC_STORAGE_BYTES = 96;

class CPUEUTask : public TaskBase {
public:
    CPUEUTask(const task_attr_private* attr, CPUEUTask* parent, uint64_t seq, int qos);
    virtual ~CPUEUTask() = default;
    virtual void freeMem();
    virtual void RecycleTask() = 0;

    void SetQos(int newQos);
    bool IsRoot() const { return parent == nullptr; }
    qrun_function_header_t* Header() { return reinterpret_cast<qrun_function_header_t*>(func_storage); }

    // Renders a task's stack (the caller's own when task is null or running).
    static void DumpTask(CPUEUTask* task, std::string& out, bool toString = true);

    std::atomic<int32_t> refCount{1};
    void* waitEntry = nullptr;
    bool wokenByTimeout = false;
    // Set at submission when the task named any address; the version sets
    // themselves may change under the dependence locks while the task runs.
    // Kept beside the fields every run touches: a task's end reads it.
    bool hasVersions = false;
    // Set when the task's versions nest with its parent's or its children's:
    // merges then rewrite version lists across addresses, so its dependence
    // work locks every shard.
    bool nestedDeps = false;
    std::atomic<uint32_t> execState{0};
    uint32_t releaseMark = 2;
    alignas(16) char func_storage[FUNC_STORAGE_BYTES];
    CPUEUTask* parent;
    uint64_t seq;
    CoRoutine* coroutine = nullptr;
    std::vector<std::string> traceTag;
    std::mutex lock;
    TaskState state;
    std::atomic<uint64_t> childCount{0};
    TaskName name;
    int qos;
};

// A record's first five lines: the type word, the counts and the closure,
// the parent and coroutine, the state and child count, which a run reads
// or writes first.
constexpr size_t TASK_RUN_BYTES = 5 * 64;

class SCPUEUTask : public CPUEUTask {
public:
    SCPUEUTask(const task_attr_private* attr, CPUEUTask* parent, uint64_t seq, int qos);
    ~SCPUEUTask() override;
    void RecycleTask() override;

    void MultiDepenceAdd(Denpence d);
    void DecDepRef();
    // DecDepRef in two steps: true when this dropped the last open
    // dependence; the caller then owes the task one EnterReady.
    bool DropDep();
    void EnterReady();
    void DecChildRef();
    void DecWaitDataRef();

    // First of the dependence fields: its destructor is the one read of
    // them at the end of a task that named no address.
    std::vector<CPUEUTask*> inputHandleTasks;
    // A task names few addresses, each once: plain lists, searched in line.
    // They grow only at the submission that sets hasVersions.
    VersionList readVersions;
    VersionList writtenVersions;
    Denpence blockReason = DEPENCE_INIT;
    std::atomic<uint64_t> openDeps{0};
    std::atomic<uint64_t> childWaitRefCnt{0};
    uint64_t awaitedVersions = 0;
};

// Only a thread's root task waits on condition variables (every other task
// waits as a coroutine), so they live here rather than in every record,
// each of which would build and destroy two per task.
//
// A root keeps its own child count, not childWaitRefCnt: the owner counts
// its submissions on a line of its own and finishers count completions in
// slots picked by thread, so that a submission and a completion write no
// common line. A waiter (or the owner leaving) publishes the total it waits
// for; a finisher that then finds the slots at that total claims the watch
// and wakes the waiter (or frees the root). A finisher is marked in its
// slot while it reads the root, and the root is freed only once no slot
// holds a mark.
class RootTask : public SCPUEUTask {
public:
    explicit RootTask(const task_attr_private* attr) : SCPUEUTask(attr, nullptr, 0, qrun_qos_default) {}
    RootTask(const RootTask&) = delete;
    RootTask& operator=(const RootTask&) = delete;

    // Owner only: one more child.
    void ChildSubmitted() { submitted_.store(submitted_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    // Any thread, once per child, as its last use of the child's parent.
    // May free the root.
    void ChildFinished();
    // Owner only: blocks until every child submitted so far has finished.
    void WaitChildren();
    // Owner only, at its thread's end: frees the root now or leaves that to
    // the last child to finish.
    void OwnerLeaves();
    // Children not yet finished; exact only on the owner with none running.
    uint64_t Outstanding() const { return (submitted_.load(std::memory_order_relaxed) - DoneSum()) & DONE_MASK; }

    std::condition_variable childrenDone;
    std::condition_variable dataReady;

private:
    // A slot's word: completions counted from bit 24 (modulo 2^40, ample
    // for the children outstanding at once), finishers inside below.
    static constexpr uint64_t DONE_ONE = uint64_t{1} << 24;
    static constexpr uint64_t INSIDE_MASK = DONE_ONE - 1;
    static constexpr uint64_t DONE_MASK = (uint64_t{1} << 40) - 1;
    static constexpr uint64_t NOT_WATCHED = ~uint64_t{0};
    static constexpr uint64_t OWNER_GONE = uint64_t{1} << 62;
    static constexpr unsigned SLOTS = 16;
    struct alignas(64) Slot {
        std::atomic<uint64_t> word{0};
    };

    uint64_t DoneSum() const;
    // The watch was claimed: the claimer wakes the waiter, or frees the root
    // once every other finisher has left.
    void WaitFinishersLeft() const;

    alignas(64) std::atomic<uint64_t> submitted_{0};
    alignas(64) std::atomic<uint64_t> watch_{NOT_WATCHED};
    bool woken_ = false;  // under lock
    Slot slots_[SLOTS];
};

// Drops one reference; the holder that reaches 0 frees the record.
void ReleaseTaskRef(CPUEUTask* task);

// Where records of T come from and go back to: one process-wide pair of
// callbacks per T, replaced together by RegistCb. Each T's Instance is
// defined once, beside the code that owns T.
template <typename T>
class CallbackFactory {
public:
    using AllocCb = std::function<T*()>;
    using FreeCb = std::function<void(T*)>;
    static CallbackFactory& Instance();
    static T* Alloc() { return Instance().alloc_(); }
    static void Free(T* record) { Instance().free_(record); }
    static void RegistCb(AllocCb alloc, FreeCb free)
    {
        Instance().alloc_ = std::move(alloc);
        Instance().free_ = std::move(free);
    }

private:
    AllocCb alloc_;
    FreeCb free_;
};

using TaskFactory = CallbackFactory<CPUEUTask>;
template <>
TaskFactory& TaskFactory::Instance();

// Counts of tasks per state and the figures of CalcTaskTime.
class TaskManager {
public:
    static TaskManager& Instance();
    void TaskStateCount(CPUEUTask* task);
    uint64_t Count(int state) const { return counters_[state].load(); }

private:
    std::atomic<uint64_t> counters_[TaskState::MAX] = {};
    double avgWait_ = 0;
    uint64_t maxWait_ = 0;
    double avgExec_ = 0;
    uint64_t maxExec_ = 0;
};

struct TaskStateStat {
    static uint64_t WaitingTime(uint64_t readyNs, uint64_t runningNs)
    {
        return runningNs == 0 ? 0 : (runningNs - readyNs) / 1000;
    }
    static uint64_t RunningTime(uint64_t runningNs, uint64_t exitNs)
    {
        return exitNs == 0 ? 0 : (exitNs - runningNs) / 1000;
    }
};

// Offset of the function storage inside a pooled task record.
size_t FuncStorageOffset();
SCPUEUTask* TaskFromStorage(void* storage);

}  // namespace qrun

#endif
