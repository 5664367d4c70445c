#include "zoqa/zoqa_service_manager.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "ipc_types.h"
#include "iservice_registry.h"
#include "string_ex.h"
#include "vulog/log.h"

namespace MIVO {
namespace ZOQA {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD002502, "ZoqaServiceManager"};

std::atomic<long> g_lookups{0};

// Whether the test switch fails this lookup: the first N lookups made
// while it is set (all of a process's lookups when it starts with it).
bool LookupFailsBySwitch()
{
    const char* text = getenv(ZOQA_LOOKUP_FAILURES_ENV);
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long failures = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || failures <= 0) {
        return false;
    }
    return g_lookups.fetch_add(1) < failures;
}
}  // namespace

sptr<IRemoteObject> ZoqaServiceManager::GetService(const std::string& name)
{
    if (LookupFailsBySwitch()) {
        VuviewDFX::VuLog::Warn(LABEL, "lookup of %{public}s failed by %{public}s", name.c_str(),
                               ZOQA_LOOKUP_FAILURES_ENV);
        return nullptr;
    }
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    if (registry == nullptr) {
        VuviewDFX::VuLog::Warn(LABEL, "no registry for the lookup of %{public}s", name.c_str());
        return nullptr;
    }
    return registry->GetNamedService(Str8ToStr16(name));
}

int32_t ZoqaServiceManager::AddService(const std::string& name, const sptr<IRemoteObject>& service)
{
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    if (registry == nullptr) {
        VuviewDFX::VuLog::Error(LABEL, "no registry to add %{public}s", name.c_str());
        return ERR_TRANSACTION_FAILED;
    }
    int32_t result = registry->AddNamedService(Str8ToStr16(name), service);
    if (result != 0) {
        VuviewDFX::VuLog::Error(LABEL, "adding %{public}s refused: %{public}d", name.c_str(), result);
    }
    return result;
}

int32_t ZoqaServiceManager::AddServiceWhenFree(const std::string& name, const sptr<IRemoteObject>& service,
                                               std::chrono::milliseconds patience)
{
    auto deadline = std::chrono::steady_clock::now() + patience;
    int32_t result = AddService(name, service);
    while (result != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        result = AddService(name, service);
    }
    return result;
}

}  // namespace ZOQA
}  // namespace MIVO
