// A sample buffer: presentation time, flags, metadata and a block of memory
// of fixed capacity.
#ifndef MIVO_PLATFORM_CODEC_FRAMEWORK_AVBUFFER_H
#define MIVO_PLATFORM_CODEC_FRAMEWORK_AVBUFFER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "meta/meta.h"

namespace MIVO {
namespace Media {

// Sample flags, OR-ed together.
enum AVBufferFlag : uint32_t {
    AVBUFFER_FLAG_NONE = 0,
    AVBUFFER_FLAG_EOS = 1 << 0,
    AVBUFFER_FLAG_SYNC_FRAME = 1 << 1,
    AVBUFFER_FLAG_PARTIAL_FRAME = 1 << 2,
    AVBUFFER_FLAG_CODEC_DATA = 1 << 3,
};

class AVMemory {
public:
    explicit AVMemory(int32_t capacity);
    virtual ~AVMemory() = default;
    AVMemory(const AVMemory&) = delete;
    AVMemory& operator=(const AVMemory&) = delete;

    int32_t GetCapacity() const { return capacity_; }
    // Copies length bytes to position and makes position + length the data
    // size. Returns the bytes written, or -1 when they do not fit or an
    // argument is invalid (nothing is written then).
    virtual int32_t Write(const uint8_t* data, int32_t length, int32_t position);
    // Copies up to length bytes from position; returns the bytes read.
    int32_t Read(uint8_t* data, int32_t length, int32_t position) const;
    int32_t GetSize() const { return size_; }
    // Fails with -1 above the capacity or below 0.
    int32_t SetSize(int32_t size);
    uint8_t* GetAddr() { return bytes_.data(); }
    const uint8_t* GetAddr() const { return bytes_.data(); }

protected:
    std::vector<uint8_t> bytes_;
    int32_t capacity_ = 0;
    int32_t size_ = 0;
};

class AVBuffer {
public:
    // A buffer with capacity bytes of memory; a negative capacity gives none.
    static std::shared_ptr<AVBuffer> CreateAVBuffer(int32_t capacity);
    // A buffer over memory given by the caller (tests use memory that fails).
    static std::shared_ptr<AVBuffer> CreateAVBuffer(std::shared_ptr<AVMemory> memory);

    int64_t pts_ = 0;     // microseconds
    int64_t dts_ = 0;
    int64_t duration_ = 0;
    uint32_t flag_ = 0;
    std::shared_ptr<Meta> meta_;
    std::shared_ptr<AVMemory> memory_;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_PLATFORM_CODEC_FRAMEWORK_AVBUFFER_H
