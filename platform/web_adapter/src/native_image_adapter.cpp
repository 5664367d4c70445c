/*
 * Passes frames from a producer to a consumer's external texture through an EGLImage.
 * CreateNativeImage, called with the consumer's context current, makes a second context for the
 * producer; BeginFrame switches to it, the producer draws, and EndFrame publishes the frame with a
 * fence, restores the caller's context and tells the listener. UpdateSurfaceImage then waits for
 * the fence, binds the image to the consumer's texture and latches the frame's timestamp and crop
 * for the getters. There is one frame slot, so a new frame replaces one not yet taken. One mutex
 * guards the state, and a second guards the listener record used by delayed announcements.
 */
#include "native_image_adapter.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "factories.h"
#include "hooks.h"
#include "log_adapter.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char* TAG = "WebAdapter";

// Extension entry points, looked up at run time. A pointer stays null when the lookup finds
// nothing.
struct EglFunctions {
    PFNEGLCREATEIMAGEKHRPROC createImage = nullptr;
    PFNEGLDESTROYIMAGEKHRPROC destroyImage = nullptr;
    PFNEGLCREATESYNCKHRPROC createSync = nullptr;
    PFNEGLCLIENTWAITSYNCKHRPROC clientWaitSync = nullptr;
    PFNEGLDESTROYSYNCKHRPROC destroySync = nullptr;
    PFNGLEGLIMAGETARGETTEXTURE2DOESPROC imageTargetTexture = nullptr;
    // CreateNativeImage refuses to make a producer context unless this holds, so the methods that
    // need a producer call the pointers without checking them again.
    bool Complete() const
    {
        return createImage && destroyImage && createSync && clientWaitSync && destroySync && imageTargetTexture;
    }
};

const EglFunctions& Egl()
{
    // Looked up once, on the first call, and shared by all adapters; static initialisation keeps
    // two threads from filling it at the same time.
    static const EglFunctions functions = [] {
        EglFunctions f;
        f.createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
        f.destroyImage = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
        f.createSync = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
        f.clientWaitSync = reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
        f.destroySync = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
        f.imageTargetTexture =
            reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(eglGetProcAddress("glEGLImageTargetTexture2DOES"));
        return f;
    }();
    return functions;
}

int64_t NowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast comes before the multiplication so that it is done in 64 bits. For example, 5 s and
    // 20 ns give 5000000020. The monotonic clock does not jump when the wall time is set.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Starts at 1 and counts up atomically, so adapters made on different threads get different ids.
std::atomic<uint64_t> g_nextSurfaceId {1};

// The consumer attaches in its context; the producer has a context of its
// own on the same display, and its frame texture travels as an EGLImage.
class NativeImageAdapterImpl : public NativeImageAdapter, public NativeImageProducer {
public:
    NativeImageAdapterImpl() : surfaceId_(g_nextSurfaceId.fetch_add(1)) {}
    ~NativeImageAdapterImpl() override
    {
        // The listener goes first, so that a delayed announcement still sleeping finds no callback
        // when it wakes; then the GL and EGL objects are released.
        UnsetOnFrameAvailListener();
        DestroyNativeImage();
    }

