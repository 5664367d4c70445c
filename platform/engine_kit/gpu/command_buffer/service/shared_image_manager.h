// The GPU service's shared images by mailbox: each a backing over a GL
// texture (an external one for images a native image feeds) that the
// compositor samples, alive while someone holds a reference (its producer,
// a renderer that was told of it). Any thread; one lock.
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

    // The caller holds the image's first reference. False when the mailbox
    // is zero or names an image already.
    bool Register(const Mailbox& mailbox, SharedImageBacking backing)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (mailbox.IsZero()) return false;
        return images_.emplace(mailbox, Entry {std::move(backing), 1}).second;
    }
    // Destroys the image whatever references remain.
    void Unregister(const Mailbox& mailbox)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        images_.erase(mailbox);
    }
    // One more reference; false when no image has the name (it was never
    // made or is destroyed already).
    bool AddRef(const Mailbox& mailbox)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = images_.find(mailbox);
        if (it == images_.end()) return false;
        ++it->second.references;
        return true;
    }
    // Drops one reference and destroys the image with its last one; false
    // when no image has the name.
    bool Release(const Mailbox& mailbox)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = images_.find(mailbox);
        if (it == images_.end()) return false;
        if (--it->second.references == 0) images_.erase(it);
        return true;
    }
    // False when no image has the name.
    bool Find(const Mailbox& mailbox, SharedImageBacking* out) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = images_.find(mailbox);
        if (it == images_.end()) return false;
        *out = it->second.backing;
        return true;
    }
    size_t size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return images_.size();
    }

private:
    struct Entry {
        SharedImageBacking backing;
        int references;
    };
    mutable std::mutex mutex_;
    std::map<Mailbox, Entry> images_;
};

}  // namespace gpu

#endif
