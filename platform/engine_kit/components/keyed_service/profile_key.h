// The key of a profile: its path and, for an off-the-record profile, the
// key of the persistent profile it is made from. The key map finds the
// key of a browser context (the kit's request context).
#ifndef COMPONENTS_KEYED_SERVICE_PROFILE_KEY_H_
#define COMPONENTS_KEYED_SERVICE_PROFILE_KEY_H_

#include <map>
#include <mutex>
#include <string>

class CefRequestContext;

namespace prefs {
class PrefService;
}

class ProfileKey {
public:
    // original_key: the persistent profile's key for an off-the-record
    // profile (not owned; it outlives this one), null for a persistent one.
    explicit ProfileKey(std::string path, ProfileKey* original_key = nullptr);
    ProfileKey(const ProfileKey&) = delete;
    ProfileKey& operator=(const ProfileKey&) = delete;

    const std::string& GetPath() const { return path_; }
    bool IsOffTheRecord() const { return original_key_ != nullptr; }
    // The persistent profile's key: this one unless off the record.
    ProfileKey* GetOriginalKey() { return original_key_ ? original_key_ : this; }
    // The profile's preferences (not owned); null until handed over.
    prefs::PrefService* GetPrefs() const { return prefs_; }
    void SetPrefs(prefs::PrefService* prefs) { prefs_ = prefs; }

private:
    const std::string path_;
    ProfileKey* const original_key_;
    prefs::PrefService* prefs_ = nullptr;
};

class SimpleKeyMap {
public:
    static SimpleKeyMap* GetInstance();

    // context's key from now on (neither is owned); a second key for the
    // same context replaces the first.
    void Associate(CefRequestContext* context, ProfileKey* key);
    void Dissociate(CefRequestContext* context);
    // Null for a context without a key.
    ProfileKey* GetForBrowserContext(CefRequestContext* context);

private:
    std::mutex lock_;
    std::map<CefRequestContext*, ProfileKey*> keys_;
};

#endif
