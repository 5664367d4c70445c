// Client side of IVibratorInterface over IPC.
#include "ipc_types.h"
#include "message_option.h"
#include "message_parcel.h"
#include "v1_2/ivibrator_interface.h"
#include "vibrator_log.h"
#include "zoqa/zoqa_object.h"
#include "zoqa/zoqa_service_manager.h"

namespace MIVO {
namespace ZOQA {
namespace Vibrator {
namespace V1_2 {
namespace {
using V1_1::EffectInfo;
using V1_1::YorxCompositeEffect;
using V1_1::YorxVibratorMode;

// Each interface method passes Call a command code and a small writer for its arguments; methods
// with outputs then read them from the reply themselves. The order of writes and reads must match
// VibratorInterfaceStub word for word, because the parcel is read back in sequence.
class VibratorInterfaceProxy : public IVibratorInterface, public ZoqaProxyBase {
public:
    explicit VibratorInterfaceProxy(const sptr<IRemoteObject>& remote) : ZoqaProxyBase(remote) {}
    bool IsProxy() override { return true; }

    int32_t StartOnce(uint32_t duration) override
    {
        // The writer returns whether the write worked; false makes Call give up before anything is
        // sent.
        return Call(CMD_VIBRATOR_START_ONCE, [duration](MessageParcel& data) { return data.WriteUint32(duration); });
    }
    int32_t Start(const std::string& effectType) override
    {
        return Call(CMD_VIBRATOR_START, [&effectType](MessageParcel& data) { return data.WriteString(effectType); });
    }
    int32_t Stop(YorxVibratorMode mode) override
    {
        // The enum travels as int32, which is how the stub reads it.
        return Call(CMD_VIBRATOR_STOP, [mode](MessageParcel& data) { return data.WriteInt32(mode); });
    }
    int32_t EnableCompositeEffect(const YorxCompositeEffect& effect) override
    {
        return Call(CMD_VIBRATOR_ENABLE_COMPOSITE_EFFECT,
                    [&effect](MessageParcel& data) { return V1_1::YorxCompositeEffectMarshalling(data, effect); });
    }
    int32_t GetEffectInfo(const std::string& effectType, EffectInfo& effectInfo) override
    {
        MessageParcel reply;
        int32_t result = Call(
            CMD_VIBRATOR_GET_EFFECT_INFO, [&effectType](MessageParcel& data) { return data.WriteString(effectType); },
            reply);
        // Outputs are read only for a result of 0 or more. A negative one may come from the
        // transport, with nothing behind it in the reply, so effectInfo then keeps the caller's
        // values. The stub sends the outputs with a negative hardware result too, but they stay
        // unread.
        if (result >= 0 && !V1_1::EffectInfoUnmarshalling(reply, effectInfo)) {
            ZOQA_VIBRATOR_LOGE("effect information cut short");
            return VIBRATOR_TRANSPORT_FAILURE;
        }
        return result;
    }
    int32_t IsVibratorRunning(bool& state) override
    {
        MessageParcel reply;
        // There are no arguments to write, so the writer just reports success and the request
        // holds only the interface token.
        int32_t result = Call(CMD_VIBRATOR_IS_VIBRATOR_RUNNING, [](MessageParcel&) { return true; }, reply);
        if (result >= 0 && !reply.ReadBool(state)) {
            return VIBRATOR_TRANSPORT_FAILURE;
        }
        return result;
    }
    int32_t PlayHapticPattern(const HapticPaket& pkg) override
    {
        return Call(CMD_VIBRATOR_PLAY_HAPTIC_PATTERN,
                    [&pkg](MessageParcel& data) { return HapticPaketMarshalling(data, pkg); });
    }
    int32_t GetHapticCapacity(HapticCapacity& capacity) override
    {
        MessageParcel reply;
        int32_t result = Call(CMD_VIBRATOR_GET_HAPTIC_CAPACITY, [](MessageParcel&) { return true; }, reply);
        // A reply that ends early turns a good result into a transport failure. Flags read before
        // the end have already been stored in capacity by then.
        if (result >= 0 && !HapticCapacityUnmarshalling(reply, capacity)) {
            ZOQA_VIBRATOR_LOGE("capacity cut short");
            return VIBRATOR_TRANSPORT_FAILURE;
        }
        return result;
    }
    int32_t GetHapticStartUpTime(int32_t mode, int32_t& startUpTime) override
    {
        MessageParcel reply;
        int32_t result = Call(
            CMD_VIBRATOR_GET_HAPTIC_START_UP_TIME, [mode](MessageParcel& data) { return data.WriteInt32(mode); },
            reply);
        // The start-up time is the word right after the result, which Call has already taken from
        // the reply.
        if (result >= 0 && !reply.ReadInt32(startUpTime)) {
            return VIBRATOR_TRANSPORT_FAILURE;
        }
        return result;
    }

private:
    // For calls whose only answer is the result: the reply lives just for this call and is dropped
    // with it.
    template <typename Writer>
    int32_t Call(uint32_t code, Writer writeArguments)
    {
        MessageParcel reply;
        return Call(code, writeArguments, reply);
    }

    // The hardware's result (the reply's first word), or a negative code
    // for a failed transport; reply is left after the result.
    template <typename Writer>
    int32_t Call(uint32_t code, Writer writeArguments, MessageParcel& reply)
    {
        // A new parcel per request, so calls share no buffers here.
        MessageParcel data;
        MessageOption option;
        // The token must come first, as the stub reads it before any argument. The || also keeps
        // the writer from running once the token write has failed.
        if (!data.WriteInterfaceToken(GetDescriptor()) || !writeArguments(data)) {
            ZOQA_VIBRATOR_LOGE("request %{public}u cannot be written", code);
            return VIBRATOR_TRANSPORT_FAILURE;
        }
        // Kept in a local strong pointer, so the remote object stays alive throughout the send.
        sptr<IRemoteObject> remote = Remote();
        if (remote == nullptr) {
            return VIBRATOR_TRANSPORT_FAILURE;
        }
        int32_t status = remote->SendRequest(code, data, reply, option);
        if (status != ERR_NONE) {
            ZOQA_VIBRATOR_LOGE("request %{public}u failed: %{public}d", code, status);
            // Positive transport errors are negated so that callers can tell them from results of
            // 0 or more: status 5 comes back as -5, and -5 stays -5.
            return status > 0 ? -status : status;
        }
        int32_t result = 0;
        // Reading the result moves the reply on to the first output, which is where the calling
        // method continues.
        if (!reply.ReadInt32(result)) {
            ZOQA_VIBRATOR_LOGE("reply to %{public}u without a result", code);
            return VIBRATOR_TRANSPORT_FAILURE;
        }
        return result;
    }
};

}  // namespace

sptr<IVibratorInterface> IVibratorInterface::Get(bool isStub)
{
    return GetZoqaInterface<IVibratorInterface>(isStub);
}

sptr<IVibratorInterface> IVibratorInterface::NewProxy(const sptr<IRemoteObject>& remote)
{
    // With nothrow, a failed allocation yields a null pointer to the caller instead of an
    // exception.
    return sptr<IVibratorInterface>(new (std::nothrow) VibratorInterfaceProxy(remote));
}

}  // namespace V1_2
}  // namespace Vibrator
}  // namespace ZOQA
}  // namespace MIVO
