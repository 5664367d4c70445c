// A remote render stream of the distributed-audio hardware.
#ifndef MIVO_PLATFORM_ZOQA_DAUDIO_V1_0_IAUDIO_RENDER_H
#define MIVO_PLATFORM_ZOQA_DAUDIO_V1_0_IAUDIO_RENDER_H

#include <vector>

#include "v1_0/iaudio_callback.h"
#include "v1_0/iaudio_stream.h"

namespace MIVO {
namespace ZOQA {
namespace DistributedAudio {
namespace Audio {
namespace V1_0 {

// Declares what a client can do with one playback stream: push PCM with RenderFrame, ask for
// latency and position, and register a callback for events. The volume, scene, attribute and
// start/stop calls are added by the shared macro at the end, so an implementation has to define
// those as well before it can be instantiated.
class IAudioRender : public ZoqaBase {
public:
    DECLARE_ZOQA_DESCRIPTOR(u"mivo.zoqa.distributed_audio.audio.v1_0.IAudioRender");
    ~IAudioRender() override = default;

    virtual int32_t GetLatency(uint32_t& ms) = 0;
    // The frame is only read; replyBytes is a separate answer from the returned status.
    virtual int32_t RenderFrame(const std::vector<int8_t>& frame, uint64_t& replyBytes) = 0;
    virtual int32_t GetRenderPosition(uint64_t& frames, AudioTimeStamp& time) = 0;
    virtual int32_t SetRenderSpeed(float speed) = 0;
    virtual int32_t GetRenderSpeed(float& speed) = 0;
    virtual int32_t SetChannelMode(AudioChannelMode mode) = 0;
    virtual int32_t GetChannelMode(AudioChannelMode& mode) = 0;
    virtual int32_t RegCallback(const sptr<IAudioCallback>& audioCallback, int8_t cookie) = 0;
    virtual int32_t DrainBuffer(AudioDrainNotifyType& type) = 0;
    DAUDIO_STREAM_GROUP_OPERATIONS

    static sptr<IRemoteObject> NewStub(const sptr<IAudioRender>& impl);
    static sptr<IAudioRender> NewProxy(const sptr<IRemoteObject>& remote);
};

}  // namespace V1_0
}  // namespace Audio
}  // namespace DistributedAudio
}  // namespace ZOQA
}  // namespace MIVO

#endif
