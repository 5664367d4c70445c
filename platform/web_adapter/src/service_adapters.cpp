#include "service_adapters.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "accesstoken_kit.h"
#include "factories.h"
#include "file_util.h"
#include "hooks.h"
#include "log_adapter.h"
#include "settings.h"
#include "ipc_skeleton.h"
#include "worker.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char* TAG = "WebAdapter";

class AccessTokenAdapterImpl : public AccessTokenAdapter {
public:
    bool VerifyAccessToken(const std::string& permissionName) override
    {
        if (permissionName.empty() || Hooks::ShouldFail("access_token.verify")) {
            return false;
        }
        using namespace Security::AccessToken;
        int result = AccessTokenKit::VerifyAccessToken(static_cast<AccessTokenID>(IPCSkeleton::GetSelfTokenID()), permissionName);
        Hooks::Record("access_token.verify " + permissionName + " " + std::to_string(result));
        return result == PERMISSION_GRANTED;
    }
};

class InitWebAdapterImpl : public InitWebAdapter {
public:
    void SetRunWebInitedCallback(WebRunInitedCallback* callback) override
    {
        std::unique_ptr<WebRunInitedCallback> old;
        std::lock_guard<std::mutex> lock(mutex_);
        old.reset(callback_);
        callback_ = callback;
    }

    void RunWebInitedCallback() override
    {
        std::unique_ptr<WebRunInitedCallback> callback;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            callback.reset(callback_);
            callback_ = nullptr;
        }
        if (callback != nullptr) {
            Hooks::Record("init_web.run");
            callback->RunInitedCallback();
        }
    }

    WebRunInitedCallback* GetRunWebInitedCallback() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return callback_;
    }

private:
    std::mutex mutex_;
    WebRunInitedCallback* callback_ = nullptr;
};

struct BackgroundState {
    std::mutex mutex;
    std::multiset<int32_t> modes;
};

BackgroundState& Background()
{
    static BackgroundState* state = new BackgroundState();
    return *state;
}

struct LoadwardenLog {
    std::mutex mutex;
    std::deque<LoadwardenReport> reports;
};

LoadwardenLog& Loadwarden()
{
    static LoadwardenLog* log = new LoadwardenLog();
    return *log;
}

constexpr size_t MAX_LOADWARDEN_REPORTS = 1024;

void AddReport(const LoadwardenReport& report)
{
    LoadwardenLog& log = Loadwarden();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.reports.push_back(report);
    if (log.reports.size() > MAX_LOADWARDEN_REPORTS) {
        log.reports.pop_front();
    }
}

class ClockboostClientAdapterImpl : public ClockboostClientAdapter {
public:
    int32_t ClockboostRequest(int32_t requestCode) override
    {
        if (Hooks::ShouldFail("clockboost.request")) {
            return -1;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(requestCode);
        Hooks::Record("clockboost.request " + std::to_string(requestCode));
        return 0;
    }

    void ApplyConfig(int32_t configId) override { Hooks::Record("clockboost.apply " + std::to_string(configId)); }

    void ApplyConfigSwitch(int32_t configId, bool on) override
    {
        Hooks::Record("clockboost.switch " + std::to_string(configId) + (on ? " on" : " off"));
    }

    std::vector<int32_t> Requests() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    std::mutex mutex_;
    std::vector<int32_t> requests_;
};

// Input devices: the file MIVO_WEB_INPUT_DEVICES (FORMAT.md), then the
// injected additions and removals ("add <id> <caps> <name>", "remove <id>").
// One table a process, as the input service keeps on a device: every
// adapter sees the same devices, and a change is applied once and then told
// to every adapter's listener. With a table of its own, an adapter asked
// for a device by another's listener could be asked before the change
// reached it. The file is read when the first adapter comes; the table goes
// with the last.
class InputDeviceTable {
public:
    static std::shared_ptr<InputDeviceTable> Acquire()
    {
        static std::mutex mutex;
        static std::weak_ptr<InputDeviceTable> current;
        std::lock_guard<std::mutex> lock(mutex);
        std::shared_ptr<InputDeviceTable> table = current.lock();
        if (table == nullptr) {
            table = std::shared_ptr<InputDeviceTable>(new InputDeviceTable());
            current = table;
        }
        return table;
    }

    ~InputDeviceTable() { Hooks::RemoveInjector(injector_); }

    int AddAdapter()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listeners_[nextAdapter_] = nullptr;
        return nextAdapter_++;
    }

