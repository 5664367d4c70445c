#include "plugin/plugin_registry.h"

#include <dlfcn.h>

namespace MIVO {
namespace MediaAVCodec {
namespace Plugin {

Status PluginRegistry::AddPluginDef(const PluginDefBase& definition)
{
    // The type field tells the record's kind; typeinfo of a plug-in's own
    // copy of the record need not be visible here.
    if (definition.pluginType != PluginType::DEMUXER || definition.name.empty()) {
        return Status::ERROR_INVALID_PARAMETER;
    }
    const auto& demuxer = static_cast<const DemuxerPluginDef&>(definition);
    if (!demuxer.creator) {
        return Status::ERROR_INVALID_PARAMETER;
    }
    demuxers_.push_back(demuxer);
    return Status::OK;
}

Status PluginRegistry::AddPackageDef(const PackageDef& definition)
{
    if (definition.name.empty()) {
        return Status::ERROR_INVALID_PARAMETER;
    }
    packages_.push_back(definition);
    return Status::OK;
}

const DemuxerPluginDef* PluginRegistry::FindDemuxer(const std::string& name) const
{
    for (const auto& definition : demuxers_) {
        if (definition.name == name) {
            return &definition;
        }
    }
    return nullptr;
}

using RegisterFunc = Status (*)(const std::shared_ptr<Register>&);

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, const std::string& package,
                                                   const std::shared_ptr<PluginRegistry>& registry,
                                                   std::string* error)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error != nullptr) {
            const char* reason = dlerror();
            *error = reason != nullptr ? reason : "dlopen failed";
        }
        return nullptr;
    }
    std::unique_ptr<PluginLibrary> library(new PluginLibrary(handle, package));
    auto entry = reinterpret_cast<RegisterFunc>(dlsym(handle, ("register_" + package).c_str()));
    if (entry == nullptr) {
        if (error != nullptr) {
            *error = "no entry register_" + package + " in " + path;
        }
        return nullptr;
    }
    Status status = entry(registry);
    if (status != Status::OK) {
        if (error != nullptr) {
            *error = "register_" + package + " failed with status " + std::to_string(static_cast<int>(status));
        }
        return nullptr;
    }
    return library;
}

PluginLibrary::~PluginLibrary()
{
    if (handle_ == nullptr) {
        return;
    }
    using UnregisterFunc = void (*)();
    auto entry = reinterpret_cast<UnregisterFunc>(dlsym(handle_, ("unregister_" + package_).c_str()));
    if (entry != nullptr) {
        entry();
    }
    // The library itself stays loaded for the rest of the process, as
    // plug-in libraries do under the framework: code of it may still be
    // referenced (an instance, a copied definition) after this object goes.
}

}  // namespace Plugin
}  // namespace MediaAVCodec
}  // namespace MIVO
