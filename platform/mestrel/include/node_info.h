// Stand-in for the mestrel node API: the local node's identity.
#ifndef MIVO_PLATFORM_MESTREL_NODE_INFO_H
#define MIVO_PLATFORM_MESTREL_NODE_INFO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NETWORK_ID_BUF_LEN 65
#define DEVICE_NAME_BUF_LEN 128

typedef struct {
    char networkId[NETWORK_ID_BUF_LEN];
    char deviceName[DEVICE_NAME_BUF_LEN];
    uint16_t deviceTypeId;
} NodeBasicInfo;

// Fills info from the configuration: the network id is
// MIVO_MESTREL_NETWORK_ID (1 to 64 characters). 0, or -1 when it is unset,
// empty or too long, or an argument is null.
int32_t GetLocalNodeDeviceInfo(const char* pkgName, NodeBasicInfo* info);

#ifdef __cplusplus
}
#endif

#endif