    // Once it returns, the adapter's listener is not called again.
    void RemoveAdapter(int adapter)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            listeners_.erase(adapter);
        }
        if (!thread_.IsCurrent()) {
            thread_.Flush();
        }
    }

    void SetListener(int adapter, std::shared_ptr<DeviceListenerAdapter> listener)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listeners_[adapter] = std::move(listener);
    }

    std::vector<int32_t> Ids()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<int32_t> ids;
        for (const auto& entry : devices_) {
            ids.push_back(entry.first);
        }
        return ids;
    }

    std::shared_ptr<InputDeviceInfo> Find(int32_t id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = devices_.find(id);
        return it == devices_.end() ? nullptr : std::make_shared<InputDeviceInfo>(it->second);
    }

private:
    InputDeviceTable() : thread_("web_input_dev")
    {
        std::string text;
        std::string file = Settings::Get("MIVO_WEB_INPUT_DEVICES");
        if (!file.empty() && FileUtil::ReadFile(file, text)) {
            std::istringstream lines(text);
            std::string line;
            while (std::getline(lines, line)) {
                InputDeviceInfo info;
                if (ParseDevice(line, info)) {
                    devices_[info.id] = info;
                }
            }
        }
        injector_ = Hooks::AddInjector("zod", [this](const std::string& event) { return OnInject(event); });
    }

    // "<id> <capabilities> <name...>"
    static bool ParseDevice(const std::string& line, InputDeviceInfo& info)
    {
        std::istringstream words(line);
        if (line.empty() || line[0] == '#' || !(words >> info.id >> info.capabilities) || info.id < 0) {
            return false;
        }
        std::getline(words >> std::ws, info.name);
        return true;
    }

    bool OnInject(const std::string& event)
    {
        std::istringstream words(event);
        std::string verb;
        words >> verb;
        std::string rest;
        std::getline(words >> std::ws, rest);
        InputDeviceInfo info;
        if (verb == "add" && ParseDevice(rest, info)) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                devices_[info.id] = info;
            }
            thread_.Post([this, id = info.id] { Notify(id, true); });
            return true;
        }
        int32_t id = -1;
        if (verb == "remove" && (std::istringstream(rest) >> id)) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (devices_.erase(id) == 0) {
                    return false;
                }
            }
            thread_.Post([this, id] { Notify(id, false); });
            return true;
        }
        return false;
    }

    void Notify(int32_t id, bool added)
    {
        std::vector<std::shared_ptr<DeviceListenerAdapter>> listeners;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& entry : listeners_) {
                if (entry.second != nullptr) {
                    listeners.push_back(entry.second);
                }
            }
        }
        for (const auto& listener : listeners) {
            if (added) {
                listener->OnDeviceAdded(id, "add");
            } else {
                listener->OnDeviceRemoved(id, "remove");
            }
        }
    }

    std::mutex mutex_;
    std::map<int32_t, InputDeviceInfo> devices_;
    std::map<int, std::shared_ptr<DeviceListenerAdapter>> listeners_;  // by adapter
    int nextAdapter_ = 0;
    int injector_ = 0;
    TaskThread thread_;  // last: joined, with its tasks run, before the rest goes
};

class ZODAdapterImpl : public ZODAdapter {
public:
    ZODAdapterImpl() : table_(InputDeviceTable::Acquire()), adapter_(table_->AddAdapter()) {}

    ~ZODAdapterImpl() override { table_->RemoveAdapter(adapter_); }

    int32_t RegisterDevListener(std::string type, std::shared_ptr<DeviceListenerAdapter> listener) override
    {
        if (type != "change" || listener == nullptr) {
            return -1;
        }
        table_->SetListener(adapter_, std::move(listener));
        return 0;
    }

    int32_t UnregisterDevListener(std::string type) override
    {
        if (type != "change") {
            return -1;
        }
        table_->SetListener(adapter_, nullptr);
        return 0;
    }

    int32_t GetDeviceIds(std::function<void(std::vector<int32_t>&)> callback) override
    {
        if (!callback) {
            return -1;
        }
        std::vector<int32_t> ids = table_->Ids();
        callback(ids);
        return 0;
    }

