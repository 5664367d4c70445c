// Requests of the net-manager service (id 1151).
//   REGISTER_CALLBACK: NetAllCapabilities filter, remote object -> int32 result
//   GET_DEFAULT_NET:   -> int32 result, int32 netId
//   GET_CAPABILITIES:  int32 netId -> int32 result, NetAllCapabilities
// Callbacks get the ConnCallbackCode requests: int32 netId, then for
// NET_CAPABILITIES_CHANGE the capabilities, for the properties change an
// int32, for the block status a bool.
#ifndef MIVO_NET_MANAGER_PROTOCOL_H
#define MIVO_NET_MANAGER_PROTOCOL_H

#include <cstdint>

namespace MIVO::NetManagerStandard {

constexpr const char16_t* NET_CONN_SERVICE_DESCRIPTOR = u"mivo.netmanagerstandard.INetConnService";
enum NetConnServiceCode : uint32_t {
    CMD_REGISTER_CALLBACK = 1,
    CMD_GET_DEFAULT_NET = 2,
    CMD_GET_CAPABILITIES = 3,
};
// A set in a parcel holds at most this many values.
constexpr uint32_t MAX_SET_SIZE = 64;

}  // namespace MIVO::NetManagerStandard

#endif
