// The framework's side of plug-in loading: a registry that keeps what a
// plug-in library registers, and the loader that opens such a library and
// calls its register entry.
#ifndef MIVO_PLATFORM_CODEC_FRAMEWORK_PLUGIN_REGISTRY_H
#define MIVO_PLATFORM_CODEC_FRAMEWORK_PLUGIN_REGISTRY_H

#include <memory>
#include <string>
#include <vector>

#include "plugin/plugin_definition.h"

namespace MIVO {
namespace MediaAVCodec {
namespace Plugin {

class PluginRegistry : public Register {
public:
    // Keeps a copy of a demuxer definition; other kinds are refused with
    // ERROR_INVALID_PARAMETER, as are definitions without a name or creator.
    Status AddPluginDef(const PluginDefBase& definition) override;
    Status AddPackageDef(const PackageDef& definition) override;

    const std::vector<PackageDef>& Packages() const { return packages_; }
    const std::vector<DemuxerPluginDef>& Demuxers() const { return demuxers_; }
    // The definition named name, or null.
    const DemuxerPluginDef* FindDemuxer(const std::string& name) const;

private:
    std::vector<PackageDef> packages_;
    std::vector<DemuxerPluginDef> demuxers_;
};

// One loaded plug-in library: dlopen of path, then "register_" + package
// name with the registry. Destroying this object calls "unregister_" +
// package name; the library stays loaded for the rest of the process, since
// its instances and the registry's copies of its definitions are its code.
class PluginLibrary {
public:
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Null with the reason in *error when the library cannot be opened, lacks
    // the entry, or the entry's status is not OK.
    static std::unique_ptr<PluginLibrary> Load(const std::string& path, const std::string& package,
                                               const std::shared_ptr<PluginRegistry>& registry,
                                               std::string* error);

private:
    PluginLibrary(void* handle, std::string package) : handle_(handle), package_(std::move(package)) {}
    void* handle_ = nullptr;
    std::string package_;
};

}  // namespace Plugin
}  // namespace MediaAVCodec
}  // namespace MIVO

#endif  // MIVO_PLATFORM_CODEC_FRAMEWORK_PLUGIN_REGISTRY_H
