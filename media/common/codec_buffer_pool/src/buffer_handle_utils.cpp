/*
 * Creates, frees, duplicates and serialises BufferHandle objects, each a single malloc block with
 * a variable tail, reserve, that holds reserveFds descriptors followed by reserveInts integers.
 * AllocateBufferHandle builds the block, and both CloneBufferHandle and ReadBufferHandle start
 * from it. A handle owns its descriptors: FreeBufferHandle closes them, and the error paths use it
 * to undo a half-filled handle. WriteBufferHandle and ReadBufferHandle must keep the same item
 * order, because the parcel is read back in sequence.
 */
#include "buffer_handle_utils.h"

#include <unistd.h>

#include <cstdlib>

#include "bounds_checked.h"
#include "message_parcel.h"
#include "vulog/log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = {3, 0xD001400, "graphicutils"};
using MIVO::VuviewDFX::VuLog;

// One count is widened to size_t first, so the sum and the product are not done in 32 bits. With 3
// descriptors and 2 integers the tail adds 4 * 5 = 20 bytes to the struct.
size_t HandleBytes(uint32_t reserveFds, uint32_t reserveInts)
{
    return sizeof(BufferHandle) + sizeof(int32_t) * (static_cast<size_t>(reserveFds) + reserveInts);
}
}  // namespace

extern "C" {

BufferHandle* AllocateBufferHandle(uint32_t reserveFds, uint32_t reserveInts)
{
    // Each count is checked on its own before a size is computed. This also bounds the counts that
    // ReadBufferHandle takes from a parcel, so a huge number there cannot ask for a huge block.
    if (reserveFds > BUFFER_HANDLE_MAX_RESERVE || reserveInts > BUFFER_HANDLE_MAX_RESERVE) {
        VuLog::Error(LABEL, "AllocateBufferHandle reserveFds or reserveInts too lager");
        return nullptr;
    }
    size_t bytes = HandleBytes(reserveFds, reserveInts);
    auto* handle = static_cast<BufferHandle*>(std::malloc(bytes));
    if (handle == nullptr) {
        VuLog::Error(LABEL, "InitBufferHandle malloc %zu failed", bytes);
        return nullptr;
    }
    (void)memset_s(handle, bytes, 0, bytes);
    // Zero is a valid descriptor number, so the zero fill is not enough for descriptor slots.
    // Without the -1, freeing a fresh handle would close descriptor 0. The integer slots behind
    // them stay 0.
    handle->fd = -1;
    for (uint32_t i = 0; i < reserveFds; ++i) {
        handle->reserve[i] = -1;
    }
    handle->reserveFds = reserveFds;
    handle->reserveInts = reserveInts;
    return handle;
}

// Closes fd and the first reserveFds entries, skipping negative ones, then releases the block. The
// integers behind them are plain values and are left alone. The block must come from malloc, as it
// does in AllocateBufferHandle.
void FreeBufferHandle(BufferHandle* handle)
{
    if (handle == nullptr) {
        VuLog::Warn(LABEL, "FreeBufferHandle with nullptr handle");
        return;
    }
    if (handle->fd >= 0) {
        close(handle->fd);
        handle->fd = -1;
    }
    for (uint32_t i = 0; i < handle->reserveFds; ++i) {
        if (handle->reserve[i] >= 0) {
            close(handle->reserve[i]);
            handle->reserve[i] = -1;
        }
    }
    std::free(handle);
}

// Returns a handle the caller must free, or null. Descriptors are duplicated with dup, so they get
// new numbers but refer to the same open files, and either handle can be freed first.
// mappedAddress is not copied and stays null from the allocation.
BufferHandle* CloneBufferHandle(const BufferHandle* handle)
{
    if (handle == nullptr) {
        VuLog::Warn(LABEL, "%{public}s handle is nullptr", "CloneBufferHandle");
        return nullptr;
    }
    BufferHandle* newHandle = AllocateBufferHandle(handle->reserveFds, handle->reserveInts);
    if (newHandle == nullptr) {
        VuLog::Warn(LABEL, "%{public}s AllocateBufferHandle failed, newHandle is nullptr", "CloneBufferHandle");
        return nullptr;
    }
    if (handle->fd != -1) {
        newHandle->fd = dup(handle->fd);
        if (newHandle->fd == -1) {
            VuLog::Error(LABEL, "CloneBufferHandle dup failed");
            FreeBufferHandle(newHandle);
            return nullptr;
        }
    }
    newHandle->width = handle->width;
    newHandle->stride = handle->stride;
    newHandle->height = handle->height;
    newHandle->size = handle->size;
    newHandle->format = handle->format;
    newHandle->usage = handle->usage;
    newHandle->physicalAddress = handle->physicalAddress;
    // Unlike fd, an entry of -1 is not skipped: dup fails on it and the whole clone is refused.
    for (uint32_t i = 0; i < newHandle->reserveFds; ++i) {
        newHandle->reserve[i] = dup(handle->reserve[i]);
        if (newHandle->reserve[i] == -1) {
            VuLog::Error(LABEL, "CloneBufferHandle dup reserveFds failed");
            // Entries not yet duplicated are still -1, so this closes just what the clone has
            // opened and leaves the source untouched.
            FreeBufferHandle(newHandle);
            return nullptr;
        }
    }
    if (newHandle->reserveInts != 0) {
        size_t bytes = sizeof(int32_t) * newHandle->reserveInts;
        // The integers start at index reserveFds: with 3 descriptors and 2 integers they are
        // reserve[3] and reserve[4]. Both handles have equal counts, so one size fits source and
        // destination.
        if (memcpy_s(&newHandle->reserve[newHandle->reserveFds], bytes, &handle->reserve[handle->reserveFds], bytes) !=
            EOK) {
            VuLog::Error(LABEL, "CloneBufferHandle memcpy_s failed");
            FreeBufferHandle(newHandle);
            return nullptr;
        }
    } else {
        VuLog::Debug(LABEL, "There is no reserved integer value in old handle, no need to copy");
    }
    return newHandle;
}

}  // extern "C"

