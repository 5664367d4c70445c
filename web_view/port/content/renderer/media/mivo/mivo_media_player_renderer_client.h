// The renderer-process end of a platform-player renderer: each frame the
// browser sends as a shared buffer is mapped, shown on the video element's
// compositor and given back (FinishPaint) once a newer frame is painted.
// Everything runs on the media task runner.
#ifndef MIVO_PEXA_PORT_CONTENT_RENDERER_MEDIA_MIVO_MIVO_MEDIA_PLAYER_RENDERER_CLIENT_H
#define MIVO_PEXA_PORT_CONTENT_RENDERER_MEDIA_MIVO_MIVO_MEDIA_PLAYER_RENDERER_CLIENT_H

#include <cstdint>
#include <deque>
#include <memory>

#include "base/task.h"
#include "media/base/renderer.h"
#include "media/blink/video_frame_compositor.h"
#include "port/media/mojo/mojom/media_player_renderer_extension_mojom.h"

namespace content {

class MIVOMediaPlayerRendererClient : public media::mojom::MediaPlayerRendererClientExtension {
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
    // Unmaps and closes every record without FinishPaint: the browser drops
    // its buffers with its own renderer.
    ~MIVOMediaPlayerRendererClient() override;
    MIVOMediaPlayerRendererClient(const MIVOMediaPlayerRendererClient&) = delete;
    MIVOMediaPlayerRendererClient& operator=(const MIVOMediaPlayerRendererClient&) = delete;

    // Keeps the resource and client (either may be null) and gives the
    // compositor its finish-paint callback.
    void Initialize(media::MediaResource* resource, media::RendererClient* client);
    media::RendererType GetRendererType() { return media::RendererType::kMivoMediaPlayer; }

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

    std::shared_ptr<base::TaskRunner> media_task_runner_;
    media::VideoFrameCompositor* compositor_;
    media::mojom::MediaPlayerRendererExtension* extension_;
    media::MediaResource* media_resource_ = nullptr;
    media::RendererClient* renderer_client_ = nullptr;
    std::deque<FrameBufferRecord> records_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace content

#endif
