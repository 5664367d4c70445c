// Entry of the distributed-audio hardware: lists, loads and unloads the
// remote adapters.
#ifndef MIVO_PLATFORM_ZOQA_DAUDIO_V1_0_IAUDIO_MANAGER_H
#define MIVO_PLATFORM_ZOQA_DAUDIO_V1_0_IAUDIO_MANAGER_H

#include <string>
#include <vector>

#include "v1_0/iaudio_adapter.h"

namespace MIVO {
namespace ZOQA {
namespace DistributedAudio {
namespace Audio {
namespace V1_0 {

class IAudioManager : public ZoqaBase {
public:
    DECLARE_ZOQA_DESCRIPTOR(u"mivo.zoqa.distributed_audio.audio.v1_0.IAudioManager");
    ~IAudioManager() override = default;

    // The manager registered under serviceName (a proxy), or null when it
    // is not reachable now. isStub (an in-process implementation) always
    // gives null here.
    static sptr<IAudioManager> Get(const std::string& serviceName, bool isStub = false);

    virtual int32_t GetAllAdapters(std::vector<AudioAdapterDescriptor>& descs) = 0;
    virtual int32_t LoadAdapter(const AudioAdapterDescriptor& desc, sptr<IAudioAdapter>& adapter) = 0;
    virtual int32_t UnloadAdapter(const std::string& adapterName) = 0;

    static sptr<IRemoteObject> NewStub(const sptr<IAudioManager>& impl);
    static sptr<IAudioManager> NewProxy(const sptr<IRemoteObject>& remote);
};

}  // namespace V1_0
}  // namespace Audio
}  // namespace DistributedAudio
}  // namespace ZOQA
}  // namespace MIVO

#endif
