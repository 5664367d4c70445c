// The browser end of a message renderer: answers media.mojom.Renderer
// calls with a kit renderer it owns and sends that renderer's reports, and
// its media time every 50 ms while it plays, back to the renderer process.
// Runs on the sequence that bound it.
#ifndef ENGINE_KIT_MEDIA_MOJO_MOJO_RENDERER_SERVICE_H
#define ENGINE_KIT_MEDIA_MOJO_MOJO_RENDERER_SERVICE_H

#include <functional>
#include <memory>

#include "base/scoped_fd.h"
#include "base/task.h"
#include "media/base/renderer.h"
#include "media/mojo/renderer_mojom.h"

namespace media {

class MojoRendererService : public mojom::Renderer, public RendererClient {
public:
    static constexpr int64_t kTimeUpdateIntervalMs = 50;

    explicit MojoRendererService(std::unique_ptr<media::Renderer> renderer);
    ~MojoRendererService() override;
    MojoRendererService(const MojoRendererService&) = delete;
    MojoRendererService& operator=(const MojoRendererService&) = delete;

    // Answers calls on pipe; disconnected runs once when the renderer
    // process closes it or sends a malformed call (it may destroy this).
    bool Bind(base::ScopedFD pipe, std::function<void()> disconnected);
    media::Renderer* renderer() const { return renderer_.get(); }

    // mojom::Renderer. A second Initialize fails without touching the
    // renderer.
    void Initialize(base::ScopedFD client, std::optional<mojom::MediaUrlParams> url_params,
                    InitializeCallback callback) override;
    void Flush(std::function<void()> callback) override;
    void StartPlayingFrom(base::TimeDelta time) override;
    void SetPlaybackRate(double rate) override;
    void SetVolume(float volume) override;

    // RendererClient, from the owned renderer.
    void OnError(PipelineStatus status) override;
    void OnEnded() override;
    void OnBufferingStateChange(BufferingState state, int32_t reason) override;
    void OnVideoNaturalSizeChange(const gfx::Size& size) override;

private:
    void SendTimeUpdate();
    void UpdateTimer();

    std::unique_ptr<media::Renderer> renderer_;
    std::unique_ptr<MediaResource> resource_;
    mojo::Receiver receiver_;
    mojom::RendererClientRemote client_;
    bool initialize_called_ = false;
    bool ended_ = false;
    bool errored_ = false;
    double rate_ = 0;
    base::RepeatingTimer time_updates_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace media

#endif
