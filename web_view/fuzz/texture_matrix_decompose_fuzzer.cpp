// Sixteen floats and a rotated size: the coded size always ends within the
// bound, or is the rotated size itself, and holds the visible rectangle.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/logging.h"
#include "port/gpu/command_buffer/service/mivo/native_image_texture_gl_owner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        logging::SetMinLogLevel(logging::LOGGING_FATAL);
        return true;
    }();
    (void)quiet;
    float m[16] = {};
    int32_t side[2] = {};
    if (size < sizeof(m) + sizeof(side)) return 0;
    std::memcpy(m, data, sizeof(m));
    std::memcpy(side, data + sizeof(m), sizeof(side));
    gfx::Size rotated(side[0], side[1]);
    gfx::Size coded;
    gfx::Rect visible;
    gpu::CodedSizeAndVisibleRectFromMatrix(m, rotated, &coded, &visible);
    bool within = coded.width() <= gpu::kMaxCodedSide && coded.height() <= gpu::kMaxCodedSide &&
                  gfx::Rect(coded).Contains(visible);
    bool fallback = coded == rotated && visible == gfx::Rect(rotated);
    if (!within && !fallback) std::abort();
    return 0;
}
