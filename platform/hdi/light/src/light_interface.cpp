// The light interface's records, proxy and stub over IPC. Replies carry the
// int32 result, then the outputs.
#include "ipc_types.h"
#include "message_option.h"
#include "message_parcel.h"
#include "v1_0/ilight_interface.h"
#include "vulog/log.h"
#include "zoqa/zoqa_object.h"
#include "zoqa/zoqa_service_manager.h"

namespace MIVO {
namespace ZOQA {
namespace Light {
namespace V1_0 {
namespace {
// Both ends of the light interface sit here with the parcel code they share. A proxy method hands
// its arguments to one common routine, which sends the request; the stub checks the request, calls
// the local implementation and writes the reply. Both sides use the same record functions, so the
// order in which fields are written is the wire format, and a writer and its reader must change
// together. A transport failure is kept apart from the implementation's own result, which travels
// inside the reply.
constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD002505, "ZoqaLight"};

class LightInterfaceProxy : public ILightInterface, public ZoqaProxyBase {
public:
    explicit LightInterfaceProxy(const sptr<IRemoteObject>& remote) : ZoqaProxyBase(remote) {}
    bool IsProxy() override { return true; }

    // The light list is read only after a zero result, because the stub leaves it out of the reply
    // for any other. A list that does not read becomes LIGHT_TRANSPORT_FAILURE, although the
    // remote call itself succeeded.
    int32_t GetLightInfo(std::vector<HdfLightInfo>& info) override
    {
        MessageParcel reply;
        int32_t result = Call(CMD_LIGHT_GET_LIGHT_INFO, [](MessageParcel&) { return true; }, reply);
        if (result == 0 && !HdfLightInfoListUnmarshalling(reply, info)) {
            VuviewDFX::VuLog::Error(LABEL, "GetLightInfo: light list invalid");
            return LIGHT_TRANSPORT_FAILURE;
        }
        return result;
    }
    int32_t TurnOnLight(int32_t lightId, const HdfLightEffect& effect) override
    {
        MessageParcel reply;
        // Capturing by reference is enough, since Call runs the lambda before it returns. The id
        // goes ahead of the effect, the order in which the stub reads them.
        return Call(CMD_LIGHT_TURN_ON_LIGHT, [&](MessageParcel& data) {
            return data.WriteInt32(lightId) && HdfLightEffectMarshalling(data, effect);
        }, reply);
    }
    int32_t TurnOffLight(int32_t lightId) override
    {
        MessageParcel reply;
        return Call(CMD_LIGHT_TURN_OFF_LIGHT, [lightId](MessageParcel& data) { return data.WriteInt32(lightId); },
                    reply);
    }

private:
    // Carries out one round trip: interface token, arguments, send, then the leading int32 of the
    // reply. On return the reply stands just past that result, so a caller can go on reading
    // outputs from it. A zero from here means that the transport and the implementation both
    // succeeded.
    template <typename Writer>
    int32_t Call(uint32_t code, Writer writeArguments, MessageParcel& reply)
    {
        MessageParcel data;
        MessageOption option;
        if (!data.WriteInterfaceToken(GetDescriptor()) || !writeArguments(data)) {
            return LIGHT_TRANSPORT_FAILURE;
        }
        sptr<IRemoteObject> remote = Remote();
        if (remote == nullptr) {
            return LIGHT_TRANSPORT_FAILURE;
        }
        int32_t status = remote->SendRequest(code, data, reply, option);
        if (status != ERR_NONE) {
            VuviewDFX::VuLog::Error(LABEL, "request %{public}u failed: %{public}d", code, status);
            // Positive IPC codes are negated so that a failure reaches the caller as a negative
            // number: a status of 5 becomes -5, while -5 stays as it is.
            return status > 0 ? -status : status;
        }
        int32_t result = 0;
        if (!reply.ReadInt32(result)) {
            return LIGHT_TRANSPORT_FAILURE;
        }
        return result;
    }
};

// Turns incoming requests into calls on impl_. The returned status covers the transport alone: a
// failing implementation still gives ERR_NONE, with its code in the reply.
class LightInterfaceStub : public ZoqaStubBase {
public:
    explicit LightInterfaceStub(const sptr<ILightInterface>& impl)
        : ZoqaStubBase(ILightInterface::GetDescriptor(), impl), impl_(impl)
    {
    }

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        // The range test needs the command codes to be contiguous, with the info request lowest
        // and the turn-off request highest. A code added outside that range would go to the base
        // class and never reach the dispatch below.
        if (code < CMD_LIGHT_GET_LIGHT_INFO || code > CMD_LIGHT_TURN_OFF_LIGHT) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        // The proxy writes the token first, so it has to be consumed before any argument is read.
        if (data.ReadInterfaceToken() != ILightInterface::GetDescriptor()) {
            VuviewDFX::VuLog::Error(LABEL, "request %{public}u without the interface token", code);
            return ERR_INVALID_DATA;
        }
        if (code == CMD_LIGHT_GET_LIGHT_INFO) {
            std::vector<HdfLightInfo> info;
            int32_t result = impl_->GetLightInfo(info);
            // For a nonzero result the reply ends after the int32. For zero the list follows, and
            // a list that cannot be written turns the whole request into ERR_INVALID_DATA.
            return reply.WriteInt32(result) && (result != 0 || HdfLightInfoListMarshalling(reply, info))
                       ? ERR_NONE
                       : ERR_INVALID_DATA;
        }
        // Both remaining commands begin with the light id, so it is read once for the two of them.
        int32_t lightId = 0;
        if (!data.ReadInt32(lightId)) {
            return ERR_INVALID_DATA;
        }
        if (code == CMD_LIGHT_TURN_OFF_LIGHT) {
            return reply.WriteInt32(impl_->TurnOffLight(lightId)) ? ERR_NONE : ERR_INVALID_DATA;
        }
        // Turning on is the one command left at this point. A new code inside the range would also
        // arrive here unless it gets its own branch above.
        HdfLightEffect effect;
        if (!HdfLightEffectUnmarshalling(data, effect)) {
            return ERR_INVALID_DATA;
        }
        return reply.WriteInt32(impl_->TurnOnLight(lightId, effect)) ? ERR_NONE : ERR_INVALID_DATA;
    }

private:
    const sptr<ILightInterface> impl_;
};

}  // namespace

// Writes the count, then name, id, number and type per light. The limits are the ones the reader
// applies, so a list the reader would refuse fails here already. On false the parcel may hold part
// of the list.
bool HdfLightInfoListMarshalling(Parcel& parcel, const std::vector<HdfLightInfo>& info)
{
    if (info.size() > MAX_LIGHT_COUNT || !parcel.WriteUint32(static_cast<uint32_t>(info.size()))) {
        return false;
    }
    for (const auto& light : info) {
        if (light.lightName.size() > MAX_LIGHT_NAME || !parcel.WriteString(light.lightName) ||
            !parcel.WriteInt32(light.lightId) || !parcel.WriteInt32(light.lightNumber) ||
            !parcel.WriteInt32(light.lightType)) {
            return false;
        }
    }
    return true;
}

bool HdfLightInfoListUnmarshalling(Parcel& parcel, std::vector<HdfLightInfo>& info)
{
    uint32_t count = 0;
    // The count is checked before the loop, so it bounds the number of records read whatever the
    // parcel claims.
    if (!parcel.ReadUint32(count) || count > MAX_LIGHT_COUNT) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        HdfLightInfo light;
        if (!parcel.ReadString(light.lightName) || light.lightName.size() > MAX_LIGHT_NAME ||
            !parcel.ReadInt32(light.lightId) || !parcel.ReadInt32(light.lightNumber) ||
            !parcel.ReadInt32(light.lightType)) {
            return false;
        }
        info.push_back(std::move(light));
    }
    return true;
}

// Six int32 values in a fixed order, with the flash fields between the two reserved ones. The
// chain stops at the first write that fails.
bool HdfLightEffectMarshalling(Parcel& parcel, const HdfLightEffect& effect)
{
    return parcel.WriteInt32(effect.lightColor) && parcel.WriteInt32(effect.reserved0) &&
           parcel.WriteInt32(effect.flashEffect.flashMode) && parcel.WriteInt32(effect.flashEffect.onTime) &&
           parcel.WriteInt32(effect.flashEffect.offTime) && parcel.WriteInt32(effect.reserved1);
}

// Mirrors the writer field for field. When it returns false, fields read before the failure are
// already set, so the effect must not be used; the stub drops it.
bool HdfLightEffectUnmarshalling(Parcel& parcel, HdfLightEffect& effect)
{
    return parcel.ReadInt32(effect.lightColor) && parcel.ReadInt32(effect.reserved0) &&
           parcel.ReadInt32(effect.flashEffect.flashMode) && parcel.ReadInt32(effect.flashEffect.onTime) &&
           parcel.ReadInt32(effect.flashEffect.offTime) && parcel.ReadInt32(effect.reserved1);
}

sptr<ILightInterface> ILightInterface::Get(bool isStub)
{
    return GetZoqaInterface<ILightInterface>(isStub);
}

sptr<ILightInterface> ILightInterface::NewProxy(const sptr<IRemoteObject>& remote)
{
    // With the nothrow form a failed allocation gives a null sptr instead of an exception.
    return sptr<ILightInterface>(new (std::nothrow) LightInterfaceProxy(remote));
}

sptr<IRemoteObject> ILightInterface::NewStub(const sptr<ILightInterface>& impl)
{
    return sptr<IRemoteObject>(new (std::nothrow) LightInterfaceStub(impl));
}

}  // namespace V1_0
}  // namespace Light
}  // namespace ZOQA
}  // namespace MIVO
