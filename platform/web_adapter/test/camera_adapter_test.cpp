// The camera manager against camera_sim run as a child process: the device
// table, paced frames of the test pattern, flow control through released
// slots, refusals, the camera held elsewhere, and the simulator's death and
// restart.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "camera_pattern.h"
#include "mivo_adapter_helper.h"
#include "sim_process.h"
#include "test_env.h"
#include "unix_socket.h"
#include "web_adapter_testing.h"

namespace MIVO {
namespace Pexa {
namespace {

using Clock = std::chrono::steady_clock;
using Testing::AdapterTestFace;

// What remains of a frame for the test to look at, since the buffer itself is usually given back
// before the callback ends.
struct FrameRecord {
    uint64_t sequence = 0;
    int32_t rotation = 0;
    bool patternOk = false;
};

class FrameListener : public CameraBufferListenerAdapter {
public:
    // The order matters. The pattern is checked while the buffer is still ours, as a released slot
    // may be filled again. The buffer is then kept or released, and the frame is recorded last, so
    // a test that sees N frames knows that all N buffers have been dealt with.
    void OnBufferAvailable(std::shared_ptr<CameraSurfaceAdapter> surface,
                           std::unique_ptr<CameraSurfaceBufferAdapter> buffer, CameraRotationInfo rotation) override
    {
        FrameRecord record;
        record.sequence = buffer->GetSequence();
        record.rotation = rotation.rotation;
        record.patternOk = PatternMatches(*buffer);
        bool hold;
        {
            // Copies the flag under the lock, so that ReleaseBuffer below runs without it.
            std::lock_guard<std::mutex> lock(waiter.mutex);
            hold = hold_;
        }
        if (hold) {
            std::lock_guard<std::mutex> lock(waiter.mutex);
            // Keeps the surface along with the buffer, because the release has to go through the
            // surface that delivered it. Until then the slot stays taken.
            held_.emplace_back(surface, std::move(buffer));
        } else {
            EXPECT_EQ(surface->ReleaseBuffer(std::move(buffer), -1), 0);
        }
        waiter.Notify([&] { frames.push_back(record); });
    }

    void OnStreamError(int32_t errorCode) override
    {
        waiter.Notify([&] {
            errors.push_back(errorCode);
            // Stamped on arrival, so the time a test thread needs to wake up is not counted as
            // delay of the report.
            errorAt = Clock::now();
        });
    }

    // Affects later frames only; buffers already held stay so until ReleaseHeld.
    void Hold(bool hold)
    {
        std::lock_guard<std::mutex> lock(waiter.mutex);
        hold_ = hold;
    }

    // Swaps the list out under the lock and releases outside it. A freed slot can bring the next
    // frame at once, and its callback needs the same mutex.
    void ReleaseHeld()
    {
        std::vector<std::pair<std::shared_ptr<CameraSurfaceAdapter>, std::unique_ptr<CameraSurfaceBufferAdapter>>> held;
        {
            std::lock_guard<std::mutex> lock(waiter.mutex);
            held.swap(held_);
        }
        for (auto& entry : held) {
            EXPECT_EQ(entry.first->ReleaseBuffer(std::move(entry.second), -1), 0);
        }
    }

    size_t Count()
    {
        std::lock_guard<std::mutex> lock(waiter.mutex);
        return frames.size();
    }

