// The telephony service's presence (id 4010) for sa_host: it answers
// nothing; clients only look it up.
#include "core_service_client.h"
#include "ipc_object_stub.h"
#include "system_ability.h"

namespace MIVO {
namespace Telephony {
namespace {

class TelephonyService : public SystemAbility {
public:
    TelephonyService() : SystemAbility(TELEPHONY_CORE_SERVICE_SYS_ABILITY_ID, true) {}
    void OnStart() override { Publish(sptr<IRemoteObject>(new IPCObjectStub(u"mivo.telephony.ICoreService"))); }
};

TelephonyService g_service;
const bool g_registered = SystemAbility::MakeAndRegisterAbility(&g_service);

}  // namespace
}  // namespace Telephony
}  // namespace MIVO
