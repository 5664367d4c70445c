/*
 * Allocates pixel buffers in shared memory and keeps typed key/value metadata beside each one.
 * Create checks the request, derives stride and size from the pixel format, maps an anonymous
 * memory file and records the result in a heap-allocated handle, which the SurfaceBuffer then
 * owns. Map and Unmap use the handle's mappedAddress as their only state, so either may be called
 * repeatedly. The metadata has its own mutex and doesn't depend on whether the pixels are mapped.
 */
#include "surface_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace MIVO {

// Shared body of the ExtraGet overloads. The stored type must be exactly T: an int32_t entry read
// as int64_t gives GSERROR_TYPE_ERROR, with no widening. On either error value keeps what the
// caller put in it.
template <typename T>
GSError BufferExtraData::Get(const std::string& key, T& value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) {
    return GSERROR_NO_ENTRY;
  }
  const T* stored = std::get_if<T>(&it->second);
  if (stored == nullptr) {
    return GSERROR_TYPE_ERROR;
  }
  value = *stored;
  return GSERROR_OK;
}

// The overload chosen by the argument's type decides the stored type, so callers cast literals to
// the type the reader will ask for. Setting an existing key replaces its value and possibly its
// type.
#define EXTRA_SET(type)                                                    \
  GSError BufferExtraData::ExtraSet(const std::string& key, type value) { \
    std::lock_guard<std::mutex> lock(mutex_);                              \
    values_[key] = value;                                                  \
    return GSERROR_OK;                                                     \
  }
EXTRA_SET(int32_t)
EXTRA_SET(int64_t)
EXTRA_SET(double)
EXTRA_SET(const std::string&)
#undef EXTRA_SET

GSError BufferExtraData::ExtraGet(const std::string& key, int32_t& value) const { return Get(key, value); }
GSError BufferExtraData::ExtraGet(const std::string& key, int64_t& value) const { return Get(key, value); }
GSError BufferExtraData::ExtraGet(const std::string& key, double& value) const { return Get(key, value); }
GSError BufferExtraData::ExtraGet(const std::string& key, std::string& value) const { return Get(key, value); }

namespace {

// Bytes per pixel of the first plane and the total size factor (in halves).
bool Layout(int32_t format, int32_t& bytesPerPixel, int32_t& sizeHalves) {
  switch (format) {
    case GRAPHIC_PIXEL_FMT_RGBA_8888:
      bytesPerPixel = 4;
      sizeHalves = 2;
      return true;
    case GRAPHIC_PIXEL_FMT_YCBCR_420_SP:
    case GRAPHIC_PIXEL_FMT_YCRCB_420_SP:
    case GRAPHIC_PIXEL_FMT_YCBCR_420_P:
      bytesPerPixel = 1;
      // Three halves are a full luma plane plus half as much chroma: stride 64 and height 32 give
      // 64 * 32 * 3 / 2 = 3072 bytes.
      sizeHalves = 3;
      return true;
    default:
      return false;
  }
}

// Starts at 1, so 0 can stand for "no buffer"; being atomic, it gives concurrent Create calls
// different numbers.
std::atomic<uint32_t> g_nextSeqNum{1};

}  // namespace

sptr<SurfaceBuffer> SurfaceBuffer::Create(const BufferRequestConfig& config) {
  int32_t bytesPerPixel = 0;
  int32_t sizeHalves = 0;
  constexpr int64_t kMaxSide = 16384;
  if (config.width <= 0 || config.height <= 0 || config.width > kMaxSide || config.height > kMaxSide ||
      !Layout(config.format, bytesPerPixel, sizeHalves)) {
    return nullptr;
  }
  int64_t alignment = config.strideAlignment > 0 ? config.strideAlignment : 1;
  // Rounds up to a multiple of the alignment, which need not be a power of two: 61 one-byte pixels
  // aligned to 8 give (61 + 7) / 8 * 8 = 64.
  int64_t stride = (static_cast<int64_t>(config.width) * bytesPerPixel + alignment - 1) / alignment * alignment;
  int64_t size = stride * config.height * sizeHalves / 2;
  if (config.format == GRAPHIC_PIXEL_FMT_YCBCR_420_P) {
    // Planar 4:2:0 as the capture pool's video meta describes it: Y, then U
    // (rows of stride/2 bytes), then V starting stride x (height+1)/2 bytes
    // after U, which leaves a gap behind U.
    int64_t chromaRows = (config.height + 1) / 2;
    // Replaces the size computed above. Stride 64 and height 32 give 2048 + 1024 + 512 = 3584
    // bytes, not 3072.
    size = stride * config.height + stride * chromaRows + stride / 2 * chromaRows;
  }
  int fd = memfd_create("surfacebuffer", MFD_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  // Stays MAP_FAILED when ftruncate fails, so one check below covers both errors. The new file is
  // empty and must be given its size before its pages can be touched.
  void* address = MAP_FAILED;
  if (ftruncate(fd, size) == 0) {
    address = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  auto* handle = static_cast<BufferHandle*>(std::calloc(1, sizeof(BufferHandle)));
  if (address == MAP_FAILED || handle == nullptr) {
    if (address != MAP_FAILED) munmap(address, static_cast<size_t>(size));
    std::free(handle);
    close(fd);
    return nullptr;
  }
  handle->fd = fd;
  handle->width = config.width;
  handle->stride = static_cast<int32_t>(stride);
  handle->height = config.height;
  handle->size = static_cast<int32_t>(size);
  handle->format = config.format;
  handle->usage = config.usage;
  // A new buffer is already mapped, so Map returns at once until Unmap has been called.
  handle->mappedAddress = address;
  return new SurfaceBuffer(g_nextSeqNum++, handle);
}

SurfaceBuffer::SurfaceBuffer(uint32_t seqNum, BufferHandle* handle)
    : seqNum_(seqNum), handle_(handle), extraData_(new BufferExtraData()) {}

// The handle goes last because Unmap and close still read its address, size and descriptor.
SurfaceBuffer::~SurfaceBuffer() {
  Unmap();
  close(handle_->fd);
  std::free(handle_);
}

GSError SurfaceBuffer::Map() {
  if (handle_->mappedAddress != nullptr) {
    return GSERROR_OK;
  }
  void* address = mmap(nullptr, static_cast<size_t>(handle_->size), PROT_READ | PROT_WRITE, MAP_SHARED,
                       handle_->fd, 0);
  if (address == MAP_FAILED) {
    return GSERROR_API_FAILED;
  }
  handle_->mappedAddress = address;
  return GSERROR_OK;
}

// The descriptor stays open, so the contents survive and a later Map sees the same bytes, perhaps
// at another address. Clearing the pointer makes a second Unmap do nothing.
GSError SurfaceBuffer::Unmap() {
  if (handle_->mappedAddress != nullptr) {
    munmap(handle_->mappedAddress, static_cast<size_t>(handle_->size));
    handle_->mappedAddress = nullptr;
  }
  return GSERROR_OK;
}

}  // namespace MIVO