    // Its mutex guards the records below as well as hold_ and held_, so tests take it to read
    // frames outside a wait.
    TestEnv::Waiter waiter;
    std::vector<FrameRecord> frames;
    std::vector<int32_t> errors;
    Clock::time_point errorAt;

private:
    // Compares the whole luma plane with the pattern computed for the sequence number the buffer
    // claims, so contents and number have to belong together.
    static bool PatternMatches(CameraSurfaceBufferAdapter& buffer)
    {
        const uint8_t* data = buffer.GetBufferAddr();
        uint32_t width = static_cast<uint32_t>(buffer.GetWidth());
        uint32_t height = static_cast<uint32_t>(buffer.GetHeight());
        uint32_t stride = static_cast<uint32_t>(buffer.GetStride());
        // Checked before any pixel is read. Luma takes stride * height bytes and the interleaved
        // chroma half as much again: with a stride of 640 and 480 rows, 307200 + 153600 = 460800.
        if (data == nullptr || buffer.GetFormat() != static_cast<int32_t>(VideoPixelFormatAdapter::FORMAT_YUV_420_SP) ||
            buffer.GetSize() < stride * height * 3 / 2) {
            return false;
        }
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                // Rows are stride bytes apart but only width bytes are compared, so padding at the
                // end of a row may hold anything.
                if (data[y * stride + x] != Sim::CameraPatternY(x, y, buffer.GetSequence())) {
                    return false;
                }
            }
        }
        // Chroma starts right after the luma plane; its first byte stands for the rest.
        return data[stride * height] == Sim::CAMERA_PATTERN_CHROMA;
    }

    bool hold_ = false;
    std::vector<std::pair<std::shared_ptr<CameraSurfaceAdapter>, std::unique_ptr<CameraSurfaceBufferAdapter>>> held_;
};

class StatusListener : public CameraStatusCallbackAdapter {
public:
    void OnCameraStatusChanged(CameraStatusAdapter status, std::string deviceId) override
    {
        waiter.Notify([&] { changes.emplace_back(status, deviceId); });
    }

    // Searches everything reported since the fixture was made, as changes is never cleared. It
    // tells whether a status has been seen, not whether it is the current one; tests ask
    // GetCameraStatus for that.
    bool Saw(CameraStatusAdapter status)
    {
        return waiter.WaitFor([&] {
            for (auto& change : changes) {
                if (change.first == status) {
                    return true;
                }
            }
            return false;
        });
    }

    TestEnv::Waiter waiter;
    std::vector<std::pair<CameraStatusAdapter, std::string>> changes;
};

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        socket_ = TestEnv::Root() + "/camera.sock";
        setenv("MIVO_WEB_CAMERA_SOCKET", socket_.c_str(), 1);
        // The simulator has to accept connections before Create is called on the manager; StartSim
        // returns only when it does.
        ASSERT_TRUE(StartSim());
        camera_ = MivoAdapterHelper::GetInstance()->GetCameraManagerAdapter();
        ASSERT_NE(camera_, nullptr);
        ASSERT_EQ(camera_->Create(status_), 0);
    }

    void TearDown() override
    {
        // The manager is not owned by the fixture, so a capture task or a held status left by one
        // test is cleared before the next.
        camera_->ReleaseCameraManger();
        camera_->SetCameraStatus(CameraStatusAdapter::AVAILABLE);
        AdapterTestFace::Reset();
    }

    bool StartSim(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args {"--socket", socket_};
        args.insert(args.end(), extra.begin(), extra.end());
        // Replaces the previous process object, which lets a test call this again after killing
        // the simulator.
        sim_ = std::make_unique<TestEnv::SimProcess>();
        return sim_->Start(CAMERA_SIM_PATH, args) && TestEnv::SimProcess::WaitUntil([&] {
                   // Polls by connecting and closing at once; the descriptor's value is used
                   // afterwards only to tell whether it worked.
                   int fd = UnixSocket::Connect(socket_);
                   if (fd >= 0) {
                       close(fd);
                   }
                   return fd >= 0;
               });
    }

    // Asks for the semi-planar 4:2:0 format, the one PatternMatches understands. The values are
    // not checked here, so tests can ask for ones that must be refused.
    static VideoCaptureParamsAdapter Params(uint32_t width, uint32_t height, float rate = 30)
    {
        VideoCaptureParamsAdapter params;
        params.width = width;
        params.height = height;
        params.frameRate = rate;
        params.pixelFormat = static_cast<int32_t>(VideoPixelFormatAdapter::FORMAT_YUV_420_SP);
        return params;
    }

    std::string socket_;
    std::unique_ptr<TestEnv::SimProcess> sim_;
    CameraManagerAdapter* camera_ = nullptr;
    std::shared_ptr<StatusListener> status_ = std::make_shared<StatusListener>();
};

