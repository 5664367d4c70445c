// Service framework of sa_host: a service library registers its object at
// load; the host starts run-on-create services and stops them on SIGTERM.
#ifndef MIVO_PLATFORM_IPC_SYSTEM_ABILITY_H
#define MIVO_PLATFORM_IPC_SYSTEM_ABILITY_H

#include <string>
#include <vector>

#include "iremote_object.h"

namespace MIVO {

class SystemAbility {
public:
    // Records the object with the host; false for null or a repeated id.
    static bool MakeAndRegisterAbility(SystemAbility* systemAbility);

    SystemAbility(int32_t systemAbilityId, bool runOnCreate);
    virtual ~SystemAbility();
    SystemAbility(const SystemAbility&) = delete;
    SystemAbility& operator=(const SystemAbility&) = delete;

    int32_t GetSystemAbilityId() const { return systemAbilityId_; }
    bool IsRunOnCreate() const { return runOnCreate_; }
    // Makes the object reachable under this service's id; false on failure.
    bool Publish(sptr<IRemoteObject> systemAbility);

    virtual std::string GetClassName() { return "SystemAbility"; }
    virtual void OnDump() {}
    virtual void OnStart() {}
    virtual void OnStop() {}

    // ---- For the host ----------------------------------------------------
    static std::vector<SystemAbility*> TakeRegistered();
    void Start();
    void Stop();

private:
    const int32_t systemAbilityId_;
    const bool runOnCreate_;
    bool started_ = false;
    sptr<IRemoteObject> published_;
};

}  // namespace MIVO

#endif
