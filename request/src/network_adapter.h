#ifndef MIVO_REQUEST_NETWORK_ADAPTER_H
#define MIVO_REQUEST_NETWORK_ADAPTER_H

#include <atomic>
#include <functional>
#include <mutex>

#include "c_request_glue.h"
#include "net_all_capabilities.h"

namespace MIVO {
namespace Request {

// The online flag and NetworkInfo's three bytes are written on IPC threads
// and read on the service's threads (also through the pointer
// GetNetworkInfo hands out): every access is a one-byte atomic, so the C
// record keeps its layout.

class NetworkAdapter {
public:
    using RegCallBack = std::function<void()>;

    static NetworkAdapter& GetInstance();
    bool RegOnNetworkChange(RegCallBack&& callback);
    void UpdateNetworkInfo();
    void UpdateNetworkInfoInner(const NetManagerStandard::NetAllCapabilities& capabilities);
    void UpdateRoaming();
    bool IsOnline();
    bool GetNetAllCapabilities(NetManagerStandard::NetAllCapabilities& capabilities);
    NetworkInfo* GetNetworkInfo();

    class NetConnCallbackObserver : public NetManagerStandard::NetConnCallbackStub {
    public:
        explicit NetConnCallbackObserver(NetworkAdapter& netAdapter) : netAdapter_(netAdapter) {}
        ~NetConnCallbackObserver() override = default;
        int32_t NetAvailable(sptr<NetManagerStandard::NetHandle>& netHandle) override;
        int32_t NetCapabilitiesChange(sptr<NetManagerStandard::NetHandle>& netHandle,
                                      const sptr<NetManagerStandard::NetAllCapabilities>& netAllCap) override;
        int32_t NetConnectionPropertiesChange(sptr<NetManagerStandard::NetHandle>& netHandle, int32_t mtu) override;
        int32_t NetLost(sptr<NetManagerStandard::NetHandle>& netHandle) override;
        int32_t NetUnavailable() override;
        int32_t NetBlockStatusChange(sptr<NetManagerStandard::NetHandle>& netHandle, bool blocked) override;

    private:
        NetworkAdapter& netAdapter_;
    };

private:
    NetworkAdapter();
    void SetType(uint8_t type, bool metered);
    void SetRoaming(bool roaming);
    void RunCallback();

    // Held while the callback is replaced and while it runs.
    std::mutex callbackMutex_;
    RegCallBack callback_;
    bool isOnline_ = false;
    std::mutex roamingMutex_;
    NetworkInfo networkInfo_{};
};

}  // namespace Request
}  // namespace MIVO

#endif
