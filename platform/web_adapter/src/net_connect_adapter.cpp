/*
 * Listens for the kernel's link and address events on an rtnetlink socket and turns them into
 * network callbacks; it also answers direct queries for the connection type. The first successful
 * registration opens the socket and starts one thread, which sleeps in poll, sorts what it
 * receives into link and address changes and passes them to the callbacks. The type is not taken
 * from the messages but read afresh from the interface list, by the same function that serves the
 * queries. The callback list is shared between callers and the thread under a mutex.
 */
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "factories.h"
#include "hooks.h"
#include "log_adapter.h"

namespace MIVO {
namespace Pexa {
namespace {

// The connection as the links show it: the first running non-loopback
// link decides the type ("wl*" Wi-Fi, anything else Ethernet).
NetConnectType CurrentType()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        // Unknown means the list could not be read; it is distinct from CONNECTION_NONE, which is
        // a readable list without a usable link.
        return NetConnectType::CONNECTION_UNKNOWN;
    }
    NetConnectType type = NetConnectType::CONNECTION_NONE;
    for (ifaddrs* at = list; at != nullptr; at = at->ifa_next) {
        unsigned flags = at->ifa_flags;
        // A link must be both enabled (IFF_UP) and operational (IFF_RUNNING): an enabled Ethernet
        // port without a cable is passed over.
        if ((flags & IFF_LOOPBACK) != 0 || (flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0) {
            continue;
        }
        type = std::strncmp(at->ifa_name, "wl", 2) == 0 ? NetConnectType::CONNECTION_WIFI
                                                          : NetConnectType::CONNECTION_ETHERNET;
        break;
    }
    freeifaddrs(list);
    return type;
}

class NetConnectAdapterImpl : public NetConnectAdapter {
public:
    ~NetConnectAdapterImpl() override { StopThread(); }

    int32_t RegisterNetConnCallback(std::shared_ptr<NetConnCallback> cb) override
    {
        if (cb == nullptr || Hooks::ShouldFail("net_connect.register")) {
            return -1;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::find(callbacks_.begin(), callbacks_.end(), cb) != callbacks_.end()) {
            return -1;
        }
        // The callback is stored only once the thread runs, so a failed registration leaves the
        // list unchanged and can be repeated.
        if (!EnsureThread()) {
            return -1;
        }
        callbacks_.push_back(cb);
        return 0;
    }

    // The thread and socket stay up after the last callback is gone. A delivery in progress works
    // on its own copy of the list, so a callback can still be called shortly after its removal.
    int32_t UnregisterNetConnCallback(std::shared_ptr<NetConnCallback> cb) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find(callbacks_.begin(), callbacks_.end(), cb);
        if (it == callbacks_.end()) {
            return -1;
        }
        callbacks_.erase(it);
        return 0;
    }

    int32_t GetDefaultNetConnect(NetConnectType& type, NetConnectSubtype& subtype) override
    {
        type = CurrentType();
        subtype = type == NetConnectType::CONNECTION_NONE ? NetConnectSubtype::SUBTYPE_NONE
                                                          : NetConnectSubtype::SUBTYPE_UNKNOWN;
        return 0;
    }

private:
    // Called under mutex_.
    bool EnsureThread()
    {
        // socket_ is set only when the whole setup has succeeded, so an open one means there is
        // nothing left to do.
        if (socket_ >= 0) {
            return true;
        }
        int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd < 0) {
            return false;
        }
        sockaddr_nl address {};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, "WebAdapter", "rtnetlink bind failed: %{public}d", errno);
            close(fd);
            return false;
        }
        // socket_ is still -1 if this fails, so the next registration starts the setup again.
        stopFd_ = eventfd(0, EFD_CLOEXEC);
        if (stopFd_ < 0) {
            close(fd);
            return false;
        }
        // Both descriptors must be in place before the thread starts: Loop reads them without the
        // lock, and they do not change until the thread is joined.
        socket_ = fd;
        thread_ = std::thread(&NetConnectAdapterImpl::Loop, this);
        return true;
    }

    void StopThread()
    {
        if (!thread_.joinable()) {
            return;
        }
        // A nonzero count makes the eventfd readable, which wakes a poll that has no timeout. The
        // descriptors are closed only after the join, or the thread could poll a closed or reused
        // number.
        uint64_t one = 1;
        (void)write(stopFd_, &one, sizeof(one));
        thread_.join();
        close(socket_);
        close(stopFd_);
    }

    // Copies the list so that callbacks run without mutex_ held and may register or unregister
    // from inside a call.
    std::vector<std::shared_ptr<NetConnCallback>> Snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return callbacks_;
    }

    void Loop()
    {
        pthread_setname_np(pthread_self(), "web_netlink");
        // The buffer is read in place as nlmsghdr records, hence the alignment.
        alignas(nlmsghdr) char buffer[16384];
        for (;;) {
            pollfd fds[2] = {{socket_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            // The stop signal is tested before recv, so shutdown wins over events that are still
            // queued.
            if (fds[1].revents != 0) {
                return;
            }
            ssize_t got = recv(socket_, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                continue;  // ENOBUFS: events were lost; the next one recomputes
            }
            // One read can carry several messages. The flags merge them: three RTM_NEWADDR in a
            // batch lead to one round of property callbacks.
            bool linkChanged = false;
            bool addressChanged = false;
            int remaining = static_cast<int>(got);
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
                 header = NLMSG_NEXT(header, remaining)) {
                switch (header->nlmsg_type) {
                    case RTM_NEWLINK:
                    case RTM_DELLINK:
                        linkChanged = true;
                        break;
                    case RTM_NEWADDR:
                    case RTM_DELADDR:
                        addressChanged = true;
                        break;
                    default:
                        break;
                }
            }
            Deliver(linkChanged, addressChanged);
        }
    }

    void Deliver(bool linkChanged, bool addressChanged)
    {
        auto callbacks = Snapshot();
        if (linkChanged) {
            // The type is read once per round, so every callback in it hears the same answer.
            NetConnectType type = CurrentType();
            for (auto& callback : callbacks) {
                if (type == NetConnectType::CONNECTION_NONE) {
                    callback->NetUnavailable();
                } else {
                    NetConnectSubtype subtype = NetConnectSubtype::SUBTYPE_UNKNOWN;
                    callback->NetAvailable();
                    callback->NetCapabilitiesChange(type, subtype);
                }
            }
        }
        if (addressChanged) {
            for (auto& callback : callbacks) {
                callback->NetConnectionPropertiesChange();
            }
        }
    }

    std::mutex mutex_;
    std::vector<std::shared_ptr<NetConnCallback>> callbacks_;
    int socket_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<NetConnectAdapter> MakeNetConnectAdapter()
{
    return std::make_unique<NetConnectAdapterImpl>();
}

}  // namespace Pexa
}  // namespace MIVO
