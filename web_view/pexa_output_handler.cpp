#include "pexa_output_handler.h"

#include <sys/time.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <thread>

#include "mivo_adapter_helper.h"
#include "pexa_log.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr uint32_t kBmpHeaderSize = 54;

uint64_t WallClockMicros()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_usec);
}

void PutLe(uint8_t* out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

int32_t ResizeNativeWindow(void* window, uint32_t width, uint32_t height)
{
    WindowAdapter* adapter = MivoAdapterHelper::GetInstance()->GetWindowAdapterInstance();
    if (!adapter) return GSERROR_INTERNAL;
    return adapter->NativeWindowHandleOpt(window, WindowAdapter::SET_BUFFER_GEOMETRY, static_cast<int32_t>(width),
                                          static_cast<int32_t>(height));
}

}  // namespace

bool WriteFrameToBmp(const std::string& file, uint8_t* frame, uint32_t width, uint32_t height)
{
    const uint32_t row_size = (width * 3 + 3) / 4 * 4;
    // Rows shrink from 4 bytes a pixel to at most as many, so the forward
    // conversion never overtakes what it still has to read.
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = frame + static_cast<size_t>(y) * width * 4;
        uint8_t* out = frame + static_cast<size_t>(y) * row_size;
        uint32_t x = 0;
        for (; x < width; ++x) {
            uint8_t b0 = in[4 * x], b1 = in[4 * x + 1], b2 = in[4 * x + 2], b3 = in[4 * x + 3];
            if (b3 == 0) {
                b0 = b1 = b2 = 255;
            }
            out[3 * x] = b2;
            out[3 * x + 1] = b1;
            out[3 * x + 2] = b0;
        }
        std::memset(out + 3 * x, 0, row_size - 3 * width);
    }
    uint8_t header[kBmpHeaderSize] = {'B', 'M'};
    PutLe(header + 2, kBmpHeaderSize + row_size * height, 4);
    PutLe(header + 10, kBmpHeaderSize, 4);
    PutLe(header + 14, 40, 4);
    PutLe(header + 18, width, 4);
    PutLe(header + 22, static_cast<uint32_t>(-static_cast<int32_t>(height)), 4);
    PutLe(header + 26, 1, 2);
    PutLe(header + 28, 24, 2);
    PutLe(header + 38, 5000, 4);
    PutLe(header + 42, 5000, 4);
    FILE* out = fopen(file.c_str(), "wb");
    if (!out) {
        PEXA_LOG_AT(ERROR, "WriteToBmp", "FAIL to open %{public}s", file.c_str());
        return false;
    }
    bool ok = fwrite(header, 1, sizeof(header), out) == sizeof(header) &&
              fwrite(frame, 1, static_cast<size_t>(row_size) * height, out) == static_cast<size_t>(row_size) * height;
    ok = fclose(out) == 0 && ok;
    return ok;
}

std::shared_ptr<PexaOutputHandler> PexaOutputHandler::Create(uint32_t width, uint32_t height,
                                                             OutputFrameCallback callback)
{
    if (!callback) {
        WVLOG_E("Pexa user must provide valid outputFrame callback!");
        return nullptr;
    }
    auto handler = std::make_shared<PexaOutputHandler>(std::move(callback));
    if (!handler) {
        WVLOG_E("fail to create PexaOutputHandler instance");
        return nullptr;
    }
    handler->Resize(width, height);
    return handler;
}

PexaOutputHandler::PexaOutputHandler(OutputFrameCallback callback) : output_frame_callback_(std::move(callback)) {}

PexaOutputHandler::~PexaOutputHandler()
{
    std::lock_guard<std::mutex> lock(dump_->lock);
    dump_->stop = true;
    dump_->signal.notify_all();
}

void PexaOutputHandler::Resize(uint32_t width, uint32_t height)
{
    if (width == width_ && height == height_) return;
    WVLOG_I("Pexa size change from %{public}u*%{public}u to %{public}u*%{public}u", width_, height_, width, height);
    width_ = width;
    height_ = height;
    frame_size_ = width * height * 4;
    {
        // The dump thread may be converting the old buffer: swap under its lock.
        std::lock_guard<std::mutex> lock(dump_->lock);
        if (!dump_path_.empty() || dump_->buffer.empty()) {
            dump_->buffer.assign(frame_size_, 0);
            dump_->width = width;
            dump_->height = height;
            dump_->pending = false;
        }
    }
    if (!emulator_geometry_done_) {
        int32_t result = ResizeNativeWindow(native_window_, width, height);
        if (result == GSERROR_OK) {
            emulator_geometry_done_ = true;
            WVLOG_I("need to resize for emulator early firstly, result = %{public}d", result);
        } else {
            WVLOG_W("resize for emulator early failed, result = %{public}d", result);
        }
    }
}

void PexaOutputHandler::CountFrame(bool consumed)
{
    if (!frame_statistics_) return;
    std::lock_guard<std::mutex> lock(statistics_lock_);
    uint64_t now = WallClockMicros();
    statistics_.last_us = now;
    if (statistics_.first_us == 0) statistics_.first_us = now;
    ++statistics_.total;
    ++statistics_.in_period;
    if (!consumed) ++statistics_.missed;
}

