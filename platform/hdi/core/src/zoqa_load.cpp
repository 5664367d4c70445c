/*
 * Loads a hardware interface implementation from a shared library and gives it back later.
 * LoadZoqaImpl finds the descriptor and service name in a text registry, opens the library listed
 * there, calls its factory and records the object in g_loaded with the library handle and release
 * function. UnloadZoqaImpl finds that record by the object's address, so it refuses a pointer that
 * is not currently recorded. g_mutex guards the map alone; the factory and release functions run
 * outside it.
 */
#include "zoqa/zoqa_load.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "vulog/log.h"

namespace {

constexpr MIVO::VuviewDFX::VuLogLabel LABEL = {3, 0xD002500, "ZoqaLoad"};

struct Entry {
    std::string library;
    std::string factory;
    std::string release;
};

// The registry's line for the pair; false when there is none.
bool FindEntry(const std::string& desc, const std::string& instance, Entry& entry)
{
    // Read on each call, so an edited registry file counts from the next load on.
    const char* path = getenv("MIVO_ZOQA_IMPL_REGISTRY");
    if (path == nullptr) {
        return false;
    }
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Without a '#', find gives npos and substr keeps the whole line. A line with fewer than
        // five words, a blank one included, fails the extraction below and is skipped; the first
        // matching line wins.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string lineDesc;
        std::string lineInstance;
        Entry found;
        if ((words >> lineDesc >> lineInstance >> found.library >> found.factory >> found.release) &&
            lineDesc == desc && lineInstance == instance) {
            entry = found;
            return true;
        }
    }
    return false;
}

struct Loaded {
    void* handle;
    std::string desc;
    std::string instance;
    void (*release)(void*);
};

std::mutex g_mutex;
std::map<void*, Loaded> g_loaded;  // object -> its library

}  // namespace

extern "C" void* LoadZoqaImpl(const char* desc, const char* serviceName)
{
    if (desc == nullptr || serviceName == nullptr) {
        return nullptr;
    }
    Entry entry;
    if (!FindEntry(desc, serviceName, entry)) {
        MIVO::VuviewDFX::VuLog::Error(LABEL, "no implementation of %{public}s/%{public}s", desc, serviceName);
        return nullptr;
    }
    // Only a library named by its full path: a bare name would be searched for.
    if (entry.library.empty() || entry.library[0] != '/') {
        MIVO::VuviewDFX::VuLog::Error(LABEL, "implementation path %{public}s is not absolute", entry.library.c_str());
        return nullptr;
    }
    void* handle = dlopen(entry.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        MIVO::VuviewDFX::VuLog::Error(LABEL, "dlopen %{public}s failed: %{public}s", entry.library.c_str(), dlerror());
        return nullptr;
    }
    auto factory = reinterpret_cast<void* (*)()>(dlsym(handle, entry.factory.c_str()));
    auto release = reinterpret_cast<void (*)(void*)>(dlsym(handle, entry.release.c_str()));
    // Both symbols must exist before the factory runs: an object without a release function could
    // not be given back.
    void* object = factory == nullptr || release == nullptr ? nullptr : factory();
    if (object == nullptr) {
        MIVO::VuviewDFX::VuLog::Error(LABEL, "%{public}s gave no object of %{public}s", entry.library.c_str(), desc);
        dlclose(handle);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_loaded[object] = {handle, desc, serviceName, release};
    return object;
}

extern "C" void UnloadZoqaImpl(const char* desc, const char* serviceName, void* impl)
{
    if (desc == nullptr || serviceName == nullptr || impl == nullptr) {
        return;
    }
    Loaded loaded;
    {
        // Lookup and erase share one lock, so of two threads unloading the same object one takes
        // the record and the other is refused.
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_loaded.find(impl);
        if (it == g_loaded.end() || it->second.desc != desc || it->second.instance != serviceName) {
            MIVO::VuviewDFX::VuLog::Error(LABEL, "%{public}s/%{public}s did not load this object", desc, serviceName);
            return;
        }
        loaded = it->second;
        g_loaded.erase(it);
    }
    // The release function is code inside the library, so it has to run before dlclose, which may
    // unmap it.
    loaded.release(impl);
    dlclose(loaded.handle);
}
