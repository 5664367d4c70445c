// Shared memory regions on sealed memfds. Modes: read-only regions can
// never be mapped writable by anyone (the region is sealed against new
// writes and its descriptor is read-only); writable regions can be turned
// into read-only ones; unsafe regions can be duplicated and shared writable.
#ifndef ENGINE_KIT_BASE_MEMORY_SHARED_MEMORY_H
#define ENGINE_KIT_BASE_MEMORY_SHARED_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/scoped_fd.h"

namespace base {

// A 128-bit random identifier.
struct UnguessableToken {
    uint64_t high = 0, low = 0;
    static UnguessableToken Create();
    bool is_empty() const { return high == 0 && low == 0; }
    bool operator==(const UnguessableToken& o) const { return high == o.high && low == o.low; }
    std::string ToString() const;  // 32 upper-case hex digits
};

class SharedMemoryMapping {
public:
    SharedMemoryMapping() = default;
    SharedMemoryMapping(void* address, size_t size, size_t mapped_size)
        : address_(address), size_(size), mapped_size_(mapped_size) {}
    ~SharedMemoryMapping();
    SharedMemoryMapping(SharedMemoryMapping&& o) noexcept;
    SharedMemoryMapping& operator=(SharedMemoryMapping&& o) noexcept;
    SharedMemoryMapping(const SharedMemoryMapping&) = delete;
    SharedMemoryMapping& operator=(const SharedMemoryMapping&) = delete;

    bool IsValid() const { return address_ != nullptr; }
    void* memory() const { return address_; }
    size_t size() const { return size_; }

private:
    void* address_ = nullptr;
    size_t size_ = 0;
    size_t mapped_size_ = 0;
};

class PlatformSharedMemoryRegion {
public:
    enum class Mode { kReadOnly = 0, kWritable = 1, kUnsafe = 2 };
    static constexpr size_t kMaxSize = 0x7fffffff;

    PlatformSharedMemoryRegion() = default;
    PlatformSharedMemoryRegion(PlatformSharedMemoryRegion&&) = default;
    PlatformSharedMemoryRegion& operator=(PlatformSharedMemoryRegion&&) = default;

    // Writable or unsafe (read-only regions come from converting a writable
    // one). Invalid (logged) for size 0, above kMaxSize, or on failure.
    static PlatformSharedMemoryRegion Create(Mode mode, size_t size);
    // Owns fd when its access and seals fit mode and it is at least size
    // bytes; otherwise fd is closed and the region is invalid (logged).
    static PlatformSharedMemoryRegion Take(ScopedFD fd, Mode mode, size_t size, const UnguessableToken& guid);

    bool IsValid() const { return fd_.is_valid(); }
    Mode mode() const { return mode_; }
    size_t size() const { return size_; }
    const UnguessableToken& guid() const { return guid_; }
    int fd() const { return fd_.get(); }
    ScopedFD PassPlatformHandle() { return std::move(fd_); }

    // Unsafe regions only: the same memory on a new descriptor.
    PlatformSharedMemoryRegion Duplicate() const;
    // Writable regions only: seals the memory against new writes (existing
    // writable mappings keep working) and keeps a read-only descriptor.
    bool ConvertToReadOnly();
    // Writable regions only: marks the region unsafe (shareable writable).
    bool ConvertToUnsafe();
    // Maps [offset, offset + size); writable unless the region is read-only.
    // offset must be page aligned. Invalid mapping (logged) on failure.
    SharedMemoryMapping MapAt(size_t offset, size_t size) const;

private:
    ScopedFD fd_;
    Mode mode_ = Mode::kReadOnly;
    size_t size_ = 0;
    UnguessableToken guid_;
};

}  // namespace base

#endif
