// The browser-side renderer of one URL media element: drives the platform
// player bridge, sends its frames and sizes to the renderer process and
// ties the player to its page (muting, the audible count, interruptions
// of the page's media session). Runs on one browser sequence.
#ifndef MIVO_PEXA_PORT_CONTENT_BROWSER_MEDIA_MIVO_MIVO_MEDIA_PLAYER_RENDERER_H
#define MIVO_PEXA_PORT_CONTENT_BROWSER_MEDIA_MIVO_MIVO_MEDIA_PLAYER_RENDERER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/browser/media_session.h"
#include "media/base/renderer.h"
#include "port/media/base/mivo/mivo_media_player_bridge.h"
#include "port/media/mojo/mojom/media_player_renderer_extension_mojom.h"

namespace media {

class MIVOMediaPlayerRenderer;

// Per page: the renderers to tell when the page's muting changes. Stored
// as the web contents' user data under kUserDataKey.
class MIVOMediaPlayerRendererObserver : public content::WebContentsObserver, public content::WebContents::UserData {
public:
    static const char kUserDataKey[];
    explicit MIVOMediaPlayerRendererObserver(content::WebContents* web_contents);
    ~MIVOMediaPlayerRendererObserver() override;
    MIVOMediaPlayerRendererObserver(const MIVOMediaPlayerRendererObserver&) = delete;
    MIVOMediaPlayerRendererObserver& operator=(const MIVOMediaPlayerRendererObserver&) = delete;

    // The page's observer, made and stored on first use.
    static MIVOMediaPlayerRendererObserver* FromWebContents(content::WebContents* web_contents);
    void AddRenderer(MIVOMediaPlayerRenderer* renderer);
    void RemoveRenderer(MIVOMediaPlayerRenderer* renderer);

    void DidUpdateAudioMutingState(bool muted) override;
    void WebContentsDestroyed() override;

private:
    content::WebContents* web_contents_;
    std::vector<MIVOMediaPlayerRenderer*> renderers_;
};

class MIVOMediaPlayerRenderer : public Renderer,
                                public mojom::MediaPlayerRendererExtension,
                                public MivoMediaPlayerBridge::Client {
public:
    // Whole seconds of the wall clock; settable for interruption tests.
    using WallClock = std::function<int64_t()>;

    // client_extension is not owned and may be null (frames then stay in
    // the bridge's queue). web_contents may be null.
    MIVOMediaPlayerRenderer(int32_t render_process_id, int32_t routing_id, content::WebContents* web_contents,
                            mojom::MediaPlayerRendererClientExtension* client_extension);
    // As the media interface proxy builds it: binds the client-extension
    // remote and the extension receiver (FinishPaint) on this sequence.
    MIVOMediaPlayerRenderer(int32_t render_process_id, int32_t routing_id, content::WebContents* web_contents,
                            base::ScopedFD extension_receiver, base::ScopedFD client_extension_remote);
    ~MIVOMediaPlayerRenderer() override;
    MIVOMediaPlayerRenderer(const MIVOMediaPlayerRenderer&) = delete;
    MIVOMediaPlayerRenderer& operator=(const MIVOMediaPlayerRenderer&) = delete;

    // Renderer.
    void Initialize(MediaResource* resource, RendererClient* client, PipelineStatusCallback callback) override;
    void Flush(base::OnceClosure callback) override;
    void StartPlayingFrom(base::TimeDelta time) override;
    void SetPlaybackRate(double rate) override;
    void SetVolume(float volume) override;
    base::TimeDelta GetMediaTime() override;
    RendererType GetRendererType() override;

    // mojom::MediaPlayerRendererExtension.
    void FinishPaint(int32_t fd) override;

    // MivoMediaPlayerBridge::Client.
    void OnFrameAvailable(int32_t fd, uint32_t size, int32_t coded_width, int32_t coded_height,
                          int32_t visible_width, int32_t visible_height, int32_t format) override;
    void OnMediaDurationChanged(base::TimeDelta duration) override;
    void OnPlaybackComplete() override;
    void OnError(int32_t error) override;
    void OnVideoSizeChanged(int32_t width, int32_t height) override;
    void OnPlayerInterruptEvent(int32_t value) override;
    void OnAudioStateChanged(bool audible) override;

    // From the page observer.
    void OnAudioMutingStateChanged(bool muted);
    void ForgetObserver() { observer_ = nullptr; }

    // The speed mode the platform player takes for a positive rate.
    static int32_t SpeedModeForRate(double rate);

    void set_clock_for_testing(WallClock clock) { clock_ = std::move(clock); }
    MivoMediaPlayerBridge* bridge() const { return bridge_.get(); }
    float volume() const { return volume_; }
    bool muted() const { return muted_; }
    bool errored() const { return errored_; }

private:
    std::unique_ptr<mojom::MediaPlayerRendererClientExtensionRemote> owned_client_extension_;
    std::unique_ptr<mojo::Receiver> extension_receiver_;
    mojom::MediaPlayerRendererClientExtension* client_extension_;
    RendererClient* renderer_client_ = nullptr;
    std::unique_ptr<MivoMediaPlayerBridge> bridge_;
    base::TimeDelta duration_;
    bool errored_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool muted_ = false;
    MIVOMediaPlayerRendererObserver* observer_ = nullptr;
    float volume_ = 1.0f;
    bool initialized_ = false;
    content::WebContents* web_contents_;
    int64_t last_interrupt_time_ = 0;
    WallClock clock_;
};

}  // namespace media

#endif
