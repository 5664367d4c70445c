// Small platform services: permissions, start-up, scheduling hints, boosts,
// background running and input devices.
#ifndef MIVO_PEXA_SERVICE_ADAPTERS_H
#define MIVO_PEXA_SERVICE_ADAPTERS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MIVO {
namespace Pexa {

class AccessTokenAdapter {
public:
    virtual ~AccessTokenAdapter() = default;
    // True when this process's token holds the permission (the access-token
    // service says so); false also when the service cannot be reached.
    virtual bool VerifyAccessToken(const std::string& permissionName) = 0;
};

class WebRunInitedCallback {
public:
    virtual ~WebRunInitedCallback() = default;
    virtual void RunInitedCallback() = 0;
};

class InitWebAdapter {
public:
    virtual ~InitWebAdapter() = default;
    // The adapter takes the callback (replacing an earlier one).
    virtual void SetRunWebInitedCallback(WebRunInitedCallback* callback) = 0;
    // Runs the stored callback once and destroys it; later calls do nothing.
    virtual void RunWebInitedCallback() = 0;
    virtual WebRunInitedCallback* GetRunWebInitedCallback() = 0;
};

enum class BackgroundModeAdapter : int32_t {
    DATA_TRANSFER = 1, AUDIO_PLAYBACK = 2, AUDIO_RECORDING = 3, LOCATION = 4,
    BLUETOOTH_INTERACTION = 5, MULTI_DEVICE_CONNECTION = 6, WIFI_INTERACTION = 7,
    VOIP = 8, TASK_KEEPING = 9,
};

class BackgroundTaskAdapter {
public:
    // True when the request was taken: start adds the mode, stop removes it.
    static bool RequestBackgroundRunning(bool running, BackgroundModeAdapter bgMode);
    // The modes now held (for diagnostics and tests).
    static std::vector<BackgroundModeAdapter> RunningModes();
};

enum class LoadwardenStatusAdapter : int32_t {
    THREAD_CREATED = 0, THREAD_DESTROYED = 1, FOCUS_WINDOW = 2, AUDIO_STATUS_START = 3,
    AUDIO_STATUS_STOP = 4, VIDEO_PLAYING_START = 5, VIDEO_PLAYING_STOP = 6,
    SCREEN_CAPTURE_START = 7, SCREEN_CAPTURE_STOP = 8, WEB_SCENE_ENTER = 9, WEB_SCENE_EXIT = 10,
    WEB_INACTIVE = 11, WEB_ACTIVE = 12, WEB_INIT_START = 13, WEB_INIT_END = 14,
};
enum class LoadwardenSceneAdapter : int32_t {
    LOAD_URL = 0, CLICK = 1, SLIDE = 2, RESIZE = 3, VISIBLE = 4, KEYBOARD_CLICK = 5,
    KEY_TASK = 6, IMAGE_DECODE = 7,
};
enum class LoadwardenRoleAdapter : int32_t { USER_INTERACT = 0, NORMAL_DISPLAY = 1, IMPORTANT_DISPLAY = 2,
                                              NORMAL_AUDIO = 3, IMPORTANT_AUDIO = 4, IMAGE_DECODE = 5 };

// One resource-schedule hint as the scheduler received it.
struct LoadwardenReport {
    std::string kind;  // "scene", "pexa_init", "key_thread", "window_id", "window_status", "audio"
    int32_t status = 0;
    int32_t scene = 0;
    int32_t id = 0;
    int64_t pid = 0;
    int64_t tid = 0;
    int32_t role = 0;
    uint32_t window = 0;  // "window_status" only
};

class LoadwardenClientAdapter {
public:
    // Fire-and-forget hints: each is kept in the report log and logged.
    static void ReportScene(LoadwardenStatusAdapter status, LoadwardenSceneAdapter scene, int32_t pexaId = -1);
    static void ReportPexaInit(LoadwardenStatusAdapter status, int32_t pexaId);
    static void ReportKeyThread(LoadwardenStatusAdapter status, int32_t pid, int32_t tid, LoadwardenRoleAdapter role);
    static void ReportWindowId(int32_t windowId, int32_t pexaId);
    static void ReportAudioState(LoadwardenStatusAdapter status, int32_t pid, int32_t tid);
    // A web view's renderer shown (status 2) or hidden (3) in a window.
    static void ReportWindowStatus(LoadwardenStatusAdapter status, int32_t pid, uint32_t windowId, int32_t pexaId);
    // The reports of this process, oldest first (at most the last 1024).
    static std::vector<LoadwardenReport> Reports();
};

class ClockboostClientAdapter {
public:
    virtual ~ClockboostClientAdapter() = default;
    // Takes a boost with the request code; 0 when taken.
    virtual int32_t ClockboostRequest(int32_t requestCode) = 0;
    // Applies a performance configuration once.
    virtual void ApplyConfig(int32_t configId) = 0;
    // Holds a performance configuration on until it is switched off.
    virtual void ApplyConfigSwitch(int32_t configId, bool on) = 0;
    // The codes requested through this adapter, oldest first.
    virtual std::vector<int32_t> Requests() = 0;
};

// An input device as the input service describes it.
struct InputDeviceInfo {
    int32_t id = -1;
    std::string name;
    // Capability bits: 1 keyboard, 2 pointer, 4 touch, 8 touchpad.
    uint32_t capabilities = 0;
};

class DeviceListenerAdapter {
public:
    virtual ~DeviceListenerAdapter() = default;
    virtual void OnDeviceAdded(int32_t deviceId, const std::string& type) = 0;
    virtual void OnDeviceRemoved(int32_t deviceId, const std::string& type) = 0;
};

// Owned by the caller. Devices come from the settings file (README.md) and
// from injected additions and removals; every adapter of the process sees
// the same devices, and listeners hear the changes on the input thread.
class ZODAdapter {
public:
    virtual ~ZODAdapter() = default;
    // 0 when registered; type must be "change".
    virtual int32_t RegisterDevListener(std::string type, std::shared_ptr<DeviceListenerAdapter> listener) = 0;
    virtual int32_t UnregisterDevListener(std::string type) = 0;
    // The callable runs before the call returns. 0 on success.
    virtual int32_t GetDeviceIds(std::function<void(std::vector<int32_t>&)> callback) = 0;
    virtual int32_t GetDevice(int32_t id, std::function<void(std::shared_ptr<InputDeviceInfo>)> callback) = 0;
    int32_t RegisterDeviceListener(const std::string& type, std::shared_ptr<DeviceListenerAdapter> listener)
    {
        return RegisterDevListener(type, std::move(listener));
    }
    int32_t ListDeviceIds(std::function<void(std::vector<int32_t>&)> callback) { return GetDeviceIds(std::move(callback)); }
    int32_t QueryDevice(int32_t id, std::function<void(std::shared_ptr<InputDeviceInfo>)> callback)
    {
        return GetDevice(id, std::move(callback));
    }
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_SERVICE_ADAPTERS_H
