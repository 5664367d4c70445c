// The camera manager over the camera simulator: a sequenced-packet
// connection (FORMAT.md) read by the adapter's thread, which maps the
// frame slots, hands frames to the stream's listener and, when the
// simulator dies, reports the broken stream and reconnects.
#include "camera_manager_adapter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "camera_message.h"
#include "factories.h"
#include "hooks.h"
#include "log_adapter.h"
#include "settings.h"
#include "unix_socket.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char* TAG = "WebAdapter";

std::string SocketPath()
{
    return Settings::Get("MIVO_WEB_CAMERA_SOCKET", Settings::DevicePath("/data/camera/camera_sim.sock"));
}

// A frame slot's memfd, mapped while a buffer or the stream holds it.
struct Mapping {
    // Takes ownership of both the descriptor and the mapping; the destructor gives both back.
    Mapping(int descriptor, void* address, size_t length) : fd(descriptor), addr(address), size(length) {}
    ~Mapping()
    {
        munmap(addr, size);
        close(fd);
    }
    // A copy would unmap and close the same slot twice, so sharing goes through shared_ptr.
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    int fd;
    void* addr;
    size_t size;
};

// Shares ownership of the mapping, so its pixels stay readable after the slot table is cleared on
// a disconnect or the slot receives a new descriptor.
class CameraBuffer : public CameraSurfaceBufferAdapter {
public:
    CameraBuffer(std::shared_ptr<Mapping> mapping, const CameraFrameInfo& info)
        : mapping_(std::move(mapping)), info_(info)
    {
    }
    int32_t GetFileDescriptor() override { return mapping_->fd; }
    int32_t GetWidth() override { return info_.width; }
    int32_t GetHeight() override { return info_.height; }
    int32_t GetStride() override { return info_.stride; }
    int32_t GetFormat() override { return info_.format; }
    uint32_t GetSize() override { return info_.size; }
    // The slot is mapped with PROT_READ, so writing through this pointer faults despite its
    // non-const type.
    uint8_t* GetBufferAddr() override { return static_cast<uint8_t*>(mapping_->addr); }
    uint64_t GetSequence() override { return info_.sequence; }
    uint32_t Slot() const { return info_.slot; }

private:
    std::shared_ptr<Mapping> mapping_;
    CameraFrameInfo info_;
};

class CameraManagerImpl;

// One per stream: a release from an earlier stream must not free a slot
// of the present one.
class CameraSurface : public CameraSurfaceAdapter {
public:
    // The plain owner pointer holds because the manager is created once and not destroyed, so a
    // surface kept by a listener cannot outlive it.
    CameraSurface(CameraManagerImpl* owner, uint64_t stream) : owner_(owner), stream_(stream) {}
    int32_t ReleaseBuffer(std::unique_ptr<CameraSurfaceBufferAdapter> buffer, int32_t fence) override;

private:
    CameraManagerImpl* owner_;
    uint64_t stream_;
};

