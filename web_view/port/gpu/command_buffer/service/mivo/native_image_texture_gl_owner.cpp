/*
 * Turns a native image's texture matrix back into a buffer size and a crop, and owns the external
 * texture the image is latched into. Create records the EGL state current at that moment, and
 * UpdateTexImage and the destructor compare against it later. Calls to the image go through
 * holder_, which may be null from the start or after ReleaseResources, so the methods test it
 * first. New frames reach the client through a listener run on the producer's thread.
 */
#include "port/gpu/command_buffer/service/mivo/native_image_texture_gl_owner.h"

#include <cmath>
#include <limits>

#include "base/logging.h"

namespace gpu {

namespace {

// Nearest integer, halves away from zero, held within int32.
int32_t RoundToInt(double value)
{
    // Clamped before the cast, since converting an out-of-range double to int32_t is undefined.
    // NaN would pass both comparisons, so the caller must keep it out; DecomposeTransformMatrix
    // does so with its isfinite test.
    double rounded = std::round(value);
    if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(rounded);
}

}  // namespace

bool DecomposeTransformMatrix(const float m[16], const gfx::Size& rotated, gfx::Size* coded, gfx::Rect* visible)
{
    if (rotated.width() < 4 || rotated.height() < 4) {
        *coded = rotated;
        *visible = gfx::Rect(rotated);
        return true;
    }
    *visible = gfx::Rect();
    for (int i : {0, 1, 4, 5, 12, 13}) {
        if (!std::isfinite(m[i])) {
            return false;
        }
    }
    double sx, sy;
    gfx::Size visible_size;
    if (m[0] != 0) {
        sx = m[0];
        sy = m[5];
        visible_size = rotated;
        if (m[1] != 0 || m[4] != 0 || m[5] == 0) {
            LOG(ERROR) << "Invalid matrix: " << m[0] << ", " << m[1] << ", " << m[4] << ", " << m[5];
        }
    } else {
        // A quarter turn: the picture's sides are swapped in the buffer.
        sx = m[4];
        sy = m[1];
        visible_size = gfx::Size(rotated.height(), rotated.width());
        if (m[1] == 0 || m[4] == 0 || m[5] != 0) {
            LOG(ERROR) << "Invalid matrix: " << m[0] << ", " << m[1] << ", " << m[4] << ", " << m[5];
        }
    }
    // Both scales are divisors below. On this return *visible is empty and *coded is still what
    // the caller passed.
    if (sx == 0 || sy == 0) {
        return false;
    }
    double tx = m[12];
    double ty = m[13];
    *coded = visible_size;
    visible->set_size(visible_size);
    // The producer insets its crop by up to a texel against filtering;
    // take the first inset that places the rectangle inside the buffer.
    for (double shrink : {1.0, 0.5, 0.0}) {
        // For width 100, sx 0.5 and tx 0 the passes give width 196 with x -1, then 198 with x -1
        // (-0.5 rounds away from zero), then 200 with x 0. A scale of 1 or more keeps the visible
        // side and offset 0 on that axis.
        int32_t coded_width = coded->width();
        int32_t coded_height = coded->height();
        if (std::fabs(sx) < 1) {
            coded_width = std::max(0, RoundToInt((visible_size.width() - 2 * shrink) / std::fabs(sx)));
            visible->set_x(RoundToInt((tx + std::min(sx, 0.0)) * coded_width - shrink));
        }
        if (std::fabs(sy) < 1) {
            coded_height = std::max(0, RoundToInt((visible_size.height() - 2 * shrink) / std::fabs(sy)));
            // A flipped axis has a negative scale and ty at its far edge, so adding sy gives the
            // near one: with sy -0.5, ty 0.75 and height 100, the first pass has 196 rows and y =
            // 0.25 * 196 - 1 = 48.
            visible->set_y(RoundToInt((ty + std::min(sy, 0.0)) * coded_height - shrink));
        }
        *coded = gfx::Size(coded_width, coded_height);
        if (visible->x() >= 0 && visible->y() >= 0) {
            break;
        }
    }
    return true;
}

void CodedSizeAndVisibleRectFromMatrix(const float m[16], const gfx::Size& rotated, gfx::Size* coded,
                                       gfx::Rect* visible)
{
    bool decomposed = DecomposeTransformMatrix(m, rotated, coded, visible);
    // If all three passes leave a negative offset, the last result still comes back as true, so
    // the containment test here is what refuses it.
    if (decomposed && gfx::Rect(*coded).Contains(*visible) &&
        gfx::Rect(0, 0, kMaxCodedSide, kMaxCodedSide).Contains(gfx::Rect(*coded))) {
        return;
    }
    LOG(ERROR) << "Wrong matrix decomposition: coded: " << *coded << "visible: " << *visible << "matrix: " << m[0]
               << ", " << m[1] << ", " << m[4] << ", " << m[5] << ", " << m[12] << ", " << m[13];
    *coded = rotated;
    *visible = gfx::Rect(rotated);
}

}  // namespace gpu

#include "ui/gl/gl_bindings.h"

