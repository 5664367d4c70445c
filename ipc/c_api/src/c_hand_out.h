// Handing a variable-length result out through a caller's allocator: the
// allocator is asked for the element count, then the elements are copied
// into the buffer it returns. The buffer belongs to the caller from the
// moment the allocator returns, also when the copy then fails.
#ifndef MIVO_IPC_C_HAND_OUT_H
#define MIVO_IPC_C_HAND_OUT_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "bounds_checked.h"
#include "c_log.h"

namespace MIVO {
namespace capi {

// How a failed hand-out logs: under label, "where line: name: text".
// where is the function the line names first, usually name itself.
struct HandOutLog {
    const VuviewDFX::VuLogLabel& label;
    const char* where;
    const char* name;
    const char* allocFailed;
    const char* copyFailed;
};

// Buffer is the allocator's element type, T the type of the data: the two
// have the same size (uint16_t for char16_t, char for char).
template <typename Buffer, typename T>
bool HandOut(const HandOutLog& log, void* value, bool (*allocator)(void*, Buffer**, int32_t), const T* data,
             size_t count)
{
    static_assert(sizeof(Buffer) == sizeof(T) && std::is_trivially_copyable_v<T>, "elements are copied as bytes");
    Buffer* buffer = nullptr;
    if (!allocator(value, &buffer, static_cast<int32_t>(count))) {
        CAPI_LOGE_AS(log.label, log.where, "%{public}s: %{public}s", log.name, log.allocFailed);
        return false;
    }
    if (count > 0 && memcpy_s(buffer, count * sizeof(T), data, count * sizeof(T)) != EOK) {
        CAPI_LOGE_AS(log.label, log.where, "%{public}s: %{public}s", log.name, log.copyFailed);
        return false;
    }
    return true;
}

}  // namespace capi
}  // namespace MIVO

#endif
