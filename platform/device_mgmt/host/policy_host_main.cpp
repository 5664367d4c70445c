// policy_host --list [--order] LIB... | --serve LIB...
//   Loads policy libraries; lists their records, or serves them as the
//   device-management service until SIGTERM. The store directory of --serve
//   is MIVO_POLICY_STORE_DIR.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ipc_skeleton.h"
#include "iplugin_manager.h"
#include "iservice_registry.h"
#include "policy_host_protocol.h"
#include "policy_service.h"
#include "policy_store.h"
#include "stop_signals.h"
#include "vulog/log.h"

namespace {

using namespace MIVO::ZAZ;

constexpr MIVO::VuviewDFX::VuLogLabel HOST_LABEL = {3, 0xD001E00, "ZazPolicyHost"};
constexpr int SERVING_THREADS = 16;

int Usage()
{
    fprintf(stderr, "usage: policy_host --list [--order] LIB... | --serve LIB...\n");
    return 2;
}

// "/opt/lib/liba.so" gives "liba.so", and a path without a slash comes back whole.
std::string BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Loads the libraries in order; code -> library of each record they
// registered. False when one cannot be loaded.
bool LoadLibraries(const std::vector<std::string>& libraries, std::map<uint32_t, std::string>& owners)
{
    IPluginManager* manager = IPluginManager::GetInstance();
    for (const std::string& library : libraries) {
        // Loading a library is what registers its records, so those from this index on belong to
        // it: with 3 records before and 5 after, indexes 3 and 4 are its own. A library that is
        // already loaded adds none.
        size_t before = manager->GetPluginsInRegistrationOrder().size();
        // The handle is not kept and the library is never closed, since the registered plugin
        // objects need its code for the rest of the run. RTLD_NOW makes an unresolved function
        // fail here instead of at a later call.
        if (dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
            fprintf(stderr, "policy_host: cannot load %s: %s\n", library.c_str(), dlerror());
            MIVO::VuviewDFX::VuLog::Error(HOST_LABEL, "cannot load %{public}s", library.c_str());
            return false;
        }
        std::vector<std::shared_ptr<IPlugin>> plugins = manager->GetPluginsInRegistrationOrder();
        for (size_t i = before; i < plugins.size(); ++i) {
            // If the same code turns up again, the later library's name replaces the earlier one.
            owners[plugins[i]->GetCode()] = BaseName(library);
        }
    }
    return true;
}

int List(bool registrationOrder, const std::map<uint32_t, std::string>& owners)
{
    IPluginManager* manager = IPluginManager::GetInstance();
    auto plugins = registrationOrder ? manager->GetPluginsInRegistrationOrder() : manager->GetPluginsInCodeOrder();
    for (const auto& plugin : plugins) {
        // at throws for a code without an owner, so each listed record must have come in through
        // LoadLibraries.
        PolicyRow row = MakePolicyRow(*plugin, owners.at(plugin->GetCode()));
        printf("%s\n", FormatPolicyRow(row).c_str());
    }
    return 0;
}

// Returns only on failure, with 2 for a missing setting and 1 for a store or registry error; a
// normal stop leaves through _exit.
int Serve(const std::map<uint32_t, std::string>& owners)
{
    const char* directory = getenv("MIVO_POLICY_STORE_DIR");
    if (directory == nullptr || directory[0] == '\0') {
        fprintf(stderr, "policy_host: MIVO_POLICY_STORE_DIR names no store directory\n");
        return 2;
    }
    MIVO::ipc::StopSignals stop;

    // Static storage keeps the store alive past an early return from this function.
    static PolicyStore store(directory);
    // Gives the store a policy name for a code, or an empty string when no loaded library
    // registered it. The libraries must therefore be loaded before the store.
    if (!store.Load([](uint32_t code) {
            auto plugin = IPluginManager::GetInstance()->GetPluginByCode(code);
            return plugin == nullptr ? std::string() : plugin->GetPolicyName();
        })) {
        fprintf(stderr, "policy_host: cannot use store directory %s\n", directory);
        return 1;
    }
    // Set before the service is published, so the limit is in place when the first request can
    // arrive.
    MIVO::IPCSkeleton::SetMaxWorkThreadNum(SERVING_THREADS);
    MIVO::sptr<PolicyService> service(new PolicyService(store, owners));
    auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    // A missing registry becomes -1 and shares the error exit with a refused registration.
    int32_t added = registry == nullptr ? -1 : registry->AddSystemAbility(POLICY_HOST_SERVICE_ID, service);
    if (added != 0) {
        fprintf(stderr, "policy_host: cannot publish service %d: %d\n", POLICY_HOST_SERVICE_ID, added);
        return 1;
    }
    MIVO::VuviewDFX::VuLog::Info(HOST_LABEL, "serving %{public}zu policies as %{public}d", owners.size(),
                                 POLICY_HOST_SERVICE_ID);
    stop.Wait();
    // _exit does not flush stdio buffers, so pending output is written out first.
    fflush(nullptr);
    // Serving threads may still run: leave without static destructors.
    _exit(0);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        return Usage();
    }
    std::string mode = argv[1];
    int first = 2;
    bool registrationOrder = false;
    // --order counts only directly after --list. With no library behind it, first equals argc and
    // the usage text is shown.
    if (mode == "--list" && std::strcmp(argv[2], "--order") == 0) {
        registrationOrder = true;
        first = 3;
    }
    if ((mode != "--list" && mode != "--serve") || first >= argc) {
        return Usage();
    }
    std::vector<std::string> libraries(argv + first, argv + argc);
    std::map<uint32_t, std::string> owners;
    // One library that fails to load ends the run before anything is listed or served.
    if (!LoadLibraries(libraries, owners)) {
        return 1;
    }
    if (mode == "--list") {
        return List(registrationOrder, owners);
    }
    return Serve(owners);
}
