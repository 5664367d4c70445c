// UpdateNetworkInfoInner with arbitrary capability and bearer sets against a
// model of the online flag and the record's three bytes. No registry runs,
// so the roaming byte is cleared whenever the network is online.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>

#include "network_adapter.h"

using namespace MIVO::NetManagerStandard;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("MIVO_IPC_DIR", "/nonexistent/request-fuzz-ipc", 1);
    setenv("VULOG_SOCKET", "/nonexistent/request-fuzz-log", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool initialised = (LLVMFuzzerInitialize(nullptr, nullptr), true);
    (void)initialised;
    MIVO::Request::NetworkAdapter& adapter = MIVO::Request::NetworkAdapter::GetInstance();
    NetworkInfo* info = adapter.GetNetworkInfo();
    // Each input byte: high bit chooses the set, the rest the value.
    for (size_t start = 0; start < size;) {
        size_t count = data[start] % 8 + 1;
        NetAllCapabilities caps;
        for (size_t i = start + 1; i < size && i <= start + count; ++i) {
            uint32_t value = data[i] & 0x1F;
            if (data[i] & 0x80) {
                caps.bearerTypes_.insert(static_cast<NetBearType>(value));
            } else {
                caps.netCaps_.insert(static_cast<NetCap>(value));
            }
        }
        start += count + 1;
        uint8_t type = info->networkType;
        bool metered = info->isMetered;
        bool roaming = info->isRoaming;
        bool online = caps.netCaps_.count(NET_CAPABILITY_INTERNET) > 0;
        if (online) {
            if (caps.bearerTypes_.count(BEARER_CELLULAR) > 0) {
                type = 2;
                metered = true;
            } else if (caps.bearerTypes_.count(BEARER_WIFI) > 0) {
                type = 1;
                metered = false;
            }
            roaming = false;
        }
        adapter.UpdateNetworkInfoInner(caps);
        if (adapter.IsOnline() != online || info->networkType != type || info->isMetered != metered ||
            info->isRoaming != roaming) {
            abort();
        }
    }
    return 0;
}
