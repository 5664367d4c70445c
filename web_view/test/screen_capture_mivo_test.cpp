// Screen capture for pages: the capturer's construction, start, the checks
// and copy of each platform buffer over a scripted screen capture, the
// newest-frame slot, and under Xvfb the root window's pixels end to end.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/task.h"
#include "port/third_party/webrtc/modules/desktop_capture/mivo/base_window_capturer.h"
#include "support/kit_log.h"
#include "window_adapter.h"

namespace webrtc {
namespace {

using namespace MIVO::Pexa;
using logging::LOGGING_ERROR;
using logging::LOGGING_INFO;
using web_view_test::KitLog;

// Its 720 x 1280 is what the construction test expects to find in the capture configuration.
class FakeDisplay : public DisplayAdapter {
public:
    DisplayId GetId() override { return 0; }
    int32_t GetWidth() override { return 720; }
    int32_t GetHeight() override { return 1280; }
    float GetVirtualPixelRatio() override { return 1; }
    RotationType GetRotation() override { return RotationType(); }
    OrientationType GetOrientation() override { return OrientationType(); }
};

class FakeDisplayManager : public DisplayManagerAdapter {
public:
    // With false the manager exists but has no default display, a different failure from having no
    // manager at all.
    explicit FakeDisplayManager(bool has_display) : has_display_(has_display) {}
    DisplayId GetDefaultDisplayId() override { return 0; }
    std::shared_ptr<DisplayAdapter> GetDefaultDisplay() override
    {
        return has_display_ ? std::make_shared<FakeDisplay>() : nullptr;
    }
    bool RegisterDisplayListener(std::shared_ptr<DisplayListenerAdapter>) override { return true; }
    bool UnregisterDisplayListener(std::shared_ptr<DisplayListenerAdapter>) override { return true; }
    bool IsDefaultPortrait() override { return true; }

private:
    bool has_display_;
};

// The size is stated separately instead of being computed from stride and height, so a test can
// describe a buffer whose numbers contradict each other. The fields are filled by position in the
// tables below, so their order matters.
struct BufferSpec {
    int32_t width, height, stride;
    uint32_t size;
    int32_t format = static_cast<int32_t>(PixelFormatAdapter::PIXEL_FMT_RGBA_8888);
    bool null_data = false;
};

// Borrows its bytes from the fake capture, which overwrites them at the next acquire that has a
// buffer to give. A copy must therefore be finished before then.
class FakeBuffer : public SurfaceBufferAdapter {
public:
    FakeBuffer(const BufferSpec& spec, const std::vector<uint8_t>* bytes) : spec_(spec), bytes_(bytes) {}
    int32_t GetFileDescriptor() override { return -1; }
    int32_t GetWidth() override { return spec_.width; }
    int32_t GetHeight() override { return spec_.height; }
    int32_t GetStride() override { return spec_.stride; }
    int32_t GetFormat() override { return spec_.format; }
    uint32_t GetSize() override { return spec_.size; }
    void* GetVirAddr() override { return spec_.null_data ? nullptr : const_cast<uint8_t*>(bytes_->data()); }

private:
    BufferSpec spec_;
    const std::vector<uint8_t>* bytes_;
};

// A screen capture whose buffers the test describes; the bytes behind a
// buffer are exactly its stated size, so a copy past them is caught by ASan.
class FakeScreenCapture : public ScreenCaptureAdapter {
public:
    // Shared between the test and the fake, because the capturer owns the fake and destroys it.
    // Stops and releases can still be read from here afterwards, and the result fields let a test
    // choose which step fails.
    struct Record {
        ScreenCaptureConfigAdapter config;
        std::shared_ptr<ScreenCaptureCallbackAdapter> callback;
        int starts = 0, stops = 0, acquires = 0, releases = 0;
        int32_t init_result = 0, callback_result = 0, start_result = 0;
        // Starts as true so that a later false proves the capturer switched the microphone off.
        bool microphone = true;
    };
    explicit FakeScreenCapture(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    int32_t Init(const ScreenCaptureConfigAdapter& config) override
    {
        record_->config = config;
        return record_->init_result;
    }
    int32_t SetMicrophoneEnable(bool enable) override
    {
        record_->microphone = enable;
        return 0;
    }
    int32_t SetCaptureCallback(std::shared_ptr<ScreenCaptureCallbackAdapter> callback) override
    {
        // Kept even when the scripted result is a failure. Through it the tests play the
        // platform's side and announce frames.
        record_->callback = std::move(callback);
        return record_->callback_result;
    }
    int32_t StartCapture() override
    {
        ++record_->starts;
        return record_->start_result;
    }
    int32_t StopCapture() override
    {
        ++record_->stops;
        return 0;
    }
    // Hands out a described buffer once: the spec is copied and the slot emptied, so a second
    // acquire without a new Next() returns null.
    std::unique_ptr<SurfaceBufferAdapter> AcquireVideoBuffer() override
    {
        ++record_->acquires;
        if (!next_) return nullptr;
        BufferSpec spec = *next_;
        next_.reset();
        bytes_.assign(spec.size, 0);
        // A pattern that repeats only after 256 bytes, so misplaced rows show. With a fill of 3 it
        // begins 3, 10, 17. In the padded case, stepping by 2880 instead of 2944 would be 64 bytes
        // off in the second row and would not match.
        for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<uint8_t>(i * 7 + fill_);
        return std::make_unique<FakeBuffer>(spec, &bytes_);
    }
    int32_t ReleaseVideoBuffer() override
    {
        ++record_->releases;
        return 0;
    }
    void Next(const BufferSpec& spec, uint8_t fill = 0)
    {
        next_ = std::make_unique<BufferSpec>(spec);
        fill_ = fill;
    }
    // The source bytes of the latest acquired buffer. Copy them if they are needed after another
    // frame is announced.
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::shared_ptr<Record> record_;
    std::unique_ptr<BufferSpec> next_;
    std::vector<uint8_t> bytes_;
    uint8_t fill_ = 0;
};

class RecordingCallback : public DesktopCapturer::Callback {
public:
    void OnCaptureResult(DesktopCapturer::Result result, std::unique_ptr<DesktopFrame> frame) override
    {
        results.push_back(result);
        // Overwritten on failures as well, so a capture without a frame clears the previous one
        // and last is non-null only after a result that carried a frame.
        last = std::move(frame);
    }
    std::vector<DesktopCapturer::Result> results;
    std::unique_ptr<DesktopFrame> last;
};

class CapturerTest : public ::testing::Test {
protected:
    std::unique_ptr<BaseWindowCapturer> Make(bool display = true, bool capture = true)
    {
        auto fake = capture ? std::make_unique<FakeScreenCapture>(record_) : nullptr;
        // Taken before the move below gives the fake to the capturer. The pointer is good only
        // while the capturer keeps the adapter, and is null when the test asked for none.
        fake_ = fake.get();
        return std::make_unique<BaseWindowCapturer>(
            BaseWindowCapturer::kScreen, display ? std::make_unique<FakeDisplayManager>(true) : nullptr,
            std::move(fake));
    }
    // A platform frame announced on a platform thread, then handled here.
    void Announce(const BufferSpec& spec, uint8_t fill = 0)
    {
        // The buffer is described before the announcement, so the acquire finds it. Joining the
        // thread before running the loop fixes the order: the announcement has returned, and what
        // it posted then runs on the test's thread. This needs a capturer that has registered its
        // callback.
        fake_->Next(spec, fill);
        std::thread([&] { record_->callback->OnVideoBufferAvailable(true); }).join();
        base::RunLoop().RunUntilIdle();
    }

