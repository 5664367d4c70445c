#include "base/pickle.h"

#include <cstring>
#include <limits>

namespace base {

namespace {
size_t AlignUp(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }
}  // namespace

Pickle::Pickle() : bytes_(kHeaderSize, 0) {}

Pickle::Pickle(const void* data, size_t size)
{
    uint32_t payload = 0;
    if (data && size >= kHeaderSize) std::memcpy(&payload, data, sizeof(payload));
    if (!data || size < kHeaderSize || payload >= size || (size - payload) % 4 != 0) {
        valid_ = false;
        bytes_.assign(kHeaderSize, 0);
        return;
    }
    view_ = static_cast<const uint8_t*>(data);
    view_size_ = size;
    header_size_ = size - payload;
}

void Pickle::WriteBytes(const void* data, size_t size)
{
    if (view_) return;  // read only
    size_t start = bytes_.size();
    bytes_.resize(start + AlignUp(size), 0);
    if (size) std::memcpy(bytes_.data() + start, data, size);
    uint32_t payload = static_cast<uint32_t>(bytes_.size() - header_size_);
    std::memcpy(bytes_.data(), &payload, sizeof(payload));
}

void Pickle::WriteString(const std::string& value)
{
    WriteInt(static_cast<int>(value.size()));
    WriteBytes(value.data(), value.size());
}

void Pickle::WriteString16(const std::u16string& value)
{
    WriteInt(static_cast<int>(value.size()));
    WriteBytes(value.data(), value.size() * sizeof(char16_t));
}

PickleIterator::PickleIterator(const Pickle& pickle) : payload_(pickle.payload()), end_(pickle.payload_size()) {}

const uint8_t* PickleIterator::Take(size_t bytes)
{
    size_t aligned = AlignUp(bytes);
    if (aligned < bytes || aligned > end_ - offset_) return nullptr;
    const uint8_t* at = payload_ + offset_;
    offset_ += aligned;
    return at;
}

bool PickleIterator::ReadInt(int* result)
{
    const uint8_t* at = Take(sizeof(int));
    if (!at) return false;
    std::memcpy(result, at, sizeof(int));
    return true;
}

bool PickleIterator::ReadUInt32(uint32_t* result)
{
    const uint8_t* at = Take(sizeof(uint32_t));
    if (!at) return false;
    std::memcpy(result, at, sizeof(uint32_t));
    return true;
}

bool PickleIterator::ReadInt64(int64_t* result)
{
    const uint8_t* at = Take(sizeof(int64_t));
    if (!at) return false;
    std::memcpy(result, at, sizeof(int64_t));
    return true;
}

bool PickleIterator::ReadBool(bool* result)
{
    const uint8_t* at = Take(sizeof(int));
    if (!at) return false;
    *result = at[0] != 0;
    return true;
}

bool PickleIterator::ReadStringPiece(const char** data, size_t* length)
{
    size_t start = offset_;
    int n = 0;
    if (!ReadInt(&n)) return false;
    const uint8_t* at = n >= 0 ? Take(static_cast<size_t>(n)) : nullptr;
    if (!at) {
        offset_ = start;
        return false;
    }
    *data = reinterpret_cast<const char*>(at);
    *length = static_cast<size_t>(n);
    return true;
}

bool PickleIterator::ReadString(std::string* result)
{
    const char* data = nullptr;
    size_t length = 0;
    if (!ReadStringPiece(&data, &length)) return false;
    result->assign(data, length);
    return true;
}

bool PickleIterator::ReadString16(std::u16string* result)
{
    size_t start = offset_;
    int length = 0;
    if (!ReadInt(&length)) return false;
    const uint8_t* at = nullptr;
    if (length >= 0 && static_cast<size_t>(length) <= std::numeric_limits<size_t>::max() / 2) {
        at = Take(static_cast<size_t>(length) * 2);
    }
    if (!at) {
        offset_ = start;
        return false;
    }
    result->resize(static_cast<size_t>(length));
    if (length) std::memcpy(&(*result)[0], at, static_cast<size_t>(length) * 2);
    return true;
}

}  // namespace base
