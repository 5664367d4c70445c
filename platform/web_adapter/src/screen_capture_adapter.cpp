// Screen capture on a thread of its own: each tick grabs the X root window
// (XGetImage on a connection of the adapter's own) or, without a display,
// draws a synthetic frame, into one of three memfd buffers; the newest
// waits to be acquired.
#include "screen_capture_adapter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "factories.h"
#include "hooks.h"
#include "log_adapter.h"
#include "window_adapter.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char* TAG = "WebAdapter";
constexpr int32_t SIDE_MAX = 8192;
constexpr size_t BUFFERS = 3;
// Padding bytes after each row of a synthetic frame, so that a consumer
// that copies rows by width rather than stride shows.
constexpr int32_t ROW_PADDING = 64;
constexpr uint8_t PADDING_BYTE = 0xEE;

struct FrameBuffer {
    ~FrameBuffer()
    {
        if (addr != nullptr) {
            munmap(addr, capacity);
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    bool Reserve(size_t size)
    {
        if (size <= capacity) {
            return true;
        }
        if (addr != nullptr) {
            munmap(addr, capacity);
            addr = nullptr;
        }
        if (fd < 0) {
            fd = memfd_create("web_screen_frame", MFD_CLOEXEC);
        }
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
            return false;
        }
        void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) {
            capacity = 0;
            return false;
        }
        addr = static_cast<uint8_t*>(mapped);
        capacity = size;
        return true;
    }
    enum class State { FREE, READY, ACQUIRED };
    State state = State::FREE;
    int fd = -1;
    uint8_t* addr = nullptr;
    size_t capacity = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    uint64_t number = 0;
};

class ScreenBuffer : public SurfaceBufferAdapter {
public:
    explicit ScreenBuffer(std::shared_ptr<FrameBuffer> frame) : frame_(std::move(frame)) {}
    int32_t GetFileDescriptor() override { return frame_->fd; }
    int32_t GetWidth() override { return frame_->width; }
    int32_t GetHeight() override { return frame_->height; }
    int32_t GetStride() override { return frame_->stride; }
    int32_t GetFormat() override { return static_cast<int32_t>(PixelFormatAdapter::PIXEL_FMT_RGBA_8888); }
    uint32_t GetSize() override { return static_cast<uint32_t>(frame_->stride) * static_cast<uint32_t>(frame_->height); }
    void* GetVirAddr() override { return frame_->addr; }

private:
    // Keeps the mapping alive should the adapter go first.
    std::shared_ptr<FrameBuffer> frame_;
};

// What the capture thread shares with the adapter; shared so that a stop
// from the thread's own callback can leave the thread to finish alone.
struct Capture {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::array<std::shared_ptr<FrameBuffer>, BUFFERS> buffers;
    std::shared_ptr<ScreenCaptureCallbackAdapter> callback;
    Display* display = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameRate = 30;
    uint64_t frames = 0;

    ~Capture()
    {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

// 32-bit TrueColor rows of the root window as RGBA.
bool GrabRoot(Capture& capture, FrameBuffer& frame)
{
    Display* display = capture.display;
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, root, &attributes)) {
        return false;
    }
    int32_t width = std::min(capture.width, attributes.width);
    int32_t height = std::min(capture.height, attributes.height);
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    bool ok = image->bits_per_pixel == 32 && image->red_mask != 0 && image->green_mask != 0 && image->blue_mask != 0;
    int32_t stride = width * 4;
    if (ok && frame.Reserve(static_cast<size_t>(stride) * height)) {
        int redShift = __builtin_ctzl(image->red_mask);
        int greenShift = __builtin_ctzl(image->green_mask);
        int blueShift = __builtin_ctzl(image->blue_mask);
        for (int32_t y = 0; y < height; ++y) {
            const auto* source = reinterpret_cast<const uint32_t*>(image->data + y * image->bytes_per_line);
            uint8_t* target = frame.addr + static_cast<size_t>(y) * stride;
            for (int32_t x = 0; x < width; ++x) {
                uint32_t pixel = source[x];
                target[4 * x] = static_cast<uint8_t>((pixel & image->red_mask) >> redShift);
                target[4 * x + 1] = static_cast<uint8_t>((pixel & image->green_mask) >> greenShift);
                target[4 * x + 2] = static_cast<uint8_t>((pixel & image->blue_mask) >> blueShift);
                target[4 * x + 3] = 0xFF;
            }
        }
        frame.width = width;
        frame.height = height;
        frame.stride = stride;
    } else {
        ok = false;
    }
    XDestroyImage(image);
    return ok;
}

