// Cameras through the kit's capture stack: the format choice, start
// failures, frames (rotation, timestamps, buffers given back), the device
// list, camera status changes and photo state over a scripted camera
// manager, then the whole path against camera_sim as a child process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "base/system_monitor.h"
#include "base/task.h"
#include "mivo_adapter_helper.h"
#include "port/media/capture/video/mivo/mivo_capture_delegate.h"
#include "port/media/capture/video/mivo/video_capture_device_factory_mivo.h"
#include "port/media/capture/video/mivo/video_capture_device_mivo.h"
#include "port/media/capture/video/mivo/video_capture_surface_buffer_listener_mivo.h"
#include "support/kit_log.h"
#include "support/test_root.h"
#include "web_adapter_testing.h"

namespace media {
namespace {

using namespace MIVO::Pexa;
using logging::LOGGING_ERROR;
using logging::LOGGING_INFO;
using web_view_test::KitLog;

// The integer codes are the platform's. The tests below expect facing 1 to be a front camera and 2
// a back one, connection 0 to be built in, and pixel format 2 to be NV21.
std::shared_ptr<VideoDeviceDescriptorAdapter> Device(std::string id, int32_t facing,
                                                     std::vector<FormatAdapter> formats, int32_t connect = 0)
{
    auto device = std::make_shared<VideoDeviceDescriptorAdapter>();
    // Must come before the next line, which moves the id away.
    device->displayName = "cam " + id;
    device->deviceId = std::move(id);
    device->facing = facing;
    device->connectType = connect;
    device->supportCaptureFormats = std::move(formats);
    return device;
}

// A platform buffer held in plain memory. Its width and height are 0 on purpose of the checks: a
// frame that reaches the client as 4x2 must have taken its size from the started format, not from
// the buffer.
class FakeBuffer : public CameraSurfaceBufferAdapter {
public:
    explicit FakeBuffer(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int32_t GetFileDescriptor() override { return -1; }
    int32_t GetWidth() override { return 0; }
    int32_t GetHeight() override { return 0; }
    int32_t GetStride() override { return 0; }
    int32_t GetFormat() override { return 2; }
    uint32_t GetSize() override { return static_cast<uint32_t>(bytes_.size()); }
    // Points into this object's own vector, so it is valid only until the buffer is destroyed;
    // ReleaseBuffer takes ownership and ends that life.
    uint8_t* GetBufferAddr() override { return bytes_.data(); }
    uint64_t GetSequence() override { return 0; }

private:
    std::vector<uint8_t> bytes_;
};

// Counts the buffers given back, which is how the tests see that none is kept, whether or not its
// frame reached a client.
class FakeSurface : public CameraSurfaceAdapter {
public:
    int32_t ReleaseBuffer(std::unique_ptr<CameraSurfaceBufferAdapter> buffer, int32_t fence) override
    {
        // Only a real buffer returned with fence -1 counts; a null buffer or another fence shows
        // up as a missing release.
        if (buffer && fence == -1) ++released;
        return buffer ? 0 : -1;
    }
    // Atomic because buffers are released on the capture thread while the test thread reads the
    // count.
    std::atomic<int> released {0};
};

// A camera manager whose answers the test sets; every call from the
// capture thread is under the lock.
class FakeCamera : public CameraManagerAdapter {
public:
    int32_t Create(std::shared_ptr<CameraStatusCallbackAdapter> callback) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        // Kept so that a test can play the platform and send status notices itself.
        status_callback = std::move(callback);
        return 0;
    }
    int32_t ReleaseCameraManger() override
    {
        ++releases;
        return 0;
    }
    void GetDevicesInfo(std::vector<std::shared_ptr<VideoDeviceDescriptorAdapter>>& out) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        out = devices;
    }
    int32_t GetCameraStatus() override { return status; }
    // Writes the same field that GetCameraStatus reads, so a test can set a status and later see
    // whether the factory replaced it.
    void SetCameraStatus(CameraStatusAdapter value) override { status = static_cast<int32_t>(value); }
    int32_t StartStream(const std::string& id, const VideoCaptureParamsAdapter& params,
                        std::shared_ptr<CameraBufferListenerAdapter> listener) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        // Counts attempts, not successes: a start refused through start_result is counted too, and
        // its listener is kept.
        ++starts;
        started_id = id;
        started = params;
        buffer_listener = std::move(listener);
        return start_result;
    }
    int32_t StopSession(CameraStopType) override
    {
        ++stops;
        return 0;
    }
    int32_t RestartSession() override
    {
        ++restarts;
        return 0;
    }
    bool IsExistCaptureTask() override { return capture_task; }
    std::string GetCurrentDeviceId() override
    {
        std::lock_guard<std::mutex> hold(mutex);
        return current_id;
    }
    int32_t GetExposureModes(std::vector<ExposureModeAdapter>& out) override
    {
        // The list is filled even when exposure_result is a failure. A caller that ignored the
        // result would then show modes, and the test of the failed query would catch it.
        out = exposure_modes;
        return exposure_result;
    }
    int32_t GetCurrentExposureMode(ExposureModeAdapter& out) override
    {
        out = ExposureModeAdapter::EXPOSURE_MODE_LOCKED;
        return 0;
    }
    int32_t GetCaptionRangeById(RangeIDAdapter, VideoCaptureRangeAdapter& range) override
    {
        // Minimum, maximum, step, current. As with the exposure modes, it is written even when
        // range_result reports a failure, so that zeros in the photo state prove that the result
        // was looked at.
        range = VideoCaptureRangeAdapter{-2, 2, 0.5, 1};
        return range_result;
    }
    bool IsFocusModeSupported(FocusModeAdapter mode) override { return mode == FocusModeAdapter::FOCUS_MODE_CONTINUOUS_AUTO; }
    FocusModeAdapter GetCurrentFocusMode() override { return FocusModeAdapter::FOCUS_MODE_AUTO; }
    bool IsFlashModeSupported(FlashModeAdapter mode) override { return mode != FlashModeAdapter::FLASH_MODE_OPEN; }

