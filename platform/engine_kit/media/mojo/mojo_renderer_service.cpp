/*
 * Passes calls from the renderer process to the owned renderer and returns its reports through
 * client_, adding media time reports of its own. Initialize comes first, since it binds client_,
 * and until then time updates are dropped. rate_, ended_ and errored_ together decide whether the
 * repeating timer runs, so a method that makes one of them stop playback also calls UpdateTimer.
 * Callbacks handed to the renderer hold only a weak pointer to alive_, and so do nothing once this
 * object is gone.
 */
#include "media/mojo/mojo_renderer_service.h"

#include <utility>

#include "base/logging.h"

namespace media {

namespace {

base::TimeDelta Now() { return base::TimeDelta::FromMicroseconds(base::TimeTicks::Now().ToInternalValue()); }

}  // namespace

MojoRendererService::MojoRendererService(std::unique_ptr<media::Renderer> renderer) : renderer_(std::move(renderer)) {}

MojoRendererService::~MojoRendererService()
{
    *alive_ = false;
    // The timer's task holds a bare this, so it stops before any member goes.
    time_updates_.Stop();
    // The renderer may report while it goes; nothing is sent from here on.
    client_.remote().Reset();
    // Goes here rather than with the members: resource_ is declared later and would be destroyed
    // first, while the renderer was given a bare pointer to it.
    renderer_.reset();
}

bool MojoRendererService::Bind(base::ScopedFD pipe, std::function<void()> disconnected)
{
    if (!mojom::BindRenderer(&receiver_, std::move(pipe), this)) return false;
    receiver_.set_disconnect_handler(std::move(disconnected));
    return true;
}

void MojoRendererService::Initialize(base::ScopedFD client, std::optional<mojom::MediaUrlParams> url_params,
                                     InitializeCallback callback)
{
    if (initialize_called_ || !renderer_) {
        LOG(ERROR) << "MojoRendererService Initialize refused: " << (renderer_ ? "called twice" : "no renderer");
        callback(PIPELINE_ERROR_INITIALIZATION_FAILED);
        return;
    }
    initialize_called_ = true;
    client_.Bind(std::move(client));
    if (url_params) {
        resource_ = std::make_unique<MediaResource>(MediaResource::Type::kUrl,
                                                    MediaResource::MediaUrlParams{url_params->media_url,
                                                                                  url_params->is_hls});
    } else {
        resource_ = std::make_unique<MediaResource>(MediaResource::Type::kStream);
    }
    std::weak_ptr<bool> alive = alive_;
    renderer_->Initialize(resource_.get(), this, [alive, callback](PipelineStatus status) {
        if (alive.lock()) callback(status);
    });
}

void MojoRendererService::Flush(std::function<void()> callback)
{
    // The service counts as paused from here: rate_ stays 0 until SetPlaybackRate, the one call
    // that can start the timer again.
    rate_ = 0;
    UpdateTimer();
    if (!renderer_) {
        callback();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    renderer_->Flush([alive, callback] {
        if (alive.lock()) callback();
    });
}

void MojoRendererService::StartPlayingFrom(base::TimeDelta time)
{
    if (!renderer_) return;
    ended_ = false;
    renderer_->StartPlayingFrom(time);
    SendTimeUpdate();
}

void MojoRendererService::SetPlaybackRate(double rate)
{
    if (!renderer_) return;
    rate_ = rate;
    renderer_->SetPlaybackRate(rate);
    UpdateTimer();
    SendTimeUpdate();
}

void MojoRendererService::SetVolume(float volume)
{
    if (renderer_) renderer_->SetVolume(volume);
}

void MojoRendererService::OnError(PipelineStatus status)
{
    // Nothing clears errored_, so the timer stays off after an error whatever rate is set later.
    errored_ = true;
    UpdateTimer();
    client_.OnError(status);
}

void MojoRendererService::OnEnded()
{
    ended_ = true;
    UpdateTimer();
    // The renderer process reads the last media time from this report.
    SendTimeUpdate();
    client_.OnEnded();
}

void MojoRendererService::OnBufferingStateChange(BufferingState state, int32_t reason)
{
    client_.OnBufferingStateChange(state, reason);
}

void MojoRendererService::OnVideoNaturalSizeChange(const gfx::Size& size)
{
    client_.OnVideoNaturalSizeChange(size.width(), size.height());
}

void MojoRendererService::SendTimeUpdate()
{
    if (!client_.remote().is_bound() || !renderer_) return;
    base::TimeDelta time = renderer_->GetMediaTime();
    // While playing, the renderer process may carry the time forward by up
    // to one interval before the next report.
    bool playing = rate_ > 0 && !ended_ && !errored_;
    // At rate 1.5 the bound lies 50 * 1000 * 1.5 = 75000 microseconds past the media time; when
    // paused, ended or errored it is the media time itself.
    base::TimeDelta bound =
        playing ? time + base::TimeDelta::FromMicroseconds(static_cast<int64_t>(kTimeUpdateIntervalMs * 1000 * rate_))
                : time;
    client_.OnTimeUpdate(time, bound, Now());
}

void MojoRendererService::UpdateTimer()
{
    bool playing = rate_ > 0 && !ended_ && !errored_;
    if (!playing) {
        time_updates_.Stop();
        return;
    }
    // A new rate needs no restart, since each tick reads rate_ afresh.
    if (time_updates_.IsRunning()) return;
    time_updates_.Start(base::TimeDelta::FromMilliseconds(kTimeUpdateIntervalMs), [this] { SendTimeUpdate(); });
}

}  // namespace media
