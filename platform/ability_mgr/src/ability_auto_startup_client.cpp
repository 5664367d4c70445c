#include "ability_auto_startup_client.h"

#include <mutex>
#include <set>
#include <utility>

#include "call_journal.h"

namespace MIVO {
namespace TessRun {

namespace {
constexpr int32_t REFUSED = 5;
const char* RECORDS_KEY = "autostartup.records";

std::mutex g_mutex;

std::string Name(const AbilityRuntime::AutoStartupInfo& info)
{
    return info.bundleName + "/" + info.abilityName;
}

// The records live in the journal's state, which a new script resets, as a
// comma-separated list of bundle/ability names (the fake's own form).
std::set<std::pair<std::string, std::string>> Records()
{
    std::set<std::pair<std::string, std::string>> records;
    std::string text = CallJournal::Value(RECORDS_KEY, "");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        std::string name = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t slash = name.find('/');
        if (slash != std::string::npos) {
            records.emplace(name.substr(0, slash), name.substr(slash + 1));
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return records;
}

void StoreRecords(const std::set<std::pair<std::string, std::string>>& records)
{
    std::string text;
    for (const auto& [bundle, ability] : records) {
        text += (text.empty() ? "" : ",") + bundle + "/" + ability;
    }
    CallJournal::Store(RECORDS_KEY, text);
}

int32_t Change(const char* call, const char* resultKey, const AbilityRuntime::AutoStartupInfo& info, bool flag,
               bool add)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    int32_t result = CallJournal::IntValue(resultKey, 0);
    if (CallJournal::Value("autostartup.refuse", "") == Name(info)) {
        result = REFUSED;
    }
    if (result == 0) {
        auto records = Records();
        if (add) {
            records.emplace(info.bundleName, info.abilityName);
        } else {
            records.erase({info.bundleName, info.abilityName});
        }
        StoreRecords(records);
    }
    CallJournal::Record("ability_mgr", std::string(call) + " " + Name(info) + " flag " + (flag ? "1" : "0") +
                                           " -> " + std::to_string(result));
    return result;
}
}  // namespace

std::shared_ptr<AbilityAutoStartupClient> AbilityAutoStartupClient::GetInstance()
{
    if (CallJournal::BoolValue("autostartup.missing", false)) {
        CallJournal::Record("ability_mgr", "AbilityAutoStartupClient::GetInstance -> null");
        return nullptr;
    }
    static std::shared_ptr<AbilityAutoStartupClient> instance = std::make_shared<AbilityAutoStartupClient>();
    return instance;
}

int32_t AbilityAutoStartupClient::SetApplicationAutoStartupByZAZ(const AbilityRuntime::AutoStartupInfo& info,
                                                                 bool flag)
{
    return Change("SetApplicationAutoStartupByZAZ", "autostartup.set_result", info, flag, true);
}

int32_t AbilityAutoStartupClient::CancelApplicationAutoStartupByZAZ(const AbilityRuntime::AutoStartupInfo& info,
                                                                    bool flag)
{
    return Change("CancelApplicationAutoStartupByZAZ", "autostartup.cancel_result", info, flag, false);
}

int32_t AbilityAutoStartupClient::QueryAllAutoStartupApplications(
    std::vector<AbilityRuntime::AutoStartupInfo>& infoList)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    int32_t result = CallJournal::IntValue("autostartup.query_result", 0);
    if (result == 0) {
        infoList.clear();
        for (const auto& [bundle, ability] : Records()) {
            AbilityRuntime::AutoStartupInfo info;
            info.bundleName = bundle;
            info.abilityName = ability;
            infoList.push_back(info);
        }
    }
    CallJournal::Record("ability_mgr", "QueryAllAutoStartupApplications -> " + std::to_string(result));
    return result;
}

}  // namespace TessRun
}  // namespace MIVO
