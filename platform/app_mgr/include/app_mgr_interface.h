// The application manager's interface (service 501) and its proxy, whose
// creator is registered for iface_cast.
#ifndef MIVO_PLATFORM_APP_MGR_INTERFACE_H
#define MIVO_PLATFORM_APP_MGR_INTERFACE_H

#include <string>
#include <vector>

#include "application_state_observer_stub.h"
#include "iremote_broker.h"
#include "iremote_proxy.h"

namespace MIVO {
namespace Ravelkit {

constexpr int32_t APP_MGR_SERVICE_ID = 501;

enum class AppMgrCode : uint32_t {
    REGISTER_APPLICATION_STATE_OBSERVER = 1,  // remote object, uint32 n, n strings -> int32
    // Test hook of the stand-in: int32 slot code, then the slot's record;
    // passed to every observer whose bundle list is empty or names the
    // record's bundle. Only callers of the service's own uid may send it.
    INJECT_STATE = 0x7E01,
};

class IAppMgr : public IRemoteBroker {
public:
    DECLARE_INTERFACE_DESCRIPTOR(u"mivo.ravelkit.AppMgr");
    // 0 when registered; an empty list asks for every application.
    virtual int32_t RegisterApplicationStateObserver(const sptr<IApplicationStateObserver>& observer,
                                                     const std::vector<std::string>& bundleNameList = {}) = 0;
};

class AppMgrProxy : public IRemoteProxy<IAppMgr> {
public:
    explicit AppMgrProxy(const sptr<IRemoteObject>& object) : IRemoteProxy<IAppMgr>(object) {}
    int32_t RegisterApplicationStateObserver(const sptr<IApplicationStateObserver>& observer,
                                             const std::vector<std::string>& bundleNameList = {}) override;
};

}  // namespace Ravelkit
}  // namespace MIVO

#endif
