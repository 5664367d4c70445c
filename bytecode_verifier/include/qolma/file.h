#ifndef QOLMA_FILE_H
#define QOLMA_FILE_H

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "qolma/os.h"
#include "qolma/span.h"

namespace qolma::qolma_file {

// Unaligned little-endian reads: records may stand at any byte offset.
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8U)); }
inline uint32_t Load32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8U) | (static_cast<uint32_t>(p[2]) << 16U) |
           (static_cast<uint32_t>(p[3]) << 24U);
}
inline uint64_t Load64(const uint8_t* p) { return Load32(p) | (static_cast<uint64_t>(Load32(p + 4)) << 32U); }

// A list of unaligned 32-bit entries inside the mapping.
class U32List {
public:
    U32List() = default;
    U32List(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
    uint32_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const uint8_t* Data() const { return data_; }
    uint32_t operator[](uint32_t index) const { return Load32(data_ + 4 * static_cast<size_t>(index)); }

private:
    const uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
};

// An opened bytecode file: a private mapping of the whole file.
class File {
public:
    static constexpr size_t MAGIC_SIZE = 8;
    static constexpr size_t VERSION_SIZE = 4;
    static constexpr std::array<uint8_t, MAGIC_SIZE> MAGIC = {'Q', 'O', 'L', 'M', 'A', 0, 0, 0};

    struct Header {
        std::array<uint8_t, MAGIC_SIZE> magic;
        uint32_t checksum;
        std::array<uint8_t, VERSION_SIZE> version;
        uint32_t file_size;
        uint32_t foreign_off;
        uint32_t foreign_size;
        uint32_t num_classes;
        uint32_t class_idx_off;
        uint32_t num_lnps;
        uint32_t lnp_idx_off;
        uint32_t num_literalarrays;
        uint32_t literalarray_idx_off;
        uint32_t num_indexes;
        uint32_t index_section_off;
    };
    static_assert(sizeof(Header) == 60);

    struct IndexHeader {
        uint32_t start;
        uint32_t end;
        uint32_t class_idx_size;
        uint32_t class_idx_off;
        uint32_t method_idx_size;
        uint32_t method_idx_off;
        uint32_t field_idx_size;
        uint32_t field_idx_off;
        uint32_t proto_idx_size;
        uint32_t proto_idx_off;
    };
    static_assert(sizeof(IndexHeader) == 40);

    static constexpr uint32_t HEADER_SIZE = sizeof(Header);
    static constexpr uint32_t INDEX_HEADER_SIZE = sizeof(IndexHeader);

    // An entity offset from the start of the file.
    class EntityId {
    public:
        constexpr EntityId() = default;
        constexpr explicit EntityId(uint32_t offset) : offset_(offset) {}
        constexpr uint32_t GetOffset() const { return offset_; }
        bool IsValid(const File& file) const { return offset_ > HEADER_SIZE && offset_ < file.GetHeader()->file_size; }
        constexpr bool operator==(EntityId other) const { return offset_ == other.offset_; }
        constexpr bool operator!=(EntityId other) const { return offset_ != other.offset_; }

    private:
        uint32_t offset_ = 0;
    };

    enum class OpenMode : uint8_t { READ_ONLY = 0, READ_WRITE = 1, WRITE_ONLY = 2 };

    // Opens, maps and checks name; null on every failure (logged).
    static std::unique_ptr<const File> Open(std::string_view name, OpenMode mode = OpenMode::READ_ONLY);

    ~File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    const uint8_t* GetBase() const { return map_.Get(); }
    uint8_t* GetMutableBase() const { return map_.Get(); }
    size_t GetMappedSize() const { return map_.GetSize(); }
    const Header* GetHeader() const { return reinterpret_cast<const Header*>(map_.Get()); }
    const std::string& GetFilename() const { return filename_; }

    // The bytes from id to file_size; fatal for an invalid offset.
    Span<const uint8_t> GetSpanFromId(EntityId id) const;

    // The region header at position index of the index section.
    IndexHeader GetIndexHeader(uint32_t index) const;
    // The first region holding id; false when there is none.
    bool FindIndexHeader(EntityId id, IndexHeader* out) const;

    // A region's lists; fatal for a null header or a list outside the file.
    U32List GetClassIndex(const IndexHeader* header) const;
    U32List GetMethodIndex(const IndexHeader* header) const;
    U32List GetProtoIndex(const IndexHeader* header) const;

    // The header's class and literal-array indexes.
    U32List GetClasses() const;
    U32List GetLiteralArrays() const;

    // Whether offset lies in [foreign_off, foreign_off + foreign_size).
    bool IsForeign(uint32_t offset) const
    {
        const Header* header = GetHeader();
        return offset >= header->foreign_off &&
               static_cast<uint64_t>(offset) < static_cast<uint64_t>(header->foreign_off) + header->foreign_size;
    }

private:
    File(std::string filename, os::mem::MapPtr map) : map_(std::move(map)), filename_(std::move(filename)) {}
    U32List GetRegionList(const IndexHeader* header, uint32_t size, uint32_t offset) const;

    os::mem::MapPtr map_;
    std::string filename_;
    // The region found last: records are looked up region by region.
    mutable uint32_t last_region_ = 0;
};

// Validates the header of a mapping; false (logged) when unacceptable.
bool CheckHeader(const os::mem::MapPtr& map, std::string_view filename);

namespace helpers {

uint32_t ReadULeb128Slow(Span<const uint8_t>* sp);

// ULEB128 of at most 5 bytes; fatal when invalid or past the span.
inline uint32_t ReadULeb128(Span<const uint8_t>* sp)
{
    if (!sp->empty() && (*sp)[0] < 0x80) {
        uint32_t value = (*sp)[0];
        *sp = sp->SubSpan(1);
        return value;
    }
    return ReadULeb128Slow(sp);
}
// SLEB128 of at most 5 bytes; fatal when invalid or past the span.
int32_t ReadLeb128(Span<const uint8_t>* sp);

[[noreturn]] void FatalSpan();
[[noreturn]] void FatalOffset();

// An unsigned little-endian value of N bytes; fatal when fewer are left.
template <size_t N>
inline auto Read(Span<const uint8_t>* sp)
{
    static_assert(N == 2 || N == 4 || N == 8);
    if (sp->size() < N) {
        FatalSpan();
    }
    const uint8_t* p = sp->data();
    *sp = sp->SubSpan(N);
    if constexpr (N == 2) {
        return Load16(p);
    } else if constexpr (N == 4) {
        return Load32(p);
    } else {
        return Load64(p);
    }
}

// The same read from a copy: the caller's span is unchanged.
template <size_t N>
inline auto Read(Span<const uint8_t> sp)
{
    return Read<N>(&sp);
}

// Steps over n bytes; fatal "Invalid file offset" when fewer are left.
inline void Skip(Span<const uint8_t>* sp, size_t n)
{
    if (sp->size() < n) {
        FatalOffset();
    }
    *sp = sp->SubSpan(n);
}

}  // namespace helpers

}  // namespace qolma::qolma_file

#endif  // QOLMA_FILE_H
