// One seam for the kernel scheduling extensions the task runtime talks to:
// the QoS control and RTG proc nodes, the authorisation and performance
// control devices, and worker-group control (prctl option 59).
//
// Two implementations exist. The device one makes the real calls (prctl
// option 59 only in builds for the platform target; elsewhere it fails with
// EINVAL without reaching the kernel, because stock Linux gives option 59 a
// different, process-killing meaning). The stand-in models the extensions
// in memory and records every request for tests.
#ifndef QRUN_KERNEL_KERNEL_H
#define QRUN_KERNEL_KERNEL_H

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace MIVO {
namespace QrunKernel {

constexpr int WORKER_GROUP_PRCTL = 59;

class KernelOps {
public:
    virtual ~KernelOps() = default;
    // Same contracts as open(2), ioctl(2), close(2), prctl(2), realpath(3):
    // -1 (or null) with errno set on failure.
    virtual int Open(const char* path, int flags) = 0;
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual int Close(int fd) = 0;
    virtual int Prctl(int option, unsigned long arg2, unsigned long arg3, unsigned long arg4, unsigned long arg5) = 0;
    virtual char* RealPath(const char* path, char* resolved) = 0;
};

// The implementation in force. Chosen on first use from the environment
// variable QRUN_KERNEL ("standin" selects the stand-in; anything else the
// device), and changeable later with UseStandIn / UseDevice.
KernelOps& Kernel();
void UseStandIn();
void UseDevice();
bool StandInSelected();

// One request seen by the stand-in.
struct Request {
    std::string node;             // device path, or "prctl" for option 59
    unsigned long command;        // ioctl number or prctl sub-command
    std::vector<uint8_t> bytes;   // the record as passed in
    pid_t caller;                 // kernel tid of the calling thread
};

struct RtgGroup {
    std::set<pid_t> members;
    int64_t windowSize = 0;
    int64_t util = 0;
    int64_t freq = 0;
    int64_t preferredCluster = 0;
    int64_t invalidInterval = 0;
    uint64_t rollovers = 0;
    bool windowOpen = false;
    uint64_t windowStartRuntime = 0;   // members' run time at the last begin
};

struct AuthRecord {
    uint32_t rtgFlags = 0;
    uint32_t qosFlags = 0;
    uint32_t status = 0;
};

class StandIn final : public KernelOps {
public:
    static StandIn& Instance();

    int Open(const char* path, int flags) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    int Close(int fd) override;
    int Prctl(int option, unsigned long arg2, unsigned long arg3, unsigned long arg4, unsigned long arg5) override;
    char* RealPath(const char* path, char* resolved) override;

    // Every request so far, oldest first; Clear forgets them and the model.
    std::vector<Request> Requests();
    void Clear();

    // Model state for tests.
    int ThreadQos(pid_t tid);                      // -1 when none applied
    bool RtgEnabled();
    std::map<int32_t, RtgGroup> Groups();
    std::map<uint32_t, AuthRecord> Auth();
    // Ends a pending server wait (prctl sub-command 6) with this reason.
    void WakeServer(uint32_t reason);
    // Makes a device path fail to open from now on (fault injection).
    void SetMissing(const std::string& node, bool missing);

    // Run time of a thread in nanoseconds from /proc/self/task/<tid>/schedstat.
    static uint64_t ThreadRuntime(pid_t tid);

    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

private:
    StandIn() = default;
    int QosCtrl(unsigned long request, void* arg);
    int AuthCtrl(unsigned long request, void* arg);
    int RtgCtrl(void* arg);
    int PerfCtrl(unsigned long request, void* arg);
    int WorkerGroup(unsigned long command, void* record);
    uint64_t GroupRuntime(const RtgGroup& group);

    std::mutex lock_;
    std::condition_variable serverWake_;
    std::vector<Request> requests_;
    std::map<int, std::string> fds_;
    int nextFd_ = 100000;
    std::set<std::string> missing_;
    std::map<pid_t, int> threadQos_;
    std::map<uint32_t, AuthRecord> auth_;
    bool rtgEnabled_ = false;
    std::map<int32_t, RtgGroup> groups_;
    int32_t nextTgid_ = 1;
    pid_t server_ = 0;
    std::map<pid_t, uint32_t> workerGroups_;
    uint32_t wakeReason_ = 0;
    bool wakePending_ = false;
    std::vector<std::vector<uint8_t>> groupConfigs_;
};

}  // namespace QrunKernel
}  // namespace MIVO

#endif