    int32_t GetDevice(int32_t id, std::function<void(std::shared_ptr<InputDeviceInfo>)> callback) override
    {
        if (!callback) {
            return -1;
        }
        std::shared_ptr<InputDeviceInfo> info = table_->Find(id);
        callback(info);
        return info == nullptr ? -1 : 0;
    }

private:
    std::shared_ptr<InputDeviceTable> table_;
    int adapter_;
};

}  // namespace

bool BackgroundTaskAdapter::RequestBackgroundRunning(bool running, BackgroundModeAdapter bgMode)
{
    int32_t mode = static_cast<int32_t>(bgMode);
    if (mode < static_cast<int32_t>(BackgroundModeAdapter::DATA_TRANSFER) ||
        mode > static_cast<int32_t>(BackgroundModeAdapter::TASK_KEEPING) ||
        Hooks::ShouldFail("background.request")) {
        return false;
    }
    BackgroundState& state = Background();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (running) {
        state.modes.insert(mode);
    } else {
        auto it = state.modes.find(mode);
        if (it == state.modes.end()) {
            return false;
        }
        state.modes.erase(it);
    }
    Hooks::Record(std::string("background.") + (running ? "start " : "stop ") + std::to_string(mode));
    return true;
}

std::vector<BackgroundModeAdapter> BackgroundTaskAdapter::RunningModes()
{
    BackgroundState& state = Background();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<BackgroundModeAdapter> modes;
    for (int32_t mode : state.modes) {
        modes.push_back(static_cast<BackgroundModeAdapter>(mode));
    }
    return modes;
}

void LoadwardenClientAdapter::ReportScene(LoadwardenStatusAdapter status, LoadwardenSceneAdapter scene,
                                          int32_t pexaId)
{
    LoadwardenReport report;
    report.kind = "scene";
    report.status = static_cast<int32_t>(status);
    report.scene = static_cast<int32_t>(scene);
    report.id = pexaId;
    AddReport(report);
}

void LoadwardenClientAdapter::ReportPexaInit(LoadwardenStatusAdapter status, int32_t pexaId)
{
    LoadwardenReport report;
    report.kind = "pexa_init";
    report.status = static_cast<int32_t>(status);
    report.id = pexaId;
    AddReport(report);
}

void LoadwardenClientAdapter::ReportKeyThread(LoadwardenStatusAdapter status, int32_t pid, int32_t tid,
                                              LoadwardenRoleAdapter role)
{
    LoadwardenReport report;
    report.kind = "key_thread";
    report.status = static_cast<int32_t>(status);
    report.pid = pid;
    report.tid = tid;
    report.role = static_cast<int32_t>(role);
    AddReport(report);
}

void LoadwardenClientAdapter::ReportWindowId(int32_t windowId, int32_t pexaId)
{
    LoadwardenReport report;
    report.kind = "window_id";
    report.scene = windowId;
    report.id = pexaId;
    AddReport(report);
}

void LoadwardenClientAdapter::ReportAudioState(LoadwardenStatusAdapter status, int32_t pid, int32_t tid)
{
    LoadwardenReport report;
    report.kind = "audio";
    report.status = static_cast<int32_t>(status);
    report.pid = pid;
    report.tid = tid;
    AddReport(report);
}

void LoadwardenClientAdapter::ReportWindowStatus(LoadwardenStatusAdapter status, int32_t pid, uint32_t windowId,
                                                 int32_t pexaId)
{
    LoadwardenReport report;
    report.kind = "window_status";
    report.status = static_cast<int32_t>(status);
    report.pid = pid;
    report.window = windowId;
    report.id = pexaId;
    AddReport(report);
}

std::vector<LoadwardenReport> LoadwardenClientAdapter::Reports()
{
    LoadwardenLog& log = Loadwarden();
    std::lock_guard<std::mutex> lock(log.mutex);
    return std::vector<LoadwardenReport>(log.reports.begin(), log.reports.end());
}

std::unique_ptr<ClockboostClientAdapter> MakeClockboostClientAdapter()
{
    return std::make_unique<ClockboostClientAdapterImpl>();
}

std::unique_ptr<ZODAdapter> MakeZODAdapter()
{
    return std::make_unique<ZODAdapterImpl>();
}

AccessTokenAdapter* AccessTokenInstance()
{
    static AccessTokenAdapterImpl* instance = new AccessTokenAdapterImpl();
    return instance;
}

InitWebAdapter* InitWebInstance()
{
    static InitWebAdapterImpl* instance = new InitWebAdapterImpl();
    return instance;
}

}  // namespace Pexa
}  // namespace MIVO
