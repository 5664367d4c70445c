#include <endian.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "bounds_checked.h"
#include "sensor_stream/stream_buffer.h"
#include "stream_buffer_record.h"
#include "stream_log.h"

using MIVO::SensorStream::kLogDebug;
using MIVO::SensorStream::kLogError;
using MIVO::SensorStream::kMaxBufferSize;
using MIVO::SensorStream::kMaxPacketBodySize;
using MIVO::SensorStream::kMaxPacketsPerRead;
using MIVO::SensorStream::kPacketHeaderSize;
using MIVO::SensorStream::kStorageSize;
using MIVO::SensorStream::LogEntry;
using MIVO::SensorStream::LogLine;

static_assert(sizeof(PacketHeader) == kPacketHeaderSize && offsetof(PacketHeader, size) == 4,
              "the header is 12 packed bytes on the wire");

namespace {

constexpr char kEntryTag[] = "stream_buffer_ffi";
constexpr char kTag[] = "StreamBuffer";
// Codes printed by the error lines.
constexpr int kParamErrorCode = 5;
constexpr int kRangeErrorCode = 3;

uint64_t UnreadSize(const StreamBuffer* buf) {
  return buf->wPos > buf->rPos ? buf->wPos - buf->rPos : 0;
}

uint64_t FreeSize(const StreamBuffer* buf) {
  return buf->wPos < kMaxBufferSize ? kMaxBufferSize - buf->wPos : 0;
}

void ResetRecord(StreamBuffer* buf) {
  buf->rwErrStatus = OK;
  buf->rCount = 0;
  buf->wCount = 0;
  buf->rPos = 0;
  buf->wPos = 0;
}

// A record with every field zero but for the first filled storage bytes,
// which the caller writes at once. Not calloc: glibc's calloc never takes
// from the per-thread cache, so a record per received packet would go down
// the allocator's slow path each time. The fields are set one by one
// because the compiler turns malloc plus a memset of the whole record back
// into calloc.
StreamBuffer* NewRecord(size_t filled = 0) {
  auto* buf = static_cast<StreamBuffer*>(std::malloc(sizeof(StreamBuffer)));
  if (buf != nullptr) {
    ResetRecord(buf);
    std::memset(buf->szBuff + filled, 0, kStorageSize - filled);
  }
  return buf;
}

// A record holding a packet body of 1..kMaxPacketBodySize bytes, as a
// checked write into a new record leaves it. Such a write cannot fail, so
// the body goes straight in: one copy, and no read back of fields just set.
StreamBuffer* NewRecordWith(const char* body, size_t size) {
  StreamBuffer* buf = NewRecord(size);
  if (buf != nullptr) {
    std::memcpy(buf->szBuff, body, size);
    buf->wPos = size;
    buf->wCount = 1;
  }
  return buf;
}

// The refused write: its error line and the write error status; copyResult
// is the copy's result when it was tried. Apart from the write so that the
// write itself needs no frame.
__attribute__((cold, noinline)) bool RefuseWrite(StreamBuffer* buf, const char* data, size_t size,
                                                 errno_t copyResult) {
  if (data == nullptr) {
    LogLine(kLogError, kTag) << "Invalid input parameter buf=nullptr errCode:" << kParamErrorCode;
  } else if (size == 0) {
    LogLine(kLogError, kTag) << "Invalid input parameter size=" << size << " errCode:" << kParamErrorCode;
  } else if (size > FreeSize(buf)) {
    LogLine(kLogError, kTag) << "The write length exceeds buffer. wIdx:" << buf->wPos << " size:" << size
                             << " maxBufSize:" << kMaxBufferSize << " errCode:" << kRangeErrorCode;
  } else {
    LogLine(kLogError, kTag) << "Failed to call memcpy_s. ret:" << copyResult;
  }
  buf->rwErrStatus = WRITE_ERROR;
  return false;
}

bool CheckedWrite(StreamBuffer* buf, const char* data, size_t size) {
  if (buf->rwErrStatus != OK) {
    return false;
  }
  errno_t copyResult = EOK;
  if (data != nullptr && size != 0 && size <= FreeSize(buf)) {
    // Left to refuse: source and destination overlapping.
    copyResult = memcpy_s(&buf->szBuff[buf->wPos], FreeSize(buf), data, size);
    if (copyResult == EOK) {
      buf->wPos += size;
      buf->wCount += 1;
      return true;
    }
  }
  return RefuseWrite(buf, data, size, copyResult);
}

bool CheckedRead(StreamBuffer* buf, char* out, size_t size) {
  if (buf->rwErrStatus != OK) {
    return false;
  }
  if (out == nullptr) {
    LogLine(kLogError, kTag) << "Invalid input parameter buf=nullptr errCode:" << kParamErrorCode;
  } else if (size == 0) {
    LogLine(kLogError, kTag) << "Invalid input parameter size=" << size << " errCode:" << kParamErrorCode;
  } else if (buf->rPos > buf->wPos || size > buf->wPos - buf->rPos) {
    LogLine(kLogError, kTag) << "Memory out of bounds on read... errCode:" << kRangeErrorCode;
  } else {
    errno_t ret = memcpy_s(out, size, &buf->szBuff[buf->rPos], size);
    if (ret == EOK) {
      buf->rPos += size;
      buf->rCount += 1;
      return true;
    }
    LogLine(kLogError, kTag) << "Failed to call memcpy_s. ret:" << ret;
  }
  buf->rwErrStatus = READ_ERROR;
  return false;
}

void Compact(StreamBuffer* buf) {
  uint64_t unread = UnreadSize(buf);
  if (buf->rPos > 0 && buf->rPos < buf->wPos) {
    std::memmove(buf->szBuff, &buf->szBuff[buf->rPos], unread);
  }
  LogLine(kLogDebug, kTag) << "unread_size:" << unread << " rPos:" << buf->rPos << " wPos:" << buf->wPos;
  buf->rPos = 0;
  buf->wPos = unread;
}

// Free tail after compacting when it is shorter than size and bytes were read.
uint64_t MakeRoom(StreamBuffer* buf, size_t size) {
  uint64_t available = FreeSize(buf);
  if (available < size && buf->rPos > 0) {
    Compact(buf);
    available = FreeSize(buf);
  }
  return available;
}

// Little-endian fields whatever the host order.
uint32_t LoadLittleEndian32(const char* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return le32toh(value);
}

uint64_t LoadLittleEndian64(const char* bytes) {
  uint64_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return le64toh(value);
}

}  // namespace

