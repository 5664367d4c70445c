/*
 * Decides what changes when the display compositor gets its own GPU thread. IsDrDcEnabled reads
 * the switch, and callers pass the result as drdc to the other functions, which derive the
 * shared-image flags, convert bitmaps and start the thread. The flags and the thread also honour
 * disable_drdc, while the bitmap conversion looks at drdc alone.
 */
#include "port/components/viz/service/display_embedder/compositor_gpu_thread_mivo.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "base/logging.h"
#include "include/cef_command_line.h"
#include "service_adapters.h"

namespace viz_mivo {

bool IsDrDcEnabled()
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    return command_line && command_line->HasSwitch("mivo-enable-drdc");
}

SharedImageManagerFlags SharedImageManagerFlagsFor(bool drdc, bool disable_drdc, bool raw_draw,
                                                   bool real_buffers_for_page_flip_test)
{
    SharedImageManagerFlags flags;
    flags.display_context_on_another_thread = drdc && !disable_drdc;
    // A display context on another thread means the manager is reached from more than one thread,
    // so it needs its lock.
    flags.thread_safe = flags.display_context_on_another_thread || raw_draw || real_buffers_for_page_flip_test;
    return flags;
}

std::shared_ptr<const Bitmap> ResourceBitmapSource(std::shared_ptr<const Bitmap> bitmap, bool drdc)
{
    if (!bitmap || bitmap->width < 0 || bitmap->height < 0) return nullptr;
    size_t bytes_per_pixel = bitmap->color_type == 4 ? 4 : bitmap->color_type == 1 ? 1 : 0;
    if (bytes_per_pixel == 0) return nullptr;
    // The width is widened to size_t first, so the product is not computed in int. A 2 x 2 bitmap
    // needs 16 bytes as RGBA and 4 as alpha-8.
    if (bitmap->pixels.size() != static_cast<size_t>(bitmap->width) * bitmap->height * bytes_per_pixel) return nullptr;
    if (!drdc || bitmap->color_type == 4) return bitmap;
    // The display compositor's thread samples RGBA only; an alpha-only
    // resource would need a context shared with the main thread's formats.
    auto copy = std::make_shared<Bitmap>();
    copy->color_type = 4;
    copy->alpha_type = bitmap->alpha_type;
    copy->width = bitmap->width;
    copy->height = bitmap->height;
    copy->pixels.assign(bitmap->pixels.size() * 4, 0);
    // Colour bytes stay 0 and the alpha goes to the fourth byte: the alpha of pixel 1 lands at
    // byte 7.
    for (size_t i = 0; i < bitmap->pixels.size(); ++i) copy->pixels[i * 4 + 3] = bitmap->pixels[i];
    copy->immutable = true;
    return copy;
}

std::unique_ptr<base::Thread> CreateCompositorGpuThread(bool drdc, bool disable_drdc)
{
    if (!drdc || disable_drdc) return nullptr;
    auto thread = std::make_unique<base::Thread>("CompositorGpuThread");
    if (!thread->Start()) {
        LOG(ERROR) << "CompositorGpuThread failed to start";
        return nullptr;
    }
    // Posted rather than called here, because gettid has to run on the new thread to return that
    // thread's id.
    thread->task_runner()->PostTask([]() {  // "Initialize"
        MIVO::Pexa::LoadwardenClientAdapter::ReportKeyThread(
            MIVO::Pexa::LoadwardenStatusAdapter::THREAD_CREATED, static_cast<int32_t>(getpid()),
            static_cast<int32_t>(syscall(SYS_gettid)), MIVO::Pexa::LoadwardenRoleAdapter::IMPORTANT_DISPLAY);
    });
    return thread;
}

}  // namespace viz_mivo
