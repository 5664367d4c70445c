// Test helper: loads a plug-in library the way the profiler service does
// and hands out its descriptor.
#ifndef MIVO_PROFILER_TEST_PLUGIN_LOADER_H
#define MIVO_PROFILER_TEST_PLUGIN_LOADER_H

#include <dlfcn.h>

#include <string>

#include "plugin_module_api.h"

class PluginLoader {
public:
    explicit PluginLoader(const std::string& path)
    {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ != nullptr) {
            module_ = static_cast<PluginModuleStruct*>(dlsym(handle_, "g_pluginModule"));
        }
    }
    ~PluginLoader()
    {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    PluginModuleStruct* Module() const { return module_; }
    PluginModuleCallbacks* Callbacks() const { return module_ != nullptr ? module_->callbacks : nullptr; }

private:
    void* handle_ = nullptr;
    PluginModuleStruct* module_ = nullptr;
};

#endif  // MIVO_PROFILER_TEST_PLUGIN_LOADER_H
