// The platform's audio devices for the engine: device lists, the device a
// stream asks for, device-change notices, preferred parameters, and the
// output and input streams.
#ifndef MIVO_PEXA_PORT_MEDIA_AUDIO_MIVO_AUDIO_MANAGER_H
#define MIVO_PEXA_PORT_MEDIA_AUDIO_MIVO_AUDIO_MANAGER_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio_system_manager_adapter.h"
#include "base/task.h"
#include "port/media/audio/mivo/mivo_audio_input_stream.h"
#include "port/media/audio/mivo/mivo_audio_output_stream.h"

namespace media {

struct AudioDeviceName {
    std::string device_name;
    std::string unique_id;
    bool operator==(const AudioDeviceName& o) const { return device_name == o.device_name && unique_id == o.unique_id; }
};

class AudioManagerDeviceChangeCallback : public MIVO::Pexa::AudioManagerDeviceChangeCallbackAdapter {
public:
    explicit AudioManagerDeviceChangeCallback(std::function<void()> closure) : closure_(std::move(closure)) {}
    void OnDeviceChange() override;

private:
    std::function<void()> closure_;
};

class MIVOAudioManager {
public:
    // ui_runner: where output streams find their page's media session.
    explicit MIVOAudioManager(std::shared_ptr<base::TaskRunner> ui_runner);
    ~MIVOAudioManager();
    MIVOAudioManager(const MIVOAudioManager&) = delete;
    MIVOAudioManager& operator=(const MIVOAudioManager&) = delete;

    const char* GetName() const { return "MIVO"; }
    bool HasAudioOutputDevices();
    bool HasAudioInputDevices();
    void GetAudioOutputDeviceNames(std::vector<AudioDeviceName>* names);
    void GetAudioInputDeviceNames(std::vector<AudioDeviceName>* names);

    // Audio thread.
    MIVOAudioOutputStream* MakeLowLatencyOutputStream(const AudioParameters& params, const std::string& device_id);
    MIVOAudioInputStream* MakeLowLatencyInputStream(const AudioParameters& params, const std::string& device_id);
    void ReleaseOutputStream(MIVOAudioOutputStream* stream);
    void ReleaseInputStream(MIVOAudioInputStream* stream);
    AudioParameters GetPreferredOutputStreamParameters(const std::string& output_device_id,
                                                       const AudioParameters& input_params);
    AudioParameters GetPreferredInputStreamParameters(const std::string& device_id);

    // Told on the audio thread after the platform's device table changed.
    void AddOutputDeviceChangeListener(std::function<void()> listener);
    bool input_stream_open() const { return input_stream_open_; }

    // The leading decimal digits of a device id; past int32 it saturates.
    static int32_t DeviceIdNumber(const std::string& device_id);

private:
    void SelectAudioDevice(const std::string& device_id, bool is_input);
    void NotifyOutputDeviceChange();

    bool input_stream_open_ = false;
    std::shared_ptr<AudioManagerDeviceChangeCallback> device_change_callback_;
    std::shared_ptr<base::TaskRunner> ui_runner_;
    std::vector<std::function<void()>> listeners_;
    std::shared_ptr<MIVOAudioManager*> alive_;
};

}  // namespace media

#endif