    // Must be called with the consumer's context current, as the display and config are taken from
    // it. A failure is reported only through the state: producer_ stays as it was, and while it is
    // EGL_NO_CONTEXT the window is null and BeginFrame fails.
    void CreateNativeImage(uint32_t textureId, uint32_t textureTarget) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (textureTarget != TEXTURE_EXTERNAL_OES || !Egl().Complete()) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "native image: unsupported target or EGL");
            return;
        }
        EGLDisplay display = eglGetCurrentDisplay();
        EGLContext consumer = eglGetCurrentContext();
        if (display == EGL_NO_DISPLAY || consumer == EGL_NO_CONTEXT) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "native image: no current context");
            return;
        }
        EGLint configId = 0;
        EGLint count = 0;
        EGLConfig config = nullptr;
        // The producer's context uses the very config of the consumer's, found by its id. An id
        // matches one config at most, hence the check for a count of exactly 1.
        eglQueryContext(display, consumer, EGL_CONFIG_ID, &configId);
        const EGLint byId[] = {EGL_CONFIG_ID, configId, EGL_NONE};
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        if (!eglChooseConfig(display, byId, &config, 1, &count) || count != 1) {
            return;
        }
        // No share context is given, so the consumer cannot use the producer's texture names; that
        // is why frames travel as an EGLImage.
        EGLContext producer = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
        if (producer == EGL_NO_CONTEXT) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "native image: producer context refused");
            return;
        }
        // Stored only after each step has succeeded, so an early return leaves no half-set state.
        display_ = display;
        producer_ = producer;
        consumerTexture_ = textureId;
    }

    void* AquireNativeWindowFromNativeImage() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The cast to the producer base comes before the conversion to void*, since with two base
        // classes that base may lie at another address than the object. Whoever takes the pointer
        // must cast it back to NativeImageProducer*.
        return producer_ == EGL_NO_CONTEXT ? nullptr : static_cast<NativeImageProducer*>(this);
    }

    int32_t AttachContext(uint32_t textureId) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (producer_ == EGL_NO_CONTEXT || eglGetCurrentContext() == EGL_NO_CONTEXT) {
            return -1;
        }
        // Only the name is recorded; the image is bound to this texture at the next successful
        // UpdateSurfaceImage.
        consumerTexture_ = textureId;
        return 0;
    }

    int32_t DetachContext() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Texture 0 makes UpdateSurfaceImage return -1 until AttachContext names another. A
        // pending frame stays pending meanwhile.
        consumerTexture_ = 0;
        return 0;
    }

    // Takes the pending frame into the consumer's texture; the consumer's context must be current.
    // Each published frame can be taken once: a second call without a new EndFrame returns -1 and
    // leaves the latched values alone.
    int32_t UpdateSurfaceImage() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!framePending_ || consumerTexture_ == 0 || eglGetCurrentContext() == EGL_NO_CONTEXT ||
            Hooks::ShouldFail("native_image.update")) {
            return -1;
        }
        // The consumer waits for the producer's drawing to be done.
        if (fence_ != EGL_NO_SYNC_KHR) {
            // Blocks this thread without a time limit and with mutex_ held, so the producer's
            // calls wait too. The fence is then destroyed, as one wait per frame is enough.
            Egl().clientWaitSync(display_, fence_, EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, EGL_FOREVER_KHR);
            Egl().destroySync(display_, fence_);
            fence_ = EGL_NO_SYNC_KHR;
        }
        glBindTexture(GL_TEXTURE_EXTERNAL_OES, consumerTexture_);
        Egl().imageTargetTexture(GL_TEXTURE_EXTERNAL_OES, static_cast<GLeglImageOES>(image_));
        glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        bool ok = glGetError() == GL_NO_ERROR;
        // The frame counts as taken even when GL reported an error, so a failed frame is not tried
        // again.
        framePending_ = false;
        // Copied so that GetTimestamp and GetTransformMatrix keep describing the frame in the
        // texture while the producer publishes newer ones.
        latchedTimestamp_ = pendingTimestamp_;
        for (int i = 0; i < 4; ++i) {
            latchedCrop_[i] = publishedCrop_[i];
        }
        latchedWidth_ = publishedWidth_;
        latchedHeight_ = publishedHeight_;
        return ok ? 0 : -1;
    }

    int64_t GetTimestamp() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return latchedTimestamp_;
    }

    // Fills a column-major matrix that maps texture coordinates 0 to 1 onto the latched crop.
    // Before the first frame the latched sizes are 0, and the result is the identity.
    int32_t GetTransformMatrix(float matrix[16]) override
    {
        if (matrix == nullptr) {
            return -1;
        }
        // The frame texture is drawn with GL's own origin (no flip). A crop
        // smaller than the frame is inset by one texel against filtering,
        // as a platform producer's is.
        for (int i = 0; i < 16; ++i) {
            // Indices 0, 5, 10 and 15 are the diagonal.
            matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        const float shrink = 1.0f;
        // Each axis is judged alone. With a frame 100 wide and a crop of x 10 and width 50, the
        // scale is (50 - 2) / 100 = 0.48 and the offset (10 + 1) / 100 = 0.11, so coordinates run
        // from 0.11 to 0.59. A crop as wide as the frame keeps scale 1 and offset 0.
        if (latchedWidth_ > 0 && latchedCrop_[2] > 0 && latchedCrop_[2] < latchedWidth_) {
            matrix[0] = (latchedCrop_[2] - 2 * shrink) / latchedWidth_;
            matrix[12] = (latchedCrop_[0] + shrink) / latchedWidth_;
        }
        if (latchedHeight_ > 0 && latchedCrop_[3] > 0 && latchedCrop_[3] < latchedHeight_) {
            matrix[5] = (latchedCrop_[3] - 2 * shrink) / latchedHeight_;
            matrix[13] = (latchedCrop_[1] + shrink) / latchedHeight_;
        }
        return 0;
    }

    int32_t GetSurfaceId(uint64_t* surfaceId) override
    {
        if (surfaceId == nullptr) {
            return -1;
        }
        *surfaceId = surfaceId_;
        return 0;
    }

    int32_t SetOnFrameAvailListener(FrameAvailableListener* listener) override
    {
        if (listener == nullptr) {
            return -1;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // The callback and context are read here once and the listener pointer itself is not kept.
        // They are stored twice: under mutex_ for EndFrame's direct call, and in the delivery
        // record for delayed ones.
        callback_ = listener->GetOnFrameAvailableCb();
        callbackContext_ = listener->GetContext();
        std::lock_guard<std::mutex> deliveryLock(delivery_->mutex);
        delivery_->callback = callback_;
        delivery_->context = callbackContext_;
        return 0;
    }

    int32_t UnsetOnFrameAvailListener() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback_ = nullptr;
        callbackContext_ = nullptr;
        // Waits for a late announcement in progress: the listener may go
        // once this returns.
        std::lock_guard<std::mutex> deliveryLock(delivery_->mutex);
        delivery_->callback = nullptr;
        delivery_->context = nullptr;
        return 0;
    }

    // May be called repeatedly: without a producer context it returns at once. The destructor
    // relies on this after an explicit call.
    void DestroyNativeImage() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (producer_ == EGL_NO_CONTEXT) {
            return;
        }
        if (fence_ != EGL_NO_SYNC_KHR) {
            Egl().destroySync(display_, fence_);
            fence_ = EGL_NO_SYNC_KHR;
        }
        if (image_ != EGL_NO_IMAGE_KHR) {
            Egl().destroyImage(display_, image_);
            image_ = EGL_NO_IMAGE_KHR;
        }
        if (frameTexture_ != 0 || framebuffer_ != 0) {
            // The texture and framebuffer belong to the producer's context, which has to be
            // current to delete them; the caller's context is put back afterwards. If the switch
            // fails, they go with the context, which shares them with no other.
            SavedContext saved = Save();
            if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, producer_)) {
                glDeleteFramebuffers(1, &framebuffer_);
                glDeleteTextures(1, &frameTexture_);
            }
            Restore(saved);
        }
        framebuffer_ = frameTexture_ = 0;
        eglDestroyContext(display_, producer_);
        producer_ = EGL_NO_CONTEXT;
        // With no frame pending, UpdateSurfaceImage returns -1 from now on, while the latched
        // timestamp and crop remain readable.
        framePending_ = false;
    }

    // On success the producer's context stays current on this thread until EndFrame, which must
    // run on the same thread because a context is current per thread. On failure the caller keeps
    // its own context.
    bool BeginFrame(int32_t width, int32_t height) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Refusing a second begin also protects saved_, which would otherwise be overwritten with
        // the producer's own context.
        if (producer_ == EGL_NO_CONTEXT || width <= 0 || height <= 0 || inFrame_) {
            return false;
        }
        saved_ = Save();
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, producer_)) {
            return false;
        }
        // Storage is reused while the size stays the same: two frames of 640 x 480 share it, and a
        // following 800 x 600 allocates anew. The image refers to the old storage, so it is
        // dropped here and EndFrame makes another.
        if (frameTexture_ == 0 || width != width_ || height != height_) {
            if (image_ != EGL_NO_IMAGE_KHR) {
                Egl().destroyImage(display_, image_);
                image_ = EGL_NO_IMAGE_KHR;
            }
            if (frameTexture_ == 0) {
                glGenTextures(1, &frameTexture_);
                glGenFramebuffers(1, &framebuffer_);
            }
            glBindTexture(GL_TEXTURE_2D, frameTexture_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frameTexture_, 0);
            width_ = width;
            height_ = height;
        }
        // Needed for each frame, not only after a resize, because EndFrame leaves framebuffer 0
        // bound.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Restore(saved_);
            return false;
        }
        glViewport(0, 0, width, height);
        // The crop starts as the whole frame each time, so a SetCrop call counts for one frame
        // only.
        pendingCrop_[0] = 0;
        pendingCrop_[1] = 0;
        pendingCrop_[2] = width;
        pendingCrop_[3] = height;
        inFrame_ = true;
        return true;
    }

    // Valid only between BeginFrame and EndFrame. A rectangle that doesn't fit is ignored and the
    // earlier crop stays: in a frame 100 wide, x 60 with width 50 reaches 110 and is dropped.
    void SetCrop(int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!inFrame_ || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > width_ || y + height > height_) {
            return;
        }
        pendingCrop_[0] = x;
        pendingCrop_[1] = y;
        pendingCrop_[2] = width;
        pendingCrop_[3] = height;
    }

    bool EndFrame() override
    {
        // Copied out under the lock and called after it is released: a listener that calls
        // UpdateSurfaceImage straight away would otherwise block on mutex_, which is not
        // recursive.
        OnFrameAvailableCb callback = nullptr;
        void* context = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!inFrame_) {
                return false;
            }
            inFrame_ = false;
            bool ok = true;
            // Made for the first frame and after a size change, while the producer's context is
            // still current, and then reused.
            if (image_ == EGL_NO_IMAGE_KHR) {
                const EGLint attributes[] = {EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_IMAGE_PRESERVED_KHR, EGL_TRUE, EGL_NONE};
                image_ = Egl().createImage(display_, producer_, EGL_GL_TEXTURE_2D_KHR,
                                           reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(frameTexture_)),
                                           attributes);
                ok = image_ != EGL_NO_IMAGE_KHR;
            }
            // A fence still here belongs to a frame that was not taken. The new one comes later in
            // the same command stream, so it covers the older drawing as well.
            if (fence_ != EGL_NO_SYNC_KHR) {
                Egl().destroySync(display_, fence_);
            }
            fence_ = Egl().createSync(display_, EGL_SYNC_FENCE_KHR, nullptr);
            // Sends the fence to the GPU. The flush bit in UpdateSurfaceImage acts on the context
            // current there, not on the producer's, so the wait could not count on it.
            glFlush();
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            Restore(saved_);
            // Checked only after the context is restored, so the caller gets it back even when the
            // frame is not published.
            if (!ok) {
                VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "native image: frame cannot be exported");
                return false;
            }
            // An earlier frame still pending is overwritten, timestamp and crop included, so the
            // consumer sees the newest one.
            framePending_ = true;
            pendingTimestamp_ = NowNs();
            for (int i = 0; i < 4; ++i) {
                publishedCrop_[i] = pendingCrop_[i];
            }
            publishedWidth_ = width_;
            publishedHeight_ = height_;
            callback = callback_;
            context = callbackContext_;
        }
        int delayMs = Hooks::FrameAvailableDelayMs();
        if (callback != nullptr && delayMs > 0) {
            // A late announcement holds only the delivery record, never the
            // adapter, and calls the listener only if it is still set.
            std::thread([delivery = delivery_, delayMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                std::lock_guard<std::mutex> lock(delivery->mutex);
                if (delivery->callback != nullptr) {
                    delivery->callback(delivery->context);
                }
            }).detach();
            // Returns before the listener has been told; success means the frame is published.
            return true;
        }
        if (callback != nullptr) {
            callback(context);
        }
        return true;
    }

