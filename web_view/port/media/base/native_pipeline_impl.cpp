/*
 * Starts a native renderer through a chain of tasks that crosses two threads. Start posts to the
 * media thread, which drops the previous renderer and posts two tasks to the main thread: the
 * metadata report, then the creation of the renderer. The created renderer travels back to the
 * media thread, where it is stored and initialised. The tasks hold shared pointers to the media
 * part and the status, and a weak one to the alive flag, so they can outlive the pipeline.
 */
#include "port/media/base/native_pipeline_impl.h"

#include "base/logging.h"

namespace media {

// Lives on the media thread: everything but its construction runs there.
struct NativePipelineImpl::MediaThreadPart {
    std::shared_ptr<base::TaskRunner> main_task_runner;
    std::shared_ptr<base::TaskRunner> media_task_runner;
    CreateRendererCallback create_renderer;
    std::unique_ptr<NativeRenderer> renderer;
    // Counts starts and is touched on the media thread only, so it needs no lock. With two quick
    // starts the count reaches 2, and a renderer created for start 1 is then turned away.
    uint64_t start_generation = 0;
};

NativePipelineImpl::NativePipelineImpl(std::shared_ptr<base::TaskRunner> main_task_runner,
                                       std::shared_ptr<base::TaskRunner> media_task_runner,
                                       CreateRendererCallback create_renderer)
    : main_task_runner_(std::move(main_task_runner)),
      media_task_runner_(std::move(media_task_runner)),
      media_part_(std::make_shared<MediaThreadPart>())
{
    media_part_->main_task_runner = main_task_runner_;
    media_part_->media_task_runner = media_task_runner_;
    media_part_->create_renderer = std::move(create_renderer);
}

NativePipelineImpl::~NativePipelineImpl()
{
    *alive_ = false;
    // "~NativePipelineImpl": the renderer goes on the media thread. A media
    // thread already stopped drops the task, and the part goes here.
    std::shared_ptr<MediaThreadPart> part = std::move(media_part_);
    // The task and this destructor share one slot, so the reset on the media thread drops the
    // reference even while this function still holds the slot. A plain copy here could be the last
    // one and delete the renderer on the main thread.
    auto holder = std::make_shared<std::shared_ptr<MediaThreadPart>>(std::move(part));
    if (media_task_runner_->PostTask([holder] { holder->reset(); })) return;
    holder->reset();
}

void NativePipelineImpl::Start(NativePipelineClient* client, SurfaceCreatedCallback surface_created,
                               DestroyedCallback destroyed)
{
    std::shared_ptr<MediaThreadPart> part = media_part_;
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<PipelineStatus> status = status_;
    *status = PIPELINE_OK;
    media_task_runner_->PostTask([part, alive, status, client, surface_created, destroyed] {  // "Start"
        uint64_t generation = ++part->start_generation;
        // "ReportMetadata": a renderer of an earlier start goes first.
        part->renderer.reset();
        part->main_task_runner->PostTask([alive, client] {
            if (std::shared_ptr<bool> live = alive.lock(); live && *live) client->OnMetadata();
        });
        // "CreateRendererInternal" on the main thread, "OnRendererCreated"
        // back here.
        part->main_task_runner->PostTask([part, alive, status, generation, surface_created, destroyed] {
            // The flag is cleared on the main thread too, so this check cannot race with the
            // destructor, and create_renderer is not called for a pipeline that is gone.
            std::shared_ptr<bool> live = alive.lock();
            if (!live || !*live) return;
            std::unique_ptr<Renderer> created = part->create_renderer ? part->create_renderer() : nullptr;
            if (!created || created->GetRendererType() != RendererType::kNativeRenderer) {
                LOG(ERROR) << "[NativeEmbed] NativePipelineImpl: no native renderer, status "
                           << PIPELINE_ERROR_INITIALIZATION_FAILED;
                *status = PIPELINE_ERROR_INITIALIZATION_FAILED;
                return;
            }
            // The type check above is what makes the downcast valid. The shared holder keeps the
            // task copyable, which a captured unique_ptr would not.
            auto renderer = std::make_shared<std::unique_ptr<NativeRenderer>>(
                static_cast<NativeRenderer*>(created.release()));
            part->media_task_runner->PostTask([part, generation, renderer, surface_created, destroyed] {
                // A renderer that comes too late stays in its holder and is destroyed with the
                // task.
                if (generation != part->start_generation) return;  // a later start replaced it
                part->renderer = std::move(*renderer);
                part->renderer->Initialize(surface_created, destroyed);
            });
        });
    });
}

}  // namespace media
