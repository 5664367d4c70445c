// The framework's pickle: a header whose first 32-bit word is the payload
// size, then a payload of fields each padded to four bytes (ipc/FORMAT.md).
#ifndef ENGINE_KIT_BASE_PICKLE_H
#define ENGINE_KIT_BASE_PICKLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace base {

class Pickle;

// Reads the fields of a pickle in order; every read fails (and leaves the
// out value alone) once a field would run past the payload's end.
class PickleIterator {
public:
    PickleIterator() = default;
    explicit PickleIterator(const Pickle& pickle);
    // A reader over a serialised record without copying it (the bytes must
    // outlive the reader): false, and *it left empty, for a record that
    // Pickle(data, size) would find invalid.
    static bool OverRecord(const void* data, size_t size, PickleIterator* it);

    bool ReadBool(bool* result);
    bool ReadInt(int* result);
    bool ReadUInt32(uint32_t* result);
    bool ReadInt64(int64_t* result);
    bool ReadFloat(float* result);
    bool ReadDouble(double* result);
    bool ReadString(std::string* result);
    bool ReadString16(std::u16string* result);
    // A length-prefixed byte run; *data points into the pickle.
    bool ReadData(const char** data, size_t* length);
    bool ReadBytes(const char** data, size_t length);
    bool ReadLength(size_t* result);  // a non-negative int
    bool SkipBytes(size_t length);
    size_t RemainingBytes() const { return end_ - read_; }

private:
    template <typename T>
    bool ReadPod(T* result);
    const char* GetReadPointerAndAdvance(size_t bytes);
    // The length word at the read position, or -1 when there is none or
    // it is negative; nothing is consumed.
    int64_t PeekLength() const;

    const char* read_ = nullptr;
    const char* end_ = nullptr;
};

class Pickle {
public:
    // An empty pickle with the default 4-byte header.
    Pickle();
    // An empty pickle whose header has header_size bytes (a multiple of
    // four, at least four).
    explicit Pickle(size_t header_size);
    // For a reader: the record's header is what precedes its declared
    // payload (at least four bytes, a multiple of four).
    static constexpr size_t kHeaderOfRecord = 0;
    // A copy of serialised bytes; an unreadable one (short, payload size
    // that disagrees with the length or the header size) gives an empty
    // payload and is_valid() false.
    Pickle(const void* data, size_t size, size_t header_size = kHeaderOfRecord);
    Pickle(const Pickle&) = default;
    Pickle& operator=(const Pickle&) = default;
    virtual ~Pickle() = default;

    bool is_valid() const { return valid_; }
    const void* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    size_t header_size() const { return header_size_; }
    const char* payload() const { return bytes_.data() + header_size_; }
    size_t payload_size() const { return bytes_.size() - header_size_; }
    const char* end_of_payload() const { return bytes_.data() + bytes_.size(); }
    // The header's words (index 0 is the payload size).
    uint32_t header_word(size_t index) const;
    void set_header_word(size_t index, uint32_t value);

    void WriteBool(bool value) { WriteInt(value ? 1 : 0); }
    void WriteInt(int value) { WritePod(value); }
    void WriteUInt32(uint32_t value) { WritePod(value); }
    void WriteInt64(int64_t value) { WritePod(value); }
    void WriteFloat(float value) { WritePod(value); }
    void WriteDouble(double value) { WritePod(value); }
    void WriteString(const std::string& value);
    void WriteString16(const std::u16string& value);
    void WriteData(const char* data, size_t length);
    void WriteBytes(const void* data, size_t length);
    // Makes room for payload_bytes more without changing the contents.
    void Reserve(size_t payload_bytes) { bytes_.reserve(bytes_.size() + payload_bytes); }

    // The size a whole serialised pickle declares, or 0 when the bytes are
    // too short to tell.
    static size_t PeekSize(const char* start, const char* end, size_t header_size = sizeof(uint32_t));

private:
    template <typename T>
    void WritePod(T value)
    {
        WriteBytes(&value, sizeof(value));
    }

    size_t header_size_;
    std::vector<char> bytes_;
    bool valid_ = true;
};

// The readers are inline and move the read position only once a whole
// field was found: they run once per field of every record.
inline const char* PickleIterator::GetReadPointerAndAdvance(size_t bytes)
{
    size_t available = static_cast<size_t>(end_ - read_);
    if (bytes > available) return nullptr;
    const char* current = read_;
    size_t aligned = (bytes + 3) & ~static_cast<size_t>(3);
    read_ = aligned > available ? end_ : read_ + aligned;
    return current;
}

template <typename T>
inline bool PickleIterator::ReadPod(T* result)
{
    const char* p = GetReadPointerAndAdvance(sizeof(T));
    if (!p) return false;
    std::memcpy(result, p, sizeof(T));
    return true;
}

inline bool PickleIterator::ReadBool(bool* result)
{
    // An int32 slot of which only the first byte counts.
    const char* p = GetReadPointerAndAdvance(sizeof(int32_t));
    if (!p) return false;
    *result = p[0] != 0;
    return true;
}

inline bool PickleIterator::ReadInt(int* result) { return ReadPod(result); }
inline bool PickleIterator::ReadUInt32(uint32_t* result) { return ReadPod(result); }
inline bool PickleIterator::ReadInt64(int64_t* result) { return ReadPod(result); }

inline int64_t PickleIterator::PeekLength() const
{
    int32_t length = 0;
    if (static_cast<size_t>(end_ - read_) < sizeof(length)) return -1;
    std::memcpy(&length, read_, sizeof(length));
    return length;
}

inline bool PickleIterator::ReadData(const char** data, size_t* length)
{
    int64_t n = PeekLength();
    // The length word is a whole aligned slot; the bytes follow it.
    if (n < 0 || static_cast<size_t>(n) > RemainingBytes() - sizeof(int32_t)) return false;
    read_ += sizeof(int32_t);
    *data = GetReadPointerAndAdvance(static_cast<size_t>(n));
    *length = static_cast<size_t>(n);
    return true;
}

inline bool PickleIterator::ReadString(std::string* result)
{
    const char* data = nullptr;
    size_t length = 0;
    if (!ReadData(&data, &length)) return false;
    result->assign(data, length);
    return true;
}

}  // namespace base

#endif