    std::mutex mutex;
    std::vector<std::shared_ptr<VideoDeviceDescriptorAdapter>> devices;
    std::atomic<int32_t> status {0};
    int32_t start_result = 0;
    // Atomic, since the test thread reads these counts while the capture thread may change them.
    std::atomic<int> starts {0}, stops {0}, restarts {0}, releases {0};
    std::string started_id;
    VideoCaptureParamsAdapter started;
    std::shared_ptr<CameraBufferListenerAdapter> buffer_listener;
    std::shared_ptr<CameraStatusCallbackAdapter> status_callback;
    std::atomic<bool> capture_task {false};
    std::string current_id;
    std::vector<ExposureModeAdapter> exposure_modes;
    int32_t exposure_result = 0;
    int32_t range_result = 0;
};

// What the recording client keeps of one delivery. There is no pointer to the bytes, as the buffer
// goes back to the camera once the client has seen it.
struct Frame {
    int length;
    VideoCaptureFormat format;
    int rotation;
    bool flip_y;
    base::TimeDelta timestamp;
};

// The results a test looks at, shared between the test and its client. The device owns the client
// and may destroy it at a stop, so the record is a separate object that the test holds on to. The
// mutex guards the fields below it, and the condition variable is signalled at the start and at
// each frame.
struct ClientRecord {
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    std::vector<Frame> frames;
    std::vector<uint8_t> first_bytes;

    // The predicate runs with the mutex held, so it may read the fields directly but must not lock
    // the mutex again, as Frames() further down does. The result is the predicate's last value:
    // false if it still fails after the timeout, ten seconds by default.
    template <class Pred>
    bool WaitFor(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> hold(mutex);
        return cv.wait_for(hold, timeout, pred);
    }
};

class RecordingClient : public VideoCaptureDevice::Client {
public:
    explicit RecordingClient(std::shared_ptr<ClientRecord> record) : record_(std::move(record)) {}
    void OnIncomingCapturedData(const uint8_t* data, int length, const VideoCaptureFormat& format, int rotation,
                                bool flip_y, base::TimeTicks, base::TimeDelta timestamp, int) override
    {
        std::lock_guard<std::mutex> hold(record_->mutex);
        // Only the first frame's bytes are copied, here within the call, while the buffer is still
        // the client's to read.
        if (record_->frames.empty() && data) record_->first_bytes.assign(data, data + length);
        record_->frames.push_back({length, format, rotation, flip_y, timestamp});
        record_->cv.notify_all();
    }
    void OnStarted() override
    {
        std::lock_guard<std::mutex> hold(record_->mutex);
        record_->started = true;
        record_->cv.notify_all();
    }

private:
    std::shared_ptr<ClientRecord> record_;
};

// The frame rate of 30 and face detection, which is switched on here, are values that the format
// test looks for again in the parameters passed to the camera.
VideoCaptureParams Request(int width, int height)
{
    VideoCaptureParams params;
    params.requested_format.width = width;
    params.requested_format.height = height;
    params.requested_format.frame_rate = 30;
    params.enable_face_detection = true;
    return params;
}

VideoCaptureDeviceDescriptor Descriptor(const std::string& id, VideoFacingMode facing)
{
    VideoCaptureDeviceDescriptor d;
    d.device_id = id;
    d.facing = facing;
    return d;
}

// Runs a task on the capture thread and waits for it.
void Flush(const std::shared_ptr<base::TaskRunner>& runner)
{
    // Tasks run in the order they were posted, so once this one runs, those posted earlier are
    // done. The wait also lets tasks posted before it refer to the caller's locals. Called on the
    // runner's own thread it would wait for itself for ever.
    std::promise<void> done;
    runner->PostTask([&] { done.set_value(); });
    done.get_future().wait();
}

