// The platform glue of the request layer: application state, progress
// notifications, permissions, the service task handler, task events, bundle
// names, the system proxy and network state. Strings cross as
// CStringWrapper views; returned buffers are released with DeleteChar.
#ifndef MIVO_REQUEST_C_REQUEST_GLUE_H
#define MIVO_REQUEST_C_REQUEST_GLUE_H

#include <stdbool.h>
#include <stdint.h>

#include "c_string_wrapper.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*APPStateCallback)(int32_t uid, int32_t state);
typedef void (*NetworkCallback)(void);
typedef void (*RequestTaskFunc)(void);

typedef struct CTaskNotifyInfo {
    uint32_t taskId;
    int32_t uid;
    uint8_t action;
} CTaskNotifyInfo;

typedef struct NetworkInfo {
    uint8_t networkType;  // 0 none, 1 Wi-Fi, 2 cellular
    bool isMetered;
    bool isRoaming;
} NetworkInfo;

void RegisterAPPStateCallback(APPStateCallback fun);

void RequestBackgroundNotify(CTaskNotifyInfo msg, CStringWrapper wrappedPath, CStringWrapper wrappedFileName,
                             int32_t percent);

bool DownloadServerCheckPermission(uint64_t tokenId, CStringWrapper permission);
bool RequestIsSystemAPI(uint64_t tokenId);
void RequestInitServiceHandler(void);
void RequestPostTask(RequestTaskFunc fun);

void PublishStateChangeEvents(const char* bundleName, uint32_t bundleNameLen, uint32_t taskId, int32_t state);
CStringWrapper GetCallingBundle(uint64_t tokenId);
CStringWrapper GetTopBundleName(void);

void RegisterProxySubscriber(void);
CStringWrapper GetHost(void);
CStringWrapper GetPort(void);
CStringWrapper GetExclusionList(void);

void RegisterNetworkCallback(NetworkCallback fun);
bool IsOnline(void);
NetworkInfo* GetNetworkInfo(void);

#ifdef __cplusplus
}
#endif

#endif  // MIVO_REQUEST_C_REQUEST_GLUE_H
