#include "net_conn_client.h"

#include <mutex>

#include "netmgr/net_conn_client_script.h"

namespace MIVO::NetManagerStandard {
namespace {

struct Script {
    std::mutex mutex;
    int32_t internet_permission_result = 0;
    std::vector<script::InternetPermissionCall> internet_permission_calls;
};

Script& TheScript()
{
    static Script instance;
    return instance;
}

}  // namespace

NetConnClient& NetConnClient::GetInstance()
{
    static NetConnClient instance;
    return instance;
}

int32_t NetConnClient::SetInternetPermission(uint32_t uid, uint8_t allowed)
{
    Script& s = TheScript();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.internet_permission_calls.push_back({uid, allowed});
    return s.internet_permission_result;
}

namespace script {

void ScriptInternetPermissionResult(int32_t result)
{
    Script& s = TheScript();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.internet_permission_result = result;
}

std::vector<InternetPermissionCall> InternetPermissionCalls()
{
    Script& s = TheScript();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.internet_permission_calls;
}

void Reset()
{
    Script& s = TheScript();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.internet_permission_result = 0;
    s.internet_permission_calls.clear();
}

}  // namespace script
}  // namespace MIVO::NetManagerStandard

// The proxy file, the service calls and the callback stub.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "iservice_registry.h"
#include "message_option.h"
#include "net_manager_protocol.h"

namespace MIVO::NetManagerStandard {
namespace {

bool WriteSet(Parcel& parcel, const std::set<uint32_t>& values)
{
    if (!parcel.WriteUint32(static_cast<uint32_t>(values.size()))) {
        return false;
    }
    for (uint32_t value : values) {
        if (!parcel.WriteUint32(value)) {
            return false;
        }
    }
    return true;
}

bool ReadSet(Parcel& parcel, std::set<uint32_t>& values)
{
    uint32_t size = 0;
    if (!parcel.ReadUint32(size) || size > MAX_SET_SIZE) {
        return false;
    }
    values.clear();
    for (uint32_t i = 0; i < size; ++i) {
        uint32_t value = 0;
        if (!parcel.ReadUint32(value)) {
            return false;
        }
        values.insert(value);
    }
    return true;
}

// The service is looked up once and again only after it died, so that a
// query is one round trip.
std::mutex g_serviceMutex;
sptr<IRemoteObject> g_service;

sptr<IRemoteObject> Service()
{
    std::lock_guard<std::mutex> lock(g_serviceMutex);
    if (g_service != nullptr && !g_service->IsObjectDead()) {
        return g_service;
    }
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    g_service = registry == nullptr ? nullptr : registry->GetSystemAbility(COMM_NET_CONN_MANAGER_SYS_ABILITY_ID);
    return g_service;
}

int32_t Ask(uint32_t code, MessageParcel& data, MessageParcel& reply)
{
    sptr<IRemoteObject> service = Service();
    if (service == nullptr) {
        return NETMANAGER_ERR_SERVICE_UNAVAILABLE;
    }
    MessageOption option;
    int32_t result = 0;
    if (service->SendRequest(code, data, reply, option) != 0) {
        // A restarted service has a new object: forget the old one.
        std::lock_guard<std::mutex> lock(g_serviceMutex);
        if (g_service == service) {
            g_service = nullptr;
        }
        return NETMANAGER_ERR_SERVICE_UNAVAILABLE;
    }
    if (!reply.ReadInt32(result)) {
        return NETMANAGER_ERR_INTERNAL;
    }
    return result;
}

}  // namespace

bool NetAllCapabilities::Marshalling(Parcel& parcel) const
{
    std::set<uint32_t> caps(netCaps_.begin(), netCaps_.end());
    std::set<uint32_t> bearers(bearerTypes_.begin(), bearerTypes_.end());
    return parcel.WriteUint32(linkUpBandwidthKbps_) && parcel.WriteUint32(linkDownBandwidthKbps_) &&
           WriteSet(parcel, caps) && WriteSet(parcel, bearers);
}

bool NetAllCapabilities::Unmarshalling(Parcel& parcel)
{
    std::set<uint32_t> caps;
    std::set<uint32_t> bearers;
    if (!parcel.ReadUint32(linkUpBandwidthKbps_) || !parcel.ReadUint32(linkDownBandwidthKbps_) ||
        !ReadSet(parcel, caps) || !ReadSet(parcel, bearers)) {
        return false;
    }
    netCaps_.clear();
    bearerTypes_.clear();
    for (uint32_t cap : caps) {
        netCaps_.insert(static_cast<NetCap>(cap));
    }
    for (uint32_t bearer : bearers) {
        bearerTypes_.insert(static_cast<NetBearType>(bearer));
    }
    return true;
}

int NetConnCallbackStub::OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply,
                                         MessageOption& option)
{
    if (code > static_cast<uint32_t>(ConnCallbackCode::NET_BLOCK_STATUS_CHANGE)) {
        return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
    }
    if (data.ReadInterfaceToken() != GetDescriptor()) {
        return ERR_INVALID_DATA;
    }
    int32_t netId = 0;
    if (code != static_cast<uint32_t>(ConnCallbackCode::NET_UNAVAILABLE) && !data.ReadInt32(netId)) {
        return ERR_INVALID_DATA;
    }
    sptr<NetHandle> handle(new NetHandle(netId));
    int32_t result = 0;
    switch (static_cast<ConnCallbackCode>(code)) {
        case ConnCallbackCode::NET_AVAILABLE:
            result = NetAvailable(handle);
            break;
        case ConnCallbackCode::NET_CAPABILITIES_CHANGE: {
            sptr<NetAllCapabilities> caps(new NetAllCapabilities());
            if (!caps->Unmarshalling(data)) {
                return ERR_INVALID_DATA;
            }
            result = NetCapabilitiesChange(handle, caps);
            break;
        }
        case ConnCallbackCode::NET_CONNECTION_PROPERTIES_CHANGE: {
            int32_t mtu = 0;
            if (!data.ReadInt32(mtu)) {
                return ERR_INVALID_DATA;
            }
            result = NetConnectionPropertiesChange(handle, mtu);
            break;
        }
        case ConnCallbackCode::NET_LOST:
            result = NetLost(handle);
            break;
        case ConnCallbackCode::NET_UNAVAILABLE:
            result = NetUnavailable();
            break;
        case ConnCallbackCode::NET_BLOCK_STATUS_CHANGE: {
            bool blocked = false;
            if (!data.ReadBool(blocked)) {
                return ERR_INVALID_DATA;
            }
            result = NetBlockStatusChange(handle, blocked);
            break;
        }
    }
    return reply.WriteInt32(result) ? 0 : ERR_INVALID_DATA;
}