// A delegate on a capture thread of the test's own.
class DelegateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(thread_.Start()); }
    void TearDown() override
    {
        // The delegate is moved into the task, so that the fixture's reference is dropped on the
        // capture thread and not on the test's. This must be posted before Stop. The fake camera,
        // which the delegate holds by plain pointer, is destroyed only after this function.
        if (delegate_) thread_.task_runner()->PostTask([d = std::move(delegate_)]() mutable { d.reset(); });
        thread_.Stop();
    }
    void Start(const VideoCaptureDeviceDescriptor& descriptor, const VideoCaptureParams& params)
    {
        // Each call makes a new delegate and drops the fixture's hold on the one before, so a test
        // can start several times in a row with other cameras or statuses.
        delegate_ = std::make_shared<MIVOCaptureDelegate>(&camera_, descriptor, thread_.task_runner(), params);
        // AllocateAndStart wants a unique_ptr, and a lambda holding one could not be copied. The
        // task therefore holds a shared client and copies it when it runs; both copies write to
        // the same record.
        thread_.task_runner()->PostTask([d = delegate_, c = std::make_shared<RecordingClient>(record_)] {
            d->AllocateAndStart(std::make_unique<RecordingClient>(*c));
        });
        // When Start returns the attempt is over, so tests check counts, log lines and the record
        // without waiting.
        Flush(thread_.task_runner());
    }
    // A platform buffer of the given bytes, through the real listener.
    void Deliver(std::vector<uint8_t> bytes, CameraRotationInfo rotation)
    {
        std::shared_ptr<CameraBufferListenerAdapter> listener;
        {
            // The lock covers only the copy. The listener is called without it, so a call from
            // there back into the camera does not block on the same mutex.
            std::lock_guard<std::mutex> hold(camera_.mutex);
            listener = camera_.buffer_listener;
        }
        ASSERT_NE(listener, nullptr);
        listener->OnBufferAvailable(surface_, std::make_unique<FakeBuffer>(std::move(bytes)), rotation);
    }

    base::Thread thread_ {"MIVOCaptureThread"};
    FakeCamera camera_;
    std::shared_ptr<FakeSurface> surface_ = std::make_shared<FakeSurface>();
    std::shared_ptr<ClientRecord> record_ = std::make_shared<ClientRecord>();
    std::shared_ptr<MIVOCaptureDelegate> delegate_;
};

