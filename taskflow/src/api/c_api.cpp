// The runtime's front door: start-up registration and the C API.
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "api/function_wrapper.h"
#include "co/coroutine.h"
#include "dm/dependence_manager.h"
#include "eu/execute_unit.h"
#include "eu/thread_group.h"
#include "eu/worker_manager.h"
#include "qrun/task.h"
#include "queue/serial_queue.h"
#include "sched/scheduler.h"
#include "sync/poller.h"
#include "task/task.h"
#include "util/counters.h"
#include "util/qrun_log.h"
#include "util/simple_allocator.h"
#include "util/trace.h"

namespace qrun {

// Connects the C API to the runtime's singletons: a load-time constructor installs the factories
// and instance callbacks, and the exported functions check their arguments and forward.
// Submissions of function storage meet in SubmitCommon, which hands them to the dependence manager
// directly or, with a delay, behind a sleeping task. Calls about the running task, pollers and
// timers start from the calling thread's ExecuteCtx. Functions that reach the worker manager or
// scheduler without the dependence manager touch QRUNFacade first, so that it exists by then.
template void exec_function_wrapper<std::function<void()>>(void*);
template void destroy_function_wrapper<std::function<void()>>(void*);

namespace {

using TaskPool = SimpleAllocator<SCPUEUTask>;

// The priority puts this ahead of constructors in the same binary that have a larger one or none,
// so ordinary static initialisers find the factories and callbacks in place. The pool deals in
// SCPUEUTask slots while the factory speaks of CPUEUTask, hence the casts in both directions.
__attribute__((constructor(201))) void qrun_init()
{
    TaskFactory::RegistCb([]() -> CPUEUTask* { return static_cast<CPUEUTask*>(TaskPool::AllocMem()); },
                          [](CPUEUTask* task) { TaskPool::FreeMem(static_cast<SCPUEUTask*>(task)); });
    SchedulerFactory::RegistCb([]() -> TaskScheduler* { return new SFIFOScheduler(); },
                               [](TaskScheduler* scheduler) { delete scheduler; });
    DependenceManager::RegistInsCb(SDependenceManager::Instance);
    ExecuteUnit::RegistInsCb(SExecuteUnit::Instance);
    QRUNScheduler::RegistInsCb(SQRUNScheduler::Instance);
}

class QRUNFacade {
public:
    // The function-local static lets the first caller create the dependence manager exactly once,
    // even when several threads arrive together.
    static QRUNFacade& Instance()
    {
        static QRUNFacade facade;
        return facade;
    }

private:
    QRUNFacade() { DependenceManager::Instance(); }
};

DependenceManager& Dm()
{
    QRUNFacade::Instance();
    return DependenceManager::Instance();
}

// The caller's opaque storage holds a task_attr_private built by qrun_task_attr_init. Null stays
// null, which the submit paths rely on to mean that no attributes were given.
task_attr_private* Attr(qrun_task_attr_t* attr)
{
    return reinterpret_cast<task_attr_private*>(attr);
}

const task_attr_private* Attr(const qrun_task_attr_t* attr)
{
    return reinterpret_cast<const task_attr_private*>(attr);
}

qrun_task_handle_t submit_impl(bool wantHandle, qrun_function_header_t* f, const qrun_deps_t* ins,
                               const qrun_deps_t* outs, const task_attr_private* attr)
{
    qrun_task_handle_t handle = nullptr;
    Dm().onSubmit(wantHandle, handle, f, ins, outs, attr);
    return handle;
}

// The delayed path: a sleeping task goes first and the caller's task waits
// for it besides its own inputs, so it still honours its dependences.
qrun_task_handle_t submit_delayed(bool wantHandle, qrun_function_header_t* f, const qrun_deps_t* ins,
                                  const qrun_deps_t* outs, const task_attr_private* attr)
{
    // Copied out because the closure may run after the caller has destroyed attr.
    uint64_t delay = attr->delay;
    void* storage = qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_general);
    qrun_function_header_t* delayF = create_function_wrapper(storage, std::function<void()>([delay] {
        qrun_usleep(delay);
        QRUN_LOGI("submit task delay time [%d us] has ended.\n", static_cast<int>(delay));
    }));
    qrun_task_handle_t delayHandle = nullptr;
    // The sleeping task has no dependences, so the delay counts from submission and overlaps the
    // wait for the inputs. With a delay of 5000 us and an input ready after 8000 us, the caller's
    // task can start at about 8000 us, not 13000. The handle is requested so that the second
    // submission can name this task as an input.
    Dm().onSubmit(true, delayHandle, delayF, nullptr, nullptr, attr);

