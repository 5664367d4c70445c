// The watchdog's text report of the runtime state.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "co/coroutine.h"
#include "eu/execute_unit.h"
#include "eu/worker.h"
#include "eu/worker_manager.h"
#include "qrun/queue.h"
#include "sched/scheduler.h"
#include "task/task.h"
#include "util/counters.h"
#include "util/simple_allocator.h"

namespace qrun {

namespace {

constexpr int QOS_LEVELS = 6;

// Tests the third 64-bit word, bytes 16 to 23: zero means p is treated as a CPUEUTask. p must be
// non-null with at least 24 readable bytes.
bool IsTaskRecord(const void* p)
{
    return static_cast<const uint64_t*>(p)[2] == 0;
}

// A task without a coroutine never counts as suspended, and the null test has to come before the
// status load.
bool Suspended(const CPUEUTask* task)
{
    return task->coroutine != nullptr &&
        task->coroutine->status.load() == static_cast<int32_t>(CoStatus::CO_NOT_FINISH);
}

}  // namespace

std::string SaveTaskCounterInfo()
{
    TaskCounters c = ReadTaskCounters();
    std::string s = "<<<=== task counter ===>>>\n";
    s += "QRUN BBOX TaskSubmitCounter:" + std::to_string(c.submit) + " TaskEnQueueCounter:" +
        std::to_string(c.enqueue) + " TaskDoneCounter:" + std::to_string(c.done) + "\n";
    s += "QRUN BBOX TaskRunCounter:" + std::to_string(c.run) + " TaskSwitchCounter:" + std::to_string(c.switched) +
        " TaskFinishCounter:" + std::to_string(c.finish) + "\n";
    // The sum wraps at 32 bits like the counters: 4294967295 switches plus 2 finishes compare as
    // 1. The counters are summed one after another while workers may still count, so a mismatch
    // can also come from the moment of reading.
    if (c.run == static_cast<uint32_t>(c.switched + c.finish)) {
        s += "TaskRunCounter equals TaskSwitchCounter + TaskFinishCounter\n";
    } else {
        s += "TaskRunCounter is not equal to TaskSwitchCounter + TaskFinishCounter\n";
    }
    return s;
}

std::string SaveWorkerStatusInfo()
{
    std::string s = "<<<=== worker status ===>>>\n";
    WorkerManager* manager = ExecuteUnit::Instance().GetWorkerManager();
    for (int q = 0; q < QOS_LEVELS; ++q) {
        WorkerGroupCtl& ctl = manager->GetGroupCtl()[q];
        // Held shared for the whole walk of this group's threads, so a holder of the exclusive
        // lock cannot change the map under the iterator.
        std::shared_lock<std::shared_mutex> guard(ctl.tgMutex);
        for (auto& entry : ctl.threads) {
            WorkerThread* worker = entry.first;
            // Loaded once, so that the null test, the record test and the cast all see the same
            // pointer even if the worker moves on. A non-null pointer that fails IsTaskRecord
            // yields no line.
            void* cur = worker->curTask.load(std::memory_order_relaxed);
            std::string head = "qos " + std::to_string(q) + ": worker tid " + std::to_string(worker->Id());
            if (cur == nullptr) {
                s += head + " is running nothing\n";
            } else if (IsTaskRecord(cur)) {
                auto* t = static_cast<CPUEUTask*>(cur);
                s += head + " is running task id " + std::to_string(t->gid) + " name " + t->name + "\n";
            }
        }
    }
    return s;
}

std::string SaveReadyQueueStatusInfo()
{
    std::string s = "<<<=== ready queue status ===>>>\n";
    WorkerManager* manager = ExecuteUnit::Instance().GetWorkerManager();
    for (int q = 0; q < QOS_LEVELS; ++q) {
        // The cast gives null for a scheduler that is not a SFIFOScheduler, and that level is left
        // out of the report.
        auto* sched = dynamic_cast<SFIFOScheduler*>(&QRUNScheduler::Instance().GetScheduler(q));
        if (sched == nullptr) {
            continue;
        }
        // One hold of the lock covers both the size and the walk, so the total n belongs to the
        // same queue state as the tasks listed.
        std::lock_guard<std::mutex> guard(manager->GetSleepCtl(q).mutex);
        int n = sched->RQSizeImpl();
        sched->Queue().ForEachTask([&](int i, const CPUEUTask* t) {
            s += "qos " + std::to_string(q + 1) + ": ready queue task <" + std::to_string(i) + "/" +
                std::to_string(n) + "> id " + std::to_string(t->gid) + " name " + t->name + "\n";
        });
    }
    return s;
}

std::string SaveTaskStatusInfo()
{
    // These are pointers to live records, not copies. The listing is exact only while no other
    // thread allocates or frees, and the records must stay allocated until the last section is
    // written.
    std::vector<SCPUEUTask*> records = SimpleAllocator<SCPUEUTask>::Instance().getUnfreed();
    struct Section {
        const char* label;
        bool (*match)(const CPUEUTask*);
    } sections[] = {
        {"blocked by synchronization primitive(mutex etc)",
         [](const CPUEUTask* t) { return t->state.curState == TaskState::RUNNING && Suspended(t); }},
        {"blocked by task dependence", [](const CPUEUTask* t) { return t->state.curState == TaskState::BLOCKED; }},
        {"pending task", [](const CPUEUTask* t) { return t->state.curState == TaskState::PENDING; }},
    };
    std::string s;
    // Each section scans all records again and reads their current state, so a task that changes
    // state between two passes can show up twice or not at all.
    for (const Section& sec : sections) {
        std::vector<CPUEUTask*> matches;
        for (SCPUEUTask* t : records) {
            if (sec.match(t)) {
                matches.push_back(t);
            }
        }
        s += std::string("<<<=== ") + sec.label + "===>>>\n";
        size_t i = 0;
        for (CPUEUTask* t : matches) {
            if (!IsTaskRecord(t)) {
                continue;
            }
            // The index advances only for printed records while the total counts matches: with
            // three matches, one of them skipped above, the lines read <1/3> and <2/3>.
            s += "<" + std::to_string(++i) + "/" + std::to_string(matches.size()) + ">id" + std::to_string(t->gid) +
                "qos" + std::to_string(t->qos) + "name" + t->name + "\n";
            // Only a suspended coroutine has a stack to append; a pending or blocked task without
            // one gets just its line.
            if (Suspended(t)) {
                std::string stack;
                CPUEUTask::DumpTask(t, stack, true);
                s += stack;
            }
        }
    }
    return s;
}

}  // namespace qrun

