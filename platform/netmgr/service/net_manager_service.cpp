// The net-manager service for sa_host (id 1151), on the rtnetlink state of
// the network namespace it runs in. The default network is the interface
// of the default route while that link is up; it has capability 12 and the
// interface's bearer. Link and route changes reach the registered callbacks.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "ipc_object_stub.h"
#include "message_option.h"
#include "message_parcel.h"
#include "net_all_capabilities.h"
#include "net_manager_protocol.h"
#include "system_ability.h"
#include "vulog/log.h"

namespace MIVO::NetManagerStandard {
namespace {

// Keeps a snapshot of the links and the default route, answers IPC queries from it and notifies
// callbacks when it changes. ReadState builds the snapshot with netlink dumps; a monitor thread
// blocks on its own netlink socket and calls Refresh, which compares a fresh snapshot with the
// stored one. IPC requests and that thread share state_ and callbacks_, under mutex_. A network id
// is the kernel's interface index. OnStart builds the stub, starts the monitor and publishes, in
// that order, and the static objects at the end register the service.
constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD0015B0, "NetMgrStandIn"};

struct Link {
    std::string name;
    bool up = false;
};

struct NetState {
    std::map<int32_t, Link> links;
    int32_t defaultIf = 0;  // interface of the default route, 0 for none
    // Equal sizes plus finding each of this side's links in other prove the maps equal, so no
    // search the other way is needed. The bearer is not part of the state: editing the bearer file
    // alone counts as no change.
    bool operator==(const NetState& other) const
    {
        if (defaultIf != other.defaultIf || links.size() != other.links.size()) {
            return false;
        }
        for (const auto& [index, link] : links) {
            auto it = other.links.find(index);
            if (it == other.links.end() || it->second.up != link.up || it->second.name != link.name) {
                return false;
            }
        }
        return true;
    }
};

// Sends one dump request and feeds every answer message to handle.
template <typename Handle>
bool Dump(uint16_t type, uint8_t family, Handle handle)
{
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        return false;
    }
    struct {
        nlmsghdr header;
        rtgenmsg body;
    } request{};
    request.header.nlmsg_len = sizeof(request);
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // Each dump has a socket of its own, so answers to other dumps cannot mix in and a fixed
    // sequence number will do.
    request.header.nlmsg_seq = 1;
    request.body.rtgen_family = family;
    if (send(fd, &request, sizeof(request), 0) < 0) {
        close(fd);
        return false;
    }
    std::vector<char> buffer(32768);
    bool done = false;
    bool ok = true;
    while (!done) {
        ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
        if (got <= 0) {
            ok = false;
            break;
        }
        int remaining = static_cast<int>(got);
        // One datagram can hold several messages, and a dump may span several datagrams until
        // NLMSG_DONE. NLMSG_NEXT steps by the length rounded up to 4 and lowers remaining to
        // match: a 30-byte message moves on by 32.
        for (auto* msg = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(msg, remaining);
             msg = NLMSG_NEXT(msg, remaining)) {
            if (msg->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (msg->nlmsg_type == NLMSG_ERROR) {
                done = true;
                ok = false;
                break;
            }
            handle(msg);
        }
    }
    close(fd);
    return ok;
}

NetState ReadState()
{
    NetState state;
    Dump(RTM_GETLINK, AF_UNSPEC, [&state](nlmsghdr* msg) {
        if (msg->nlmsg_type != RTM_NEWLINK || msg->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) {
            return;
        }
        auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(msg));
        Link link;
        // IFF_UP is the administrative setting; a lost carrier alone leaves it set.
        link.up = (info->ifi_flags & IFF_UP) != 0;
        int length = static_cast<int>(IFLA_PAYLOAD(msg));
        for (auto* attr = IFLA_RTA(info); RTA_OK(attr, length); attr = RTA_NEXT(attr, length)) {
            if (attr->rta_type == IFLA_IFNAME) {
                link.name.assign(static_cast<const char*>(RTA_DATA(attr)), strnlen(static_cast<const char*>(RTA_DATA(attr)), RTA_PAYLOAD(attr)));
            }
        }
        if (info->ifi_flags & IFF_LOOPBACK) {
            return;
        }
        state.links[info->ifi_index] = link;
    });
    for (uint8_t family : {static_cast<uint8_t>(AF_INET), static_cast<uint8_t>(AF_INET6)}) {
        Dump(RTM_GETROUTE, family, [&state](nlmsghdr* msg) {
            // The first default route found wins. IPv4 is dumped first: with IPv4 through
            // interface 2 and IPv6 through 3, defaultIf is 2, and IPv6 counts only when IPv4 gave
            // none.
            if (state.defaultIf != 0 || msg->nlmsg_type != RTM_NEWROUTE ||
                msg->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) {
                return;
            }
            auto* route = static_cast<rtmsg*>(NLMSG_DATA(msg));
            // A zero prefix length marks a default route; the type test drops unreachable and
            // blackhole ones, which lead nowhere.
            if (route->rtm_dst_len != 0 || route->rtm_table != RT_TABLE_MAIN || route->rtm_type != RTN_UNICAST) {
                return;
            }
            int length = static_cast<int>(RTM_PAYLOAD(msg));
            for (auto* attr = RTM_RTA(route); RTA_OK(attr, length); attr = RTA_NEXT(attr, length)) {
                if (attr->rta_type == RTA_OIF && RTA_PAYLOAD(attr) >= sizeof(int32_t)) {
                    int32_t oif = 0;
                    memcpy(&oif, RTA_DATA(attr), sizeof(oif));
                    state.defaultIf = oif;
                }
            }
        });
    }
    return state;
}