    // The caller's array is const and has no room for the extra entry, so the list is rebuilt
    // here; it only has to live until submit_impl returns.
    std::vector<qrun_dependence_t> inputs;
    if (ins != nullptr) {
        inputs.assign(ins->entries, ins->entries + ins->count);
    }
    inputs.push_back({qrun_dependence_task, delayHandle});
    qrun_deps_t allIns{static_cast<uint32_t>(inputs.size()), inputs.data()};
    qrun_task_handle_t handle = submit_impl(wantHandle, f, &allIns, outs, attr);
    // The handle served only to name the dependence; this gives up the reference it holds.
    qrun_task_handle_destroy(delayHandle);
    return handle;
}

qrun_task_handle_t SubmitCommon(bool wantHandle, qrun_function_header_t* f, const qrun_deps_t* ins,
                                const qrun_deps_t* outs, const qrun_task_attr_t* attr)
{
    if (f == nullptr) {
        QRUN_LOGE_AS(wantHandle ? "qrun_submit_h_base" : "qrun_submit_base", "function handler should not be empty\n");
        return nullptr;
    }
    const task_attr_private* p = Attr(attr);
    if (p != nullptr && p->delay != 0) {
        return submit_delayed(wantHandle, f, ins, outs, p);
    }
    return submit_impl(wantHandle, f, ins, outs, p);
}

// Xorshift generator with one state per thread, so it needs no lock. A zero state would stay zero
// for good: the seed avoids it because the constant is odd and the aligned address is even, and
// the three steps never turn a nonzero state into zero.
uint64_t NextRandom()
{
    thread_local uint64_t state = 0x9E3779B97F4A7C15ULL ^ reinterpret_cast<uintptr_t>(&state);
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// The poller follows the caller's current QoS, so a descriptor or timer has to be removed or
// queried under the same QoS it was registered with.
Poller& CallerPoller()
{
    return PollerProxy::Instance().GetPoller(ExecuteCtx::Cur()->qos);
}

}  // namespace

// Queues a woken coroutine in one of three places. A wake from outside the task first tries the
// worker's priority slot, which the compare-exchange fills only when it is empty, so a task
// waiting there is not overwritten. Otherwise about four wakes in five go to the thread's local
// queue and the rest to the shared scheduler queue. A self-wake skips both the slot and the draw
// and prefers the local queue.
void EnqueueWokenCoroutine(qrun_executor_io_task* task, bool self)
{
    ExecuteCtx* ctx = ExecuteCtx::Cur();
    bool local = self;
    if (!local) {
        if (ctx->priority_task_ptr != nullptr) {
            void* expected = nullptr;
            if (ctx->priority_task_ptr->compare_exchange_strong(expected, task)) {
                return;
            }
        }
        local = NextRandom() % 5 != 0;
    }
    // Read before the push: once queued, the task may be taken and run by another worker before
    // the notification below.
    int qos = task->qos;
    QRUNFacade::Instance();
    // A thread without a local queue, or one whose queue refuses the push, falls through to the
    // shared queue.
    if (local && ctx->localFifo != nullptr && ctx->localFifo->PushTail(task) == 0) {
        ExecuteUnit::Instance().GetWorkerManager()->NotifyLocalTaskAdded(qos);
        return;
    }
    if (!QRUNScheduler::Instance().InsertNode(ExecutorLink(&task->base), qos)) {
        QRUN_LOGE("Submit IO task failed\n");
    }
}

// Tags are kept on the task, not the thread, so they stay with it when it moves to another worker.
// Off a task, or with a null name, nothing happens.
void set_trace_tag(const char* name)
{
    CPUEUTask* task = ExecuteCtx::Cur()->task;
    if (task != nullptr && name != nullptr) {
        task->traceTag.emplace_back(name);
    }
}

// Removes the newest tag, so nested set and clear calls have to pair up; a surplus clear is
// ignored.
void clear_trace_tag()
{
    CPUEUTask* task = ExecuteCtx::Cur()->task;
    if (task != nullptr && !task->traceTag.empty()) {
        task->traceTag.pop_back();
    }
}

}  // namespace qrun

