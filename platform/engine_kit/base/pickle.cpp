#include "base/pickle.h"

#include <cstring>
#include <limits>

namespace base {

namespace {

constexpr size_t kAlignment = sizeof(uint32_t);

size_t AlignUp(size_t n) { return (n + kAlignment - 1) & ~(kAlignment - 1); }

}  // namespace

PickleIterator::PickleIterator(const Pickle& pickle) : read_(pickle.payload()), end_(pickle.end_of_payload()) {}

bool PickleIterator::OverRecord(const void* data, size_t size, PickleIterator* it)
{
    *it = PickleIterator();
    uint32_t declared = 0;
    if (!data || size < sizeof(declared)) return false;
    std::memcpy(&declared, data, sizeof(declared));
    // Whatever precedes the declared payload is the header, as in Pickle.
    if (declared >= size || (size - declared) % kAlignment != 0) return false;
    const char* bytes = static_cast<const char*>(data);
    it->read_ = bytes + (size - declared);
    it->end_ = bytes + size;
    return true;
}

bool PickleIterator::ReadFloat(float* result) { return ReadPod(result); }
bool PickleIterator::ReadDouble(double* result) { return ReadPod(result); }

bool PickleIterator::ReadLength(size_t* result)
{
    int length = 0;
    if (!ReadInt(&length) || length < 0) return false;
    *result = static_cast<size_t>(length);
    return true;
}

bool PickleIterator::ReadString16(std::u16string* result)
{
    int64_t length = PeekLength();
    if (length < 0 || static_cast<size_t>(length) > (RemainingBytes() - sizeof(int32_t)) / sizeof(char16_t)) {
        return false;
    }
    read_ += sizeof(int32_t);
    const char* data = GetReadPointerAndAdvance(static_cast<size_t>(length) * sizeof(char16_t));
    // The bytes may sit at any address: copied, not cast.
    result->resize(static_cast<size_t>(length));
    if (length) std::memcpy(&(*result)[0], data, static_cast<size_t>(length) * sizeof(char16_t));
    return true;
}

bool PickleIterator::ReadBytes(const char** data, size_t length)
{
    const char* p = GetReadPointerAndAdvance(length);
    if (!p) return false;
    *data = p;
    return true;
}

bool PickleIterator::SkipBytes(size_t length) { return GetReadPointerAndAdvance(length) != nullptr; }

Pickle::Pickle() : Pickle(sizeof(uint32_t)) {}

Pickle::Pickle(size_t header_size) : header_size_(AlignUp(header_size < kAlignment ? kAlignment : header_size))
{
    bytes_.assign(header_size_, 0);
}

Pickle::Pickle(const void* bytes, size_t size, size_t header_size) : Pickle(header_size)
{
    const char* data = static_cast<const char*>(bytes);
    uint32_t declared = 0;
    if (!data || size < sizeof(declared)) {
        valid_ = false;
        return;
    }
    std::memcpy(&declared, data, sizeof(declared));
    if (header_size == kHeaderOfRecord) {
        // Whatever precedes the declared payload is the header.
        if (declared >= size || (size - declared) % kAlignment != 0) {
            valid_ = false;
            return;
        }
        header_size_ = size - declared;
    } else if (size < header_size_ || declared != size - header_size_) {
        valid_ = false;
        return;
    }
    bytes_.assign(data, data + size);
}

uint32_t Pickle::header_word(size_t index) const
{
    uint32_t value = 0;
    if ((index + 1) * sizeof(uint32_t) <= header_size_) std::memcpy(&value, bytes_.data() + index * 4, 4);
    return value;
}

void Pickle::set_header_word(size_t index, uint32_t value)
{
    if ((index + 1) * sizeof(uint32_t) <= header_size_) std::memcpy(bytes_.data() + index * 4, &value, 4);
}

void Pickle::WriteBytes(const void* data, size_t length)
{
    size_t at = bytes_.size();
    bytes_.resize(at + AlignUp(length), 0);
    if (length) std::memcpy(bytes_.data() + at, data, length);
    set_header_word(0, static_cast<uint32_t>(bytes_.size() - header_size_));
}

void Pickle::WriteString(const std::string& value) { WriteData(value.data(), value.size()); }

void Pickle::WriteString16(const std::u16string& value)
{
    WriteInt(static_cast<int>(value.size()));
    WriteBytes(value.data(), value.size() * sizeof(char16_t));
}

void Pickle::WriteData(const char* data, size_t length)
{
    WriteInt(static_cast<int>(length));
    WriteBytes(data, length);
}

size_t Pickle::PeekSize(const char* start, const char* end, size_t header_size)
{
    if (!start || end < start || static_cast<size_t>(end - start) < sizeof(uint32_t)) return 0;
    uint32_t payload = 0;
    std::memcpy(&payload, start, sizeof(payload));
    return AlignUp(header_size) + payload;
}

}  // namespace base
