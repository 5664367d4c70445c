/*
 * Callers reach the kernel through one atomic pointer, which holds either the implementation that
 * forwards to the system calls or the in-memory model. The model's Open hands out made-up
 * descriptors, and Ioctl uses the path stored under a descriptor to choose the handler. Ioctl and
 * Prctl copy a request into the log before they dispatch it, so commands that a handler refuses
 * are logged too. One mutex guards the model; the private handlers run with it held and must not
 * lock it again. Records are plain bytes, read and written at fixed offsets.
 */
#include "qrun_kernel/kernel.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace MIVO {
namespace QrunKernel {

namespace {

// The handlers compare the whole number, and the length of the logged record is taken from it, so
// a changed size field alters both.
constexpr unsigned long QOS_CTRL_APPLY = 0xC01CCC01UL;
constexpr unsigned long QOS_POLICY = 0xC0E8CC02UL;
constexpr unsigned long QOS_THREAD_CTRL = 0xC008CC03UL;
constexpr unsigned long AUTH_CTRL = 0xC014CD01UL;
constexpr unsigned long RTG_ENABLE = 0xC010AB01UL;
constexpr unsigned long RTG_MSG = 0xC028BCCDUL;

// Open compares paths as whole strings, so another spelling of the same node fails with ENOENT.
const char* const QOS_NODE = "/proc/thread-self/sched_qos_ctrl";
const char* const AUTH_NODE = "/dev/auth_ctrl";
const char* const RTG_ENABLE_NODE = "/proc/self/sched_rtg_ctrl";
const char* const RTG_NODE = "/proc/self/qrun";
const char* const PERF_NODE = "/dev/quro_perf_ctrl";

// Yields the id of the thread, not of the process, since the model keeps server and worker roles
// per thread.
pid_t CallerTid()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// Size of the record an ioctl number carries (bits 16..29).
size_t IoctlSize(unsigned long request)
{
    // For 0xC01CCC01 the shift gives 0xC01C and the mask leaves 0x1C, so 28 bytes.
    return (request >> 16) & 0x3FFF;
}

class Device final : public KernelOps {
public:
    // O_CLOEXEC is added to whatever the caller asks for, so these descriptors do not pass to
    // programs started with exec.
    int Open(const char* path, int flags) override { return ::open(path, flags | O_CLOEXEC); }
    int Ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
    int Close(int fd) override { return ::close(fd); }
    int Prctl(int option, unsigned long arg2, unsigned long arg3, unsigned long arg4, unsigned long arg5) override
    {
#ifdef QRUN_KERNEL_PLATFORM_PRCTL
        return ::prctl(option, arg2, arg3, arg4, arg5);
#else
        // Option 59 is syscall user dispatch on stock Linux: never send it.
        (void)option;
        (void)arg2;
        (void)arg3;
        (void)arg4;
        (void)arg5;
        errno = EINVAL;
        return -1;
#endif
    }
    char* RealPath(const char* path, char* resolved) override { return ::realpath(path, resolved); }
};

Device& DeviceInstance()
{
    static Device* device = new Device();  // threads may still call it at exit
    return *device;
}

std::atomic<KernelOps*>& Selected()
{
    // The lambda runs once, on the first call from any thread, so later changes to the environment
    // variable have no effect. UseStandIn and UseDevice go through here as well and then overwrite
    // the choice.
    static std::atomic<KernelOps*> selected{[]() -> KernelOps* {
        const char* choice = std::getenv("QRUN_KERNEL");
        if (choice != nullptr && std::strcmp(choice, "standin") == 0) {
            return &StandIn::Instance();
        }
        return &DeviceInstance();
    }()};
    return selected;
}

// memcpy works at any offset, where reading through a cast pointer would need alignment. Nothing
// checks the length: the record must hold offset plus sizeof(T) bytes.
template <typename T>
T Field(const uint8_t* record, size_t offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

template <typename T>
void SetField(uint8_t* record, size_t offset, T value)
{
    std::memcpy(record + offset, &value, sizeof(T));
}

}  // namespace

// The reference stays valid after a switch, because neither implementation is ever destroyed.
// Descriptors belong to the implementation that opened them, so a switch should not happen between
// an open and its close.
KernelOps& Kernel()
{
    return *Selected().load(std::memory_order_acquire);
}

void UseStandIn()
{
    Selected().store(&StandIn::Instance(), std::memory_order_release);
}

void UseDevice()
{
    Selected().store(&DeviceInstance(), std::memory_order_release);
}

bool StandInSelected()
{
    return &Kernel() == &StandIn::Instance();
}

StandIn& StandIn::Instance()
{
    static StandIn* instance = new StandIn();  // outlives every worker thread
    return *instance;
}

int StandIn::Open(const char* path, int flags)
{
    (void)flags;
    std::lock_guard<std::mutex> guard(lock_);
    // A null path becomes an empty string, which matches no node and ends in ENOENT.
    std::string node = path == nullptr ? "" : path;
    bool known = node == QOS_NODE || node == AUTH_NODE || node == RTG_ENABLE_NODE || node == RTG_NODE ||
        node == PERF_NODE;
    if (!known || missing_.count(node) != 0) {
        errno = ENOENT;
        return -1;
    }
    // Numbers start at 100000 and are not handed out again after Close, so using a closed
    // descriptor gives EBADF and cannot hit a newer one.
    int fd = nextFd_++;
    fds_[fd] = node;
    return fd;
}

int StandIn::Close(int fd)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (fds_.erase(fd) == 0) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

char* StandIn::RealPath(const char* path, char* resolved)
{
    // Unlike realpath(3), a null buffer is refused and none is allocated. The caller brings one
    // large enough for a full path.
    if (path == nullptr || resolved == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    std::string node = path;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Only this node is answered by the model. Any other path, and this one while it is marked
        // missing, goes to the real file system.
        if (node == RTG_NODE && missing_.count(node) == 0) {
            std::strcpy(resolved, RTG_NODE);
            return resolved;
        }
    }
    return ::realpath(path, resolved);
}

int StandIn::Ioctl(int fd, unsigned long request, void* arg)
{
    std::unique_lock<std::mutex> guard(lock_);
    auto it = fds_.find(fd);
    if (it == fds_.end()) {
        errno = EBADF;
        return -1;
    }
    if (arg == nullptr) {
        errno = EFAULT;
        return -1;
    }
    const std::string node = it->second;
    const uint8_t* bytes = static_cast<const uint8_t*>(arg);
    // Copies the number of bytes the request number declares, so arg must point to that many even
    // if the request is refused afterwards. The copy predates the handler and shows the input, not
    // the answer.
    requests_.push_back({node, request, std::vector<uint8_t>(bytes, bytes + IoctlSize(request)), CallerTid()});
    if (node == QOS_NODE) {
        return QosCtrl(request, arg);
    }
    if (node == AUTH_NODE && request == AUTH_CTRL) {
        return AuthCtrl(request, arg);
    }
    if (node == RTG_ENABLE_NODE && request == RTG_ENABLE) {
        rtgEnabled_ = Field<int32_t>(bytes, 0) != 0;
        return 0;
    }
    if (node == RTG_NODE && request == RTG_MSG) {
        return RtgCtrl(arg);
    }
    if (node == PERF_NODE) {
        return PerfCtrl(request, arg);
    }
    // The node is known but does not take this request number.
    errno = ENOTTY;
    return -1;
}

// The record holds the thread id at offset 0, the operation at 4 and the level at 8. Operation 1
// sets a level, 2 removes it and 3 reads it back.
int StandIn::QosCtrl(unsigned long request, void* arg)
{
    uint8_t* record = static_cast<uint8_t*>(arg);
    if (request == QOS_POLICY) {
        return 0;
    }
    if (request == QOS_THREAD_CTRL) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (request != QOS_CTRL_APPLY) {
        errno = ENOTTY;
        return -1;
    }
    pid_t tid = Field<int32_t>(record, 0);
    switch (Field<uint32_t>(record, 4)) {
        case 1: {
            uint32_t level = Field<uint32_t>(record, 8);
            // Levels 0 to 6 are accepted. The field is read as unsigned, so a -1 arrives as
            // 4294967295 and is refused.
            if (level > 6) {
                errno = EINVAL;
                return -1;
            }
            threadQos_[tid] = static_cast<int>(level);
            return 0;
        }
        case 2:
            if (threadQos_.erase(tid) == 0) {
                errno = ESRCH;
                return -1;
            }
            return 0;
        case 3: {
            auto found = threadQos_.find(tid);
            int32_t level = found == threadQos_.end() ? -1 : found->second;
            // The answer goes into the caller's own record, with the same level in all three
            // fields, or -1 if the thread has none.
            SetField<int32_t>(record, 12, level);
            SetField<int32_t>(record, 16, level);
            SetField<int32_t>(record, 20, level);
            return 0;
        }
        default:
            errno = EINVAL;
            return -1;
    }
}

// Entries are keyed by the uid at offset 0, and the operation is at offset 4. Operation 1 creates
// or overwrites an entry, while 2, 3 and 4 need an existing one and otherwise fail with ENOENT.
int StandIn::AuthCtrl(unsigned long request, void* arg)
{
    (void)request;
    uint8_t* record = static_cast<uint8_t*>(arg);
    uint32_t uid = Field<uint32_t>(record, 0);
    auto found = auth_.find(uid);
    switch (Field<uint32_t>(record, 4)) {
        case 1:
            auth_[uid] = {Field<uint32_t>(record, 8), Field<uint32_t>(record, 12), Field<uint32_t>(record, 16)};
            return 0;
        case 2:
            if (found == auth_.end()) {
                errno = ENOENT;
                return -1;
            }
            auth_.erase(found);
            return 0;
        case 3:
            if (found == auth_.end()) {
                errno = ENOENT;
                return -1;
            }
            SetField<uint32_t>(record, 8, found->second.rtgFlags);
            SetField<uint32_t>(record, 16, found->second.status);
            return 0;
        case 4:
            if (found == auth_.end()) {
                errno = ENOENT;
                return -1;
            }
            found->second = {Field<uint32_t>(record, 8), Field<uint32_t>(record, 12), Field<uint32_t>(record, 16)};
            return 0;
        default:
            errno = EINVAL;
            return -1;
    }
}

uint64_t StandIn::ThreadRuntime(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    uint64_t runtime = 0;
    // A thread that has ended, or is not part of this process, has no such file and counts as 0.
    if (!(in >> runtime)) {
        return 0;
    }
    return runtime;
}

// The sum covers the current members, so it can drop when one is removed or its thread ends.
uint64_t StandIn::GroupRuntime(const RtgGroup& group)
{
    uint64_t total = 0;
    for (pid_t tid : group.members) {
        total += ThreadRuntime(tid);
    }
    return total;
}

int StandIn::RtgCtrl(void* arg)
{
    uint8_t* msg = static_cast<uint8_t*>(arg);
    uint32_t cmd = Field<uint32_t>(msg, 0);
    int32_t tgid = Field<int32_t>(msg, 4);
    int64_t data = Field<int64_t>(msg, 8);
    uint32_t outLen = Field<uint32_t>(msg, 20);
    // The message carries a pointer to a separate result buffer, whose size the caller states in
    // outLen.
    void* out = Field<void*>(msg, 32);
    // Creation comes before the lookup because there is no group to find yet; the id in the
    // message is ignored.
    if (cmd == 0) {
        if (out == nullptr || outLen < sizeof(int32_t)) {
            errno = EINVAL;
            return -1;
        }
        int32_t id = nextTgid_++;
        // Indexing the map is what creates the group, with the default values of RtgGroup. Ids
        // count up from 1.
        groups_[id];
        std::memcpy(out, &id, sizeof(id));
        return 0;
    }
    auto found = groups_.find(tgid);
    if (found == groups_.end() || cmd > 11) {
        errno = EINVAL;
        return -1;
    }
    RtgGroup& group = found->second;
    switch (cmd) {
        case 1:
            // Erasing ends the life of the object that group refers to, so nothing may use it
            // before the return.
            groups_.erase(found);
            return 0;
        case 2:
            // Members form a set, so adding a thread twice succeeds and changes nothing.
            group.members.insert(static_cast<pid_t>(data));
            return 0;
        case 3:
            if (group.members.erase(static_cast<pid_t>(data)) == 0) {
                errno = ESRCH;
                return -1;
            }
            return 0;
        case 4: group.util = data; return 0;
        case 5: group.freq = data; return 0;
        case 6:
        case 7: {
            if (out == nullptr || outLen < 2 * sizeof(uint64_t)) {
                errno = EINVAL;
                return -1;
            }
            uint64_t runtime = cmd == 6 ? ThreadRuntime(static_cast<pid_t>(data)) : GroupRuntime(group);
            // Load is the run time since the window opened, in the same units.
            uint64_t load = runtime >= group.windowStartRuntime ? runtime - group.windowStartRuntime : 0;
            // For command 7, a window opened at 5000 and a sum of 8000 give {3000, 8000}. If the
            // sum has dropped to 4000, the load is 0 and does not wrap round to a huge number.
            uint64_t pair[2] = {load, runtime};
            std::memcpy(out, pair, sizeof(pair));
            return 0;
        }
        case 8: group.windowSize = data; return 0;
        case 9:
            if (data == 1) {
                group.windowOpen = true;
                // Takes the baseline that later load queries subtract. Beginning again without an
                // end moves the baseline and counts another rollover.
                group.windowStartRuntime = GroupRuntime(group);
                ++group.rollovers;
            } else if (data == 2) {
                group.windowOpen = false;
            } else {
                errno = EINVAL;
                return -1;
            }
            return 0;
        case 10: group.preferredCluster = data; return 0;
        case 11: group.invalidInterval = data; return 0;
        default:
            errno = EINVAL;
            return -1;
    }
}

// The accepted requests change nothing in the model; their only trace is the entry Ioctl has
// already logged.
int StandIn::PerfCtrl(unsigned long request, void* arg)
{
    (void)arg;
    switch (request) {
        case 0xC00C780BUL:
        case 0xC008780AUL:
        case 0xC0047808UL:
        case 0x400C7816UL:
        case 0x4008781CUL:
            return 0;
        default:
            errno = ENOTTY;
            return -1;
    }
}

int StandIn::Prctl(int option, unsigned long arg2, unsigned long arg3, unsigned long arg4, unsigned long arg5)
{
    std::unique_lock<std::mutex> guard(lock_);
    // Calls turned away here are not logged, unlike those that a sub-command below refuses.
    if (option != WORKER_GROUP_PRCTL || arg4 != 0 || arg5 != 0) {
        errno = EINVAL;
        return -1;
    }
    uint8_t* record = reinterpret_cast<uint8_t*>(arg3);
    std::vector<uint8_t> bytes;
    if (record != nullptr) {
        // The record has no declared size, so 64 bytes are always copied; a non-null arg3 must
        // point to at least that many.
        bytes.assign(record, record + 64);
    }
    requests_.push_back({"prctl", arg2, bytes, CallerTid()});
    pid_t self = CallerTid();
    switch (arg2) {
        case 1:
            // The calling thread becomes the server and replaces any earlier one.
            server_ = self;
            return 0;
        case 2:
            // A worker must name the registered server's thread id at offset 4. With server 1234,
            // a record holding 1200 there is refused, as is any record before a server exists.
            if (record == nullptr || server_ == 0 || Field<uint32_t>(record, 4) != static_cast<uint32_t>(server_)) {
                errno = EINVAL;
                return -1;
            }
            workerGroups_[self] = Field<uint32_t>(record, 0);
            return 0;
        case 3:
            if (record == nullptr || self != server_) {
                errno = EPERM;
                return -1;
            }
            groupConfigs_.push_back(bytes);
            return 0;
        case 4:
            // The server gives up its role; any other thread removes its own worker entry, or gets
            // ENOENT if it has none.
            if (self == server_) {
                server_ = 0;
                return 0;
            }
            if (workerGroups_.erase(self) == 0) {
                errno = ENOENT;
                return -1;
            }
            return 0;
        case 5:
            if (record == nullptr || server_ == 0) {
                errno = EINVAL;
                return -1;
            }
            // Workers never block in this model's kernel.
            SetField<uint32_t>(record, 20, 0);
            return 0;
        case 6:
            if (record == nullptr || self != server_) {
                errno = EPERM;
                return -1;
            }
            // Waiting releases the lock, so other threads can keep using the model and WakeServer
            // can get in. The predicate handles spurious wake-ups and a wake sent before the wait
            // began.
            serverWake_.wait(guard, [this] { return wakePending_; });
            // Cleared under the lock so that one wake ends one wait.
            wakePending_ = false;
            SetField<uint32_t>(record, 24, wakeReason_);
            return 0;
        default:
            errno = EINVAL;
            return -1;
    }
}

std::vector<Request> StandIn::Requests()
{
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

void StandIn::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    requests_.clear();
    threadQos_.clear();
    auth_.clear();
    rtgEnabled_ = false;
    groups_.clear();
    missing_.clear();
    groupConfigs_.clear();
}

int StandIn::ThreadQos(pid_t tid)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto found = threadQos_.find(tid);
    return found == threadQos_.end() ? -1 : found->second;
}

bool StandIn::RtgEnabled()
{
    std::lock_guard<std::mutex> guard(lock_);
    return rtgEnabled_;
}

// Returns a copy, which the test can examine while other threads go on changing the groups.
std::map<int32_t, RtgGroup> StandIn::Groups()
{
    std::lock_guard<std::mutex> guard(lock_);
    return groups_;
}

std::map<uint32_t, AuthRecord> StandIn::Auth()
{
    std::lock_guard<std::mutex> guard(lock_);
    return auth_;
}

void StandIn::WakeServer(uint32_t reason)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Wakes are not queued: reasons 1 and then 2 before the server waits end a single wait with
    // reason 2.
    wakeReason_ = reason;
    wakePending_ = true;
    serverWake_.notify_all();
}

// Checked by Open and RealPath only, so descriptors that are already open keep working.
void StandIn::SetMissing(const std::string& node, bool missing)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (missing) {
        missing_.insert(node);
    } else {
        missing_.erase(node);
    }
}

}  // namespace QrunKernel
}  // namespace MIVO
