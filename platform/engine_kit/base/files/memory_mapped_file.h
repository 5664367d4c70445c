// A read-only file in memory: mapped from a file or descriptor, or taken
// from a platform's package mapper (used in place, or decompressed into a
// buffer the mapped file owns).
#ifndef ENGINE_KIT_BASE_FILES_MEMORY_MAPPED_FILE_H
#define ENGINE_KIT_BASE_FILES_MEMORY_MAPPED_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/files/file_path.h"
#include "base/scoped_fd.h"

namespace base {

// A resource inside an application package, as a platform maps it.
class PackageMapper {
public:
    virtual ~PackageMapper() = default;
    virtual bool IsCompressed() = 0;
    virtual const uint8_t* DataPointer() = 0;
    virtual size_t DataLength() = 0;
    // Fills out with the whole resource; false on failure.
    virtual bool Decompress(std::vector<uint8_t>* out) = 0;
};

class MemoryMappedFile {
public:
    MemoryMappedFile() = default;
    ~MemoryMappedFile();
    MemoryMappedFile(const MemoryMappedFile&) = delete;
    MemoryMappedFile& operator=(const MemoryMappedFile&) = delete;

    // Each Initialize drops what the file held before. False (logged) when
    // the file cannot be opened or mapped; an empty file is valid with no
    // data.
    bool Initialize(const FilePath& path);
    bool Initialize(ScopedFD fd);
    // Package mode: an uncompressed resource is used in place and its
    // mapper kept; a compressed one is decompressed into an owned buffer
    // and its mapper released. A null mapper or a failed decompression
    // leaves the file invalid.
    bool InitializeFromMapper(std::unique_ptr<PackageMapper> mapper);

    bool IsValid() const { return valid_; }
    const uint8_t* data() const { return data_; }
    size_t length() const { return length_; }
    bool mapped_from_package() const { return from_package_; }

private:
    void CloseHandles();
    const uint8_t* data_ = nullptr;
    size_t length_ = 0;
    bool valid_ = false;
    void* mapping_ = nullptr;
    size_t mapping_length_ = 0;
    bool from_package_ = false;
    std::unique_ptr<PackageMapper> mapper_;
    std::vector<uint8_t> owned_;
};

}  // namespace base

#endif
