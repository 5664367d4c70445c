/*
 * Turns the browser's encoded page images into pixels for the render handler. Images arrive as
 * screencast events on the UI thread or as begin-frame replies on the IO thread, and both go into
 * a queue in Shared that holds at most one waiting frame. Two decoder threads take from it,
 * decode, scale to the wanted device size and post the result back to the UI thread, where
 * sequence numbers keep an older frame from following a newer one. Shared is reference counted
 * because replies and posted tasks can outlive the driver, so they must check its gone flags
 * before touching the driver.
 */
#include "src/screencast.h"

#include <pthread.h>

#include <cmath>
#include <deque>

#include "base/logging.h"
#include "content/frame_decoder.h"
#include "kit/browser_host_core.h"
#include "src/kit_context.h"

using devtools::Json;

namespace cef_kit {

// State used by the driver, its decoder threads and callbacks still in flight. The mutex guards
// the queue, the flags and the counters, except host_gone_on_ui, which stays on one thread and
// needs no lock.
struct ScreencastDriver::Shared {
    std::mutex mutex;
    std::condition_variable cv;
    bool stop = false;
    bool host_gone = false;
    bool host_gone_on_ui = false;  // read and written on the UI thread only
    std::deque<Job> waiting;  // at most one per free decoder
    // Sequences start at 1 so that the first frame is above the initial last_delivered of 0.
    uint64_t next_sequence = 1;
    uint64_t last_delivered = 0;
    uint64_t delivered = 0;
    std::deque<double> latencies_ms;  // the last 4096
    int device_width = 1;
    int device_height = 1;
    std::string session;  // the page's session, for acknowledgements
    CefRefPtr<CefBrowserHostCore> host;
};

ScreencastDriver::ScreencastDriver(CefBrowserHostCore* host) : host_(host), shared_(std::make_shared<Shared>())
{
    cef_kit::Context* c = cef_kit::Context::Get();
    if (c) {
        png_ = c->settings().screencast_png != 0;
        // A quality of 0 or less in the settings means unset and becomes 90.
        quality_ = c->settings().screencast_jpeg_quality > 0 ? c->settings().screencast_jpeg_quality : 90;
        begin_frame_mode_ = c->settings().begin_frame_control != 0;
    }
    shared_->session = host->session_id();
    for (int i = 0; i < 2; ++i) {
        decoders_.emplace_back([this] {
            pthread_setname_np(pthread_self(), "kit_decode");
            DecoderLoop();
        });
    }
}

// Must run on the UI thread, because it writes host_gone_on_ui and because delivery tasks use the
// driver there after testing host_gone.
ScreencastDriver::~ScreencastDriver()
{
    shared_->host_gone_on_ui = true;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stop = true;
        shared_->host_gone = true;
        shared_->waiting.clear();
        shared_->cv.notify_all();
    }
    // Joined after the lock is released: a decoder needs the mutex to wake and see stop, so
    // joining inside the block above would deadlock.
    for (auto& t : decoders_) t.join();
}

uint64_t ScreencastDriver::delivered() const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->delivered;
}

std::vector<double> ScreencastDriver::latencies_ms() const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return std::vector<double>(shared_->latencies_ms.begin(), shared_->latencies_ms.end());
}

// Turns the view size into device pixels, with 800x600 as the view when there is no render
// handler. At scale 1.5 that gives 1200x900. Both max calls matter: an empty view counts as 1, and
// a small scale such as 0.4 would still round that to 0, so the result is raised to 1 again.
void ScreencastDriver::ComputeDeviceSize()
{
    CefRefPtr<CefRenderHandler> render = host_->client_ ? host_->client_->GetRenderHandler() : nullptr;
    CefRect view(0, 0, 800, 600);
    if (render) render->GetViewRect(host_->browser_, view);
    double scale = host_->device_scale_factor_;
    device_width_ = std::max(1, static_cast<int>(std::lround(std::max(1, view.width) * scale)));
    device_height_ = std::max(1, static_cast<int>(std::lround(std::max(1, view.height) * scale)));
    // The decoders read the size from Shared, under the lock, and not from the members.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->device_width = device_width_;
    shared_->device_height = device_height_;
}

