// Serving side of IVibratorInterface: requests from other processes reach
// the local implementation. The reply is the int32 result, then outputs.
#include "ipc_types.h"
#include "message_parcel.h"
#include "v1_2/ivibrator_interface.h"
#include "vibrator_log.h"
#include "zoqa/zoqa_object.h"

namespace MIVO {
namespace ZOQA {
namespace Vibrator {
namespace V1_2 {
namespace {

// Unpacks a request, calls the implementation and packs the answer. Two levels of error stay
// apart: the return value says whether the request could be read and answered, while the
// hardware's own code travels as the first word of the reply. A negative hardware result therefore
// still returns ERR_NONE.
class VibratorInterfaceStub : public ZoqaStubBase {
public:
    explicit VibratorInterfaceStub(const sptr<IVibratorInterface>& impl)
        : ZoqaStubBase(IVibratorInterface::GetDescriptor(), impl), impl_(impl)
    {
    }

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        // Codes outside the range go to the base class with data still unread. Each code inside it
        // that has no case below lands in default, so a new command needs both its own case and,
        // if it comes last, a new upper bound here.
        if (code < CMD_VIBRATOR_START_ONCE || code > CMD_VIBRATOR_GET_HAPTIC_START_UP_TIME) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        // Read before any argument, because the proxy writes the token first; this also moves data
        // on to the arguments.
        if (data.ReadInterfaceToken() != IVibratorInterface::GetDescriptor()) {
            ZOQA_VIBRATOR_LOGE("request %{public}u without the interface token", code);
            return ERR_INVALID_DATA;
        }
        switch (code) {
            case CMD_VIBRATOR_START_ONCE: {
                uint32_t duration = 0;
                if (!data.ReadUint32(duration)) {
                    return ERR_INVALID_DATA;
                }
                // The same pattern serves the calls without outputs: read every argument, return
                // ERR_INVALID_DATA if one is lacking, and only then call the implementation.
                return Result(reply, impl_->StartOnce(duration));
            }
            case CMD_VIBRATOR_START: {
                std::string effect;
                if (!data.ReadString(effect)) {
                    return ERR_INVALID_DATA;
                }
                return Result(reply, impl_->Start(effect));
            }
            case CMD_VIBRATOR_STOP: {
                int32_t mode = 0;
                if (!data.ReadInt32(mode)) {
                    return ERR_INVALID_DATA;
                }
                return Result(reply, impl_->Stop(static_cast<V1_1::YorxVibratorMode>(mode)));
            }
            case CMD_VIBRATOR_ENABLE_COMPOSITE_EFFECT: {
                V1_1::YorxCompositeEffect effect;
                // Fails on a short parcel or on more than 1024 elements. The implementation is not
                // called then, so it does not see a half-filled record.
                if (!V1_1::YorxCompositeEffectUnmarshalling(data, effect)) {
                    ZOQA_VIBRATOR_LOGE("composite effect invalid");
                    return ERR_INVALID_DATA;
                }
                return Result(reply, impl_->EnableCompositeEffect(effect));
            }
            case CMD_VIBRATOR_GET_EFFECT_INFO: {
                std::string effect;
                if (!data.ReadString(effect)) {
                    return ERR_INVALID_DATA;
                }
                // The defaults, duration 0 and not supported, are what the caller is sent if the
                // implementation fills in nothing.
                V1_1::EffectInfo info;
                int32_t result = impl_->GetEffectInfo(effect, info);
                // The result must be written before the outputs, as the proxy reads it first. The
                // outputs follow even when it is negative, so the reply has the same shape either
                // way.
                return reply.WriteInt32(result) && V1_1::EffectInfoMarshalling(reply, info) ? ERR_NONE
                                                                                             : ERR_INVALID_DATA;
            }
            case CMD_VIBRATOR_IS_VIBRATOR_RUNNING: {
                // Given a value up front so that a failing implementation still leaves something
                // defined to send.
                bool state = false;
                int32_t result = impl_->IsVibratorRunning(state);
                return reply.WriteInt32(result) && reply.WriteBool(state) ? ERR_NONE : ERR_INVALID_DATA;
            }
            case CMD_VIBRATOR_PLAY_HAPTIC_PATTERN: {
                HapticPaket packet;
                // Applies the event and point limits while reading, so the implementation gets at
                // most 1024 events of at most 1024 points.
                if (!HapticPaketUnmarshalling(data, packet)) {
                    ZOQA_VIBRATOR_LOGE("haptic packet invalid");
                    return ERR_INVALID_DATA;
                }
                return Result(reply, impl_->PlayHapticPattern(packet));
            }
            case CMD_VIBRATOR_GET_HAPTIC_CAPACITY: {
                HapticCapacity capacity;
                int32_t result = impl_->GetHapticCapacity(capacity);
                // Puts three flags after the result, in the order that HapticCapacityUnmarshalling
                // reads them.
                return reply.WriteInt32(result) && HapticCapacityMarshalling(reply, capacity) ? ERR_NONE
                                                                                               : ERR_INVALID_DATA;
            }
            // Serves GetHapticStartUpTime, the upper end of the range tested above. As the default
            // branch it also gives the switch a return on every path.
            default: {
                int32_t mode = 0;
                if (!data.ReadInt32(mode)) {
                    return ERR_INVALID_DATA;
                }
                int32_t startUpTime = 0;
                int32_t result = impl_->GetHapticStartUpTime(mode, startUpTime);
                return reply.WriteInt32(result) && reply.WriteInt32(startUpTime) ? ERR_NONE : ERR_INVALID_DATA;
            }
        }
    }

private:
    // Ends the calls that have no outputs; only a failed write makes the status an error, whatever
    // the result's value.
    static int Result(MessageParcel& reply, int32_t result)
    {
        return reply.WriteInt32(result) ? ERR_NONE : ERR_INVALID_DATA;
    }

    // A strong reference, so the implementation lives at least as long as the stub that forwards
    // to it.
    const sptr<IVibratorInterface> impl_;
};

}  // namespace

sptr<IRemoteObject> IVibratorInterface::NewStub(const sptr<IVibratorInterface>& impl)
{
    return sptr<IRemoteObject>(new (std::nothrow) VibratorInterfaceStub(impl));
}

}  // namespace V1_2
}  // namespace Vibrator
}  // namespace ZOQA
}  // namespace MIVO