using namespace qrun;

extern "C" {

// Constructs the private record inside the caller's storage, so it must come before the other
// attribute calls. Calling it again without a destroy in between would skip the old record's
// destructor.
int qrun_task_attr_init(qrun_task_attr_t* attr)
{
    if (attr == nullptr) {
        QRUN_LOGE("attr should be a valid address\n");
        return -1;
    }
    new (attr) task_attr_private();
    return 0;
}

// Ends the record's life but does not free the caller's storage, which needs a new init before it
// is used again.
void qrun_task_attr_destroy(qrun_task_attr_t* attr)
{
    if (attr == nullptr) {
        QRUN_LOGE("attr should be a valid address\n");
        return;
    }
    Attr(attr)->~task_attr_private();
}

void qrun_task_attr_set_name(qrun_task_attr_t* attr, const char* name)
{
    if (attr == nullptr || name == nullptr) {
        QRUN_LOGE("attr or name not valid\n");
        return;
    }
    Attr(attr)->name = name;
}

// The returned text belongs to attr and is valid only until the name is set again or attr is
// destroyed.
const char* qrun_task_attr_get_name(const qrun_task_attr_t* attr)
{
    if (attr == nullptr) {
        QRUN_LOGE("attr should be a valid address\n");
        return nullptr;
    }
    return Attr(attr)->name.c_str();
}

// Stores the converted class, so the getter may differ from what was passed: 9 reads back as 2,
// and -7 as -1.
void qrun_task_attr_set_qos(qrun_task_attr_t* attr, qrun_qos_t qos)
{
    if (attr == nullptr) {
        QRUN_LOGE("attr should be a valid address\n");
        return;
    }
    Attr(attr)->qos = QoSFromApi(qos);
}

qrun_qos_t qrun_task_attr_get_qos(const qrun_task_attr_t* attr)
{
    if (attr == nullptr) {
        QRUN_LOGE("attr should be a valid address\n");
        return qrun_qos_default;
    }
    return Attr(attr)->qos;
}

// A delay of 0 means none and keeps the task on the direct submit path.
void qrun_task_attr_set_delay(qrun_task_attr_t* attr, uint64_t delay_us)
{
    if (attr == nullptr) {
        QRUN_LOGE("attr should be a valid address\n");
        return;
    }
    Attr(attr)->delay = delay_us;
}

uint64_t qrun_task_attr_get_delay(const qrun_task_attr_t* attr)
{
    if (attr == nullptr) {
        QRUN_LOGE("attr should be a valid address\n");
        return 0;
    }
    return Attr(attr)->delay;
}

void qrun_task_attr_set_coroutine_type(qrun_task_attr_t* attr, int coroutine_type)
{
    (void)coroutine_type;
    if (attr == nullptr) {
        QRUN_LOGE("attr should be a valid address\n");
    }
}

// The record is not consulted: a non-null attr gives 0 and null gives 1.
int qrun_task_attr_get_coroutine_type(const qrun_task_attr_t* attr)
{
    if (attr == nullptr) {
        QRUN_LOGE("attr should be a valid address\n");
        return 1;
    }
    return 0;
}

// For the general kind the result points into a pooled task slot, past its start, so the function
// header and closure live inside the task itself. The pointer must therefore go to a submit call
// and never to free(). An unknown kind gives null.
void* qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_t kind)
{
    if (kind == qrun_function_kind_queue) {
        // Queue tasks come from the serial queues' own pool.
        return SerialTaskAllocStorage();
    }
    if (kind != qrun_function_kind_general) {
        QRUN_LOGE("function storage kind %d not supported\n", static_cast<int>(kind));
        return nullptr;
    }
    CPUEUTask* slot = TaskFactory::Alloc();
    return reinterpret_cast<char*>(slot) + FuncStorageOffset();
}

