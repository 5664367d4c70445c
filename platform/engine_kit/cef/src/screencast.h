// Frames of one page: screencast frames (or begin-frame screenshots) are
// decoded off the UI thread by a pool of two, a newer frame replacing one
// not yet started, acknowledged after decoding, and delivered to the render
// handler on the UI thread in device pixels.
#ifndef CEF_SRC_SCREENCAST_H_
#define CEF_SRC_SCREENCAST_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devtools/message.h"

class CefBrowserHostCore;

namespace cef_kit {

class ScreencastDriver {
public:
    explicit ScreencastDriver(CefBrowserHostCore* host);
    ~ScreencastDriver();  // joins the decoders; undelivered frames are dropped
    ScreencastDriver(const ScreencastDriver&) = delete;
    ScreencastDriver& operator=(const ScreencastDriver&) = delete;

    void Start();
    // send_stop: tell the browser too (not when it is gone).
    void Stop(bool send_stop);
    void OnFrameEvent(const devtools::Json& params);
    void OnViewResized();
    // Asks for a frame now (begin-frame mode) or restarts the screencast.
    void Invalidate();
    void BeginFrame();

    // Frames decoded and delivered so far, frame events received, and the
    // delay from a frame's event to its delivery (tests and benchmarks).
    uint64_t delivered() const;
    uint64_t received() const { return received_; }
    std::vector<double> latencies_ms() const;

private:
    struct Shared;
    struct Job {
        uint64_t sequence = 0;
        std::chrono::steady_clock::time_point arrived;
        int ack_session = -1;  // -1: nothing to acknowledge
        std::string data;      // base64
        double scroll_x = 0, scroll_y = 0, page_scale = 1;
    };
    void Enqueue(Job job);
    void DecoderLoop();
    void ComputeDeviceSize();

    CefBrowserHostCore* host_;  // owns this driver
    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> decoders_;
    bool running_ = false;
    bool begin_frame_mode_ = false;
    bool png_ = false;
    int quality_ = 90;
    int device_width_ = 1;
    int device_height_ = 1;
    uint64_t received_ = 0;
    int start_generation_ = 0;
    int start_attempts_ = 0;
};

}  // namespace cef_kit

#endif
