/*
 * Wraps one codec buffer's renderer as a drawable image and, through CodecImageKeeper, controls
 * where the image is let go. Drawing goes to the renderer, and destroying the renderer is what
 * gives an unrendered buffer back and settles its order. After a release the image has no
 * renderer, so drawing does nothing.
 */
#include "port/media/gpu/mivo/codec_image.h"

#include "base/logging.h"

namespace media {

CodecImage::CodecImage(const gfx::Size& coded_size, std::shared_ptr<base::RefCountedLock> drdc_lock)
    : drdc_lock_(std::move(drdc_lock)), coded_size_(coded_size)
{
}

CodecImage::~CodecImage()
{
    // Dropped before the callbacks run, so they already find the buffer returned and its order
    // settled.
    renderer_.reset();
    // Moved to a local list so that a callback adding another one cannot disturb the loop.
    std::vector<ReleaseCB> callbacks = std::move(release_callbacks_);
    for (ReleaseCB& callback : callbacks) {
        callback(this);
    }
}

void CodecImage::Initialize(std::unique_ptr<CodecOutputBufferRenderer> renderer, bool is_texture_owner_backed)
{
    renderer_ = std::move(renderer);
    is_texture_owner_backed_ = is_texture_owner_backed;
}

void CodecImage::ReleaseResources()
{
    ReleaseCodecBuffer();
}

void CodecImage::ReleaseCodecBuffer()
{
    renderer_.reset();
}

bool CodecImage::IsUsingGpuMemory() const
{
    return renderer_ && renderer_->texture_image_bound();
}

void CodecImage::UpdateAndBindTexImage(uint32_t service_id)
{
    LOG(DEBUG) << "CodecImage::RenderToTextureOwnerFrontBuffer";
    if (renderer_) {
        // Mode 0 makes the renderer count the texture as bound after a successful draw, even if
        // the owner does not bind on update.
        renderer_->RenderToTextureOwnerFrontBuffer(0, service_id);
    }
}

bool CodecImage::HasTextureOwner() const
{
    return renderer_ && renderer_->coordinator();
}

uint32_t CodecImage::GetTextureBase() const
{
    return renderer_->coordinator()->texture_owner()->texture_id();
}

bool CodecImage::TextureOwnerBindsTextureOnUpdate() const
{
    return renderer_->coordinator()->texture_owner()->binds_texture_on_update();
}

std::shared_ptr<CodecImageKeeper> CodecImageKeeper::Create(std::shared_ptr<base::TaskRunner> task_runner,
                                                           std::shared_ptr<CodecImage> image)
{
    return std::shared_ptr<CodecImageKeeper>(new CodecImageKeeper(std::move(task_runner), std::move(image)),
                                             &CodecImageKeeper::DestructOnSequence);
}

CodecImageKeeper::CodecImageKeeper(std::shared_ptr<base::TaskRunner> task_runner, std::shared_ptr<CodecImage> image)
    : task_runner_(std::move(task_runner)), codec_image_(std::move(image))
{
}

CodecImageKeeper::~CodecImageKeeper() = default;

void CodecImageKeeper::DestructOnSequence(CodecImageKeeper* keeper)
{
    if (!keeper->task_runner_ || keeper->task_runner_->RunsTasksInCurrentSequence()) {
        delete keeper;
        return;
    }
    // Copied out first, because the task may delete the keeper, and its own runner reference,
    // before PostTask returns.
    std::shared_ptr<base::TaskRunner> runner = keeper->task_runner_;
    // A sequence that already ended takes no task; the keeper goes here.
    if (!runner->PostTask([keeper] { delete keeper; })) {
        delete keeper;
    }
}

}  // namespace media
