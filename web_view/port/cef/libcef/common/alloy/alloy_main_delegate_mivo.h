// Where the engine keeps its user data, set once at start-up: the first of
// the root cache path (runtime mode 2), the cache path, the "user-data-dir"
// switch, the local data directory (key 501) + "cef/cef_user_data" and the
// temporary directory. Key 401 becomes that directory + "cache/web" and key
// 501 the directory itself.
#ifndef MIVO_PEXA_PORT_CEF_COMMON_ALLOY_MAIN_DELEGATE_MIVO_H
#define MIVO_PEXA_PORT_CEF_COMMON_ALLOY_MAIN_DELEGATE_MIVO_H

#include <string>

#include "base/files/file_path.h"
#include "include/cef_command_line.h"

namespace alloy {

base::FilePath ResolveUserDataDir(const std::string& root_cache_path, const std::string& cache_path,
                                  int runtime_mode, CefRefPtr<CefCommandLine> command_line);
// Overrides keys 401 and 501 from the user-data directory.
void OverrideUserDataPaths(const base::FilePath& user_data_dir);

// The platform's start-up steps of the framework's main delegate: ICU's data
// and zone, the script snapshot (a snapshot found nowhere stops the
// process), then the resource bundle with its packs, each from the assets
// directory or out of the application package.
void InstallMainDelegateStartupMivo();

}  // namespace alloy

#endif
