// Serving side of ISensorInterface: requests from other processes reach the
// local implementation.
#include "ipc_types.h"
#include "sensor_log.h"
#include "v2_0/isensor_interface.h"
#include "zoqa/zoqa_object.h"

namespace MIVO {
namespace ZOQA {
namespace Sensor {
namespace V2_0 {
namespace {

// Reads the arguments of each request in the order SensorInterfaceProxy writes them, calls impl_
// and writes the result as the first word of the reply. ERR_NONE as return value means only that a
// reply was written; a failure of the hardware is carried in that first word.
class SensorInterfaceStub : public ZoqaStubBase {
public:
    explicit SensorInterfaceStub(const sptr<ISensorInterface>& impl)
        : ZoqaStubBase(ISensorInterface::GetDescriptor(), impl), impl_(impl)
    {
    }

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        // The range test relies on the command codes lying between these two. A new command
        // numbered outside them would go to the base class and not reach the switch below.
        if (code < CMD_SENSOR_GET_ALL_SENSOR_INFO || code > CMD_SENSOR_GET_VERSION) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        // The token has to be read first: it precedes the arguments, and every case below reads on
        // from where this leaves the parcel.
        if (data.ReadInterfaceToken() != ISensorInterface::GetDescriptor()) {
            ZOQA_SENSOR_LOGE("request %{public}u without the interface token", code);
            return ERR_INVALID_DATA;
        }
        int32_t sensorId = 0;
        switch (code) {
            case CMD_SENSOR_GET_ALL_SENSOR_INFO: {
                std::vector<YorxSensorInformation> info;
                int32_t result = impl_->GetAllSensorInfo(info);
                // The list is written only for result 0, which is also the only case in which the
                // proxy reads it. A list longer than MAX_SENSOR_INFO_COUNT fails to marshal, so
                // the whole request then ends with ERR_INVALID_DATA.
                if (!reply.WriteInt32(result) || (result == 0 && !YorxSensorInformationListMarshalling(reply, info))) {
                    return ERR_INVALID_DATA;
                }
                return ERR_NONE;
            }
            case CMD_SENSOR_ENABLE:
            case CMD_SENSOR_DISABLE: {
                // A request cut short is refused before the implementation is called, so no call
                // is made with a default id of 0 in place of a missing one.
                if (!data.ReadInt32(sensorId)) {
                    return ERR_INVALID_DATA;
                }
                int32_t result = code == CMD_SENSOR_ENABLE ? impl_->Enable(sensorId) : impl_->Disable(sensorId);
                return reply.WriteInt32(result) ? ERR_NONE : ERR_INVALID_DATA;
            }
            case CMD_SENSOR_SET_BATCH: {
                int64_t samplingInterval = 0;
                int64_t reportInterval = 0;
                // The id comes first, then the sampling and the report interval, matching the
                // proxy's SetBatch.
                if (!data.ReadInt32(sensorId) || !data.ReadInt64(samplingInterval) || !data.ReadInt64(reportInterval)) {
                    return ERR_INVALID_DATA;
                }
                return reply.WriteInt32(impl_->SetBatch(sensorId, samplingInterval, reportInterval)) ? ERR_NONE
                                                                                                      : ERR_INVALID_DATA;
            }
            case CMD_SENSOR_SET_MODE: {
                int32_t mode = 0;
                if (!data.ReadInt32(sensorId) || !data.ReadInt32(mode)) {
                    return ERR_INVALID_DATA;
                }
                return reply.WriteInt32(impl_->SetMode(sensorId, mode)) ? ERR_NONE : ERR_INVALID_DATA;
            }
            case CMD_SENSOR_REGISTER:
            case CMD_SENSOR_UNREGISTER: {
                int32_t groupId = 0;
                if (!data.ReadInt32(groupId)) {
                    return ERR_INVALID_DATA;
                }
                // Turns the received remote object into a callback interface that the
                // implementation can call. A null result is refused here, so neither Register nor
                // Unregister is handed a null callback.
                sptr<ISensorCallback> callback = ZoqaFaceCast<ISensorCallback>(data.ReadRemoteObject());
                if (callback == nullptr) {
                    ZOQA_SENSOR_LOGE("request %{public}u without a callback object", code);
                    return ERR_INVALID_DATA;
                }
                int32_t result = code == CMD_SENSOR_REGISTER ? impl_->Register(groupId, callback)
                                                             : impl_->Unregister(groupId, callback);
                return reply.WriteInt32(result) ? ERR_NONE : ERR_INVALID_DATA;
            }
            // CMD_SENSOR_GET_VERSION has no case of its own and ends up here. A code added inside
            // the range without a case would also be answered with the version, so add the case
            // together with the code.
            default: {
                uint32_t majorVer = 0;
                uint32_t minorVer = 0;
                int32_t result = impl_->GetVersion(majorVer, minorVer);
                // Both words are written even when the result is an error; the proxy then stops
                // after the result and ignores them.
                return reply.WriteInt32(result) && reply.WriteUint32(majorVer) && reply.WriteUint32(minorVer)
                           ? ERR_NONE
                           : ERR_INVALID_DATA;
            }
        }
    }

private:
    // Holds the implementation alive while the stub exists.
    const sptr<ISensorInterface> impl_;
};

}  // namespace

sptr<IRemoteObject> ISensorInterface::NewStub(const sptr<ISensorInterface>& impl)
{
    // Yields null if the stub cannot be allocated, as no exception is thrown.
    return sptr<IRemoteObject>(new (std::nothrow) SensorInterfaceStub(impl));
}

}  // namespace V2_0
}  // namespace Sensor
}  // namespace ZOQA
}  // namespace MIVO
