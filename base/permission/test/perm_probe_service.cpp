// Test service for sa_host (id 4260): runs the permission check for the
// caller of each request. Request 1: string permission -> bool verdict;
// request 2: -> int32 NeedCheckPermission; request 3: -> int32 active user.
#include "ext_permission_manager.h"
#include "ipc_object_stub.h"
#include "message_option.h"
#include "message_parcel.h"
#include "system_ability.h"

namespace {

using MIVO::ExternalDeviceManager::ExtPermissionManager;

// Each answer travels in the reply parcel, while the return value says only whether the exchange
// worked: 0 once the answer is written, -1 when writing it fails. A refused permission is
// therefore a false in the reply with return value 0, not an error code.
class ProbeStub : public MIVO::IPCObjectStub {
public:
    ProbeStub() : IPCObjectStub(u"mivo.test.PermissionProbe") {}
    int OnRemoteRequest(uint32_t code, MIVO::MessageParcel& data, MIVO::MessageParcel& reply,
                        MIVO::MessageOption& option) override
    {
        switch (code) {
            case 1: {
                std::string permission;
                // A parcel without a string ends here, before the manager is asked.
                if (!data.ReadString(permission)) {
                    return MIVO::ERR_INVALID_DATA;
                }
                return reply.WriteBool(ExtPermissionManager::GetInstance().HasPermission(permission)) ? 0 : -1;
            }
            case 2:
                return reply.WriteInt32(ExtPermissionManager::GetInstance().NeedCheckPermission()) ? 0 : -1;
            case 3:
                return reply.WriteInt32(ExtPermissionManager::GetCurrentActiveUserId()) ? 0 : -1;
            default:
                // Codes other than 1, 2 and 3 are left to the base class.
                return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
    }
};

class ProbeService : public MIVO::SystemAbility {
public:
    ProbeService() : SystemAbility(4260, true) {}
    void OnStart() override { Publish(MIVO::sptr<MIVO::IRemoteObject>(new ProbeStub())); }
};

// Registration takes this object's address, so it must be static. Standing before g_registered in
// the same file, it is also constructed first.
ProbeService g_service;
// The bool exists to make the call run during static initialisation, when the library is loaded.
const bool g_registered = MIVO::SystemAbility::MakeAndRegisterAbility(&g_service);

}  // namespace