void ScreencastDriver::Start()
{
    ComputeDeviceSize();
    running_ = true;
    if (begin_frame_mode_) {
        return;  // frames come from BeginFrame
    }
    // No size limit: frames come at the page's own device size, so a resize
    // needs no restart; a frame of another size is scaled on delivery.
    Json params = {{"format", png_ ? "png" : "jpeg"},
                   {"maxWidth", content::kMaxFrameSide},
                   {"maxHeight", content::kMaxFrameSide},
                   {"everyNthFrame", 1}};
    if (!png_) params["quality"] = quality_;
    ++start_generation_;
    // Marks which start a reply belongs to. If start 1 is followed by a stop and start 2, a late
    // refusal of 1 sees generation 2 and returns, so it cannot schedule an extra start.
    int generation = start_generation_;
    std::shared_ptr<Shared> shared = shared_;
    host_->Send("Page.startScreencast", params, [this, shared, generation](devtools::Reply r) {
        // The gone flag is tested before any member is read, since the driver may no longer exist
        // when a refusal arrives.
        if (r.ok || shared->host_gone_on_ui || generation != start_generation_ || !running_) return;
        // A page in the middle of a navigation has no active frame to
        // capture yet; try again shortly.
        if (++start_attempts_ > 50) {
            LOG(ERROR) << "screencast did not start: " << r.error;
            return;
        }
        cef_kit::Context* c = cef_kit::Context::Get();
        if (c) {
            c->PostUi([this, shared, generation] {
                // Checked again because the driver may have been stopped, restarted or destroyed
                // during the delay.
                if (!shared->host_gone_on_ui && generation == start_generation_ && running_) Start();
            }, 20);
        }
    });
}

// Does nothing when already stopped. A frame that a decoder has already taken is not recalled and
// can still be delivered afterwards.
void ScreencastDriver::Stop(bool send_stop)
{
    if (!running_) return;
    running_ = false;
    start_attempts_ = 0;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->waiting.clear();
    }
    if (send_stop && !begin_frame_mode_) host_->Send("Page.stopScreencast");
}

void ScreencastDriver::OnViewResized()
{
    ComputeDeviceSize();
    // A page that was mid-navigation may not paint the resize into the
    // running screencast; a restart always brings a fresh frame.
    if (running_ && !begin_frame_mode_) {
        Stop(true);
        Start();
    }
}

void ScreencastDriver::Invalidate()
{
    if (!running_) return;
    if (begin_frame_mode_) {
        BeginFrame();
    }
}

void ScreencastDriver::BeginFrame()
{
    if (!running_ || !begin_frame_mode_) return;
    Json screenshot = {{"format", png_ ? "png" : "jpeg"}};
    if (!png_) screenshot["quality"] = quality_;
    std::shared_ptr<Shared> shared = shared_;
    ScreencastDriver* self = this;
    cef_kit::Context* c = cef_kit::Context::Get();
    if (!c || !c->connection()) return;
    // The reply is decoded straight from the IO thread's callback: the UI
    // thread is not needed until delivery.
    c->connection()->Send("HeadlessExperimental.beginFrame", {{"screenshot", screenshot}}, shared->session,
                          [shared, self](devtools::Reply r) {
                              if (!r.ok) {
                                  LOG(WARNING) << "begin frame refused: " << r.error;
                                  return;
                              }
                              // No damage since the last frame: nothing new to show.
                              if (!r.result.contains("screenshotData")) return;
                              // arrived keeps its zero value, which leaves this frame out of the
                              // latency samples, and ack_session stays -1, since a begin-frame
                              // reply has no acknowledgement.
                              Job job;
                              job.data = r.result["screenshotData"].get<std::string>();
                              std::lock_guard<std::mutex> lock(shared->mutex);
                              if (shared->host_gone) return;
                              (void)self;
                              job.sequence = shared->next_sequence++;
                              if (shared->waiting.size() >= 1) shared->waiting.pop_front();
                              shared->waiting.push_back(std::move(job));
                              shared->cv.notify_one();
                          });
}

void ScreencastDriver::OnFrameEvent(const Json& params)
{
    if (!running_) {
        // Frames already on their way when the screencast stopped still
        // want their acknowledgement, or the browser stalls on restart.
        if (params.contains("sessionId")) host_->Send("Page.screencastFrameAck", {{"sessionId", params["sessionId"]}});
        return;
    }
    Job job;
    // Taken before the data is copied, so the measured latency includes copying, waiting, decoding
    // and the way back to the UI thread.
    job.arrived = std::chrono::steady_clock::now();
    ++received_;
    if (!params.contains("data") || !params["data"].is_string()) {
        LOG(ERROR) << "screencast frame without data";
        return;
    }
    job.data = params["data"].get<std::string>();
    job.ack_session = params.value("sessionId", -1);
    if (params.contains("metadata") && params["metadata"].is_object()) {
        const Json& meta = params["metadata"];
        job.scroll_x = meta.value("scrollOffsetX", 0.0);
        job.scroll_y = meta.value("scrollOffsetY", 0.0);
        job.page_scale = meta.value("pageScaleFactor", 1.0);
    }
    Enqueue(std::move(job));
}

