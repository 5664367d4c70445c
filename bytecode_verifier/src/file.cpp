/*
 * Maps a file into memory, validates its header and gives bounded access to its contents. Open
 * accepts a mapping once CheckHeader has tested the version and the tables the header names, and
 * the accessors for those tables then read without testing again. Offsets found deeper in the file
 * are checked at use, by GetSpanFromId and GetRegionList. The helpers decode LEB128 numbers from a
 * span and advance it past the bytes used. Open and header faults mostly yield null or false,
 * while a bad offset or number is fatal.
 */
#include "qolma/file.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "qolma/file_format_version.h"
#include "qolma/logger.h"
#include "qolma/trace.h"

namespace qolma::qolma_file {

namespace {

constexpr uint32_t PROT_READ_ONLY = 1;   // PROT_READ
constexpr uint32_t PROT_READ_WRITE = 3;  // PROT_READ | PROT_WRITE
constexpr uint32_t MAP_PRIVATE_FLAG = 2; // MAP_PRIVATE
// Ties the local constants to the platform's values, so a system that numbers them differently
// fails to build.
static_assert(PROT_READ_ONLY == PROT_READ && PROT_READ_WRITE == (PROT_READ | PROT_WRITE) &&
              MAP_PRIVATE_FLAG == MAP_PRIVATE);

// o > size, l > size or size - l < o, in 64 bits so no count can wrap.
bool OutsideFile(uint32_t offset, uint64_t length, uint32_t file_size)
{
    // The second test keeps the subtraction from wrapping. For a 100-byte file, offset 90 with
    // length 20 is outside since 80 < 90, while offset 100 with length 0 is accepted.
    return offset > file_size || length > file_size || file_size - length < offset;
}

}  // namespace

// Returns null after logging when the file cannot be opened, measured, mapped or accepted. The
// mode affects the page protection alone.
std::unique_ptr<const File> File::Open(std::string_view name, OpenMode mode)
{
    trace::ScopedTrace trace("Open qolma file " + std::string(name));
    uint32_t protection = 0;
    switch (mode) {
        case OpenMode::READ_ONLY:
            protection = PROT_READ_ONLY;
            break;
        case OpenMode::READ_WRITE:
        // Write-only opens the file read-only as well: the private mapping
        // keeps the file on disk unchanged and nothing is truncated.
        case OpenMode::WRITE_ONLY:
            protection = PROT_READ_WRITE;
            break;
        default:
            Unreachable();
    }
    // Read access is enough even for writable pages, because writes to a private mapping go to
    // copies of the pages.
    os::unix::file::File file = os::file::Open(name, os::file::Mode::READONLY);
    if (!file.IsValid()) {
        QOLMA_PLOG(ERROR, QOLMAFILE) << "Failed to open qolma file '" << name << "'";
        return nullptr;
    }
    // Closed on every way out, a fatal report that unwinds included.
    struct CloseOnExit {
        os::unix::file::File* file;
        ~CloseOnExit() { file->Close(); }
    } close_on_exit {&file};
    std::unique_ptr<const File> result;
    struct stat info {};
    if (::fstat(file.GetFd(), &info) != 0) {
        // The size is tested before mapping, so an empty file is rejected here and the header can
        // be read from the mapping.
        QOLMA_PLOG(ERROR, QOLMAFILE) << "Failed to get size of qolma file '" << name << "'";
    } else if (info.st_size < static_cast<off_t>(HEADER_SIZE)) {
        QOLMA_LOG(ERROR, QOLMAFILE) << "Invalid qolma file '" << name << "' - has not header";
    } else {
        os::mem::MapPtr map =
            os::mem::MapFile(file, protection, MAP_PRIVATE_FLAG, static_cast<size_t>(info.st_size), 0, nullptr);
        if (map.Get() == nullptr) {
            QOLMA_PLOG(ERROR, QOLMAFILE) << "Failed to map qolma file '" << name << "'";
        } else if (CheckHeader(map, name)) {
            // The mapping moves into the File, which owns it from here on; on a rejected header it
            // is released with the local.
            result.reset(new File(std::string(name), std::move(map)));
        }
    }
    return result;
}

// Tests run from the outside in: room for a header, magic, version, file size, then each table
// against that size. A wrong version is reported as fatal by CheckFileVersion, not as a false
// result.
bool CheckHeader(const os::mem::MapPtr& map, std::string_view filename)
{
    if (map.Get() == nullptr || map.GetSize() < File::HEADER_SIZE) {
        QOLMA_LOG(ERROR, QOLMAFILE) << "Invalid qolma file '" << filename << "'";
        return false;
    }
    const auto* header = reinterpret_cast<const File::Header*>(map.Get());
    if (header->magic != File::MAGIC) {
        QOLMA_LOG(ERROR, QOLMAFILE) << "Invalid magic number '";
        return false;
    }
    CheckFileVersion(header->version, filename);
    uint32_t size = header->file_size;
    // The declared size may be smaller than the mapping, and trailing bytes are tolerated. Every
    // later bound uses the declared size, so it must not exceed what is mapped.
    if (size < File::HEADER_SIZE || size > map.GetSize()) {
        QOLMA_LOG(ERROR, QOLMAFILE) << "Invalid qolma file size " << size;
        return false;
    }
    if (OutsideFile(header->foreign_off, header->foreign_size, size)) {
        QOLMA_LOG(ERROR, QOLMAFILE) << "Invalid qolma file foreign_off " << header->foreign_off << " or foreign_size "
                                    << header->foreign_size;
        return false;
    }
    // The 64-bit factor matters: 0x40000000 classes of 4 bytes would wrap to length 0 in 32 bits
    // and pass.
    if (OutsideFile(header->class_idx_off, uint64_t {4} * header->num_classes, size)) {
        QOLMA_LOG(ERROR, QOLMAFILE) << "Invalid qolma file class_idx_off " << header->class_idx_off
                                    << " or num_classes " << header->num_classes;
        return false;
    }
    if (OutsideFile(header->lnp_idx_off, uint64_t {4} * header->num_lnps, size)) {
        QOLMA_LOG(ERROR, QOLMAFILE) << "Invalid qolma file lnp_idx_off " << header->lnp_idx_off << " or num_lnps "
                                    << header->num_lnps;
        return false;
    }
    if (OutsideFile(header->literalarray_idx_off, uint64_t {4} * header->num_literalarrays, size)) {
        QOLMA_LOG(ERROR, QOLMAFILE) << "Invalid qolma file literalarray_idx_off " << header->literalarray_idx_off
                                    << " or num_literalarrays " << header->num_literalarrays;
        return false;
    }
    if (OutsideFile(header->index_section_off, uint64_t {File::INDEX_HEADER_SIZE} * header->num_indexes, size)) {
        QOLMA_LOG(ERROR, QOLMAFILE) << "Invalid qolma file index_section_off " << header->index_section_off
                                    << " or num_indexes " << header->num_indexes;
        return false;
    }
    return true;
}

// Returns the bytes from id to the declared end of the file. An id inside the header, equal to the
// header size or at or past the end is fatal, so the span holds at least one byte.
Span<const uint8_t> File::GetSpanFromId(EntityId id) const
{
    uint32_t size = GetHeader()->file_size;
    if (id.GetOffset() <= HEADER_SIZE || id.GetOffset() >= size) {
        helpers::FatalOffset();
    }
    return Span<const uint8_t>(GetBase() + id.GetOffset(), size - id.GetOffset());
}

// REQUIRES: index < num_indexes. Copies the entry out because its offset in the file need not be
// aligned for the struct.
File::IndexHeader File::GetIndexHeader(uint32_t index) const
{
    const uint8_t* p = GetBase() + GetHeader()->index_section_off + static_cast<size_t>(INDEX_HEADER_SIZE) * index;
    IndexHeader header {};
    std::memcpy(&header, p, sizeof(header));
    return header;
}

// Finds the region whose range holds id. Ranges are half-open: 200 is not in [100, 200) but is in
// [200, 300). When false is returned, out is untouched.
bool File::FindIndexHeader(EntityId id, IndexHeader* out) const
{
    if (!id.IsValid(*this)) {
        return false;
    }
    uint32_t count = GetHeader()->num_indexes;
    // The first region holding id wins; a hit on the cached region is the
    // answer only when no earlier region holds id as well.
    if (last_region_ < count) {
        IndexHeader header = GetIndexHeader(last_region_);
        if (header.start <= id.GetOffset() && id.GetOffset() < header.end) {
            bool earlier = false;
            for (uint32_t i = 0; i < last_region_ && !earlier; ++i) {
                IndexHeader other = GetIndexHeader(i);
                earlier = other.start <= id.GetOffset() && id.GetOffset() < other.end;
            }
            if (!earlier) {
                *out = header;
                return true;
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        IndexHeader header = GetIndexHeader(i);
        if (header.start <= id.GetOffset() && id.GetOffset() < header.end) {
            *out = header;
            last_region_ = i;
            return true;
        }
    }
    return false;
}

// CheckHeader covers the table of region headers but not the lists they point to, so those are
// checked here on each request. size counts 4-byte entries, not bytes.
U32List File::GetRegionList(const IndexHeader* header, uint32_t size, uint32_t offset) const
{
    if (header == nullptr) {
        QOLMA_LOG(FATAL, QOLMAFILE) << "index_header is null";
    }
    if (OutsideFile(offset, uint64_t {4} * size, GetHeader()->file_size)) {
        QOLMA_LOG(FATAL, QOLMAFILE) << "index_header is invalid";
    }
    return U32List(GetBase() + offset, size);
}

U32List File::GetClassIndex(const IndexHeader* header) const
{
    // A null header is passed on with zeros instead of being dereferenced, so that GetRegionList
    // reports it.
    return GetRegionList(header, header == nullptr ? 0 : header->class_idx_size,
                         header == nullptr ? 0 : header->class_idx_off);
}

U32List File::GetMethodIndex(const IndexHeader* header) const
{
    return GetRegionList(header, header == nullptr ? 0 : header->method_idx_size,
                         header == nullptr ? 0 : header->method_idx_off);
}

U32List File::GetProtoIndex(const IndexHeader* header) const
{
    return GetRegionList(header, header == nullptr ? 0 : header->proto_idx_size,
                         header == nullptr ? 0 : header->proto_idx_off);
}

// Needs no range check of its own: CheckHeader has tested this offset and count, as it has for the
// literal arrays below.
U32List File::GetClasses() const { return U32List(GetBase() + GetHeader()->class_idx_off, GetHeader()->num_classes); }

U32List File::GetLiteralArrays() const
{
    return U32List(GetBase() + GetHeader()->literalarray_idx_off, GetHeader()->num_literalarrays);
}

namespace helpers {

void FatalSpan()
{
    QOLMA_LOG(FATAL, QOLMAFILE) << "Invalid span offset";
    EndOnFatal();
}

void FatalOffset()
{
    QOLMA_LOG(FATAL, QOLMAFILE) << "Invalid file offset";
    EndOnFatal();
}

// Decodes an unsigned number of up to five bytes, seven bits per byte, lowest first. E5 8E 26
// gives 0x65 + (0x0E << 7) + (0x26 << 14) = 624485. The span advances only on success.
uint32_t ReadULeb128Slow(Span<const uint8_t>* sp)
{
    constexpr size_t MAX_BYTES = 5;
    constexpr uint8_t LAST_BYTE_MAX = 0x0F;
    uint32_t result = 0;
    for (size_t i = 0; i < MAX_BYTES; ++i) {
        if (i >= sp->size()) {
            FatalSpan();
        }
        uint8_t byte = (*sp)[i];
        if (i == MAX_BYTES - 1) {
            // Four bytes supply 28 bits, leaving room for 4 more; a larger last byte would
            // overflow 32 bits or ask for a sixth byte.
            if (byte > LAST_BYTE_MAX) {
                FatalSpan();
            }
            result |= static_cast<uint32_t>(byte) << 28U;
            *sp = sp->SubSpan(MAX_BYTES);
            return result;
        }
        result |= static_cast<uint32_t>(byte & 0x7FU) << (7 * i);
        if ((byte & 0x80U) == 0) {
            *sp = sp->SubSpan(i + 1);
            return result;
        }
    }
    FatalSpan();
}

// Signed counterpart of ReadULeb128Slow: the top payload bit of the last byte is the sign.
int32_t ReadLeb128(Span<const uint8_t>* sp)
{
    constexpr size_t MAX_BYTES = 5;
    uint32_t result = 0;
    for (size_t i = 0; i < MAX_BYTES; ++i) {
        if (i >= sp->size()) {
            FatalSpan();
        }
        uint8_t byte = (*sp)[i];
        if (i == MAX_BYTES - 1) {
            // 0x00..0x0F or 0x70..0x7F: bit 7 clear, payload in -16..15.
            if ((byte & 0x80U) != 0 || (byte > 0x0F && byte < 0x70)) {
                FatalSpan();
            }
            result |= static_cast<uint32_t>(byte & 0x0FU) << 28U;
            *sp = sp->SubSpan(MAX_BYTES);
            return static_cast<int32_t>(result);
        }
        result |= static_cast<uint32_t>(byte & 0x7FU) << (7 * i);
        if ((byte & 0x80U) == 0) {
            size_t bits = 7 * (i + 1);
            if ((byte & 0x40U) != 0) {
                // Copies the sign into the bits not read. 7F gives 127, and filling from bit 7 up
                // makes it -1; 80 7F fills from bit 14 and gives -128. bits is at most 28 here, so
                // the shift is valid.
                result |= ~uint32_t {0} << bits;
            }
            *sp = sp->SubSpan(i + 1);
            return static_cast<int32_t>(result);
        }
    }
    FatalSpan();
}

}  // namespace helpers

}  // namespace qolma::qolma_file
