// The audio system manager and the focus arbiter. The device table and the
// focus of other applications are simulated; the test face changes them
// ("audio_device", "audio_focus" events) and the callbacks run on the
// manager's thread.
#include "audio_system_manager_adapter.h"

#include <map>
#include <mutex>
#include <sstream>

#include "audio_focus.h"
#include "factories.h"
#include "hooks.h"
#include "log_adapter.h"
#include "worker.h"

namespace MIVO {
namespace Pexa {
namespace AudioFocus {
namespace {

// Keeps two things: a table of renderer event entries that focus changes are sent through, and a
// manager that holds the devices, the selection and the focus state. Renderers enter the table
// with Register, and an exclusive start or a focus event then calls their entries under the
// table's lock. Injected events change the manager's state under its own mutex, and after that
// lock is released the client callbacks are posted to its thread. The manager lets go of its mutex
// before it calls into the table, so the two locks are not nested.
struct Table {
    std::mutex mutex;
    int next = 1;
    std::map<int, std::function<bool(const std::string&)>> renderers;
};

// Allocated once and not deleted, so a renderer destroyed late in process exit can still
// unregister.
Table& Renderers()
{
    static Table* table = new Table();
    return *table;
}

}  // namespace

// Ids start at 1 and are not reused, so a late Unregister with an old id cannot remove a newer
// renderer.
int Register(std::function<bool(const std::string&)> event)
{
    Table& table = Renderers();
    std::lock_guard<std::mutex> lock(table.mutex);
    int id = table.next++;
    table.renderers[id] = std::move(event);
    return id;
}

// Waits for a round of events in progress, so the entry is no longer called once this returns. It
// must not be called from inside an event entry, which runs with the same non-recursive mutex
// held.
void Unregister(int id)
{
    Table& table = Renderers();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.renderers.erase(id);
}

void Started(int id, bool exclusive)
{
    if (!exclusive) {
        return;
    }
    // Held while the events go out, so that no renderer is released
    // under a call; each renderer's entry takes only its own lock.
    Table& table = Renderers();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (auto& entry : table.renderers) {
        // The starting renderer is spared. The answers of the others are ignored, since one that
        // is not running simply refuses the interrupt.
        if (entry.first != id) {
            entry.second("interrupt");
        }
    }
}

bool ToAll(const std::string& event)
{
    Table& table = Renderers();
    std::lock_guard<std::mutex> lock(table.mutex);
    bool taken = false;
    for (auto& entry : table.renderers) {
        // The call stands on the left of the || so that it is made for each renderer. The other
        // way round, the first one to accept would keep the event from those after it.
        taken = entry.second(event) || taken;
    }
    return taken;
}

}  // namespace AudioFocus

namespace {

struct Device {
    std::string name;
    bool input;
};

class AudioSystemManagerAdapterImpl : public AudioSystemManagerAdapter {
public:
    AudioSystemManagerAdapterImpl() : thread_("audio_manager")
    {
        devices_[1] = {"speaker", false};
        devices_[2] = {"microphone", true};
        // The injectors capture this and are not removed, which relies on the single instance made
        // below living as long as the process.
        Hooks::AddInjector("audio_device", [this](const std::string& event) { return DeviceEvent(event); });
        Hooks::AddInjector("audio_focus", [this](const std::string& event) { return FocusEvent(event); });
    }

    bool HasAudioOutputDevices() override { return !GetDevices(OUTPUT_DEVICES_FLAG).empty(); }
    bool HasAudioInputDevices() override { return !GetDevices(INPUT_DEVICES_FLAG).empty(); }

    std::vector<AudioAdapterDeviceDesc> GetDevices(AdapterDeviceFlag flag) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<AudioAdapterDeviceDesc> list;
        for (const auto& entry : devices_) {
            // The flag is tested as a bit set, so a value with both bits returns devices of both
            // kinds. The list comes out in ascending order of id.
            if ((entry.second.input ? INPUT_DEVICES_FLAG : OUTPUT_DEVICES_FLAG) & flag) {
                list.push_back({entry.first, entry.second.name});
            }
        }
        return list;
    }

    AudioAdapterDeviceDesc GetDefaultOutputDevice() override { return Default(false); }
    AudioAdapterDeviceDesc GetDefaultInputDevice() override { return Default(true); }

    int32_t SelectAudioDevice(AudioAdapterDeviceDesc desc, bool isInput) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = devices_.find(desc.deviceId);
        // An id of the wrong direction is refused like an unknown one: device 1, the speaker,
        // cannot be selected as input.
        if (found == devices_.end() || found->second.input != isInput) {
            return -1;
        }
        (isInput ? selectedInput_ : selectedOutput_) = desc.deviceId;
        Hooks::Record("audio_manager.select " + std::to_string(desc.deviceId) + (isInput ? " input" : " output"));
        return 0;
    }

    int32_t SetDeviceChangeCallback(const std::shared_ptr<AudioManagerDeviceChangeCallbackAdapter>& callback) override
    {
        if (callback == nullptr) {
            return -1;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        deviceCallback_ = callback;
        return 0;
    }

    int32_t UnsetDeviceChangeCallback() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        deviceCallback_.reset();
        return 0;
    }

