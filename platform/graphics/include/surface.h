// One buffer queue between a producer (Surface) and a consumer
// (IConsumerSurface). Callbacks run in order on the surface's own thread.
#ifndef MIVO_GRAPHICS_SURFACE_H
#define MIVO_GRAPHICS_SURFACE_H

#include <cstdint>
#include <functional>
#include <string>

#include "graphic_common.h"
#include "refbase.h"
#include "surface_buffer.h"
#include "sync_fence.h"

namespace MIVO {

using OnReleaseFunc = std::function<GSError(sptr<SurfaceBuffer>&)>;

// The producer end of a buffer queue.
class IBufferProducer : public RefBase {
 public:
  ~IBufferProducer() override = default;
  // A free buffer for `config` (reused or allocated while under the queue
  // size). The release fence of its last use comes back in `fence` (-1 for
  // none; the caller owns it). Waits up to config.timeout ms; 0 never blocks.
  virtual GSError RequestBuffer(sptr<SurfaceBuffer>& buffer, int32_t& fence, BufferRequestConfig& config) = 0;
  // Back to the queue unrendered.
  virtual GSError CancelBuffer(sptr<SurfaceBuffer>& buffer) = 0;
  // Hands the buffer to the consumer; the queue owns `fence` from here.
  virtual GSError FlushBuffer(sptr<SurfaceBuffer>& buffer, int32_t fence, BufferFlushConfig& config) = 0;
  virtual GSError SetQueueSize(uint32_t size) = 0;
  virtual uint32_t GetQueueSize() = 0;
  // Drops the free buffers.
  virtual GSError CleanCache() = 0;
  virtual GSError SetScalingMode(uint32_t sequence, ScalingMode mode) = 0;
  virtual GSError GetScalingMode(uint32_t sequence, ScalingMode& mode) = 0;
  // Called on the surface thread each time the consumer releases a buffer
  // flushed to it; a later registration replaces the earlier one.
  virtual GSError RegisterReleaseListener(OnReleaseFunc func) = 0;
  virtual GSError UnRegisterReleaseListener() = 0;
  virtual uint64_t GetUniqueId() const = 0;
  virtual const std::string& GetName() const = 0;
};

// Producer side as applications hold it.
class Surface : public IBufferProducer {
 public:
  ~Surface() override = default;
  // A producer surface over `producer` (every operation forwards to it), or
  // null without one.
  static sptr<Surface> CreateSurfaceAsProducer(sptr<IBufferProducer>& producer);
};

class IBufferConsumerListener : public RefBase {
 public:
  // Once per flushed buffer, on the surface thread.
  virtual void OnBufferAvailable() = 0;
  // Notifications this stand-in never sends; listeners may ignore them.
  virtual void OnTunnelHandleChange() {}
  virtual void OnGoBackground() {}
  virtual void OnCleanCache() {}
};

// Consumer side; its producer is GetProducer().
class IConsumerSurface : public Surface {
 public:
  static sptr<IConsumerSurface> Create(const std::string& name = "noname", bool isShared = false);
  // The oldest flushed buffer, with its acquire fence, timestamp and damage.
  virtual GSError AcquireBuffer(sptr<SurfaceBuffer>& buffer, sptr<SyncFence>& fence, int64_t& timestamp,
                                Rect& damage) = 0;
  // The same with the acquire fence as a descriptor the caller owns (-1 for
  // none).
  virtual GSError AcquireBuffer(sptr<SurfaceBuffer>& buffer, int32_t& fence, int64_t& timestamp,
                                Rect& damage) = 0;
  // Frees an acquired buffer for the producer; `fence` (owned by the queue
  // from here) goes to the producer's next request of it.
  virtual GSError ReleaseBuffer(sptr<SurfaceBuffer>& buffer, int32_t fence) = 0;
  virtual GSError RegisterConsumerListener(sptr<IBufferConsumerListener>& listener) = 0;
  virtual GSError UnregisterConsumerListener() = 0;
  virtual sptr<Surface> GetProducer() = 0;
  // Key-value settings for the producer side (sizes, hints); an empty key is
  // refused. GetUserData gives "" for a missing key.
  virtual GSError SetUserData(const std::string& key, const std::string& value) = 0;
  virtual std::string GetUserData(const std::string& key) = 0;
  // The size producers are expected to request; both must be positive.
  virtual GSError SetDefaultWidthAndHeight(int32_t width, int32_t height) = 0;
  virtual int32_t GetDefaultWidth() = 0;
  virtual int32_t GetDefaultHeight() = 0;
};

}  // namespace MIVO

#endif
