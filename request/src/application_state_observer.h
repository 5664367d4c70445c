/*
 * Declares a process-wide singleton that holds one callback for application state changes, and a
 * nested observer that feeds it. The application manager calls the observer, which reaches the
 * callback and its mutex through a reference to the singleton. Registering again replaces the
 * callback for observers registered before as well.
 */
#ifndef MIVO_REQUEST_APPLICATION_STATE_OBSERVER_H
#define MIVO_REQUEST_APPLICATION_STATE_OBSERVER_H

#include <functional>
#include <mutex>

#include "application_state_observer_stub.h"

namespace MIVO {
namespace Request {

class ApplicationStateObserver {
public:
    using RegCallBack = std::function<void(int32_t uid, int32_t state)>;

    static ApplicationStateObserver& GetInstance();
    bool RegisterAppStateChanged(RegCallBack&& callback);

    class AppProcessState : public Ravelkit::ApplicationStateObserverStub {
    public:
        explicit AppProcessState(ApplicationStateObserver& appStateObserver) : appStateObserver_(appStateObserver) {}
        ~AppProcessState() override = default;
        void OnForegroundApplicationChanged(const Ravelkit::AppStateData& appStateData) override;
        void OnAbilityStateChanged(const Ravelkit::AbilityStateData& abilityStateData) override;
        void OnExtensionStateChanged(const Ravelkit::AbilityStateData& abilityStateData) override;
        void OnProcessCreated(const Ravelkit::ProcessData& processData) override;
        void OnProcessDied(const Ravelkit::ProcessData& processData) override;
        void RunCallback(int32_t uid, int32_t state);

    private:
        // Refers to the static object of GetInstance, so it does not dangle when the manager keeps
        // the observer after the registration has returned.
        ApplicationStateObserver& appStateObserver_;
    };

private:
    ApplicationStateObserver() = default;
    // Written by registrations, copied by notifications on IPC threads.
    std::mutex callbackMutex_;
    RegCallBack callback_;
};

}  // namespace Request
}  // namespace MIVO

#endif
