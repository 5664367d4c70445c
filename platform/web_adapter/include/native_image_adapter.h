// A native image: frames its producer draws, sampled by the consumer as an
// external (GL_TEXTURE_EXTERNAL_OES) texture.
#ifndef MIVO_PEXA_NATIVE_IMAGE_ADAPTER_H
#define MIVO_PEXA_NATIVE_IMAGE_ADAPTER_H

#include <cstdint>

namespace MIVO {
namespace Pexa {

using OnFrameAvailableCb = void (*)(void* context);

class FrameAvailableListener {
public:
    virtual ~FrameAvailableListener() = default;
    virtual void* GetContext() = 0;
    virtual OnFrameAvailableCb GetOnFrameAvailableCb() = 0;
};

// What AquireNativeWindowFromNativeImage hands out: the producer side.
// BeginFrame makes the producer's own GL context current on the calling
// thread, drawing into the frame's 2D texture; EndFrame fences the drawing,
// publishes the frame, restores the caller's context and tells the
// frame-available listener.
class NativeImageProducer {
public:
    virtual ~NativeImageProducer() = default;
    virtual bool BeginFrame(int32_t width, int32_t height) = 0;
    // The part of the frame being drawn that holds the picture (between
    // BeginFrame and EndFrame; the whole frame when never set). The
    // consumer's transform matrix then maps onto it.
    virtual void SetCrop(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual bool EndFrame() = 0;
};

// Owned by the caller. Attach with the consumer's EGL context current.
class NativeImageAdapter {
public:
    virtual ~NativeImageAdapter() = default;
    // Binds the image to the consumer texture of the current context.
    virtual void CreateNativeImage(uint32_t textureId, uint32_t textureTarget) = 0;
    // The producer (a NativeImageProducer*), null before CreateNativeImage.
    virtual void* AquireNativeWindowFromNativeImage() = 0;
    virtual int32_t AttachContext(uint32_t textureId) = 0;
    virtual int32_t DetachContext() = 0;
    // Latches the newest frame into the consumer texture (waiting on its
    // fence). 0 on success; -1 without a new frame or context.
    virtual int32_t UpdateSurfaceImage() = 0;
    // Monotonic ns at which the latched frame was published.
    virtual int64_t GetTimestamp() = 0;
    // 0 and the column-major texture transform of the latched frame.
    virtual int32_t GetTransformMatrix(float matrix[16]) = 0;
    virtual int32_t GetSurfaceId(uint64_t* surfaceId) = 0;
    virtual int32_t SetOnFrameAvailListener(FrameAvailableListener* listener) = 0;
    virtual int32_t UnsetOnFrameAvailListener() = 0;
    virtual void DestroyNativeImage() = 0;
    void AttachToTexture(uint32_t textureId, uint32_t textureTarget) { CreateNativeImage(textureId, textureTarget); }
    void ReleaseImage() { DestroyNativeImage(); }
};

constexpr uint32_t TEXTURE_EXTERNAL_OES = 0x8D65;

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_NATIVE_IMAGE_ADAPTER_H
