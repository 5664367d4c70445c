/*
 * Sample buffers pair a byte block of fixed capacity with metadata; of the two factories here, the
 * one taking a capacity allocates the block and delegates to the one that wraps given memory.
 * Write and SetSize move the count of valid bytes, and Read stops at that count, not at the
 * capacity.
 */
#include "buffer/avbuffer.h"

#include <cstring>

namespace MIVO {
namespace Media {

AVMemory::AVMemory(int32_t capacity) : bytes_(capacity > 0 ? capacity : 0), capacity_(capacity > 0 ? capacity : 0) {}

int32_t AVMemory::Write(const uint8_t* data, int32_t length, int32_t position)
{
    // The sum is taken in 64 bits, since position plus length can overflow int32_t.
    if (length < 0 || position < 0 || (data == nullptr && length > 0) ||
        static_cast<int64_t>(position) + length > capacity_) {
        return -1;
    }
    if (length > 0) {
        std::memcpy(bytes_.data() + position, data, length);
    }
    // The valid size becomes the end of this write, so writing at a lower position also shortens
    // the content.
    size_ = position + length;
    return length;
}

int32_t AVMemory::Read(uint8_t* data, int32_t length, int32_t position) const
{
    if (data == nullptr || length <= 0 || position < 0 || position >= size_) {
        return 0;
    }
    int32_t count = std::min(length, size_ - position);
    std::memcpy(data, bytes_.data() + position, count);
    return count;
}

int32_t AVMemory::SetSize(int32_t size)
{
    if (size < 0 || size > capacity_) {
        return -1;
    }
    size_ = size;
    return 0;
}

std::shared_ptr<AVBuffer> AVBuffer::CreateAVBuffer(int32_t capacity)
{
    if (capacity < 0) {
        return nullptr;
    }
    return CreateAVBuffer(std::make_shared<AVMemory>(capacity));
}

std::shared_ptr<AVBuffer> AVBuffer::CreateAVBuffer(std::shared_ptr<AVMemory> memory)
{
    auto buffer = std::make_shared<AVBuffer>();
    buffer->meta_ = std::make_shared<Meta>();
    buffer->memory_ = std::move(memory);
    return buffer;
}

}  // namespace Media
}  // namespace MIVO
