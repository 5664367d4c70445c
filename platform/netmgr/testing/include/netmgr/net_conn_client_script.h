#ifndef MIVO_NETMGR_NET_CONN_CLIENT_SCRIPT_H
#define MIVO_NETMGR_NET_CONN_CLIENT_SCRIPT_H

#include <cstdint>
#include <vector>

// What tests script and read of the network-connection client stand-in.
namespace MIVO::NetManagerStandard::script {

struct InternetPermissionCall {
    uint32_t uid;
    uint8_t allowed;
};

// The result the next SetInternetPermission calls answer.
void ScriptInternetPermissionResult(int32_t result);
// Every SetInternetPermission call since the last reset, in order.
std::vector<InternetPermissionCall> InternetPermissionCalls();
// Forgets the calls and scripts result 0 again.
void Reset();

}  // namespace MIVO::NetManagerStandard::script

#endif  // MIVO_NETMGR_NET_CONN_CLIENT_SCRIPT_H
