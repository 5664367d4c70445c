// Policy 1045 "manage_auto_start_apps": at most 10 abilities, each
// "<bundle>/<ability>", that the platform starts automatically. Entries
// are checked against the bundle manager, then registered with or
// cancelled at the auto-startup client; a request the client refuses in
// part is undone.
#ifndef MIVO_DEVICE_POLICY_MANAGE_AUTO_START_APPS_PLUGIN_H
#define MIVO_DEVICE_POLICY_MANAGE_AUTO_START_APPS_PLUGIN_H

#include <string>
#include <vector>

#include "iplugin_template.h"

namespace MIVO {
namespace ZAZ {

class ManageAutoStartAppsPlugin : public PluginSingleton<ManageAutoStartAppsPlugin, std::vector<std::string>> {
public:
    static constexpr uint32_t CODE = 1045;
    static constexpr size_t MAX_LIST_SIZE = 10;

    void InitPlugin(
        std::shared_ptr<IPluginTemplate<ManageAutoStartAppsPlugin, std::vector<std::string>>> ptr) override;
    // The client's records as "<bundle>/<ability>"; the stored text is not read.
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                        int32_t userId) override;
    ErrCode OnSetPolicy(std::vector<std::string>& data, std::vector<std::string>& currentData, int32_t userId);
    ErrCode OnRemovePolicy(std::vector<std::string>& data, std::vector<std::string>& currentData, int32_t userId);
    void OnAdminRemoveDone(const std::string& adminName, std::vector<std::string>& data, int32_t userId);

    // Splits at the first "/"; false, outputs untouched, without one.
    bool ParseAutoStartAppWant(std::string appWant, std::string& bundleName, std::string& abilityName);
    // True when the bundle manager knows every parsable entry as an ability
    // or a service extension (asked for user 100).
    bool CheckBundleAndAbilityExited(std::vector<std::string> data);
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
