/*
 * Holds the process-wide list of registered modules; Register appends copied names, and Modules
 * returns a copy of the list, both under one mutex.
 */
#include "native_module_manager.h"

namespace MIVO {

NativeModuleManager* NativeModuleManager::GetInstance()
{
    static NativeModuleManager instance;
    return &instance;
}

void NativeModuleManager::Register(NativeModule* module)
{
    if (module == nullptr || module->name == nullptr) {
        return;
    }
    RegisteredNativeModule copy;
    copy.name = module->name;
    // A std::string cannot be made from a null pointer.
    copy.fileName = module->fileName != nullptr ? module->fileName : "";
    std::lock_guard<std::mutex> lock(mutex_);
    modules_.push_back(std::move(copy));
}

std::vector<RegisteredNativeModule> NativeModuleManager::Modules() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return modules_;
}

}  // namespace MIVO
