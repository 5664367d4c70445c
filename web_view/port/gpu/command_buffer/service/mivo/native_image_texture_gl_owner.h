// The texture owner over a platform native image: the coded size and
// visible rectangle of the image, worked out from its transform matrix.
#ifndef PEXA_PORT_GPU_COMMAND_BUFFER_SERVICE_MIVO_NATIVE_IMAGE_TEXTURE_GL_OWNER_H
#define PEXA_PORT_GPU_COMMAND_BUFFER_SERVICE_MIVO_NATIVE_IMAGE_TEXTURE_GL_OWNER_H

#include <cstdint>
#include <memory>
#include <mutex>

#include <EGL/egl.h>

#include "gpu/command_buffer/service/texture_owner.h"
#include "port/ui/gl/native_image_texture_mivo.h"
#include "ui/gfx/geometry/rect.h"

namespace gpu {

// Largest coded side accepted from a matrix.
constexpr int32_t kMaxCodedSide = 16536;
// GL_TEXTURE_EXTERNAL_OES.
constexpr uint32_t kNativeImageTextureTarget = 36197;

// Undoes the producer's crop in a texture matrix (16 floats, column order)
// for an image shown at rotated_visible_size. False when the matrix does
// not scale (or holds a value that is not finite).
bool DecomposeTransformMatrix(const float matrix[16], const gfx::Size& rotated_visible_size, gfx::Size* coded_size,
                              gfx::Rect* visible_rect);

// The decomposition when its visible rectangle lies within its coded size
// and that within kMaxCodedSide; otherwise the rotated size for both, with
// an ERROR line.
void CodedSizeAndVisibleRectFromMatrix(const float matrix[16], const gfx::Size& rotated_visible_size,
                                       gfx::Size* coded_size, gfx::Rect* visible_rect);

// The texture owner over one external (GL_TEXTURE_EXTERNAL_OES) texture and
// the platform native image bound to it. Made, used and destroyed on the
// GPU main thread with its context current; only the frame-available
// callback runs on the producer's thread.
class NativeImageTextureGLOwner : public TextureOwner {
public:
    // Makes the texture in the current context and binds a native image to
    // it. Null without a current context; an owner without a native image
    // (the platform gave none) when the adapter is missing.
    static std::shared_ptr<NativeImageTextureGLOwner> Create(std::shared_ptr<base::TaskRunner> task_runner);
    ~NativeImageTextureGLOwner() override;

    bool has_native_image() const { return holder_ != nullptr; }
    // TextureOwner:
    void* CreateOutputWindow() override;
    void UpdateTexImage() override;
    void ReleaseBackBuffers() override;
    void SetFrameAvailableCallback(base::RepeatingClosure callback) override;
    // The native image's surface id; false (and *surface_id untouched)
    // without a native image.
    bool GetNativeImageSurfaceId(uint64_t* surface_id);
    // From the latched image's transform matrix, with the fallback above;
    // false (empty results) without a native image.
    bool GetCodedSizeAndVisibleRect(const gfx::Size& rotated_visible_size, gfx::Size* coded_size,
                                    gfx::Rect* visible_rect) override;
    // The latched image's texture transform (16 floats, column order);
    // false without a native image.
    bool GetTransformMatrix(float matrix[16]);
    // Drops the native image early (context loss, release of resources).
    void ReleaseResources();

private:
    struct Listener;
    NativeImageTextureGLOwner(std::shared_ptr<base::TaskRunner> task_runner, uint32_t texture_id);
    std::shared_ptr<gl::NativeImageForTexture> holder_;
    std::unique_ptr<Listener> listener_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface surface_ = EGL_NO_SURFACE;
};

}  // namespace gpu

#endif