class CameraManagerImpl : public CameraManagerAdapter {
public:
    // The nonblocking eventfd lets another thread interrupt the poll in Loop. The thread starts
    // inside this initializer list, so the members it uses must be declared before thread_.
    CameraManagerImpl() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), thread_(&CameraManagerImpl::Loop, this) {}

    // A result of -1 does not cancel the request: wanted_ stays true, and Loop goes on trying to
    // connect until it succeeds or ReleaseCameraManger is called.
    int32_t Create(std::shared_ptr<CameraStatusCallbackAdapter> cameraStatusCallback) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        statusCallback_ = std::move(cameraStatusCallback);
        wanted_ = true;
        wake_.notify_all();
        if (EnsureConnectedLocked()) {
            return 0;
        }
        // The adapter's thread reports AVAILABLE once the camera is up.
        lost_ = true;
        return -1;
    }

    int32_t ReleaseCameraManger() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stopping comes before disconnecting because the stop message needs the open connection.
        StopLocked();
        wanted_ = false;
        lost_ = false;
        statusCallback_.reset();
        DisconnectLocked();
        return 0;
    }

    // Tries to connect first, but ignores the result: devices_ survives a disconnect, so a failed
    // attempt yields the last known table, or an empty list if there was none. Each entry is a
    // copy, so callers cannot alter devices_.
    void GetDevicesInfo(std::vector<std::shared_ptr<VideoDeviceDescriptorAdapter>>& devicesDiscriptor) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        EnsureConnectedLocked();
        devicesDiscriptor.clear();
        for (const VideoDeviceDescriptorAdapter& device : devices_) {
            devicesDiscriptor.push_back(std::make_shared<VideoDeviceDescriptorAdapter>(device));
        }
    }

    int32_t GetCameraStatus() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int32_t>(status_);
    }

    // The value set here holds until the next status message, reconnect or loss overwrites it.
    // While it is UNAVAILABLE, StartStream refuses.
    void SetCameraStatus(CameraStatusAdapter status) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        Hooks::Record("camera.status " + std::to_string(static_cast<int32_t>(status)));
    }

    // All refusals come before StopLocked, so a request with a bad format leaves a running stream
    // alone. Past that point the old stream is gone, even if sending the new start fails.
    int32_t StartStream(const std::string& deviceId, const VideoCaptureParamsAdapter& captureParams,
                        std::shared_ptr<CameraBufferListenerAdapter> listener) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (listener == nullptr || status_ == CameraStatusAdapter::UNAVAILABLE || Hooks::ShouldFail("camera.start")) {
            return -1;
        }
        if (!EnsureConnectedLocked() || !HasFormatLocked(deviceId, captureParams)) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "camera start refused: %{public}s %{public}ux%{public}u",
                                   deviceId.c_str(), captureParams.width, captureParams.height);
            return -1;
        }
        StopLocked();
        current_ = deviceId;
        params_ = captureParams;
        listener_ = std::move(listener);
        // On failure only the listener needs undoing, since StopLocked has already cleared task_.
        if (!SendStartLocked()) {
            listener_.reset();
            return -1;
        }
        task_ = true;
        Hooks::Record("camera.start " + deviceId + " " + std::to_string(captureParams.width) + "x" +
                      std::to_string(captureParams.height));
        return 0;
    }

    // Stops the stream but keeps the capture task, so that a suspended
    // session, or one whose camera died, can be restarted.
    int32_t StopSession(CameraStopType) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The listener, device and parameters stay in place, and RestartSession depends on them.
        StopStreamLocked();
        Hooks::Record("camera.stop");
        return 0;
    }

    // Does not connect by itself: after a loss it returns -1 until the connection is back.
    // SendStartLocked is tested last, so a refusal on the earlier conditions leaves the stream
    // number unchanged.
    int32_t RestartSession() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!task_ || fd_ < 0 || Hooks::ShouldFail("camera.restart") || !SendStartLocked()) {
            return -1;
        }
        Hooks::Record("camera.restart");
        return 0;
    }

    bool IsExistCaptureTask() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return task_;
    }

    std::string GetCurrentDeviceId() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return current_;
    }

    // The simulated sensor: auto and continuous exposure with a
    // compensation of -4 to 4 in steps of 1, manual and continuous focus,
    // a flash that can be off or on.
    int32_t GetExposureModes(std::vector<ExposureModeAdapter>& exposureModesAdapter) override
    {
        // The answers are constants, but they are given only while a camera is connected.
        if (!Connected()) {
            return -1;
        }
        exposureModesAdapter = {ExposureModeAdapter::EXPOSURE_MODE_LOCKED, ExposureModeAdapter::EXPOSURE_MODE_AUTO,
                                ExposureModeAdapter::EXPOSURE_MODE_CONTINUOUS_AUTO};
        return 0;
    }

    int32_t GetCurrentExposureMode(ExposureModeAdapter& exposureModeAdapter) override
    {
        if (!Connected()) {
            return -1;
        }
        exposureModeAdapter = ExposureModeAdapter::EXPOSURE_MODE_CONTINUOUS_AUTO;
        return 0;
    }

    int32_t GetCaptionRangeById(RangeIDAdapter rangeId, VideoCaptureRangeAdapter& rangeVal) override
    {
        if (!Connected() || rangeId != RangeIDAdapter::RANGE_ID_EXP_COMPENSATION) {
            return -1;
        }
        rangeVal = VideoCaptureRangeAdapter {-4, 4, 1, 0};
        return 0;
    }

    bool IsFocusModeSupported(FocusModeAdapter focusMode) override
    {
        return focusMode == FocusModeAdapter::FOCUS_MODE_MANUAL ||
               focusMode == FocusModeAdapter::FOCUS_MODE_CONTINUOUS_AUTO;
    }

    FocusModeAdapter GetCurrentFocusMode() override { return FocusModeAdapter::FOCUS_MODE_CONTINUOUS_AUTO; }

    bool IsFlashModeSupported(FlashModeAdapter flashMode) override
    {
        return flashMode == FlashModeAdapter::FLASH_MODE_CLOSE || flashMode == FlashModeAdapter::FLASH_MODE_OPEN;
    }

    // Sends a slot back for the present stream only. If a buffer came from stream 2 and a restart
    // has moved stream_ to 3, the numbers differ and nothing is sent, since the slot may already
    // carry a frame of stream 3.
    void Release(uint64_t stream, uint32_t slot)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stream != stream_ || fd_ < 0) {
            return;
        }
        CameraMessage message;
        message.kind = CameraMessage::Kind::RELEASE;
        message.frame.slot = slot;
        UnixSocket::Send(fd_, FormatCameraMessage(message));
    }