void PexaOutputHandler::OnRenderUpdate(const char* buffer, uint32_t frame_width, uint32_t frame_height)
{
    if (!output_frame_callback_) {
        WVLOG_I("output render frame cb is not available");
        CountFrame(false);
        return;
    }
    if (!buffer || frame_width != width_ || frame_height != height_) {
        WVLOG_W("render frame %{public}u*%{public}u does not match %{public}u*%{public}u, dropped", frame_width,
                frame_height, width_, height_);
        CountFrame(false);
        return;
    }
    if (overlay_) {
        last_frame_.assign(buffer, buffer + frame_size_);
        if (overlay_(buffer, width_, height_, &overlaid_)) buffer = reinterpret_cast<const char*>(overlaid_.data());
    }
    bool consumed = output_frame_callback_(buffer, width_, height_);
    if (!consumed) WVLOG_W("render frame is not consumed");
    CountFrame(consumed);
    if (present_to_window_ && native_window_ && !window_output_failed_) {
        if (!window_output_) {
            window_output_ = gl::WindowOutputMivo::Create(native_window_);
            window_output_failed_ = !window_output_;  // tried once: the host's callback still gets every frame
        }
        if (window_output_) {
            window_output_->Present(reinterpret_cast<const uint8_t*>(buffer), static_cast<int>(width_),
                                    static_cast<int>(height_));
        }
    }
    if (dump_path_.empty()) return;
    std::lock_guard<std::mutex> lock(dump_->lock);
    if (dump_->buffer.size() != frame_size_) {
        WVLOG_E("fail to dump file. dump buffer is nullptr");
        return;
    }
    std::memcpy(dump_->buffer.data(), buffer, frame_size_);
    dump_->pending = true;
    dump_->signal.notify_one();
}

void PexaOutputHandler::SetFrameOverlay(FrameOverlay overlay)
{
    overlay_ = std::move(overlay);
    if (!overlay_) {
        last_frame_.clear();
        overlaid_.clear();
    }
}

void PexaOutputHandler::RepeatLastFrame()
{
    if (!overlay_ || last_frame_.size() != frame_size_ || frame_size_ == 0) return;
    std::vector<uint8_t> frame = last_frame_;
    OnRenderUpdate(reinterpret_cast<const char*>(frame.data()), width_, height_);
}

void PexaOutputHandler::StartRenderOutput()
{
    std::weak_ptr<PexaOutputHandler> self = weak_from_this();
    if (!dump_path_.empty()) std::thread(DumpLoop, self, dump_, dump_path_).detach();
    if (frame_statistics_) std::thread(StatisticsLoop, self).detach();
}

void PexaOutputHandler::DumpLoop(std::weak_ptr<PexaOutputHandler> handler, std::shared_ptr<DumpState> state,
                                 std::string path)
{
    const std::string file = path + "1.bmp";
    std::unique_lock<std::mutex> lock(state->lock);
    while (true) {
        state->signal.wait(lock, [&] { return state->pending || state->stop; });
        if (state->stop || handler.expired()) return;
        state->pending = false;
        if (!state->buffer.empty()) {
            WriteFrameToBmp(file, state->buffer.data(), state->width, state->height);
            PEXA_LOG_AT(INFO, "DumpToBmp", "save render frame to %{public}s", file.c_str());
        }
    }
}

PexaOutputHandler::Statistics PexaOutputHandler::GetStatistics()
{
    std::lock_guard<std::mutex> lock(statistics_lock_);
    return statistics_;
}

std::string PexaOutputHandler::TakeStatisticsLine()
{
    std::lock_guard<std::mutex> lock(statistics_lock_);
    std::string line;
    if (statistics_.first_us != statistics_.last_us) {
        double rate = static_cast<double>(statistics_.in_period - 1) * 1000000.0 /
                      static_cast<double>(statistics_.last_us - statistics_.first_us);
        WVLOG_W("Pexa %{public}u fps_cur=%{public}0.1f frame_total_count=%{public}" PRId64
                " frame_miss_count=%{public}" PRId64,
                pexa_id_, rate, static_cast<int64_t>(statistics_.total), static_cast<int64_t>(statistics_.missed));
        char text[160];
        snprintf(text, sizeof(text), "Pexa %u fps_cur=%.1f frame_total_count=%" PRIu64 " frame_miss_count=%" PRIu64 "\n",
                 pexa_id_, rate, statistics_.total, statistics_.missed);
        line = text;
    }
    statistics_.in_period = 0;
    statistics_.first_us = 0;
    statistics_.last_us = 0;
    return line;
}

void PexaOutputHandler::StatisticsLoop(std::weak_ptr<PexaOutputHandler> handler)
{
    while (true) {
        {
            std::shared_ptr<PexaOutputHandler> self = handler.lock();
            if (!self || !self->frame_statistics_) return;
            std::string line = self->TakeStatisticsLine();
            if (!line.empty()) {
                fputs(line.c_str(), stdout);
                fflush(stdout);
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

void* PexaOutputHandler::GetNativeWindowFromSurface(void* surface)
{
    WindowAdapter* adapter = MivoAdapterHelper::GetInstance()->GetWindowAdapterInstance();
    native_window_ = adapter ? adapter->CreateNativeWindowFromSurface(surface) : nullptr;
    return native_window_;
}

}  // namespace Pexa
}  // namespace MIVO
