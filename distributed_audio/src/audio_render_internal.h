// The AudioRender table and the context behind it.
#ifndef MIVO_DISTRIBUTED_AUDIO_AUDIO_RENDER_INTERNAL_H
#define MIVO_DISTRIBUTED_AUDIO_AUDIO_RENDER_INTERNAL_H

#include <memory>
#include <mutex>

#include "audio_callback_internal.h"
#include "audio_hal_abi.h"
#include "v1_0/iaudio_render.h"

namespace MIVO {
namespace DistributedHardware {

// Largest frame the bounds-checked copy accepts.
constexpr uint64_t RENDER_FRAME_MAX_BYTES = 0x7FFFFFFF;

struct AudioRenderContext {
    using ProxyType = HAL::IAudioRender;
    // Sets the table's slots.
    AudioRenderContext();
    ~AudioRenderContext();
    AudioRenderContext(const AudioRenderContext&) = delete;
    AudioRenderContext& operator=(const AudioRenderContext&) = delete;

    ::AudioRender instance_;  // first: the table pointer is the context's address
    sptr<HAL::IAudioRender> proxy_;  // set once at creation
    std::mutex mtx_;  // guards the registration below
    std::unique_ptr<AudioRenderCallbackContext> callbackInternal_;
    ::RenderCallback callback_ = nullptr;
};

}  // namespace DistributedHardware
}  // namespace MIVO

#endif
