/*
 * Puts a buffer queue's consumer end behind the adapter interface. A frame goes out through
 * ConsumerListener, which acquires it, waits on its fence and wraps it, and comes back through
 * ReleaseBuffer, which unwraps that same wrapper type. The queue's status codes are folded into
 * the adapter's own on the way. The mutex covers only the user data map; calls on the queue are
 * made without it.
 */
#include "player_surface.h"

#include <unistd.h>

#include "factories.h"
#include "hooks.h"
#include "window_adapter.h"

namespace MIVO {
namespace Pexa {
namespace {

// Holds a counted reference, so the buffer lives as long as the wrapper. The getters forward
// without a null test, so the buffer must not be null; OnBufferAvailable checks that before it
// wraps one.
class SurfaceBufferAdapterImpl : public SurfaceBufferAdapter {
public:
    explicit SurfaceBufferAdapterImpl(sptr<MIVO::SurfaceBuffer> buffer) : buffer_(std::move(buffer)) {}
    int32_t GetFileDescriptor() override { return buffer_->GetFileDescriptor(); }
    int32_t GetWidth() override { return buffer_->GetWidth(); }
    int32_t GetHeight() override { return buffer_->GetHeight(); }
    int32_t GetStride() override { return buffer_->GetStride(); }
    int32_t GetFormat() override { return buffer_->GetFormat(); }
    uint32_t GetSize() override { return buffer_->GetSize(); }
    void* GetVirAddr() override { return buffer_->GetVirAddr(); }
    sptr<MIVO::SurfaceBuffer>& Buffer() { return buffer_; }

private:
    sptr<MIVO::SurfaceBuffer> buffer_;
};

// Runs on the queue's callback thread: acquires the frame and hands it on.
class ConsumerListener : public MIVO::IBufferConsumerListener {
public:
    ConsumerListener(MIVO::IConsumerSurface* consumer, std::unique_ptr<IBufferConsumerListenerAdapter> listener)
        : consumer_(consumer), listener_(std::move(listener))
    {
    }

    void OnBufferAvailable() override
    {
        sptr<MIVO::SurfaceBuffer> buffer;
        sptr<MIVO::SyncFence> fence;
        int64_t timestamp = 0;
        MIVO::Rect damage;
        if (consumer_->AcquireBuffer(buffer, fence, timestamp, damage) != MIVO::GSERROR_OK || buffer == nullptr) {
            return;
        }
        if (fence != nullptr) {
            // The wait is bounded, so a fence that never signals cannot hold the callback thread
            // for ever. The frame is handed on whatever the wait returns.
            fence->Wait(1000);
        }
        listener_->OnBufferAvailable(std::make_unique<SurfaceBufferAdapterImpl>(buffer));
    }

private:
    // The surface owns this listener; a plain pointer keeps no cycle.
    MIVO::IConsumerSurface* consumer_;
    std::unique_ptr<IBufferConsumerListenerAdapter> listener_;
};

}  // namespace

PlayerSurface::PlayerSurface() : consumer_(MIVO::IConsumerSurface::Create("web_media"))
{
    consumer_->SetQueueSize(3);
}

PlayerSurface::~PlayerSurface()
{
    // The listener goes first so that no frame reaches it any more.
    consumer_->UnregisterConsumerListener();
}

int32_t PlayerSurface::RegisterConsumerListener(std::unique_ptr<IBufferConsumerListenerAdapter> listener)
{
    if (listener == nullptr) {
        return GSERROR_INVALID_ARGUMENTS;
    }
    sptr<MIVO::IBufferConsumerListener> wrapped = new ConsumerListener(consumer_.GetRefPtr(), std::move(listener));
    return consumer_->RegisterConsumerListener(wrapped) == MIVO::GSERROR_OK ? GSERROR_OK : GSERROR_INTERNAL;
}

// Takes over both the buffer and the fence descriptor. A null buffer or one of a foreign type
// makes the cast yield null; the queue then never sees the fence, so it is closed here or it would
// leak. A negative fence means there is none to close.
int32_t PlayerSurface::ReleaseBuffer(std::unique_ptr<SurfaceBufferAdapter> buffer, int32_t fence)
{
    auto* ours = dynamic_cast<SurfaceBufferAdapterImpl*>(buffer.get());
    if (ours == nullptr) {
        if (fence >= 0) {
            close(fence);
        }
        return GSERROR_INVALID_ARGUMENTS;
    }
    return consumer_->ReleaseBuffer(ours->Buffer(), fence) == MIVO::GSERROR_OK ? GSERROR_OK : GSERROR_INVALID_ARGUMENTS;
}

int32_t PlayerSurface::SetUserData(const std::string& key, const std::string& value)
{
    if (key.empty()) {
        return GSERROR_INVALID_ARGUMENTS;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    userData_[key] = value;
    return GSERROR_OK;
}

// A missing key and a key stored with an empty value both give an empty string.
std::string PlayerSurface::GetUserData(const std::string& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = userData_.find(key);
    return found == userData_.end() ? std::string() : found->second;
}

int32_t PlayerSurface::SetQueueSize(uint32_t queueSize)
{
    // Accepts 1 to 64: 64 reaches the queue, 0 and 65 are refused before it.
    if (queueSize == 0 || queueSize > 64) {
        return GSERROR_INVALID_ARGUMENTS;
    }
    return consumer_->SetQueueSize(queueSize) == MIVO::GSERROR_OK ? GSERROR_OK : GSERROR_INVALID_ARGUMENTS;
}

std::unique_ptr<ConsumerSurfaceAdapter> MakeConsumerSurfaceAdapter()
{
    return std::make_unique<PlayerSurface>();
}

}  // namespace Pexa
}  // namespace MIVO