    // Gives the test thread a task loop, which a capturer's posted work needs. As a fixture member
    // it outlives the capturers, which are locals of the tests.
    base::SingleThreadTaskExecutor executor_;
    std::shared_ptr<FakeScreenCapture::Record> record_ = std::make_shared<FakeScreenCapture::Record>();
    FakeScreenCapture* fake_ = nullptr;
    RecordingCallback callback_;
};

TEST_F(CapturerTest, InitHandsTheConfigurationAndStartsOnce)
{
    KitLog log;
    auto capturer = Make();
    EXPECT_FALSE(capturer->init_failed());
    const ScreenCaptureConfigAdapter& c = record_->config;
    EXPECT_EQ(c.captureMode, 0);
    EXPECT_EQ(c.dataType, 0);
    EXPECT_EQ(c.audioInfo.micCapInfo.audioSampleRate, 16000);
    EXPECT_EQ(c.audioInfo.micCapInfo.audioChannels, 2);
    EXPECT_EQ(c.audioInfo.innerCapInfo.audioSampleRate, 0);
    // Taken from the default display, not from a constant in the capturer.
    EXPECT_EQ(c.videoInfo.videoCapInfo.videoFrameWidth, 720);
    EXPECT_EQ(c.videoInfo.videoCapInfo.videoFrameHeight, 1280);
    EXPECT_EQ(c.videoInfo.videoCapInfo.videoSource, 2);
    EXPECT_TRUE(c.videoInfo.videoCapInfo.taskIDs.empty());
    EXPECT_EQ(c.videoInfo.videoEncInfo.videoFrameRate, 0);
    EXPECT_TRUE(c.recorderInfo.url.empty());
    EXPECT_FALSE(record_->microphone);
    EXPECT_TRUE(log.Has(LOGGING_INFO, "screen capture videoFrameWidth: 720; videoFrameHeight: 1280"));
    EXPECT_TRUE(log.Has(LOGGING_INFO, "BaseWindowCapturer init success"));

    capturer->Start(&callback_);
    // The second start is only logged; the platform sees a single StartCapture.
    capturer->Start(&callback_);
    EXPECT_EQ(record_->starts, 1);
    EXPECT_TRUE(log.Has(LOGGING_INFO, "start capture success"));
    EXPECT_TRUE(log.Has(LOGGING_INFO, "already started, no need to start again"));

    DesktopCapturer::SourceList sources;
    EXPECT_TRUE(capturer->GetSourceList(&sources));
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].id, 0);
    EXPECT_EQ(sources[0].display_id, -1);
    // The id is stored without being checked against the source list, which holds only id 0.
    EXPECT_TRUE(capturer->SelectSource(7));
    EXPECT_EQ(capturer->selected_source(), 7);
    EXPECT_TRUE(log.Has(LOGGING_INFO, "select source id: 7"));

