#include "port/media/audio/mivo/mivo_audio_manager.h"

#include <cctype>
#include <limits>

#include "base/logging.h"
#include "base/system_monitor.h"
#include "include/cef_command_line.h"
#include "mivo_adapter_helper.h"

namespace media {
namespace {

constexpr char kDefaultDeviceId[] = "1000000";
constexpr char kDefaultDevicePrefix[] = "(default)";

MIVO::Pexa::AudioSystemManagerAdapter* System()
{
    return MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetAudioSystemManager();
}

bool HasSwitch(const char* name)
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    return command_line && command_line->HasSwitch(name);
}

void ListDevices(const char* disable_switch, MIVO::Pexa::AdapterDeviceFlag flag, bool input,
                 std::vector<AudioDeviceName>* names)
{
    if (!names || HasSwitch(disable_switch)) return;
    MIVO::Pexa::AudioSystemManagerAdapter* system = System();
    if (!system) return;
    for (const auto& device : system->GetDevices(flag)) {
        names->push_back({device.deviceName, std::to_string(device.deviceId)});
    }
    MIVO::Pexa::AudioAdapterDeviceDesc def = input ? system->GetDefaultInputDevice() : system->GetDefaultOutputDevice();
    names->insert(names->begin(), {std::string(kDefaultDevicePrefix) + def.deviceName, kDefaultDeviceId});
}

AudioParameters Preferred(int effects)
{
    AudioParameters params(AudioParameters::AUDIO_PCM_LOW_LATENCY, 2, 48000, 2048);
    params.set_effects(effects);
    return params;
}

}  // namespace

void AudioManagerDeviceChangeCallback::OnDeviceChange()
{
    LOG(INFO) << "AudioManagerDeviceChangeCallback::OnDeviceChange";
    if (closure_) closure_();
    if (base::SystemMonitor* monitor = base::SystemMonitor::Get()) {
        monitor->ProcessDevicesChanged(base::SystemMonitor::DEVTYPE_AUDIO);
    }
}

MIVOAudioManager::MIVOAudioManager(std::shared_ptr<base::TaskRunner> ui_runner)
    : ui_runner_(std::move(ui_runner)), alive_(std::make_shared<MIVOAudioManager*>(this))
{
}

MIVOAudioManager::~MIVOAudioManager()
{
    *alive_ = nullptr;
    alive_.reset();
    if (!device_change_callback_) return;
    MIVO::Pexa::AudioSystemManagerAdapter* system = System();
    int32_t ret = system ? system->UnsetDeviceChangeCallback() : -1;
    if (ret != 0) LOG(ERROR) << "MIVOAudioManager::UnsetDeviceChangeCallback failed. ret: " << ret;
    device_change_callback_.reset();
}

bool MIVOAudioManager::HasAudioOutputDevices()
{
    MIVO::Pexa::AudioSystemManagerAdapter* system = System();
    return system && system->HasAudioOutputDevices();
}

bool MIVOAudioManager::HasAudioInputDevices()
{
    MIVO::Pexa::AudioSystemManagerAdapter* system = System();
    return system && system->HasAudioInputDevices();
}

void MIVOAudioManager::GetAudioOutputDeviceNames(std::vector<AudioDeviceName>* names)
{
    ListDevices("disable-audio-output", MIVO::Pexa::OUTPUT_DEVICES_FLAG, false, names);
}

void MIVOAudioManager::GetAudioInputDeviceNames(std::vector<AudioDeviceName>* names)
{
    ListDevices("disable-audio-input", MIVO::Pexa::INPUT_DEVICES_FLAG, true, names);
}

int32_t MIVOAudioManager::DeviceIdNumber(const std::string& device_id)
{
    int64_t value = 0;
    for (char c : device_id) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

void MIVOAudioManager::SelectAudioDevice(const std::string& device_id, bool is_input)
{
    if (device_id.empty()) {
        LOG(ERROR) << "MIVOAudioManager::SelectAudioDevice device_id is empty.";
        return;
    }
    LOG(INFO) << "MIVOAudioManager::SelectAudioDevice device_id is: " << device_id;
    MIVO::Pexa::AudioAdapterDeviceDesc desc;
    desc.deviceId = DeviceIdNumber(device_id);
    MIVO::Pexa::AudioSystemManagerAdapter* system = System();
    int32_t ret = system ? system->SelectAudioDevice(desc, is_input) : -1;
    if (ret != 0) LOG(ERROR) << "MIVOAudioManager::SelectAudioDevice failed. ret: " << ret;
}

void MIVOAudioManager::NotifyOutputDeviceChange()
{
    for (const auto& listener : listeners_) listener();
}

void MIVOAudioManager::AddOutputDeviceChangeListener(std::function<void()> listener)
{
    listeners_.push_back(std::move(listener));
}

MIVOAudioOutputStream* MIVOAudioManager::MakeLowLatencyOutputStream(const AudioParameters& params,
                                                                    const std::string& device_id)
{
    LOG(INFO) << "MIVOAudioManager::MakeLowLatencyOutputStream";
    SelectAudioDevice(device_id, false);
    if (!device_change_callback_) {
        std::shared_ptr<base::TaskRunner> audio_runner = base::GetCurrentTaskRunner();
        std::weak_ptr<MIVOAudioManager*> weak = alive_;
        device_change_callback_ = std::make_shared<AudioManagerDeviceChangeCallback>([audio_runner, weak] {
            if (!audio_runner) return;
            audio_runner->PostTask([weak] {
                std::shared_ptr<MIVOAudioManager*> alive = weak.lock();
                if (alive && *alive) (*alive)->NotifyOutputDeviceChange();
            });
        });
        MIVO::Pexa::AudioSystemManagerAdapter* system = System();
        int32_t ret = system ? system->SetDeviceChangeCallback(device_change_callback_) : -1;
        if (ret != 0) LOG(ERROR) << "MIVOAudioManager::SetDeviceChangeCallback failed. ret: " << ret;
    }
    return new MIVOAudioOutputStream(params, input_stream_open_, ui_runner_,
                                     [this](MIVOAudioOutputStream* stream) { ReleaseOutputStream(stream); });
}

MIVOAudioInputStream* MIVOAudioManager::MakeLowLatencyInputStream(const AudioParameters& params,
                                                                  const std::string& device_id)
{
    LOG(INFO) << "MIVOAudioManager::MakeLowLatencyInputStream";
    input_stream_open_ = true;
    SelectAudioDevice(device_id, true);
    return new MIVOAudioInputStream(params, base::GetCurrentTaskRunner(),
                                    [this](MIVOAudioInputStream* stream) { ReleaseInputStream(stream); });
}

void MIVOAudioManager::ReleaseOutputStream(MIVOAudioOutputStream* stream)
{
    delete stream;
}

void MIVOAudioManager::ReleaseInputStream(MIVOAudioInputStream* stream)
{
    delete stream;
    input_stream_open_ = false;
}

AudioParameters MIVOAudioManager::GetPreferredOutputStreamParameters(const std::string& output_device_id,
                                                                     const AudioParameters&)
{
    LOG(INFO) << "MIVOAudioManager::GetPreferredOutputStreamParameters";
    SelectAudioDevice(output_device_id, false);
    return Preferred(0);
}

AudioParameters MIVOAudioManager::GetPreferredInputStreamParameters(const std::string&)
{
    LOG(INFO) << "MIVOAudioManager::GetPreferredInputStreamParameters";
    return Preferred(0x31);
}

}  // namespace media
