// The message renderer: a kit renderer in the renderer process whose work
// is done by a renderer in the browser, reached over media.mojom.Renderer.
// Its reports come back on a client pipe of its own; media time is the
// browser's last report, carried forward at the playback rate up to that
// report's bound. Runs on the media task runner that created it.
#ifndef ENGINE_KIT_MEDIA_MOJO_MOJO_RENDERER_H
#define ENGINE_KIT_MEDIA_MOJO_MOJO_RENDERER_H

#include <functional>
#include <memory>

#include "base/scoped_fd.h"
#include "base/task.h"
#include "media/base/renderer.h"
#include "media/mojo/renderer_mojom.h"

namespace media {

class MojoRenderer : public Renderer, public mojom::RendererClient {
public:
    // Clock reads for media-time interpolation (monotonic microseconds).
    using Clock = std::function<base::TimeDelta()>;

    // renderer_pipe: the calling end of media.mojom.Renderer, bound at
    // Initialize.
    MojoRenderer(std::shared_ptr<base::TaskRunner> media_task_runner, base::ScopedFD renderer_pipe);
    ~MojoRenderer() override;
    MojoRenderer(const MojoRenderer&) = delete;
    MojoRenderer& operator=(const MojoRenderer&) = delete;

    // Renderer. A pipe lost before the browser answers Initialize fails it
    // (PIPELINE_ERROR_INITIALIZATION_FAILED); lost later, the client hears
    // PIPELINE_ERROR_DISCONNECTED once and a waiting Flush completes.
    void Initialize(MediaResource* resource, media::RendererClient* client, PipelineStatusCallback callback) override;
    void Flush(base::OnceClosure callback) override;
    void StartPlayingFrom(base::TimeDelta time) override;
    void SetPlaybackRate(double rate) override;
    void SetVolume(float volume) override;
    base::TimeDelta GetMediaTime() override;
    RendererType GetRendererType() override { return RendererType::kRendererImpl; }

    // mojom::RendererClient, from the browser.
    void OnTimeUpdate(base::TimeDelta time, base::TimeDelta max_time, base::TimeDelta capture_time) override;
    void OnBufferingStateChange(int32_t state, int32_t reason) override;
    void OnError(int32_t status) override;
    void OnEnded() override;
    void OnVideoNaturalSizeChange(int32_t width, int32_t height) override;

    void set_clock_for_testing(Clock clock) { clock_ = std::move(clock); }

private:
    void OnConnectionError();

    std::shared_ptr<base::TaskRunner> media_task_runner_;
    base::ScopedFD pending_renderer_;
    mojom::RendererRemote remote_;
    mojo::Receiver client_receiver_;
    media::RendererClient* client_ = nullptr;
    PipelineStatusCallback init_callback_;
    base::OnceClosure flush_callback_;
    bool disconnected_ = false;
    double rate_ = 0;
    // The last report: media time at capture, and its bound.
    base::TimeDelta time_;
    base::TimeDelta max_time_;
    base::TimeDelta capture_time_;
    Clock clock_;
};

// Builds message renderers over the page's media interface factory.
class MojoRendererFactory {
public:
    // interface_factory is not owned and outlives the factory.
    explicit MojoRendererFactory(mojom::InterfaceFactory* interface_factory) : interface_factory_(interface_factory) {}
    // A platform-player renderer: asks the browser for one over the two
    // extension pipe ends and returns the message renderer that drives it.
    // Null when no pipe can be made.
    std::unique_ptr<MojoRenderer> CreateMediaPlayerRenderer(base::ScopedFD extension_receiver,
                                                            base::ScopedFD client_extension_remote,
                                                            std::shared_ptr<base::TaskRunner> media_task_runner);

private:
    mojom::InterfaceFactory* interface_factory_;
};

}  // namespace media

#endif
