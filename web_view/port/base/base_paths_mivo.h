// Where the engine's files are on this platform: path-service answers for
// an engine loaded into an application process, whose data lies in the
// installed bundle or in the application package.
#ifndef MIVO_PEXA_PORT_BASE_PATHS_MIVO_H
#define MIVO_PEXA_PORT_BASE_PATHS_MIVO_H

#include "base/files/file_path.h"
#include "include/cef_command_line.h"

namespace base {

enum PathKeyMivo {
    DIR_CACHE_MIVO = 401,      // "/data/storage/el2/base/cache/web"
    DIR_LOCAL_DATA_MIVO = 501, // "/data/local"
    DIR_APP_BUNDLE_MIVO = 503, // the bundle installation directory, set at resource-bundle start-up
};

// Answers keys 1, 4, 5, 10, 401 and 501; false for every other key, which
// the kit's own provider answers then.
bool PathProviderMivo(int key, FilePath* result);
// Key 5 for the process command line (null: not there yet).
bool GetAssetsDirectory(CefRefPtr<CefCommandLine> command_line, FilePath* result);
// Registers PathProviderMivo with the path service (once).
void RegisterPathProviderMivo();

}  // namespace base

#endif  // MIVO_PEXA_PORT_BASE_PATHS_MIVO_H
