// The process's audio system: the device table, the selected devices and
// audio focus.
#ifndef MIVO_PEXA_AUDIO_SYSTEM_MANAGER_ADAPTER_H
#define MIVO_PEXA_AUDIO_SYSTEM_MANAGER_ADAPTER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MIVO {
namespace Pexa {

struct AudioAdapterDeviceDesc {
    int32_t deviceId = -1;
    std::string deviceName;
};

enum AdapterDeviceFlag : int32_t {
    OUTPUT_DEVICES_FLAG = 1,
    INPUT_DEVICES_FLAG = 2,
    ALL_DEVICES_FLAG = 3,
};

// Usage, content and stream type codes as the renderer's options use them.
struct AudioAdapterInterrupt {
    int32_t streamUsage = 0;
    int32_t contentType = 0;
    int32_t streamType = 0;
    int32_t sessionID = 0;
};

// Focus taken by another application (OnSuspend) and given back (OnResume),
// on the manager's thread.
class AudioManagerCallbackAdapter {
public:
    virtual ~AudioManagerCallbackAdapter() = default;
    virtual void OnSuspend() = 0;
    virtual void OnResume() = 0;
};

// On the manager's thread after each change of the device table.
class AudioManagerDeviceChangeCallbackAdapter {
public:
    virtual ~AudioManagerDeviceChangeCallbackAdapter() = default;
    virtual void OnDeviceChange() = 0;
};

// Process-wide. Results are 0 on success, -1 otherwise. The table starts
// with output 1 "speaker" and input 2 "microphone".
class AudioSystemManagerAdapter {
public:
    virtual ~AudioSystemManagerAdapter() = default;
    virtual bool HasAudioOutputDevices() = 0;
    virtual bool HasAudioInputDevices() = 0;
    virtual std::vector<AudioAdapterDeviceDesc> GetDevices(AdapterDeviceFlag flag) = 0;
    // The selected device of the kind, else its first; id -1 when none.
    virtual AudioAdapterDeviceDesc GetDefaultOutputDevice() = 0;
    virtual AudioAdapterDeviceDesc GetDefaultInputDevice() = 0;
    // By id; the device must be of the kind asked.
    virtual int32_t SelectAudioDevice(AudioAdapterDeviceDesc desc, bool isInput) = 0;
    virtual int32_t SetDeviceChangeCallback(const std::shared_ptr<AudioManagerDeviceChangeCallbackAdapter>& callback) = 0;
    virtual int32_t UnsetDeviceChangeCallback() = 0;
    virtual int32_t RequestAudioFocus(const AudioAdapterInterrupt& audioInterrupt) = 0;
    virtual int32_t AbandonAudioFocus(const AudioAdapterInterrupt& audioInterrupt) = 0;
    virtual int32_t SetAudioManagerInterruptCallback(const std::shared_ptr<AudioManagerCallbackAdapter>& callback) = 0;
    virtual int32_t UnsetAudioManagerInterruptCallback() = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_AUDIO_SYSTEM_MANAGER_ADAPTER_H
