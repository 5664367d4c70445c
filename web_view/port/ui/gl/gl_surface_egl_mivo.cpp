/*
 * Turns a widget id into a GL surface on the native window registered under that id, and sets that
 * window's buffer geometry on a resize. The factory looks the id up in the window tracker, which
 * stores untyped pointers: with the enhance switch the entry is read as an EnhanceSurfaceInfo,
 * without it as the window itself, so what was registered has to match the switch.
 */
#include "port/ui/gl/gl_surface_egl_mivo.h"

#include <chrono>
#include <thread>

#include "base/logging.h"
#include "include/cef_command_line.h"
#include "mivo_adapter_helper.h"
#include "pexa_native_window_tracker.h"

namespace gl {

NativeViewGLSurfaceEGLMivo::NativeViewGLSurfaceEGLMivo(GLDisplayEGL* display, void* window)
    : NativeViewGLSurfaceEGL(display, reinterpret_cast<EGLNativeWindowType>(window), nullptr), native_window_(window)
{
}

bool NativeViewGLSurfaceEGLMivo::Resize(const gfx::Size& size, float, int, bool)
{
    MIVO::Pexa::WindowAdapter* adapter = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetWindowAdapterInstance();
    // A missing adapter counts as GSERROR_INTERNAL, so it takes the same logged failure path as a
    // refused call.
    int32_t status = adapter ? adapter->NativeWindowHandleOpt(native_window_, MIVO::Pexa::WindowAdapter::SET_BUFFER_GEOMETRY,
                                                              static_cast<int32_t>(size.width),
                                                              static_cast<int32_t>(size.height))
                             : MIVO::Pexa::GSERROR_INTERNAL;
    if (status != MIVO::Pexa::GSERROR_OK) {
        LOG(ERROR) << "fail to set NativeWindowHandleOpt, ret=" << status;
        return false;
    }
    return true;
}

std::shared_ptr<GLSurface> CreateNativeViewGLSurfaceEGLMivo(GLDisplayEGL* display, gfx::AcceleratedWidget widget)
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    if (command_line && command_line->HasSwitch("mivo-enhance-surface")) {
        LOG(INFO) << "CreateNativeViewGLSurfaceEGLMivo:: enhance surface";
        auto* info = static_cast<EnhanceSurfaceInfo*>(
            PexaNativeWindowTracker::Instance().GetNativeWindow(static_cast<unsigned int>(widget)));
        if (!info) return nullptr;
        LOG(INFO) << "clear surface from PEXA";
        // EGL allows one window surface per native window, so the host's has to go before a new
        // one is made on info->window. Both calls use the host's display, to which these handles
        // belong, and not the display argument.
        g_egl.eglDestroySurface(info->display, info->surface);
        g_egl.eglDestroyContext(info->display, info->context);
        return std::make_shared<NativeViewGLSurfaceEGLMivo>(display, info->window);
    }
    LOG(INFO) << "CreateNativeViewGLSurfaceEGLMivo:: normal surface";
    MIVO::Pexa::SystemPropertiesAdapter* properties =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetSystemPropertiesInstance();
    // The wait blocks the calling thread and comes before the window is looked up.
    if (properties && properties->QueryDeviceModel() == "emulator") {
        LOG(INFO) << "emulator CreateNativeViewGLSurfaceEGLMivo delay 20ms";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void* window = PexaNativeWindowTracker::Instance().GetNativeWindow(static_cast<unsigned int>(widget));
    return std::make_shared<NativeViewGLSurfaceEGLMivo>(display, window);
}

}  // namespace gl
