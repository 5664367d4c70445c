/*
 * Builds and reads parameter structs held in one flat byte buffer. The writer starts with the root
 * struct, appends each out-of-line object at the end and stores its distance in the pointer field.
 * The reader walks the same layout with a mark, claimed_end_, that only moves forward as objects
 * are followed. ReadRoot must therefore come first, and out-of-line objects must be read in the
 * order they lie in the buffer; inline numbers can be read in any order.
 */
#include "mojo/struct_codec.h"

#include <cstring>

namespace mojo {

namespace {

// Adding 7 and clearing the low three bits rounds up: 13 becomes 16, while 16 stays 16.
size_t Align8(size_t size)
{
    return (size + 7) & ~static_cast<size_t>(7);
}

// The four bytes at this offset must already exist, since indexing neither checks nor grows the
// buffer.
void Put32(std::vector<uint8_t>* bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Does no bounds check; the reader's methods call Inside or FollowPointer before they get here.
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

uint64_t Get64(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint64_t>(Get32(bytes, at)) | (static_cast<uint64_t>(Get32(bytes, at + 4)) << 32);
}

}  // namespace

std::string ValidationError(const std::string& interface_name, uint32_t ordinal, const std::string& what)
{
    return "Validation failed for " + interface_name + " method " + std::to_string(ordinal) + ": " + what;
}

// The zero fill also sets the version word at offset 4 to 0, and leaves unwritten pointer fields
// null.
StructWriter::StructWriter(uint32_t size) : bytes_(Align8(size), 0)
{
    Put32(&bytes_, 0, size);
}

void StructWriter::WriteInt32(size_t at, int32_t value)
{
    Put32(&bytes_, at, static_cast<uint32_t>(value));
}

void StructWriter::WriteUint32(size_t at, uint32_t value)
{
    Put32(&bytes_, at, value);
}

void StructWriter::WriteFloat(size_t at, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    Put32(&bytes_, at, bits);
}

// Growing the buffer may move it, so objects are named by offset and not by address. The returned
// start is a multiple of 8 because each earlier size was rounded up.
size_t StructWriter::Append(size_t size)
{
    size_t start = bytes_.size();
    bytes_.resize(start + Align8(size), 0);
    return start;
}

// The distance counts from the pointer field itself, not from the struct: a field at 8 that points
// to an object at 24 stores 16.
void StructWriter::WritePointer(size_t at, size_t target)
{
    uint64_t offset = target - at;
    Put32(&bytes_, at, static_cast<uint32_t>(offset));
    Put32(&bytes_, at + 4, static_cast<uint32_t>(offset >> 32));
}

void StructWriter::WriteString(size_t at, const std::string& text)
{
    size_t first = WriteArray(at, static_cast<uint32_t>(text.size()), 1);
    if (!text.empty()) std::memcpy(bytes_.data() + first, text.data(), text.size());
}

size_t StructWriter::WriteStruct(size_t at, uint32_t size)
{
    size_t start = Append(size);
    Put32(&bytes_, start, size);
    WritePointer(at, start);
    return start;
}

// The recorded size leaves out the padding: the string "abc" is stored with size 11 and count 3
// but takes up 16 bytes.
size_t StructWriter::WriteArray(size_t at, uint32_t count, uint32_t element_size)
{
    uint32_t num_bytes = 8 + count * element_size;
    size_t start = Append(num_bytes);
    Put32(&bytes_, start, num_bytes);
    Put32(&bytes_, start + 4, count);
    WritePointer(at, start);
    return start + 8;
}

// Keeps a reference to the payload, so the vector must outlive the reader and stay unchanged while
// it is read.
StructReader::StructReader(const std::vector<uint8_t>& payload, size_t num_handles)
    : payload_(payload), num_handles_(num_handles)
{
}

// Keeps the first reason, so a later failure cannot hide the one that started the trouble.
// Returning false lets callers fail in one statement.
bool StructReader::Fail(const std::string& what)
{
    if (error_.empty()) error_ = what;
    return false;
}

// Comparing size with the room left, once at is known to be in range, avoids the sum at + size,
// which could wrap around and pass.
bool StructReader::Inside(size_t at, size_t size) const
{
    return at <= payload_.size() && size <= payload_.size() - at;
}

bool StructReader::ReadRoot(uint32_t size)
{
    if (!Inside(0, 8)) return Fail("struct header out of range");
    uint32_t num_bytes = Get32(payload_, 0);
    uint32_t version = Get32(payload_, 4);
    if (version == 0 ? num_bytes != size : num_bytes < size) return Fail("unexpected struct size");
    if (!Inside(0, num_bytes)) return Fail("struct out of range");
    // Out-of-line objects may start only after the root struct and its padding.
    claimed_end_ = Align8(num_bytes);
    return true;
}

bool StructReader::ReadInt32(size_t at, int32_t* value)
{
    uint32_t bits = 0;
    if (!ReadUint32(at, &bits)) return false;
    *value = static_cast<int32_t>(bits);
    return true;
}

bool StructReader::ReadUint32(size_t at, uint32_t* value)
{
    if (!Inside(at, 4)) return Fail("field out of range");
    *value = Get32(payload_, at);
    return true;
}

bool StructReader::ReadFloat(size_t at, float* value)
{
    uint32_t bits = 0;
    if (!ReadUint32(at, &bits)) return false;
    std::memcpy(value, &bits, sizeof(bits));
    return true;
}

// On an out-of-range or reused index, *index and *present have already been set, so use them only
// when this returns true. Gaps are allowed: after index 0, index 2 is accepted, but index 1 then
// fails.
bool StructReader::ReadHandle(size_t at, uint32_t* index, bool* present)
{
    if (!ReadUint32(at, index)) return false;
    *present = *index != kInvalidHandleIndex;
    if (!*present) return true;
    // Indices rise through a message, so one descriptor is never taken twice.
    if (*index >= num_handles_ || static_cast<int64_t>(*index) < next_handle_) return Fail("invalid handle index");
    next_handle_ = static_cast<int64_t>(*index) + 1;
    return true;
}

bool StructReader::FollowPointer(size_t at, bool nullable, size_t* target, bool* present)
{
    if (!Inside(at, 8)) return Fail("pointer out of range");
    uint64_t offset = Get64(payload_, at);
    if (present) *present = offset != 0;
    if (offset == 0) return nullable ? true : Fail("unexpected null pointer");
    // Bounding the offset by the payload size first keeps the addition below from wrapping.
    if (offset % 8 != 0 || offset > payload_.size()) return Fail("misaligned or out-of-range pointer");
    *target = at + static_cast<size_t>(offset);
    // With a 24-byte root, a pointer at 8 holding 16 lands on 24 and passes; holding 8 it lands on
    // 16, inside the root, and fails. This also stops two pointers from sharing an object and
    // rules out cycles.
    if (*target < claimed_end_) return Fail("overlapping out-of-line object");
    if (!Inside(*target, 8)) return Fail("out-of-line object out of range");
    return true;
}

// The target must have come from FollowPointer, which makes sure the 8 header bytes are there to
// read. The second word is an element count for strings and arrays and a version for structs, so
// the caller interprets it.
bool StructReader::ClaimHeader(size_t target, uint32_t min_size, uint32_t* num_bytes, uint32_t* second)
{
    *num_bytes = Get32(payload_, target);
    *second = Get32(payload_, target + 4);
    if (*num_bytes < min_size || !Inside(target, *num_bytes)) return Fail("out-of-line object size out of range");
    claimed_end_ = target + Align8(*num_bytes);
    return true;
}

bool StructReader::ReadString(size_t at, std::string* text, bool nullable, bool* present)
{
    size_t first = 0;
    uint32_t count = 0;
    bool has = false;
    size_t target = 0;
    if (!FollowPointer(at, nullable, &target, &has)) return false;
    if (present) *present = has;
    if (!has) {
        text->clear();
        return true;
    }
    uint32_t num_bytes = 0;
    if (!ClaimHeader(target, 8, &num_bytes, &count)) return false;
    // ClaimHeader has ensured at least 8 bytes, so the subtraction cannot wrap.
    if (num_bytes - 8 != count) return Fail("string size does not match its length");
    first = target + 8;
    text->assign(reinterpret_cast<const char*>(payload_.data()) + first, count);
    return true;
}

bool StructReader::ReadStruct(size_t at, uint32_t size, size_t* base, bool nullable, bool* present)
{
    bool has = false;
    if (!FollowPointer(at, nullable, base, &has)) return false;
    if (present) *present = has;
    if (!has) return true;
    uint32_t num_bytes = 0;
    uint32_t version = 0;
    if (!ClaimHeader(*base, size, &num_bytes, &version)) return false;
    // A later version may be longer than the size known here; its extra bytes are claimed but not
    // looked at.
    if (version == 0 && num_bytes != size) return Fail("unexpected struct size");
    return true;
}

// Claims the struct's own bytes so that reading can go on with the next object; what the struct
// points to is not followed.
bool StructReader::SkipStruct(size_t at, bool nullable)
{
    size_t base = 0;
    bool has = false;
    uint32_t num_bytes = 0;
    uint32_t version = 0;
    if (!FollowPointer(at, nullable, &base, &has)) return false;
    return !has || ClaimHeader(base, 8, &num_bytes, &version);
}

bool StructReader::ReadArray(size_t at, uint32_t element_size, size_t* first, uint32_t* count)
{
    size_t target = 0;
    bool has = false;
    if (!FollowPointer(at, false, &target, &has)) return false;
    uint32_t num_bytes = 0;
    if (!ClaimHeader(target, 8, &num_bytes, count)) return false;
    // The product is taken in 64 bits because in 32 it could wrap: 0x40000000 elements of 4 bytes
    // would come out as 0 and match an empty array.
    if (static_cast<uint64_t>(num_bytes) - 8 != static_cast<uint64_t>(*count) * element_size) {
        return Fail("array size does not match its length");
    }
    *first = target + 8;
    return true;
}

}  // namespace mojo
