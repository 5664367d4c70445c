// A codec output buffer as the compositor's stream-texture image: it
// latches the buffer into the texture owner's texture when drawn and gives
// it back when released. Shared; used on the GPU main thread.
#ifndef PEXA_PORT_MEDIA_GPU_MIVO_CODEC_IMAGE_H
#define PEXA_PORT_MEDIA_GPU_MIVO_CODEC_IMAGE_H

#include <functional>
#include <memory>
#include <vector>

#include "base/synchronization.h"
#include "base/task.h"
#include "port/media/gpu/mivo/codec_output_buffer_renderer.h"
#include "ui/gfx/geometry/rect.h"

namespace media {

class CodecImage {
public:
    using ReleaseCB = std::function<void(CodecImage*)>;

    CodecImage(const gfx::Size& coded_size, std::shared_ptr<base::RefCountedLock> drdc_lock);
    // Gives an unrendered buffer back, then runs every release callback.
    virtual ~CodecImage();
    CodecImage(const CodecImage&) = delete;
    CodecImage& operator=(const CodecImage&) = delete;

    void Initialize(std::unique_ptr<CodecOutputBufferRenderer> renderer, bool is_texture_owner_backed);
    void AddReleaseCallback(ReleaseCB callback) { release_callbacks_.push_back(std::move(callback)); }

    virtual void ReleaseResources();
    virtual bool IsUsingGpuMemory() const;
    virtual void UpdateAndBindTexImage(uint32_t service_id);
    virtual bool HasTextureOwner() const;
    // Valid only while HasTextureOwner().
    virtual uint32_t GetTextureBase() const;
    virtual void NotifyOverlayPromotion(bool /*promotion*/, const gfx::Rect& /*bounds*/) {}
    virtual bool RenderToOverlay() { return false; }
    virtual bool TextureOwnerBindsTextureOnUpdate() const;
    virtual void ReleaseCodecBuffer();

    const gfx::Size& coded_size() const { return coded_size_; }
    bool is_texture_owner_backed() const { return is_texture_owner_backed_; }
    CodecOutputBufferRenderer* renderer() const { return renderer_.get(); }

private:
    std::shared_ptr<base::RefCountedLock> drdc_lock_;
    std::unique_ptr<CodecOutputBufferRenderer> renderer_;
    bool is_texture_owner_backed_ = false;
    gfx::Size coded_size_;
    std::vector<ReleaseCB> release_callbacks_;
};

// Keeps a codec image alive for the frames that show it and lets it go on
// the sequence that made the keeper, wherever the last reference drops.
class CodecImageKeeper {
public:
    static std::shared_ptr<CodecImageKeeper> Create(std::shared_ptr<base::TaskRunner> task_runner,
                                                    std::shared_ptr<CodecImage> image);
    CodecImageKeeper(const CodecImageKeeper&) = delete;
    CodecImageKeeper& operator=(const CodecImageKeeper&) = delete;
    const std::shared_ptr<CodecImage>& codec_image() const { return codec_image_; }

private:
    CodecImageKeeper(std::shared_ptr<base::TaskRunner> task_runner, std::shared_ptr<CodecImage> image);
    virtual ~CodecImageKeeper();
    static void DestructOnSequence(CodecImageKeeper* keeper);

    std::shared_ptr<base::TaskRunner> task_runner_;
    std::shared_ptr<CodecImage> codec_image_;
};

}  // namespace media

#endif
