// Displays and their changes (settings file: FORMAT.md).
#ifndef MIVO_PEXA_DISPLAY_MANAGER_ADAPTER_H
#define MIVO_PEXA_DISPLAY_MANAGER_ADAPTER_H

#include <cstdint>
#include <memory>

namespace MIVO {
namespace Pexa {

using DisplayId = uint64_t;
constexpr DisplayId INVALID_DISPLAY_ID = static_cast<DisplayId>(-1);
using ListenerId = uint32_t;

enum class RotationType : uint32_t { ROTATION_0 = 0, ROTATION_90 = 1, ROTATION_180 = 2, ROTATION_270 = 3 };
enum class OrientationType : uint32_t { UNSPECIFIED = 0, VERTICAL = 1, HORIZONTAL = 2, REVERSE_VERTICAL = 3,
                                        REVERSE_HORIZONTAL = 4 };

class DisplayAdapter {
public:
    virtual ~DisplayAdapter() = default;
    virtual DisplayId GetId() = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual float GetVirtualPixelRatio() = 0;
    virtual RotationType GetRotation() = 0;
    virtual OrientationType GetOrientation() = 0;
};

class DisplayListenerAdapter {
public:
    virtual ~DisplayListenerAdapter() = default;
    // On the display thread.
    virtual void OnCreate(DisplayId id) = 0;
    virtual void OnDestroy(DisplayId id) = 0;
    virtual void OnChange(DisplayId id) = 0;
};

// Owned by the caller.
class DisplayManagerAdapter {
public:
    virtual ~DisplayManagerAdapter() = default;
    virtual DisplayId GetDefaultDisplayId() = 0;
    // A snapshot of the default display; null when there is none.
    virtual std::shared_ptr<DisplayAdapter> GetDefaultDisplay() = 0;
    // True when registered; false for a null or already registered listener.
    virtual bool RegisterDisplayListener(std::shared_ptr<DisplayListenerAdapter> listener) = 0;
    // True when the listener was registered through this adapter. No
    // callback runs once it returns (unless called from inside one). The
    // adapter's destructor unregisters what is left.
    virtual bool UnregisterDisplayListener(std::shared_ptr<DisplayListenerAdapter> listener) = 0;
    // True when the default display is in its natural orientation.
    virtual bool IsDefaultPortrait() = 0;
    bool QueryDefaultDisplayFlag() { return IsDefaultPortrait(); }
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_DISPLAY_MANAGER_ADAPTER_H
