// RawData::read bounds: the view is given exactly when it lies inside the
// data, computed here in 64 bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ipc_binding/ashmem.h"

using namespace MIVO::ipc_binding;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12) {
        return 0;
    }
    uint32_t length;
    uint32_t start;
    uint32_t len;
    memcpy(&length, data, 4);
    memcpy(&start, data + 4, 4);
    memcpy(&len, data + 8, 4);
    // A view claims any length; it is only ever read within its bounds.
    const uint8_t* base = data + 12;
    size_t real = size - 12;
    if (length > real) {
        length = static_cast<uint32_t>(real);
    }
    parcel::RawData raw(real == 0 ? nullptr : base, length);
    auto view = raw.read(start, len);
    bool inside = real != 0 && len >= 1 && static_cast<uint64_t>(start) + len <= length;
    if (view.is_ok() != inside) {
        abort();
    }
    if (view.is_ok()) {
        if (view.value().data() != base + start || view.value().size() != len) {
            abort();
        }
        volatile uint8_t sink = view.value()[len - 1];
        (void)sink;
    } else if (view.error() != IpcStatusCode::Failed) {
        abort();
    }
    return 0;
}
