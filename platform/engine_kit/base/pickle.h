// The kit's pickle: a 4-byte header holding the payload size, then 4-byte
// aligned items in the machine's byte order. Persisted records (the web
// state, page states) are pickles, so the layout never changes.
#ifndef ENGINE_KIT_BASE_PICKLE_H
#define ENGINE_KIT_BASE_PICKLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace base {

class Pickle;

// Reads the items of a pickle in order; a read past the payload, or of a
// string whose length is negative or longer than what remains, fails and
// leaves the iterator where it was.
class PickleIterator {
public:
    explicit PickleIterator(const Pickle& pickle);
    bool ReadBool(bool* result);
    bool ReadInt(int* result);
    bool ReadInt64(int64_t* result);
    bool ReadUInt32(uint32_t* result);
    bool ReadString(std::string* result);
    bool ReadString16(std::u16string* result);
    // A string's bytes in place (valid while the pickle's bytes are).
    bool ReadStringPiece(const char** data, size_t* length);
    size_t remaining() const { return end_ - offset_; }

private:
    const uint8_t* Take(size_t bytes);
    const uint8_t* payload_;
    size_t offset_ = 0;
    size_t end_ = 0;
};

class Pickle {
public:
    static constexpr size_t kHeaderSize = 4;
    Pickle();
    // Opens a record made elsewhere, without copying it (the bytes must
    // outlive the pickle; it is read only). With L the record's length and P
    // the size at byte 0 it is well formed when L >= 4, P < L and L - P is a
    // multiple of 4 (the header's size); otherwise the pickle is empty and
    // every read fails.
    Pickle(const void* data, size_t size);
    Pickle(const Pickle&) = delete;
    Pickle& operator=(const Pickle&) = delete;

    void WriteBool(bool value) { WriteInt(value ? 1 : 0); }
    void WriteInt(int value) { WriteBytes(&value, sizeof(value)); }
    void WriteInt64(int64_t value) { WriteBytes(&value, sizeof(value)); }
    void WriteUInt32(uint32_t value) { WriteBytes(&value, sizeof(value)); }
    void WriteString(const std::string& value);
    void WriteString16(const std::u16string& value);

    // The whole record, header included.
    const void* data() const { return view_ ? view_ : bytes_.data(); }
    size_t size() const { return view_ ? view_size_ : bytes_.size(); }
    size_t payload_size() const { return size() - header_size_; }
    const uint8_t* payload() const { return static_cast<const uint8_t*>(data()) + header_size_; }
    bool valid() const { return valid_; }

private:
    void WriteBytes(const void* data, size_t size);
    std::vector<uint8_t> bytes_;
    const uint8_t* view_ = nullptr;  // a record opened for reading
    size_t view_size_ = 0;
    size_t header_size_ = kHeaderSize;
    bool valid_ = true;
};

}  // namespace base

#endif
