// Named anonymous shared-memory regions.
//
// The free functions work on a bare region descriptor; Ashmem owns one
// descriptor and at most one mapping of it and checks bounds and protection
// before every read or write. Nothing here throws: failures come back as a
// negative descriptor, false or null, with a log line.
#ifndef MIVO_BASE_ASHMEM_H
#define MIVO_BASE_ASHMEM_H

#include <cstddef>
#include <cstdint>

#include "refbase.h"

namespace MIVO {

// Creates a region of `size` bytes named `name` (null: unnamed) and returns
// its descriptor, which the caller owns; negative on failure. Names of 256
// characters or more are refused.
int AshmemCreate(const char* name, size_t size);
// Narrows the region's protection mask; 0 or more on success.
int AshmemSetProt(int fd, int prot);
// The region's size in bytes, or negative.
int AshmemGetSize(int fd);

class Ashmem : public virtual RefBase {
public:
    // Takes ownership of `fd`; `size` is the size bounds checks use.
    Ashmem(int fd, int32_t size);
    // Unmaps and closes.
    ~Ashmem() override;

    // Null for a null name or a size of 0 or less, or when creation fails.
    static sptr<Ashmem> CreateAshmem(const char* name, int32_t size);

    int GetAshmemFd() const { return regionFd_; }

    // Maps the whole region shared with `prot`. A previous mapping is not
    // released (unmap before remapping). False leaves the object unchanged.
    bool MapAshmem(int32_t prot);
    bool MapReadAndWriteAshmem();
    bool MapReadOnlyAshmem();
    void UnmapAshmem();
    // Closes the descriptor (unmap first); harmless when called again.
    void CloseAshmem();

    bool SetProtection(int prot) const;
    int GetProtection() const;
    // The size the region really has, asked afresh on every call.
    int32_t GetAshmemSize() const;

    // Copies `size` bytes to the mapping at `offset`; needs both the region
    // mask and the mapping to allow writing.
    bool WriteToAshmem(const void* data, int32_t size, int32_t offset);
    // Points into the mapping (valid until unmapped) or null.
    const void* ReadFromAshmem(int32_t size, int32_t offset);

private:
    // cmd: 1 read, 2 write.
    bool CheckValid(int32_t size, int32_t offset, int cmd);

    int regionFd_;
    int32_t memorySize_;
    int mappedProt_ = 0;
    void* mappedAddr_ = nullptr;
};

}  // namespace MIVO

#endif