extern "C" void qrun_watchdog_dumpinfo(char* buf, uint32_t len)
{
    // With len 0 there is no room even for the terminator, so buf is left untouched.
    if (buf == nullptr || len == 0) {
        return;
    }
    std::string text;
    // QRUNIsWork is also false before the first submit, so an idle runtime gets this same
    // sentence, without a freeze.
    if (!QRUNIsWork()) {
        text = "QRUN has done all tasks!";
    } else {
        // Task records stay allocated while the report reads them: freeing
        // one waits, as during a black-box dump.
        static std::mutex reportLock;
        // Reports must not overlap: the first to finish would set the thread id to 0 and release
        // the freeze while the other still reads records.
        std::lock_guard<std::mutex> guard(reportLock);
        qrun::SetBboxDealingThread(static_cast<uint32_t>(syscall(SYS_gettid)));
        text = qrun::SaveTaskCounterInfo() + qrun::SaveWorkerStatusInfo() + qrun::SaveReadyQueueStatusInfo() +
            qrun::SaveTaskStatusInfo();
        // Threads waiting in BboxFreeze sleep until the id is 0 again, so every path out of this
        // block has to reach this call.
        qrun::SetBboxDealingThread(0);
    }
    // Cuts the text to len - 1 characters and terminates it: with len 8 the idle sentence becomes
    // "QRUN ha".
    snprintf(buf, len, "%s", text.c_str());
}
