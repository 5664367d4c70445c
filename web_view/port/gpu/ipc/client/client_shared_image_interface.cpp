/*
 * Queues shared-image requests in call order and sends them as one message when Flush is called.
 */
#include "port/gpu/ipc/client/client_shared_image_interface.h"

namespace gpu {

void ClientSharedImageInterface::NotifyMailboxAdded(const Mailbox& mailbox, uint32_t usage)
{
    pending_.push_back(mojom::DeferredRequest::AnnounceSharedImage(mailbox, usage));
}

void ClientSharedImageInterface::DestroySharedImage(uint64_t release_count, const Mailbox& mailbox)
{
    pending_.push_back(mojom::DeferredRequest::DestroySharedImage(mailbox, release_count));
}

bool ClientSharedImageInterface::Flush()
{
    if (pending_.empty()) return true;
    mojo::Message flush = mojom::EncodeDeferredRequests(pending_);
    // Cleared before the channel is checked, so requests meant for a channel that is gone are
    // dropped, not kept for a retry.
    pending_.clear();
    if (!channel_ || !channel_->is_bound()) return false;
    return channel_->Send(flush.name, std::move(flush.payload));
}

}  // namespace gpu
