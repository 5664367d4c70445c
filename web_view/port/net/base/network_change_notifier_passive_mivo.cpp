/*
 * Turns the net-connect adapter's events into connection-type notifications and a bandwidth
 * figure. The adapter calls a PassiveNotifierNetCallback, which forwards to its notifier under its
 * own mutex; the notifier then stores the value under a second mutex and tells the observers. The
 * callback is shared with the adapter and a global slot, so it can outlive the notifier, and
 * Detach cuts the link between them.
 */
#include "port/net/base/network_change_notifier_passive_mivo.h"

#include <limits>

#include "base/logging.h"
#include "mivo_adapter_helper.h"

namespace net {

namespace {

std::mutex g_slot_mutex;
// The caller holds g_slot_mutex for as long as it uses the returned reference.
std::shared_ptr<PassiveNotifierNetCallback>& Slot()
{
    static std::shared_ptr<PassiveNotifierNetCallback> slot;
    return slot;
}

// The kit's maximum bandwidth of a subtype: none, unknown, other.
double BandwidthForSubtype(int32_t subtype)
{
    if (subtype == static_cast<int32_t>(MIVO::Pexa::NetConnectSubtype::SUBTYPE_NONE)) return 0;
    return std::numeric_limits<double>::infinity();
}

}  // namespace

int32_t PassiveNotifierNetCallback::NetCapabilitiesChange(const MIVO::Pexa::NetConnectType& type,
                                                          const MIVO::Pexa::NetConnectSubtype& subtype)
{
    // Held across the whole forwarding, so Detach waits for a running event and the notifier can't
    // be destroyed in the middle of one. The notifier's own mutex is taken inside this one, so
    // keep that order.
    std::lock_guard<std::mutex> guard(mutex_);
    if (!notifier_) return 0;
    auto kit_type = static_cast<NetworkChangeNotifier::ConnectionType>(static_cast<uint32_t>(type));
    notifier_->OnConnectionChanged(kit_type);
    notifier_->OnConnectionSubtypeChanged(kit_type, static_cast<int32_t>(subtype));
    return 0;
}

int32_t PassiveNotifierNetCallback::NetConnectionPropertiesChange()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (notifier_) notifier_->OnIPAddressChanged();
    return 0;
}

int32_t PassiveNotifierNetCallback::NetUnavailable()
{
    // No lock here: NetCapabilitiesChange takes mutex_, and a std::mutex can't be locked twice by
    // one thread.
    return NetCapabilitiesChange(MIVO::Pexa::NetConnectType::CONNECTION_NONE,
                                 MIVO::Pexa::NetConnectSubtype::SUBTYPE_NONE);
}

void PassiveNotifierNetCallback::Detach()
{
    std::lock_guard<std::mutex> guard(mutex_);
    notifier_ = nullptr;
}

NetworkChangeNotifierPassive::NetworkChangeNotifierPassive(ConnectionType initial_type, int32_t initial_subtype)
    : type_(initial_type),
      max_bandwidth_mbps_(BandwidthForSubtype(initial_subtype)),
      adapter_(MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateNetConnectAdapter())
{
    // Without an adapter callback_ stays null and the initial type and bandwidth stand; the
    // destructor tests adapter_ first for the same reason.
    if (!adapter_) return;
    callback_ = std::make_shared<PassiveNotifierNetCallback>(this);
    {
        std::lock_guard<std::mutex> guard(g_slot_mutex);
        Slot() = callback_;
    }
    if (adapter_->AddConnectionCallback(callback_) != 0) LOG(ERROR) << "register mivo net connect callback failed.";
}

NetworkChangeNotifierPassive::~NetworkChangeNotifierPassive()
{
    if (!adapter_) return;
    // Each notifier takes its own callback away: the one in the shared slot
    // may be a later notifier's, and this one's would outlive it.
    if (adapter_->RemoveConnectionCallback(callback_) != 0) LOG(ERROR) << "unregister mivo net connect callback failed.";
    callback_->Detach();
    {
        std::lock_guard<std::mutex> guard(g_slot_mutex);
        if (Slot() == callback_) Slot().reset();
    }
    adapter_.reset();
}

void NetworkChangeNotifierPassive::OnConnectionChanged(ConnectionType type)
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        type_ = type;
    }
    // Sent after the lock is released, so GetCurrentConnectionType can take mutex_ while the
    // notification runs.
    NotifyConnectionTypeChanged(type);
}

void NetworkChangeNotifierPassive::OnConnectionSubtypeChanged(ConnectionType, int32_t subtype)
{
    std::lock_guard<std::mutex> guard(mutex_);
    max_bandwidth_mbps_ = BandwidthForSubtype(subtype);
}

void NetworkChangeNotifierPassive::OnIPAddressChanged()
{
    // The kit here keeps no DNS configuration or address observers.
    LOG(DEBUG) << "network properties changed";
}

double NetworkChangeNotifierPassive::GetMaxBandwidthMbps() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return max_bandwidth_mbps_;
}

std::shared_ptr<PassiveNotifierNetCallback> NetworkChangeNotifierPassive::RegisteredCallback()
{
    std::lock_guard<std::mutex> guard(g_slot_mutex);
    return Slot();
}

NetworkChangeNotifier::ConnectionType NetworkChangeNotifierPassive::GetCurrentConnectionType() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return type_;
}

}  // namespace net
