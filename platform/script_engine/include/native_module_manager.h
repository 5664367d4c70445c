#ifndef MIVO_NATIVE_MODULE_MANAGER_H
#define MIVO_NATIVE_MODULE_MANAGER_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Stand-in for the script engine's registry of native modules: modules
// that register by record instead of through Node-API.
namespace MIVO {

using NativeModuleGetCode = void (*)(const char** buf, int32_t* length);
using NativeModuleRegisterFunc = void* (*)(void* env, void* exports);

// What the engine attaches to a module it loaded from a file itself.
struct NativeModuleOrigin {
    std::string path;
};

// A module's registration record. A module fills the name and the file
// name; the engine owns the rest.
struct NativeModule {
    const char* name = nullptr;
    const char* fileName = nullptr;
    NativeModuleRegisterFunc registerCallback = nullptr;
    NativeModuleGetCode getJSCode = nullptr;
    NativeModuleGetCode getQEXOCode = nullptr;
    int32_t version = 0;
    uint32_t flags = 0;
    NativeModule* next = nullptr;
    std::unique_ptr<NativeModuleOrigin> origin;  // empty for a registered record
};

// A registration as the manager keeps it: copies, so the record may be
// gone once Register returns.
struct RegisteredNativeModule {
    std::string name;
    std::string fileName;
};

class NativeModuleManager {
public:
    static NativeModuleManager* GetInstance();

    NativeModuleManager(const NativeModuleManager&) = delete;
    NativeModuleManager& operator=(const NativeModuleManager&) = delete;

    // Keeps copies of the record's name and file name; a null record or
    // name is ignored. The record itself is not kept.
    void Register(NativeModule* module);

    // The registrations so far, in order (for tests and tools).
    std::vector<RegisteredNativeModule> Modules() const;

private:
    NativeModuleManager() = default;

    mutable std::mutex mutex_;
    std::vector<RegisteredNativeModule> modules_;
};

}  // namespace MIVO

#endif  // MIVO_NATIVE_MODULE_MANAGER_H
