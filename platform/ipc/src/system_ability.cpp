/*
 * Keeps a process-wide list of service objects waiting to be collected and gives each one its
 * publish, start and stop steps. Services enter through MakeAndRegisterAbility and leave through
 * TakeRegistered or their own destructor, with g_mutex guarding the list throughout. The list
 * holds plain pointers and owns nothing.
 */
#include "system_ability.h"

#include <mutex>

#include "ipc_log.h"
#include "iservice_registry.h"

namespace MIVO {

namespace {
std::mutex g_mutex;
std::vector<SystemAbility*>& Registered()
{
    // Created on first use and not freed, so services that are themselves static objects can
    // register during start-up and unregister at exit.
    static auto* list = new std::vector<SystemAbility*>();
    return *list;
}
}  // namespace

bool SystemAbility::MakeAndRegisterAbility(SystemAbility* systemAbility)
{
    if (systemAbility == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    for (SystemAbility* known : Registered()) {
        if (known->GetSystemAbilityId() == systemAbility->GetSystemAbilityId()) {
            IPC_LOGE("service %{public}d registered twice", systemAbility->GetSystemAbilityId());
            return false;
        }
    }
    Registered().push_back(systemAbility);
    return true;
}

std::vector<SystemAbility*> SystemAbility::TakeRegistered()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<SystemAbility*> taken;
    // The swap empties the list, so a second call returns nothing new. From here on a destroyed
    // service no longer removes itself from the taken copy; whoever holds that copy must keep
    // track.
    taken.swap(Registered());
    return taken;
}

SystemAbility::SystemAbility(int32_t systemAbilityId, bool runOnCreate)
    : systemAbilityId_(systemAbilityId), runOnCreate_(runOnCreate)
{
}

SystemAbility::~SystemAbility()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& list = Registered();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == this) {
            list.erase(it);
            break;
        }
    }
}

bool SystemAbility::Publish(sptr<IRemoteObject> systemAbility)
{
    if (systemAbility == nullptr) {
        return false;
    }
    sptr<ISystemAbilityManager> manager = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    if (manager == nullptr) {
        IPC_LOGE("no registry to publish service %{public}d", systemAbilityId_);
        return false;
    }
    int32_t result = manager->AddSystemAbility(systemAbilityId_, systemAbility);
    if (result != 0) {
        IPC_LOGE("registry refused service %{public}d: %{public}d", systemAbilityId_, result);
        return false;
    }
    // Kept only once the registry has accepted the object.
    published_ = systemAbility;
    return true;
}

void SystemAbility::Start()
{
    if (!started_) {
        // Set before the hook runs, so a nested Start from within OnStart does nothing.
        started_ = true;
        OnStart();
    }
}

void SystemAbility::Stop()
{
    if (started_) {
        started_ = false;
        OnStop();
    }
}

}  // namespace MIVO