// Numbers the frame and queues it under one lock, so sequence order is queue order. With frames 1
// and 2 in the decoders and 3 waiting, frame 4 replaces 3.
void ScreencastDriver::Enqueue(Job job)
{
    int replaced_ack = -1;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        job.sequence = shared_->next_sequence++;
        // Two decoders: more than one frame waiting means the UI cannot keep
        // up; the newest frame replaces the waiting one.
        if (!shared_->waiting.empty()) {
            replaced_ack = shared_->waiting.front().ack_session;
            shared_->waiting.pop_front();
        }
        shared_->waiting.push_back(std::move(job));
        shared_->cv.notify_one();
    }
    // A replaced frame never reaches a decoder, which would otherwise acknowledge it, so that is
    // done here. It is sent after the lock is released, so the decoders are not held up by it.
    if (replaced_ack >= 0) host_->Send("Page.screencastFrameAck", {{"sessionId", replaced_ack}});
}

void ScreencastDriver::DecoderLoop()
{
    // A copy of the pointer, so the loop works on Shared and does not go through the driver again
    // until delivery.
    std::shared_ptr<Shared> shared = shared_;
    for (;;) {
        Job job;
        int want_w, want_h;
        std::string session;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            // The condition covers spurious wakeups and a frame queued before this thread began to
            // wait.
            shared->cv.wait(lock, [&] { return shared->stop || !shared->waiting.empty(); });
            if (shared->stop) return;
            job = std::move(shared->waiting.front());
            shared->waiting.pop_front();
            // Size and session are copied with the job so that decoding runs unlocked and the
            // other decoder can take the next frame meanwhile.
            want_w = shared->device_width;
            want_h = shared->device_height;
            session = shared->session;
        }
        auto frame = std::make_shared<content::BgraFrame>();
        std::vector<uint8_t> bytes;
        std::string error;
        bool ok = content::DecodeBase64(job.data, &bytes);
        if (!ok) {
            error = "frame is not base64";
        } else {
            ok = content::DecodeImage(bytes.data(), bytes.size(), frame.get(), &error);
        }
        cef_kit::Context* c = cef_kit::Context::Get();
        // Comes before the check of ok, so a frame that failed to decode is acknowledged too and
        // the browser keeps sending.
        if (job.ack_session >= 0 && c) {
            // The connection is the UI thread's: a lost browser resets it there.
            int ack = job.ack_session;
            c->PostUi([ack, session] {
                cef_kit::Context* ui = cef_kit::Context::Get();
                if (ui != nullptr && ui->connection() != nullptr) {
                    ui->connection()->Send("Page.screencastFrameAck", {{"sessionId", ack}}, session, nullptr);
                }
            });
        }
        if (!ok) {
            LOG(ERROR) << "screencast frame dropped: " << error;
            continue;
        }
        // A frame captured before a resize can differ from the wanted size, for example 800x600
        // when 1200x900 is now expected; it is stretched to fit.
        if (frame->width != want_w || frame->height != want_h) {
            auto scaled = std::make_shared<content::BgraFrame>();
            content::ScaleFrame(*frame, want_w, want_h, scaled.get());
            frame = scaled;
        }
        if (!c) continue;
        uint64_t sequence = job.sequence;
        auto arrived = job.arrived;
        double sx = job.scroll_x, sy = job.scroll_y, scale = job.page_scale;
        ScreencastDriver* self = this;
        c->PostUi([shared, self, frame, sequence, sx, sy, scale, arrived] {
            CefRefPtr<CefBrowserHostCore> host;
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                // A frame decoded after a newer one was delivered is stale.
                if (shared->host_gone || sequence <= shared->last_delivered) return;
                shared->last_delivered = sequence;
                ++shared->delivered;
                if (arrived.time_since_epoch().count() != 0) {
                    shared->latencies_ms.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - arrived).count());
                    if (shared->latencies_ms.size() > 4096) shared->latencies_ms.pop_front();
                }
            }
            // From here on the lock is not held, because a handler that asks for delivered() or
            // latencies_ms() would lock the same mutex again and deadlock.
            CefBrowserHostCore* h = self->host_;
            CefRefPtr<CefRenderHandler> render = h->client_ ? h->client_->GetRenderHandler() : nullptr;
            if (render && h->browser_) {
                render->OnScrollOffsetChanged(h->browser_, sx, sy);
                render->OnPageScaleChanged(h->browser_, static_cast<float>(scale));
            }
            // The pixels belong to the frame captured by this task, so the pointer is good until
            // the task ends.
            h->DeliverFrame(frame->pixels.data(), frame->width, frame->height);
        });
    }
}

}  // namespace cef_kit