// Wi-Fi when the interface has a wireless node; otherwise the setting in
// MIVO_NETMGR_BEARERS ("<ifname> wifi|cellular|ethernet"), else Ethernet.
NetBearType BearerOf(const std::string& name)
{
    std::ifstream wireless("/sys/class/net/" + name + "/wireless");
    if (wireless.good() || access(("/sys/class/net/" + name + "/wireless").c_str(), F_OK) == 0) {
        return BEARER_WIFI;
    }
    // The variable holds a file path, and the file is read again on each call that gets here, so
    // edits show in the next query. The first line with the name decides: "eth1 lte" gives
    // Ethernet even if "eth1 wifi" follows.
    const char* path = getenv("MIVO_NETMGR_BEARERS");
    if (path != nullptr) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string ifname;
            std::string bearer;
            if ((words >> ifname >> bearer) && ifname == name) {
                if (bearer == "wifi") {
                    return BEARER_WIFI;
                }
                if (bearer == "cellular") {
                    return BEARER_CELLULAR;
                }
                return BEARER_ETHERNET;
            }
        }
    }
    return BEARER_ETHERNET;
}

bool DefaultNet(const NetState& state)
{
    // No test for 0 is needed, since no link has index 0. A default route through loopback, which
    // ReadState leaves out, or through a link that is down also counts as none.
    auto it = state.links.find(state.defaultIf);
    return it != state.links.end() && it->second.up;
}

// False for a network that does not exist or is down.
bool CapabilitiesOf(const NetState& state, int32_t netId, NetAllCapabilities& caps)
{
    auto it = state.links.find(netId);
    if (it == state.links.end() || !it->second.up) {
        return false;
    }
    // Refresh can pass the same object twice, so without this reset the old network's bearer would
    // stay in the set.
    caps = NetAllCapabilities();
    if (state.defaultIf == netId) {
        caps.netCaps_.insert(NET_CAPABILITY_INTERNET);
    }
    caps.bearerTypes_.insert(BearerOf(it->second.name));
    return true;
}

class NetManagerStub : public IPCObjectStub {
public:
    NetManagerStub() : IPCObjectStub(NET_CONN_SERVICE_DESCRIPTOR) { state_ = ReadState(); }

    void StartMonitor()
    {
        monitorFd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        sockaddr_nl addr{};
        addr.nl_family = AF_NETLINK;
        addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
        if (monitorFd_ < 0 || bind(monitorFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            VuviewDFX::VuLog::Error(LABEL, "rtnetlink monitor unavailable: %{public}s", strerror(errno));
            return;
        }
        // The detached thread uses this without holding a reference, so the stub has to live as
        // long as Monitor runs, and that ends only on a receive error.
        std::thread([this] { Monitor(); }).detach();
    }

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        if (code < CMD_REGISTER_CALLBACK || code > CMD_GET_CAPABILITIES) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        if (data.ReadInterfaceToken() != NET_CONN_SERVICE_DESCRIPTOR) {
            VuviewDFX::VuLog::Error(LABEL, "request %{public}u without the service token", code);
            return ERR_INVALID_DATA;
        }
        switch (code) {
            case CMD_REGISTER_CALLBACK: {
                NetAllCapabilities filter;
                if (!filter.Unmarshalling(data)) {
                    return ERR_INVALID_DATA;
                }
                sptr<IRemoteObject> callback = data.ReadRemoteObject();
                if (callback == nullptr) {
                    return ERR_INVALID_DATA;
                }
                std::lock_guard<std::mutex> lock(mutex_);
                // Registering does not send the current state, and a callback registered twice is
                // told twice.
                callbacks_.push_back(callback);
                return reply.WriteInt32(0) ? 0 : ERR_INVALID_DATA;
            }
            case CMD_GET_DEFAULT_NET: {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!DefaultNet(state_)) {
                    // Having no default network is a result, not a failed request: the code goes
                    // into the reply and the call itself returns 0.
                    return reply.WriteInt32(NET_CONN_ERR_NO_DEFAULT_NET) ? 0 : ERR_INVALID_DATA;
                }
                return reply.WriteInt32(0) && reply.WriteInt32(state_.defaultIf) ? 0 : ERR_INVALID_DATA;
            }
            // The range test above leaves CMD_GET_CAPABILITIES for this branch; a new code inside
            // the range would land here too unless given its own case.
            default: {
                int32_t netId = 0;
                if (!data.ReadInt32(netId)) {
                    return ERR_INVALID_DATA;
                }
                NetAllCapabilities caps;
                std::lock_guard<std::mutex> lock(mutex_);
                if (!CapabilitiesOf(state_, netId, caps)) {
                    return reply.WriteInt32(NETMANAGER_ERR_INTERNAL) ? 0 : ERR_INVALID_DATA;
                }
                return reply.WriteInt32(0) && caps.Marshalling(reply) ? 0 : ERR_INVALID_DATA;
            }
        }
    }