// R = x, G = y, B = the frame number (each modulo 256), opaque; padded rows.
bool DrawSynthetic(Capture& capture, FrameBuffer& frame)
{
    int32_t stride = capture.width * 4 + ROW_PADDING;
    if (!frame.Reserve(static_cast<size_t>(stride) * capture.height)) {
        return false;
    }
    for (int32_t y = 0; y < capture.height; ++y) {
        uint8_t* row = frame.addr + static_cast<size_t>(y) * stride;
        for (int32_t x = 0; x < capture.width; ++x) {
            row[4 * x] = static_cast<uint8_t>(x);
            row[4 * x + 1] = static_cast<uint8_t>(y);
            row[4 * x + 2] = static_cast<uint8_t>(capture.frames);
            row[4 * x + 3] = 0xFF;
        }
        std::memset(row + capture.width * 4, PADDING_BYTE, ROW_PADDING);
    }
    frame.width = capture.width;
    frame.height = capture.height;
    frame.stride = stride;
    return true;
}

void CaptureLoop(std::shared_ptr<Capture> capture)
{
    pthread_setname_np(pthread_self(), "web_screen_cap");
    auto period = std::chrono::nanoseconds(1000000000 / capture->frameRate);
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(capture->mutex);
    while (!capture->stop) {
        // The oldest waiting frame gives way when no buffer is free.
        std::shared_ptr<FrameBuffer> target;
        for (auto& buffer : capture->buffers) {
            if (buffer->state == FrameBuffer::State::FREE) {
                target = buffer;
                break;
            }
        }
        for (auto& buffer : capture->buffers) {
            if (target == nullptr && buffer->state == FrameBuffer::State::READY) {
                target = buffer;
            } else if (target != nullptr && buffer->state == FrameBuffer::State::READY &&
                       target->state == FrameBuffer::State::READY && buffer->number < target->number) {
                target = buffer;
            }
        }
        target->state = FrameBuffer::State::ACQUIRED;  // kept from Acquire while drawn
        lock.unlock();
        bool drawn = capture->display != nullptr ? GrabRoot(*capture, *target) : DrawSynthetic(*capture, *target);
        lock.lock();
        std::shared_ptr<ScreenCaptureCallbackAdapter> callback = capture->callback;
        target->state = drawn ? FrameBuffer::State::READY : FrameBuffer::State::FREE;
        target->number = ++capture->frames;
        if (!capture->stop && callback != nullptr) {
            lock.unlock();
            if (drawn) {
                callback->OnVideoBufferAvailable(true);
            } else {
                callback->OnError(-1);
            }
            lock.lock();
        }
        next += period;
        auto now = std::chrono::steady_clock::now();
        if (next < now) {
            next = now;
        }
        capture->wake.wait_until(lock, next, [&] { return capture->stop; });
    }
}

class ScreenCaptureAdapterImpl : public ScreenCaptureAdapter {
public:
    ~ScreenCaptureAdapterImpl() override { StopCapture(); }

