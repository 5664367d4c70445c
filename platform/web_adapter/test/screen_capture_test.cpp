// Screen capture: synthetic frames with padded rows when no display can be
// opened, the root window's pixels under an X server, the newest frame
// winning, and the refusals of its set-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "mivo_adapter_helper.h"
#include "test_env.h"

// Last: its macros (None, Bool, Status) would rename what the headers above declare.
#include <X11/Xlib.h>

namespace MIVO {
namespace Pexa {
namespace {

// Checks the screen capture adapter against two sources of pictures: generated frames when DISPLAY
// is unset, and the root window when an X server is there. The callback counts ready frames under
// the waiter's mutex, while the test thread acquires one buffer at a time, reads its pixels and
// gives it back. A capture needs both Init and a callback before it will start, and the tests
// follow that order.
class FrameCounter : public ScreenCaptureCallbackAdapter {
public:
    void OnError(int32_t) override { waiter.Notify([&] { ++errors; }); }
    void OnAudioBufferAvailable(bool, AudioCaptureSourceTypeAdapter) override {}
    void OnVideoBufferAvailable(bool isReady) override
    {
        // A call with isReady false still goes through the waiter but adds nothing to the count.
        waiter.Notify([&] { ready += isReady ? 1 : 0; });
    }
    bool WaitFrames(int count)
    {
        // The count is never set back, so it means frames since the counter was made. To wait for
        // new ones a caller adds to the count it last saw.
        return waiter.WaitFor([&] { return ready >= count; });
    }
    TestEnv::Waiter waiter;
    int ready = 0;
    int errors = 0;
};

ScreenCaptureConfigAdapter Config(int32_t width, int32_t height, int32_t rate = 0)
{
    ScreenCaptureConfigAdapter config;
    config.audioInfo.micCapInfo = {16000, 2, 0};
    config.videoInfo.videoCapInfo.videoFrameWidth = width;
    config.videoInfo.videoCapInfo.videoFrameHeight = height;
    config.videoInfo.videoCapInfo.videoSource = static_cast<int32_t>(VideoSourceTypeAdapter::VIDEO_SOURCE_SURFACE_RGBA);
    // A rate of 0, the default here, is accepted by Init, while a negative one is refused.
    config.videoInfo.videoEncInfo.videoFrameRate = rate;
    return config;
}

// Runs the body with DISPLAY as given ("" : unset), then puts it back.
class DisplayScope {
public:
    explicit DisplayScope(const char* value)
    {
        const char* old = std::getenv("DISPLAY");
        had_ = old != nullptr;
        // Copied into a string, because the pointer from getenv may not survive the change to the
        // environment made below.
        old_ = had_ ? old : "";
        if (value == nullptr || *value == '\0') {
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", value, 1);
        }
    }
    ~DisplayScope()
    {
        // A variable that was set but empty is put back as empty, and one that was not set is
        // removed again.
        if (had_) {
            setenv("DISPLAY", old_.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST(ScreenCaptureTest, SyntheticFramesHavePaddedRowsAndTheNewestWins)
{
    // Declared before the capture, so the capture is destroyed first and DISPLAY stays unset for
    // as long as it lives.
    DisplayScope noDisplay("");
    auto capture = MivoAdapterHelper::GetInstance()->CreateScreenCaptureAdapter();
    ASSERT_NE(capture, nullptr);
    EXPECT_NE(capture->StartCapture(), 0);  // neither initialised nor called back
    ASSERT_EQ(capture->Init(Config(720, 64, 50)), 0);
    // Init alone is not enough: the callback is still to be set.
    EXPECT_NE(capture->StartCapture(), 0);
    auto counter = std::make_shared<FrameCounter>();
    ASSERT_EQ(capture->SetCaptureCallback(counter), 0);
    EXPECT_EQ(capture->SetMicrophoneEnable(false), 0);
    EXPECT_EQ(capture->AcquireVideoBuffer(), nullptr);
    ASSERT_EQ(capture->StartCapture(), 0);
    // Starting a capture that already runs is accepted, unlike starting one that is not set up.
    EXPECT_EQ(capture->StartCapture(), 0);
    ASSERT_TRUE(counter->WaitFrames(3));

    auto buffer = capture->AcquireVideoBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(capture->AcquireVideoBuffer(), nullptr);  // one at a time
    EXPECT_EQ(buffer->GetFormat(), static_cast<int32_t>(PixelFormatAdapter::PIXEL_FMT_RGBA_8888));
    ASSERT_EQ(buffer->GetWidth(), 720);
    ASSERT_EQ(buffer->GetHeight(), 64);
    // 720 pixels take 2880 bytes, and rows are 2944 apart, which leaves 64 bytes of padding at the
    // end of each.
    ASSERT_EQ(buffer->GetStride(), 2944);
    EXPECT_EQ(buffer->GetSize(), 2944u * 64);
    const auto* pixels = static_cast<const uint8_t*>(buffer->GetVirAddr());
    ASSERT_NE(pixels, nullptr);
    // Rows are found by stride and not by width: row 5 starts at byte 14720.
    const uint8_t* row = pixels + 5 * 2944;
    // The generated picture carries its own coordinates: byte 0 is the column cut to eight bits,
    // here 300 - 256 = 44, and byte 1 is the row.
    EXPECT_EQ(row[4 * 300], static_cast<uint8_t>(300));
    EXPECT_EQ(row[4 * 300 + 1], 5);
    EXPECT_EQ(row[4 * 300 + 3], 0xFF);
    EXPECT_EQ(row[2880], 0xEE);  // the padding after the row
    // Byte 2 goes up from frame to frame, and so tells how far apart two frames are.
    uint8_t first = pixels[2];

    // Frames that came while the first was held: the next acquire is the
    // newest of them.
    int seen;
    {
        std::lock_guard<std::mutex> lock(counter->waiter.mutex);
        seen = counter->ready;
    }
    // Four more frames are let in while the first buffer is still held, so there is something
    // newer to choose from.
    ASSERT_TRUE(counter->WaitFrames(seen + 4));
    EXPECT_EQ(capture->ReleaseVideoBuffer(), 0);
    EXPECT_NE(capture->ReleaseVideoBuffer(), 0);
    auto later = capture->AcquireVideoBuffer();
    ASSERT_NE(later, nullptr);
    uint8_t newest = static_cast<const uint8_t*>(later->GetVirAddr())[2];
    // Cutting the difference to eight bits keeps it right when the byte wraps: from 254 to 2 gives
    // 4.
    EXPECT_GE(static_cast<uint8_t>(newest - first), 4);
    EXPECT_EQ(capture->ReleaseVideoBuffer(), 0);

    EXPECT_EQ(capture->StopCapture(), 0);
    int stopped;
    {
        std::lock_guard<std::mutex> lock(counter->waiter.mutex);
        stopped = counter->ready;
    }
    // At 50 frames a second a capture still running would add about five frames in this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> lock(counter->waiter.mutex);
    EXPECT_EQ(counter->ready, stopped);
    EXPECT_EQ(counter->errors, 0);
}

TEST(ScreenCaptureTest, RefusesConfigurationsItCannotCapture)
{
    struct Case {
        const char* name;
        ScreenCaptureConfigAdapter config;
    };
    // Each case changes one property of an otherwise ordinary request, so a refusal points at that
    // property.
    ScreenCaptureConfigAdapter window = Config(640, 480);
    window.captureMode = static_cast<int32_t>(CaptureModeAdapter::CAPTURE_SPECIFIED_WINDOW);
    ScreenCaptureConfigAdapter encoded = Config(640, 480);
    encoded.dataType = static_cast<int32_t>(DataTypeAdapter::ENCODED_STREAM_DATA_TYPE);
    for (const Case& c : std::vector<Case> {{"zero width", Config(0, 480)},
                                            {"negative height", Config(640, -1)},
                                            {"too wide", Config(8193, 480)},
                                            {"negative rate", Config(640, 480, -5)},
                                            {"window mode", window},
                                            {"encoded stream", encoded}}) {
        // A new adapter for each case, so that no refusal can come from an earlier Init.
        auto capture = MivoAdapterHelper::GetInstance()->CreateScreenCaptureAdapter();
        ASSERT_NE(capture, nullptr);
        EXPECT_NE(capture->Init(c.config), 0) << c.name;
    }
    auto capture = MivoAdapterHelper::GetInstance()->CreateScreenCaptureAdapter();
    EXPECT_NE(capture->SetCaptureCallback(nullptr), 0);
}

// Runs where an X server is (the window test's Xvfb): the root window's
// own pixels, clipped to its size.
TEST(ScreenCaptureTest, FramesOfTheRootWindow)
{
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X server";
    }
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, root, &attributes));
    GC gc = XCreateGC(display, root, 0, nullptr);
    // Drawing on the root window normally stops at the windows lying on it; this mode draws
    // through them, so the rectangle shows even if one covers that corner.
    XSetSubwindowMode(display, gc, IncludeInferiors);
    XSetForeground(display, gc, 0x00FF8000);  // red 255, green 128, blue 0
    XFillRectangle(display, root, gc, 0, 0, 32, 16);
    // Waits until the server has carried out the drawing, so the rectangle is there before the
    // capture takes its first frame.
    XSync(display, False);

    auto capture = MivoAdapterHelper::GetInstance()->CreateScreenCaptureAdapter();
    ASSERT_NE(capture, nullptr);
    // Asks for 100 pixels more than the root window has: the width must come back cut to the
    // window's, while the height of 40 stays as asked.
    ASSERT_EQ(capture->Init(Config(attributes.width + 100, 40)), 0);
    auto counter = std::make_shared<FrameCounter>();
    ASSERT_EQ(capture->SetCaptureCallback(counter), 0);
    ASSERT_EQ(capture->StartCapture(), 0);
    ASSERT_TRUE(counter->WaitFrames(1));
    auto buffer = capture->AcquireVideoBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetWidth(), attributes.width);
    EXPECT_EQ(buffer->GetHeight(), 40);
    const auto* pixels = static_cast<const uint8_t*>(buffer->GetVirAddr());
    // Row 8, column 20 lies well inside the 32 by 16 rectangle. Its bytes come in the order red,
    // green, blue, alpha.
    const uint8_t* inside = pixels + 8 * buffer->GetStride() + 4 * 20;
    EXPECT_EQ(inside[0], 0xFF);
    EXPECT_EQ(inside[1], 0x80);
    EXPECT_EQ(inside[2], 0x00);
    EXPECT_EQ(inside[3], 0xFF);
    EXPECT_EQ(capture->ReleaseVideoBuffer(), 0);
    EXPECT_EQ(capture->StopCapture(), 0);
    XFreeGC(display, gc);
    XCloseDisplay(display);
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO
