/*
 * Captures the default display through the platform's screen capture adapter and serves the frames
 * on request. The platform announces a buffer to ScreenCaptureCallback, which posts to the
 * capturer's task runner; OnVideoBufferAvailable then checks the buffer, copies it into a
 * DesktopFrame and leaves that in a one-place queue. CaptureFrame takes the frame out and hands it
 * to the callback given to Start. One mutex guards the queued frame and the shared memory factory.
 * A failed Init is final and is reported by CaptureFrame as a permanent error.
 */
#include "port/third_party/webrtc/modules/desktop_capture/mivo/base_window_capturer.h"

#include <cstring>

#include "base/logging.h"
#include "mivo_adapter_helper.h"
#include "window_adapter.h"

namespace webrtc {

using namespace MIVO::Pexa;

namespace {

// Carries the platform's notices to the capturer's task runner. It holds the capturer as a bare
// pointer plus a weak token, so it never keeps the capturer alive.
class ScreenCaptureCallback : public ScreenCaptureCallbackAdapter {
public:
    ScreenCaptureCallback(std::shared_ptr<base::TaskRunner> runner, std::weak_ptr<int> alive,
                          BaseWindowCapturer* capturer)
        : runner_(std::move(runner)), alive_(std::move(alive)), capturer_(capturer)
    {
    }
    // An error is only logged; the capturer's state does not change, so CaptureFrame goes on
    // reporting a temporary error while no frame arrives.
    void OnError(int32_t error_code) override { LOG(ERROR) << "OnError errorCode: " << error_code; }
    void OnAudioBufferAvailable(bool, AudioCaptureSourceTypeAdapter) override {}
    void OnVideoBufferAvailable(bool is_ready) override
    {
        if (!is_ready) {
            LOG(ERROR) << "OnVideoBufferAvailable isReady is false";
            return;
        }
        // "OnVideoBufferAvailable": a capturer gone by then acquires nothing.
        runner_->PostTask([alive = alive_, capturer = capturer_] {
            // The destructor drops the token first, so a task that runs afterwards does not touch
            // the pointer. The token does not delay destruction, so the capturer must not be
            // destroyed on another thread while this runs.
            if (alive.lock()) capturer->OnVideoBufferAvailable();
        });
    }

private:
    std::shared_ptr<base::TaskRunner> runner_;
    std::weak_ptr<int> alive_;
    BaseWindowCapturer* capturer_;
};

// Asks for the raw stream of the home screen at the given size. The RGBA surface source goes with
// the format check in OnVideoBufferAvailable, which refuses other formats. Microphone settings are
// filled in too, though Init switches the microphone off.
ScreenCaptureConfigAdapter CaptureConfig(int32_t width, int32_t height)
{
    ScreenCaptureConfigAdapter config;
    config.captureMode = static_cast<int32_t>(CaptureModeAdapter::CAPTURE_HOME_SCREEN);
    config.dataType = static_cast<int32_t>(DataTypeAdapter::ORIGINAL_STREAM_DATA_TYPE);
    config.audioInfo.micCapInfo.audioSampleRate = 16000;
    config.audioInfo.micCapInfo.audioChannels = 2;
    config.audioInfo.micCapInfo.audioSource = static_cast<int32_t>(AudioCaptureSourceTypeAdapter::SOURCE_DEFAULT);
    config.videoInfo.videoCapInfo.displayId = 0;
    config.videoInfo.videoCapInfo.videoFrameWidth = width;
    config.videoInfo.videoCapInfo.videoFrameHeight = height;
    config.videoInfo.videoCapInfo.videoSource = static_cast<int32_t>(VideoSourceTypeAdapter::VIDEO_SOURCE_SURFACE_RGBA);
    return config;
}

}  // namespace

BaseWindowCapturer::BaseWindowCapturer(int32_t kind)
    : BaseWindowCapturer(kind, MivoAdapterHelper::GetInstance()->CreateDisplayMgrAdapter(),
                         MivoAdapterHelper::GetInstance()->CreateScreenCaptureAdapter())
{
}

BaseWindowCapturer::BaseWindowCapturer(int32_t kind, std::unique_ptr<DisplayManagerAdapter> display,
                                       std::unique_ptr<ScreenCaptureAdapter> capture)
    : kind_(kind), capture_(std::move(capture))
{
    // Init uses capture_, so the adapter has to be in place by now. Dropping it on failure means
    // that a capturer with init_failed_ set holds no adapter.
    Init(std::move(display));
    if (init_failed_) capture_.reset();
}

// init_failed_ starts as true and is cleared only on the last line, so every early return leaves
// the capturer marked as failed.
void BaseWindowCapturer::Init(std::unique_ptr<DisplayManagerAdapter> display)
{
    // Frames are later handled on this runner, so the capturer must be built on a thread that has
    // one.
    task_runner_ = base::GetCurrentTaskRunner();
    if (!task_runner_) {
        LOG(ERROR) << "get task runner failed";
        return;
    }
    if (!display) {
        LOG(ERROR) << "create display manager Adapter failed";
        return;
    }
    std::shared_ptr<DisplayAdapter> screen = display->GetDefaultDisplay();
    if (!screen) {
        LOG(ERROR) << "display manager GetDefaultDisplay failed";
        return;
    }
    // This size only configures the capture; the copy later goes by the size each buffer reports.
    int32_t width = screen->GetWidth();
    int32_t height = screen->GetHeight();
    LOG(INFO) << "screen capture videoFrameWidth: " << width << "; videoFrameHeight: " << height;
    if (!capture_) {
        LOG(ERROR) << "create screen capture adapter failed";
        return;
    }
    if (capture_->Init(CaptureConfig(width, height)) != 0) {
        LOG(ERROR) << "screen capture init failed";
        return;
    }
    capture_->SetMicrophoneEnable(false);
    auto callback = std::make_shared<ScreenCaptureCallback>(task_runner_, alive_, this);
    if (capture_->SetCaptureCallback(callback) != 0) {
        LOG(ERROR) << "screen capture set capture callback failed";
        return;
    }
    LOG(INFO) << "BaseWindowCapturer init success";
    init_failed_ = false;
}

BaseWindowCapturer::~BaseWindowCapturer()
{
    LOG(DEBUG) << "BaseWindowCapturer::~BaseWindowCapturer";
    // Dropped before the capture stops, so that notices already queued on the runner find the
    // token gone.
    alive_.reset();
    if (capture_) capture_->StopCapture();
    capture_.reset();
    std::lock_guard<std::mutex> hold(lock_);
    queue_frame_.reset();
    shared_memory_factory_.reset();
}

void BaseWindowCapturer::Start(Callback* callback)
{
    // Stored even when Init failed, because CaptureFrame needs it to report the permanent error. A
    // second Start also replaces the callback, although the capture is not started again.
    callback_ = callback;
    if (init_failed_) {
        LOG(ERROR) << "init failed";
        return;
    }
    if (started_) {
        LOG(INFO) << "already started, no need to start again";
        return;
    }
    if (capture_->StartCapture() != 0) {
        LOG(ERROR) << "start capture failed";
        return;
    }
    // Set only on success, so Start can be called again after a failed attempt.
    started_ = true;
    LOG(INFO) << "start capture success";
}

void BaseWindowCapturer::SetSharedMemoryFactory(std::unique_ptr<SharedMemoryFactory> factory)
{
    LOG(DEBUG) << "set shared memory factory";
    // The factory is used under the same lock when a frame is created, so it cannot be swapped in
    // the middle of that.
    std::lock_guard<std::mutex> hold(lock_);
    shared_memory_factory_ = std::move(factory);
}

void BaseWindowCapturer::OnVideoBufferAvailable()
{
    if (init_failed_ || !capture_) {
        LOG(ERROR) << "init failed";
        return;
    }
    // Once a buffer is acquired, each way out of this method must release it; a null buffer leaves
    // nothing to release.
    std::unique_ptr<SurfaceBufferAdapter> buffer = capture_->AcquireVideoBuffer();
    if (!buffer) {
        LOG(ERROR) << "acquire video buffer failed";
        return;
    }
    if (buffer->GetFormat() != static_cast<int32_t>(PixelFormatAdapter::PIXEL_FMT_RGBA_8888)) {
        LOG(ERROR) << "buffer format error";
        capture_->ReleaseVideoBuffer();
        return;
    }
    int32_t width = buffer->GetWidth();
    int32_t height = buffer->GetHeight();
    int32_t stride = buffer->GetStride();
    uint32_t size = buffer->GetSize();
    LOG(DEBUG) << "screen capture buffer, width: " << width << ", height: " << height << "; buffSize: " << size
               << ", stride:" << stride;
    // A row shorter than its pixels would make the copy read past the buffer.
    int64_t row_bytes = static_cast<int64_t>(width) * DesktopFrame::kBytesPerPixel;
    // The products are taken in 64 bits so large sizes cannot wrap. With 4 bytes per pixel, a
    // width of 1080 needs rows of 4320 bytes; with a stride of 4352 and a height of 2400 the
    // buffer must hold at least 10444800 bytes.
    if (width <= 0 || height <= 0 || stride < row_bytes ||
        static_cast<int64_t>(size) < static_cast<int64_t>(height) * stride) {
        LOG(ERROR) << "screen capture buff size error";
        capture_->ReleaseVideoBuffer();
        return;
    }
    std::unique_ptr<DesktopFrame> frame;
    {
        std::lock_guard<std::mutex> hold(lock_);
        frame = shared_memory_factory_ ? SharedMemoryDesktopFrame::Create({width, height}, shared_memory_factory_.get())
                                       : BasicDesktopFrame::Create({width, height});
    }
    const uint8_t* source = static_cast<const uint8_t*>(buffer->GetVirAddr());
    if (!frame || !frame->data() || !source) {
        LOG(ERROR) << "data or GetVirAddr failed";
        capture_->ReleaseVideoBuffer();
        return;
    }
    uint8_t* dest = frame->data();
    // Copied row by row because the two strides may differ. With 4320 bytes of pixels and a source
    // stride of 4352, the 32 bytes of padding are stepped over.
    for (int32_t row = 0; row < height; ++row) {
        std::memcpy(dest, source, static_cast<size_t>(row_bytes));
        source += stride;
        dest += frame->stride();
    }
    frame->mark_whole_frame_updated();
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Replaces a frame nobody has fetched yet, so a slow consumer gets the newest picture
        // rather than a backlog.
        queue_frame_ = std::move(frame);
    }
    // Released only now, because the copy reads straight from the buffer's memory.
    capture_->ReleaseVideoBuffer();
}

void BaseWindowCapturer::CaptureFrame()
{
    if (!callback_) return;
    if (init_failed_) {
        callback_->OnCaptureResult(Result::ERROR_PERMANENT, nullptr);
        return;
    }
    std::unique_ptr<DesktopFrame> frame;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Moving the frame out empties the queue, so a frame is delivered at most once. The
        // callback runs after the lock is gone and may therefore call back into the capturer.
        frame = std::move(queue_frame_);
    }
    if (frame) {
        callback_->OnCaptureResult(Result::SUCCESS, std::move(frame));
    } else {
        // No new frame since the last call; the caller may simply try again.
        callback_->OnCaptureResult(Result::ERROR_TEMPORARY, nullptr);
    }
}

bool BaseWindowCapturer::GetSourceList(SourceList* sources)
{
    // One fixed entry with id 0 is offered. A null list is accepted and still counts as success.
    if (sources) sources->push_back(Source{0, std::string(), -1});
    return true;
}

bool BaseWindowCapturer::SelectSource(SourceId id)
{
    LOG(INFO) << "select source id: " << id;
    // The id is only remembered; it does not alter what is captured.
    selected_source_ = id;
    return true;
}

}  // namespace webrtc
