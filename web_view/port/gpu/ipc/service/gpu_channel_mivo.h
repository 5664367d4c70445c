// The GPU service's side of one renderer's GPU channel, as far as native
// embeds need it: the channel manager's shared GL context, the scheduler's
// sequences, the channel's routes, its stream textures by native id,
// CreateNativeTexture and the deferred requests (gpu.mojom.GpuChannel over
// a message pipe, FORMAT.md in port/media/mojo/mojom). GPU main thread only.
#ifndef MIVO_PORT_GPU_IPC_SERVICE_GPU_CHANNEL_MIVO_H
#define MIVO_PORT_GPU_IPC_SERVICE_GPU_CHANNEL_MIVO_H

#include <EGL/egl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "base/scoped_fd.h"
#include "base/task.h"
#include "gpu/command_buffer/service/shared_image_manager.h"
#include "mojo/bindings.h"
#include "port/gpu/ipc/common/gpu_channel_native_mojom.h"

namespace gpu {

class StreamTexture;

// One GL context on the display, current without a surface.
class SharedContextState {
public:
    // Null (logged) when the context cannot be made.
    static std::shared_ptr<SharedContextState> Create(EGLDisplay display, EGLConfig config);
    ~SharedContextState();
    SharedContextState(const SharedContextState&) = delete;
    SharedContextState& operator=(const SharedContextState&) = delete;

    bool IsCurrent() const;
    bool MakeCurrent();
    EGLDisplay display() const { return display_; }
    EGLContext context() const { return context_; }

private:
    SharedContextState(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    EGLDisplay display_;
    EGLContext context_;
};

// Sequences of the GPU scheduler; all run on the GPU main thread here.
class Scheduler {
public:
    using SequenceId = int32_t;
    SequenceId CreateSequence() { return *sequences_.insert(next_++).first; }
    void DestroySequence(SequenceId id) { sequences_.erase(id); }
    bool HasSequence(SequenceId id) const { return sequences_.count(id) != 0; }

private:
    std::set<SequenceId> sequences_;
    SequenceId next_ = 1;
};

class GpuChannelManager {
public:
    // shared_context: may be null (no texture can then be made).
    explicit GpuChannelManager(std::shared_ptr<SharedContextState> shared_context)
        : shared_context_(std::move(shared_context))
    {
    }
    const std::shared_ptr<SharedContextState>& GetSharedContextState() const { return shared_context_; }
    Scheduler* scheduler() { return &scheduler_; }
    SharedImageManager* shared_image_manager() { return &shared_image_manager_; }

private:
    std::shared_ptr<SharedContextState> shared_context_;
    Scheduler scheduler_;
    SharedImageManager shared_image_manager_;
};

class GpuChannel {
public:
    // main_runner: the GPU main thread's runner (the calling thread's).
    explicit GpuChannel(GpuChannelManager* manager);
    ~GpuChannel();
    GpuChannel(const GpuChannel&) = delete;
    GpuChannel& operator=(const GpuChannel&) = delete;

    // The channel's receiving end; a malformed call closes it.
    bool Bind(base::ScopedFD pipe);
    mojo::Receiver& receiver() { return receiver_; }

    // Replies with the native embed id of native_id's stream texture, -1
    // when there is none.
    void CreateNativeTexture(int32_t native_id, base::ScopedFD receiver, std::function<void(int32_t)> reply);
    void ExecuteDeferredRequest(const mojom::DeferredRequest& request);
    // References the renderer holds on shared images it was told of.
    size_t held_shared_image_count() const { return held_shared_images_.size(); }

    void AddRoute(int32_t route_id, Scheduler::SequenceId sequence) { routes_[route_id] = sequence; }
    void RemoveRoute(int32_t route_id) { routes_.erase(route_id); }
    size_t route_count() const { return routes_.size(); }
    // Null when native_id has no stream texture.
    StreamTexture* FindNativeTexture(int32_t native_id) const;
    // Null when no stream texture registered native_embed_id.
    StreamTexture* FindNativeTextureByEmbedId(int32_t native_embed_id) const;
    size_t native_texture_count() const { return native_textures_.size(); }

    GpuChannelManager* gpu_channel_manager() const { return manager_; }
    Scheduler* scheduler() const { return manager_->scheduler(); }
    const std::shared_ptr<base::TaskRunner>& main_runner() const { return main_runner_; }

private:
    void OnMessage(mojo::Message message, mojo::Responder responder);
    // An announce takes a reference for the renderer, a destroy drops one;
    // a destroy the renderer holds no reference for changes nothing.
    void ExecuteSharedImageRequest(const mojom::DeferredRequest& request);

    GpuChannelManager* manager_;
    std::shared_ptr<base::TaskRunner> main_runner_;
    mojo::Receiver receiver_;
    std::map<int32_t, Scheduler::SequenceId> routes_;
    std::map<int32_t, std::shared_ptr<StreamTexture>> native_textures_;
    std::multiset<Mailbox> held_shared_images_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace gpu

#endif
