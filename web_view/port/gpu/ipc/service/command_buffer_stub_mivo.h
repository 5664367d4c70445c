// The GPU service's command-buffer stub as the media code sees it: a
// decoder context it can make current, a context group, and observers told
// before it goes. GPU main thread only.
#ifndef MIVO_PORT_GPU_IPC_SERVICE_COMMAND_BUFFER_STUB_MIVO_H
#define MIVO_PORT_GPU_IPC_SERVICE_COMMAND_BUFFER_STUB_MIVO_H

#include <functional>
#include <vector>

#include "port/gpu/ipc/service/gpu_channel_mivo.h"

namespace gpu {

// What a stub's decoders share; its presence is all the media code asks.
class ContextGroup {};

class CommandBufferStub {
public:
    class DestructionObserver {
    public:
        virtual ~DestructionObserver() = default;
        virtual void OnWillDestroyStub(bool have_context) = 0;
    };

    // manager: outlives the stub.
    explicit CommandBufferStub(GpuChannelManager* manager) : manager_(manager) {}
    // Tells every observer first.
    ~CommandBufferStub();
    CommandBufferStub(const CommandBufferStub&) = delete;
    CommandBufferStub& operator=(const CommandBufferStub&) = delete;

    // The decoder's context (here the manager's shared one) made current;
    // false without one.
    bool MakeCurrent();
    ContextGroup* context_group() { return &context_group_; }
    GpuChannelManager* channel_manager() const { return manager_; }
    void AddDestructionObserver(DestructionObserver* observer) { observers_.push_back(observer); }
    void RemoveDestructionObserver(DestructionObserver* observer);

private:
    GpuChannelManager* manager_;
    ContextGroup context_group_;
    std::vector<DestructionObserver*> observers_;
};

// Finds the stub a decoder was made for; null once it is gone.
using GetCommandBufferStubCB = std::function<CommandBufferStub*()>;

}  // namespace gpu

#endif
