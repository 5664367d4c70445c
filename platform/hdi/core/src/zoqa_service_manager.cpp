/*
 * Registers and finds remote objects by name, fetching the registry client anew for each call or
 * attempt. GetService first asks the test switch, which can fail it before the registry is
 * touched; WaitForService and the two add methods bypass the switch. Both add methods share TryAdd
 * for a single attempt and LogRefusal for the final failure, so a retried registration logs once
 * at most. The state kept here is the process-wide lookup counter.
 */
#include "zoqa/zoqa_service_manager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "ipc_object_proxy.h"
#include "ipc_types.h"
#include "iservice_registry.h"
#include "string_ex.h"
#include "vulog/log.h"

namespace MIVO {
namespace ZOQA {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD002502, "ZoqaServiceManager"};

// Never reset: unsetting the variable and setting it again continues the old count.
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
    // Text after the number, an overflow, zero or a negative number turns the switch off, and such
    // a lookup is not counted.
    if (errno != 0 || *end != '\0' || failures <= 0) {
        return false;
    }
    // fetch_add returns the count before this lookup. With N=2 the lookups see 0, 1 and 2: the
    // first two fail, the third passes. Being atomic, it gives concurrent lookups distinct
    // numbers.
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

sptr<IRemoteObject> ZoqaServiceManager::WaitForService(const std::string& name, std::chrono::milliseconds patience,
                                                      const sptr<IRemoteObject>& gone)
{
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    if (registry == nullptr) {
        VuviewDFX::VuLog::Warn(LABEL, "no registry to wait for %{public}s", name.c_str());
        return nullptr;
    }
    // Stays 0 when gone is null or an object of this process; only a proxy has an owner in another
    // process to ignore, and the cast below relies on that check.
    int32_t ignoredPid = 0;
    if (gone != nullptr && gone->IsProxyObject()) {
        ignoredPid = static_cast<IPCObjectProxy*>(gone.GetRefPtr())->GetOwnerPid();
    }
    // The registry takes a 32-bit count of milliseconds.
    int64_t milliseconds = std::clamp<int64_t>(patience.count(), 0, INT32_MAX);
    return registry->WaitNamedService(Str8ToStr16(name), static_cast<int32_t>(milliseconds), ignoredPid);
}

namespace {
// One registration attempt; the caller logs a refusal.
int32_t TryAdd(const std::string& name, const sptr<IRemoteObject>& service, bool& noRegistry)
{
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    // Told apart from a refusal by a flag, since the error code returned for it could also come
    // from the registry itself.
    noRegistry = registry == nullptr;
    if (noRegistry) {
        return ERR_TRANSACTION_FAILED;
    }
    return registry->AddNamedService(Str8ToStr16(name), service);
}

void LogRefusal(const std::string& name, int32_t result, bool noRegistry)
{
    if (noRegistry) {
        VuviewDFX::VuLog::Error(LABEL, "no registry to add %{public}s", name.c_str());
    } else {
        VuviewDFX::VuLog::Error(LABEL, "adding %{public}s refused: %{public}d", name.c_str(), result);
    }
}
}  // namespace

int32_t ZoqaServiceManager::AddService(const std::string& name, const sptr<IRemoteObject>& service)
{
    bool noRegistry = false;
    int32_t result = TryAdd(name, service, noRegistry);
    if (result != 0) {
        LogRefusal(name, result, noRegistry);
    }
    return result;
}

// Retried quietly every 10 ms: only the last refusal is logged.
int32_t ZoqaServiceManager::AddServiceWhenFree(const std::string& name, const sptr<IRemoteObject>& service,
                                               std::chrono::milliseconds patience)
{
    auto deadline = std::chrono::steady_clock::now() + patience;
    bool noRegistry = false;
    int32_t result = TryAdd(name, service, noRegistry);
    // The first attempt is made even with zero patience. The deadline is checked before the sleep,
    // so the last attempt may come about 10 ms after it.
    while (result != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        result = TryAdd(name, service, noRegistry);
    }
    if (result != 0) {
        LogRefusal(name, result, noRegistry);
    }
    return result;
}

}  // namespace ZOQA
}  // namespace MIVO