TEST_F(CameraTest, ListsDevicesAndStreamsThePatternAtTheAskedRate)
{
    std::vector<std::shared_ptr<VideoDeviceDescriptorAdapter>> devices;
    camera_->GetDevicesInfo(devices);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->deviceId, "camera_back");
    EXPECT_EQ(devices[0]->displayName, "Back Camera");
    EXPECT_EQ(devices[0]->facing, 2);
    // An ASSERT, since the lines below index the second format.
    ASSERT_EQ(devices[0]->supportCaptureFormats.size(), 2u);
    EXPECT_EQ(devices[0]->supportCaptureFormats[1].width, 1280);
    EXPECT_EQ(devices[0]->supportCaptureFormats[1].height, 720);
    EXPECT_EQ(devices[1]->deviceId, "camera_front");
    EXPECT_EQ(devices[1]->facing, 1);

    auto listener = std::make_shared<FrameListener>();
    // Taken before the stream starts, so a slow start can only lengthen the span. The lower bound
    // of 450 ms leaves one 50 ms frame period of slack.
    Clock::time_point start = Clock::now();
    ASSERT_EQ(camera_->StartStream("camera_back", Params(640, 480, 20), listener), 0);
    EXPECT_TRUE(camera_->IsExistCaptureTask());
    EXPECT_EQ(camera_->GetCurrentDeviceId(), "camera_back");
    ASSERT_TRUE(listener->waiter.WaitFor([&] { return listener->frames.size() >= 11; }));
    // Eleven frames at 20 per second span 500 ms.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(450));
    {
        // Frames keep coming during the check, and a push_back could move the vector's storage
        // under the loop.
        std::lock_guard<std::mutex> lock(listener->waiter.mutex);
        for (size_t i = 0; i < listener->frames.size(); ++i) {
            // Sequence equal to index means that the stream starts at 0 and no frame is lost or
            // doubled.
            EXPECT_EQ(listener->frames[i].sequence, i);
            EXPECT_TRUE(listener->frames[i].patternOk) << "frame " << i;
            EXPECT_EQ(listener->frames[i].rotation, 90);
        }
    }

    // A stop keeps the capture task (a suspended page resumes it).
    EXPECT_EQ(camera_->StopSession(CameraStopType::NORMAL), 0);
    EXPECT_TRUE(camera_->IsExistCaptureTask());
    size_t stopped = listener->Count();
    // 200 ms would bring four more frames at 20 per second if the stream were still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(listener->Count(), stopped);
    // Takes no device, parameters or listener: it reuses those of the capture task the stop has
    // kept.
    ASSERT_EQ(camera_->RestartSession(), 0);
    ASSERT_TRUE(listener->waiter.WaitFor([&] { return listener->frames.size() >= stopped + 2; }));
    {
        std::lock_guard<std::mutex> lock(listener->waiter.mutex);
        // A restarted session numbers its frames from 0 again while the listener's list goes on:
        // with 12 frames at the stop, frames[12] has sequence 0.
        EXPECT_EQ(listener->frames[stopped].sequence, 0u);
        EXPECT_TRUE(listener->frames[stopped + 1].patternOk);
    }
    // Unlike a stop, this drops the capture task too.
    camera_->ReleaseCameraManger();
    EXPECT_FALSE(camera_->IsExistCaptureTask());
}

