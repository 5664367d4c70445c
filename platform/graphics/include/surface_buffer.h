// A memfd-backed graphics buffer with its handle and extra data.
#ifndef MIVO_GRAPHICS_SURFACE_BUFFER_H
#define MIVO_GRAPHICS_SURFACE_BUFFER_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <variant>

#include "buffer_handle.h"
#include "graphic_common.h"
#include "refbase.h"

namespace MIVO {

// Key-value data that travels with a buffer ("timeStamp", "dataSize",
// "endOfStream", ...). Getters leave the value unchanged for a missing key or
// one of another type.
class BufferExtraData : public RefBase {
 public:
  GSError ExtraSet(const std::string& key, int32_t value);
  GSError ExtraSet(const std::string& key, int64_t value);
  GSError ExtraSet(const std::string& key, double value);
  GSError ExtraSet(const std::string& key, const std::string& value);
  GSError ExtraGet(const std::string& key, int32_t& value) const;
  GSError ExtraGet(const std::string& key, int64_t& value) const;
  GSError ExtraGet(const std::string& key, double& value) const;
  GSError ExtraGet(const std::string& key, std::string& value) const;

 private:
  using Value = std::variant<int32_t, int64_t, double, std::string>;
  template <typename T>
  GSError Get(const std::string& key, T& value) const;
  mutable std::mutex mutex_;
  std::map<std::string, Value> values_;
};

class SurfaceBuffer : public RefBase {
 public:
  // A mapped buffer for the configuration, or null for sizes or formats it
  // cannot hold.
  static sptr<SurfaceBuffer> Create(const BufferRequestConfig& config);
  ~SurfaceBuffer() override;
  SurfaceBuffer(const SurfaceBuffer&) = delete;
  SurfaceBuffer& operator=(const SurfaceBuffer&) = delete;

  uint32_t GetSeqNum() const { return seqNum_; }
  int32_t GetWidth() const { return handle_->width; }
  int32_t GetHeight() const { return handle_->height; }
  int32_t GetStride() const { return handle_->stride; }
  int32_t GetFormat() const { return handle_->format; }
  uint64_t GetUsage() const { return handle_->usage; }
  uint32_t GetSize() const { return static_cast<uint32_t>(handle_->size); }
  int32_t GetFileDescriptor() const { return handle_->fd; }
  // Makes GetVirAddr valid (buffers start mapped).
  GSError Map();
  GSError Unmap();
  void* GetVirAddr() const { return handle_->mappedAddress; }
  BufferHandle* GetBufferHandle() const { return handle_; }
  const sptr<BufferExtraData>& GetExtraData() const { return extraData_; }

 private:
  SurfaceBuffer(uint32_t seqNum, BufferHandle* handle);
  uint32_t seqNum_;
  BufferHandle* handle_;
  sptr<BufferExtraData> extraData_;
};

}  // namespace MIVO

#endif
