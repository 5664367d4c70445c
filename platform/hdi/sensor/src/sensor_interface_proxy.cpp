// Client side of ISensorInterface over IPC.
#include "ipc_types.h"
#include "message_option.h"
#include "sensor_log.h"
#include "v2_0/isensor_interface.h"
#include "zoqa/zoqa_object.h"
#include "zoqa/zoqa_service_manager.h"

namespace MIVO {
namespace ZOQA {
namespace Sensor {
namespace V2_0 {
namespace {

// The methods differ only in their code, the arguments they write and what they read after the
// result. Token, sending and error handling sit in Call, so a new method needs just a writer that
// matches the reads in SensorInterfaceStub.
class SensorInterfaceProxy : public ISensorInterface, public ZoqaProxyBase {
public:
    explicit SensorInterfaceProxy(const sptr<IRemoteObject>& remote) : ZoqaProxyBase(remote) {}
    bool IsProxy() override { return true; }

    int32_t GetAllSensorInfo(std::vector<YorxSensorInformation>& info) override
    {
        MessageParcel reply;
        // The writer adds nothing and reports success, so the request carries only the token.
        int32_t result = Call(CMD_SENSOR_GET_ALL_SENSOR_INFO, [](MessageParcel&) { return true; }, reply);
        // A list follows the result only when that is 0. Reading it after a failure would hit the
        // end of the reply and hide the hardware's code behind ERR_INVALID_DATA.
        if (result == 0 && !YorxSensorInformationListUnmarshalling(reply, info)) {
            return ERR_INVALID_DATA;
        }
        return result;
    }
    int32_t Enable(int32_t sensorId) override
    {
        return Call(CMD_SENSOR_ENABLE, [sensorId](MessageParcel& data) { return data.WriteInt32(sensorId); });
    }
    int32_t Disable(int32_t sensorId) override
    {
        return Call(CMD_SENSOR_DISABLE, [sensorId](MessageParcel& data) { return data.WriteInt32(sensorId); });
    }
    int32_t SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval) override
    {
        // The stub reads the id, the sampling interval and the report interval in this order. Both
        // intervals are 64-bit, so swapping them on one side would still parse and pass the wrong
        // values on.
        return Call(CMD_SENSOR_SET_BATCH, [=](MessageParcel& data) {
            return data.WriteInt32(sensorId) && data.WriteInt64(samplingInterval) && data.WriteInt64(reportInterval);
        });
    }
    int32_t SetMode(int32_t sensorId, int32_t mode) override
    {
        return Call(CMD_SENSOR_SET_MODE,
                    [=](MessageParcel& data) { return data.WriteInt32(sensorId) && data.WriteInt32(mode); });
    }
    int32_t Register(int32_t groupId, const sptr<ISensorCallback>& callbackObj) override
    {
        return CallWithCallback(CMD_SENSOR_REGISTER, groupId, callbackObj);
    }
    int32_t Unregister(int32_t groupId, const sptr<ISensorCallback>& callbackObj) override
    {
        return CallWithCallback(CMD_SENSOR_UNREGISTER, groupId, callbackObj);
    }
    int32_t GetVersion(uint32_t& majorVer, uint32_t& minorVer) override
    {
        MessageParcel reply;
        int32_t result = Call(CMD_SENSOR_GET_VERSION, [](MessageParcel&) { return true; }, reply);
        // The major word comes before the minor one, as the stub writes them.
        if (result == 0 && (!reply.ReadUint32(majorVer) || !reply.ReadUint32(minorVer))) {
            return ERR_INVALID_DATA;
        }
        return result;
    }

private:
    // For calls whose reply holds nothing but the result; the local reply is dropped on return.
    template <typename Writer>
    int32_t Call(uint32_t code, Writer writeArguments)
    {
        MessageParcel reply;
        return Call(code, writeArguments, reply);
    }

    // The transport's error, else the hardware's result (the reply's first
    // word); reply is left after it.
    template <typename Writer>
    int32_t Call(uint32_t code, Writer writeArguments, MessageParcel& reply)
    {
        MessageParcel data;
        MessageOption option;
        // Because && stops at the first failure, the arguments are not written after a failed
        // token, and a request that is only partly written is not sent.
        if (!data.WriteInterfaceToken(GetDescriptor()) || !writeArguments(data)) {
            ZOQA_SENSOR_LOGE("request %{public}u cannot be written", code);
            return ERR_INVALID_DATA;
        }
        sptr<IRemoteObject> remote = Remote();
        // A missing remote object is reported as SENSOR_NULL_PTR, while the callback proxy answers
        // ERR_DEAD_OBJECT in the same state.
        if (remote == nullptr) {
            return SENSOR_NULL_PTR;
        }
        int32_t status = remote->SendRequest(code, data, reply, option);
        // On a transport error the reply is not read. The caller sees one number either way, so
        // the log entry is what marks a failure as the transport's rather than the hardware's.
        if (status != ERR_NONE) {
            ZOQA_SENSOR_LOGE("request %{public}u failed: %{public}d", code, status);
            return status;
        }
        int32_t result = 0;
        if (!reply.ReadInt32(result)) {
            ZOQA_SENSOR_LOGE("reply to %{public}u without a result", code);
            return ERR_INVALID_DATA;
        }
        return result;
    }

    // An interface pointer means nothing in another process, so the callback is first turned into
    // its remote object. If there is none, the call ends here with SENSOR_NULL_PTR and no request
    // is sent.
    int32_t CallWithCallback(uint32_t code, int32_t groupId, const sptr<ISensorCallback>& callbackObj)
    {
        sptr<IRemoteObject> object = ZoqaObjCast<ISensorCallback>(callbackObj);
        if (object == nullptr) {
            ZOQA_SENSOR_LOGE("no callback object");
            return SENSOR_NULL_PTR;
        }
        // Capturing object by reference works because Call runs the writer before it returns; a
        // writer kept for later would need its own copy.
        return Call(code, [groupId, &object](MessageParcel& data) {
            return data.WriteInt32(groupId) && data.WriteRemoteObject(object);
        });
    }
};

}  // namespace

sptr<ISensorInterface> ISensorInterface::Get(bool isStub)
{
    return GetZoqaInterface<ISensorInterface>(isStub);
}

sptr<ISensorInterface> ISensorInterface::NewProxy(const sptr<IRemoteObject>& remote)
{
    // The result is null when the allocation fails, since std::nothrow suppresses the exception.
    return sptr<ISensorInterface>(new (std::nothrow) SensorInterfaceProxy(remote));
}

}  // namespace V2_0
}  // namespace Sensor
}  // namespace ZOQA
}  // namespace MIVO
