// An application's own media data source, read by the player's feeder.
#ifndef MIVO_MEDIA_MEDIA_DATA_SOURCE_H
#define MIVO_MEDIA_MEDIA_DATA_SOURCE_H

#include <cstdint>
#include <memory>

#include "avsharedmemory.h"

namespace MIVO {
namespace Media {

class IMediaDataSource {
 public:
  virtual ~IMediaDataSource() = default;
  // 0 with the total size in bytes, or with -1 when the size is unknown (a
  // live stream); non-zero when the size cannot be had.
  virtual int32_t GetSize(int64_t& size) = 0;
  // Stores up to `length` bytes from file offset `pos` (-1: the next bytes of
  // a live stream) at the block's base (an AVDataSrcMemory's write offset).
  // Returns the bytes stored, 0 when none are there yet, a negative value at
  // the end of the stream.
  virtual int32_t ReadAt(const std::shared_ptr<AVSharedMemory>& mem, uint32_t length, int64_t pos) = 0;
};

}  // namespace Media
}  // namespace MIVO

#endif
