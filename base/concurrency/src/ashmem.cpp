/*
 * Creates named shared memory regions through the ashmem device and wraps one region in a
 * reference-counted object that maps, checks, reads and writes it. CreateAshmem opens and sizes
 * the region and hands the descriptor to the object, whose destructor unmaps and closes it. A map
 * call has to succeed before WriteToAshmem or ReadFromAshmem can work, since both go through
 * CheckValid. That check needs a live mapping, a range inside the region, and the access right in
 * both the region's and the mapping's protection.
 */
#include "ashmem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "ashmem_device.h"
#include "bounds_checked.h"
#include "utils_log.h"

namespace MIVO {
namespace {

constexpr size_t ASHMEM_NAME_LEN = 256;

// Held while the name is copied and the device opened, and released before the size is set.
std::mutex g_ashmemLock;

// The kernel drivers restart nothing on EINTR; we do.
template <typename Call>
int Retry(Call call)
{
    int ret;
    do {
        ret = call();
    } while (ret == -1 && errno == EINTR);
    return ret;
}

}  // namespace

int AshmemCreate(const char* name, size_t size)
{
    // The region is named when it is opened, so the name is copied first;
    // the copy is bounded exactly as the device's name buffer is.
    char nameBuf[ASHMEM_NAME_LEN] = {0};
    std::unique_lock<std::mutex> lock(g_ashmemLock);
    if (name != nullptr) {
        // The buffer takes 255 characters and the terminator, so a longer name makes the copy fail
        // and the call return -1 before anything is opened.
        errno_t ret = strcpy_s(nameBuf, sizeof(nameBuf), name);
        if (ret != EOK) {
            lock.unlock();
            UTILS_LOGE("%{public}s: Failed to exec strcpy_s, name= %{public}s, ret= %{public}d", "AshmemCreate", name,
                       ret);
            return -1;
        }
    }
    int fd = Retry([&] { return AshmemDeviceOpen(name != nullptr ? nameBuf : nullptr); });
    if (fd < 0) {
        UTILS_LOGE("%{public}s: fd is invalid, fd = %{public}d", "AshmemOpenLocked", fd);
        lock.unlock();
        UTILS_LOGE("%{public}s: Failed to exec AshmemOpen fd = %{public}d", "AshmemCreate", fd);
        return fd;
    }
    lock.unlock();

    // The size has to be set before the region can be mapped. On failure the descriptor is closed
    // here, so the caller gets a negative value and has nothing to release.
    int ret = Retry([&] { return AshmemDeviceSetSize(fd, size); });
    if (ret < 0) {
        UTILS_LOGE("%{public}s: Failed to set size, size= %{public}zu", "AshmemCreate", size);
        close(fd);
        return ret;
    }
    return fd;
}

int AshmemSetProt(int fd, int prot)
{
    return Retry([&] { return AshmemDeviceSetProt(fd, static_cast<unsigned int>(prot)); });
}

int AshmemGetSize(int fd)
{
    return Retry([&] { return AshmemDeviceGetSize(fd); });
}

// Takes over the descriptor, which the destructor closes. The size is kept because munmap and the
// range checks need it.
Ashmem::Ashmem(int fd, int32_t size) : regionFd_(fd), memorySize_(size) {}

Ashmem::~Ashmem()
{
    // Unmapping comes first: CloseAshmem zeroes the size that munmap needs and forgets the
    // address.
    UnmapAshmem();
    CloseAshmem();
}

sptr<Ashmem> Ashmem::CreateAshmem(const char* name, int32_t size)
{
    // Stricter than AshmemCreate, which accepts a null name. A negative size must not get through,
    // as the cast to size_t would turn it into a huge one.
    if (name == nullptr || size <= 0) {
        UTILS_LOGE("%{public}s: Parameter is invalid, size= %{public}d", "CreateAshmem", size);
        return nullptr;
    }
    int fd = AshmemCreate(name, static_cast<size_t>(size));
    if (fd < 0) {
        UTILS_LOGE("%{public}s: Failed to exec AshmemCreate, fd= %{public}d", "CreateAshmem", fd);
        return nullptr;
    }
    return new Ashmem(fd, size);
}

bool Ashmem::MapAshmem(int32_t prot)
{
    // MAP_SHARED makes writes visible to every other mapping of the region. The members change
    // only on success, and the protection is kept for CheckValid.
    void* addr = mmap(nullptr, static_cast<size_t>(memorySize_), prot, MAP_SHARED, regionFd_, 0);
    if (addr == MAP_FAILED) {
        UTILS_LOGE("Failed to exec mmap");
        return false;
    }
    mappedAddr_ = addr;
    mappedProt_ = prot;
    return true;
}

bool Ashmem::MapReadAndWriteAshmem()
{
    return MapAshmem(PROT_READ | PROT_WRITE);
}

bool Ashmem::MapReadOnlyAshmem()
{
    return MapAshmem(PROT_READ);
}

// The descriptor and the size stay, so the region can be mapped again. Without a mapping only the
// recorded protection is reset.
void Ashmem::UnmapAshmem()
{
    if (mappedAddr_ != nullptr) {
        munmap(mappedAddr_, static_cast<size_t>(memorySize_));
        mappedAddr_ = nullptr;
    }
    mappedProt_ = 0;
}

void Ashmem::CloseAshmem()
{
    if (regionFd_ > 0) {
        close(regionFd_);
        regionFd_ = -1;
    }
    memorySize_ = 0;
    mappedProt_ = 0;
    mappedAddr_ = nullptr;
}

// Changes the region's protection, not mappedProt_ of an existing mapping, which is why CheckValid
// tests the two separately.
bool Ashmem::SetProtection(int prot) const
{
    return AshmemSetProt(regionFd_, prot) >= 0;
}

int Ashmem::GetProtection() const
{
    return Retry([&] { return AshmemDeviceGetProt(regionFd_); });
}

// Asks the device each time instead of returning memorySize_.
int32_t Ashmem::GetAshmemSize() const
{
    return AshmemGetSize(regionFd_);
}

bool Ashmem::CheckValid(int32_t size, int32_t offset, int cmd)
{
    if (mappedAddr_ == nullptr) {
        return false;
    }
    // The sum is formed in 64 bits. With memorySize_ 2000000000, a size and an offset of
    // 1500000000 each pass alone, but their sum, 3000000000, would overflow int32_t. A small case:
    // size 50 at offset 60 of a 100-byte region gives 110 and is refused.
    if (size < 0 || offset > memorySize_ || offset < 0 || size > memorySize_ ||
        static_cast<int64_t>(offset) + size > memorySize_) {
        UTILS_LOGE("%{public}s: , invalid parameter, size = %{public}d, memorySize_ = %{public}d, offset = %{public}d",
                   "CheckValid", size, memorySize_, offset);
        return false;
    }
    // Read afresh on each call, because the region's protection can change after it was mapped.
    int regionProt = GetProtection();
    if (regionProt < 0 || (regionProt & cmd) == 0) {
        return false;
    }
    return (mappedProt_ & cmd) != 0;
}

bool Ashmem::WriteToAshmem(const void* data, int32_t size, int32_t offset)
{
    if (data == nullptr) {
        return false;
    }
    if (!CheckValid(size, offset, PROT_WRITE)) {
        UTILS_LOGE("%{public}s: invalid input or not map", "WriteToAshmem");
        return false;
    }
    // CheckValid has ensured that offset is at most memorySize_, so the room left is not negative
    // before the cast.
    errno_t ret = memcpy_s(static_cast<char*>(mappedAddr_) + offset, static_cast<size_t>(memorySize_ - offset), data,
                           static_cast<size_t>(size));
    if (ret != EOK) {
        UTILS_LOGE("%{public}s: Failed to memcpy, ret = %{public}d", "WriteToAshmem", ret);
        return false;
    }
    return true;
}

const void* Ashmem::ReadFromAshmem(int32_t size, int32_t offset)
{
    if (CheckValid(size, offset, PROT_READ)) {
        // Returns a pointer into the mapping, not a copy: it is invalid after UnmapAshmem, and the
        // bytes can change when the region is written elsewhere.
        return static_cast<const char*>(mappedAddr_) + offset;
    }
    UTILS_LOGE("%{public}s: invalid input or not map", "ReadFromAshmem");
    return nullptr;
}

}  // namespace MIVO