TEST_F(CameraTest, FramesWaitForReleasedSlots)
{
    auto listener = std::make_shared<FrameListener>();
    // Set before the stream starts, so that even the first frame is held.
    listener->Hold(true);
    ASSERT_EQ(camera_->StartStream("camera_front", Params(320, 240, 60), listener), 0);
    ASSERT_TRUE(listener->waiter.WaitFor([&] { return listener->frames.size() >= 4; }));
    // About nine frame periods at 60 per second, so a fifth frame would have had time to arrive if
    // a slot were free.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(listener->Count(), 4u);  // every slot is held

    // Holding is switched off before the buffers go back. The other way round, frames arriving in
    // the freed slots could be held again and stall the stream.
    listener->Hold(false);
    listener->ReleaseHeld();
    // The four frames that were held plus four new ones, so all the freed slots can have been used
    // again.
    ASSERT_TRUE(listener->waiter.WaitFor([&] { return listener->frames.size() >= 8; }));
    std::lock_guard<std::mutex> lock(listener->waiter.mutex);
    EXPECT_EQ(listener->frames[4].rotation, 270);
    EXPECT_TRUE(listener->frames[7].patternOk);
}

TEST_F(CameraTest, RefusesStartsItCannotServe)
{
    struct Case {
        const char* name;
        std::string device;
        VideoCaptureParamsAdapter params;
        // Runs just before the start it is meant to spoil, so its effect does not touch the cases
        // ahead of it.
        std::function<void()> arrange;
    };
    VideoCaptureParamsAdapter rgba = Params(640, 480);
    rgba.pixelFormat = static_cast<int32_t>(VideoPixelFormatAdapter::FORMAT_RGBA_8888);
    std::vector<Case> cases {
        {"unknown device", "camera_side", Params(640, 480), [] {}},
        {"size not offered", "camera_front", Params(1280, 720), [] {}},
        {"format not offered", "camera_back", rgba, [] {}},
        {"no frame rate", "camera_back", Params(640, 480, 0), [] {}},
        {"rate below one per second", "camera_back", Params(640, 480, 0.5f), [] {}},
        {"rate above 240", "camera_back", Params(640, 480, 241), [] {}},
        {"camera held elsewhere", "camera_back", Params(640, 480),
         [&] { camera_->SetCameraStatus(CameraStatusAdapter::UNAVAILABLE); }},
        {"injected failure", "camera_back", Params(640, 480), [] { AdapterTestFace::InjectFailure("camera.start"); }},
    };
    for (Case& c : cases) {
        c.arrange();
        EXPECT_NE(camera_->StartStream(c.device, c.params, std::make_shared<FrameListener>()), 0) << c.name;
        // A refused start must leave no capture task behind; the RestartSession check after the
        // loop relies on that.
        EXPECT_FALSE(camera_->IsExistCaptureTask()) << c.name;
        // Undoes the "camera held elsewhere" case, which would otherwise make the next case fail
        // for the wrong reason.
        camera_->SetCameraStatus(CameraStatusAdapter::AVAILABLE);
    }
    EXPECT_NE(camera_->StartStream("camera_back", Params(640, 480), nullptr), 0);
    EXPECT_NE(camera_->RestartSession(), 0);  // no capture task
}

TEST_F(CameraTest, HeldElsewhereStopsTheStreamUntilGivenBack)
{
    auto listener = std::make_shared<FrameListener>();
    ASSERT_EQ(camera_->StartStream("camera_back", Params(640, 480), listener), 0);
    ASSERT_TRUE(listener->waiter.WaitFor([&] { return !listener->frames.empty(); }));

    // The signal works as a switch: the first one has the camera held elsewhere, the second gives
    // it back.
    sim_->Signal(SIGUSR1);
    ASSERT_TRUE(status_->Saw(CameraStatusAdapter::UNAVAILABLE));
    // The open stream learns of it through its own listener, apart from the status callback.
    ASSERT_TRUE(listener->waiter.WaitFor([&] { return !listener->errors.empty(); }));
    EXPECT_EQ(listener->errors[0], CAMERA_ERROR_BUSY);
    // 3 is the answer both here and after the simulator's death; 2 means that the camera can be
    // used.
    EXPECT_EQ(camera_->GetCameraStatus(), 3);
    EXPECT_NE(camera_->StartStream("camera_back", Params(640, 480), listener), 0);

    sim_->Signal(SIGUSR1);
    ASSERT_TRUE(status_->Saw(CameraStatusAdapter::AVAILABLE));
    EXPECT_EQ(camera_->GetCameraStatus(), 2);
}

