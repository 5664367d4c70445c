// Arbitrary platform screen buffers (width, height, stride, size, format,
// a null address) through the page capturer's checks and row copy: no read
// past a buffer (the bytes behind it are exactly its stated size), every
// acquired buffer released once, CaptureFrame answers a frame of the
// buffer's size or the temporary error.
//
// Input: records of 17 bytes: int32 width, height, stride, uint32 size (kept
// below 4 MiB), one byte whose bit 0 picks RGBA or another format, bit 1 a
// null address, bit 2 a shared-memory factory from then on.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/logging.h"
#include "base/task.h"
#include "port/third_party/webrtc/modules/desktop_capture/mivo/base_window_capturer.h"
#include "window_adapter.h"

namespace {

using namespace MIVO::Pexa;

class Display : public DisplayAdapter {
public:
    DisplayId GetId() override { return 0; }
    int32_t GetWidth() override { return 64; }
    int32_t GetHeight() override { return 64; }
    float GetVirtualPixelRatio() override { return 1; }
    RotationType GetRotation() override { return RotationType(); }
    OrientationType GetOrientation() override { return OrientationType(); }
};

class Displays : public DisplayManagerAdapter {
public:
    DisplayId GetDefaultDisplayId() override { return 0; }
    std::shared_ptr<DisplayAdapter> GetDefaultDisplay() override { return std::make_shared<Display>(); }
    bool RegisterDisplayListener(std::shared_ptr<DisplayListenerAdapter>) override { return true; }
    bool UnregisterDisplayListener(std::shared_ptr<DisplayListenerAdapter>) override { return true; }
    bool IsDefaultPortrait() override { return true; }
};

struct Spec {
    int32_t width, height, stride;
    uint32_t size;
    int32_t format;
    bool null_data;
};

class Buffer : public SurfaceBufferAdapter {
public:
    Buffer(const Spec& spec, uint8_t* data) : spec_(spec), data_(data) {}
    int32_t GetFileDescriptor() override { return -1; }
    int32_t GetWidth() override { return spec_.width; }
    int32_t GetHeight() override { return spec_.height; }
    int32_t GetStride() override { return spec_.stride; }
    int32_t GetFormat() override { return spec_.format; }
    uint32_t GetSize() override { return spec_.size; }
    void* GetVirAddr() override { return spec_.null_data ? nullptr : data_; }

private:
    Spec spec_;
    uint8_t* data_;
};

class Capture : public ScreenCaptureAdapter {
public:
    int32_t Init(const ScreenCaptureConfigAdapter&) override { return 0; }
    int32_t SetMicrophoneEnable(bool) override { return 0; }
    int32_t SetCaptureCallback(std::shared_ptr<ScreenCaptureCallbackAdapter> cb) override
    {
        callback = std::move(cb);
        return 0;
    }
    int32_t StartCapture() override { return 0; }
    int32_t StopCapture() override { return 0; }
    std::unique_ptr<SurfaceBufferAdapter> AcquireVideoBuffer() override
    {
        if (acquired || !pending) return nullptr;
        acquired = true;
        pending = false;
        // Exactly the stated size: a copy past it is a heap overflow.
        bytes.reset(new uint8_t[spec.size ? spec.size : 1]);
        std::memset(bytes.get(), 0x5a, spec.size ? spec.size : 1);
        return std::make_unique<Buffer>(spec, bytes.get());
    }
    int32_t ReleaseVideoBuffer() override
    {
        if (!acquired) std::abort();  // released twice, or never acquired
        acquired = false;
        return 0;
    }

    std::shared_ptr<ScreenCaptureCallbackAdapter> callback;
    Spec spec {};
    bool pending = false;
    bool acquired = false;
    std::unique_ptr<uint8_t[]> bytes;
};

class Answers : public webrtc::DesktopCapturer::Callback {
public:
    void OnCaptureResult(webrtc::DesktopCapturer::Result result, std::unique_ptr<webrtc::DesktopFrame> frame) override
    {
        if ((result == webrtc::DesktopCapturer::Result::SUCCESS) != (frame != nullptr)) std::abort();
        last = std::move(frame);
    }
    std::unique_ptr<webrtc::DesktopFrame> last;
};

int32_t ReadInt(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        logging::SetMinLogLevel(logging::LOGGING_FATAL);
        return true;
    }();
    (void)quiet;
    static base::SingleThreadTaskExecutor executor;
    auto capture = std::make_unique<Capture>();
    Capture* fake = capture.get();
    webrtc::BaseWindowCapturer capturer(webrtc::BaseWindowCapturer::kScreen, std::make_unique<Displays>(),
                                        std::move(capture));
    Answers answers;
    capturer.Start(&answers);
    for (size_t at = 0; at + 17 <= size; at += 17) {
        const uint8_t* r = data + at;
        Spec spec;
        spec.width = ReadInt(r);
        spec.height = ReadInt(r + 4);
        spec.stride = ReadInt(r + 8);
        spec.size = static_cast<uint32_t>(ReadInt(r + 12)) % (4u << 20);
        spec.format = (r[16] & 1) ? static_cast<int32_t>(PixelFormatAdapter::PIXEL_FMT_RGBA_8888) : 3;
        spec.null_data = (r[16] & 2) != 0;
        if (r[16] & 4) capturer.SetSharedMemoryFactory(std::make_unique<webrtc::RegionSharedMemoryFactory>());
        fake->spec = spec;
        fake->pending = true;
        fake->callback->OnVideoBufferAvailable(true);
        base::RunLoop().RunUntilIdle();
        if (fake->acquired) std::abort();  // kept for ever
        capturer.CaptureFrame();
        if (answers.last) {
            const webrtc::DesktopFrame& frame = *answers.last;
            if (frame.size().width != spec.width || frame.size().height != spec.height ||
                frame.stride() != spec.width * 4) {
                std::abort();
            }
            // The first and last bytes copied are the buffer's.
            if (frame.data()[0] != 0x5a ||
                frame.data()[static_cast<size_t>(frame.stride()) * spec.height - 1] != 0x5a) {
                std::abort();
            }
        }
    }
    return 0;
}
