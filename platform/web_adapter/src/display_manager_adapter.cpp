#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>

#include "factories.h"
#include "file_util.h"
#include "hooks.h"
#include "log_adapter.h"
#include "settings.h"
#include "worker.h"

namespace MIVO {
namespace Pexa {
namespace {

struct DisplayRecord {
    DisplayId id = 0;
    int32_t width = 0;
    int32_t height = 0;
    float ratio = 0.0f;
    uint32_t rotation = 0;
    uint32_t orientation = 0;
    bool operator==(const DisplayRecord& other) const
    {
        return id == other.id && width == other.width && height == other.height && ratio == other.ratio &&
               rotation == other.rotation && orientation == other.orientation;
    }
};

// Lines "display <id> <width> <height> <ratio> <rotation> <orientation>";
// the first display is the default one. False for a malformed text.
bool ParseDisplays(const std::string& text, std::vector<DisplayRecord>& displays)
{
    std::vector<DisplayRecord> parsed;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#') {
            continue;
        }
        DisplayRecord record;
        std::string extra;
        if (word != "display" ||
            !(words >> record.id >> record.width >> record.height >> record.ratio >> record.rotation >>
              record.orientation) ||
            (words >> extra) || record.width <= 0 || record.height <= 0 || !(record.ratio > 0.0f) ||
            record.rotation > 3 || record.orientation > 4) {
            return false;
        }
        for (const auto& other : parsed) {
            if (other.id == record.id) {
                return false;
            }
        }
        parsed.push_back(record);
    }
    displays.swap(parsed);
    return true;
}

class DisplayAdapterImpl : public DisplayAdapter {
public:
    explicit DisplayAdapterImpl(const DisplayRecord& record) : record_(record) {}
    DisplayId GetId() override { return record_.id; }
    int32_t GetWidth() override { return record_.width; }
    int32_t GetHeight() override { return record_.height; }
    float GetVirtualPixelRatio() override { return record_.ratio; }
    RotationType GetRotation() override { return static_cast<RotationType>(record_.rotation); }
    OrientationType GetOrientation() override { return static_cast<OrientationType>(record_.orientation); }

private:
    const DisplayRecord record_;
};

// The displays of the machine: from MIVO_WEB_DISPLAY_FILE (watched), or
// one 1080 x 2340 display at ratio 3; the test face replaces them through
// the "display" injector. Changes reach listeners on the display thread.
class DisplayService {
public:
    static DisplayService& Get()
    {
        static DisplayService* service = new DisplayService();
        return *service;
    }

    std::vector<DisplayRecord> Displays()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return displays_;
    }

    ListenerId Add(std::shared_ptr<DisplayListenerAdapter> listener)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ListenerId id = nextId_++;
        listeners_[id] = std::move(listener);
        return id;
    }

    bool Remove(ListenerId id)
    {
        bool removed = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            removed = listeners_.erase(id) != 0;
        }
        // A delivery already under way ends before the caller goes on.
        if (removed && !thread_.IsCurrent()) {
            thread_.Flush();
        }
        return removed;
    }

private:
    DisplayService() : thread_("web_display")
    {
        std::string file = Settings::Get("MIVO_WEB_DISPLAY_FILE");
        displays_ = {DisplayRecord {0, 1080, 2340, 3.0f, 0, 1}};
        if (!file.empty()) {
            std::string text;
            std::vector<DisplayRecord> parsed;
            if (FileUtil::ReadFile(file, text) && ParseDisplays(text, parsed)) {
                displays_ = parsed;
            }
            watcher_ = std::make_unique<FileWatcher>(file, [this, file] {
                std::string text;
                if (!FileUtil::ReadFile(file, text)) {
                    text.clear();
                }
                Apply(text);
            });
            watcher_->Start();
        }
        Hooks::AddInjector("display", [this](const std::string& text) { return Apply(text); });
    }

    // Replaces the table with the text's displays and tells the listeners
    // what changed; false (nothing changed) for a malformed text.
    bool Apply(const std::string& text)
    {
        std::vector<DisplayRecord> parsed;
        if (!ParseDisplays(text, parsed)) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, "WebAdapter", "display settings are malformed");
            return false;
        }
        thread_.Post([this, parsed] {
            std::vector<std::pair<int, DisplayId>> events;  // 0 create, 1 destroy, 2 change
            std::vector<std::shared_ptr<DisplayListenerAdapter>> listeners;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (const auto& record : parsed) {
                    const DisplayRecord* old = Find(displays_, record.id);
                    if (old == nullptr) {
                        events.push_back({0, record.id});
                    } else if (!(*old == record)) {
                        events.push_back({2, record.id});
                    }
                }
                for (const auto& record : displays_) {
                    if (Find(parsed, record.id) == nullptr) {
                        events.push_back({1, record.id});
                    }
                }
                displays_ = parsed;
                for (auto& entry : listeners_) {
                    listeners.push_back(entry.second);
                }
            }
            for (const auto& event : events) {
                for (auto& listener : listeners) {
                    if (!IsRegistered(listener)) {
                        continue;
                    }
                    if (event.first == 0) {
                        listener->OnCreate(event.second);
                    } else if (event.first == 1) {
                        listener->OnDestroy(event.second);
                    } else {
                        listener->OnChange(event.second);
                    }
                }
            }
        });
        return true;
    }

    bool IsRegistered(const std::shared_ptr<DisplayListenerAdapter>& listener)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& entry : listeners_) {
            if (entry.second == listener) {
                return true;
            }
        }
        return false;
    }

    static const DisplayRecord* Find(const std::vector<DisplayRecord>& displays, DisplayId id)
    {
        for (const auto& record : displays) {
            if (record.id == id) {
                return &record;
            }
        }
        return nullptr;
    }

    std::mutex mutex_;
    std::vector<DisplayRecord> displays_;
    std::map<ListenerId, std::shared_ptr<DisplayListenerAdapter>> listeners_;
    ListenerId nextId_ = 1;
    TaskThread thread_;
    std::unique_ptr<FileWatcher> watcher_;
};

class DisplayManagerAdapterImpl : public DisplayManagerAdapter {
public:
    ~DisplayManagerAdapterImpl() override
    {
        std::vector<std::pair<ListenerId, std::shared_ptr<DisplayListenerAdapter>>> ids;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ids.swap(ids_);
        }
        for (const auto& entry : ids) {
            DisplayService::Get().Remove(entry.first);
        }
    }

    DisplayId GetDefaultDisplayId() override
    {
        auto displays = DisplayService::Get().Displays();
        return displays.empty() ? INVALID_DISPLAY_ID : displays.front().id;
    }

    std::shared_ptr<DisplayAdapter> GetDefaultDisplay() override
    {
        auto displays = DisplayService::Get().Displays();
        if (displays.empty()) {
            return nullptr;
        }
        return std::make_shared<DisplayAdapterImpl>(displays.front());
    }

    bool RegisterDisplayListener(std::shared_ptr<DisplayListenerAdapter> listener) override
    {
        if (listener == nullptr || Hooks::ShouldFail("display.register")) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : ids_) {
            if (entry.second == listener) {
                return false;
            }
        }
        ids_.push_back({DisplayService::Get().Add(listener), listener});
        return true;
    }

    bool UnregisterDisplayListener(std::shared_ptr<DisplayListenerAdapter> listener) override
    {
        ListenerId id = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = std::find_if(ids_.begin(), ids_.end(), [&](const auto& entry) { return entry.second == listener; });
            if (it == ids_.end()) {
                return false;
            }
            id = it->first;
            ids_.erase(it);
        }
        return DisplayService::Get().Remove(id);
    }

    bool IsDefaultPortrait() override
    {
        auto displays = DisplayService::Get().Displays();
        return !displays.empty() && displays.front().height >= displays.front().width;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<ListenerId, std::shared_ptr<DisplayListenerAdapter>>> ids_;
};

}  // namespace

std::unique_ptr<DisplayManagerAdapter> MakeDisplayManagerAdapter()
{
    DisplayService::Get();
    return std::make_unique<DisplayManagerAdapterImpl>();
}

}  // namespace Pexa
}  // namespace MIVO
