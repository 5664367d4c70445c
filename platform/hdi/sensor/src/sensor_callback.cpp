// ISensorCallback over IPC: the proxy the hardware calls, and the stub that
// hands the calls to the local object on an IPC thread.
#include "ipc_types.h"
#include "message_option.h"
#include "sensor_log.h"
#include "v2_0/isensor_callback.h"
#include "zoqa/zoqa_object.h"

namespace MIVO {
namespace ZOQA {
namespace Sensor {
namespace V2_0 {
namespace {

// Each call sends one parcel, the interface token and then the arguments, and gets a reply whose
// first word is the result. The order of writes here has to match the order of reads in
// SensorCallbackStub, since nothing in the parcel names the fields.
class SensorCallbackProxy : public ISensorCallback, public ZoqaProxyBase {
public:
    explicit SensorCallbackProxy(const sptr<IRemoteObject>& remote) : ZoqaProxyBase(remote) {}
    bool IsProxy() override { return true; }

    int32_t OnDataEvent(const YorxSensorEvents& event) override
    {
        MessageParcel data;
        MessageParcel reply;
        // The token goes first because the stub reads it before anything else and refuses the
        // request when it differs from its descriptor.
        if (!data.WriteInterfaceToken(GetDescriptor()) || !YorxSensorEventsBlockMarshalling(data, event)) {
            return ERR_INVALID_DATA;
        }
        return Send(CMD_SENSOR_CALLBACK_ON_DATA_EVENT, data, reply);
    }
    int32_t GetVersion(uint32_t& majorVer, uint32_t& minorVer) override
    {
        MessageParcel data;
        MessageParcel reply;
        if (!data.WriteInterfaceToken(GetDescriptor())) {
            return ERR_INVALID_DATA;
        }
        int32_t result = Send(CMD_SENSOR_CALLBACK_GET_VERSION, data, reply);
        // The two version words are read only after a result of 0. On another result the caller's
        // variables stay as they were, although the stub writes the words in that case too.
        if (result == 0 && (!reply.ReadUint32(majorVer) || !reply.ReadUint32(minorVer))) {
            return ERR_INVALID_DATA;
        }
        return result;
    }

private:
    // Folds two kinds of failure into one value: a transport status other than ERR_NONE is
    // returned as it is, otherwise the result the stub wrote. The reply is left just after that
    // result, which is where GetVersion goes on reading.
    int32_t Send(uint32_t code, MessageParcel& data, MessageParcel& reply)
    {
        MessageOption option;
        sptr<IRemoteObject> remote = Remote();
        int32_t status = remote == nullptr ? ERR_DEAD_OBJECT : remote->SendRequest(code, data, reply, option);
        if (status != ERR_NONE) {
            return status;
        }
        int32_t result = 0;
        return reply.ReadInt32(result) ? result : ERR_INVALID_DATA;
    }
};

// Unpacks a request, calls impl_ on the thread that delivered it and packs the answer.
class SensorCallbackStub : public ZoqaStubBase {
public:
    explicit SensorCallbackStub(const sptr<ISensorCallback>& impl)
        : ZoqaStubBase(ISensorCallback::GetDescriptor(), impl), impl_(impl)
    {
    }

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        // Other codes go to the base class before anything is read from data, so it gets the
        // parcel from its start.
        if (code != CMD_SENSOR_CALLBACK_ON_DATA_EVENT && code != CMD_SENSOR_CALLBACK_GET_VERSION) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        // Reading the token also moves the parcel on to the arguments, so this has to come before
        // the event is unmarshalled.
        if (data.ReadInterfaceToken() != ISensorCallback::GetDescriptor()) {
            ZOQA_SENSOR_LOGE("callback %{public}u without the interface token", code);
            return ERR_INVALID_DATA;
        }
        if (code == CMD_SENSOR_CALLBACK_ON_DATA_EVENT) {
            YorxSensorEvents event;
            if (!YorxSensorEventsBlockUnmarshalling(data, event)) {
                return ERR_INVALID_DATA;
            }
            // The callback's own result travels inside the reply, and the return value tells only
            // whether the exchange worked. If OnDataEvent returns -1, this still returns ERR_NONE
            // and the proxy's Send hands -1 to its caller.
            return reply.WriteInt32(impl_->OnDataEvent(event)) ? ERR_NONE : ERR_INVALID_DATA;
        }
        uint32_t majorVer = 0;
        uint32_t minorVer = 0;
        int32_t result = impl_->GetVersion(majorVer, minorVer);
        return reply.WriteInt32(result) && reply.WriteUint32(majorVer) && reply.WriteUint32(minorVer)
                   ? ERR_NONE
                   : ERR_INVALID_DATA;
    }

private:
    // This reference keeps the local callback alive for as long as the stub exists.
    const sptr<ISensorCallback> impl_;
};

}  // namespace

sptr<IRemoteObject> ISensorCallback::NewStub(const sptr<ISensorCallback>& impl)
{
    // With std::nothrow a failed allocation gives a null pointer instead of an exception, so the
    // result can be null.
    return sptr<IRemoteObject>(new (std::nothrow) SensorCallbackStub(impl));
}

sptr<ISensorCallback> ISensorCallback::NewProxy(const sptr<IRemoteObject>& remote)
{
    return sptr<ISensorCallback>(new (std::nothrow) SensorCallbackProxy(remote));
}

}  // namespace V2_0
}  // namespace Sensor
}  // namespace ZOQA
}  // namespace MIVO