extern "C" {

StreamBuffer* StreamBufferCreate(void) {
  LogEntry(kEntryTag, "enter StreamBufferCreate");
  return NewRecord();
}

void StreamBufferDelete(StreamBuffer* buf) {
  LogEntry(kEntryTag, "enter StreamBufferDelete");
  std::free(buf);
}

char* StreamBufferData(StreamBuffer* buf) {
  LogEntry(kEntryTag, "enter data");
  return buf == nullptr ? nullptr : buf->szBuff;
}

size_t StreamBufferSize(const StreamBuffer* buf) {
  LogEntry(kEntryTag, "enter size");
  return buf == nullptr ? 0 : buf->wPos;
}

int32_t StreamBufferReset(StreamBuffer* buf) {
  LogEntry(kEntryTag, "enter StreamBufferReset");
  if (buf == nullptr) {
    return -2;
  }
  ResetRecord(buf);
  return 0;
}

int32_t StreamBufferClean(StreamBuffer* buf) {
  LogEntry(kEntryTag, "enter clean");
  if (buf == nullptr) {
    return -3;
  }
  ResetRecord(buf);
  if (memset_s(buf->szBuff, kStorageSize, 0, kStorageSize) != EOK) {
    LogLine(kLogError, kTag) << "Call memset_s fail";
  }
  return 0;
}

bool StreamBufferWrite(StreamBuffer* buf, const StreamBuffer* other) {
  LogEntry(kEntryTag, "enter StreamBufferWrite");
  if (buf == nullptr || other == nullptr) {
    return false;
  }
  return CheckedWrite(buf, other->szBuff, other->wPos);
}

bool StreamBufferRead(const StreamBuffer* buf, StreamBuffer* other) {
  LogEntry(kEntryTag, "enter StreamBufferRead");
  if (buf == nullptr || other == nullptr) {
    return false;
  }
  return CheckedWrite(other, buf->szBuff, buf->wPos);
}

bool StreamBufferChkRWError(const StreamBuffer* buf) {
  return buf != nullptr && buf->rwErrStatus != OK;
}

const char* StreamBufferGetErrorStatusRemark(const StreamBuffer* buf) {
  LogEntry(kEntryTag, "enter StreamBufferGetErrorStatusRemark");
  if (buf == nullptr) {
    return nullptr;
  }
  switch (buf->rwErrStatus) {
    case OK:
      return "OK";
    case READ_ERROR:
      return "READ_ERROR";
    default:
      return "WRITE_ERROR";
  }
}

bool StreamBufferWriteChar(StreamBuffer* buf, const char* data, size_t size) {
  LogEntry(kEntryTag, "enter StreamBufferWriteChar");
  return buf != nullptr && CheckedWrite(buf, data, size);
}

bool StreamBufferCheckWrite(StreamBuffer* buf, size_t size) {
  LogEntry(kEntryTag, "enter StreamBufferCheckWrite");
  return buf != nullptr && MakeRoom(buf, size) >= size;
}

int32_t CircleStreamBufferCopyDataToBegin(StreamBuffer* buf) {
  LogEntry(kEntryTag, "enter CircleStreamBufferCopyDataToBegin");
  if (buf == nullptr) {
    return -9;
  }
  Compact(buf);
  return 0;
}

bool StreamBufferReadChar(StreamBuffer* buf, char* out, size_t size) {
  LogEntry(kEntryTag, "enter StreamBufferReadChar");
  return buf != nullptr && CheckedRead(buf, out, size);
}

bool CircleStreamBufferWrite(StreamBuffer* buf, const char* data, size_t size) {
  LogEntry(kEntryTag, "enter CircleStreamBufferWrite");
  if (buf == nullptr) {
    return false;
  }
  uint64_t available = MakeRoom(buf, size);
  if (available >= size) {
    return CheckedWrite(buf, data, size);
  }
  // Unlike the checked write's own overflow, this leaves the status alone.
  LogLine(kLogError, kTag) << "Out of buffer memory, availableSize:" << available << ", size:" << size
                           << ", unreadSize:" << UnreadSize(buf) << ", rPos:" << buf->rPos
                           << ", wPos:" << buf->wPos;
  return false;
}

int32_t ReadClientPackets(StreamBuffer* buf, const void* stream, ClientPacketCallback callback) {
  LogEntry(kEntryTag, "enter ReadClientPackets");
  if (buf == nullptr) {
    return -12;
  }
  if (callback == nullptr) {
    LogLine(kLogError, kTag) << "Invalid input parameter callback=nullptr errCode:" << kParamErrorCode;
    return -12;
  }
  for (int delivered = 0; delivered < kMaxPacketsPerRead; ++delivered) {
    uint64_t unread = UnreadSize(buf);
    if (unread < kPacketHeaderSize) {
      return 0;
    }
    const char* header = &buf->szBuff[buf->rPos];
    int32_t msgId = static_cast<int32_t>(LoadLittleEndian32(header));
    uint64_t size = LoadLittleEndian64(header + 4);
    // A body that cannot fit beside its header would stall the stream for
    // good, so it is treated like any other corrupt header.
    if (size > kMaxPacketBodySize) {
      LogLine(kLogError, kTag)
          << "Packet header parsing error, and this error cannot be recovered. The buffer will be reset. size:"
          << size << ", unreadSize:" << unread;
      ResetRecord(buf);
      return 0;
    }
    if (size > unread - kPacketHeaderSize) {
      return 0;
    }
    const char* bytes = &buf->szBuff[buf->rPos + kPacketHeaderSize];
    StreamBuffer* body = size > 0 ? NewRecordWith(bytes, size) : NewRecord();
    if (body == nullptr) {
      LogLine(kLogError, kTag) << "Error writing data in the NetPacket. It will be retried next time. messageid:"
                               << msgId << ", size:" << size;
      return 0;
    }
    buf->rPos += kPacketHeaderSize + size;
    NetPacket packet{msgId, body};
    callback(stream, &packet);
    if (buf->rPos == buf->wPos) {
      ResetRecord(buf);
      return 0;
    }
  }
  return 0;
}

char* StreamBufferReadBuf(StreamBuffer* buf) {
  if (buf == nullptr) {
    return nullptr;
  }
  // A position set past the storage must not yield an address outside it.
  return &buf->szBuff[buf->rPos < kMaxBufferSize ? buf->rPos : kMaxBufferSize];
}

int32_t StreamBufferGetRcount(const StreamBuffer* buf) {
  return buf == nullptr ? -14 : static_cast<int32_t>(static_cast<uint32_t>(buf->rCount));
}

int32_t StreamBufferGetWcount(const StreamBuffer* buf) {
  return buf == nullptr ? -15 : static_cast<int32_t>(static_cast<uint32_t>(buf->wCount));
}

int32_t StreamBufferGetWpos(const StreamBuffer* buf) {
  return buf == nullptr ? -16 : static_cast<int32_t>(static_cast<uint32_t>(buf->wPos));
}

int32_t StreamBufferGetRpos(const StreamBuffer* buf) {
  return buf == nullptr ? -17 : static_cast<int32_t>(static_cast<uint32_t>(buf->rPos));
}

char* StreamBufferGetSzBuff(StreamBuffer* buf) {
  return buf == nullptr ? nullptr : buf->szBuff;
}

int32_t StreamBufferSetRwErrStatus(StreamBuffer* buf, int32_t status) {
  if (buf == nullptr) {
    return -18;
  }
  buf->rwErrStatus = status;
  return 0;
}

int32_t StreamBufferSetRpos(StreamBuffer* buf, int32_t pos) {
  if (buf == nullptr) {
    return -19;
  }
  buf->rPos = static_cast<uint64_t>(static_cast<int64_t>(pos));
  return 0;
}

}  // extern "C"