TEST_F(DelegateTest, TheExactSizeOrTheFirstNearestFormatIsStarted)
{
    // The distance is the width difference plus the height difference. For 1000x600, 1280x720 is
    // 280 + 120 = 400 away and 800x600 is 200, so the second format listed wins. An exact size
    // skips the matching and logs a line of its own.
    struct Case {
        std::vector<FormatAdapter> formats;
        int width, height;
        uint32_t want_width, want_height;
        std::string line;
    } cases[] = {
        {{{640, 480, 30, 2}, {1280, 720, 30, 2}, {1920, 1080, 30, 2}}, 1280, 720, 1280, 720,
         "no need match other size, current width: 1280, height: 720"},
        {{{1280, 720, 30, 2}, {800, 600, 30, 2}}, 1000, 600, 800, 600, "matched width: 800, height: 600"},
        // Both 100 away: the earlier wins.
        {{{900, 600, 30, 2}, {1100, 600, 30, 2}}, 1000, 600, 900, 600, "matched width: 900, height: 600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        KitLog log;
        camera_.devices = {Device("cam0", 1, c.formats)};
        // A new record for each case; otherwise the started flag of an earlier case would satisfy
        // the check below.
        record_ = std::make_shared<ClientRecord>();
        Start(Descriptor("cam0", MEDIA_VIDEO_FACING_USER), Request(c.width, c.height));
        EXPECT_TRUE(log.Has(LOGGING_INFO, c.line));
        EXPECT_EQ(camera_.started_id, "cam0");
        EXPECT_EQ(camera_.started.width, c.want_width);
        EXPECT_EQ(camera_.started.height, c.want_height);
        EXPECT_EQ(camera_.started.frameRate, 30);
        // The camera is given the platform's code 2, while the delegate's own format names the
        // same thing NV21.
        EXPECT_EQ(camera_.started.pixelFormat, 2);
        EXPECT_TRUE(camera_.started.enableFaceDetection);
        EXPECT_TRUE(record_->started);
        EXPECT_EQ(delegate_->capture_format().pixel_format, CAPTURE_PIXEL_FORMAT_NV21);
        EXPECT_TRUE(log.Has(LOGGING_INFO, "create and start session success, deviceId = cam0"));
    }
}

TEST_F(DelegateTest, StartFailuresAreLoggedAndTheClientHearsNothing)
{
    // The starts field tells how far an attempt gets. A camera with status 3, or an id that is not
    // in the list, fails before the platform is asked, so it is 0; a refusal comes from
    // StartStream itself, so it is 1.
    struct Case {
        const char* name;
        int32_t status;
        std::string device_id;
        int32_t start_result;
        std::vector<std::string> errors;
        int starts;
    } cases[] = {
        {"held elsewhere", 3, "cam0", 0, {"camera is not closed", "start stream failed"}, 0},
        {"unknown device", 0, "nope", 0,
         {"can not find matched pixelformat", "can not find matched parameter", "start stream failed"}, 0},
        {"refused", 0, "cam0", -1, {"create and start session failed", "start stream failed"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitLog log;
        camera_.devices = {Device("cam0", 1, {{640, 480, 30, 2}})};
        camera_.status = c.status;
        camera_.start_result = c.start_result;
        // One fake camera serves all the cases, so its counts are set back before each.
        camera_.starts = 0;
        camera_.stops = 0;
        record_ = std::make_shared<ClientRecord>();
        Start(Descriptor(c.device_id, MEDIA_VIDEO_FACING_USER), Request(640, 480));
        for (const std::string& line : c.errors) EXPECT_TRUE(log.Has(LOGGING_ERROR, line)) << line;
        EXPECT_EQ(camera_.starts, c.starts);
        EXPECT_FALSE(record_->started);
        EXPECT_FALSE(delegate_->is_capturing());
        // Not capturing: stopping leaves the platform session alone.
        thread_.task_runner()->PostTask([d = delegate_] { d->StopAndDeAllocate(); });
        Flush(thread_.task_runner());
        EXPECT_EQ(camera_.stops, 0);
    }
    // A device without formats cannot start either.
    KitLog log;
    // The last case left start_result at -1. The line expected below is about the format choice,
    // so it does not depend on that value.
    camera_.status = 0;
    camera_.devices = {Device("bare", 1, {})};
    Start(Descriptor("bare", MEDIA_VIDEO_FACING_USER), Request(640, 480));
    EXPECT_TRUE(log.Has(LOGGING_ERROR, "can not find matched parameter"));
}

TEST_F(DelegateTest, FramesCarryRotationTimestampsAndEveryBufferGoesBack)
{
    // A back camera's rotation is turned round, (360 - reported) % 360: 90 becomes 270, 270
    // becomes 90 and 180 stays. A front camera's 90 is passed on unchanged.
    struct Case {
        VideoFacingMode facing;
        int reported, delivered;
    } cases[] = {
        {MEDIA_VIDEO_FACING_ENVIRONMENT, 90, 270}, {MEDIA_VIDEO_FACING_ENVIRONMENT, 270, 90},
        {MEDIA_VIDEO_FACING_ENVIRONMENT, 180, 180}, {MEDIA_VIDEO_FACING_USER, 90, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        camera_.devices = {Device("cam0", c.facing, {{4, 2, 30, 2}})};
        record_ = std::make_shared<ClientRecord>();
        Start(Descriptor("cam0", c.facing), Request(4, 2));
        // The surface lives through all the cases and its count keeps growing, so each case
        // compares with the value at its own start.
        int released = surface_->released;
        // Twelve bytes are one 4x2 NV21 picture: 8 of luma and 4 of chroma. The last field of the
        // rotation info is the one expected as flip_y; the second frame swaps the two flags to
        // tell them apart.
        Deliver({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, CameraRotationInfo{c.reported, false, true});
        // Timestamps count from the first frame, which is 0. The pause makes sure that the second
        // comes out above 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Deliver({0}, CameraRotationInfo{c.reported, true, false});
        ASSERT_TRUE(record_->WaitFor([&] { return record_->frames.size() == 2; }));
        Flush(thread_.task_runner());  // the buffer goes back after the client saw it
        const Frame& first = record_->frames[0];
        EXPECT_EQ(first.rotation, c.delivered);
        EXPECT_EQ(first.length, 12);
        EXPECT_EQ(first.format.width, 4);
        EXPECT_EQ(first.format.height, 2);
        EXPECT_EQ(first.format.pixel_format, CAPTURE_PIXEL_FORMAT_NV21);
        EXPECT_TRUE(first.flip_y);
        EXPECT_EQ(record_->first_bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        EXPECT_EQ(first.timestamp.InMicroseconds(), 0);
        EXPECT_GT(record_->frames[1].timestamp.InMicroseconds(), 0);
        EXPECT_FALSE(record_->frames[1].flip_y);
        EXPECT_EQ(surface_->released, released + 2);
    }

    // Stopped, and then gone: buffers still go back to the camera.
    thread_.task_runner()->PostTask([d = delegate_] { d->StopAndDeAllocate(); });
    // Sent after the stop was posted. The client must not see this buffer, which the frame count
    // of 2 at the end confirms.
    Deliver({1}, CameraRotationInfo{});
    Flush(thread_.task_runner());
    // Read after the flush, so the stopped delegate's buffer is already counted and only the next
    // one can add to it.
    int released = surface_->released;
    // The fake camera still holds the listener, so it can be called when the delegate is gone.
    std::shared_ptr<CameraBufferListenerAdapter> listener = camera_.buffer_listener;
    // Moved into the task as in TearDown, so the fixture's reference goes on the capture thread.
    // The buffer sent next must be released whether or not this task has run by then.
    thread_.task_runner()->PostTask([d = std::move(delegate_)]() mutable { d.reset(); });
    listener->OnBufferAvailable(surface_, std::make_unique<FakeBuffer>(std::vector<uint8_t>{1}), CameraRotationInfo{});
    Flush(thread_.task_runner());
    EXPECT_EQ(surface_->released, released + 1);
    EXPECT_EQ(record_->frames.size(), 2u);
}

TEST_F(DelegateTest, PhotoStateAnswersOnlyWhileCapturing)
{
    camera_.devices = {Device("cam0", 1, {{640, 480, 30, 2}})};
    camera_.status = 3;  // held elsewhere: never capturing
    Start(Descriptor("cam0", MEDIA_VIDEO_FACING_USER), Request(640, 480));
    std::atomic<int> answers {0};
    // The task refers to locals of the test, which is sound only because Flush waits for it.
    // Neither callback may run: a delegate that is not capturing drops the request instead of
    // answering with a failure.
    thread_.task_runner()->PostTask([&, d = delegate_] {
        d->GetPhotoState([&](PhotoState) { ++answers; });
        d->SetPhotoOptions(PhotoSettings(), [&](bool) { ++answers; });
    });
    Flush(thread_.task_runner());
    EXPECT_EQ(answers, 0);

    camera_.status = 0;
    camera_.exposure_modes = {ExposureModeAdapter::EXPOSURE_MODE_UNSUPPORTED, ExposureModeAdapter::EXPOSURE_MODE_LOCKED,
                              ExposureModeAdapter::EXPOSURE_MODE_AUTO,
                              ExposureModeAdapter::EXPOSURE_MODE_CONTINUOUS_AUTO};
    // A second delegate, started now that the status is 0; the first never captured.
    Start(Descriptor("cam0", MEDIA_VIDEO_FACING_USER), Request(640, 480));
    PhotoState state;
    bool options = false;
    thread_.task_runner()->PostTask([&, d = delegate_] {
        d->GetPhotoState([&](PhotoState s) { state = std::move(s); });
        d->SetPhotoOptions(PhotoSettings(), [&](bool ok) { options = ok; });
    });
    Flush(thread_.task_runner());
    EXPECT_TRUE(options);
    // Four platform modes come out as two. The unsupported one has no counterpart, and no value is
    // listed twice. The fake's current mode, locked, reads as single shot in the next check.
    EXPECT_EQ(state.supported_exposure_modes, (std::vector<MeteringMode>{METERING_SINGLE_SHOT, METERING_CONTINUOUS}));
    EXPECT_EQ(state.current_exposure_mode, METERING_SINGLE_SHOT);
    EXPECT_EQ(state.exposure_compensation.min, -2);
    EXPECT_EQ(state.exposure_compensation.max, 2);
    EXPECT_EQ(state.exposure_compensation.step, 0.5);
    EXPECT_EQ(state.exposure_compensation.current, 1);
    // Continuous focus is the one mode the fake supports. Its current mode, FOCUS_MODE_AUTO, is
    // also expected as continuous.
    EXPECT_EQ(state.supported_focus_modes, (std::vector<MeteringMode>{METERING_CONTINUOUS}));
    EXPECT_EQ(state.current_focus_mode, METERING_CONTINUOUS);
    // The fake turns down only FLASH_MODE_OPEN, so no entry for it appears here.
    EXPECT_EQ(state.fill_light_mode, (std::vector<FillLightMode>{FILL_LIGHT_OFF, FILL_LIGHT_AUTO}));
    // The photo size is fixed to the started format: minimum and maximum are equal and the step is
    // 0.
    EXPECT_EQ(state.width.min, 640);
    EXPECT_EQ(state.width.max, 640);
    EXPECT_EQ(state.height.current, 480);
    EXPECT_EQ(state.height.step, 0);

    // A failed range query gives zeros; a failed mode list skips exposure.
    KitLog log;
    // The fake still writes its range of -2 to 2, so a maximum of 0 shows that the values of a
    // failed query are thrown away.
    camera_.range_result = -1;
    thread_.task_runner()->PostTask([&, d = delegate_] { d->GetPhotoState([&](PhotoState s) { state = s; }); });
    Flush(thread_.task_runner());
    EXPECT_TRUE(log.Has(LOGGING_ERROR, "get current caption range failed"));
    EXPECT_EQ(state.exposure_compensation.max, 0);
    // Only the exposure part is left out of the answer; the width checked below shows that the
    // rest of the state is still filled in.
    camera_.exposure_result = -1;
    thread_.task_runner()->PostTask([&, d = delegate_] { d->GetPhotoState([&](PhotoState s) { state = s; }); });
    Flush(thread_.task_runner());
    EXPECT_TRUE(log.Has(LOGGING_ERROR, "get exposure mode failed"));
    EXPECT_TRUE(state.supported_exposure_modes.empty());
    EXPECT_EQ(state.width.max, 640);

    // Suspend and resume stop and restart the session, still capturing.
    thread_.task_runner()->PostTask([d = delegate_] {
        d->MaybeSuspend();
        d->Resume();
    });
    Flush(thread_.task_runner());
    // Just the suspend is counted. The first delegate was not capturing, so letting it go stopped
    // nothing.
    EXPECT_EQ(camera_.stops, 1);
    EXPECT_EQ(camera_.restarts, 1);
    EXPECT_TRUE(delegate_->is_capturing());
}

class FactoryTest : public ::testing::Test {
protected:
    // Runs what has been posted to the test's own thread, which is where the factory handles
    // status notices. Without it a notice stays queued.
    void RunUntilIdle() { base::RunLoop().RunUntilIdle(); }

    // Counts only notices about video capture devices, so a change of another kind does not
    // disturb the numbers.
    struct Observer : base::SystemMonitor::DevicesChangedObserver {
        void OnDevicesChanged(base::SystemMonitor::DeviceType type) override
        {
            if (type == base::SystemMonitor::DEVTYPE_VIDEO_CAPTURE) ++changes;
        }
        int changes = 0;
    };

    // Declared first, so it exists before the members that follow and is destroyed after them; the
    // factories take their task runner from it.
    base::SingleThreadTaskExecutor executor_;
    // The factory is not handed this monitor. Its notices reach the observer through SystemMonitor
    // itself, so one must exist while the factory runs.
    base::SystemMonitor monitor_;
    FakeCamera camera_;
};

TEST_F(FactoryTest, DevicesAreListedMappedAndSortedAndOnlyKnownOnesAreMade)
{
    KitLog log;
    // Listed out of order and with codes that have no mapping: facing 9, connection 7 and pixel
    // format 9, and a negative width as well. The order b, z, f, a must come out as f, b, a, z.
    camera_.devices = {Device("b", 2, {{-5, 480, 15, 0}, {640, 480, 30, 9}}, 2), Device("z", 0, {}, 7),
                       Device("f", 1, {{320, 240, 30, 3}}), Device("a", 9, {}, 1)};
    VideoCaptureDeviceFactoryMIVO factory(executor_.task_runner(), &camera_);
    std::vector<VideoCaptureDeviceInfo> infos;
    // The callback has run by the time the call returns; the checks below read the list without
    // running the loop.
    factory.GetDevicesInfo([&](std::vector<VideoCaptureDeviceInfo> list) { infos = std::move(list); });
    ASSERT_EQ(infos.size(), 4u);
    EXPECT_TRUE(log.Has(LOGGING_INFO, "GetDevicesInfo size 4"));
    // Front, back, then the rest by id; unknown codes take the defaults.
    EXPECT_EQ(infos[0].descriptor.device_id, "f");
    EXPECT_EQ(infos[1].descriptor.device_id, "b");
    EXPECT_EQ(infos[2].descriptor.device_id, "a");
    EXPECT_EQ(infos[3].descriptor.device_id, "z");
    EXPECT_EQ(infos[2].descriptor.facing, MEDIA_VIDEO_FACING_NONE);
    EXPECT_TRUE(log.Has(LOGGING_ERROR, "facine mode: 9 not found."));
    EXPECT_EQ(infos[3].descriptor.transport_type, VideoCaptureTransportType::OTHER_TRANSPORT);
    EXPECT_TRUE(log.Has(LOGGING_ERROR, "concect type: 7 not found."));
    EXPECT_EQ(infos[0].descriptor.transport_type, VideoCaptureTransportType::APPLE_USB_OR_BUILT_IN);
    EXPECT_EQ(infos[0].descriptor.capture_api, VideoCaptureApi::MIVO_API);
    EXPECT_EQ(infos[0].descriptor.display_name, "cam f");
    EXPECT_EQ(infos[0].supported_formats[0].pixel_format, CAPTURE_PIXEL_FORMAT_MJPEG);
    ASSERT_EQ(infos[1].supported_formats.size(), 2u);
    // The width of -5 is raised to 0, and the format stays in the list.
    EXPECT_EQ(infos[1].supported_formats[0].width, 0);
    EXPECT_EQ(infos[1].supported_formats[0].pixel_format, CAPTURE_PIXEL_FORMAT_ABGR);
    // An unknown pixel format is logged and reported as unknown, but the entry is not dropped.
    EXPECT_EQ(infos[1].supported_formats[1].pixel_format, CAPTURE_PIXEL_FORMAT_UNKNOWN);
    EXPECT_TRUE(log.Has(LOGGING_ERROR, "camera pixel format: 9 not found."));

    EXPECT_TRUE(factory.CreateDevice(Descriptor("b", MEDIA_VIDEO_FACING_ENVIRONMENT)).ok());
    // An id that is not among the camera's devices gives an error and no device.
    VideoCaptureErrorOrDevice missing = factory.CreateDevice(Descriptor("q", MEDIA_VIDEO_FACING_NONE));
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.error, 139);
    EXPECT_TRUE(log.Has(LOGGING_INFO, "device_id can not be create"));
}

TEST_F(FactoryTest, StatusChangesStopRefreshOrRestart)
{
    Observer observer;
    monitor_.AddDevicesChangedObserver(&observer);
    camera_.current_id = "cam0";
    // Held by pointer so that the test can destroy it while a notice is still queued.
    auto factory = std::make_unique<VideoCaptureDeviceFactoryMIVO>(executor_.task_runner(), &camera_);
    // Making the factory is enough to register for notices; the test calls this callback in the
    // camera manager's place.
    ASSERT_NE(camera_.status_callback, nullptr);
    // The stops and restarts are calls to the camera, and changes are notices that the device list
    // is different. Appearing and disappearing each give one change; only the loss of the device
    // in use also stops the session. Becoming available restarts it only when a capture task
    // exists, and becoming unavailable does nothing here.
    struct Case {
        CameraStatusAdapter status;
        const char* id;
        int stops, restarts, changes;
        bool task;
    } cases[] = {
        {CameraStatusAdapter::DISAPPEAR, "cam0", 1, 0, 1, false},  // the device in use went away
        {CameraStatusAdapter::DISAPPEAR, "cam1", 0, 0, 1, false},
        {CameraStatusAdapter::APPEAR, "cam1", 0, 0, 1, false},
        {CameraStatusAdapter::AVAILABLE, "cam0", 0, 1, 0, true},
        {CameraStatusAdapter::AVAILABLE, "cam0", 0, 0, 0, false},
        {CameraStatusAdapter::UNAVAILABLE, "cam0", 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.status)) + " " + c.id);
        camera_.stops = camera_.restarts = 0;
        observer.changes = 0;
        // Set to 3 so that the 2 expected after an available notice must have been written by the
        // factory.
        camera_.status = 3;
        camera_.capture_task = c.task;
        KitLog log;
        // From a platform thread, as the camera manager calls it.
        std::thread([&] { camera_.status_callback->OnCameraStatusChanged(c.status, c.id); }).join();
        // The notice came in on another thread and is handled on this one, so the loop has to run
        // before the counts mean anything.
        RunUntilIdle();
        EXPECT_TRUE(log.Has(LOGGING_INFO, std::string("camera status changed, current_device_Id is cam0, "
                                                      "callback_device_id is ") + c.id));
        EXPECT_EQ(camera_.stops, c.stops);
        EXPECT_EQ(camera_.restarts, c.restarts);
        EXPECT_EQ(observer.changes, c.changes);
        if (c.status == CameraStatusAdapter::AVAILABLE) EXPECT_EQ(camera_.status, 2);
    }
    // A notice that arrives after the factory is gone is dropped.
    camera_.status_callback->OnCameraStatusChanged(CameraStatusAdapter::DISAPPEAR, "cam0");
    // Nothing has run the loop since the notice above, so it is still queued when the factory is
    // destroyed.
    camera_.stops = 0;
    factory.reset();
    // Destroying the factory releases the camera manager, once.
    EXPECT_EQ(camera_.releases, 1);
    // Now the queued notice gets its turn. It names the device in use, so a live factory would
    // have stopped the session.
    RunUntilIdle();
    EXPECT_EQ(camera_.stops, 0);
    // The observer is a local and the monitor keeps a pointer to it, so it has to be taken out
    // before this function ends.
    monitor_.RemoveDevicesChangedObserver(&observer);
}

TEST_F(FactoryTest, DeviceRunsOneSessionOnItsThreadAndKeepsEarlyRequestsPending)
{
    camera_.devices = {Device("cam0", 2, {{640, 480, 30, 2}})};
    VideoCaptureDeviceFactoryMIVO factory(executor_.task_runner(), &camera_);
    VideoCaptureErrorOrDevice made = factory.CreateDevice(Descriptor("cam0", MEDIA_VIDEO_FACING_ENVIRONMENT));
    ASSERT_TRUE(made.ok());
    // The cast is for pending_requests_for_testing, which the check below needs.
    auto* device = static_cast<VideoCaptureDeviceMIVO*>(made.device.get());
    std::atomic<int> answers {0};
    // There is no session yet, so this request and the suspend after it are kept and not answered:
    // two pending.
    device->GetPhotoState([&](PhotoState) { ++answers; });
    device->MaybeSuspend();
    EXPECT_EQ(device->pending_requests_for_testing(), 2u);

    auto record = std::make_shared<ClientRecord>();
    device->AllocateAndStart(Request(640, 480), std::make_unique<RecordingClient>(record));
    device->AllocateAndStart(Request(640, 480), std::make_unique<RecordingClient>(record));  // ignored
    // The session starts on the device's own thread, so the test has to wait for the client to
    // hear of it.
    ASSERT_TRUE(record->WaitFor([&] { return record->started; }));
    EXPECT_EQ(camera_.starts, 1);
    // Made while the session runs, so this is the one request that is answered.
    device->GetPhotoState([&](PhotoState) { ++answers; });
    // Returns only when the capture thread has finished its work: the answer and the stop are
    // checked right after it without waiting.
    device->StopAndDeAllocate();
    EXPECT_EQ(answers, 1);  // the pending request never ran
    EXPECT_EQ(camera_.stops, 1);
    EXPECT_TRUE(camera_.buffer_listener);
    // Frames after the stop find no delegate, and go back to the camera.
    auto surface = std::make_shared<FakeSurface>();
    camera_.buffer_listener->OnBufferAvailable(surface, std::make_unique<FakeBuffer>(std::vector<uint8_t>{1}),
                                               CameraRotationInfo{});
    EXPECT_EQ(surface->released, 1);
    // The late buffer was released without being shown to the client.
    EXPECT_TRUE(record->frames.empty());
}

// The kit's stack over the real camera manager and camera_sim.
class CameraSimCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        socket_ = web_view_test::Root() + "/capture_camera.sock";
        // Leads the camera adapter to the same socket path that the simulator gets on its command
        // line, so it is set before either starts.
        setenv("MIVO_WEB_CAMERA_SOCKET", socket_.c_str(), 1);
        ASSERT_TRUE(StartSim());
    }
    void TearDown() override
    {
        // Also reached when SetUp failed, since gtest still calls TearDown then; KillSim does
        // nothing without a child.
        KillSim();
        MIVO::Pexa::Testing::AdapterTestFace::Reset();
    }
    bool StartSim()
    {
        // A killed simulator leaves its socket file behind. The old file would satisfy the check
        // for existence below at once, before the new process is ready.
        unlink(socket_.c_str());
        pid_ = fork();
        if (pid_ == 0) {
            execl(CAMERA_SIM_PATH, CAMERA_SIM_PATH, "--socket", socket_.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl failed. _exit ends the child without running the exit handlers
            // it inherited from the test binary.
            _exit(127);
        }
        // A failed fork gives -1 and so false, without waiting. Otherwise the start counts as done
        // when the socket file appears.
        return pid_ > 0 && RunUntil([&] { return access(socket_.c_str(), F_OK) == 0; });
    }
    void KillSim()
    {
        // The guard matters: kill with -1 would signal every process it may, and with 0 the test's
        // own group. The pid is set to -1 below, so a second call is harmless.
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        // Collects the dead child, so that it is surely gone before a new one is started.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool RunUntil(const std::function<bool()>& done)
    {
        // Up to 1000 rounds with a pause of 10 ms, so about ten seconds before giving up. Each
        // round runs the queued tasks first, because camera notices are handled on this thread and
        // a plain sleep would leave them waiting.
        for (int i = 0; i < 1000; ++i) {
            base::RunLoop().RunUntilIdle();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Locks the record itself, so it suits RunUntil, whose condition runs without that lock, but
    // not a WaitFor predicate.
    size_t Frames(const std::shared_ptr<ClientRecord>& record)
    {
        std::lock_guard<std::mutex> hold(record->mutex);
        return record->frames.size();
    }

    base::SingleThreadTaskExecutor executor_;
    std::string socket_;
    pid_t pid_ = -1;
};

TEST_F(CameraSimCaptureTest, FramesFlowAndARestartedCameraStreamsAgain)
{
    KitLog log;
    // Without a camera argument the factory uses the real camera manager, which talks to the
    // simulator.
    VideoCaptureDeviceFactoryMIVO factory(executor_.task_runner());
    std::vector<VideoCaptureDeviceInfo> infos;
    factory.GetDevicesInfo([&](std::vector<VideoCaptureDeviceInfo> list) { infos = std::move(list); });
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].descriptor.device_id, "camera_front");
    EXPECT_EQ(infos[1].descriptor.device_id, "camera_back");
    EXPECT_EQ(infos[1].descriptor.facing, MEDIA_VIDEO_FACING_ENVIRONMENT);

    VideoCaptureErrorOrDevice made = factory.CreateDevice(infos[1].descriptor);
    ASSERT_TRUE(made.ok());
    auto record = std::make_shared<ClientRecord>();
    // 640x480 is 480 away, 1280x720 400.
    made.device->AllocateAndStart(Request(1000, 600), std::make_unique<RecordingClient>(record));
    // Three frames, so that frames[2] exists for the checks below.
    ASSERT_TRUE(RunUntil([&] { return Frames(record) >= 3; }));
    EXPECT_TRUE(log.Has(LOGGING_INFO, "matched width: 1280, height: 720"));
    {
        std::lock_guard<std::mutex> hold(record->mutex);
        EXPECT_TRUE(record->started);
        EXPECT_EQ(record->frames[0].timestamp.InMicroseconds(), 0);
        EXPECT_GT(record->frames[2].timestamp.InMicroseconds(), 0);
        EXPECT_EQ(record->frames[0].rotation, 270);  // the back camera reports 90
        EXPECT_EQ(record->frames[0].format.width, 1280);
        EXPECT_EQ(record->frames[0].format.pixel_format, CAPTURE_PIXEL_FORMAT_NV21);
        // An NV21 picture of this size takes 1280 * 720 * 3 / 2 = 1382400 bytes; a longer buffer
        // is accepted too.
        EXPECT_GE(record->frames[0].length, 1280 * 720 * 3 / 2);
    }

    // The camera dies: its "disappeared" notice stops the session. It comes
    // back: its "available" notice restarts it.
    using MIVO::Pexa::Testing::AdapterTestFace;
    // Looks for a call by name in the adapter's own record, as there is no fake camera here to
    // count stops and restarts.
    auto called = [](const std::string& what) {
        std::vector<std::string> calls = AdapterTestFace::Calls();
        return std::find(calls.begin(), calls.end(), what) != calls.end();
    };
    // Cleared before the kill, so a stop or restart found later was caused by it.
    AdapterTestFace::ClearCalls();
    KillSim();
    ASSERT_TRUE(RunUntil([&] { return called("camera.stop"); }));
    EXPECT_TRUE(log.Has(LOGGING_INFO, "camera status changed, current_device_Id is camera_back, "
                                      "callback_device_id is camera_back"));
    // With the camera gone there is nothing to restart; that has to wait for the new simulator.
    EXPECT_FALSE(called("camera.restart"));
    size_t before = Frames(record);
    ASSERT_TRUE(StartSim());
    // The frames arrive in the same record with no second AllocateAndStart: the device and its
    // client carry on across the restart.
    ASSERT_TRUE(RunUntil([&] { return Frames(record) >= before + 3; }));
    EXPECT_TRUE(called("camera.restart"));
    made.device->StopAndDeAllocate();
    // Counted after the stop has returned. At the requested 30 frames a second, the pause below
    // would bring about three more if the stream were still running.
    size_t stopped = Frames(record);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Frames(record), stopped);
}

}  // namespace
}  // namespace media
