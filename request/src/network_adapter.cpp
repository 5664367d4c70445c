#include "network_adapter.h"

#include <new>

#include "core_service_client.h"
#include "iservice_registry.h"
#include "net_conn_client.h"
#include "request_log.h"

namespace MIVO {
namespace Request {

using namespace NetManagerStandard;

namespace {
template <typename T>
void Store(T& field, T value)
{
    __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}
template <typename T>
T Load(const T& field)
{
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}
}  // namespace

NetworkAdapter::NetworkAdapter() = default;

NetworkAdapter& NetworkAdapter::GetInstance()
{
    static NetworkAdapter adapter;
    return adapter;
}

bool NetworkAdapter::RegOnNetworkChange(RegCallBack&& callback)
{
    {
        RegCallBack replaced;
        std::lock_guard<std::mutex> lock(callbackMutex_);
        replaced.swap(callback_);
        callback_ = callback;
    }
    sptr<NetSpecifier> specifierPtr(new (std::nothrow) NetSpecifier());
    if (specifierPtr == nullptr) {
        REQUEST_LOGE("new operator error.specifier is nullptr");
        return false;
    }
    specifierPtr->netCapabilities_.netCaps_.insert(NET_CAPABILITY_INTERNET);
    sptr<NetConnCallbackObserver> observer(new (std::nothrow) NetConnCallbackObserver(*this));
    if (observer == nullptr) {
        REQUEST_LOGE("new operator error.observer is nullptr");
        return false;
    }
    int32_t ret = NetConnClient::GetInstance().RegisterNetConnCallback(specifierPtr, observer, 0);
    if (ret != 0) {
        REQUEST_LOGE("Failed to register the callback retcode= %{public}d", ret);
        return false;
    }
    REQUEST_LOGD("RegisterNetConnCallback successfully registered");
    return true;
}

void NetworkAdapter::RunCallback()
{
    std::lock_guard<std::mutex> lock(callbackMutex_);
    if (callback_ != nullptr) {
        callback_();
        REQUEST_LOGD("NetCapabilitiesChange callback");
    }
}

int32_t NetworkAdapter::NetConnCallbackObserver::NetAvailable(sptr<NetHandle>&)
{
    return 0;
}

int32_t NetworkAdapter::NetConnCallbackObserver::NetCapabilitiesChange(sptr<NetHandle>&,
                                                                      const sptr<NetAllCapabilities>& netAllCap)
{
    REQUEST_LOGD("Observe net capabilities change. start");
    if (netAllCap != nullptr) {
        netAdapter_.UpdateNetworkInfoInner(*netAllCap);
    }
    netAdapter_.RunCallback();
    return 0;
}

int32_t NetworkAdapter::NetConnCallbackObserver::NetConnectionPropertiesChange(sptr<NetHandle>&, int32_t)
{
    return 0;
}

int32_t NetworkAdapter::NetConnCallbackObserver::NetLost(sptr<NetHandle>&)
{
    REQUEST_LOGE("Observe bearer cellular lost");
    netAdapter_.SetType(0, false);
    Store(netAdapter_.isOnline_, false);
    netAdapter_.RunCallback();
    return 0;
}

int32_t NetworkAdapter::NetConnCallbackObserver::NetUnavailable()
{
    return 0;
}

int32_t NetworkAdapter::NetConnCallbackObserver::NetBlockStatusChange(sptr<NetHandle>&, bool)
{
    return 0;
}

void NetworkAdapter::SetType(uint8_t type, bool metered)
{
    Store(networkInfo_.networkType, type);
    Store(networkInfo_.isMetered, metered);
}

void NetworkAdapter::SetRoaming(bool roaming)
{
    Store(networkInfo_.isRoaming, roaming);
}

void NetworkAdapter::UpdateNetworkInfoInner(const NetAllCapabilities& capabilities)
{
    if (capabilities.netCaps_.count(NET_CAPABILITY_INTERNET) == 0) {
        Store(isOnline_, false);
        return;
    }
    Store(isOnline_, true);
    if (capabilities.bearerTypes_.count(BEARER_CELLULAR) > 0) {
        REQUEST_LOGD("Bearer Cellular");
        SetType(2, true);
    } else if (capabilities.bearerTypes_.count(BEARER_WIFI) > 0) {
        REQUEST_LOGD("Bearer Wifi");
        SetType(1, false);
    }
    UpdateRoaming();
}

void NetworkAdapter::UpdateRoaming()
{
    REQUEST_LOGD("upload roaming");
    {
        std::lock_guard<std::mutex> lock(roamingMutex_);
        sptr<ISystemAbilityManager> systemAbilityManager =
            SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
        if (systemAbilityManager == nullptr) {
            SetRoaming(false);
            REQUEST_LOGE("GetSystemAbilityManager return null");
            return;
        }
        sptr<IRemoteObject> systemAbility =
            systemAbilityManager->CheckSystemAbility(Telephony::TELEPHONY_CORE_SERVICE_SYS_ABILITY_ID);
        if (systemAbility == nullptr) {
            SetRoaming(false);
            REQUEST_LOGE("Telephony SA not found");
            return;
        }
    }
    int32_t maxSlotNum = Telephony::CoreServiceClient::GetInstance().GetMaxSimCount();
    for (int32_t i = 0; i < maxSlotNum; ++i) {
        if (!Telephony::CoreServiceClient::GetInstance().IsSimActive(i)) {
            continue;
        }
        int32_t slotId = Telephony::CellularDataClient::GetInstance().GetDefaultCellularDataSlotId();
        if (slotId < 0) {
            REQUEST_LOGE("GetDefaultCellularDataSlotId InValidData");
            return;
        }
        sptr<Telephony::NetworkState> networkState = nullptr;
        Telephony::CoreServiceClient::GetInstance().GetNetworkState(slotId, networkState);
        if (networkState == nullptr) {
            REQUEST_LOGE("networkState is nullptr");
            return;
        }
        bool roaming = networkState->IsRoaming();
        REQUEST_LOGI("Roaming = %{public}d", roaming);
        SetRoaming(roaming);
        return;
    }
    REQUEST_LOGD("no sim");
}

bool NetworkAdapter::IsOnline()
{
    return Load(isOnline_);
}

bool NetworkAdapter::GetNetAllCapabilities(NetAllCapabilities& capabilities)
{
    NetHandle handle;
    if (NetConnClient::GetInstance().GetDefaultNet(handle) != 0) {
        REQUEST_LOGE("get default net failed");
        return false;
    }
    if (NetConnClient::GetInstance().GetNetCapabilities(handle, capabilities) != 0) {
        REQUEST_LOGE("get net capabilities failed");
        return false;
    }
    return true;
}

void NetworkAdapter::UpdateNetworkInfo()
{
    NetAllCapabilities capabilities;
    if (GetNetAllCapabilities(capabilities)) {
        UpdateNetworkInfoInner(capabilities);
    } else {
        Store(isOnline_, false);
    }
}

NetworkInfo* NetworkAdapter::GetNetworkInfo()
{
    return &networkInfo_;
}

}  // namespace Request
}  // namespace MIVO

extern "C" void RegisterNetworkCallback(NetworkCallback fun)
{
    MIVO::Request::NetworkAdapter::RegCallBack callback;
    if (fun != nullptr) {
        callback = [fun]() { fun(); };
    }
    MIVO::Request::NetworkAdapter::GetInstance().RegOnNetworkChange(std::move(callback));
    REQUEST_LOGI("running RegisterNetworkCallback end");
}

extern "C" bool IsOnline(void)
{
    MIVO::Request::NetworkAdapter& adapter = MIVO::Request::NetworkAdapter::GetInstance();
    adapter.UpdateNetworkInfo();
    return adapter.IsOnline();
}

extern "C" NetworkInfo* GetNetworkInfo(void)
{
    return MIVO::Request::NetworkAdapter::GetInstance().GetNetworkInfo();
}
