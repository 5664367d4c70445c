// The GPU service's shared images by mailbox: each a backing over a GL
// texture (an external one for images a native image feeds) that the
// compositor samples. Any thread; one lock.
#ifndef ENGINE_KIT_GPU_COMMAND_BUFFER_SERVICE_SHARED_IMAGE_MANAGER_H
#define ENGINE_KIT_GPU_COMMAND_BUFFER_SERVICE_SHARED_IMAGE_MANAGER_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "gpu/command_buffer/common/mailbox.h"
#include "gpu/command_buffer/service/texture_owner.h"
#include "ui/gfx/geometry/rect.h"

namespace gpu {

struct SharedImageBacking {
    uint32_t texture_target = 0;  // GL_TEXTURE_EXTERNAL_OES for a texture owner's image
    uint32_t texture_id = 0;
    gfx::Size size;
    std::shared_ptr<TextureOwner> texture_owner;  // keeps the texture alive; may be null
    // A video image: latches its picture into the texture it returns
    // before a read (GPU main thread, context current); may be empty.
    std::function<uint32_t()> begin_read;
};

class SharedImageManager {
public:
    SharedImageManager() = default;
    SharedImageManager(const SharedImageManager&) = delete;
    SharedImageManager& operator=(const SharedImageManager&) = delete;

    // False when the mailbox is zero or names an image already.
    bool Register(const Mailbox& mailbox, SharedImageBacking backing)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (mailbox.IsZero()) return false;
        return images_.emplace(mailbox, std::move(backing)).second;
    }
    void Unregister(const Mailbox& mailbox)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        images_.erase(mailbox);
    }
    // False when no image has the name.
    bool Find(const Mailbox& mailbox, SharedImageBacking* out) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = images_.find(mailbox);
        if (it == images_.end()) return false;
        *out = it->second;
        return true;
    }
    size_t size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return images_.size();
    }

private:
    mutable std::mutex mutex_;
    std::map<Mailbox, SharedImageBacking> images_;
};

}  // namespace gpu

#endif