namespace MIVO {

// Stops at the first item the parcel refuses. Items written before that stay in the parcel, so
// after false its content is incomplete.
bool WriteBufferHandle(MessageParcel& parcel, const BufferHandle& handle)
{
    const char* self = "WriteBufferHandle";
    // The counts go first because the reader needs them to size its block before it can store
    // anything else.
    if (!parcel.WriteUint32(handle.reserveFds) || !parcel.WriteUint32(handle.reserveInts) ||
        !parcel.WriteInt32(handle.width) || !parcel.WriteInt32(handle.stride) || !parcel.WriteInt32(handle.height) ||
        !parcel.WriteInt32(handle.size) || !parcel.WriteInt32(handle.format) ||
        !parcel.WriteInt64(static_cast<int64_t>(handle.usage)) || !parcel.WriteUint64(handle.physicalAddress)) {
        VuLog::Error(LABEL, "%{public}s a lot failed", self);
        return false;
    }
    // The flag tells the reader whether a descriptor follows, since -1 cannot be sent as one.
    // Reserved descriptors have no such flag, so each of them must be valid.
    bool validFd = handle.fd >= 0;
    if (!parcel.WriteBool(validFd)) {
        VuLog::Error(LABEL, "%{public}s parcel.WriteBool failed", self);
        return false;
    }
    if (validFd && !parcel.WriteFileDescriptor(handle.fd)) {
        VuLog::Error(LABEL, "%{public}s parcel.WriteFileDescriptor fd failed", self);
        return false;
    }
    for (uint32_t i = 0; i < handle.reserveFds; ++i) {
        if (!parcel.WriteFileDescriptor(handle.reserve[i])) {
            VuLog::Error(LABEL, "%{public}s parcel.WriteFileDescriptor reserveFds failed", self);
            return false;
        }
    }
    for (uint32_t i = 0; i < handle.reserveInts; ++i) {
        if (!parcel.WriteInt32(handle.reserve[handle.reserveFds + i])) {
            VuLog::Error(LABEL, "%{public}s parcel.WriteInt32 reserve failed", self);
            return false;
        }
    }
    return true;
}

// Returns a handle the caller must free, which then owns the descriptors read, or null if an item
// is missing or a count is too large.
BufferHandle* ReadBufferHandle(MessageParcel& parcel)
{
    const char* self = "ReadBufferHandle";
    uint32_t reserveFds = 0;
    uint32_t reserveInts = 0;
    if (!parcel.ReadUint32(reserveFds) || !parcel.ReadUint32(reserveInts)) {
        VuLog::Error(LABEL, "%{public}s parcel.ReadUint32 reserveFds failed", self);
        return nullptr;
    }
    BufferHandle* handle = AllocateBufferHandle(reserveFds, reserveInts);
    if (handle == nullptr) {
        VuLog::Error(LABEL, "%{public}s AllocateBufferHandle failed", self);
        return nullptr;
    }
    // The writer sends usage as a signed 64-bit value. Reading it as unsigned gives the same bits,
    // so a set top bit survives.
    uint64_t usage = 0;
    if (!parcel.ReadInt32(handle->width) || !parcel.ReadInt32(handle->stride) || !parcel.ReadInt32(handle->height) ||
        !parcel.ReadInt32(handle->size) || !parcel.ReadInt32(handle->format) || !parcel.ReadUint64(usage) ||
        !parcel.ReadUint64(handle->physicalAddress)) {
        VuLog::Error(LABEL, "%{public}s a lot failed", self);
        FreeBufferHandle(handle);
        return nullptr;
    }
    handle->usage = usage;
    bool validFd = false;
    if (!parcel.ReadBool(validFd)) {
        VuLog::Error(LABEL, "%{public}s ReadBool validFd failed", self);
        FreeBufferHandle(handle);
        return nullptr;
    }
    if (validFd) {
        handle->fd = parcel.ReadFileDescriptor();
        if (handle->fd == -1) {
            VuLog::Error(LABEL, "%{public}s ReadFileDescriptor fd failed", self);
            FreeBufferHandle(handle);
            return nullptr;
        }
    }
    for (uint32_t i = 0; i < reserveFds; ++i) {
        handle->reserve[i] = parcel.ReadFileDescriptor();
        if (handle->reserve[i] == -1) {
            VuLog::Error(LABEL, "%{public}s ReadFileDescriptor reserve failed", self);
            // Slots not reached yet hold -1 from the allocation, so only descriptors already read
            // are closed.
            FreeBufferHandle(handle);
            return nullptr;
        }
    }
    for (uint32_t i = 0; i < reserveInts; ++i) {
        if (!parcel.ReadInt32(handle->reserve[reserveFds + i])) {
            VuLog::Error(LABEL, "%{public}s ReadInt32 reserve failed", self);
            FreeBufferHandle(handle);
            return nullptr;
        }
    }
    return handle;
}

}  // namespace MIVO
