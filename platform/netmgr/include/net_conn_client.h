#ifndef MIVO_NET_CONN_CLIENT_H
#define MIVO_NET_CONN_CLIENT_H

#include <cstdint>

#include "net_all_capabilities.h"

// Stand-in for the network-connection manager's client library.
namespace MIVO::NetManagerStandard {

class NetConnClient {
public:
    // The process-wide client.
    static NetConnClient& GetInstance();

    NetConnClient(const NetConnClient&) = delete;
    NetConnClient& operator=(const NetConnClient&) = delete;

    // Allows (allowed != 0) or withdraws network use for uid. Returns the
    // service's result code, 0 on success. The stand-in records the call
    // and answers the result scripted with ScriptInternetPermissionResult
    // (netmgr/net_conn_client_script.h), 0 by default.
    int32_t SetInternetPermission(uint32_t uid, uint8_t allowed);

    // The system HTTP proxy, read from the file named by
    // MIVO_HTTP_PROXY_FILE (lines "host H", "port P", "exclusion E", one
    // line per exclusion entry). 0 when read; the proxy is unchanged
    // otherwise.
    int32_t GetDefaultHttpProxy(HttpProxy& httpProxy);
    // The calls below reach the net-manager service (id 1151) over IPC.
    // Registers callback for networks matching specifier; 0 when the
    // service accepted it. The service keeps the callback until either
    // side dies.
    int32_t RegisterNetConnCallback(const sptr<NetSpecifier>& specifier, const sptr<INetConnCallback>& callback,
                                    uint32_t timeoutMS);
    // 0 and the handle of the default network (the interface of the
    // default route); NET_CONN_ERR_NO_DEFAULT_NET without one.
    int32_t GetDefaultNet(NetHandle& netHandle);
    // 0 and the capabilities of the network netHandle names.
    int32_t GetNetCapabilities(const NetHandle& netHandle, NetAllCapabilities& netAllCap);

private:
    NetConnClient() = default;
};

}  // namespace MIVO::NetManagerStandard

#endif  // MIVO_NET_CONN_CLIENT_H