    int32_t RequestAudioFocus(const AudioAdapterInterrupt& audioInterrupt) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (takenByOther_) {
            return -1;  // another application plays and does not share
        }
        // The focus is only a flag, so asking again while holding it succeeds. It stays set when
        // another application takes focus later, which is how FocusEvent knows whom to tell when
        // it is returned.
        focusHeld_ = true;
        Hooks::Record("audio_manager.request_focus usage=" + std::to_string(audioInterrupt.streamUsage) +
                      " content=" + std::to_string(audioInterrupt.contentType));
        return 0;
    }

    // Succeeds only when focus was held, so a second call in a row returns -1.
    int32_t AbandonAudioFocus(const AudioAdapterInterrupt&) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool held = focusHeld_;
        focusHeld_ = false;
        return held ? 0 : -1;
    }

    int32_t SetAudioManagerInterruptCallback(const std::shared_ptr<AudioManagerCallbackAdapter>& callback) override
    {
        if (callback == nullptr) {
            return -1;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        interruptCallback_ = callback;
        return 0;
    }

    int32_t UnsetAudioManagerInterruptCallback() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interruptCallback_.reset();
        return 0;
    }

private:
    // Gives the selected device if it exists, else the one of that kind with the lowest id, else a
    // value-initialized description. With nothing selected at the start, the output is device 1
    // and the input device 2.
    AudioAdapterDeviceDesc Default(bool input)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int selected = input ? selectedInput_ : selectedOutput_;
        auto found = devices_.find(selected);
        if (found != devices_.end()) {
            return {found->first, found->second.name};
        }
        for (const auto& entry : devices_) {
            if (entry.second.input == input) {
                return {entry.first, entry.second.name};
            }
        }
        return {};
    }

    // "add <id> output|input <name>" or "remove <id>".
    bool DeviceEvent(const std::string& event)
    {
        std::istringstream in(event);
        std::string verb;
        int id = 0;
        if (!(in >> verb >> id)) {
            return false;
        }
        std::shared_ptr<AudioManagerDeviceChangeCallbackAdapter> callback;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (verb == "add") {
                std::string kind;
                std::string name;
                in >> kind;
                // Takes the rest of the line, so a name may contain spaces: "add 3 output USB
                // headset" adds device 3 as "USB headset". An id already in the table is refused,
                // not overwritten.
                std::getline(in >> std::ws, name);
                if ((kind != "output" && kind != "input") || name.empty() || devices_.count(id) != 0) {
                    return false;
                }
                devices_[id] = {name, kind == "input"};
            } else if (verb == "remove" && devices_.erase(id) == 1) {
                // A removed selection falls back to the first of its kind.
                if (selectedInput_ == id) {
                    selectedInput_ = -1;
                }
                if (selectedOutput_ == id) {
                    selectedOutput_ = -1;
                }
            } else {
                return false;
            }
            // Copied under the lock and posted after it, so OnDeviceChange can call GetDevices,
            // which takes mutex_, and the callback survives being unset before the task runs.
            callback = deviceCallback_;
        }
        if (callback != nullptr) {
            thread_.Post([callback] { callback->OnDeviceChange(); });
        }
        return true;
    }

    // "take": another application takes focus; the page's focus holder and
    // every renderer are interrupted. "return": it gives focus back.
    bool FocusEvent(const std::string& event)
    {
        std::shared_ptr<AudioManagerCallbackAdapter> callback;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only a real change passes: a second "take" in a row, or a "return" without a "take",
            // is refused and interrupts nobody.
            if (event == "take" && !takenByOther_) {
                takenByOther_ = true;
            } else if (event == "return" && takenByOther_) {
                takenByOther_ = false;
            } else {
                return false;
            }
            // The manager's callback is chosen only if focus is held at this moment, while the
            // renderers are told in either case.
            if (focusHeld_) {
                callback = interruptCallback_;
            }
        }
        bool take = event == "take";
        // The result is not used: the focus has changed hands even if no renderer was playing.
        AudioFocus::ToAll(take ? "interrupt" : "resume");
        if (callback != nullptr) {
            thread_.Post([callback, take] { take ? callback->OnSuspend() : callback->OnResume(); });
        }
        return true;
    }

    std::mutex mutex_;
    std::map<int, Device> devices_;
    int selectedOutput_ = -1;
    int selectedInput_ = -1;
    bool focusHeld_ = false;
    bool takenByOther_ = false;
    std::shared_ptr<AudioManagerDeviceChangeCallbackAdapter> deviceCallback_;
    std::shared_ptr<AudioManagerCallbackAdapter> interruptCallback_;
    TaskThread thread_;
};

}  // namespace

// The static is initialized once even when several threads make the first call. The object is not
// destroyed, so the returned pointer stays valid, and the caller must not delete it.
AudioSystemManagerAdapter* AudioSystemManagerInstance()
{
    static AudioSystemManagerAdapter* instance = new AudioSystemManagerAdapterImpl();
    return instance;
}

}  // namespace Pexa
}  // namespace MIVO
