// Per-thread QoS, authorisation, RTG enable and performance control: each
// call opens its node, issues one ioctl, logs a failure and closes again.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "qrun/sys_ext.h"
#include "qrun_kernel/kernel.h"
#include "util/qrun_log.h"

namespace {

using MIVO::QrunKernel::Kernel;

constexpr unsigned long QOS_CTRL_IOCTL = 0xC01CCC01UL;
constexpr unsigned long QOS_POLICY_IOCTL = 0xC0E8CC02UL;
constexpr unsigned long QOS_THREAD_CTRL_IOCTL = 0xC008CC03UL;
constexpr unsigned long AUTH_CTRL_IOCTL = 0xC014CD01UL;
constexpr unsigned long RTG_ENABLE_IOCTL = 0xC010AB01UL;
constexpr unsigned long PERF_SET_TASK_RTG = 0xC00C780BUL;
constexpr unsigned long PERF_SET_RTG_STATUS = 0xC008780AUL;
constexpr unsigned long PERF_SET_RTG_QOS = 0xC0047808UL;
constexpr unsigned long PERF_SET_LOAD_MODE = 0x400C7816UL;
constexpr unsigned long PERF_SET_MIN_UTIL = 0x4008781CUL;

const char* const QOS_NODE = "/proc/thread-self/sched_qos_ctrl";
const char* const AUTH_NODE = "/dev/auth_ctrl";
const char* const RTG_ENABLE_NODE = "/proc/self/sched_rtg_ctrl";
const char* const PERF_NODE = "/dev/quro_perf_ctrl";

struct AuthCtrlData {
    uint32_t uid;
    uint32_t type;
    uint32_t rtgFlag;
    uint32_t qosFlag;
    uint32_t status;
};

struct RtgEnableData {
    int32_t enable;
    int32_t len;
    const char* data;
};

struct TaskRtgData {
    int32_t tid;
    uint32_t grpId;
    uint32_t zero;
};

struct LoadModeData {
    uint32_t grpId;
    uint32_t utilEnable;
    uint32_t freqEnable;
};

struct MinUtilData {
    int32_t tid;
    uint32_t util;
};

static_assert(sizeof(QosCtrlData) == 28, "QoS control record is 28 bytes");
static_assert(sizeof(AuthCtrlData) == 20, "authorisation record is 20 bytes");
static_assert(sizeof(RtgEnableData) == 16 || sizeof(void*) != 8, "RTG enable record is 16 bytes on LP64");
static_assert(sizeof(TaskRtgData) == 12 && sizeof(LoadModeData) == 12 && sizeof(MinUtilData) == 8,
              "performance-control records");
static_assert(sizeof(QosPolicyDatas) == 232 && sizeof(ThreadCtrlData) == 8, "pass-through records");

int Tid()
{
    return static_cast<int>(syscall(SYS_gettid));
}

constexpr unsigned int QOS_APPLY = 1;
constexpr unsigned int QOS_LEAVE = 2;
constexpr unsigned int QOS_GET = 3;
constexpr unsigned int AUTH_ENABLE = 1;
constexpr unsigned int AUTH_DELETE = 2;
constexpr unsigned int AUTH_GET = 3;
constexpr unsigned int AUTH_SWITCH = 4;

int OpenQosNode()
{
    int fd = Kernel().Open(QOS_NODE, O_RDWR);
    if (fd < 0) {
        QRUN_LOGE_AS("TrivalOpenQosCtrlNode", "task %d belong to user %d open qos node failed\n\n", getpid(),
                     static_cast<int>(getuid()));
    }
    return fd;
}

int OpenAuthNode()
{
    int fd = Kernel().Open(AUTH_NODE, O_RDWR);
    if (fd < 0) {
        QRUN_LOGE_AS("TrivalOpenAuthCtrlNode", "task %d belong to user %d open auth node failed\n\n", getpid(),
                     static_cast<int>(getuid()));
    }
    return fd;
}

int AuthIoctl(AuthCtrlData& data)
{
    int fd = OpenAuthNode();
    if (fd < 0) {
        return fd;
    }
    int ret = Kernel().Ioctl(fd, AUTH_CTRL_IOCTL, &data);
    Kernel().Close(fd);
    return ret;
}

int QosLeaveFor(int tid, const char* func)
{
    int fd = OpenQosNode();
    if (fd < 0) {
        return fd;
    }
    QosCtrlData data{};
    data.pid = tid;
    data.type = QOS_LEAVE;
    int ret = Kernel().Ioctl(fd, QOS_CTRL_IOCTL, &data);
    if (ret < 0) {
        QRUN_LOGE_AS(func, "qos leave failed for task %d\n\n", tid);
    }
    Kernel().Close(fd);
    return ret;
}

std::atomic<bool> g_perfMissing{false};
std::atomic<AffinityFunc> g_affinity{nullptr};
std::atomic<PriorityFunc> g_priority{nullptr};

// Opens the performance-control node, remembering once that it is absent.
int OpenPerfNode()
{
    if (g_perfMissing.load(std::memory_order_relaxed)) {
        return -1;
    }
    int fd = Kernel().Open(PERF_NODE, O_RDWR);
    if (fd < 0) {
        QRUN_LOGW_AS("OpenPerfCtrl", "open perf_ctrl failed\n");
        g_perfMissing.store(true, std::memory_order_relaxed);
    }
    return fd;
}

}  // namespace

