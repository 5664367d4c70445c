/*
 * Turns frames that arrive as shared buffers into painted video frames and returns each buffer to
 * its sender. OnFrameUpdate maps the buffer, wraps or converts its pixels, queues a record and
 * hands the frame to the compositor; the compositor's finish-paint callback then posts
 * OnFinishPaintCallback, which gives back the oldest record. The queue of records is the shared
 * state, touched on the media task runner, and its front is the oldest frame. Initialize must come
 * before the first frame is painted, since it installs that callback. Playback control bypasses
 * all this and is forwarded to the message renderer.
 */
#include "port/content/renderer/media/mivo/mivo_media_player_renderer_client.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/logging.h"
#include "media/base/video_frame_convert.h"
#include "window_adapter.h"

namespace content {

namespace {

// Runs task on runner with the client still alive, at once when already
// there.
template <class Task>
bool OnRunner(const std::shared_ptr<base::TaskRunner>& runner, const std::shared_ptr<bool>& alive, Task task)
{
    // False means that nothing was posted and the caller must go on inline; a null runner counts
    // as already being there.
    if (!runner || runner->RunsTasksInCurrentSequence()) return false;
    std::weak_ptr<bool> weak = alive;
    runner->PostTask([weak, task = std::move(task)]() mutable {
        // The lock is a test and does not hold the client, so the client has to be destroyed on
        // this same runner for the answer to stay true while task runs.
        if (weak.lock()) task();
    });
    return true;
}

}  // namespace

MIVOMediaPlayerRendererClient::MIVOMediaPlayerRendererClient(std::shared_ptr<base::TaskRunner> media_task_runner,
                                                             media::VideoFrameCompositor* compositor,
                                                             media::mojom::MediaPlayerRendererExtension* extension)
    : media_task_runner_(std::move(media_task_runner)), compositor_(compositor), extension_(extension)
{
}

// extension_ points at this object's own extension_remote_, so GiveBack works the same way for
// both constructors; the remote has no pipe until Initialize binds it.
MIVOMediaPlayerRendererClient::MIVOMediaPlayerRendererClient(std::shared_ptr<base::TaskRunner> media_task_runner,
                                                             media::VideoFrameCompositor* compositor,
                                                             std::unique_ptr<media::Renderer> message_renderer,
                                                             base::ScopedFD client_extension_receiver,
                                                             base::ScopedFD extension_remote)
    : message_renderer_(std::move(message_renderer)),
      media_task_runner_(std::move(media_task_runner)),
      compositor_(compositor),
      extension_(&extension_remote_),
      pending_client_extension_receiver_(std::move(client_extension_receiver)),
      pending_extension_remote_(std::move(extension_remote))
{
}

MIVOMediaPlayerRendererClient::~MIVOMediaPlayerRendererClient()
{
    for (const FrameBufferRecord& record : records_) {
        munmap(record.address, record.length);
        close(record.local_fd);
    }
    records_.clear();
    *alive_ = false;
    // The callback captures this and the compositor outlives the client, so it has to be removed
    // here.
    if (compositor_) compositor_->SetOnFinishPaintCallback(nullptr);
    client_extension_receiver_.Reset();
    extension_remote_.remote().Reset();
    message_renderer_.reset();
}

void MIVOMediaPlayerRendererClient::Initialize(media::MediaResource* resource, media::RendererClient* client,
                                               media::PipelineStatusCallback callback)
{
    // A client built on a bare extension has no pending pipe ends and skips both binds.
    if (pending_extension_remote_.is_valid()) extension_remote_.Bind(std::move(pending_extension_remote_));
    if (pending_client_extension_receiver_.is_valid()) {
        media::mojom::BindMediaPlayerRendererClientExtension(&client_extension_receiver_,
                                                             std::move(pending_client_extension_receiver_), this);
    }
    Initialize(resource, client);
    // Without a message renderer the compositor callback is already installed, yet the pipeline is
    // told that initialisation failed.
    if (!message_renderer_) {
        if (callback) callback(media::PIPELINE_ERROR_INITIALIZATION_FAILED);
        return;
    }
    std::weak_ptr<bool> weak = alive_;
    message_renderer_->Initialize(resource, client, [this, weak, callback](media::PipelineStatus status) {
        if (!weak.lock()) return;
        // The platform decodes in the browser: the pipeline learns that
        // much, and no counters.
        if (status == media::PIPELINE_OK && renderer_client_) {
            // Sent before callback runs, so the client has the statistics by the time it hears the
            // status.
            media::PipelineStatistics statistics;
            statistics.audio_pipeline_info = {4, true, false, 0};
            statistics.video_pipeline_info = {9, true, false, 0};
            renderer_client_->OnStatisticsUpdate(statistics);
        }
        if (callback) callback(status);
    });
}

void MIVOMediaPlayerRendererClient::Flush(base::OnceClosure callback)
{
    if (message_renderer_) {
        message_renderer_->Flush(std::move(callback));
    } else if (callback) {
        // With nothing to flush the callback runs at once; otherwise the caller would wait for
        // ever.
        callback();
    }
}

void MIVOMediaPlayerRendererClient::StartPlayingFrom(base::TimeDelta time)
{
    if (message_renderer_) message_renderer_->StartPlayingFrom(time);
}

void MIVOMediaPlayerRendererClient::SetPlaybackRate(double rate)
{
    if (message_renderer_) message_renderer_->SetPlaybackRate(rate);
}

void MIVOMediaPlayerRendererClient::SetVolume(float volume)
{
    if (message_renderer_) message_renderer_->SetVolume(volume);
}

base::TimeDelta MIVOMediaPlayerRendererClient::GetMediaTime()
{
    return message_renderer_ ? message_renderer_->GetMediaTime() : base::TimeDelta();
}

std::unique_ptr<media::Renderer> MIVOMediaPlayerRendererClientFactory::CreateRenderer(
    std::shared_ptr<base::TaskRunner> media_task_runner, media::VideoFrameCompositor* video_sink)
{
    base::ScopedFD client_extension_receiver, client_extension_remote, extension_receiver, extension_remote;
    // Each pipe has one end kept and one sent: frames come in on client_extension_receiver, and
    // FinishPaint goes out on extension_remote. The other two ends go to the message renderer's
    // factory.
    if (!mojo_factory_ || !mojo::CreateMessagePipe(&client_extension_receiver, &client_extension_remote) ||
        !mojo::CreateMessagePipe(&extension_receiver, &extension_remote)) {
        LOG(ERROR) << "MIVOMediaPlayerRendererClientFactory: no pipes for the renderer";
        return nullptr;
    }
    std::unique_ptr<media::Renderer> message_renderer = mojo_factory_->CreateMediaPlayerRenderer(
        std::move(extension_receiver), std::move(client_extension_remote), media_task_runner);
    if (!message_renderer) {
        LOG(ERROR) << "MIVOMediaPlayerRendererClientFactory: no message renderer";
        return nullptr;
    }
    return std::make_unique<MIVOMediaPlayerRendererClient>(std::move(media_task_runner), video_sink,
                                                           std::move(message_renderer),
                                                           std::move(client_extension_receiver),
                                                           std::move(extension_remote));
}

void MIVOMediaPlayerRendererClient::Initialize(media::MediaResource* resource, media::RendererClient* client)
{
    media_resource_ = resource;
    renderer_client_ = client;
    if (!compositor_) return;
    // The compositor may paint on a sequence of its own: the callback only
    // posts, so a frame's record is in the queue before its paint is seen.
    std::weak_ptr<bool> weak = alive_;
    // Copied out of the client so that the callback reads no member on the compositor's sequence;
    // this is used only after weak has locked on the runner.
    auto runner = media_task_runner_;
    compositor_->SetOnFinishPaintCallback([this, weak, runner] {
        runner->PostTask([this, weak] {
            if (weak.lock()) OnFinishPaintCallback();
        });
    });
}

void MIVOMediaPlayerRendererClient::OnVideoSizeChange(int32_t width, int32_t height)
{
    if (renderer_client_) renderer_client_->OnVideoNaturalSizeChange(gfx::Size(width, height));
}

void MIVOMediaPlayerRendererClient::OnDurationChange(base::TimeDelta duration)
{
    if (media_resource_) media_resource_->ForwardDurationChangeToDemuxerHost(duration);
}

// The mapping goes before FinishPaint, because the browser may refill the buffer once told.
// browser_fd is the sender's number for the buffer and means nothing as a descriptor here;
// local_fd is the one to close.
void MIVOMediaPlayerRendererClient::GiveBack(const FrameBufferRecord& record)
{
    munmap(record.address, record.length);
    close(record.local_fd);
    if (extension_) extension_->FinishPaint(record.browser_fd);
}

void MIVOMediaPlayerRendererClient::OnFrameUpdate(media::mojom::MediaPlayerBufferInfo info)
{
    // The info carries a descriptor, so it is moved into shared storage that the posted lambda and
    // the inline path can both use. When OnRunner returns false the lambda has not run and the
    // info is still intact.
    auto shared = std::make_shared<media::mojom::MediaPlayerBufferInfo>(std::move(info));
    if (OnRunner(media_task_runner_, alive_, [this, shared] { OnFrameUpdate(std::move(*shared)); })) return;
    media::mojom::MediaPlayerBufferInfo& frame = *shared;

    FrameBufferRecord record;
    record.browser_fd = frame.fd;
    // From here the record owns the descriptor, and every way out must close it or queue the
    // record.
    record.local_fd = frame.handle.release();
    record.length = frame.size;
    // Pages past the end of a file map but fault when read: a size beyond
    // the buffer is refused as a failed map.
    struct stat file {};
    // With a file of 4096 bytes and a frame.size of 8192, too_long is true and mmap is not called.
    // A size of 0 does reach mmap, which refuses it, and takes the same exit.
    bool too_long = fstat(record.local_fd, &file) == 0 && S_ISREG(file.st_mode) &&
                    static_cast<uint64_t>(file.st_size) < frame.size;
    void* mapped = too_long ? MAP_FAILED : mmap(nullptr, frame.size, PROT_READ, MAP_SHARED, record.local_fd, 0);
    // No mmap call has set errno in this case, so the log would otherwise show a stale value.
    if (too_long) errno = EINVAL;
    if (mapped == MAP_FAILED) {
        LOG(ERROR) << "Render client map failed err:" << errno << " coded_width:" << frame.coded_width
                   << " coded_height:" << frame.coded_height << " visible_width:" << frame.visible_width
                   << " visible_height:" << frame.visible_height << " fd:" << record.local_fd << " mapped:" << mapped
                   << " format:" << frame.format << " size:" << frame.size;
        // There is nothing to unmap, so GiveBack does not fit, but the browser still needs its
        // buffer back.
        close(record.local_fd);
        if (extension_) extension_->FinishPaint(record.browser_fd);
        return;
    }
    record.address = mapped;

    // Negative sizes from the message become 0, so -5 x 720 gives 0 x 720.
    gfx::Size coded(std::max(0, frame.coded_width), std::max(0, frame.coded_height));
    gfx::Rect visible(0, 0, std::max(0, frame.visible_width), std::max(0, frame.visible_height));
    gfx::Size natural = visible.size();
    const auto* bytes = static_cast<const uint8_t*>(mapped);
    std::shared_ptr<media::VideoFrame> shown;
    if (frame.format == static_cast<int32_t>(MIVO::Pexa::PixelFormatAdapter::PIXEL_FMT_YCBCR_420_SP)) {
        // Wrapping refers to the mapped bytes without copying them. A null result falls through to
        // the check on shown below.
        auto wrapped = media::VideoFrame::WrapExternalData(media::PIXEL_FORMAT_NV12, coded, visible, natural, bytes,
                                                           frame.size, base::TimeDelta());
        if (wrapped) {
            shown = media::ConvertAndScaleFrame(*wrapped, coded.width(), coded.height());
            if (!shown) {
                LOG(ERROR) << "Convert failed msg:" << "NV12 " << coded.width() << "x" << coded.height()
                           << " to I420 refused";
                GiveBack(record);
                return;
            }
            // Conversion ran at the coded size, so the visible part is set again: for 1920x1088
            // coded and 1920x1080 visible, the last 8 rows stay hidden.
            shown->set_visible_rect(visible, natural);
        }
    } else {
        // Every other format value is read as ABGR. This frame points straight into the mapping,
        // which must therefore outlast its painting.
        shown = media::VideoFrame::WrapExternalData(media::PIXEL_FORMAT_ABGR, coded, visible, natural, bytes,
                                                    frame.size, base::TimeDelta());
    }
    if (!shown) {
        // Kept, the mapping and the browser's buffer would never come back
        // and the browser's queue would starve: released as a failed
        // conversion is.
        GiveBack(record);
        return;
    }
    // Queued before painting, so the finish-paint callback finds this record at the back.
    records_.push_back(record);
    if (compositor_) compositor_->PaintSingleFrame(std::move(shown), false);
}

// Gives back at most one record a call. With A alone nothing happens; once B is queued and
// painted, A goes back and B stays.
void MIVOMediaPlayerRendererClient::OnFinishPaintCallback()
{
    if (OnRunner(media_task_runner_, alive_, [this] { OnFinishPaintCallback(); })) return;
    // The newest frame stays mapped: the compositor may paint it again.
    if (records_.size() < 2) return;
    // Copied, since pop_front destroys the element that GiveBack still needs.
    FrameBufferRecord oldest = records_.front();
    records_.pop_front();
    GiveBack(oldest);
}

}  // namespace content