private:
    bool Connected()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return fd_ >= 0;
    }

    // The caller holds mutex_ throughout, including the handshake. The new connection is published
    // only after "ready", so a failed attempt leaves fd_, devices_ and status_ as they were. Until
    // Create has set wanted_, it refuses to connect.
    bool EnsureConnectedLocked()
    {
        if (fd_ >= 0) {
            return true;
        }
        if (!wanted_) {
            return false;
        }
        int fd = UnixSocket::Connect(SocketPath());
        if (fd < 0) {
            return false;
        }
        // The device table comes first, closed by "ready".
        timeval timeout {1, 0};
        // Bounds each receive to one second, so a silent peer ends in the failure branch below
        // instead of holding the mutex for good.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        std::vector<VideoDeviceDescriptorAdapter> devices;
        CameraStatusAdapter status = CameraStatusAdapter::AVAILABLE;
        for (;;) {
            char buffer[CAMERA_MESSAGE_MAX];
            int passed = -1;
            ssize_t got = UnixSocket::Receive(fd, buffer, sizeof(buffer), &passed);
            // The handshake uses no descriptors, so one that arrives is closed to keep it from
            // leaking.
            if (passed >= 0) {
                close(passed);
            }
            CameraMessage message;
            if (got <= 0 || !ParseCameraMessage(buffer, static_cast<size_t>(got), message)) {
                VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "camera hello malformed or missing");
                close(fd);
                return false;
            }
            if (message.kind == CameraMessage::Kind::READY) {
                break;
            }
            // Other kinds are skipped here. If several status messages arrive, the last one
            // counts, and with none the camera is taken as available.
            if (message.kind == CameraMessage::Kind::DEVICE) {
                devices.push_back(message.device);
            } else if (message.kind == CameraMessage::Kind::STATUS) {
                status = static_cast<CameraStatusAdapter>(message.code);
            }
        }
        // A zero timeout means none, which removes the handshake's limit from later reads.
        timeout = timeval {0, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        fd_ = fd;
        devices_ = std::move(devices);
        status_ = status;
        // Slot numbers now refer to the new connection's memory. Buffers still held outside keep
        // their own mappings alive.
        slots_ = {};
        // Loop may still be polling an earlier descriptor; this wakes it to pick up the new one.
        // When Loop itself connected, the effect is one extra turn.
        uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof(one));
        return true;
    }

    // The reader closes a descriptor it polls; any other is closed here.
    void DisconnectLocked()
    {
        if (fd_ < 0) {
            return;
        }
        // Closing a descriptor while Loop polls it would let its number be reused for something
        // else. The shutdown makes poll return instead; Loop then sees that fd_ has changed and
        // closes it.
        if (fd_ == readerFd_) {
            shutdown(fd_, SHUT_RDWR);
        } else {
            close(fd_);
        }
        fd_ = -1;
        slots_ = {};
    }

    // Width, height and pixel format must match one listed format exactly. The frame rate is
    // tested against 1 to 240, not against the rate the format lists.
    bool HasFormatLocked(const std::string& deviceId, const VideoCaptureParamsAdapter& params) const
    {
        for (const VideoDeviceDescriptorAdapter& device : devices_) {
            if (device.deviceId != deviceId) {
                continue;
            }
            for (const FormatAdapter& format : device.supportCaptureFormats) {
                if (static_cast<uint32_t>(format.width) == params.width &&
                    static_cast<uint32_t>(format.height) == params.height &&
                    format.pixelFormat == params.pixelFormat) {
                    return params.frameRate >= 1 && params.frameRate <= 240;
                }
            }
        }
        return false;
    }

    bool SendStartLocked()
    {
        CameraMessage message;
        message.kind = CameraMessage::Kind::START;
        message.deviceId = current_;
        message.params = params_;
        // A new number and a new surface for each start make releases through earlier surfaces
        // stale. This happens even if the send below fails.
        ++stream_;
        surface_ = std::make_shared<CameraSurface>(this, stream_);
        return fd_ >= 0 && UnixSocket::Send(fd_, FormatCameraMessage(message));
    }

    // Advancing the number voids the buffers still held by the listener, and the empty surface_
    // makes Frame send late frames straight back. The task and the listener are left alone, unlike
    // in StopLocked.
    void StopStreamLocked()
    {
        if (task_ && fd_ >= 0) {
            CameraMessage message;
            message.kind = CameraMessage::Kind::STOP;
            UnixSocket::Send(fd_, FormatCameraMessage(message));
        }
        ++stream_;
        surface_.reset();
    }

    void StopLocked()
    {
        StopStreamLocked();
        task_ = false;
        listener_.reset();
    }

    // The body of the adapter's thread. Each turn makes sure there is a connection, polls it
    // without the lock, checks that it is still the current one, and then reads one message.
    // Listener and status callbacks run on this thread.
    void Loop()
    {
        pthread_setname_np(pthread_self(), "web_camera");
        for (;;) {
            int fd;
            std::shared_ptr<CameraStatusCallbackAdapter> recovered;
            std::string device;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Sleeps without polling until Create asks for the camera, and again after
                // ReleaseCameraManger.
                wake_.wait(lock, [this] { return wanted_; });
                if (fd_ < 0) {
                    if (!EnsureConnectedLocked()) {
                        // Waiting releases the mutex, so other calls get through between attempts.
                        // A notify from Create cuts the 20 ms short.
                        wake_.wait_for(lock, std::chrono::milliseconds(20));
                        continue;
                    }
                    // Clearing the flag as it is read limits the report to one for each loss or
                    // failed Create. It names the current device, else the first in the table,
                    // else an empty id.
                    if (lost_) {
                        lost_ = false;
                        recovered = statusCallback_;
                        device = !current_.empty() ? current_ : (devices_.empty() ? "" : devices_[0].deviceId);
                    }
                }
                fd = fd_;
                // From here on the descriptor is this thread's to close, and DisconnectLocked will
                // merely shut it down.
                readerFd_ = fd;
            }
            // Called without the lock, so the callback may call StartStream or RestartSession,
            // which take mutex_.
            if (recovered != nullptr) {
                recovered->OnCameraStatusChanged(CameraStatusAdapter::AVAILABLE, device);
            }
            // There is no timeout: a message, a hangup, a shutdown or a write to wakeFd_ ends the
            // wait.
            pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                continue;
            }
            if ((fds[1].revents & POLLIN) != 0) {
                // Reading resets the eventfd to zero; left unread, it would make every later poll
                // return at once.
                uint64_t count;
                (void)!read(wakeFd_, &count, sizeof(count));
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // For example, ReleaseCameraManger sets fd_ to -1 while descriptor 7 is polled: 7
                // is closed here, and the next turn starts from the new state.
                if (fd != fd_) {
                    // Released or replaced while polled.
                    if (readerFd_ == fd) {
                        close(fd);
                    }
                    readerFd_ = -1;
                    continue;
                }
            }
            // Only the eventfd fired, and a receive now would block with no message waiting.
            if (fds[0].revents == 0) {
                continue;
            }
            char buffer[CAMERA_MESSAGE_MAX];
            int passed = -1;
            ssize_t got = UnixSocket::Receive(fd, buffer, sizeof(buffer), &passed);
            if (got <= 0) {
                Lost(fd);
                continue;
            }
            Handle(buffer, static_cast<size_t>(got), passed);
        }
    }

    // Runs on the adapter's thread after a failed or empty receive. It leaves task_, listener_ and
    // the parameters in place, so that RestartSession can resume the capture once Loop has
    // reconnected.
    void Lost(int fd)
    {
        std::shared_ptr<CameraBufferListenerAdapter> listener;
        std::shared_ptr<CameraStatusCallbackAdapter> status;
        std::string device;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            close(fd);
            readerFd_ = -1;
            // ReleaseCameraManger can disconnect between the check in Loop and the receive. That
            // ending was asked for, so the descriptor is closed and nothing is reported.
            if (fd != fd_) {
                return;
            }
            fd_ = -1;
            slots_ = {};
            lost_ = true;
            status_ = CameraStatusAdapter::UNAVAILABLE;
            // Without a capture task no stream broke, so only the status callback hears of the
            // loss.
            if (task_) {
                listener = listener_;
            }
            status = statusCallback_;
            device = current_;
        }
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "camera service died");
        Hooks::Record("camera.died");
        // Both callbacks run after the lock is released and on copied pointers, so they may call
        // back into the manager.
        if (listener != nullptr) {
            listener->OnStreamError(CAMERA_ERROR_SERVICE_DIED);
        }
        if (status != nullptr) {
            // The camera went with its service: gone, not merely busy.
            status->OnCameraStatusChanged(CameraStatusAdapter::DISAPPEAR, device);
        }
    }

    // Owns the passed descriptor, if there is one. Frame takes it over; every other path closes
    // it.
    void Handle(const char* data, size_t size, int passed)
    {
        CameraMessage message;
        if (!ParseCameraMessage(data, size, message)) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "camera message malformed");
            if (passed >= 0) {
                close(passed);
            }
            return;
        }
        switch (message.kind) {
            // Returns rather than breaks, because the close at the end would shut a descriptor
            // that Frame may have stored in a slot.
            case CameraMessage::Kind::FRAME: Frame(message.frame, passed); return;
            case CameraMessage::Kind::STATUS: {
                std::shared_ptr<CameraStatusCallbackAdapter> callback;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    status_ = static_cast<CameraStatusAdapter>(message.code);
                    callback = statusCallback_;
                }
                if (callback != nullptr) {
                    callback->OnCameraStatusChanged(static_cast<CameraStatusAdapter>(message.code), message.deviceId);
                }
                break;
            }
            case CameraMessage::Kind::ERROR: {
                std::shared_ptr<CameraBufferListenerAdapter> listener;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    // The copy keeps the listener alive during the call even if another thread
                    // stops the stream; after a stop it is null and the error is dropped.
                    listener = listener_;
                }
                if (listener != nullptr) {
                    listener->OnStreamError(message.code);
                }
                break;
            }
            // Reached by device and ready messages after the handshake, and by the kinds that this
            // side sends itself.
            default:
                VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "camera message out of place");
                break;
        }
        if (passed >= 0) {
            close(passed);
        }
    }

    // A frame with a descriptor sets up its slot; later frames in that slot may come without one
    // and reuse the mapping. The slot number indexes slots_ directly, relying on the range check
    // in ParseCameraMessage.
    void Frame(const CameraFrameInfo& info, int passed)
    {
        std::shared_ptr<CameraBufferListenerAdapter> listener;
        std::shared_ptr<CameraSurface> surface;
        std::shared_ptr<Mapping> mapping;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (passed >= 0) {
                struct stat status;
                void* address = MAP_FAILED;
                // Touching a mapped page beyond the end of the file raises SIGBUS, so the file
                // must be at least as long as the frame claims.
                if (fstat(passed, &status) == 0 && status.st_size >= static_cast<off_t>(info.size)) {
                    // The whole file is mapped, not just this frame's size, so a later, larger
                    // frame can use the same mapping if the file has room.
                    address = mmap(nullptr, status.st_size, PROT_READ, MAP_SHARED, passed, 0);
                }
                if (address == MAP_FAILED) {
                    close(passed);
                    VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "camera frame slot cannot be mapped");
                } else {
                    // The mapping now owns the descriptor, so it is not closed here. An earlier
                    // mapping of this slot lives on while a buffer holds it.
                    slots_[info.slot] = std::make_shared<Mapping>(passed, address, status.st_size);
                }
            }
            mapping = slots_[info.slot];
            // The size is checked for each frame, as a slot can be reused: a slot mapped with
            // 460800 bytes cannot carry a frame of 1228800.
            if (mapping == nullptr || mapping->size < info.size) {
                VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "camera frame in an unknown slot");
                mapping.reset();
            }
            if (task_ && mapping != nullptr) {
                listener = listener_;
                surface = surface_;
            }
        }
        // Also reached when the slot could not be used, since the listener is copied only for a
        // valid mapping.
        if (listener == nullptr || surface == nullptr) {
            // No stream wants it: straight back to the camera.
            std::lock_guard<std::mutex> lock(mutex_);
            if (fd_ >= 0) {
                CameraMessage message;
                message.kind = CameraMessage::Kind::RELEASE;
                message.frame.slot = info.slot;
                UnixSocket::Send(fd_, FormatCameraMessage(message));
            }
            return;
        }
        // Called without the lock, because the listener may release the buffer at once, which
        // takes mutex_ in Release. If the stream stops in the meantime, the surface's number turns
        // that release into a no-op.
        listener->OnBufferAvailable(surface, std::make_unique<CameraBuffer>(std::move(mapping), info), info.rotation);
    }

    // Guards the fields below except wakeFd_, which is set once at construction, and thread_.
    // Methods ending in Locked expect it to be held; it is not recursive, so they must not take it
    // again.
    std::mutex mutex_;
    std::condition_variable wake_;
    int wakeFd_;
    int fd_ = -1;
    // The descriptor Loop has claimed for polling, or -1. It can differ from fd_ for a while after
    // a disconnect or a reconnect.
    int readerFd_ = -1;
    bool wanted_ = false;
    bool lost_ = false;
    bool task_ = false;
    // Advanced by each start and each stop, so a surface's number matches only while its stream
    // runs.
    uint64_t stream_ = 0;
    CameraStatusAdapter status_ = CameraStatusAdapter::AVAILABLE;
    std::vector<VideoDeviceDescriptorAdapter> devices_;
    // Kept after a stop, so that a restart and the status reports can still name the device.
    std::string current_;
    VideoCaptureParamsAdapter params_;
    std::shared_ptr<CameraStatusCallbackAdapter> statusCallback_;
    std::shared_ptr<CameraBufferListenerAdapter> listener_;
    std::shared_ptr<CameraSurface> surface_;
    std::array<std::shared_ptr<Mapping>, CAMERA_SLOTS> slots_;
    // Last: it runs Loop, which uses everything above.
    std::thread thread_;
};

// Closes the fence without waiting on it. A null buffer, or one that is not a CameraBuffer, gives
// -1. The buffer is destroyed on return, which drops its hold on the mapping.
int32_t CameraSurface::ReleaseBuffer(std::unique_ptr<CameraSurfaceBufferAdapter> buffer, int32_t fence)
{
    if (fence >= 0) {
        close(fence);
    }
    auto* frame = dynamic_cast<CameraBuffer*>(buffer.get());
    if (frame == nullptr) {
        return -1;
    }
    owner_->Release(stream_, frame->Slot());
    return 0;
}

}  // namespace

// The first call creates the manager and starts its thread; C++ initializes a local static once
// even if several threads arrive together.
CameraManagerAdapter* CameraManagerInstance()
{
    // Process-wide and never destroyed: its thread lives as long as the process.
    static CameraManagerImpl* instance = new CameraManagerImpl();
    return instance;
}

}  // namespace Pexa
}  // namespace MIVO
