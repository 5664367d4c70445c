// The application-state observer interface and its stub: the application
// manager calls the thirteen slots below, in this order of request codes
// (0 to 12), each with one record.
#ifndef MIVO_PLATFORM_APPLICATION_STATE_OBSERVER_STUB_H
#define MIVO_PLATFORM_APPLICATION_STATE_OBSERVER_STUB_H

#include "app_state_data.h"
#include "iremote_broker.h"
#include "iremote_stub.h"
#include "message_option.h"
#include "message_parcel.h"

namespace MIVO {
namespace Ravelkit {

enum class AppObserverCode : uint32_t {
    ON_FOREGROUND_APPLICATION_CHANGED = 0,  // AppStateData
    ON_ABILITY_STATE_CHANGED,               // AbilityStateData
    ON_EXTENSION_STATE_CHANGED,             // AbilityStateData
    ON_PROCESS_CREATED,                     // ProcessData
    ON_PROCESS_STATE_CHANGED,               // ProcessData
    ON_PROCESS_DIED,                        // ProcessData
    ON_APPLICATION_STATE_CHANGED,           // AppStateData
    ON_APP_STATE_CHANGED,                   // AppStateData
    ON_PROCESS_REUSED,                      // ProcessData
    ON_APP_STARTED,                         // AppStateData
    ON_APP_STOPPED,                         // AppStateData
    ON_PAGE_SHOW,                           // PageStateData
    ON_PAGE_HIDE,                           // PageStateData
    COUNT,
};

class IApplicationStateObserver : public IRemoteBroker {
public:
    DECLARE_INTERFACE_DESCRIPTOR(u"mivo.ravelkit.IApplicationStateObserver");
    virtual void OnForegroundApplicationChanged(const AppStateData&) {}
    virtual void OnAbilityStateChanged(const AbilityStateData&) {}
    virtual void OnExtensionStateChanged(const AbilityStateData&) {}
    virtual void OnProcessCreated(const ProcessData&) {}
    virtual void OnProcessStateChanged(const ProcessData&) {}
    virtual void OnProcessDied(const ProcessData&) {}
    virtual void OnApplicationStateChanged(const AppStateData&) {}
    virtual void OnAppStateChanged(const AppStateData&) {}
    virtual void OnProcessReused(const ProcessData&) {}
    virtual void OnAppStarted(const AppStateData&) {}
    virtual void OnAppStopped(const AppStateData&) {}
    virtual void OnPageShow(const PageStateData&) {}
    virtual void OnPageHide(const PageStateData&) {}
};

class ApplicationStateObserverStub : public IRemoteStub<IApplicationStateObserver> {
public:
    // Reads the slot's record and calls it; ERR_INVALID_DATA for a request
    // without the interface token or with a malformed record.
    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override;
};

}  // namespace Ravelkit
}  // namespace MIVO

#endif
