// The AudioManager table behind GetAudioManagerFuncs and its context.
#ifndef MIVO_DISTRIBUTED_AUDIO_DISTRIBUTED_AUDIO_CLIENT_H
#define MIVO_DISTRIBUTED_AUDIO_DISTRIBUTED_AUDIO_CLIENT_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio_adapter_internal.h"
#include "audio_hal_abi.h"
#include "v1_0/iaudio_manager.h"

namespace MIVO {
namespace DistributedHardware {

constexpr const char* DAUDIO_SERVICE_NAME = "daudio_primary_service";
// Port lists of 1 to 100 entries and names shorter than this are listed.
constexpr size_t ADAPTER_PORTS_MAX = 100;
constexpr size_t AUDIO_NAME_LENGTH_MAX = 1000;

class AudioManagerContext {
public:
    // Sets the three table slots; no proxy, no adapters, empty cache.
    AudioManagerContext();
    ~AudioManagerContext();
    AudioManagerContext(const AudioManagerContext&) = delete;
    AudioManagerContext& operator=(const AudioManagerContext&) = delete;

    // Frees the cached descriptors. REQUIRES: mtx_ held (or destruction).
    void ClearDescriptors();

    ::AudioManager instance_;  // first: the table pointer is the context's address
    sptr<HAL::IAudioManager> proxy_;
    std::mutex mtx_;  // guards proxy_, adapters_ and descriptors_
    std::map<std::string, std::unique_ptr<AudioAdapterContext>> adapters_;
    std::vector<::AudioAdapterDescriptor> descriptors_;
};

extern AudioManagerContext g_AudioManagerContext;

}  // namespace DistributedHardware
}  // namespace MIVO

#endif