    int32_t Init(const ScreenCaptureConfigAdapter& config) override
    {
        const VideoCaptureInfoAdapter& video = config.videoInfo.videoCapInfo;
        if (thread_.joinable() || config.captureMode != static_cast<int32_t>(CaptureModeAdapter::CAPTURE_HOME_SCREEN) ||
            config.dataType != static_cast<int32_t>(DataTypeAdapter::ORIGINAL_STREAM_DATA_TYPE) ||
            video.videoFrameWidth <= 0 || video.videoFrameWidth > SIDE_MAX || video.videoFrameHeight <= 0 ||
            video.videoFrameHeight > SIDE_MAX || config.videoInfo.videoEncInfo.videoFrameRate < 0 ||
            config.videoInfo.videoEncInfo.videoFrameRate > 240) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "screen capture configuration refused");
            return -1;
        }
        auto capture = std::make_shared<Capture>();
        for (auto& buffer : capture->buffers) {
            buffer = std::make_shared<FrameBuffer>();
        }
        capture->width = video.videoFrameWidth;
        capture->height = video.videoFrameHeight;
        if (config.videoInfo.videoEncInfo.videoFrameRate > 0) {
            capture->frameRate = config.videoInfo.videoEncInfo.videoFrameRate;
        }
        capture->display = XOpenDisplay(nullptr);
        capture->callback = callback_;
        capture_ = std::move(capture);
        Hooks::Record(std::string("screen_capture.init ") + (capture_->display != nullptr ? "x11" : "synthetic"));
        return 0;
    }

    int32_t SetMicrophoneEnable(bool enable) override
    {
        Hooks::Record(std::string("screen_capture.microphone ") + (enable ? "1" : "0"));
        return 0;
    }

    int32_t SetCaptureCallback(std::shared_ptr<ScreenCaptureCallbackAdapter> callback) override
    {
        if (callback == nullptr) {
            return -1;
        }
        callback_ = callback;
        if (capture_ != nullptr) {
            std::lock_guard<std::mutex> lock(capture_->mutex);
            capture_->callback = std::move(callback);
        }
        return 0;
    }

    int32_t StartCapture() override
    {
        if (capture_ == nullptr || callback_ == nullptr) {
            return -1;
        }
        if (!thread_.joinable()) {
            thread_ = std::thread(CaptureLoop, capture_);
        }
        return 0;
    }

    int32_t StopCapture() override
    {
        if (!thread_.joinable()) {
            return 0;
        }
        {
            std::lock_guard<std::mutex> lock(capture_->mutex);
            capture_->stop = true;
            capture_->wake.notify_all();
        }
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();  // the loop ends after this callback
        } else {
            thread_.join();
        }
        // A later start captures afresh, on a display connection of its own.
        auto capture = std::make_shared<Capture>();
        capture->buffers = capture_->buffers;
        capture->width = capture_->width;
        capture->height = capture_->height;
        capture->frameRate = capture_->frameRate;
        capture->callback = callback_;
        capture->display = capture_->display != nullptr ? XOpenDisplay(nullptr) : nullptr;
        capture_ = std::move(capture);
        return 0;
    }

    std::unique_ptr<SurfaceBufferAdapter> AcquireVideoBuffer() override
    {
        if (capture_ == nullptr) {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(capture_->mutex);
        if (acquired_ != nullptr) {
            return nullptr;
        }
        std::shared_ptr<FrameBuffer> newest;
        for (auto& buffer : capture_->buffers) {
            if (buffer->state == FrameBuffer::State::READY && (newest == nullptr || buffer->number > newest->number)) {
                newest = buffer;
            }
        }
        if (newest == nullptr) {
            return nullptr;
        }
        newest->state = FrameBuffer::State::ACQUIRED;
        acquired_ = newest;
        return std::make_unique<ScreenBuffer>(newest);
    }

    int32_t ReleaseVideoBuffer() override
    {
        if (capture_ == nullptr || acquired_ == nullptr) {
            return -1;
        }
        std::lock_guard<std::mutex> lock(capture_->mutex);
        acquired_->state = FrameBuffer::State::FREE;
        acquired_.reset();
        return 0;
    }

private:
    std::shared_ptr<Capture> capture_;
    std::shared_ptr<ScreenCaptureCallbackAdapter> callback_;
    std::shared_ptr<FrameBuffer> acquired_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<ScreenCaptureAdapter> MakeScreenCaptureAdapter()
{
    return std::make_unique<ScreenCaptureAdapterImpl>();
}

}  // namespace Pexa
}  // namespace MIVO
