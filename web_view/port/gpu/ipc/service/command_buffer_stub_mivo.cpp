/*
 * Tells a stub's observers that it is going, after trying to make the shared context current for
 * them.
 */
#include "port/gpu/ipc/service/command_buffer_stub_mivo.h"

#include <algorithm>

namespace gpu {

CommandBufferStub::~CommandBufferStub()
{
    bool have_context = MakeCurrent();
    // Moved to a local so that an observer removing itself during the call does not change the
    // list being walked.
    std::vector<DestructionObserver*> observers = std::move(observers_);
    for (DestructionObserver* observer : observers) {
        observer->OnWillDestroyStub(have_context);
    }
}

bool CommandBufferStub::MakeCurrent()
{
    const std::shared_ptr<SharedContextState>& context = manager_->GetSharedContextState();
    return context && context->MakeCurrent();
}

void CommandBufferStub::RemoveDestructionObserver(DestructionObserver* observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

}  // namespace gpu
