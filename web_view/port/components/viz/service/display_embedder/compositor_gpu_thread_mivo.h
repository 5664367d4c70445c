// DrDC (the display compositor on a GPU thread of its own) on this
// platform: on exactly when the process's command line has
// "mivo-enable-drdc", and what the kit sets up differently when it is.
#ifndef MIVO_PORT_COMPOSITOR_GPU_THREAD_MIVO_H
#define MIVO_PORT_COMPOSITOR_GPU_THREAD_MIVO_H

#include <cstdint>
#include <memory>
#include <vector>

#include "base/task.h"

namespace viz_mivo {

// The kit's DrDC query: the switch on the engine's global command line
// (none: off).
bool IsDrDcEnabled();

// The GPU service's own shared-image manager flags.
struct SharedImageManagerFlags {
    bool thread_safe = false;                      // the manager guards itself with a lock
    bool display_context_on_another_thread = false;
};
// drdc: the switch; disable_drdc: the GPU driver workaround of that name;
// raw_draw, real_buffers_for_page_flip_test: the kit features.
SharedImageManagerFlags SharedImageManagerFlagsFor(bool drdc, bool disable_drdc, bool raw_draw,
                                                   bool real_buffers_for_page_flip_test);

// A 2D bitmap as the compositor hands it to a resource bitmap: Skia colour
// type 4 (RGBA 8888, 4 bytes a pixel) or 1 (alpha 8, 1 byte a pixel),
// rows packed.
struct Bitmap {
    int32_t color_type = 4;
    int32_t alpha_type = 1;  // kept as given
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    bool immutable = false;
};
// The bitmap a resource bitmap is made from: with DrDC on, an alpha-8
// bitmap is drawn (black, its alpha as coverage) into a new RGBA 8888
// bitmap of the same size and alpha type, marked immutable; otherwise the
// bitmap itself. Null for another colour type or pixels that do not
// match the size.
std::shared_ptr<const Bitmap> ResourceBitmapSource(std::shared_ptr<const Bitmap> bitmap, bool drdc);

// The compositor GPU thread: made and started only with DrDC on and the
// workaround off (otherwise null: the display compositor uses the GPU main
// thread). Its first task ("Initialize") reports it to the resource
// scheduler as a key thread (status 0, this process, its thread id, role 2).
std::unique_ptr<base::Thread> CreateCompositorGpuThread(bool drdc, bool disable_drdc);

}  // namespace viz_mivo

#endif  // MIVO_PORT_COMPOSITOR_GPU_THREAD_MIVO_H
