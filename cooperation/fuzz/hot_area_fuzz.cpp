// ProcessData with arbitrary coordinates, deltas and display sizes (int32
// extremes included) against a 64-bit model of the strip and edge tables.
#include <cstddef>
#include <cstdint>

#include "coordination_hot_area.h"
#include "fuzz_input.h"

using namespace MIVO::Kovra;
using namespace MIVO::Kovra::DeviceStatus;

namespace {

// The 64-bit parameters keep height - 200 from overflowing at the int32 minimum. On a 1000 by 800
// display, (50, 300) is left, while (50, 150) is none because it lies in a corner. The order of
// the tests matters on narrow displays: with width 150 and height 800, (60, 400) fits both the
// left and right strips, and left wins.
HotAreaType ModelType(int64_t x, int64_t y, int64_t width, int64_t height)
{
    bool side = y >= 200 && y <= height - 200;
    bool top = x >= 200 && x <= width - 200;
    if (x <= 100 && side) {
        return AREA_LEFT;
    }
    if (x >= width - 100 && side) {
        return AREA_RIGHT;
    }
    if (y <= 100 && top) {
        return AREA_TOP;
    }
    if (y >= height - 100 && top) {
        return AREA_BOTTOM;
    }
    return AREA_NONE;
}

// An edge needs the outermost pixel and a movement outwards. With width 1000, x = 999 and dx = 1
// is an edge, while x = 998 or dx = 0 is not.
bool ModelEdge(HotAreaType type, int64_t x, int64_t y, int64_t dx, int64_t dy, int64_t width, int64_t height)
{
    switch (type) {
        case AREA_LEFT:
            return x < 1 && dx < 0;
        case AREA_RIGHT:
            return x >= width - 1 && dx > 0;
        case AREA_TOP:
            return y < 1 && dy < 0;
        case AREA_BOTTOM:
            return y >= height - 1 && dy > 0;
        default:
            return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const int32_t width = input.Int32();
    const int32_t height = input.Int32();
    CoordinationHotArea hotArea;
    hotArea.SetWidth(width);
    hotArea.SetHeight(height);
    // A listener without a session: the packet is built and dropped.
    MIVO::sptr<CoordinationHotArea::HotAreaInfo> listener = new CoordinationHotArea::HotAreaInfo();
    hotArea.AddHotAreaListener(listener);
    // The four events share one object, so a type or edge flag left over from an earlier event
    // shows up as a mismatch. Once the input runs out, the remaining fields read as 0.
    for (int i = 0; i < 4; ++i) {
        auto event = MIVO::ZOD::PointerEvent::Create();
        MIVO::ZOD::PointerEvent::PointerItem item;
        const int32_t x = input.Int32();
        const int32_t y = input.Int32();
        const int32_t dx = input.Int32();
        const int32_t dy = input.Int32();
        item.SetDisplayX(x);
        item.SetDisplayY(y);
        item.SetRawDx(dx);
        item.SetRawDy(dy);
        event->AddPointerItem(item);
        if (hotArea.ProcessData(event) != 0) {
            __builtin_trap();
        }
        HotAreaType type = ModelType(x, y, width, height);
        if (hotArea.GetType() != type || hotArea.IsEdge() != ModelEdge(type, x, y, dx, dy, width, height)) {
            __builtin_trap();
        }
    }
    return 0;
}
