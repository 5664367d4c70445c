#include "port/media/gpu/mivo/codec_surface_bundle.h"

namespace media {

std::shared_ptr<CodecSurfaceBundle> CodecSurfaceBundle::Create(std::shared_ptr<gpu::TextureOwner> texture_owner,
                                                               std::shared_ptr<base::RefCountedLock> drdc_lock)
{
    return std::shared_ptr<CodecSurfaceBundle>(new CodecSurfaceBundle(std::move(texture_owner), std::move(drdc_lock)),
                                               &CodecSurfaceBundle::DestructOnSequence);
}

CodecSurfaceBundle::CodecSurfaceBundle(std::shared_ptr<gpu::TextureOwner> texture_owner,
                                       std::shared_ptr<base::RefCountedLock> drdc_lock)
    : task_runner_(base::GetCurrentTaskRunner())
{
    if (texture_owner) {
        output_window_ = texture_owner->CreateOutputWindow();
        coordinator_ = std::make_shared<CodecBufferWaitCoordinator>(std::move(texture_owner), std::move(drdc_lock));
    }
}

void CodecSurfaceBundle::DestructOnSequence(CodecSurfaceBundle* bundle)
{
    if (!bundle->task_runner_ || bundle->task_runner_->RunsTasksInCurrentSequence()) {
        delete bundle;
        return;
    }
    std::shared_ptr<base::TaskRunner> runner = bundle->task_runner_;
    // "DestructOnSequence": a sequence that already ended takes no task;
    // the bundle is then destroyed here rather than leaked.
    if (!runner->PostTask([bundle] { delete bundle; })) {
        delete bundle;
    }
}

CodecSurfaceBundle::~CodecSurfaceBundle()
{
    if (coordinator_) {
        std::shared_ptr<gpu::TextureOwner> owner = coordinator_->texture_owner();
        if (owner) {
            const std::shared_ptr<base::TaskRunner>& runner = owner->task_runner();
            if (!runner || runner->RunsTasksInCurrentSequence()) {
                owner->ReleaseBackBuffers();
            } else {
                runner->PostTask([owner] { owner->ReleaseBackBuffers(); });  // "~CodecSurfaceBundle"
            }
        }
    }
    coordinator_.reset();
    task_runner_.reset();
}

}  // namespace media