TEST_F(CameraTest, DeathIsReportedAndARestartedCameraStreamsAgain)
{
    auto listener = std::make_shared<FrameListener>();
    ASSERT_EQ(camera_->StartStream("camera_back", Params(640, 480), listener), 0);
    ASSERT_TRUE(listener->waiter.WaitFor([&] { return listener->frames.size() >= 3; }));

    // Taken before the kill, so the 100 ms limit covers the kill itself as well as the report.
    // Only a noticed disconnect is that quick, not a long timeout.
    Clock::time_point killed = Clock::now();
    sim_->Kill(SIGKILL);
    ASSERT_TRUE(listener->waiter.WaitFor([&] { return !listener->errors.empty(); }));
    EXPECT_EQ(listener->errors[0], CAMERA_ERROR_SERVICE_DIED);
    EXPECT_LT(listener->errorAt - killed, std::chrono::milliseconds(100));
    ASSERT_TRUE(status_->Saw(CameraStatusAdapter::DISAPPEAR));
    EXPECT_EQ(camera_->GetCameraStatus(), 3);
    // What the capture factory does on DISAPPEAR of its camera: stop the
    // session, whose task stays for the camera's return.
    EXPECT_EQ(camera_->StopSession(CameraStopType::NORMAL), 0);
    EXPECT_TRUE(camera_->IsExistCaptureTask());
    // Counted after the stop, so that the index of the first frame of the new session is known.
    size_t before = listener->Count();

    // And on AVAILABLE: mark the camera free and restart the session of the
    // capture task.
    ASSERT_TRUE(StartSim());
    // Create is not called again: the manager has to find the restarted simulator by itself and
    // report it.
    ASSERT_TRUE(status_->Saw(CameraStatusAdapter::AVAILABLE));
    camera_->SetCameraStatus(CameraStatusAdapter::AVAILABLE);
    ASSERT_EQ(camera_->RestartSession(), 0);
    // The same listener goes on receiving, so the new session's frames follow the old ones,
    // starting at index before with sequence 0.
    ASSERT_TRUE(listener->waiter.WaitFor([&] { return listener->frames.size() >= before + 3; }));
    std::lock_guard<std::mutex> lock(listener->waiter.mutex);
    EXPECT_EQ(listener->frames[before].sequence, 0u);
    EXPECT_TRUE(listener->frames[before + 2].patternOk);
}

TEST_F(CameraTest, PhotoQueriesAnswerWhileTheCameraIsUp)
{
    std::vector<ExposureModeAdapter> modes;
    EXPECT_EQ(camera_->GetExposureModes(modes), 0);
    EXPECT_FALSE(modes.empty());
    VideoCaptureRangeAdapter range;
    EXPECT_EQ(camera_->GetCaptionRangeById(RangeIDAdapter::RANGE_ID_EXP_COMPENSATION, range), 0);
    EXPECT_LT(range.min, range.max);
    // One supported and one unsupported mode, so an answer that is the same for everything would
    // fail one of the two.
    EXPECT_TRUE(camera_->IsFocusModeSupported(FocusModeAdapter::FOCUS_MODE_MANUAL));
    EXPECT_FALSE(camera_->IsFlashModeSupported(FlashModeAdapter::FLASH_MODE_AUTO));

    sim_->Kill(SIGKILL);
    // Waits until the manager has noticed the death; asked earlier, the query might still be
    // answered as if the camera were up.
    ASSERT_TRUE(status_->Saw(CameraStatusAdapter::DISAPPEAR));
    ExposureModeAdapter mode;
    EXPECT_NE(camera_->GetCurrentExposureMode(mode), 0);
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO
