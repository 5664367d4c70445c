/*
 * Manages shared memory regions backed by ashmem, keeping each region's mode in step with the
 * kernel's protection mask. Create makes a region with a read/write mask, which ConvertToReadOnly
 * or ConvertToUnsafe may then change to another mode; Take adopts an existing descriptor after
 * checking its mask. Ordinary failures give an empty region or false, while calls in the wrong
 * mode stop at a CHECK.
 */
#include "port/base/memory/platform_shared_memory_region_mivo.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ashmem_adapter.h"
#include "base/logging.h"
#include "port/third_party/ashmem/mivo_ashmem.h"

namespace base {
namespace subtle {
namespace {

// Passes when exactly one of "mask allows writing" and "mode is read-only" holds. A mask of
// PROT_READ fits kReadOnly; PROT_READ | PROT_WRITE fits kWritable and kUnsafe, and fails for
// kReadOnly.
bool CheckProtection(int fd, PlatformSharedMemoryRegionMivo::Mode mode)
{
    int mask = ashmem_get_prot_region(fd);
    if (mask < 0) {
        LOG(ERROR) << "ashmem_get_prot_region failed: " << std::strerror(errno);
        return false;
    }
    bool writable_mask = (mask & PROT_WRITE) != 0;
    bool read_only_mode = mode == PlatformSharedMemoryRegionMivo::Mode::kReadOnly;
    if (writable_mask != read_only_mode) return true;
    LOG(ERROR) << "Ashmem region has a wrong protection mask: it is" << (writable_mask ? " not " : " ")
               << "read-only but it should" << (read_only_mode ? " " : " not ") << "be";
    return false;
}

}  // namespace

std::string PlatformSharedMemoryRegionMivo::RegionName(const UnguessableToken& guid)
{
    char name[64];
    // The 14-character prefix and two 16-digit halves make 46 characters, which fit in name with
    // the null.
    std::snprintf(name, sizeof(name), "shared_memory/%016lX%016lX", static_cast<unsigned long>(guid.high),
                  static_cast<unsigned long>(guid.low));
    return name;
}

PlatformSharedMemoryRegionMivo PlatformSharedMemoryRegionMivo::Create(Mode mode, size_t size)
{
    if (size == 0) return {};
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages, relying on the page size being a power of two: with 4096-byte
    // pages, 5000 becomes 8192.
    size_t rounded = (size + page - 1) & ~(page - 1);
    // The first test catches a sum that wrapped around for a huge size; the second keeps the
    // rounded size below 2 GiB.
    if (rounded < size || rounded >= (size_t{1} << 31)) return {};
    CHECK(mode != Mode::kReadOnly) << "a read-only region is made by converting a writable one";
    UnguessableToken guid = UnguessableToken::Create();
    std::string name = RegionName(guid);
    ScopedFD fd(MIVO::Pexa::AshmemAdapter::AshmemCreate(name.c_str(), rounded));
    if (!fd.is_valid()) return {};
    if (ashmem_set_prot_region(fd.get(), PROT_READ | PROT_WRITE) < 0) return {};
    // The region is given the requested size, not the rounded one that ashmem was asked for.
    return PlatformSharedMemoryRegionMivo(std::move(fd), mode, size, guid);
}

PlatformSharedMemoryRegionMivo PlatformSharedMemoryRegionMivo::Take(ScopedFD fd, Mode mode, size_t size,
                                                                    const UnguessableToken& guid)
{
    // fd is owned from the call on, so a rejected descriptor is closed on return.
    if (!fd.is_valid() || size == 0 || size > kMaxSize) return {};
    if (!CheckProtection(fd.get(), mode)) return {};
    return PlatformSharedMemoryRegionMivo(std::move(fd), mode, size, guid);
}

PlatformSharedMemoryRegionMivo PlatformSharedMemoryRegionMivo::Duplicate() const
{
    if (!IsValid()) return {};
    // mode_ belongs to each object, so a copy of a writable region would still say kWritable after
    // the original was converted.
    CHECK(mode_ != Mode::kWritable) << "a writable region cannot be duplicated";
    int copy;
    do {
        copy = ::dup(fd_.get());
    } while (copy < 0 && errno == EINTR);
    if (copy < 0) return {};
    return PlatformSharedMemoryRegionMivo(ScopedFD(copy), mode_, size_, guid_);
}

bool PlatformSharedMemoryRegionMivo::ConvertToReadOnly()
{
    if (!IsValid()) return false;
    CHECK(mode_ == Mode::kWritable) << "only a writable region converts to read-only";
    // Moved out first so that a failure below closes the descriptor and leaves this object without
    // one, rather than still writable. It is put back only once the mask has changed.
    ScopedFD fd = std::move(fd_);
    int mask = ashmem_get_prot_region(fd.get());
    if (mask < 0) {
        LOG(ERROR) << "ashmem_get_prot_region failed: " << std::strerror(errno);
        return false;
    }
    // Removes only the write bit. The mask governs later mmap calls; mappings that already exist
    // keep their access.
    if (ashmem_set_prot_region(fd.get(), mask & ~PROT_WRITE) != 0) return false;
    fd_ = std::move(fd);
    mode_ = Mode::kReadOnly;
    return true;
}

bool PlatformSharedMemoryRegionMivo::ConvertToUnsafe()
{
    if (!IsValid()) return false;
    CHECK(mode_ == Mode::kWritable) << "only a writable region converts to unsafe";
    // The mask needs no change, since CheckProtection expects an unsafe region to be writable too.
    mode_ = Mode::kUnsafe;
    return true;
}

std::optional<PlatformSharedMemoryRegionMivo::Mapping> PlatformSharedMemoryRegionMivo::MapAt(int fd,
                                                                                           bool write_allowed,
                                                                                           off_t offset, size_t size)
{
    CHECK(offset >= 0) << "negative mapping offset";
    // mmap refuses a zero size or an offset that is not page-aligned, and the caller then gets
    // nullopt.
    void* address = ::mmap(nullptr, size, PROT_READ | (write_allowed ? PROT_WRITE : 0), MAP_SHARED, fd, offset);
    if (address == MAP_FAILED) return std::nullopt;
    return Mapping{address, size};
}

// Expects the address and size as MapAt returned them; the memory must not be touched afterwards.
void PlatformSharedMemoryRegionMivo::Unmap(const Mapping& mapping) { ::munmap(mapping.address, mapping.size); }

}  // namespace subtle
}  // namespace base
