#include "task/task.h"

#include <charconv>
#include <cstring>
#include <thread>

#include "util/counters.h"
#include "util/qrun_log.h"
#include "util/simple_allocator.h"
#include "util/trace.h"

namespace qrun {

namespace {
// Alone on its cache line: every submission bumps it while workers update
// their own counters nearby.
struct alignas(64) GidCounter {
    std::atomic<uint64_t> value{0};
};
GidCounter g_taskGid;
}  // namespace

uint64_t NextTaskGid()
{
    return g_taskGid.value.fetch_add(1, std::memory_order_relaxed) + 1;
}

TaskBase::TaskBase() : gid(NextTaskGid()) {}

TaskState::StateOp TaskState::ops[TaskState::MAX];

const char* TaskState::String(int state)
{
    static const char* const names[] = {"PENDING", "READY", "RUNNING", "BLOCKED", "EXITED", "MAX"};
    return state >= 0 && state <= MAX ? names[state] : "MAX";
}

namespace {
// The transition and the state's own callback; the caller's op, if any,
// follows when this returns 1.
inline int TransitionAndNotify(TaskState::State next, CPUEUTask* task)
{
    if (task == nullptr) {
        QRUN_LOGE_AS("OnTransition", "task nullptr\n");
        return -1;
    }
    if (task->IsRoot()) {
        QRUN_LOGD_AS("OnTransition", "task root no state transition\n");
        return 0;
    }
    if (task->state.curState == TaskState::EXITED) {
        QRUN_LOGE_AS("OnTransition", "task[%s] have finished\n", task->name.c_str());
        return -1;
    }
    TaskState::State old = task->state.curState;
    task->state.preState = old;
    task->state.curState = next;
    QRUN_LOGD_AS("OnTransition", "task(%s) status: %s -=> %s \n", task->name.c_str(), TaskState::String(old),
                 TaskState::String(next));
    const TaskState::StateOp& stateOp = TaskState::ops[next];
    if (stateOp.fn != nullptr && !stateOp.fn(stateOp.owner, task)) {
        return -1;
    }
    return 1;
}
}  // namespace

int TaskState::OnTransition(State next, CPUEUTask* task, const Op& op)
{
    int result = TransitionAndNotify(next, task);
    if (result != 1) {
        return result;
    }
    return !op || op(task) ? 0 : -1;
}

int TaskState::OnTransition(State next, CPUEUTask* task)
{
    int result = TransitionAndNotify(next, task);
    return result == 1 ? 0 : result;
}

CPUEUTask::CPUEUTask(const task_attr_private* attr, CPUEUTask* parentTask, uint64_t childSeq, int taskQos)
    : parent(parentTask), seq(childSeq), qos(taskQos)
{
    fq_we.task = this;
    if (attr != nullptr && !attr->name.empty()) {
        name = attr->name;
    } else if (parent == nullptr) {
        name = "root";
    } else {
        // Built in place: one task per submission, so no temporaries.
        char digits[24];
        char* end = std::to_chars(digits, digits + sizeof(digits), seq).ptr;
        if (parent->parent == nullptr) {
            name.Append('t');
        } else {
            name.Append(parent->name).Append('.');
        }
        name.Append(digits, static_cast<size_t>(end - digits));
    }
    QRUN_LOGD("create task name:%s gid=%lu\n", name.c_str(), static_cast<unsigned long>(gid));
}

void CPUEUTask::SetQos(int newQos)
{
    if (newQos == qrun_qos_inherit) {
        if (parent != nullptr && parent != this) {
            qos = parent->qos;
        }
        QRUN_LOGD("Change task %s QoS %d\n", name.c_str(), qos);
    } else {
        qos = newQos;
    }
}

void CPUEUTask::freeMem()
{
    if (GetBboxEnableState() != 0) {
        BboxFreeze();
    }
    TaskFactory::Free(this);
}

void ReleaseTaskRef(CPUEUTask* task)
{
    if (task->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        task->freeMem();
    }
}

SCPUEUTask::SCPUEUTask(const task_attr_private* attr, CPUEUTask* parentTask, uint64_t childSeq, int taskQos)
    : CPUEUTask(attr, parentTask, childSeq, taskQos)
{
}

SCPUEUTask::~SCPUEUTask()
{
    if (hasVersions) {
        readVersions.ReleaseHeap();
        writtenVersions.ReleaseHeap();
    }
}

void SCPUEUTask::RecycleTask()
{
    // A task that made no child has no completion to race with: its record
    // goes back without its lock. The count is written only by the thread
    // running the task, which is the one recycling it; a record given
    // children some other way than by submitting them still waits for them.
    if (childCount.load(std::memory_order_relaxed) == 0 && childWaitRefCnt.load(std::memory_order_relaxed) == 0) {
        QRUN_LOGD("free SCPUEUTask:%s gid=%lu\n", name.c_str(), static_cast<unsigned long>(gid));
        ReleaseTaskRef(this);
        return;
    }
    std::unique_lock<std::mutex> guard(lock);
    if (childWaitRefCnt.load() != 0) {
        // The last child to finish drops the runtime's reference.
        releaseMark = 8;
        return;
    }
    QRUN_LOGD("free SCPUEUTask:%s gid=%lu\n", name.c_str(), static_cast<unsigned long>(gid));
    guard.unlock();
    ReleaseTaskRef(this);
}

void SCPUEUTask::MultiDepenceAdd(Denpence d)
{
    static const char* const names[] = {"DEPENCE_INIT", "DATA_DEPENCE", "CALL_DEPENCE", "CONDITION_DEPENCE"};
    QRUN_LOGD("task(%s) ADD_DENPENCE(%s)\n", name.c_str(), names[d]);
    blockReason = d;
}

void SCPUEUTask::DecDepRef()
{
    if (DropDep()) {
        EnterReady();
    }
}

bool SCPUEUTask::DropDep()
{
    return openDeps.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

void SCPUEUTask::EnterReady()
{
    QRUN_LOGI("Undependency completed, enter ready queue, task[%lu], name[%s]\n", static_cast<unsigned long>(gid),
              name.c_str());
    TraceInstant("QRWK|", gid);
    TaskState::OnTransition(TaskState::READY, this);
    TaskEnQueuCounterInc();
}

// Acts on this task's parent: one child fewer.
void SCPUEUTask::DecChildRef()
{
    SCPUEUTask* p = static_cast<SCPUEUTask*>(parent);
    if (p->parent == nullptr) {
        auto* root = static_cast<RootTask*>(p);
        // A root keeps no childWaitRefCnt: the line shows what its
        // finishers' slots add up to.
        QRUN_LOGD("DecChildRef parent task:%s, childWaitRefCnt=%u\n", root->name.c_str(),
                  static_cast<unsigned int>(root->Outstanding()));
        ScopedTrace trace(2, "taskDecChildRef");
        root->ChildFinished();
        return;
    }
    QRUN_LOGD("DecChildRef parent task:%s, childWaitRefCnt=%u\n", p->name.c_str(),
              static_cast<unsigned int>(p->childWaitRefCnt.load()));
    ScopedTrace trace(2, "taskDecChildRef");
    // Only the step to zero needs the parent's lock (it races with the
    // parent's recycling and waits); earlier children just count down.
    // The first compare-and-swap goes on a guess (a parent with two
    // children left) rather than a load: the line, written by the parent's
    // worker or by other children, then comes once, for writing, instead
    // of shared and then again. A wrong guess reads the count all the same.
    uint64_t count = 2;
    while (count > 1) {
        if (p->childWaitRefCnt.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
            return;
        }
    }
    std::unique_lock<std::mutex> guard(p->lock);
    if (p->childWaitRefCnt.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    if (p->releaseMark == 8) {
        QRUN_LOGD("free CPUEUTask:%s gid=%lu\n", p->name.c_str(), static_cast<unsigned long>(p->gid));
        guard.unlock();
        ReleaseTaskRef(p);
        return;
    }
    if (p->blockReason == CALL_DEPENCE) {
        p->blockReason = DEPENCE_INIT;
        guard.unlock();
        TraceInstant("QRWK|", p->gid);
        TaskState::OnTransition(TaskState::READY, p);
    }
}

namespace {
// Finishing threads spread over the root's slots in the order they first
// finish a root's child: the workers, which finish nearly all of them,
// each get a slot of their own.
unsigned FinisherSlot(unsigned slots)
{
    static std::atomic<unsigned> next{0};
    thread_local unsigned mine = next.fetch_add(1, std::memory_order_relaxed);
    return mine % slots;
}
}  // namespace

uint64_t RootTask::DoneSum() const
{
    uint64_t sum = 0;
    for (const Slot& slot : slots_) {
        sum += slot.word.load() >> 24;
    }
    return sum & DONE_MASK;
}

void RootTask::WaitFinishersLeft() const
{
    for (const Slot& slot : slots_) {
        for (unsigned spins = 0; (slot.word.load(std::memory_order_acquire) & INSIDE_MASK) != 0; ++spins) {
            if (spins >= 64) {
                std::this_thread::yield();
            }
        }
    }
}

void RootTask::ChildFinished()
{
    Slot& slot = slots_[FinisherSlot(SLOTS)];
    // Counted and marked inside in one step; both orders below are
    // sequentially consistent against the waiter's publication and sum, so
    // either it sees this completion or this finisher sees its watch.
    slot.word.fetch_add(DONE_ONE + 1);
    uint64_t watched = watch_.load();
    if (watched != NOT_WATCHED && DoneSum() == (watched & DONE_MASK) &&
        watch_.compare_exchange_strong(watched, NOT_WATCHED)) {
        if ((watched & OWNER_GONE) != 0) {
            slot.word.fetch_sub(1, std::memory_order_release);
            WaitFinishersLeft();
            delete this;
            return;
        }
        std::lock_guard<std::mutex> guard(lock);
        woken_ = true;
        blockReason = DEPENCE_INIT;
        childrenDone.notify_all();
    }
    // The last touch of the root: its owner frees it only once no slot
    // holds a finisher.
    slot.word.fetch_sub(1, std::memory_order_release);
}

void RootTask::WaitChildren()
{
    std::unique_lock<std::mutex> guard(lock);
    MultiDepenceAdd(CALL_DEPENCE);
    QRUN_LOGD_AS("onWait", "onWait name:%s gid=%lu\n", name.c_str(), static_cast<unsigned long>(gid));
    uint64_t target = submitted_.load(std::memory_order_relaxed) & DONE_MASK;
    watch_.store(target);
    uint64_t expected = target;
    if (DoneSum() == target && watch_.compare_exchange_strong(expected, NOT_WATCHED)) {
        // Nothing was outstanding: the thread is not blocked, so the reason
        // does not stay set as it would after a wait.
        blockReason = DEPENCE_INIT;
        return;
    }
    // Not done, or a finisher claimed the watch: it wakes this thread.
    childrenDone.wait(guard, [this] { return woken_; });
    woken_ = false;
}

void RootTask::OwnerLeaves()
{
    // Inside like a finisher: one that claims the watch frees the root and
    // must wait for this thread's reads too.
    Slot& slot = slots_[FinisherSlot(SLOTS)];
    slot.word.fetch_add(1);
    uint64_t target = (submitted_.load(std::memory_order_relaxed) & DONE_MASK) | OWNER_GONE;
    watch_.store(target);
    uint64_t expected = target;
    bool claimed = DoneSum() == (target & DONE_MASK) && watch_.compare_exchange_strong(expected, NOT_WATCHED);
    slot.word.fetch_sub(1, std::memory_order_release);
    if (claimed) {
        WaitFinishersLeft();
        delete this;
    }
    // Otherwise the finisher that claims the watch frees the root.
}

void SCPUEUTask::DecWaitDataRef()
{
    ScopedTrace trace(2, "taskDecWaitData");
    std::unique_lock<std::mutex> guard(lock);
    if (--awaitedVersions != 0 || blockReason != DATA_DEPENCE) {
        return;
    }
    blockReason = DEPENCE_INIT;
    if (parent == nullptr) {
        static_cast<RootTask*>(this)->dataReady.notify_all();
        return;
    }
    guard.unlock();
    TraceInstant("QRWK|", gid);
    TaskState::OnTransition(TaskState::READY, this);
    TaskEnQueuCounterInc();
}

template <>
TaskFactory& TaskFactory::Instance()
{
    static TaskFactory factory;
    return factory;
}

TaskManager& TaskManager::Instance()
{
    static TaskManager manager;
    return manager;
}

void TaskManager::TaskStateCount(CPUEUTask* task)
{
    int pre = task->state.preState;
    int cur = task->state.curState;
    if (pre != cur) {
        uint64_t old = counters_[pre].load();
        while (old != 0 && !counters_[pre].compare_exchange_weak(old, old - 1)) {
        }
        counters_[cur].fetch_add(1);
    }
    if (cur == TaskState::EXITED && counters_[TaskState::EXITED].load() % 1024 == 0) {
        QRUN_LOGW_AS("CalcTaskTime",
                     "Task-done num: %lu; wait-time aver : %.2f us, max: %lu us; exec-time: aver %.2f us, max: %lu us\n",
                     static_cast<unsigned long>(counters_[TaskState::EXITED].load()), avgWait_,
                     static_cast<unsigned long>(maxWait_), avgExec_, static_cast<unsigned long>(maxExec_));
    }
}

size_t FuncStorageOffset()
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return offsetof(SCPUEUTask, func_storage);
#pragma GCC diagnostic pop
}

SCPUEUTask* TaskFromStorage(void* storage)
{
    return reinterpret_cast<SCPUEUTask*>(static_cast<char*>(storage) - FuncStorageOffset());
}

}  // namespace qrun
