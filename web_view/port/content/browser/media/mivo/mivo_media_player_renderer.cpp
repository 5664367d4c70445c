/*
 * Sits between the media pipeline, the platform player bridge and the page. Pipeline calls go down
 * to the bridge that Initialize() creates; the bridge calls back with frames, sizes, duration and
 * errors, which are filtered and passed to the client extension or the renderer client. A per-page
 * observer keeps raw pointers to its renderers and passes muting changes on, so renderer and
 * observer each unhook from the other when they go. Most calls do nothing while there is no
 * bridge, and an error stops later seeks and rate changes.
 */
#include "port/content/browser/media/mivo/mivo_media_player_renderer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "base/logging.h"

namespace media {

const char MIVOMediaPlayerRendererObserver::kUserDataKey[] = "MIVOMediaPlayerRendererObserver";

MIVOMediaPlayerRendererObserver::MIVOMediaPlayerRendererObserver(content::WebContents* web_contents)
    : web_contents_(web_contents)
{
    web_contents_->AddObserver(this);
}

MIVOMediaPlayerRendererObserver::~MIVOMediaPlayerRendererObserver()
{
    // A renderer can outlive this object; without the reset its destructor would call
    // RemoveRenderer() on freed memory.
    for (MIVOMediaPlayerRenderer* renderer : renderers_) renderer->ForgetObserver();
    if (web_contents_) web_contents_->RemoveObserver(this);
}

MIVOMediaPlayerRendererObserver* MIVOMediaPlayerRendererObserver::FromWebContents(content::WebContents* web_contents)
{
    auto* observer = static_cast<MIVOMediaPlayerRendererObserver*>(web_contents->GetUserData(kUserDataKey));
    if (observer) return observer;
    auto made = std::make_unique<MIVOMediaPlayerRendererObserver>(web_contents);
    // The page takes ownership in the next step. The raw pointer stays good because moving a
    // unique_ptr leaves the object where it is.
    observer = made.get();
    web_contents->SetUserData(kUserDataKey, std::move(made));
    return observer;
}

void MIVOMediaPlayerRendererObserver::AddRenderer(MIVOMediaPlayerRenderer* renderer)
{
    renderers_.push_back(renderer);
}

void MIVOMediaPlayerRendererObserver::RemoveRenderer(MIVOMediaPlayerRenderer* renderer)
{
    renderers_.erase(std::remove(renderers_.begin(), renderers_.end(), renderer), renderers_.end());
}

void MIVOMediaPlayerRendererObserver::DidUpdateAudioMutingState(bool muted)
{
    for (MIVOMediaPlayerRenderer* renderer : renderers_) renderer->OnAudioMutingStateChanged(muted);
}

void MIVOMediaPlayerRendererObserver::WebContentsDestroyed()
{
    for (MIVOMediaPlayerRenderer* renderer : renderers_) renderer->ForgetObserver();
    renderers_.clear();
    // The web contents frees this as its user data right after.
    web_contents_ = nullptr;
}

MIVOMediaPlayerRenderer::MIVOMediaPlayerRenderer(int32_t /*render_process_id*/, int32_t /*routing_id*/,
                                                 content::WebContents* web_contents,
                                                 mojom::MediaPlayerRendererClientExtension* client_extension)
    : client_extension_(client_extension),
      web_contents_(web_contents),
      clock_([] { return static_cast<int64_t>(std::time(nullptr)); })
{
    if (!web_contents_) return;
    // Read once here because the observer only reports later changes.
    muted_ = web_contents_->IsAudioMuted();
    observer_ = MIVOMediaPlayerRendererObserver::FromWebContents(web_contents_);
    observer_->AddRenderer(this);
}

MIVOMediaPlayerRenderer::MIVOMediaPlayerRenderer(int32_t render_process_id, int32_t routing_id,
                                                 content::WebContents* web_contents,
                                                 base::ScopedFD extension_receiver,
                                                 base::ScopedFD client_extension_remote)
    : MIVOMediaPlayerRenderer(render_process_id, routing_id, web_contents, nullptr)
{
    // The delegated constructor has already joined the page's observer with no client extension
    // set. A bind that fails is only logged, and client_extension_ then stays null, which the
    // callbacks check for.
    owned_client_extension_ = std::make_unique<mojom::MediaPlayerRendererClientExtensionRemote>();
    if (owned_client_extension_->Bind(std::move(client_extension_remote))) {
        client_extension_ = owned_client_extension_.get();
    } else {
        LOG(ERROR) << "MIVOMediaPlayerRenderer: the client extension cannot be bound";
    }
    extension_receiver_ = std::make_unique<mojo::Receiver>();
    if (!mojom::BindMediaPlayerRendererExtension(extension_receiver_.get(), std::move(extension_receiver), this)) {
        LOG(ERROR) << "MIVOMediaPlayerRenderer: the extension receiver cannot be bound";
    }
}

MIVOMediaPlayerRenderer::~MIVOMediaPlayerRenderer()
{
    // The order cuts off callers first: no more muting changes, then no more FinishPaint()
    // messages, then the bridge, which holds this object as its client. The client extension goes
    // last because the bridge's callbacks use it.
    if (observer_) observer_->RemoveRenderer(this);
    extension_receiver_.reset();
    bridge_.reset();
    client_extension_ = nullptr;
    owned_client_extension_.reset();
}

void MIVOMediaPlayerRenderer::Initialize(MediaResource* resource, RendererClient* client,
                                         PipelineStatusCallback callback)
{
    renderer_client_ = client;
    if (!resource || resource->GetType() != MediaResource::Type::kUrl) {
        if (callback) callback(PIPELINE_ERROR_INITIALIZATION_FAILED);
        return;
    }
    const MediaResource::MediaUrlParams& params = resource->GetMediaUrlParams();
    bridge_ = std::make_unique<MivoMediaPlayerBridge>(params.media_url, std::string(), this, params.is_hls);
    if (bridge_->Initialize() != 0) {
        LOG(ERROR) << "media player Initialize failed";
        if (callback) callback(PIPELINE_ERROR_INITIALIZATION_FAILED);
        return;
    }
    // Set before the callback runs, so an error raised from inside it already reaches the renderer
    // client.
    initialized_ = true;
    if (callback) callback(PIPELINE_OK);
    LOG(INFO) << "media player Initialize ok";
}

void MIVOMediaPlayerRenderer::Flush(base::OnceClosure callback)
{
    if (callback) callback();
}

void MIVOMediaPlayerRenderer::StartPlayingFrom(base::TimeDelta time)
{
    if (errored_ || !bridge_) return;
    // Only seeks; playback itself starts in SetPlaybackRate(). Enough data is reported at once,
    // without waiting for the seek to finish.
    bridge_->SeekTo(time);
    if (renderer_client_) renderer_client_->OnBufferingStateChange(BUFFERING_HAVE_ENOUGH, 0);
}

// Each mode covers a band that includes its lower bound: 0.5 gives 0, 1.0 gives 1, 1.5 gives 2,
// 1.75 gives 3, and 2.0 or more gives 4.
int32_t MIVOMediaPlayerRenderer::SpeedModeForRate(double rate)
{
    if (rate < 1.0) return 0;
    if (rate < 1.25) return 1;
    if (rate < 1.75) return 2;
    if (rate < 2.0) return 3;
    return 4;
}

void MIVOMediaPlayerRenderer::SetPlaybackRate(double rate)
{
    if (errored_ || !bridge_) return;
    // NaN fails every comparison and would fall through to the top speed.
    if (std::isnan(rate)) {
        LOG(ERROR) << "playback rate is not a number";
        return;
    }
    // Zero is how the pipeline asks for a pause, and it must not reach the speed table, which
    // would make it mode 0 and start the player.
    if (rate <= 0) {
        bridge_->Pause();
        return;
    }
    bridge_->SetPlaybackSpeed(SpeedModeForRate(rate));
    bridge_->Start();
}

void MIVOMediaPlayerRenderer::SetVolume(float volume)
{
    // Volume and muting are stored apart and sent together, so unmuting brings back the last
    // volume.
    volume_ = volume;
    if (bridge_) bridge_->SetVolume(muted_, volume_);
}

base::TimeDelta MIVOMediaPlayerRenderer::GetMediaTime()
{
    return bridge_ ? bridge_->GetMediaTime() : base::TimeDelta();
}

RendererType MIVOMediaPlayerRenderer::GetRendererType()
{
    return RendererType::kMivoMediaPlayer;
}

void MIVOMediaPlayerRenderer::FinishPaint(int32_t fd)
{
    if (bridge_) bridge_->FinishPaint(fd);
}

void MIVOMediaPlayerRenderer::OnAudioMutingStateChanged(bool muted)
{
    muted_ = muted;
    if (bridge_) bridge_->SetVolume(muted_, volume_);
}

void MIVOMediaPlayerRenderer::OnFrameAvailable(int32_t fd, uint32_t size, int32_t coded_width, int32_t coded_height,
                                               int32_t visible_width, int32_t visible_height, int32_t format)
{
    if (!client_extension_) return;
    mojom::MediaPlayerBufferInfo info;
    // The duplicate belongs to info and is closed with it, which leaves the bridge's own
    // descriptor open. The close-on-exec flag keeps it out of programs started later.
    info.handle.reset(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!info.handle.is_valid()) {
        LOG(ERROR) << "dup buffer fd failed fd=" << fd;
        return;
    }
    info.size = size;
    // The bridge's number for the buffer, not the duplicate's; FinishPaint() passes such a number
    // back to the bridge.
    info.fd = fd;
    info.coded_width = coded_width;
    info.coded_height = coded_height;
    info.visible_width = visible_width;
    info.visible_height = visible_height;
    info.format = format;
    client_extension_->OnFrameUpdate(std::move(info));
}

void MIVOMediaPlayerRenderer::OnMediaDurationChanged(base::TimeDelta duration)
{
    // A duration of zero is reported as unbounded. Mapping it before the comparison means a first
    // zero is still announced, as duration_ starts at zero, and a repeated one is not.
    if (duration.InMicroseconds() == 0) duration = base::TimeDelta::Max();
    if (duration.InMicroseconds() == duration_.InMicroseconds()) return;
    duration_ = duration;
    if (client_extension_) client_extension_->OnDurationChange(duration_);
}

void MIVOMediaPlayerRenderer::OnPlaybackComplete()
{
    if (renderer_client_) renderer_client_->OnEnded();
}

void MIVOMediaPlayerRenderer::OnError(int32_t error)
{
    if (error == 3) return;
    LOG(ERROR) << "OnError" << " Error: " << error;
    // Nothing here clears this again, so StartPlayingFrom() and SetPlaybackRate() stay without
    // effect from now on. Before initialization succeeds the client is not told from here, as
    // Initialize() reports its own failure through its callback.
    errored_ = true;
    if (initialized_ && renderer_client_) renderer_client_->OnError(PIPELINE_ERROR_EXTERNAL_RENDERER_FAILED);
}

void MIVOMediaPlayerRenderer::OnVideoSizeChanged(int32_t width, int32_t height)
{
    // Clamped before comparing, so a first report of -1 by -1 equals the initial 0 by 0 and is not
    // sent.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    if (client_extension_) client_extension_->OnVideoSizeChange(width_, height_);
}

void MIVOMediaPlayerRenderer::OnPlayerInterruptEvent(int32_t value)
{
    if (!web_contents_) {
        LOG(ERROR) << "web contents is nullptr";
        return;
    }
    std::shared_ptr<content::MediaSession> session = web_contents_->GetOrCreateMediaSession();
    if (!session) {
        LOG(ERROR) << "get mediaSession is nullptr";
        return;
    }
    LOG(INFO) << "On Player InterruptEvent value:" << value;
    int32_t interval = session->audio_resume_interval();
    if (value == 2 || value == 3) {
        // The time is kept only when the session allows automatic resuming, that is, with an
        // interval of at least 1 second.
        if (interval >= 1) last_interrupt_time_ = clock_();
        session->Suspend(content::MediaSession::SuspendType::kSystem);
    } else if (value == 1) {
        // With an interval of 30 and an interruption at second 100, a resume at 130 goes through
        // and one at 131 does not. A session that is not suspended is left alone.
        if (interval >= 1 && clock_() - last_interrupt_time_ <= interval &&
            session->state() == content::MediaSession::State::kSuspended) {
            session->Resume(content::MediaSession::SuspendType::kSystem);
        }
    }
}

void MIVOMediaPlayerRenderer::OnAudioStateChanged(bool audible)
{
    if (!web_contents_) return;
    // The page keeps a count rather than a flag, so one player falling silent does not hide
    // another that is still audible.
    if (audible) {
        web_contents_->IncrementAudiblePlatformPlayers();
    } else {
        web_contents_->DecrementAudiblePlatformPlayers();
    }
}

}  // namespace media
