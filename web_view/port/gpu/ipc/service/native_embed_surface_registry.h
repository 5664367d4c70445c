// The process's native embed ids: each names the surface id (decimal text)
// of one stream texture's native image. Ids start at 1 and are never
// reused. Used from the GPU service and the browser's embedding framework
// on different threads; one lock guards every access.
#ifndef MIVO_PORT_GPU_IPC_SERVICE_NATIVE_EMBED_SURFACE_REGISTRY_H
#define MIVO_PORT_GPU_IPC_SERVICE_NATIVE_EMBED_SURFACE_REGISTRY_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace gpu {

class NativeEmbedSurfaceRegistry {
public:
    // Made on first use, lives until the process exits.
    static NativeEmbedSurfaceRegistry* GetInstance();

    NativeEmbedSurfaceRegistry() = default;
    NativeEmbedSurfaceRegistry(const NativeEmbedSurfaceRegistry&) = delete;
    NativeEmbedSurfaceRegistry& operator=(const NativeEmbedSurfaceRegistry&) = delete;

    // Returns the new id. native_window: the producer side the host draws
    // the embed into (not owned; valid until the id is unregistered).
    int32_t RegisterSurface(const std::string& surface_id, void* native_window = nullptr);
    void UnregisterSurface(int32_t native_embed_id);
    // Empty when the id is not registered.
    std::string GetSurfaceId(int32_t native_embed_id) const;
    // The native window a registered surface id names, null when none.
    void* GetNativeWindow(const std::string& surface_id) const;

private:
    struct Surface {
        std::string surface_id;
        void* native_window = nullptr;
    };
    mutable std::mutex lock_;
    std::map<int32_t, Surface> surfaces_;
    int32_t next_id_ = 1;
};

}  // namespace gpu

#endif
