// The passive network-change notifier on this platform: the net-connect
// adapter's connection events become the kit's connection-type
// notifications.
#ifndef MIVO_PORT_NETWORK_CHANGE_NOTIFIER_PASSIVE_MIVO_H
#define MIVO_PORT_NETWORK_CHANGE_NOTIFIER_PASSIVE_MIVO_H

#include <memory>
#include <mutex>

#include "net/base/network_change_notifier.h"
#include "net_connect_adapter.h"

namespace net {

class NetworkChangeNotifierPassive;

// Called on the adapter's thread; each answer is 0.
class PassiveNotifierNetCallback : public MIVO::Pexa::NetConnCallback {
public:
    explicit PassiveNotifierNetCallback(NetworkChangeNotifierPassive* notifier) : notifier_(notifier) {}
    int32_t NetAvailable() override { return 0; }
    int32_t NetCapabilitiesChange(const MIVO::Pexa::NetConnectType& type,
                                  const MIVO::Pexa::NetConnectSubtype& subtype) override;
    int32_t NetConnectionPropertiesChange() override;
    int32_t NetUnavailable() override;
    // The notifier is going: later events do nothing.
    void Detach();

private:
    std::mutex mutex_;
    NetworkChangeNotifierPassive* notifier_;
};

class NetworkChangeNotifierPassive : public NetworkChangeNotifier {
public:
    NetworkChangeNotifierPassive(ConnectionType initial_type, int32_t initial_subtype);
    ~NetworkChangeNotifierPassive() override;

    // Any thread: the observers hear on their own sequences.
    void OnConnectionChanged(ConnectionType type);
    void OnConnectionSubtypeChanged(ConnectionType type, int32_t subtype);
    void OnIPAddressChanged();
    // Megabits per second for the subtype (0 without a connection,
    // infinity when unknown).
    double GetMaxBandwidthMbps() const;
    // The callback registered for the latest notifier.
    static std::shared_ptr<PassiveNotifierNetCallback> RegisteredCallback();

protected:
    ConnectionType GetCurrentConnectionType() const override;

private:
    mutable std::mutex mutex_;
    ConnectionType type_;
    double max_bandwidth_mbps_;
    std::unique_ptr<MIVO::Pexa::NetConnectAdapter> adapter_;
    std::shared_ptr<PassiveNotifierNetCallback> callback_;
};

}  // namespace net

#endif
