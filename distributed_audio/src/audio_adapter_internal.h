// The AudioAdapter table and the context behind a loaded adapter.
#ifndef MIVO_DISTRIBUTED_AUDIO_AUDIO_ADAPTER_INTERNAL_H
#define MIVO_DISTRIBUTED_AUDIO_AUDIO_ADAPTER_INTERNAL_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio_callback_internal.h"
#include "audio_capture_internal.h"
#include "audio_hal_abi.h"
#include "audio_render_internal.h"
#include "v1_0/iaudio_adapter.h"

namespace MIVO {
namespace DistributedHardware {

struct AudioAdapterContext {
    // Sets the table's slots.
    AudioAdapterContext();
    // Destroys the captures, then the renders, without telling the proxy;
    // frees the cached capabilities' format arrays.
    ~AudioAdapterContext();
    AudioAdapterContext(const AudioAdapterContext&) = delete;
    AudioAdapterContext& operator=(const AudioAdapterContext&) = delete;

    ::AudioAdapter instance_;  // first: the table pointer is the context's address
    sptr<HAL::IAudioAdapter> proxy_;
    std::string adpName_;
    std::mutex devMapMtx_;  // guards the members below
    std::unique_ptr<AudioParamCallbackContext> callbackInternal_;
    ::ParamCallback callback_ = nullptr;
    std::vector<std::pair<uint32_t, std::unique_ptr<AudioCaptureContext>>> captures_;
    std::vector<std::pair<uint32_t, std::unique_ptr<AudioRenderContext>>> renders_;
    std::map<uint32_t, ::AudioPortCapability> caps_;  // owns each formats array
    std::vector<uint32_t*> replacedFormats_;  // arrays of records replaced in caps_
};

}  // namespace DistributedHardware
}  // namespace MIVO

#endif
