// Shared memory regions of this platform: ashmem descriptors made by the
// platform, their protection mask narrowed through the device's controls.
#ifndef MIVO_PEXA_PORT_PLATFORM_SHARED_MEMORY_REGION_MIVO_H
#define MIVO_PEXA_PORT_PLATFORM_SHARED_MEMORY_REGION_MIVO_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/memory/shared_memory.h"
#include "base/scoped_fd.h"

namespace base {
namespace subtle {

class PlatformSharedMemoryRegionMivo {
public:
    enum class Mode { kReadOnly = 0, kWritable = 1, kUnsafe = 2 };
    static constexpr size_t kMaxSize = 0x7fffffff;

    struct Mapping {
        void* address = nullptr;
        size_t size = 0;
    };

    PlatformSharedMemoryRegionMivo() = default;
    PlatformSharedMemoryRegionMivo(PlatformSharedMemoryRegionMivo&&) = default;
    PlatformSharedMemoryRegionMivo& operator=(PlatformSharedMemoryRegionMivo&&) = default;

    // Writable or unsafe; read-only is a programming error. Invalid for
    // size 0, a size that aligns to 2^31 or more, or a platform failure.
    static PlatformSharedMemoryRegionMivo Create(Mode mode, size_t size);
    // Owns fd when its protection mask fits the mode; else fd is closed
    // and the region is invalid.
    static PlatformSharedMemoryRegionMivo Take(ScopedFD fd, Mode mode, size_t size, const UnguessableToken& guid);
    // The region's name at the platform: "shared_memory/" and the id.
    static std::string RegionName(const UnguessableToken& guid);

    bool IsValid() const { return fd_.is_valid(); }
    Mode mode() const { return mode_; }
    size_t size() const { return size_; }
    const UnguessableToken& guid() const { return guid_; }
    int fd() const { return fd_.get(); }
    ScopedFD PassPlatformHandle() { return std::move(fd_); }

    // Duplicating a writable region is a programming error.
    PlatformSharedMemoryRegionMivo Duplicate() const;
    // Writable regions only (a programming error otherwise); false leaves
    // the region invalid.
    bool ConvertToReadOnly();
    bool ConvertToUnsafe();

    static std::optional<Mapping> MapAt(int fd, bool write_allowed, off_t offset, size_t size);
    static void Unmap(const Mapping& mapping);

private:
    PlatformSharedMemoryRegionMivo(ScopedFD fd, Mode mode, size_t size, const UnguessableToken& guid)
        : fd_(std::move(fd)), mode_(mode), size_(size), guid_(guid)
    {
    }
    ScopedFD fd_;
    Mode mode_ = Mode::kReadOnly;
    size_t size_ = 0;
    UnguessableToken guid_;
};

}  // namespace subtle
}  // namespace base

#endif  // MIVO_PEXA_PORT_PLATFORM_SHARED_MEMORY_REGION_MIVO_H
