// Resource packs out of the application package: a pack whose path is not
// on disk is mapped from the package under a fixed table of paths.
#ifndef MIVO_PEXA_PORT_DATA_PACK_MIVO_H
#define MIVO_PEXA_PORT_DATA_PACK_MIVO_H

#include <string>
#include <unordered_map>

#include "include/cef_command_line.h"
#include "ui/base/resource/data_pack.h"

namespace ui {

// Scale factor (0 none, 1 100 percent, 2 200 percent) to package path.
extern const std::unordered_map<int, std::string> kPakFileNameVexaMap;

// The package path a missing pack is read from, or "" (with the two ERROR
// lines) when there is none.
std::string PackagePathForPack(const std::string& path, int scale_factor);
// The route the kit's DataPack::LoadFromPath takes for a pack not on disk.
bool LoadDataPackFromPackage(DataPack* pack, const std::string& path);
// Installs that route (idempotent).
void InstallDataPackPackageRoute();

// The framework's resource-bundle start-up on this platform: key 503 from
// "bundle-installation-dir", the locale of "lang", then the three packs
// added without asking the file system. Returns the loaded locale ("" when
// its pack did not load).
std::string InitializeResourceBundleMivo(CefRefPtr<CefCommandLine> command_line, ResourceBundle* bundle);

}  // namespace ui

#endif  // MIVO_PEXA_PORT_DATA_PACK_MIVO_H
