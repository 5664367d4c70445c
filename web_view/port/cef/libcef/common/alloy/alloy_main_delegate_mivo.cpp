/*
 * Chooses the engine's user data directory, points the path keys at it and hands the platform's
 * start-up steps to the kit.
 */
#include "port/cef/libcef/common/alloy/alloy_main_delegate_mivo.h"

#include <cstdlib>

#include "base/path_service.h"
#include "kit/kit.h"
#include "port/base/base_paths_mivo.h"
#include "port/base/i18n/icu_util_mivo.h"
#include "port/gin/v8_initializer_mivo.h"
#include "port/ui/base/resource/data_pack_mivo.h"

namespace alloy {

base::FilePath ResolveUserDataDir(const std::string& root_cache_path, const std::string& cache_path,
                                  int runtime_mode, CefRefPtr<CefCommandLine> command_line)
{
    // The root path counts in mode 2 alone: with root "/r" and cache "/c", mode 2 gives "/r" and
    // mode 1 gives "/c".
    if (runtime_mode == 2 && !root_cache_path.empty()) return base::FilePath(root_cache_path);
    if (!cache_path.empty()) return base::FilePath(cache_path);
    if (command_line) {
        std::string dir = command_line->GetSwitchValue("user-data-dir").ToString();
        if (!dir.empty()) return base::FilePath(dir);
    }
    base::FilePath local;
    // Reads the key that OverrideUserDataPaths replaces, so resolve first and override afterwards.
    // Resolving again later by this branch would append "cef/cef_user_data" to a directory that
    // already ends with it.
    if (base::PathService::Get(base::DIR_LOCAL_DATA_MIVO, &local) && !local.empty()) {
        return local.Append("cef").Append("cef_user_data");
    }
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return base::FilePath(tmp && *tmp ? tmp : "/tmp");
}

void OverrideUserDataPaths(const base::FilePath& user_data_dir)
{
    base::PathService::Override(base::DIR_CACHE_MIVO, user_data_dir.Append("cache/web"));
    base::PathService::Override(base::DIR_LOCAL_DATA_MIVO, user_data_dir);
}

void InstallMainDelegateStartupMivo()
{
    cef_kit::MainDelegateStartup startup;
    startup.initialize_icu = [] { return base::i18n::InitializeICU(); };
    startup.load_v8_snapshot = [] { gin::LoadV8Snapshot(); };
    startup.initialize_resource_bundle = &ui::InitializeResourceBundleMivo;
    // None of the steps is run in this function; it only fills the structure and passes it on.
    cef_kit::SetMainDelegateStartup(std::move(startup));
}

}  // namespace alloy
