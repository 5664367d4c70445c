// Receiving side of IRevuvididoService: token check, the code's permission
// check (before any field), the field reads of the request table and the
// replies. The operations stay abstract.
#ifndef MIVO_REVUVIDIDO_SERVICE_STUB_H
#define MIVO_REVUVIDIDO_SERVICE_STUB_H

#include <map>

#include "iremote_stub.h"
#include "message_parcel.h"
#include "revuvidido/i_revuvidido_service.h"

namespace MIVO {
namespace Sensors {

class RevuvididoServiceStub : public IRemoteStub<IRevuvididoService> {
public:
    RevuvididoServiceStub();
    ~RevuvididoServiceStub() override;

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override;

private:
    using RequestHandler = int32_t (RevuvididoServiceStub::*)(MessageParcel& data, MessageParcel& reply);

    int32_t VibrateStub(MessageParcel& data, MessageParcel& reply);
    int32_t PlayVibratorEffectStub(MessageParcel& data, MessageParcel& reply);
    int32_t PlayVibratorCustomStub(MessageParcel& data, MessageParcel& reply);
    int32_t StopVibratorAllStub(MessageParcel& data, MessageParcel& reply);
    int32_t StopVibratorByModeStub(MessageParcel& data, MessageParcel& reply);
    int32_t IsSupportEffectStub(MessageParcel& data, MessageParcel& reply);
    int32_t GetLightListStub(MessageParcel& data, MessageParcel& reply);
    int32_t TurnOnStub(MessageParcel& data, MessageParcel& reply);
    int32_t TurnOffStub(MessageParcel& data, MessageParcel& reply);
    int32_t PlayPatternStub(MessageParcel& data, MessageParcel& reply);
    int32_t GetDelayTimeStub(MessageParcel& data, MessageParcel& reply);

    // 0 when the caller holds permission; otherwise writes the denial event
    // (name, "PKG_NAME" = packageName) and returns the check's result.
    int32_t CheckPermission(const char* permission, const char* eventName, const char* packageName);

    std::map<uint32_t, RequestHandler> baseFuncs_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
