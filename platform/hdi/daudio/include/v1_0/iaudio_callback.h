// Callback interface of the distributed-audio hardware: render events and
// extra-parameter changes. A local implementation derives from it; across
// processes the calls arrive on an IPC thread of the registering process.
#ifndef MIVO_PLATFORM_ZOQA_DAUDIO_V1_0_IAUDIO_CALLBACK_H
#define MIVO_PLATFORM_ZOQA_DAUDIO_V1_0_IAUDIO_CALLBACK_H

#include <string>

#include "iremote_object.h"
#include "v1_0/audio_types.h"
#include "zoqa/zoqa_base.h"

namespace MIVO {
namespace ZOQA {
namespace DistributedAudio {
namespace Audio {
namespace V1_0 {

class IAudioCallback : public ZoqaBase {
public:
    DECLARE_ZOQA_DESCRIPTOR(u"mivo.zoqa.distributed_audio.audio.v1_0.IAudioCallback");

    ~IAudioCallback() override = default;

    virtual int32_t RenderCallback(AudioCallbackType type, int8_t& reserved, int8_t& cookie) = 0;
    virtual int32_t ParamCallback(AudioExtParamKey key, const std::string& condition, const std::string& value,
                                  int8_t& reserved, int8_t& cookie) = 0;
    virtual int32_t GetVersion(uint32_t& majorVer, uint32_t& minorVer)
    {
        majorVer = 1;
        minorVer = 0;
        return 0;
    }
    bool IsProxy() override { return false; }

    // For ZoqaObjCast and ZoqaFaceCast (libzoqa_daudio).
    static sptr<IRemoteObject> NewStub(const sptr<IAudioCallback>& impl);
    static sptr<IAudioCallback> NewProxy(const sptr<IRemoteObject>& remote);
};

}  // namespace V1_0
}  // namespace Audio
}  // namespace DistributedAudio
}  // namespace ZOQA
}  // namespace MIVO

#endif
