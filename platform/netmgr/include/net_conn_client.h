#ifndef MIVO_NET_CONN_CLIENT_H
#define MIVO_NET_CONN_CLIENT_H

#include <cstdint>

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

private:
    NetConnClient() = default;
};

}  // namespace MIVO::NetManagerStandard

#endif  // MIVO_NET_CONN_CLIENT_H
