#include "components/keyed_service/profile_key.h"

ProfileKey::ProfileKey(std::string path, ProfileKey* original_key) : path_(std::move(path)), original_key_(original_key)
{
}

SimpleKeyMap* SimpleKeyMap::GetInstance()
{
    static SimpleKeyMap* map = new SimpleKeyMap;
    return map;
}

void SimpleKeyMap::Associate(CefRequestContext* context, ProfileKey* key)
{
    if (!context || !key) return;
    std::lock_guard<std::mutex> hold(lock_);
    keys_[context] = key;
}

void SimpleKeyMap::Dissociate(CefRequestContext* context)
{
    std::lock_guard<std::mutex> hold(lock_);
    keys_.erase(context);
}

ProfileKey* SimpleKeyMap::GetForBrowserContext(CefRequestContext* context)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto found = keys_.find(context);
    return found == keys_.end() ? nullptr : found->second;
}
