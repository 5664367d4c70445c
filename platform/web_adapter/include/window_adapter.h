// Native windows of producer surfaces.
#ifndef MIVO_PEXA_WINDOW_ADAPTER_H
#define MIVO_PEXA_WINDOW_ADAPTER_H

#include <cstdint>

namespace MIVO {
namespace Pexa {

using NWindow = void*;

enum GSErrorCode : int32_t {
    GSERROR_OK = 0,
    GSERROR_INVALID_ARGUMENTS = 40001000,
    GSERROR_INTERNAL = 50002000,
};

enum class PixelFormatAdapter : int32_t {
    PIXEL_FMT_RGBA_8888 = 12,
    PIXEL_FMT_YCBCR_420_SP = 24,
};

class WindowAdapter {
public:
    enum WindowOperation : int32_t { SET_BUFFER_GEOMETRY = 0 };
    virtual ~WindowAdapter() = default;
    // A native window of the graphics stand-in made from a pointer to the
    // producer surface's strong pointer; null on failure.
    virtual NWindow CreateNativeWindowFromSurface(void* pSurface) = 0;
    virtual void DestroyNativeWindow(NWindow window) = 0;
    // SET_BUFFER_GEOMETRY (width, height as int32): GSERROR_OK on success.
    virtual int32_t NativeWindowHandleOpt(NWindow window, int code, ...) = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_WINDOW_ADAPTER_H
