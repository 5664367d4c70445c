// The AudioCapture table and the context behind it.
#ifndef MIVO_DISTRIBUTED_AUDIO_AUDIO_CAPTURE_INTERNAL_H
#define MIVO_DISTRIBUTED_AUDIO_AUDIO_CAPTURE_INTERNAL_H

#include "audio_hal_abi.h"
#include "v1_0/iaudio_capture.h"

namespace MIVO {
namespace DistributedHardware {
namespace HAL = ::MIVO::ZOQA::DistributedAudio::Audio::V1_0;

struct AudioCaptureContext {
    using ProxyType = HAL::IAudioCapture;
    // Sets the table's slots.
    AudioCaptureContext();
    ~AudioCaptureContext();
    AudioCaptureContext(const AudioCaptureContext&) = delete;
    AudioCaptureContext& operator=(const AudioCaptureContext&) = delete;

    ::AudioCapture instance_;  // first: the table pointer is the context's address
    sptr<HAL::IAudioCapture> proxy_;  // set once at creation
};

}  // namespace DistributedHardware
}  // namespace MIVO

#endif
