// Parameter structs in the kit's message encoding (mojo/FORMAT.md,
// "Parameter structs"): an 8-byte header, inline fields at fixed offsets,
// out-of-line strings and structs behind 8-byte relative pointers, handles
// as 4-byte indices into the message's handle list.
#ifndef ENGINE_KIT_MOJO_STRUCT_CODEC_H
#define ENGINE_KIT_MOJO_STRUCT_CODEC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mojo {

constexpr uint32_t kInvalidHandleIndex = 0xFFFFFFFFu;

// The reason a receiver reports for a call it cannot read:
// "Validation failed for <interface> method <ordinal>: <what>".
std::string ValidationError(const std::string& interface_name, uint32_t ordinal, const std::string& what);

// Builds one struct and what it points to. Offsets are from the start of
// the buffer; out-of-line objects are appended in the order they are
// written, each 8-byte aligned.
class StructWriter {
public:
    // size: the inline size, header included (a multiple of 8).
    explicit StructWriter(uint32_t size);
    StructWriter(const StructWriter&) = delete;
    StructWriter& operator=(const StructWriter&) = delete;

    void WriteInt32(size_t at, int32_t value);
    void WriteUint32(size_t at, uint32_t value);
    void WriteFloat(size_t at, float value);
    // Appends the string as a byte array and points at it.
    void WriteString(size_t at, const std::string& text);
    // Appends a zeroed struct of size bytes with its header and points at
    // it; returns the struct's offset for its fields.
    size_t WriteStruct(size_t at, uint32_t size);
    // Appends an array of count elements of element_size bytes (zeroed)
    // and points at it; returns the offset of its first element.
    size_t WriteArray(size_t at, uint32_t count, uint32_t element_size);
    std::vector<uint8_t> Finish() { return std::move(bytes_); }

private:
    size_t Append(size_t size);
    void WritePointer(size_t at, size_t target);
    std::vector<uint8_t> bytes_;
};

// Reads one struct, checking every bound: objects lie inside the payload,
// pointers are aligned and point forward past everything claimed so far
// (no overlap), handle indices are in range and used once. Each failing
// read sets error() to what was wrong.
class StructReader {
public:
    StructReader(const std::vector<uint8_t>& payload, size_t num_handles);
    StructReader(const StructReader&) = delete;
    StructReader& operator=(const StructReader&) = delete;

    // The top-level struct at offset 0: version 0 must be exactly size
    // bytes, a later version at least size.
    bool ReadRoot(uint32_t size);
    bool ReadInt32(size_t at, int32_t* value);
    bool ReadUint32(size_t at, uint32_t* value);
    bool ReadFloat(size_t at, float* value);
    // A handle index; kInvalidHandleIndex reads as *present = false.
    bool ReadHandle(size_t at, uint32_t* index, bool* present);
    // A null pointer is an error unless nullable (then *present = false).
    bool ReadString(size_t at, std::string* text, bool nullable, bool* present = nullptr);
    // Follows a pointer to a struct of at least size bytes; *base is its
    // offset.
    bool ReadStruct(size_t at, uint32_t size, size_t* base, bool nullable, bool* present = nullptr);
    // Follows a pointer to a struct whose fields another reader knows (any
    // size from its header on); null is an error unless nullable.
    bool SkipStruct(size_t at, bool nullable = false);
    // Follows a pointer to an array of fixed-size elements.
    bool ReadArray(size_t at, uint32_t element_size, size_t* first, uint32_t* count);
    const std::string& error() const { return error_; }

private:
    bool Fail(const std::string& what);
    bool Inside(size_t at, size_t size) const;
    bool FollowPointer(size_t at, bool nullable, size_t* target, bool* present);
    bool ClaimHeader(size_t target, uint32_t min_size, uint32_t* num_bytes, uint32_t* second);
    const std::vector<uint8_t>& payload_;
    size_t num_handles_;
    size_t claimed_end_ = 0;
    int64_t next_handle_ = 0;
    std::string error_;
};

}  // namespace mojo

#endif
