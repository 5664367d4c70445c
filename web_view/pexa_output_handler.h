// Each web view's frame output: frames to the host's callback, and the two
// diagnostics the host can switch on, a BMP dump of the latest frame and a
// once-a-second frame-rate line.
#ifndef MIVO_PEXA_OUTPUT_HANDLER_H
#define MIVO_PEXA_OUTPUT_HANDLER_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pexa_engine.h"
#include "port/ui/gl/frame_presenter_mivo.h"

namespace MIVO {
namespace Pexa {

// Converts a BGRA frame in place to BMP rows (see FORMAT.md) and writes the
// whole file. False when the file cannot be written (logged).
bool WriteFrameToBmp(const std::string& file, uint8_t* frame, uint32_t width, uint32_t height);

class PexaOutputHandler : public std::enable_shared_from_this<PexaOutputHandler> {
public:
    // Null when the callback is empty.
    static std::shared_ptr<PexaOutputHandler> Create(uint32_t width, uint32_t height, OutputFrameCallback callback);
    explicit PexaOutputHandler(OutputFrameCallback callback);
    ~PexaOutputHandler();
    PexaOutputHandler(const PexaOutputHandler&) = delete;
    PexaOutputHandler& operator=(const PexaOutputHandler&) = delete;

    void Resize(uint32_t width, uint32_t height);
    // One rendered frame of frame_width x frame_height BGRA pixels (UI
    // thread). A frame of another size than the handler's (a resize in
    // flight) is not forwarded and counts as missed.
    void OnRenderUpdate(const char* buffer, uint32_t frame_width, uint32_t frame_height);
    // Starts the dump and statistics threads that are switched on.
    void StartRenderOutput();
    void* GetNativeWindowFromSurface(void* surface);

    uint32_t GetWidth() const { return width_; }
    uint32_t GetHeight() const { return height_; }
    const std::string& GetDumpPath() const { return dump_path_; }
    void SetDumpPath(const std::string& path) { dump_path_ = path; }
    bool GetFrameStatistics() const { return frame_statistics_; }
    void SetFrameStatistics(bool on) { frame_statistics_ = on; }
    uint32_t GetPexaId() const { return pexa_id_; }
    void SetPexaId(uint32_t id) { pexa_id_ = id; }
    void* GetNativeWindow() const { return native_window_; }
    void SetNativeWindow(void* window) { native_window_ = window; }
    // Normal mode: frames are also drawn into the native window.
    void SetPresentToWindow(bool present) { present_to_window_ = present; }

    // Draws over each frame before it goes out (native embeds): false when
    // it drew nothing, and the frame goes out as it came. The last frame is
    // kept while an overlay is set, for RepeatLastFrame.
    using FrameOverlay = std::function<bool(const char* bgra, uint32_t width, uint32_t height, std::vector<uint8_t>* out)>;
    void SetFrameOverlay(FrameOverlay overlay);
    // The last frame once more through the overlay (UI thread).
    void RepeatLastFrame();

    struct Statistics {
        uint64_t total = 0;
        uint64_t in_period = 0;
        uint64_t first_us = 0;
        uint64_t last_us = 0;
        uint64_t missed = 0;
    };
    Statistics GetStatistics();
    // The statistics line of one period, or "" when the period has fewer
    // than two distinct frame times; resets the period.
    std::string TakeStatisticsLine();

private:
    // Shared with the dump thread, so that the thread never waits on a lock
    // of a handler that is gone; the destructor wakes it.
    struct DumpState {
        std::mutex lock;
        std::condition_variable signal;
        std::vector<uint8_t> buffer;
        uint32_t width = 0;
        uint32_t height = 0;
        bool pending = false;
        bool stop = false;
    };
    void CountFrame(bool consumed);
    static void DumpLoop(std::weak_ptr<PexaOutputHandler> handler, std::shared_ptr<DumpState> state,
                         std::string path);
    static void StatisticsLoop(std::weak_ptr<PexaOutputHandler> handler);

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t frame_size_ = 0;
    void* native_window_ = nullptr;
    bool present_to_window_ = false;
    bool window_output_failed_ = false;
    std::unique_ptr<gl::WindowOutputMivo> window_output_;
    OutputFrameCallback output_frame_callback_;
    FrameOverlay overlay_;
    std::vector<uint8_t> last_frame_;
    std::vector<uint8_t> overlaid_;
    std::string dump_path_;
    std::shared_ptr<DumpState> dump_ = std::make_shared<DumpState>();
    std::atomic<bool> frame_statistics_{false};
    std::mutex statistics_lock_;
    Statistics statistics_;
    uint32_t pexa_id_ = 0;
    bool emulator_geometry_done_ = false;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_OUTPUT_HANDLER_H
