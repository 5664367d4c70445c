/*
 * Kernel scheduling extensions reached through the task runtime: per-thread
 * QoS, QoS authorisation, real-time groups and performance control. On a
 * kernel without them every call fails and logs; nothing else changes.
 */
#ifndef QRUN_SYS_EXT_H
#define QRUN_SYS_EXT_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* QoS control record (28 bytes) of "/proc/thread-self/sched_qos_ctrl". */
struct QosCtrlData {
    int32_t pid;
    uint32_t type;  /* 1 apply, 2 leave, 3 get */
    uint32_t level;
    int32_t qos;
    int32_t staticQos;
    int32_t dynamicQos;
    uint32_t flag;
};

/* QoS policy (232 bytes) and thread control (8 bytes) records are the
 * kernel's; they are passed through unchanged. */
struct QosPolicyDatas {
    uint8_t bytes[232];
};
struct ThreadCtrlData {
    int32_t pid;
    uint8_t rest[4];
};

/* Each returns the ioctl result, or the negative descriptor when the node
 * cannot be opened. */
int QRUNQosApply(unsigned int level);
int QRUNQosApplyForOther(unsigned int level, int tid);
int QRUNQosLeave(void);
int QRUNQosLeaveForOther(int tid);
int QRUNQosGet(struct QosCtrlData* data);
int QRUNQosGetForOther(int tid, struct QosCtrlData* data);
int QosPolicy(struct QosPolicyDatas* policyDatas);
int ThreadCtrl(int tid, struct ThreadCtrlData* ctrlDatas);

int QRUNAuthEnable(unsigned int uid, unsigned int rtgFlag, unsigned int status);
int QRUNAuthSwitch(unsigned int uid, unsigned int rtgFlag, unsigned int qosFlag, unsigned int status);
int QRUNAuthDelete(unsigned int uid);
int QRUNAuthPause(unsigned int uid);
int QRUNAuthGet(unsigned int uid, unsigned int* rtgFlag, unsigned int* status);

int QRUNEnableRtg(bool flag);

void set_task_rtg(int tid, unsigned int grp_id);
void set_rtg_status(unsigned long long status);
void set_rtg_qos(int qos);
void set_rtg_load_mode(unsigned int grp_id, bool freq_enable, bool util_enable);
void set_task_min_util(int tid, unsigned int util);

typedef int (*AffinityFunc)(unsigned long long);
typedef int (*PriorityFunc)(unsigned long long);
void setFuncAffinity(AffinityFunc func);
AffinityFunc getFuncAffinity(void);
void setFuncPriority(PriorityFunc func);
PriorityFunc getFuncPriority(void);

#ifdef __cplusplus
}

namespace qrun {
// The calling thread's static resp. dynamic QoS from the kernel: the
// result of the query, or -1 (logged) when it failed or the value is unset.
int GetStaticQos(int& staticQos);
int GetDynamicQos(int& dynamicQos);
}  // namespace qrun
#endif

#endif /* QRUN_SYS_EXT_H */
