#include "base/path_service.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

#include "base/logging.h"

namespace base {
namespace {

struct ProviderEntry {
    PathService::Provider provider;
    int start, end;
};

struct State {
    std::mutex mutex;
    std::map<int, FilePath> overrides;
    std::map<int, FilePath> cache;
    std::vector<ProviderEntry> providers;
};

State& GetState()
{
    static State* state = new State();
    return *state;
}

bool ExecutablePath(FilePath* out)
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) {
        LOG(ERROR) << "Unable to resolve /proc/self/exe.";
        return false;
    }
    *out = FilePath(std::string(buf, n));
    return true;
}

bool KitProvider(int key, FilePath* out)
{
    FilePath exe;
    switch (key) {
        case FILE_EXE:
            return ExecutablePath(out);
        case DIR_EXE:
        case DIR_ASSETS:
        case DIR_MODULE:
            if (!ExecutablePath(&exe)) return false;
            *out = exe.DirName();
            return true;
        case DIR_CURRENT: {
            char buf[PATH_MAX];
            if (!::getcwd(buf, sizeof(buf))) return false;
            *out = FilePath(buf);
            return true;
        }
        case DIR_TEMP: {
            const char* tmp = ::getenv("TMPDIR");
            *out = FilePath(tmp && tmp[0] == '/' ? tmp : "/tmp");
            return true;
        }
        case DIR_HOME: {
            const char* home = ::getenv("HOME");
            if (!home || home[0] != '/') return false;
            *out = FilePath(home);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

bool PathService::Get(int key, FilePath* out)
{
    State& s = GetState();
    std::vector<ProviderEntry> providers;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto o = s.overrides.find(key);
        if (o != s.overrides.end()) {
            *out = o->second;
            return true;
        }
        auto c = s.cache.find(key);
        if (c != s.cache.end()) {
            *out = c->second;
            return true;
        }
        providers = s.providers;
    }
    // Providers run without the lock: they may ask for other keys.
    FilePath path;
    bool found = false;
    for (auto it = providers.rbegin(); it != providers.rend() && !found; ++it) {
        if (key >= it->start && key < it->end) found = it->provider(key, &path);
    }
    if (!found) found = KitProvider(key, &path);
    if (!found || path.empty()) return false;
    if (key != DIR_CURRENT) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.cache[key] = path;
    }
    *out = path;
    return true;
}

bool PathService::Override(int key, const FilePath& path)
{
    if (!path.IsAbsolute() || path.ReferencesParent()) {
        LOG(ERROR) << "path override for key " << key << " refused: \"" << path.value() << "\" is not absolute";
        return false;
    }
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.overrides[key] = path;
    s.cache.clear();  // answers may have been built from the old value
    return true;
}

void PathService::RemoveOverrideForTests(int key)
{
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.overrides.erase(key);
    s.cache.clear();
}

void PathService::RegisterProvider(Provider provider, int key_start, int key_end)
{
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.providers.push_back({std::move(provider), key_start, key_end});
    s.cache.clear();
}

}  // namespace base
