// A remote capture stream of the distributed-audio hardware.
#ifndef MIVO_PLATFORM_ZOQA_DAUDIO_V1_0_IAUDIO_CAPTURE_H
#define MIVO_PLATFORM_ZOQA_DAUDIO_V1_0_IAUDIO_CAPTURE_H

#include <vector>

#include "iremote_object.h"
#include "v1_0/iaudio_stream.h"
#include "zoqa/zoqa_base.h"

namespace MIVO {
namespace ZOQA {
namespace DistributedAudio {
namespace Audio {
namespace V1_0 {

class IAudioCapture : public ZoqaBase {
public:
    DECLARE_ZOQA_DESCRIPTOR(u"mivo.zoqa.distributed_audio.audio.v1_0.IAudioCapture");
    ~IAudioCapture() override = default;

    // frame receives the captured bytes (its length is the remote's).
    virtual int32_t CaptureFrame(std::vector<int8_t>& frame, uint64_t& replyBytes) = 0;
    virtual int32_t GetCapturePosition(uint64_t& frames, AudioTimeStamp& time) = 0;
    DAUDIO_STREAM_GROUP_OPERATIONS

    static sptr<IRemoteObject> NewStub(const sptr<IAudioCapture>& impl);
    static sptr<IAudioCapture> NewProxy(const sptr<IRemoteObject>& remote);
};

}  // namespace V1_0
}  // namespace Audio
}  // namespace DistributedAudio
}  // namespace ZOQA
}  // namespace MIVO

#endif
