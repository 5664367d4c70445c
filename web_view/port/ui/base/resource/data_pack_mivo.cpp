/*
 * Finds a resource pack inside the application package when its path is not on disk, and runs the
 * resource bundle's start-up that depends on this. Start-up first installs LoadDataPackFromPackage
 * as the missing-file route, then adds the locale pack and the three scale packs. A pack that
 * takes the route has its path and scale factor turned into a fixed package path, which is mapped
 * and handed to the pack. Nothing is kept here between calls, but the installed route is static to
 * DataPack.
 */
#include "port/ui/base/resource/data_pack_mivo.h"

#include "base/logging.h"
#include "base/path_service.h"
#include "port/base/base_paths_mivo.h"
#include "port/base/files/package_mapper_mivo.h"

namespace ui {
namespace {

constexpr char kZhCnPak[] = "zh-CN.pak";
constexpr char kEnUsPak[] = "en-US.pak";
constexpr char kZhCnPackagePath[] = "resources/rawfile/locales/zh-CN.pak";
constexpr char kEnUsPackagePath[] = "resources/rawfile/locales/en-US.pak";

// A locale pack is "<dir>/locales/<locale>.pak".
bool IsLocalePack(const std::string& path)
{
    // Only the last directory counts: "/a/locales/fr.pak" and "locales/fr.pak" match, while a bare
    // "fr.pak" does not.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    std::string dir = path.substr(0, slash);
    size_t parent = dir.rfind('/');
    return dir.substr(parent == std::string::npos ? 0 : parent + 1) == "locales";
}

}  // namespace

const std::unordered_map<int, std::string> kPakFileNameVexaMap = {
    {0, "resources/rawfile/resources.pak"},
    {1, "resources/rawfile/chrome_100_percent.pak"},
    {2, "resources/rawfile/chrome_200_percent.pak"},
};

std::string PackagePathForPack(const std::string& path, int scale_factor)
{
    // The two packaged locales are matched by file name before the scale factor is looked at,
    // because start-up adds locale packs with scale factor 1, which is also the key of the
    // 100-percent pack.
    if (path.find(kZhCnPak) != std::string::npos) return kZhCnPackagePath;
    if (path.find(kEnUsPak) != std::string::npos) return kEnUsPackagePath;
    auto entry = kPakFileNameVexaMap.find(scale_factor);
    // Another locale's pack is not one of the scale packs: reading the
    // 100-percent pack in its place would hand out the wrong strings.
    if (entry == kPakFileNameVexaMap.end() || IsLocalePack(path)) {
        LOG(ERROR) << "kPakFileNameVexaMap not find path: " << path;
        LOG(ERROR) << "LoadFromPath failed file not exist";
        return "";
    }
    return entry->second;
}

bool LoadDataPackFromPackage(DataPack* pack, const std::string& path)
{
    std::string package_path = PackagePathForPack(path, pack->scale_factor());
    if (package_path.empty()) {
        DataPack::RecordLoadError(DataPack::LoadError::kOpenFailed);
        return false;
    }
    auto file = std::make_unique<base::MemoryMappedFile>();
    if (!base::MapFromPackage(package_path, "DataPack::LoadFromPath " + package_path + ", data file length: ", file.get())) {
        LOG(ERROR) << "DataPack::LoadFromPath couldn't data file: " << package_path;
        DataPack::RecordLoadError(DataPack::LoadError::kOpenFailed);
        return false;
    }
    return pack->LoadFromMappedFile(std::move(file), package_path);
}

void InstallDataPackPackageRoute() { DataPack::SetMissingFileRoute(&LoadDataPackFromPackage); }

std::string InitializeResourceBundleMivo(CefRefPtr<CefCommandLine> command_line, ResourceBundle* bundle)
{
    // The route has to be in place before the first AddDataPackFromPath below, or packs that exist
    // only in the package would not be found.
    InstallDataPackPackageRoute();
    bool disabled = command_line && command_line->HasSwitch("disable-pack-loading");
    std::string resources_dir = command_line ? command_line->GetSwitchValue("resources-dir-path").ToString() : "";
    base::FilePath assets;
    bool has_assets = base::PathService::Get(base::DIR_ASSETS, &assets);
    if (resources_dir.empty() && has_assets) resources_dir = assets.value();
    // With no directory known the path is empty, yet the route can still tell the three packs
    // apart, since PackagePathForPack picks them by scale factor.
    auto pack_path = [&](const char* name) { return resources_dir.empty() ? std::string() : resources_dir + "/" + name; };

    std::string bundle_dir = command_line ? command_line->GetSwitchValue("bundle-installation-dir").ToString() : "";
    if (!bundle_dir.empty()) {
        base::PathService::Override(base::DIR_APP_BUNDLE_MIVO, base::FilePath(bundle_dir));
    } else {
        LOG(ERROR) << "Bundle installation dir is empty";
    }

    std::string loaded_locale;
    if (!disabled) {
        std::string locale = command_line ? command_line->GetSwitchValue("lang").ToString() : "";
        if (locale.empty()) locale = "en-US";
        std::string locales_dir = command_line ? command_line->GetSwitchValue("locales-dir-path").ToString() : "";
        // The locales lie under the assets directory, whatever the resources directory.
        if (locales_dir.empty()) locales_dir = has_assets ? assets.value() + "/locales" : "locales";
        // With "lang" set to "fr" and assets in "/a" the path is "/a/locales/fr.pak"; if that is
        // not on disk, PackagePathForPack refuses it and the returned locale stays empty. The
        // packs below are added all the same.
        if (bundle->AddDataPackFromPath(locales_dir + "/" + locale + ".pak", 1)) {
            loaded_locale = locale;
        } else {
            LOG(ERROR) << "Could not load locale pak for " << locale;
        }
        bundle->AddDataPackFromPath(pack_path("resources.pak"), 0);
        bundle->AddDataPackFromPath(pack_path("chrome_100_percent.pak"), 1);
        bundle->AddDataPackFromPath(pack_path("chrome_200_percent.pak"), 2);
    }
    return loaded_locale;
}

}  // namespace ui
