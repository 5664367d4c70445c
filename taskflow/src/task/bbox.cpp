// The crash black box. The dump thread is started ahead of any fault: the
// signal handler itself takes no lock and allocates nothing, it only hands
// the faulting task over and waits on a futex, so a fault inside the
// allocator or a thread-library lock still gets its dump.
#include "task/bbox.h"

#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "co/coroutine.h"
#include "eu/worker.h"
#include "task/task.h"
#include "util/counters.h"
#include "util/qrun_log.h"
#include "util/simple_allocator.h"

namespace qrun {

namespace {

constexpr int HANDLED_SIGNALS[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSTKFLT, SIGSYS, SIGTRAP, SIGINT};
// Five seconds, the longest the first faulting thread waits for its dump.
constexpr long DUMP_WAIT_NS = 5L * 1000 * 1000 * 1000;

// Never lowered: the first entry requests the one dump of the process, and later ones take the
// other paths of SaveTheBbox.
std::atomic<uint32_t> g_entryCount{0};
std::atomic<CPUEUTask*> g_faultingTask{nullptr};
// Indexed by signal number; holds what was installed before, so the handler can put it back.
struct sigaction g_previous[_NSIG];
std::atomic<bool> g_installed{false};
pid_t g_dumpPid = 0;  // the process whose dump thread exists (not a forked child)
// Futex words: a dump is requested, a dump has ended.
uint32_t g_request = 0;
// Both words go from 0 to 1 and stay there, so a waiter that arrives late returns without
// sleeping.
uint32_t g_finished = 0;

uint32_t Tid()
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

void FutexWake(uint32_t* word)
{
    // INT32_MAX wakes every waiter, as several faulting threads may be waiting for the same dump.
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

void FutexWait(uint32_t* word, uint32_t expected, const timespec* relative)
{
    // The kernel sleeps only while the word still equals expected, so a wake between the caller's
    // check and this call is not lost. It can also return early, which is why callers test the
    // word in a loop.
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, relative, nullptr, 0);
}

int64_t MonotonicNs()
{
    // The monotonic clock keeps the deadline right when the system time is changed.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Waits until the dump has ended, at most until deadline (0: no limit).
void WaitDumpEnd(int64_t deadline)
{
    while (__atomic_load_n(&g_finished, __ATOMIC_ACQUIRE) == 0) {
        if (deadline == 0) {
            FutexWait(&g_finished, 0, nullptr);
            continue;
        }
        // Worked out again after every return, so early wake-ups do not extend the wait. With
        // 1500000000 ns left the time-out is 1 s and 500000000 ns.
        int64_t left = deadline - MonotonicNs();
        if (left <= 0) {
            return;
        }
        timespec rel{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        FutexWait(&g_finished, 0, &rel);
    }
}

void EndDump()
{
    __atomic_store_n(&g_finished, 1, __ATOMIC_RELEASE);
    FutexWake(&g_finished);
}

bool IsTaskRecord(const void* p)
{
    // Tests the third 64-bit word of the record, bytes 16 to 23, so it depends on the layout of
    // the task types.
    return static_cast<const uint64_t*>(p)[2] == 0;
}

bool Suspended(const CPUEUTask* task)
{
    return task->coroutine != nullptr &&
        task->coroutine->status.load() == static_cast<int32_t>(CoStatus::CO_NOT_FINISH);
}

void LogLines(const std::string& text)
{
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        LogErr("%s\n", text.substr(begin, end - begin).c_str());
        // Skips the newline itself: a text ending in one gives no extra empty line, while an empty
        // line in the middle is logged.
        begin = end + 1;
    }
}

void DumpTaskStatus(CPUEUTask* faulting)
{
    std::vector<SCPUEUTask*> records = SimpleAllocator<SCPUEUTask>::Instance().getUnfreed();
    struct Section {
        const char* label;
        bool (*match)(const CPUEUTask*, const CPUEUTask*);
    } sections[] = {
        {"blocked by synchronization primitive(mutex etc)",
         [](const CPUEUTask* t, const CPUEUTask* f) {
             // RUNNING alone does not tell a parked task, hence the test for an unfinished
             // coroutine. The faulting task is left out because its stack is the one that faulted.
             return t->state.curState == TaskState::RUNNING && Suspended(t) && t != f;
         }},
        {"blocked by task dependence",
         [](const CPUEUTask* t, const CPUEUTask*) { return t->state.curState == TaskState::BLOCKED; }},
        {"pending task", [](const CPUEUTask* t, const CPUEUTask*) { return t->state.curState == TaskState::PENDING; }},
    };
    for (const Section& sec : sections) {
        std::vector<CPUEUTask*> matches;
        for (SCPUEUTask* t : records) {
            if (sec.match(t, faulting)) {
                matches.push_back(t);
            }
        }
        LogErr("<<<=== %s ===>>>\n", sec.label);
        size_t i = 0;
        for (CPUEUTask* t : matches) {
            if (!IsTaskRecord(t)) {
                continue;
            }
            LogErr("<%zu/%lu> id %lu qos %d name %s\n", ++i, static_cast<unsigned long>(matches.size()),
                   static_cast<unsigned long>(t->gid), t->qos, t->name.c_str());
            if (Suspended(t) && t != faulting) {
                // The coroutine logs its own stack on this thread and switches back.
                CoStart(t);
            }
        }
    }
}

void WriteDump()
{
    uint32_t tid = Tid();
    if (GetBboxEnableState() == 0) {
        // Names this thread as the dumper, so that SaveTheBbox can recognise a fault raised by the
        // dump itself.
        SetBboxDealingThread(tid);
    }
    LogErr("<<<=== qrun black box(BBOX) start ===>>>\n");
    LogErr("<<<=== current status ===>>>\n");
    CPUEUTask* faulting = g_faultingTask.load(std::memory_order_acquire);
    // Null when the fault hit a thread that was running no task; the rest of the dump is still
    // written.
    if (faulting != nullptr && IsTaskRecord(faulting)) {
        LogErr("current: thread id %u, task id %lu, qos %d, name %s\n", tid, static_cast<unsigned long>(faulting->gid),
               faulting->qos, faulting->name.c_str());
    }
    TaskCounters c = ReadTaskCounters();
    LogErr("<<<=== task counter ===>>>\n");
    LogErr("QRUN BBOX TaskSubmitCounter:%u TaskEnQueueCounter:%u TaskDoneCounter:%u\n", c.submit, c.enqueue, c.done);
    LogErr("QRUN BBOX TaskRunCounter:%u TaskSwitchCounter:%u TaskFinishCounter:%u\n", c.run, c.switched, c.finish);
    LogErr("QRUN BBOX TaskWakeCounterInc:%u, TaskPendingCounter:%u\n", c.wake, c.pending);
    // The sum is cut to 32 bits, so the comparison still holds after the counters wrap around.
    if (c.run == static_cast<uint32_t>(c.switched + c.finish)) {
        LogErr("TaskRunCounter equals TaskSwitchCounter + TaskFinishCounter\n");
    } else {
        LogErr("TaskRunCounter is not equal to TaskSwitchCounter + TaskFinishCounter\n");
    }
    // Same texts as the watchdog report, one log line each.
    LogLines(SaveWorkerStatusInfo());
    LogLines(SaveReadyQueueStatusInfo());
    DumpTaskStatus(faulting);
    LogErr("<<<=== qrun black box(BBOX) finish ===>>>\n");
    // Releases the faulting threads, so everything worth logging has to come before it.
    EndDump();
    SetBboxDealingThread(0);
}

void* DumpThreadMain(void*)
{
    // Sleeps until a fault asks for the dump, writes it once and ends.
    while (__atomic_load_n(&g_request, __ATOMIC_ACQUIRE) == 0) {
        FutexWait(&g_request, 0, nullptr);
    }
    WriteDump();
    return nullptr;
}

void SignalHandler(int sig, siginfo_t* info, void*)
{
    int savedErrno = errno;
    // Stored before the request, since the dump thread cannot find the faulting thread's task by
    // itself.
    g_faultingTask.store(ExecuteCtx::Cur()->task, std::memory_order_release);
    if (QRUNIsWork()) {
        SaveTheBbox();
    }
    // Puts the earlier action back and sends the signal to this same thread with its original
    // info. The signal is blocked while its handler runs, so it arrives on return and meets the
    // earlier handler or the default action.
    sigaction(sig, &g_previous[sig], nullptr);
    if (syscall(SYS_rt_tgsigqueueinfo, getpid(), static_cast<pid_t>(syscall(SYS_gettid)), sig, info) != 0) {
        LogErr("qrun failed to resend signal during crash\n");
    }
    // The interrupted code may go on if the earlier action lets it, and must then find its errno
    // unchanged.
    errno = savedErrno;
}

}  // namespace

void backtrace(int)
{
    LogErr("backtrace\n");
    std::string text;
    CPUEUTask::DumpTask(nullptr, text, true);
    LogLines(text);
}

void SaveTheBbox()
{
    uint32_t n = g_entryCount.fetch_add(1);
    if (n == 0) {
        if (getpid() != g_dumpPid) {
            return;  // a forked child: the dump thread stayed in the parent
        }
        // Set before the wake, so a dump thread that is just about to sleep sees the request too.
        __atomic_store_n(&g_request, 1, __ATOMIC_RELEASE);
        FutexWake(&g_request);
        WaitDumpEnd(MonotonicNs() + DUMP_WAIT_NS);
        return;
    }
    uint32_t t = Tid();
    uint32_t dealing = GetBboxEnableState();
    // The dump itself faulted and will not finish, so it is declared ended here to free the
    // threads waiting for it.
    if (t == dealing) {
        LogErr("thread %u black box save failed\n", t);
        EndDump();
        SetBboxDealingThread(0);
        return;
    }
    LogErr("thread %u trigger signal again, when thread %u is saving black box\n", t, dealing);
    // Waits without a limit, because returning would send this thread's signal again and could end
    // the process in mid-dump. In a forked child, or with no dump requested, nobody would ever end
    // the wait.
    if (getpid() == g_dumpPid && __atomic_load_n(&g_request, __ATOMIC_ACQUIRE) != 0) {
        WaitDumpEnd(0);
    }
}

void BBoxInit()
{
    if (g_installed.load(std::memory_order_acquire)) {
        return;
    }
    static std::atomic<bool> claimed{false};
    // Lets a single caller through; a second one returns at once, possibly before the handlers are
    // in place.
    if (claimed.exchange(true)) {
        return;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    // Started before any handler is installed, as the handler itself cannot create a thread.
    // Detached, since nobody joins it.
    int rc = pthread_create(&thread, &attr, DumpThreadMain, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        QRUN_LOGE("black box thread not started: %d\n", rc);
        return;
    }
    // Must be known before the first handler is installed, as SaveTheBbox compares it with the
    // current process.
    g_dumpPid = getpid();
    for (int sig : HANDLED_SIGNALS) {
        // Saved before the new action is set, so a signal arriving right afterwards finds a valid
        // entry to restore.
        sigaction(sig, nullptr, &g_previous[sig]);
        struct sigaction action{};
        action.sa_sigaction = SignalHandler;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
    g_installed.store(true, std::memory_order_release);
}

}  // namespace qrun
