/*
 * Creates, checks, shares and maps memory held in memfds, with seals backing the access modes. A
 * region starts in Create, or in Take when a descriptor arrives from elsewhere and must prove that
 * it fits its claimed mode. A writable region can change once, to read-only or to unsafe, and only
 * an unsafe one can be duplicated. MapAt returns a mapping that unmaps itself and stays usable
 * after the region's descriptor is closed.
 */
#include "base/memory/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/logging.h"

#ifndef F_SEAL_FUTURE_WRITE
// Fallback for system headers that do not define this seal; the value has to match the kernel's.
#define F_SEAL_FUTURE_WRITE 0x0010
#endif

namespace base {

UnguessableToken UnguessableToken::Create()
{
    UnguessableToken t;
    // A failed or short read leaves t empty and is tried again. An all-zero draw is repeated too,
    // because is_empty treats it as no token.
    while (t.is_empty()) {
        uint64_t words[2];
        if (::getrandom(words, sizeof(words), 0) != static_cast<ssize_t>(sizeof(words))) continue;
        t.high = words[0];
        t.low = words[1];
    }
    return t;
}

std::string UnguessableToken::ToString() const
{
    // Two zero-padded halves of 16 digits plus the terminator: high 0x1 and low 0xFF give
    // 000000000000000100000000000000FF.
    char buf[33];
    std::snprintf(buf, sizeof(buf), "%016lX%016lX", static_cast<unsigned long>(high), static_cast<unsigned long>(low));
    return buf;
}

SharedMemoryMapping::~SharedMemoryMapping()
{
    if (address_) ::munmap(address_, mapped_size_);
}

// Leaves o with a null address, so its destructor unmaps nothing.
SharedMemoryMapping::SharedMemoryMapping(SharedMemoryMapping&& o) noexcept
    : address_(std::exchange(o.address_, nullptr)), size_(o.size_), mapped_size_(o.mapped_size_)
{
}

SharedMemoryMapping& SharedMemoryMapping::operator=(SharedMemoryMapping&& o) noexcept
{
    // Without this test, self-assignment would unmap the memory and then keep its stale address.
    if (this != &o) {
        if (address_) ::munmap(address_, mapped_size_);
        address_ = std::exchange(o.address_, nullptr);
        size_ = o.size_;
        mapped_size_ = o.mapped_size_;
    }
    return *this;
}

PlatformSharedMemoryRegion PlatformSharedMemoryRegion::Create(Mode mode, size_t size)
{
    PlatformSharedMemoryRegion region;
    if (mode == Mode::kReadOnly) {
        LOG(ERROR) << "a read-only region is made by converting a writable one";
        return region;
    }
    if (size == 0 || size > kMaxSize) {
        LOG(ERROR) << "shared memory size " << size << " refused";
        return region;
    }
    UnguessableToken guid = UnguessableToken::Create();
    std::string name = "shared_memory/" + guid.ToString();
    ScopedFD fd(::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    // A new memfd has length 0, so it must get its size before F_SEAL_GROW forbids any further
    // growth.
    if (!fd.is_valid() || ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0 ||
        ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0) {
        LOG(ERROR) << "cannot create shared memory of " << size << " bytes: errno " << errno;
        return region;
    }
    region.fd_ = std::move(fd);
    region.mode_ = mode;
    region.size_ = size;
    region.guid_ = guid;
    return region;
}

PlatformSharedMemoryRegion PlatformSharedMemoryRegion::Take(ScopedFD fd, Mode mode, size_t size,
                                                           const UnguessableToken& guid)
{
    PlatformSharedMemoryRegion region;
    if (!fd.is_valid() || size == 0 || size > kMaxSize) return region;
    // F_GET_SEALS fails on a file that does not support sealing, such as an ordinary file on disk,
    // which refuses it here.
    int access = ::fcntl(fd.get(), F_GETFL);
    int seals = ::fcntl(fd.get(), F_GET_SEALS);
    struct stat st;
    if (access < 0 || seals < 0 || ::fstat(fd.get(), &st) != 0) {
        LOG(ERROR) << "shared memory descriptor refused: not a sealable memory file";
        return region;
    }
    bool read_only_fd = (access & O_ACCMODE) == O_RDONLY;
    bool write_sealed = (seals & (F_SEAL_WRITE | F_SEAL_FUTURE_WRITE)) != 0;
    // Read-only needs both a read-only descriptor and a write seal, since an unsealed file could
    // be reopened for writing. The other modes need neither: a read-write descriptor without a
    // write seal fits both kWritable and kUnsafe. A mixed pair, such as read-write with a write
    // seal, fits no mode.
    bool fits = mode == Mode::kReadOnly ? read_only_fd && write_sealed : !read_only_fd && !write_sealed;
    if (!fits) {
        LOG(ERROR) << "Shared memory region has a wrong protection: it is" << (read_only_fd ? " " : " not ")
                   << "read-only but it should" << (mode == Mode::kReadOnly ? " " : " not ") << "be";
        return region;
    }
    // The file may be larger than size, but it must be unable to shrink: touching mapped pages
    // beyond a truncated end raises SIGBUS.
    if (static_cast<uint64_t>(st.st_size) < size || !(seals & F_SEAL_SHRINK)) {
        LOG(ERROR) << "shared memory descriptor refused: smaller than " << size << " bytes or shrinkable";
        return region;
    }
    region.fd_ = std::move(fd);
    region.mode_ = mode;
    region.size_ = size;
    region.guid_ = guid;
    return region;
}

PlatformSharedMemoryRegion PlatformSharedMemoryRegion::Duplicate() const
{
    PlatformSharedMemoryRegion copy;
    // A copy of a writable region would still call itself writable after the original had been
    // sealed.
    if (!IsValid() || mode_ != Mode::kUnsafe) {
        LOG(ERROR) << "only unsafe regions can be duplicated";
        return copy;
    }
    copy.fd_.reset(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!copy.fd_.is_valid()) return PlatformSharedMemoryRegion();
    copy.mode_ = mode_;
    copy.size_ = size_;
    copy.guid_ = guid_;
    return copy;
}

bool PlatformSharedMemoryRegion::ConvertToReadOnly()
{
    if (!IsValid() || mode_ != Mode::kWritable) {
        LOG(ERROR) << "only writable regions convert to read-only";
        return false;
    }
    // The seal stops new writes through any descriptor, so reopening the
    // read-only descriptor for writing gains nothing.
    if (::fcntl(fd_.get(), F_ADD_SEALS, F_SEAL_FUTURE_WRITE) != 0) {
        LOG(ERROR) << "cannot seal shared memory: errno " << errno;
        return false;
    }
    // Opening through /proc creates a new open file description with its own access mode; a dup
    // would share the read-write one.
    std::string path = "/proc/self/fd/" + std::to_string(fd_.get());
    ScopedFD read_only(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!read_only.is_valid()) {
        LOG(ERROR) << "cannot reopen shared memory read-only: errno " << errno;
        return false;
    }
    fd_ = std::move(read_only);
    mode_ = Mode::kReadOnly;
    return true;
}

bool PlatformSharedMemoryRegion::ConvertToUnsafe()
{
    if (!IsValid() || mode_ != Mode::kWritable) return false;
    // Neither the descriptor nor the seals change, but the new mode rules out a later
    // ConvertToReadOnly.
    mode_ = Mode::kUnsafe;
    return true;
}

SharedMemoryMapping PlatformSharedMemoryRegion::MapAt(size_t offset, size_t size) const
{
    long page = ::sysconf(_SC_PAGESIZE);
    // offset is checked against size_ first, so the subtraction cannot wrap. With size_ 8192 and
    // offset 4096, a size of 4096 passes and 4097 is refused.
    if (!IsValid() || size == 0 || offset % static_cast<size_t>(page) != 0 || offset > size_ ||
        size > size_ - offset) {
        LOG(ERROR) << "shared memory mapping of " << size << " bytes at " << offset << " refused";
        return SharedMemoryMapping();
    }
    // A shared mapping with PROT_WRITE would fail on the read-only descriptor.
    int prot = mode_ == Mode::kReadOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    void* address = ::mmap(nullptr, size, prot, MAP_SHARED, fd_.get(), static_cast<off_t>(offset));
    if (address == MAP_FAILED) {
        LOG(ERROR) << "cannot map shared memory: errno " << errno;
        return SharedMemoryMapping();
    }
    return SharedMemoryMapping(address, size, size);
}

}  // namespace base
