// The record behind a StreamBuffer handle, shared by the library's sources.
#ifndef MIVO_SENSORS_STREAM_STREAM_BUFFER_RECORD_H
#define MIVO_SENSORS_STREAM_STREAM_BUFFER_RECORD_H

#include <cstddef>
#include <cstdint>

#include "sensor_stream/stream_buffer.h"

namespace MIVO {
namespace SensorStream {

constexpr size_t kMaxBufferSize = 256;
// One byte past the capacity that no write reaches, so the storage always
// ends in a zero.
constexpr size_t kStorageSize = kMaxBufferSize + 1;
constexpr size_t kPacketHeaderSize = 12;
// A body larger than this can never be complete in the storage.
constexpr size_t kMaxPacketBodySize = kMaxBufferSize - kPacketHeaderSize;
constexpr int kMaxPacketsPerRead = 100;

}  // namespace SensorStream
}  // namespace MIVO

struct StreamBuffer {
  int32_t rwErrStatus;
  uint64_t rCount;
  uint64_t wCount;
  uint64_t rPos;
  uint64_t wPos;
  char szBuff[MIVO::SensorStream::kStorageSize];
};

#endif  // MIVO_SENSORS_STREAM_STREAM_BUFFER_RECORD_H
