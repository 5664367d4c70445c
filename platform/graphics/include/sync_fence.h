// A fence around an eventfd: signalled once its counter is non-zero.
#ifndef MIVO_GRAPHICS_SYNC_FENCE_H
#define MIVO_GRAPHICS_SYNC_FENCE_H

#include <cstdint>

#include "refbase.h"

namespace MIVO {

class SyncFence : public RefBase {
 public:
  // Takes ownership of `fd`; -1 makes an invalid fence.
  explicit SyncFence(int32_t fd);
  ~SyncFence() override;
  SyncFence(const SyncFence&) = delete;
  SyncFence& operator=(const SyncFence&) = delete;

  // A new unsignalled fence descriptor, or -1.
  static int32_t CreateFenceFd();
  // Signals a descriptor made by CreateFenceFd; false when it cannot be.
  static bool Signal(int32_t fd);

  // 0 once signalled (at once for an invalid fence), -1 on time-out or error.
  int32_t Wait(uint32_t timeoutMs);
  bool IsValid() const { return fd_ >= 0; }
  int32_t Get() const { return fd_; }
  // A duplicate the caller owns, or -1.
  int32_t Dup() const;

  static const sptr<SyncFence> INVALID_FENCE;

 private:
  int32_t fd_;
};

}  // namespace MIVO

#endif