void qrun_submit_base(qrun_function_header_t* f, const qrun_deps_t* in_deps, const qrun_deps_t* out_deps,
                      const qrun_task_attr_t* attr)
{
    SubmitCommon(false, f, in_deps, out_deps, attr);
}

qrun_task_handle_t qrun_submit_h_base(qrun_function_header_t* f, const qrun_deps_t* in_deps,
                                      const qrun_deps_t* out_deps, const qrun_task_attr_t* attr)
{
    return SubmitCommon(true, f, in_deps, out_deps, attr);
}

// Handles come in two unrelated types, each with its own reference counting, so the kind has to be
// settled before the cast.
void qrun_task_handle_destroy(qrun_task_handle_t handle)
{
    if (handle == nullptr) {
        QRUN_LOGE("input task handle is invalid\n");
        return;
    }
    if (IsSerialTask(handle)) {
        static_cast<SerialTask*>(handle)->DecRef();
        return;
    }
    ReleaseTaskRef(static_cast<CPUEUTask*>(handle));
}

void qrun_wait(void)
{
    Dm().onWait();
}

void qrun_wait_deps(const qrun_deps_t* deps)
{
    if (deps == nullptr) {
        QRUN_LOGE("deps should not be empty\n");
        return;
    }
    std::vector<qrun_dependence_t> copy;
    if (deps->count != 0 && deps->entries != nullptr) {
        copy.assign(deps->entries, deps->entries + deps->count);
    }
    // The count comes from the copy, so a record with count 3 and null entries becomes an empty
    // list instead of being read.
    qrun_deps_t own{static_cast<uint32_t>(copy.size()), copy.data()};
    Dm().onWait(&own);
}

// Works only while execState is still 0, and the atomic step decides the race with a worker
// starting the task. A second skip finds 2 and returns 1; a null handle gives -1. The handle must
// be that of a general task, since it is cast without asking for its kind.
int qrun_skip(qrun_task_handle_t handle)
{
    if (handle == nullptr) {
        QRUN_LOGE("input qrun task handle is invalid.\n");
        return -1;
    }
    auto* task = static_cast<CPUEUTask*>(handle);
    uint32_t expected = 0;
    if (task->execState.compare_exchange_strong(expected, 2)) {
        return 0;
    }
    QRUN_LOGE("skip task [%lu] faild\n", static_cast<unsigned long>(task->gid));
    return 1;
}

uint64_t qrun_this_task_get_id(void)
{
    CPUEUTask* task = ExecuteCtx::Cur()->task;
    return task == nullptr ? 0 : task->gid;
}

int qrun_this_task_update_qos(qrun_qos_t qos)
{
    int converted = QoSFromApi(qos);
    CPUEUTask* task = ExecuteCtx::Cur()->task;
    if (task == nullptr) {
        QRUN_LOGW("task is nullptr\n");
        return 1;
    }
    if (converted == task->qos) {
        QRUN_LOGW("the target qos is euqal to current qos, no need update\n");
        return 0;
    }
    // The class changes before the yield, so the requeue already sees the new value; without the
    // yield the task would simply run on where it is.
    task->SetQos(converted);
    qrun_yield();
    return 0;
}

