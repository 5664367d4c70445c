// Loading a plug-in library registers the bundle-manager proxy creator with
// the IPC broker registry, as every profiler plug-in does; unloading removes it.
#include "iremote_broker.h"
#include "iremote_proxy.h"

namespace MIVO {
namespace Ravelkit {
class IBundleMgr : public IRemoteBroker {
public:
    DECLARE_INTERFACE_DESCRIPTOR(u"mivo.ravelkit.BundleMgr");
};

class BundleMgrProxy : public IRemoteProxy<IBundleMgr> {
public:
    explicit BundleMgrProxy(const sptr<IRemoteObject>& object) : IRemoteProxy<IBundleMgr>(object) {}
    ~BundleMgrProxy() override = default;
};

namespace {
BrokerDelegator<BundleMgrProxy> g_bundleMgrDelegator;
}  // namespace
}  // namespace Ravelkit
}  // namespace MIVO
