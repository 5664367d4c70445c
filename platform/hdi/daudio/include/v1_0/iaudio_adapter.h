// A remote audio adapter of the distributed-audio hardware; render and
// capture ids are chosen by the remote side.
#ifndef MIVO_PLATFORM_ZOQA_DAUDIO_V1_0_IAUDIO_ADAPTER_H
#define MIVO_PLATFORM_ZOQA_DAUDIO_V1_0_IAUDIO_ADAPTER_H

#include "v1_0/iaudio_callback.h"
#include "v1_0/iaudio_capture.h"
#include "v1_0/iaudio_render.h"

namespace MIVO {
namespace ZOQA {
namespace DistributedAudio {
namespace Audio {
namespace V1_0 {

// Declares the calls a client makes on one loaded adapter: prepare its ports, open and close
// streams, and set port modes, routes and extra parameters. Creating a stream answers with both
// the stream object, which carries the audio calls, and an id, which the matching destroy call
// takes later, so a caller has to keep both. Each operation returns an int32_t status and puts its
// other answers in reference parameters. The two static functions convert between this interface
// and the IRemoteObject that stands for it in IPC.
class IAudioAdapter : public ZoqaBase {
public:
    DECLARE_ZOQA_DESCRIPTOR(u"mivo.zoqa.distributed_audio.audio.v1_0.IAudioAdapter");
    ~IAudioAdapter() override = default;

    virtual int32_t InitAllPorts() = 0;
    virtual int32_t CreateRender(const AudioDeviceDescriptor& desc, const AudioSampleAttributes& attrs,
                                 sptr<IAudioRender>& render, uint32_t& renderId) = 0;
    virtual int32_t DestroyRender(uint32_t renderId) = 0;
    virtual int32_t CreateCapture(const AudioDeviceDescriptor& desc, const AudioSampleAttributes& attrs,
                                  sptr<IAudioCapture>& capture, uint32_t& captureId) = 0;
    virtual int32_t DestroyCapture(uint32_t captureId) = 0;
    virtual int32_t GetPortCapability(const AudioPort& port, AudioPortCapability& capability) = 0;
    virtual int32_t SetPassthroughMode(const AudioPort& port, AudioPortPassthroughMode mode) = 0;
    virtual int32_t GetPassthroughMode(const AudioPort& port, AudioPortPassthroughMode& mode) = 0;
    // routeHandle is an output here and the input of ReleaseAudioRoute, so it must be kept as long
    // as the route is in use.
    virtual int32_t UpdateAudioRoute(const AudioRoute& route, int32_t& routeHandle) = 0;
    virtual int32_t ReleaseAudioRoute(int32_t routeHandle) = 0;
    virtual int32_t SetExtraParams(AudioExtParamKey key, const std::string& condition, const std::string& value) = 0;
    virtual int32_t GetExtraParams(AudioExtParamKey key, const std::string& condition, std::string& value) = 0;
    virtual int32_t RegExtraParamObserver(const sptr<IAudioCallback>& audioCallback, int8_t cookie) = 0;

    static sptr<IRemoteObject> NewStub(const sptr<IAudioAdapter>& impl);
    static sptr<IAudioAdapter> NewProxy(const sptr<IRemoteObject>& remote);
};

}  // namespace V1_0
}  // namespace Audio
}  // namespace DistributedAudio
}  // namespace ZOQA
}  // namespace MIVO

#endif