private:
    // What was current on the thread, so that a switch to the producer's context can be undone.
    struct SavedContext {
        EGLDisplay display;
        EGLSurface draw;
        EGLSurface read;
        EGLContext context;
    };
    static SavedContext Save()
    {
        return {eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW), eglGetCurrentSurface(EGL_READ),
                eglGetCurrentContext()};
    }
    void Restore(const SavedContext& saved)
    {
        // With no context saved, the saved display may be EGL_NO_DISPLAY, so the producer's
        // context is released through display_ instead.
        if (saved.context == EGL_NO_CONTEXT) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        } else {
            eglMakeCurrent(saved.display, saved.draw, saved.read, saved.context);
        }
    }

    std::mutex mutex_;
    const uint64_t surfaceId_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    // Also the sign that the adapter is set up: EGL_NO_CONTEXT before CreateNativeImage succeeds
    // and after DestroyNativeImage.
    EGLContext producer_ = EGL_NO_CONTEXT;
    GLuint consumerTexture_ = 0;
    GLuint frameTexture_ = 0;
    GLuint framebuffer_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    EGLImageKHR image_ = EGL_NO_IMAGE_KHR;
    EGLSyncKHR fence_ = EGL_NO_SYNC_KHR;
    // True from a successful BeginFrame to the next EndFrame; SetCrop and EndFrame do nothing
    // without it.
    bool inFrame_ = false;
    bool framePending_ = false;
    int64_t pendingTimestamp_ = 0;
    int64_t latchedTimestamp_ = 0;
    SavedContext saved_ {};
    OnFrameAvailableCb callback_ = nullptr;
    // Crops (x, y, width, height) of the frame being drawn, the last
    // published one and the latched one, with the frame sizes they go with.
    int32_t pendingCrop_[4] = {};
    int32_t publishedCrop_[4] = {};
    int32_t latchedCrop_[4] = {};
    int32_t publishedWidth_ = 0, publishedHeight_ = 0;
    int32_t latchedWidth_ = 0, latchedHeight_ = 0;
    // The listener as late announcements see it; its own lock is taken
    // after mutex_ and held while the listener runs.
    struct Delivery {
        std::mutex mutex;
        OnFrameAvailableCb callback = nullptr;
        void* context = nullptr;
    };
    // Shared, because a detached thread may still hold the record after the adapter is gone.
    std::shared_ptr<Delivery> delivery_ = std::make_shared<Delivery>();
    void* callbackContext_ = nullptr;
};

}  // namespace

std::unique_ptr<NativeImageAdapter> MakeNativeImageAdapter()
{
    // Needs no EGL context yet; the EGL work starts with CreateNativeImage.
    return std::make_unique<NativeImageAdapterImpl>();
}

}  // namespace Pexa
}  // namespace MIVO