int32_t NetConnClient::GetDefaultHttpProxy(HttpProxy& httpProxy)
{
    const char* path = getenv("MIVO_HTTP_PROXY_FILE");
    if (path == nullptr) {
        return NETMANAGER_ERR_INTERNAL;
    }
    std::ifstream in(path);
    if (!in) {
        return NETMANAGER_ERR_INTERNAL;
    }
    std::string host;
    uint32_t port = 0;
    std::list<std::string> exclusions;
    std::string line;
    while (std::getline(in, line)) {
        std::string::size_type space = line.find(' ');
        std::string key = line.substr(0, space);
        std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (key == "host") {
            host = value;
        } else if (key == "port") {
            port = static_cast<uint32_t>(strtoul(value.c_str(), nullptr, 10));
            if (port > UINT16_MAX) {
                return NETMANAGER_ERR_INTERNAL;
            }
        } else if (key == "exclusion") {
            exclusions.push_back(value);
        }
    }
    httpProxy = HttpProxy(host, static_cast<uint16_t>(port), exclusions);
    return 0;
}

int32_t NetConnClient::RegisterNetConnCallback(const sptr<NetSpecifier>& specifier,
                                               const sptr<INetConnCallback>& callback, uint32_t)
{
    if (specifier == nullptr || callback == nullptr) {
        return NETMANAGER_ERR_INTERNAL;
    }
    MessageParcel data;
    MessageParcel reply;
    if (!data.WriteInterfaceToken(NET_CONN_SERVICE_DESCRIPTOR) || !specifier->netCapabilities_.Marshalling(data) ||
        !data.WriteRemoteObject(callback->AsObject())) {
        return NETMANAGER_ERR_INTERNAL;
    }
    return Ask(CMD_REGISTER_CALLBACK, data, reply);
}

int32_t NetConnClient::GetDefaultNet(NetHandle& netHandle)
{
    MessageParcel data;
    MessageParcel reply;
    if (!data.WriteInterfaceToken(NET_CONN_SERVICE_DESCRIPTOR)) {
        return NETMANAGER_ERR_INTERNAL;
    }
    int32_t result = Ask(CMD_GET_DEFAULT_NET, data, reply);
    int32_t netId = 0;
    if (result == 0) {
        if (!reply.ReadInt32(netId)) {
            return NETMANAGER_ERR_INTERNAL;
        }
        netHandle.SetNetId(netId);
    }
    return result;
}

int32_t NetConnClient::GetNetCapabilities(const NetHandle& netHandle, NetAllCapabilities& netAllCap)
{
    MessageParcel data;
    MessageParcel reply;
    if (!data.WriteInterfaceToken(NET_CONN_SERVICE_DESCRIPTOR) || !data.WriteInt32(netHandle.GetNetId())) {
        return NETMANAGER_ERR_INTERNAL;
    }
    int32_t result = Ask(CMD_GET_CAPABILITIES, data, reply);
    if (result == 0 && !netAllCap.Unmarshalling(reply)) {
        return NETMANAGER_ERR_INTERNAL;
    }
    return result;
}

}  // namespace MIVO::NetManagerStandard
