// Records of the network-connection manager: handles, capability sets,
// specifiers, proxies and the callback interface with its stub.
#ifndef MIVO_NET_ALL_CAPABILITIES_H
#define MIVO_NET_ALL_CAPABILITIES_H

#include <cstdint>
#include <list>
#include <set>
#include <string>

#include "iremote_broker.h"
#include "iremote_stub.h"
#include "message_option.h"
#include "message_parcel.h"
#include "refbase.h"

namespace MIVO::NetManagerStandard {

// Supplies the values and types shared by users of the net manager and its service. A network is
// named by a plain int32, wrapped in a NetHandle; what it can do travels as a NetAllCapabilities,
// which writes itself to a parcel and reads itself back. The service answers queries with these
// and later pushes changes as numbered requests to an INetConnCallback, whose stub supplies
// do-nothing slots. Callback codes and network ids pass between processes as raw integers, so both
// sides must agree on them.
enum NetCap : uint32_t {
    NET_CAPABILITY_MMS = 0,
    NET_CAPABILITY_NOT_METERED = 11,
    NET_CAPABILITY_INTERNET = 12,
    NET_CAPABILITY_NOT_VPN = 15,
    NET_CAPABILITY_VALIDATED = 16,
};

enum NetBearType : uint32_t {
    BEARER_CELLULAR = 0,
    BEARER_WIFI = 1,
    BEARER_BLUETOOTH = 2,
    BEARER_ETHERNET = 3,
    BEARER_VPN = 4,
};

// Service id of the net manager.
constexpr int32_t COMM_NET_CONN_MANAGER_SYS_ABILITY_ID = 1151;

// Result codes besides 0.
constexpr int32_t NETMANAGER_ERR_INTERNAL = 2100300;
constexpr int32_t NETMANAGER_ERR_SERVICE_UNAVAILABLE = 2100002;
constexpr int32_t NET_CONN_ERR_NO_DEFAULT_NET = 2101020;

class NetHandle : public virtual RefBase {
public:
    NetHandle() = default;
    explicit NetHandle(int32_t netId) : netId_(netId) {}
    int32_t GetNetId() const { return netId_; }
    void SetNetId(int32_t netId) { netId_ = netId; }

private:
    // 0 stands for no network: the service keeps 0 when there is no default route, and kernel
    // interface indexes, which it uses as network ids, start at 1.
    int32_t netId_ = 0;
};

struct NetAllCapabilities : public virtual RefBase {
    // The service's CapabilitiesOf fills only netCaps_ and bearerTypes_, so its answers carry 0
    // here, which says nothing about speed.
    uint32_t linkUpBandwidthKbps_ = 0;
    uint32_t linkDownBandwidthKbps_ = 0;
    std::set<NetCap> netCaps_;
    std::set<NetBearType> bearerTypes_;

    bool Marshalling(Parcel& parcel) const;
    // False on a malformed or oversized set.
    bool Unmarshalling(Parcel& parcel);
};

struct NetSpecifier : public virtual RefBase {
    std::string ident_;
    NetAllCapabilities netCapabilities_;
};

// There are no setters: a proxy changes by assigning a whole new object, so host, port and
// exclusions change together.
class HttpProxy {
public:
    HttpProxy() = default;
    HttpProxy(std::string host, uint16_t port, std::list<std::string> exclusionList)
        : host_(std::move(host)), port_(port), exclusionList_(std::move(exclusionList))
    {
    }
    const std::string& GetHost() const { return host_; }
    uint16_t GetPort() const { return port_; }
    const std::list<std::string>& GetExclusionList() const { return exclusionList_; }

private:
    std::string host_;
    uint16_t port_ = 0;
    std::list<std::string> exclusionList_;
};

// Slots of the connection callback, in order.
enum class ConnCallbackCode : uint32_t {
    // The service sends these numbers as IPC request codes, so inserting or reordering slots would
    // make a receiver built earlier run the wrong one. It sends only codes 1 and 3.
    NET_AVAILABLE = 0,
    NET_CAPABILITIES_CHANGE = 1,
    NET_CONNECTION_PROPERTIES_CHANGE = 2,
    NET_LOST = 3,
    NET_UNAVAILABLE = 4,
    NET_BLOCK_STATUS_CHANGE = 5,
};

class INetConnCallback : public IRemoteBroker {
public:
    DECLARE_INTERFACE_DESCRIPTOR(u"mivo.netmanagerstandard.INetConnCallback");
    virtual int32_t NetAvailable(sptr<NetHandle>& netHandle) = 0;
    virtual int32_t NetCapabilitiesChange(sptr<NetHandle>& netHandle, const sptr<NetAllCapabilities>& netAllCap) = 0;
    virtual int32_t NetConnectionPropertiesChange(sptr<NetHandle>& netHandle, int32_t mtu) = 0;
    virtual int32_t NetLost(sptr<NetHandle>& netHandle) = 0;
    virtual int32_t NetUnavailable() = 0;
    virtual int32_t NetBlockStatusChange(sptr<NetHandle>& netHandle, bool blocked) = 0;
};

// The callback's local object: reads the six requests and calls the slots.
class NetConnCallbackStub : public IRemoteStub<INetConnCallback> {
public:
    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override;
    // Each slot answers 0 by default, so a subclass overrides just the events it needs.
    int32_t NetAvailable(sptr<NetHandle>&) override { return 0; }
    int32_t NetCapabilitiesChange(sptr<NetHandle>&, const sptr<NetAllCapabilities>&) override { return 0; }
    int32_t NetConnectionPropertiesChange(sptr<NetHandle>&, int32_t) override { return 0; }
    int32_t NetLost(sptr<NetHandle>&) override { return 0; }
    int32_t NetUnavailable() override { return 0; }
    int32_t NetBlockStatusChange(sptr<NetHandle>&, bool) override { return 0; }
};

}  // namespace MIVO::NetManagerStandard

#endif
