/*
 * Maps increasing integer ids to a surface id string and its native window. Lookups go both ways,
 * from id to string and from string to window, and each takes the same lock.
 */
#include "port/gpu/ipc/service/native_embed_surface_registry.h"

namespace gpu {

NativeEmbedSurfaceRegistry* NativeEmbedSurfaceRegistry::GetInstance()
{
    // Allocated and never deleted, so no static destructor can take it away from a thread still
    // using it at exit.
    static NativeEmbedSurfaceRegistry* instance = new NativeEmbedSurfaceRegistry();
    return instance;
}

int32_t NativeEmbedSurfaceRegistry::RegisterSurface(const std::string& surface_id, void* native_window)
{
    std::lock_guard<std::mutex> lock(lock_);
    int32_t id = next_id_++;
    surfaces_[id] = {surface_id, native_window};
    return id;
}

void NativeEmbedSurfaceRegistry::UnregisterSurface(int32_t native_embed_id)
{
    std::lock_guard<std::mutex> lock(lock_);
    surfaces_.erase(native_embed_id);
}

std::string NativeEmbedSurfaceRegistry::GetSurfaceId(int32_t native_embed_id) const
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = surfaces_.find(native_embed_id);
    return it == surfaces_.end() ? std::string() : it->second.surface_id;
}

void* NativeEmbedSurfaceRegistry::GetNativeWindow(const std::string& surface_id) const
{
    std::lock_guard<std::mutex> lock(lock_);
    for (const auto& entry : surfaces_) {
        // An empty surface id matches nothing. If two entries share a surface id, the lowest
        // native embed id wins, as the map is ordered by it.
        if (!surface_id.empty() && entry.second.surface_id == surface_id) return entry.second.native_window;
    }
    return nullptr;
}

}  // namespace gpu
