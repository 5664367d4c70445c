/*
 * Gives read-only access to bytes from one of three places: a shared file mapping, memory owned by
 * a package mapper, or a decompressed buffer. Loading anything releases the previous contents
 * through CloseHandles, then points data_ and length_ at the new bytes. valid_ is set last, so a
 * failed attempt reads as invalid.
 */
#include "base/files/memory_mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/logging.h"

namespace base {

MemoryMappedFile::~MemoryMappedFile() { CloseHandles(); }

void MemoryMappedFile::CloseHandles()
{
    // mapping_ is kept apart from data_ because data_ may point into the mapper or owned_, which
    // munmap must not touch.
    if (mapping_) ::munmap(mapping_, mapping_length_);
    mapping_ = nullptr;
    mapping_length_ = 0;
    mapper_.reset();
    owned_.clear();
    owned_.shrink_to_fit();
    data_ = nullptr;
    length_ = 0;
    valid_ = false;
    from_package_ = false;
}

bool MemoryMappedFile::Initialize(const FilePath& path)
{
    ScopedFD fd(::open(path.value().c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.is_valid()) {
        CloseHandles();
        LOG(ERROR) << "cannot open " << path.value() << ": errno " << errno;
        return false;
    }
    return Initialize(std::move(fd));
}

bool MemoryMappedFile::Initialize(ScopedFD fd)
{
    CloseHandles();
    struct stat st;
    if (!fd.is_valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        LOG(ERROR) << "cannot map: not a regular file";
        return false;
    }
    // mmap rejects a zero length, so an empty file skips the mapping and ends valid with null
    // data.
    if (st.st_size > 0) {
        void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd.get(), 0);
        if (p == MAP_FAILED) {
            LOG(ERROR) << "cannot map file: errno " << errno;
            return false;
        }
        // The mapping stays usable after its descriptor closes, so fd is not kept.
        mapping_ = p;
        mapping_length_ = static_cast<size_t>(st.st_size);
        data_ = static_cast<const uint8_t*>(p);
        length_ = mapping_length_;
    }
    valid_ = true;
    return true;
}

bool MemoryMappedFile::InitializeFromMapper(std::unique_ptr<PackageMapper> mapper)
{
    CloseHandles();
    if (!mapper) {
        LOG(ERROR) << "no package mapper";
        return false;
    }
    from_package_ = true;
    if (mapper->IsCompressed()) {
        if (!mapper->Decompress(&owned_)) {
            LOG(ERROR) << "package resource does not decompress";
            owned_.clear();
            return false;
        }
        // data_ points into owned_, so owned_ must not change while data_ is in use.
        data_ = owned_.data();
        length_ = owned_.size();
    } else {
        data_ = mapper->DataPointer();
        length_ = data_ ? mapper->DataLength() : 0;
        mapper_ = std::move(mapper);
    }
    valid_ = true;
    return true;
}

}  // namespace base