namespace qrun {
// Tests reset the probe-once flag of the performance-control device.
void ResetPerfCtrlProbe()
{
    g_perfMissing.store(false);
}
}  // namespace qrun

extern "C" {

int QRUNQosApply(unsigned int level)
{
    return QRUNQosApplyForOther(level, Tid());
}

int QRUNQosApplyForOther(unsigned int level, int tid)
{
    int fd = OpenQosNode();
    if (fd < 0) {
        return fd;
    }
    QosCtrlData data{};
    data.pid = tid;
    data.type = QOS_APPLY;
    data.level = level;
    int ret = Kernel().Ioctl(fd, QOS_CTRL_IOCTL, &data);
    if (ret < 0) {
        QRUN_LOGE("qos apply failed for task %d\n\n", tid);
    }
    Kernel().Close(fd);
    return ret;
}

int QRUNQosLeave(void)
{
    return QosLeaveFor(Tid(), "QRUNQosLeave");
}

int QRUNQosLeaveForOther(int tid)
{
    return QosLeaveFor(tid, "QRUNQosLeaveForOther");
}

int QRUNQosGet(struct QosCtrlData* data)
{
    return QRUNQosGetForOther(Tid(), data);
}

int QRUNQosGetForOther(int tid, struct QosCtrlData* data)
{
    if (data == nullptr) {
        return -EINVAL;
    }
    int fd = OpenQosNode();
    if (fd < 0) {
        return fd;
    }
    data->pid = tid;
    data->type = QOS_GET;
    data->qos = -1;
    data->staticQos = -1;
    data->dynamicQos = -1;
    int ret = Kernel().Ioctl(fd, QOS_CTRL_IOCTL, data);
    if (ret < 0) {
        QRUN_LOGE("%{public}s: qos get failed for thread %{public}d, return %{public}d\n", "QRUNQosGetForOther", tid,
                  ret);
    }
    Kernel().Close(fd);
    return ret;
}

int QosPolicy(struct QosPolicyDatas* policyDatas)
{
    int fd = OpenQosNode();
    if (fd < 0) {
        return fd;
    }
    int ret = Kernel().Ioctl(fd, QOS_POLICY_IOCTL, policyDatas);
    if (ret < 0) {
        QRUN_LOGE("set qos policy failed for task %d\n\n", getpid());
    }
    Kernel().Close(fd);
    return ret;
}

int ThreadCtrl(int tid, struct ThreadCtrlData* ctrlDatas)
{
    if (ctrlDatas == nullptr) {
        return -EINVAL;
    }
    int fd = OpenQosNode();
    if (fd < 0) {
        return fd;
    }
    ctrlDatas->pid = tid;
    int ret = Kernel().Ioctl(fd, QOS_THREAD_CTRL_IOCTL, ctrlDatas);
    if (ret < 0) {
        QRUN_LOGE("set thread ctrl data failed for task %d, this func is not enable in MIVO\n\n", tid);
    }
    Kernel().Close(fd);
    return ret;
}

int QRUNAuthEnable(unsigned int uid, unsigned int rtgFlag, unsigned int status)
{
    AuthCtrlData data{uid, AUTH_ENABLE, rtgFlag, 3, status};
    int ret = AuthIoctl(data);
    if (ret < 0) {
        QRUN_LOGE("auth enable failed for uid %d with status %d\n\n", uid, status);
    }
    return ret;
}

int QRUNAuthSwitch(unsigned int uid, unsigned int rtgFlag, unsigned int qosFlag, unsigned int status)
{
    AuthCtrlData data{uid, AUTH_SWITCH, rtgFlag, qosFlag, status};
    int ret = AuthIoctl(data);
    if (ret < 0) {
        QRUN_LOGE("auth switch failed for uid %d with status %d\n\n", uid, status);
    }
    return ret;
}

int QRUNAuthDelete(unsigned int uid)
{
    AuthCtrlData data{uid, AUTH_DELETE, 0, 0, 0};
    int ret = AuthIoctl(data);
    if (ret < 0) {
        QRUN_LOGE("auth delete failed for uid %d\n\n", uid);
    }
    return ret;
}

int QRUNAuthPause(unsigned int uid)
{
    AuthCtrlData data{uid, AUTH_SWITCH, 0, 1, 4};
    int ret = AuthIoctl(data);
    if (ret < 0) {
        QRUN_LOGE("auth pause failed for uid %d\n\n", uid);
    }
    return ret;
}

int QRUNAuthGet(unsigned int uid, unsigned int* rtgFlag, unsigned int* status)
{
    AuthCtrlData data{uid, AUTH_GET, 0, 0, 0};
    int ret = AuthIoctl(data);
    if (ret < 0) {
        QRUN_LOGE("auth get failed for uid %d\n\n", uid);
    }
    // The record's answer is copied out whatever the result.
    if (rtgFlag != nullptr) {
        *rtgFlag = data.rtgFlag;
    }
    if (status != nullptr) {
        *status = data.status;
    }
    return ret;
}

int QRUNEnableRtg(bool flag)
{
    int fd = Kernel().Open(RTG_ENABLE_NODE, O_RDWR);
    if (fd < 0) {
        QRUN_LOGE("task %d belong to user %d open rtg node failed\n\n", getpid(), static_cast<int>(getuid()));
        return fd;
    }
    static const char config[] = "load_freq_switch:1;sched_cycle:1";
    RtgEnableData data{flag ? 1 : 0, static_cast<int32_t>(sizeof(config)), config};
    if (Kernel().Ioctl(fd, RTG_ENABLE_IOCTL, &data) < 0) {
        QRUN_LOGE("set rtg config enable failed.\n\n");
    }
    Kernel().Close(fd);
    return 0;
}

void set_task_rtg(int tid, unsigned int grp_id)
{
    int fd = OpenPerfNode();
    if (fd < 0) {
        return;
    }
    TaskRtgData data{tid, grp_id, 0};
    if (Kernel().Ioctl(fd, PERF_SET_TASK_RTG, &data) != 0) {
        QRUN_LOGW("Error set rtg %d,%u. %s\n", tid, grp_id, strerror(errno));
    }
    Kernel().Close(fd);
}

void set_rtg_status(unsigned long long status)
{
    int fd = OpenPerfNode();
    if (fd < 0) {
        return;
    }
    uint64_t data = status;
    if (Kernel().Ioctl(fd, PERF_SET_RTG_STATUS, &data) != 0) {
        QRUN_LOGW("Error set rtg status=%llu. %s\n", status, strerror(errno));
    }
    Kernel().Close(fd);
}

void set_rtg_qos(int qos)
{
    int fd = OpenPerfNode();
    if (fd < 0) {
        return;
    }
    int32_t data = qos;
    if (Kernel().Ioctl(fd, PERF_SET_RTG_QOS, &data) != 0) {
        QRUN_LOGW("Error set rtg qos=%d. %s\n", qos, strerror(errno));
    }
    Kernel().Close(fd);
}

void set_rtg_load_mode(unsigned int grp_id, bool freq_enable, bool util_enable)
{
    int fd = OpenPerfNode();
    if (fd < 0) {
        return;
    }
    LoadModeData data{grp_id, util_enable ? 1u : 0u, freq_enable ? 1u : 0u};
    if (Kernel().Ioctl(fd, PERF_SET_LOAD_MODE, &data) != 0) {
        QRUN_LOGW("Error set rtg load_mode %d:%d/%d. %s\n", grp_id, freq_enable, util_enable, strerror(errno));
    }
    Kernel().Close(fd);
}

void set_task_min_util(int tid, unsigned int util)
{
    int fd = OpenPerfNode();
    if (fd < 0) {
        return;
    }
    MinUtilData data{tid, util};
    if (Kernel().Ioctl(fd, PERF_SET_MIN_UTIL, &data) != 0) {
        QRUN_LOGW("Error set min util %d,%u. %s\n", tid, util, strerror(errno));
    }
    Kernel().Close(fd);
}

void setFuncAffinity(AffinityFunc func) { g_affinity.store(func); }
AffinityFunc getFuncAffinity(void) { return g_affinity.load(); }
void setFuncPriority(PriorityFunc func) { g_priority.store(func); }
PriorityFunc getFuncPriority(void) { return g_priority.load(); }

}  // extern "C"

namespace qrun {

int GetStaticQos(int& staticQos)
{
    QosCtrlData data{};
    int ret = QRUNQosGet(&data);
    if (ret < 0 || data.staticQos < 0) {
        QRUN_LOGE("get static qos failed\n");
        return -1;
    }
    staticQos = data.staticQos;
    return ret;
}

int GetDynamicQos(int& dynamicQos)
{
    QosCtrlData data{};
    int ret = QRUNQosGet(&data);
    if (ret < 0 || data.dynamicQos < 0) {
        QRUN_LOGE("get dynamic qos failed\n");
        return -1;
    }
    dynamicQos = data.dynamicQos;
    return ret;
}

}  // namespace qrun
