#include "base/feature_list.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "base/logging.h"

namespace base {
namespace {

struct Overrides {
    std::mutex mutex;
    std::set<std::string> enabled, disabled;
    std::map<std::string, std::map<std::string, std::string>> params;
};

Overrides& GetOverrides()
{
    static Overrides* o = new Overrides();
    return *o;
}

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t end = s.find(sep, start);
        out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

bool ValidName(const std::string& name)
{
    if (name.empty()) return false;
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
    }
    return true;
}

}  // namespace

bool FeatureList::InitFromCommandLine(const std::string& enable_features, const std::string& disable_features)
{
    std::set<std::string> enabled, disabled;
    std::map<std::string, std::map<std::string, std::string>> params;
    bool all_good = true;
    if (!enable_features.empty()) {
        for (const std::string& item : Split(enable_features, ',')) {
            size_t colon = item.find(':');
            std::string name = item.substr(0, colon);
            std::map<std::string, std::string> p;
            bool ok = ValidName(name);
            if (ok && colon != std::string::npos) {
                std::vector<std::string> kv = Split(item.substr(colon + 1), '/');
                ok = kv.size() % 2 == 0;
                for (size_t i = 0; ok && i < kv.size(); i += 2) ok = !kv[i].empty() && p.emplace(kv[i], kv[i + 1]).second;
            }
            if (!ok) {
                LOG(WARNING) << "feature item ignored: \"" << item << "\"";
                all_good = false;
                continue;
            }
            enabled.insert(name);
            if (!p.empty()) params[name] = p;
        }
    }
    if (!disable_features.empty()) {
        for (const std::string& name : Split(disable_features, ',')) {
            if (!ValidName(name)) {
                LOG(WARNING) << "feature item ignored: \"" << name << "\"";
                all_good = false;
                continue;
            }
            disabled.insert(name);
            enabled.erase(name);
            params.erase(name);
        }
    }
    Overrides& o = GetOverrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.enabled.swap(enabled);
    o.disabled.swap(disabled);
    o.params.swap(params);
    return all_good;
}

bool FeatureList::IsEnabled(const Feature& feature)
{
    Overrides& o = GetOverrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (o.disabled.count(feature.name)) return false;
    if (o.enabled.count(feature.name)) return true;
    return feature.default_state == FEATURE_ENABLED_BY_DEFAULT;
}

std::string GetFieldTrialParamValueByFeature(const Feature& feature, const std::string& key)
{
    if (!FeatureList::IsEnabled(feature)) return "";
    Overrides& o = GetOverrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    auto f = o.params.find(feature.name);
    if (f == o.params.end()) return "";
    auto v = f->second.find(key);
    return v == f->second.end() ? "" : v->second;
}

int GetFieldTrialParamByFeatureAsInt(const Feature& feature, const std::string& key, int default_value)
{
    std::string text = GetFieldTrialParamValueByFeature(feature, key);
    if (text.empty()) return default_value;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX || std::isspace(static_cast<unsigned char>(text[0]))) {
        LOG(WARNING) << "feature parameter " << key << " is not an int: \"" << text << "\"";
        return default_value;
    }
    return static_cast<int>(v);
}

bool GetFieldTrialParamByFeatureAsBool(const Feature& feature, const std::string& key, bool default_value)
{
    std::string text = GetFieldTrialParamValueByFeature(feature, key);
    if (text == "true") return true;
    if (text == "false") return false;
    return default_value;
}

}  // namespace base