namespace gpu {

namespace {

constexpr GLenum kTextureExternalOes = 36197;
constexpr GLenum kTextureBindingExternalOes = 36199;

}  // namespace

// The adapter calls the listener on the producer's thread; the closure is
// replaced on the GPU main thread, hence the lock.
struct NativeImageTextureGLOwner::Listener : MIVO::Pexa::FrameAvailableListener {
    void* GetContext() override { return this; }
    MIVO::Pexa::OnFrameAvailableCb GetOnFrameAvailableCb() override
    {
        return [](void* context) {
            Listener* listener = static_cast<Listener*>(context);
            base::RepeatingClosure closure;
            {
                // Copied under the lock and run outside it, so a closure may call
                // SetFrameAvailableCallback without deadlocking on this non-recursive mutex.
                std::lock_guard<std::mutex> lock(listener->mutex);
                closure = listener->closure;
            }
            if (closure) closure();
        };
    }
    std::mutex mutex;
    base::RepeatingClosure closure;
};

NativeImageTextureGLOwner::NativeImageTextureGLOwner(std::shared_ptr<base::TaskRunner> task_runner, uint32_t texture_id)
    : TextureOwner(true, std::move(task_runner), texture_id)
{
}

std::shared_ptr<NativeImageTextureGLOwner> NativeImageTextureGLOwner::Create(
    std::shared_ptr<base::TaskRunner> task_runner)
{
    if (!gl::g_egl.eglGetCurrentContext || gl::g_egl.eglGetCurrentContext() == EGL_NO_CONTEXT ||
        !gl::g_gl.glGenTextures) {
        LOG(ERROR) << "NativeImageTextureGLOwner needs a current context";
        return nullptr;
    }
    GLuint texture = 0;
    gl::g_gl.glGenTextures(1, &texture);
    std::shared_ptr<NativeImageTextureGLOwner> owner(new NativeImageTextureGLOwner(std::move(task_runner), texture));
    owner->display_ = gl::g_egl.eglGetCurrentDisplay();
    owner->context_ = gl::g_egl.eglGetCurrentContext();
    owner->surface_ = gl::g_egl.eglGetCurrentSurface(EGL_DRAW);
    owner->holder_ = gl::CreateNativeImageForTexture(texture);
    return owner;
}

NativeImageTextureGLOwner::~NativeImageTextureGLOwner()
{
    ReleaseResources();
    GLuint texture = texture_id();
    // A texture name has meaning only in its own context or share group; elsewhere the same number
    // could delete an unrelated texture.
    if (context_ != EGL_NO_CONTEXT && gl::g_egl.eglGetCurrentContext() == context_) {
        gl::g_gl.glDeleteTextures(1, &texture);
    }
}

void NativeImageTextureGLOwner::ReleaseResources()
{
    // Unset first, since the adapter may outlive this reference to the holder. listener_ itself
    // stays until the owner goes.
    if (holder_ && listener_) holder_->adapter()->UnsetOnFrameAvailListener();
    holder_.reset();
}

void* NativeImageTextureGLOwner::CreateOutputWindow()
{
    return holder_ ? holder_->adapter()->AquireNativeWindowFromNativeImage() : nullptr;
}

void NativeImageTextureGLOwner::UpdateTexImage()
{
    if (!holder_) return;
    if (gl::g_egl.eglGetCurrentContext() != context_) {
        // The context Create saw is made current and left so afterwards; a failed switch skips the
        // update.
        bool made = gl::g_egl.eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
        if (gl::g_egl.eglGetCurrentContext() != context_) {
            LOG(ERROR) << "Failed to make context current in CodecImage. Subsequent UpdateTexImage may fail.";
        }
        if (!made) return;
    }
    // The caller's external binding is saved and put back, so latching a frame does not disturb
    // it.
    GLint bound = 0;
    gl::g_gl.glGetIntegerv(kTextureBindingExternalOes, &bound);
    holder_->adapter()->UpdateSurfaceImage();
    gl::g_gl.glBindTexture(kTextureExternalOes, static_cast<GLuint>(bound));
}

void NativeImageTextureGLOwner::ReleaseBackBuffers()
{
    if (holder_) holder_->adapter()->ReleaseImage();
}

void NativeImageTextureGLOwner::SetFrameAvailableCallback(base::RepeatingClosure callback)
{
    if (!holder_) return;
    // The first closure is stored before the listener is registered, when no other thread can see
    // it, and so needs no lock. Later calls swap the closure and leave the registration alone.
    if (!listener_) {
        listener_ = std::make_unique<Listener>();
        listener_->closure = std::move(callback);
        holder_->adapter()->SetOnFrameAvailListener(listener_.get());
        return;
    }
    std::lock_guard<std::mutex> lock(listener_->mutex);
    listener_->closure = std::move(callback);
}

bool NativeImageTextureGLOwner::GetNativeImageSurfaceId(uint64_t* surface_id)
{
    return holder_ && holder_->adapter()->GetSurfaceId(surface_id) == 0;
}

bool NativeImageTextureGLOwner::GetCodedSizeAndVisibleRect(const gfx::Size& rotated_visible_size,
                                                           gfx::Size* coded_size, gfx::Rect* visible_rect)
{
    if (!holder_) {
        *coded_size = gfx::Size();
        *visible_rect = gfx::Rect();
        return false;
    }
    float matrix[16] = {};
    // The result is not checked: a matrix left all zero has no scale, so the decomposition fails
    // and the rotated size stands for both outputs.
    holder_->adapter()->GetTransformMatrix(matrix);
    CodedSizeAndVisibleRectFromMatrix(matrix, rotated_visible_size, coded_size, visible_rect);
    return true;
}

bool NativeImageTextureGLOwner::GetTransformMatrix(float matrix[16])
{
    if (!holder_) return false;
    return holder_->adapter()->GetTransformMatrix(matrix) == 0;
}

}  // namespace gpu
