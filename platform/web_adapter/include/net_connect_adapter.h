// Connection changes from the kernel's routing socket.
#ifndef MIVO_PEXA_NET_CONNECT_ADAPTER_H
#define MIVO_PEXA_NET_CONNECT_ADAPTER_H

#include <cstdint>
#include <memory>

namespace MIVO {
namespace Pexa {

// Connection types in the engine's numbering.
enum class NetConnectType : uint32_t {
    CONNECTION_UNKNOWN = 0,
    CONNECTION_ETHERNET = 1,
    CONNECTION_WIFI = 2,
    CONNECTION_2G = 3,
    CONNECTION_3G = 4,
    CONNECTION_4G = 5,
    CONNECTION_NONE = 6,
    CONNECTION_BLUETOOTH = 7,
    CONNECTION_5G = 8,
};

enum class NetConnectSubtype : int32_t { SUBTYPE_UNKNOWN = 0, SUBTYPE_NONE = 1, SUBTYPE_OTHER = 2 };

class NetConnCallback {
public:
    virtual ~NetConnCallback() = default;
    virtual int32_t NetAvailable() = 0;
    virtual int32_t NetCapabilitiesChange(const NetConnectType& netConnectType,
                                          const NetConnectSubtype& netConnectSubtype) = 0;
    virtual int32_t NetConnectionPropertiesChange() = 0;
    virtual int32_t NetUnavailable() = 0;
};

// Owned by the caller. Callbacks run on the adapter's netlink thread.
class NetConnectAdapter {
public:
    virtual ~NetConnectAdapter() = default;
    // 0 when registered, -1 for a null or repeated callback or no socket.
    virtual int32_t RegisterNetConnCallback(std::shared_ptr<NetConnCallback> cb) = 0;
    virtual int32_t UnregisterNetConnCallback(std::shared_ptr<NetConnCallback> cb) = 0;
    // The current type: NONE without a running non-loopback link.
    virtual int32_t GetDefaultNetConnect(NetConnectType& type, NetConnectSubtype& netConnectSubtype) = 0;
    int32_t AddConnectionCallback(const std::shared_ptr<NetConnCallback>& cb) { return RegisterNetConnCallback(cb); }
    int32_t RemoveConnectionCallback(const std::shared_ptr<NetConnCallback>& cb)
    {
        return UnregisterNetConnCallback(cb);
    }
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_NET_CONNECT_ADAPTER_H