    // Announcements after the capturer is gone acquire nothing.
    std::shared_ptr<ScreenCaptureCallbackAdapter> platform_side = record_->callback;
    // Holding the callback keeps it alive past the capturer, as a platform with a late
    // announcement would. It must then notice that the capturer is gone instead of calling into
    // it.
    capturer.reset();
    EXPECT_EQ(record_->stops, 1);
    platform_side->OnVideoBufferAvailable(true);
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(record_->acquires, 0);
}

TEST_F(CapturerTest, FailedConstructionAnswersThePermanentError)
{
    struct Case {
        const char* line;
        bool display, has_default, capture;
        int32_t init, set_callback;
    } cases[] = {
        {"create display manager Adapter failed", false, true, true, 0, 0},
        {"create screen capture adapter failed", true, true, false, 0, 0},
        {"screen capture init failed", true, true, true, -1, 0},
        {"screen capture set capture callback failed", true, true, true, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        KitLog log;
        // A new record has to be in place before Make(), since the fake copies the shared pointer
        // when it is built. Otherwise counts from the previous case would leak into this one.
        record_ = std::make_shared<FakeScreenCapture::Record>();
        record_->init_result = c.init;
        record_->callback_result = c.set_callback;
        auto capturer = Make(c.display, c.capture);
        EXPECT_TRUE(capturer->init_failed());
        EXPECT_TRUE(log.Has(LOGGING_ERROR, c.line));
        RecordingCallback callback;
        // Start fails and never reaches the platform, yet it keeps the callback: the CaptureFrame
        // below still answers through it. The permanent error tells the caller that retrying is
        // pointless, unlike the temporary one for a frame that has not come yet.
        capturer->Start(&callback);
        EXPECT_TRUE(log.Has(LOGGING_ERROR, "init failed"));
        EXPECT_EQ(record_->starts, 0);
        capturer->CaptureFrame();
        EXPECT_EQ(callback.results, std::vector<DesktopCapturer::Result>{DesktopCapturer::Result::ERROR_PERMANENT});
        capturer.reset();
        EXPECT_EQ(record_->stops, 0);  // the adapter was dropped at construction
    }
    KitLog log;
    // The manager is there but returns no display, so the frame size cannot be determined and
    // construction fails at a later step than with a missing manager.
    BaseWindowCapturer no_display(BaseWindowCapturer::kWindow, std::make_unique<FakeDisplayManager>(false),
                                  std::make_unique<FakeScreenCapture>(record_));
    EXPECT_TRUE(no_display.init_failed());
    EXPECT_TRUE(log.Has(LOGGING_ERROR, "display manager GetDefaultDisplay failed"));
}

TEST_F(CapturerTest, BuffersAreCheckedCopiedRowByRowAndReleasedOnce)
{
    auto capturer = Make();
    capturer->Start(&callback_);
    // A row needs width x 4 bytes and a buffer stride x height. For 720 x 1280 with stride 2944,
    // the row takes 2880, leaving 64 of padding, and the buffer must hold 2944 x 1280 = 3768320
    // bytes, so 3000000 is refused. With stride 2000 the size of 2560000 matches stride x height,
    // but 2000 is below 2880 and the row check has to refuse it.
    struct Case {
        const char* name;
        BufferSpec spec;
        const char* error;  // null: accepted
    } cases[] = {
        {"padded rows", {720, 1280, 2944, 3768320}, nullptr},
        {"packed rows", {3, 2, 12, 24}, nullptr},
        {"too small for its stride", {720, 1280, 2944, 3000000}, "screen capture buff size error"},
        // A stride below the row's pixels passes height x stride yet the copy
        // reads width x 4 a row.
        {"stride below the row", {720, 1280, 2000, 2560000}, "screen capture buff size error"},
        {"negative stride", {4, 4, -16, 64}, "screen capture buff size error"},
        // 65536 x 65536 wraps to 0 in 32 bits.
        {"stride times height past 32 bits", {1, 65536, 65536, 64}, "screen capture buff size error"},
        {"zero width", {0, 4, 16, 64}, "screen capture buff size error"},
        {"other format", {4, 4, 16, 64, 3}, "buffer format error"},
        {"no address", {4, 4, 16, 64, 12, true}, "data or GetVirAddr failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitLog log;
        int releases = record_->releases;
        callback_.results.clear();
        Announce(c.spec, 3);
        // Rejected buffers are released too, and exactly once. A buffer that is acquired but not
        // given back would stay taken from the platform.
        EXPECT_EQ(record_->releases, releases + 1);
        capturer->CaptureFrame();
        ASSERT_EQ(callback_.results.size(), 1u);
        if (c.error) {
            EXPECT_TRUE(log.Has(LOGGING_ERROR, c.error));
            // A rejected buffer leaves the frame slot empty, and the frames of the accepted cases
            // were already taken, so there is nothing to deliver.
            EXPECT_EQ(callback_.results[0], DesktopCapturer::Result::ERROR_TEMPORARY);
            continue;
        }
        ASSERT_EQ(callback_.results[0], DesktopCapturer::Result::SUCCESS);
        const DesktopFrame& frame = *callback_.last;
        EXPECT_EQ(frame.size().width, c.spec.width);
        EXPECT_EQ(frame.size().height, c.spec.height);
        // The delivered frame is packed whatever the source's padding: 2880 bytes a row in the
        // first case, against a source stride of 2944.
        EXPECT_EQ(frame.stride(), c.spec.width * 4);
        EXPECT_TRUE(frame.whole_frame_updated());
        // No shared memory factory has been set, so the frame lives in ordinary memory.
        EXPECT_EQ(frame.shared_memory(), nullptr);
        const std::vector<uint8_t>& source = fake_->bytes();
        bool rows_equal = true;
        for (int32_t y = 0; y < c.spec.height && rows_equal; ++y) {
            // Rows are compared one at a time because the two strides differ, and only over the
            // pixels, as the source's padding is not copied.
            rows_equal = std::memcmp(frame.data() + y * frame.stride(), source.data() + y * c.spec.stride,
                                     static_cast<size_t>(c.spec.width) * 4) == 0;
        }
        EXPECT_TRUE(rows_equal);
    }
    capturer->Start(nullptr);  // keeps the capture running, with no one to answer
}

TEST_F(CapturerTest, OnlyTheNewestFrameWaitsAndSharedMemoryIsUsedWhenSet)
{
    KitLog log;
    auto capturer = Make();
    capturer->Start(&callback_);
    Announce({2, 2, 8, 16}, 1);
    // Announced before anyone captured, so it replaces the first frame. The fills of 1 and 9 make
    // the two distinguishable.
    Announce({2, 2, 8, 16}, 9);
    // Copied now because the fake reuses its storage for the next announcement.
    std::vector<uint8_t> second(fake_->bytes());
    capturer->CaptureFrame();
    ASSERT_EQ(callback_.results.size(), 1u);
    EXPECT_EQ(callback_.results[0], DesktopCapturer::Result::SUCCESS);
    ASSERT_NE(callback_.last, nullptr);
    EXPECT_EQ(std::memcmp(callback_.last->data(), second.data(), 16), 0);
    capturer->CaptureFrame();
    ASSERT_EQ(callback_.results.size(), 2u);
    // Capturing took the frame out of the slot. The same frame is not delivered twice; the caller
    // gets a temporary error and no frame until a new one is announced.
    EXPECT_EQ(callback_.results[1], DesktopCapturer::Result::ERROR_TEMPORARY);
    EXPECT_EQ(callback_.last, nullptr);

    capturer->SetSharedMemoryFactory(std::make_unique<RegionSharedMemoryFactory>());
    EXPECT_TRUE(log.Has(logging::LOGGING_DEBUG, "set shared memory factory"));
    // The factory applies to frames copied after it was set. This one takes 2 x 2 x 4 = 16 bytes
    // of shared memory.
    Announce({2, 2, 8, 16}, 5);
    capturer->CaptureFrame();
    ASSERT_NE(callback_.last, nullptr);
    ASSERT_NE(callback_.last->shared_memory(), nullptr);
    EXPECT_EQ(callback_.last->shared_memory()->size(), 16u);
    EXPECT_EQ(std::memcmp(callback_.last->data(), fake_->bytes().data(), 16), 0);

    // A platform that says "not ready" is only logged; errors likewise.
    record_->callback->OnVideoBufferAvailable(false);
    record_->callback->OnError(42);
    base::RunLoop().RunUntilIdle();
    EXPECT_TRUE(log.Has(LOGGING_ERROR, "OnVideoBufferAvailable isReady is false"));
    EXPECT_TRUE(log.Has(LOGGING_ERROR, "OnError errorCode: 42"));
}

// Under Xvfb: a pattern drawn on the root window reaches the page's
// capturer as the X server's own pixels.
TEST(ScreenCapturerXTest, TheRootWindowsPixelsArriveUnchanged)
{
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server";
    base::SingleThreadTaskExecutor executor;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, root, &attributes));
    GC gc = XCreateGC(display, root, 0, nullptr);
    // Without this, drawing on the root window is clipped by its child windows and a band could
    // stay hidden behind one.
    XSetSubwindowMode(display, gc, IncludeInferiors);
    for (int band = 0; band < 8; ++band) {
        // Each band gets its own colour: band 0 is 0x102030, band 1 0x204060. From band 5 on the
        // low byte carries into the next, 0x30 x 6 being 0x120, which does no harm because the
        // expected pixels are read back from the server.
        XSetForeground(display, gc, 0x102030u * static_cast<unsigned>(band + 1));
        XFillRectangle(display, root, gc, band * 16, band * 4, 16, 64);
    }
    // Xlib buffers requests. This waits until the server has carried them out, so that the pattern
    // is on screen before capturing starts.
    XSync(display, False);

    std::unique_ptr<DesktopCapturer> capturer = DesktopCapturer::CreateRawScreenCapturer();
    auto* base_capturer = static_cast<BaseWindowCapturer*>(capturer.get());
    ASSERT_FALSE(base_capturer->init_failed());
    EXPECT_EQ(base_capturer->kind(), BaseWindowCapturer::kScreen);
    RecordingCallback callback;
    capturer->Start(&callback);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Frames come at the platform's pace, so this polls. Each turn first runs posted work, which
    // may fill the slot, and then asks for a frame; until one is there last stays null. The
    // deadline turns a capture that never delivers into a failure instead of a hang.
    while (std::chrono::steady_clock::now() < deadline) {
        base::RunLoop().RunUntilIdle();
        capturer->CaptureFrame();
        if (callback.last) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(callback.last, nullptr);
    const DesktopFrame& frame = *callback.last;
    // The default display's size, clipped to the root window's.
    const int width = frame.size().width;
    ASSERT_LE(width, attributes.width);
    // The eight bands of 16 pixels reach x = 128, and the last one spans y from 28 to 92, so a 128
    // x 96 area holds the whole pattern.
    ASSERT_GE(width, 128);
    ASSERT_GE(frame.size().height, 96);
    // The reference is read from the server itself, over the same columns and the top 96 rows, so
    // whatever else is on the root window there is compared as well.
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(width), 96, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int mismatched_rows = 0;
    for (int y = 0; y < 96; ++y) {
        std::vector<uint8_t> expected(static_cast<size_t>(width) * 4);
        for (int x = 0; x < width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            // The pixel value has red in bits 16 to 23, green in 8 to 15 and blue in the lowest
            // eight, while the frame stores bytes in the order red, green, blue, alpha. Alpha is
            // expected to be opaque.
            expected[x * 4] = static_cast<uint8_t>(pixel >> 16);
            expected[x * 4 + 1] = static_cast<uint8_t>(pixel >> 8);
            expected[x * 4 + 2] = static_cast<uint8_t>(pixel);
            expected[x * 4 + 3] = 0xFF;
        }
        // Counted instead of stopping at the first, so a failure tells whether one row or the
        // whole picture is off.
        if (std::memcmp(frame.data() + y * frame.stride(), expected.data(), expected.size()) != 0) ++mismatched_rows;
    }
    EXPECT_EQ(mismatched_rows, 0);
    // Row 10, column 20 lies in band 1, which covers x from 16 to 31 and y from 4 to 67. This
    // fixed value also catches a swap of red and blue made alike in the frame and in the expected
    // bytes.
    EXPECT_EQ(frame.data()[(10 * frame.stride()) + 4 * 20], 0x20);  // band 1: 0x204060, red byte first
    // The image and the graphics context go before the connection is closed, as freeing the
    // context still needs the display.
    XDestroyImage(image);
    XFreeGC(display, gc);
    XCloseDisplay(display);

    std::unique_ptr<DesktopCapturer> window = DesktopCapturer::CreateRawWindowCapturer();
    // The window capturer is checked for its kind and its construction only; it is never started
    // here.
    EXPECT_EQ(static_cast<BaseWindowCapturer*>(window.get())->kind(), BaseWindowCapturer::kWindow);
    EXPECT_FALSE(static_cast<BaseWindowCapturer*>(window.get())->init_failed());
}

}  // namespace
}  // namespace webrtc
