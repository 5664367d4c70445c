// Worker threads, their dispatch loop and the per-thread execution context.
#ifndef QRUN_EU_WORKER_H
#define QRUN_EU_WORKER_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "eu/spmc_queue.h"
#include "qrun/type_def.h"
#include "sync/poller.h"
#include "task/task.h"

namespace qrun {

class CPUWorker;
class ExecuteCtx;

enum WorkerAction { RETRY = 0, RETIRE = 1 };

class WorkerThread {
public:
    explicit WorkerThread(int qos);
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // The published kernel tid; spins until the thread has published it.
    pid_t Id() const;
    int GetQos() const { return qos_; }
    void NativeConfig();
    // Detaches the thread (info line when it has no tid); tid becomes -1.
    void Detach();

    std::atomic<void*> curTask{nullptr};
    std::atomic<bool> exited{false};
    std::atomic<pid_t> tid{-1};

protected:
    int qos_;
    pthread_t thread_{};
    pthread_attr_t attr_{};
};

struct CpuWorkerOps {
    std::function<void*(CPUWorker*)> PickUpTask;
    std::function<void(CPUWorker*)> NotifyTaskPicked;
    std::function<WorkerAction(CPUWorker*)> WorkerIdleAction;
    std::function<void(CPUWorker*)> WorkerRetired;
    std::function<void(CPUWorker*)> WorkerPrepare;
    std::function<PollerRet(CPUWorker*, int)> TryPoll;
    std::function<unsigned int(CPUWorker*)> StealTaskBatch;
    std::function<void*(CPUWorker*)> PickUpTaskBatch;
    std::function<void(CPUWorker*)> TryMoveLocal2Global;
};

constexpr unsigned int LOCAL_QUEUE_CAPACITY = 128;
constexpr unsigned int GLOBAL_PICK_INTERVAL = 60;
constexpr unsigned int LIFO_BUDGET = 10;
constexpr unsigned int POLL_INTERVAL = 51;

// Reserved priority-slot value: occupied for the wake path, no task for
// the worker.
extern void* const PRIORITY_SLOT_MARKER;

class CPUWorker final : public WorkerThread {
public:
    CPUWorker(int qos, CpuWorkerOps&& ops, size_t stackSize);

    // Entry of the worker thread.
    static void* WarpDispatch(void* worker);
    static void Dispatch(CPUWorker* worker);
    static void* GetTask(CPUWorker* worker);
    // ctx is the calling worker's context: RunTask returns on the worker's
    // own stack, so the thread, and the context, stay the same throughout.
    static void RunTask(void* task, CPUWorker* worker, ExecuteCtx* ctx, CPUEUTask*& lastTask);
    static void Run(qrun_executor_task* task, int qos);
    static void WorkerSetup(CPUWorker* worker);
    static void SetThreadAttr(CPUWorker* worker, int qos);
    static bool LocalEmpty(CPUWorker* worker);
    static void ClearSlotMarker(CPUWorker* worker);

    CpuWorkerOps ops;
    SpmcQueue localFifo;
    std::atomic<void*> priorityTask{nullptr};
    unsigned int tick = 0;
    unsigned int globalInterval = GLOBAL_PICK_INTERVAL;
    unsigned int budget = LIFO_BUDGET;
    // This worker left its idle spin holding one of its QoS's pick claims.
    bool pickClaimed = false;

private:
    // Set by the thread itself before it dispatches, so nothing it runs or
    // polls ever sees the creator's name.
    std::string name_;
};

// Wait record of the thread-mode waits.
struct WaiterData {
    LinkedList node;
    std::function<void()> cb;
    std::mutex mtx;
    std::condition_variable cv;
    bool ready = false;
};

class ExecuteCtx {
public:
    virtual ~ExecuteCtx() = default;
    // The calling thread's context; call again after any switch.
    static ExecuteCtx* Cur();

    qrun_executor_task* exec_task = nullptr;
    std::atomic<void*>* priority_task_ptr = nullptr;
    SpmcQueue* localFifo = nullptr;
    int qos = qrun_qos_default;
    CPUEUTask* task = nullptr;
    WaiterData wn;
};

class FuncManager {
public:
    static FuncManager* Instance();
    void insert(uint64_t type, qrun_executor_task_func func);
    qrun_executor_task_func getFunc(uint64_t type);

private:
    FuncManager();
    std::mutex lock_;
    std::unordered_map<uint64_t, qrun_executor_task_func> table_;
};

}  // namespace qrun

#endif
