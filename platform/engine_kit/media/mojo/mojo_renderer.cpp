/*
 * Drives a renderer in the browser over one message pipe and receives its reports over a second,
 * which Initialize creates. Initialize has to come first, since it binds both and records the
 * client that reports are passed to. Between reports the media time is computed locally from the
 * last reported time, its bound, the capture stamp and the rate. Losing either pipe leads to
 * OnConnectionError, which closes both and settles the callbacks still waiting.
 */
#include "media/mojo/mojo_renderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/logging.h"

namespace media {

// The pipe is only stored here and bound in Initialize. The default clock expresses monotonic
// ticks as a TimeDelta so they can be compared with the capture stamps in reports.
MojoRenderer::MojoRenderer(std::shared_ptr<base::TaskRunner> media_task_runner, base::ScopedFD renderer_pipe)
    : media_task_runner_(std::move(media_task_runner)),
      pending_renderer_(std::move(renderer_pipe)),
      clock_([] { return base::TimeDelta::FromMicroseconds(base::TimeTicks::Now().ToInternalValue()); })
{
}

MojoRenderer::~MojoRenderer() = default;

void MojoRenderer::Initialize(MediaResource* resource, media::RendererClient* client, PipelineStatusCallback callback)
{
    client_ = client;
    base::ScopedFD client_end, browser_end;
    // The chain stops at the first failure, and the callback then runs before Initialize returns.
    // Binding moves pending_renderer_ away, so the pipe can be used for one attempt only.
    if (!resource || !remote_.Bind(std::move(pending_renderer_)) || !mojo::CreateMessagePipe(&client_end, &browser_end) ||
        !mojom::BindRendererClient(&client_receiver_, std::move(client_end), this)) {
        LOG(ERROR) << "MojoRenderer Initialize: no pipe to the browser's renderer";
        if (callback) callback(PIPELINE_ERROR_INITIALIZATION_FAILED);
        return;
    }
    // Kept in a member and not in the reply's closure, so that OnConnectionError can still run it
    // when no reply comes.
    init_callback_ = std::move(callback);
    remote_.remote().set_disconnect_handler([this] { OnConnectionError(); });
    client_receiver_.set_disconnect_handler([this] { OnConnectionError(); });
    std::optional<mojom::MediaUrlParams> url_params;
    if (resource->GetType() == MediaResource::Type::kUrl) {
        url_params = mojom::MediaUrlParams{resource->GetMediaUrlParams().media_url,
                                           resource->GetMediaUrlParams().is_hls};
    }
    remote_.Initialize(std::move(browser_end), std::move(url_params), [this](int32_t status) {
        // Taken out and cleared before the call: a moved-from std::function has no specified
        // state, and the callback may call back into this object.
        PipelineStatusCallback callback = std::move(init_callback_);
        init_callback_ = nullptr;
        if (callback) callback(static_cast<PipelineStatus>(status));
    });
}

void MojoRenderer::Flush(base::OnceClosure callback)
{
    // At rate 0 GetMediaTime returns time_ as it stands, without carrying it forward.
    rate_ = 0;
    // Without a pipe no reply could arrive, so the flush completes at once.
    if (disconnected_ || !remote_.remote().is_bound()) {
        if (callback) callback();
        return;
    }
    flush_callback_ = std::move(callback);
    remote_.Flush([this] {
        base::OnceClosure done = std::move(flush_callback_);
        flush_callback_ = nullptr;
        if (done) done();
    });
}

void MojoRenderer::StartPlayingFrom(base::TimeDelta time)
{
    // Until the browser reports, the media time is where playing starts.
    time_ = max_time_ = time;
    capture_time_ = clock_();
    remote_.StartPlayingFrom(time);
}

// GetMediaTime needs the old rate_ and capture_time_, so it must run before either changes. At 10
// s and rate 1, a change to rate 2 after 2 s sets time_ to 12 s; one second later the time is 14
// s, if max_time_ allows.
void MojoRenderer::SetPlaybackRate(double rate)
{
    // Carried forward at the old rate up to now, then at the new one.
    time_ = GetMediaTime();
    capture_time_ = clock_();
    // Pulling the bound in means a later resume stays at this time until the browser reports
    // again.
    if (rate <= 0) max_time_ = time_;
    rate_ = rate;
    remote_.SetPlaybackRate(rate);
}

void MojoRenderer::SetVolume(float volume) { remote_.SetVolume(volume); }

base::TimeDelta MojoRenderer::GetMediaTime()
{
    // With time_ 5 s, max_time_ 5.5 s and rate 2, 100 ms of clock gives 5.2 s, while a full second
    // stops at 5.5 s. The lower clamp keeps a clock reading before capture_time_ from moving the
    // time back.
    if (rate_ <= 0 || max_time_ <= time_) return time_;
    double elapsed_us = static_cast<double>((clock_() - capture_time_).InMicroseconds()) * rate_;
    double span_us = static_cast<double>((max_time_ - time_).InMicroseconds());
    int64_t advanced = static_cast<int64_t>(std::clamp(elapsed_us, 0.0, span_us));
    return time_ + base::TimeDelta::FromMicroseconds(advanced);
}

void MojoRenderer::OnTimeUpdate(base::TimeDelta time, base::TimeDelta max_time, base::TimeDelta capture_time)
{
    time_ = time;
    // A bound below the reported time is raised to it, which holds the time still until the next
    // report.
    max_time_ = std::max(time, max_time);
    // A capture stamp from the future (another clock) counts from now.
    capture_time_ = std::min(capture_time, clock_());
}

void MojoRenderer::OnBufferingStateChange(int32_t state, int32_t reason)
{
    if (client_) client_->OnBufferingStateChange(static_cast<BufferingState>(state), reason);
}

void MojoRenderer::OnError(int32_t status)
{
    if (client_) client_->OnError(static_cast<PipelineStatus>(status));
}

void MojoRenderer::OnEnded()
{
    if (client_) client_->OnEnded();
}

void MojoRenderer::OnVideoNaturalSizeChange(int32_t width, int32_t height)
{
    if (client_) client_->OnVideoNaturalSizeChange(gfx::Size(width, height));
}

void MojoRenderer::OnConnectionError()
{
    if (disconnected_) return;
    // Set before any callback runs, so the other pipe's handler or a re-entrant call returns at
    // the check above and the loss is reported once.
    disconnected_ = true;
    LOG(ERROR) << "MojoRenderer lost the browser's renderer";
    remote_.remote().Reset();
    client_receiver_.Reset();
    // A pending Initialize learns of the loss through its own callback; the client's OnError is
    // used only once that has been answered.
    if (init_callback_) {
        PipelineStatusCallback callback = std::move(init_callback_);
        init_callback_ = nullptr;
        callback(PIPELINE_ERROR_INITIALIZATION_FAILED);
    } else if (client_) {
        client_->OnError(PIPELINE_ERROR_DISCONNECTED);
    }
    if (flush_callback_) {
        base::OnceClosure done = std::move(flush_callback_);
        flush_callback_ = nullptr;
        done();
    }
}

std::unique_ptr<MojoRenderer> MojoRendererFactory::CreateMediaPlayerRenderer(
    base::ScopedFD extension_receiver, base::ScopedFD client_extension_remote,
    std::shared_ptr<base::TaskRunner> media_task_runner)
{
    base::ScopedFD ours, theirs;
    if (!interface_factory_ || !mojo::CreateMessagePipe(&ours, &theirs)) return nullptr;
    // The browser gets the other end of the new pipe. The renderer returned below holds ours, and
    // still needs Initialize before it can be used.
    interface_factory_->CreateMediaPlayerRenderer(std::move(client_extension_remote), std::move(theirs),
                                                  std::move(extension_receiver));
    return std::make_unique<MojoRenderer>(std::move(media_task_runner), std::move(ours));
}

}  // namespace media
