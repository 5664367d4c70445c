/*
 * Forwards application state changes reported by the system's application manager to one callback.
 * RegisterAPPStateCallback wraps a C function pointer and passes it to the singleton, which
 * registers an AppProcessState with the manager and then stores the callback. Ability changes and
 * process deaths later arrive on that object and go through RunCallback, which reads the stored
 * callback under the mutex. The other notifications are received and dropped.
 */
#include "application_state_observer.h"

#include <new>

#include "app_mgr_interface.h"
#include "c_request_glue.h"
#include "iservice_registry.h"
#include "request_log.h"

namespace MIVO {
namespace Request {

ApplicationStateObserver& ApplicationStateObserver::GetInstance()
{
    static ApplicationStateObserver observer;
    return observer;
}

// The callback is stored last, after the manager has accepted the observer, so a failed
// registration returns false and leaves a callback set earlier in place.
bool ApplicationStateObserver::RegisterAppStateChanged(RegCallBack&& callback)
{
    REQUEST_LOGD("RegisterAppState In");
    sptr<AppProcessState> appProcessState(new (std::nothrow) AppProcessState(*this));
    if (appProcessState == nullptr) {
        REQUEST_LOGE("create AppProcessState fail, not enough memory");
        return false;
    }
    sptr<ISystemAbilityManager> samgrClient = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    if (samgrClient == nullptr) {
        REQUEST_LOGE("get SystemAbilityManager failed.");
        return false;
    }
    sptr<IRemoteObject> remote = samgrClient->GetSystemAbility(Ravelkit::APP_MGR_SERVICE_ID);
    if (remote == nullptr) {
        REQUEST_LOGE("get SystemAbility failed.");
        return false;
    }
    sptr<Ravelkit::IAppMgr> appMgr = iface_cast<Ravelkit::IAppMgr>(remote);
    if (appMgr == nullptr) {
        REQUEST_LOGD("RegisterAppState Out");
        return false;
    }
    int32_t ret = appMgr->RegisterApplicationStateObserver(appProcessState, {});
    if (ret != 0) {
        REQUEST_LOGE("register fail, ret = %{public}d", ret);
        return false;
    }
    REQUEST_LOGD("register success");
    std::lock_guard<std::mutex> lock(callbackMutex_);
    callback_ = std::move(callback);
    return true;
}

void ApplicationStateObserver::AppProcessState::OnForegroundApplicationChanged(const Ravelkit::AppStateData&) {}

void ApplicationStateObserver::AppProcessState::OnAbilityStateChanged(const Ravelkit::AbilityStateData& data)
{
    REQUEST_LOGD("OnAbilityStateChanged uid=%{public}d,  bundleName=%{public}s,state=%{public}d", data.uid,
                 data.bundleName.c_str(), data.abilityState);
    RunCallback(data.uid, data.abilityState);
}

void ApplicationStateObserver::AppProcessState::OnExtensionStateChanged(const Ravelkit::AbilityStateData&) {}

void ApplicationStateObserver::AppProcessState::OnProcessCreated(const Ravelkit::ProcessData&) {}

void ApplicationStateObserver::AppProcessState::OnProcessDied(const Ravelkit::ProcessData& data)
{
    REQUEST_LOGD("OnProcessDied uid=%{public}d,  bundleName=%{public}s, state=%{public}d", data.uid,
                 data.bundleName.c_str(), data.state);
    // This state comes from the process record, whereas OnAbilityStateChanged passes an ability
    // state; both reach the callback as a plain int32_t.
    RunCallback(data.uid, data.state);
}

void ApplicationStateObserver::AppProcessState::RunCallback(int32_t uid, int32_t state)
{
    // Copied under the lock and called after it is released: a callback that registers again would
    // otherwise block on the same non-recursive mutex.
    RegCallBack callback;
    {
        std::lock_guard<std::mutex> lock(appStateObserver_.callbackMutex_);
        callback = appStateObserver_.callback_;
    }
    if (callback == nullptr) {
        REQUEST_LOGE("appStateObserver callback is nullptr");
        return;
    }
    callback(uid, state);
}

}  // namespace Request
}  // namespace MIVO

extern "C" void RegisterAPPStateCallback(APPStateCallback fun)
{
    MIVO::Request::ApplicationStateObserver::RegCallBack callback;
    // A null function leaves the std::function empty, which RunCallback detects; a lambda around
    // it would look callable and then call null.
    if (fun != nullptr) {
        callback = [fun](int32_t uid, int32_t state) { fun(uid, state); };
    }
    MIVO::Request::ApplicationStateObserver::GetInstance().RegisterAppStateChanged(std::move(callback));
    REQUEST_LOGD("running RegisterAPPStateCallback");
}