private:
    void Monitor()
    {
        std::vector<char> buffer(32768);
        for (;;) {
            ssize_t got = recv(monitorFd_, buffer.data(), buffer.size(), 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // ENOBUFS means the socket's queue overflowed and events were lost; the socket still
            // works, so this case goes on to Refresh like a message.
            if (got < 0 && errno != ENOBUFS) {
                VuviewDFX::VuLog::Error(LABEL, "rtnetlink monitor stopped: %{public}s", strerror(errno));
                return;
            }
            // Any message (or a lost burst) means: read the whole state again.
            Refresh();
        }
    }

    void Refresh()
    {
        // The kernel is read before taking the lock, so queries need not wait for the dumps. Only
        // the monitor thread calls this, so an older snapshot cannot overwrite a newer one.
        NetState next = ReadState();
        NetState previous;
        std::vector<sptr<IRemoteObject>> callbacks;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (next == state_) {
                return;
            }
            previous = state_;
            state_ = next;
            std::vector<sptr<IRemoteObject>> alive;
            for (const auto& callback : callbacks_) {
                if (!callback->IsObjectDead()) {
                    alive.push_back(callback);
                }
            }
            callbacks_.swap(alive);
            // Sending works on a copy with the lock released; a receiver that queries the service
            // from its slot could otherwise block on mutex_.
            callbacks = callbacks_;
        }
        bool wasDefault = DefaultNet(previous);
        bool isDefault = DefaultNet(next);
        int32_t before = previous.defaultIf;
        NetAllCapabilities caps;
        // Suppose 3 was the default and the route moves to 5. With 3 still up, receivers get
        // NET_CAPABILITIES_CHANGE for 3 without INTERNET, then one for 5 with it. With 3 down or
        // gone, NET_LOST for 3 takes the place of the first.
        if (wasDefault && !CapabilitiesOf(next, before, caps)) {
            Send(callbacks, ConnCallbackCode::NET_LOST, before, nullptr);
        } else if (wasDefault && (!isDefault || next.defaultIf != before)) {
            // The condition of the first branch has already filled caps for the old network.
            Send(callbacks, ConnCallbackCode::NET_CAPABILITIES_CHANGE, before, &caps);
        }
        // This also runs when the default stayed the same and some other link changed, so
        // receivers must accept repeats.
        if (isDefault && CapabilitiesOf(next, next.defaultIf, caps)) {
            Send(callbacks, ConnCallbackCode::NET_CAPABILITIES_CHANGE, next.defaultIf, &caps);
        }
    }

    void Send(const std::vector<sptr<IRemoteObject>>& callbacks, ConnCallbackCode code, int32_t netId,
              const NetAllCapabilities* caps)
    {
        for (const auto& callback : callbacks) {
            MessageParcel data;
            MessageParcel reply;
            MessageOption option;
            // The order is token, network id, then capabilities when given; a parcel that fails to
            // build skips that receiver, and the others still get theirs.
            if (!data.WriteInterfaceToken(INetConnCallback::GetDescriptor()) || !data.WriteInt32(netId) ||
                (caps != nullptr && !caps->Marshalling(data))) {
                continue;
            }
            callback->SendRequest(static_cast<uint32_t>(code), data, reply, option);
        }
    }

    std::mutex mutex_;
    NetState state_;
    std::vector<sptr<IRemoteObject>> callbacks_;
    int monitorFd_ = -1;
};

class NetManagerService : public SystemAbility {
public:
    NetManagerService() : SystemAbility(COMM_NET_CONN_MANAGER_SYS_ABILITY_ID, true) {}
    void OnStart() override
    {
        sptr<NetManagerStub> stub(new NetManagerStub());
        stub->StartMonitor();
        Publish(stub);
    }
};

NetManagerService g_service;
// Objects in one file are initialized in the order written, so g_service exists before its address
// is registered; keep this line below it.
const bool g_registered = SystemAbility::MakeAndRegisterAbility(&g_service);

}  // namespace
}  // namespace MIVO::NetManagerStandard
