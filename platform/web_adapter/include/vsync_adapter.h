// Vertical sync of the display.
#ifndef MIVO_PEXA_VSYNC_ADAPTER_H
#define MIVO_PEXA_VSYNC_ADAPTER_H

#include <cstdint>
#include <functional>

namespace MIVO {
namespace Pexa {

enum class VSyncErrorCode : int32_t { SUCCESS = 0, ERROR = -1 };

class VSyncAdapter {
public:
    virtual ~VSyncAdapter() = default;
    // One-shot: the callback runs once, at the next vsync, on the adapter's
    // thread, with the vsync time (CLOCK_MONOTONIC, ns) and data.
    virtual VSyncErrorCode RequestVsync(void* data, std::function<void(int64_t, void*)> callback) = 0;
    VSyncErrorCode RequestNextVSync(void* data, const std::function<void(int64_t, void*)>& callback)
    {
        return RequestVsync(data, callback);
    }
    // The vsync period in ns, or 0 when none is known.
    virtual int64_t QueryVSyncPeriod() = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_VSYNC_ADAPTER_H