void qrun_yield(void)
{
    CPUEUTask* task = ExecuteCtx::Cur()->task;
    // A plain thread has no coroutine to switch away from, so it offers its time slice to the
    // kernel.
    if (task == nullptr) {
        sched_yield();
        return;
    }
    TraceInstant("QRBK[yld]|", task->gid);
    // Requeued only after the switch, so no worker can resume it early.
    CoWait([](CPUEUTask* waiting) {
        TaskState::OnTransition(TaskState::READY, waiting);
        return true;
    });
}

int qrun_set_cgroup_attr(qrun_qos_t qos, qrun_os_sched_attr* attr)
{
    if (attr == nullptr) {
        QRUN_LOGE("attr should not be empty\n");
        return -1;
    }
    return OSAttrManager::Instance()->UpdateSchedAttr(QoSFromApi(qos), attr);
}

// The class is checked, not converted: -1 and 6 are refused here, while the attribute setter would
// turn them into inherit and default.
int qrun_set_cpu_worker_max_num(qrun_qos_t qos, uint32_t num)
{
    if (qos < qrun_qos_background || qos > qrun_qos_user_interactive) {
        QRUN_LOGE("qos[%d] is invalid.\n", qos);
        return -1;
    }
    QRUNFacade::Instance();
    return ExecuteUnit::Instance().GetWorkerManager()->GetCPUMonitor()->SetWorkerMaxNum(qos, static_cast<int>(num));
}

// Bad arguments give EINVAL, but a class that already has workers gives -1, so callers should test
// for nonzero rather than for a negative result.
int qrun_set_worker_stack_size(qrun_qos_t qos, size_t stack_size)
{
    if (qos < qrun_qos_background || qos > qrun_qos_user_interactive || stack_size < 2048) {
        QRUN_LOGE("qos [%d] or stack size [%d] is invalid.\n", qos, static_cast<int>(stack_size));
        return EINVAL;
    }
    QRUNFacade::Instance();
    WorkerGroupCtl& ctl = ExecuteUnit::Instance().GetWorkerManager()->GetGroupCtl()[qos];
    // Held exclusively from the empty check to the store, so both act on the same state of the
    // group.
    std::unique_lock<std::shared_mutex> guard(ctl.tgMutex);
    if (!ctl.threads.empty()) {
        QRUN_LOGE("Stack size can be set only when there is no worker.\n");
        return -1;
    }
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages. With 4096-byte pages, 5000 becomes 9095 / 4096 * 4096 = 8192, and
    // 8192 stays as it is.
    ctl.workerStackSize = (stack_size + page - 1) / page * page;
    return 0;
}

void qrun_executor_task_register_func(qrun_executor_task_func func, qrun_executor_task_type_t type)
{
    FuncManager::Instance()->insert(type, func);
}

void qrun_executor_task_submit(qrun_executor_task* task, const qrun_task_attr_t* attr)
{
    if (task == nullptr) {
        QRUN_LOGE("function handler should not be empty\n");
        return;
    }
    const task_attr_private* p = Attr(attr);
    // A delayed executor task is dropped with a log line, not run early. The caller gets no result
    // to tell it so.
    if (p != nullptr && p->delay != 0) {
        QRUN_LOGE("uv function not supports delay\n");
        return;
    }
    Dm().onSubmitUV(task, p);
}

// A negative class returns 0 without a search, and one above 5 is clamped to 5, not to the default
// as in the attribute setter. The class should be the one the task was queued under.
int qrun_executor_task_cancel(qrun_executor_task* task, qrun_qos_t qos)
{
    if (task == nullptr) {
        QRUN_LOGE("function handler should not be empty\n");
        return 0;
    }
    if (qos < 0) {
        return 0;
    }
    int clamped = qos > qrun_qos_user_interactive ? qrun_qos_user_interactive : qos;
    QRUNFacade::Instance();
    WorkerManager* manager = ExecuteUnit::Instance().GetWorkerManager();
    LinkedList* link = ExecutorLink(task);
    std::unique_lock<std::mutex> guard(manager->GetSleepCtl(clamped).mutex);
    if (QRUNScheduler::Instance().RemoveNode(link, clamped)) {
        // A removed task will not run, so its finish is counted here, after the lock is released
        // to keep it short.
        guard.unlock();
        TaskFinishCounterInc();
        return 1;
    }
    return 0;
}

