// The GPU service's texture owner: one GL texture that a producer's native
// window feeds. Shared (a reference per user); the platform derives it.
#ifndef ENGINE_KIT_GPU_COMMAND_BUFFER_SERVICE_TEXTURE_OWNER_H
#define ENGINE_KIT_GPU_COMMAND_BUFFER_SERVICE_TEXTURE_OWNER_H

#include <cstdint>
#include <memory>

#include "base/task.h"
#include "ui/gfx/geometry/rect.h"

namespace gpu {

class TextureOwner {
public:
    // task_runner: the sequence that owns the texture (the GPU main thread).
    TextureOwner(bool binds_texture_on_update, std::shared_ptr<base::TaskRunner> task_runner, uint32_t texture_id)
        : binds_texture_on_update_(binds_texture_on_update), task_runner_(std::move(task_runner)),
          texture_id_(texture_id)
    {
    }
    virtual ~TextureOwner() = default;
    TextureOwner(const TextureOwner&) = delete;
    TextureOwner& operator=(const TextureOwner&) = delete;

    // The native window a producer draws into; not owned by the caller.
    virtual void* CreateOutputWindow() = 0;
    // Latches the newest image into the texture.
    virtual void UpdateTexImage() = 0;
    // Gives the producer's queued but not latched images back.
    virtual void ReleaseBackBuffers() = 0;
    // Run on the producer's thread for every new image.
    virtual void SetFrameAvailableCallback(base::RepeatingClosure callback) = 0;
    // The coded size and visible rectangle of the latched image shown at
    // rotated_visible_size; false (both empty) when the owner cannot tell.
    virtual bool GetCodedSizeAndVisibleRect(const gfx::Size& rotated_visible_size, gfx::Size* coded_size,
                                            gfx::Rect* visible_rect)
    {
        (void)rotated_visible_size;
        *coded_size = gfx::Size();
        *visible_rect = gfx::Rect();
        return false;
    }

    // Whether UpdateTexImage leaves the texture bound to its image.
    bool binds_texture_on_update() const { return binds_texture_on_update_; }
    const std::shared_ptr<base::TaskRunner>& task_runner() const { return task_runner_; }
    uint32_t texture_id() const { return texture_id_; }

private:
    const bool binds_texture_on_update_;
    const std::shared_ptr<base::TaskRunner> task_runner_;
    const uint32_t texture_id_;
};

}  // namespace gpu

#endif
