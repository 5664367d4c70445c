// Preferences of a browser context or of the process: registered names
// with default values, kept in memory, except the selected names, which a
// segregated store keeps in a JSON file ({"predictors": {"visited_urls":
// [...]}} for "predictors.visited_urls"). UI thread.
#ifndef COMPONENTS_PREFS_PREF_SERVICE_H_
#define COMPONENTS_PREFS_PREF_SERVICE_H_

#include <map>
#include <set>
#include <string>

#include "base/values.h"

namespace prefs {

class PrefRegistrySimple {
public:
    void RegisterListPref(const std::string& name, base::Value::List default_value = {}, uint32_t flags = 0);
    void RegisterBooleanPref(const std::string& name, bool default_value, uint32_t flags = 0);
    void RegisterStringPref(const std::string& name, const std::string& default_value, uint32_t flags = 0);
    const std::map<std::string, base::Value>& defaults() const { return defaults_; }

private:
    std::map<std::string, base::Value> defaults_;
};

class PrefService {
public:
    // persisted_names are read from json_path now and written there by
    // CommitPendingWrite; an empty path keeps everything in memory. A file
    // that is not a JSON object, or a value of the wrong type, is ignored
    // (logged).
    PrefService(const PrefRegistrySimple& registry, std::string json_path, std::set<std::string> persisted_names);
    PrefService(const PrefService&) = delete;
    PrefService& operator=(const PrefService&) = delete;

    // The list's value, or an empty list for a name not registered as one.
    const base::Value::List& GetList(const std::string& name) const;
    // False (logged) for a name not registered as a list.
    bool SetList(const std::string& name, base::Value::List value);
    // The value, or false / "" for a name not registered as that type.
    bool GetBoolean(const std::string& name) const;
    std::string GetString(const std::string& name) const;
    // False (logged) for a name not registered as that type.
    bool SetBoolean(const std::string& name, bool value);
    bool SetString(const std::string& name, const std::string& value);
    // Back to the default.
    void ClearPref(const std::string& name);
    // Writes the persisted names to the file (a new file renamed over the
    // old one). False when it cannot be written.
    bool CommitPendingWrite();
    const std::string& json_path() const { return json_path_; }

private:
    void ReadFile();
    // The set or default value of a name registered with that type; null otherwise.
    const base::Value* Find(const std::string& name, base::Value::Type type) const;
    bool Set(const std::string& name, base::Value value);
    std::map<std::string, base::Value> defaults_;
    std::map<std::string, base::Value> values_;
    std::string json_path_;
    std::set<std::string> persisted_names_;
};

}  // namespace prefs

#endif