void qrun_submit_coroutine(void* co, qrun_coroutine_ptr_t exec, qrun_function_t destroy, const qrun_deps_t* in_deps,
                           const qrun_deps_t* out_deps, const qrun_task_attr_t* attr)
{
    (void)in_deps;
    (void)out_deps;
    if (exec == nullptr) {
        QRUN_LOGE("input invalid, exec==nullptr\n");
        return;
    }
    static std::once_flag registered;
    // Registers the runner once, before the first coroutine is submitted, even when several
    // threads submit at the same time.
    std::call_once(registered,
                   [] { qrun_executor_task_register_func(io_qrun_executor_task_func, qrun_executor_task_type_io); });
    auto* task = new qrun_executor_io_task();
    task->base.type = qrun_executor_task_type_io;
    task->base.queueLink.prev = &task->base.queueLink;
    task->base.queueLink.next = &task->base.queueLink;
    const task_attr_private* p = Attr(attr);
    task->qos = p == nullptr ? qrun_qos_default : p->qos;
    task->exec = exec;
    task->destroy = destroy;
    task->data = co;
    // Set before submission, because a worker may run the task as soon as it is queued, and a wake
    // arriving earlier must see it as already submitted.
    task->status.store(EXECUTOR_IO_SUBMITTED);
    qrun_executor_task_submit(&task->base, attr);
}

void qrun_wake_coroutine(void* taskPtr)
{
    if (taskPtr == nullptr) {
        QRUN_LOGE("Task is nullptr\n");
        return;
    }
    auto* task = static_cast<qrun_executor_io_task*>(taskPtr);
    TaskWakeCounterInc();
    // The exchange lets just one of several wakers see the pending state. If two threads wake a
    // pending task, the first reads PENDING and queues it, and the second reads SUBMITTED and
    // returns.
    uint32_t old = task->status.exchange(EXECUTOR_IO_SUBMITTED);
    // Running now: its worker requeues it when exec returns. Already
    // queued: once is enough. Only a pending task is queued here.
    if (old != EXECUTOR_IO_PENDING) {
        return;
    }
    EnqueueWokenCoroutine(task, ExecuteCtx::Cur()->exec_task == &task->base);
}

void* qrun_get_current_task(void)
{
    return ExecuteCtx::Cur()->exec_task;
}

int qrun_poller_register(int fd, uint32_t events, void* data, qrun_poller_cb cb)
{
    int qos = ExecuteCtx::Cur()->qos;
    int ret = CallerPoller().AddFdEvent(events, fd, data, cb);
    // A successful registration is announced like a new local task, so the worker manager hears of
    // it although no task was queued.
    if (ret == 0) {
        QRUNFacade::Instance();
        ExecuteUnit::Instance().GetWorkerManager()->NotifyLocalTaskAdded(qos);
    }
    return ret;
}

int qrun_poller_deregister(int fd)
{
    return CallerPoller().DelFdEvent(fd);
}

void qrun_poller_wakeup(void)
{
    CallerPoller().WakeUp();
}

int qrun_timer_start(uint64_t timeout, void* data, qrun_timer_cb cb)
{
    int qos = ExecuteCtx::Cur()->qos;
    int handle = CallerPoller().RegisterTimer(timeout, data, cb);
    // A negative handle means the timer was refused, so there is nothing to announce.
    if (handle >= 0) {
        QRUNFacade::Instance();
        ExecuteUnit::Instance().GetWorkerManager()->NotifyLocalTaskAdded(qos);
    }
    return handle;
}

int qrun_timer_stop(int handle)
{
    return CallerPoller().DeregisterTimer(handle);
}

// The result is 0 while the timer is pending.
int qrun_timer_query(int handle)
{
    return CallerPoller().GetTimerStatus(handle);
}

}  // extern "C"
