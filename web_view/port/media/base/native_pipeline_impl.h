// The media-thread pipeline of one native bridge: on Start it reports its
// metadata to the client (the bridge then makes its video layer), has the
// bridge create the native renderer on the main thread, and initialises it
// on the media thread with the surface-created and destroyed callbacks.
// Made, started and destroyed on the main thread; its media-thread part
// (and with it the renderer) is deleted on the media thread.
#ifndef MIVO_PORT_MEDIA_BASE_NATIVE_PIPELINE_IMPL_H
#define MIVO_PORT_MEDIA_BASE_NATIVE_PIPELINE_IMPL_H

#include <cstdint>
#include <functional>
#include <memory>

#include "base/task.h"
#include "media/base/renderer.h"
#include "media/blink/video_frame_compositor.h"
#include "ui/gfx/geometry/rect.h"

namespace media {

// Runs on the main thread with the texture's size setter and its native
// embed id; the setter may be called from any thread.
using SizeCallback = std::function<void(const gfx::Size& size)>;
using SurfaceCreatedCallback = std::function<void(SizeCallback size_callback, int32_t native_embed_id)>;
using DestroyedCallback = std::function<void()>;

// The renderer of a native embed: it connects the texture wrapper to the
// compositor. Media thread. The media::Renderer operations have nothing to
// play and do nothing.
class NativeRenderer : public Renderer {
public:
    // Either callback may run on any thread.
    virtual void Initialize(SurfaceCreatedCallback surface_created, DestroyedCallback destroyed) = 0;

    void Initialize(MediaResource*, RendererClient*, PipelineStatusCallback callback) override { callback(PIPELINE_OK); }
    void Flush(base::OnceClosure callback) override { callback(); }
    void StartPlayingFrom(base::TimeDelta) override {}
    void SetPlaybackRate(double) override {}
    void SetVolume(float) override {}
    base::TimeDelta GetMediaTime() override { return base::TimeDelta(); }
    RendererType GetRendererType() override { return RendererType::kNativeRenderer; }
};

// A bridge's compositor and the runner it lives on; used there only. The
// bridge empties the slot there when it goes, so a frame that arrives
// later paints nothing.
struct NativeCompositorSlot {
    std::shared_ptr<base::TaskRunner> task_runner;
    std::unique_ptr<VideoFrameCompositor> compositor;
    // Told of each frame the compositor accepts as new; empty: nobody.
    VideoFrameCompositor::NewFrameCallback on_new_frame;
};

class NativePipelineClient {
public:
    virtual ~NativePipelineClient() = default;
    // Main thread.
    virtual void OnMetadata() = 0;
};

class NativePipelineImpl {
public:
    // Runs on the main thread; null, or a renderer of another type, fails
    // the start.
    using CreateRendererCallback = std::function<std::unique_ptr<Renderer>()>;

    NativePipelineImpl(std::shared_ptr<base::TaskRunner> main_task_runner,
                       std::shared_ptr<base::TaskRunner> media_task_runner, CreateRendererCallback create_renderer);
    ~NativePipelineImpl();
    NativePipelineImpl(const NativePipelineImpl&) = delete;
    NativePipelineImpl& operator=(const NativePipelineImpl&) = delete;

    // client: not owned; never called after this pipeline is gone.
    void Start(NativePipelineClient* client, SurfaceCreatedCallback surface_created, DestroyedCallback destroyed);
    // The last start's result: PIPELINE_OK until a start failed. Main thread.
    PipelineStatus status() const { return *status_; }

private:
    struct MediaThreadPart;
    std::shared_ptr<base::TaskRunner> main_task_runner_;
    std::shared_ptr<base::TaskRunner> media_task_runner_;
    std::shared_ptr<MediaThreadPart> media_part_;
    // Main thread: false once the pipeline is gone, so late replies do
    // nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<PipelineStatus> status_ = std::make_shared<PipelineStatus>(PIPELINE_OK);
};

}  // namespace media

#endif
