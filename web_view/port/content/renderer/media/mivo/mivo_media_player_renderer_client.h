// The renderer-process end of a platform-player renderer: each frame the
// browser sends as a shared buffer is mapped, shown on the video element's
// compositor and given back (FinishPaint) once a newer frame is painted.
// Control (play, seek, rate, volume, media time) goes through the wrapped
// message renderer to the browser. Everything runs on the media task
// runner.
#ifndef MIVO_PEXA_PORT_CONTENT_RENDERER_MEDIA_MIVO_MIVO_MEDIA_PLAYER_RENDERER_CLIENT_H
#define MIVO_PEXA_PORT_CONTENT_RENDERER_MEDIA_MIVO_MIVO_MEDIA_PLAYER_RENDERER_CLIENT_H

#include <cstdint>
#include <deque>
#include <memory>

#include "base/task.h"
#include "media/base/renderer.h"
#include "media/base/renderer_factory.h"
#include "media/mojo/mojo_renderer.h"
#include "media/blink/video_frame_compositor.h"
#include "port/media/mojo/mojom/media_player_renderer_extension_mojom.h"

namespace content {

class MIVOMediaPlayerRendererClient : public media::mojom::MediaPlayerRendererClientExtension,
                                      public media::Renderer {
public:
    // One mapped frame not yet given back.
    struct FrameBufferRecord {
        int32_t browser_fd = -1;
        int32_t local_fd = -1;
        void* address = nullptr;
        uint32_t length = 0;
    };

    // compositor and extension (where FinishPaint goes) are not owned and
    // outlive the client.
    MIVOMediaPlayerRendererClient(std::shared_ptr<base::TaskRunner> media_task_runner,
                                  media::VideoFrameCompositor* compositor,
                                  media::mojom::MediaPlayerRendererExtension* extension);
    // As the factory builds it: the two extension pipe ends are bound at
    // Initialize; every renderer call goes to message_renderer.
    MIVOMediaPlayerRendererClient(std::shared_ptr<base::TaskRunner> media_task_runner,
                                  media::VideoFrameCompositor* compositor,
                                  std::unique_ptr<media::Renderer> message_renderer,
                                  base::ScopedFD client_extension_receiver, base::ScopedFD extension_remote);
    // Unmaps and closes every record without FinishPaint: the browser drops
    // its buffers with its own renderer.
    ~MIVOMediaPlayerRendererClient() override;
    MIVOMediaPlayerRendererClient(const MIVOMediaPlayerRendererClient&) = delete;
    MIVOMediaPlayerRendererClient& operator=(const MIVOMediaPlayerRendererClient&) = delete;

    // Keeps the resource and client (either may be null) and gives the
    // compositor its finish-paint callback.
    void Initialize(media::MediaResource* resource, media::RendererClient* client);
    // media::Renderer. Initialize binds the extension pipes, does the above
    // and initialises the message renderer, whose status reaches callback
    // unchanged.
    void Initialize(media::MediaResource* resource, media::RendererClient* client,
                    media::PipelineStatusCallback callback) override;
    void Flush(base::OnceClosure callback) override;
    void StartPlayingFrom(base::TimeDelta time) override;
    void SetPlaybackRate(double rate) override;
    void SetVolume(float volume) override;
    base::TimeDelta GetMediaTime() override;
    media::RendererType GetRendererType() override { return media::RendererType::kMivoMediaPlayer; }

    // media::mojom::MediaPlayerRendererClientExtension.
    void OnVideoSizeChange(int32_t width, int32_t height) override;
    void OnDurationChange(base::TimeDelta duration) override;
    void OnFrameUpdate(media::mojom::MediaPlayerBufferInfo info) override;

    // The compositor painted a new frame: the oldest record goes back while
    // more than one is held. Posts itself to the media task runner.
    void OnFinishPaintCallback();

    const std::deque<FrameBufferRecord>& records() const { return records_; }

private:
    void GiveBack(const FrameBufferRecord& record);

    // Destroyed last, after the records and the pipes.
    std::unique_ptr<media::Renderer> message_renderer_;
    std::shared_ptr<base::TaskRunner> media_task_runner_;
    media::VideoFrameCompositor* compositor_;
    media::mojom::MediaPlayerRendererExtension* extension_;
    media::MediaResource* media_resource_ = nullptr;
    media::RendererClient* renderer_client_ = nullptr;
    std::deque<FrameBufferRecord> records_;
    base::ScopedFD pending_client_extension_receiver_;
    base::ScopedFD pending_extension_remote_;
    media::mojom::MediaPlayerRendererExtensionRemote extension_remote_;
    mojo::Receiver client_extension_receiver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Builds clients for renderer type 13, each over a message renderer that
// asks the browser for its platform-player renderer.
class MIVOMediaPlayerRendererClientFactory : public media::RendererFactory {
public:
    // mojo_factory is not owned and outlives this.
    explicit MIVOMediaPlayerRendererClientFactory(media::MojoRendererFactory* mojo_factory)
        : mojo_factory_(mojo_factory)
    {
    }
    // Null (logged) when the pipes cannot be made.
    std::unique_ptr<media::Renderer> CreateRenderer(std::shared_ptr<base::TaskRunner> media_task_runner,
                                                    media::VideoFrameCompositor* video_sink) override;
    media::MediaResource::Type GetRequiredMediaResourceType() override { return media::MediaResource::Type::kUrl; }

private:
    media::MojoRendererFactory* mojo_factory_;
};

}  // namespace content

#endif
