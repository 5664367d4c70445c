#include "components/prefs/pref_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/logging.h"

namespace prefs {
namespace {

using Json = nlohmann::json;

std::vector<std::string> PathOf(const std::string& name)
{
    std::vector<std::string> parts;
    std::stringstream in(name);
    std::string part;
    while (std::getline(in, part, '.')) parts.push_back(part);
    return parts;
}

Json ToJson(const base::Value& value)
{
    switch (value.type()) {
        case base::Value::Type::BOOLEAN: return value.GetBool();
        case base::Value::Type::INTEGER: return value.GetInt();
        case base::Value::Type::DOUBLE: return value.GetDouble();
        case base::Value::Type::STRING: return value.GetString();
        case base::Value::Type::DICT: {
            Json out = Json::object();
            for (const auto& entry : value.GetDict()) out[entry.first] = ToJson(entry.second);
            return out;
        }
        case base::Value::Type::LIST: {
            Json out = Json::array();
            for (const base::Value& item : value.GetList()) out.push_back(ToJson(item));
            return out;
        }
        default: return nullptr;
    }
}

base::Value FromJson(const Json& json, int depth = 0)
{
    if (depth > 64) return base::Value();
    if (json.is_boolean()) return base::Value(json.get<bool>());
    if (json.is_number_integer()) {
        int64_t n = json.get<int64_t>();
        if (n >= INT32_MIN && n <= INT32_MAX) return base::Value(static_cast<int>(n));
        return base::Value(static_cast<double>(n));
    }
    if (json.is_number()) return base::Value(json.get<double>());
    if (json.is_string()) return base::Value(json.get<std::string>());
    if (json.is_object()) {
        base::Value::Dict dict;
        for (auto it = json.begin(); it != json.end(); ++it) dict[it.key()] = FromJson(it.value(), depth + 1);
        return base::Value(std::move(dict));
    }
    if (json.is_array()) {
        base::Value::List list;
        for (const Json& item : json) list.push_back(FromJson(item, depth + 1));
        return base::Value(std::move(list));
    }
    return base::Value();
}

const base::Value::List& EmptyList()
{
    static const base::Value::List* empty = new base::Value::List();
    return *empty;
}

}  // namespace

void PrefRegistrySimple::RegisterListPref(const std::string& name, base::Value::List default_value, uint32_t flags)
{
    (void)flags;
    defaults_[name] = base::Value(std::move(default_value));
}

void PrefRegistrySimple::RegisterBooleanPref(const std::string& name, bool default_value, uint32_t flags)
{
    (void)flags;
    defaults_[name] = base::Value(default_value);
}

void PrefRegistrySimple::RegisterStringPref(const std::string& name, const std::string& default_value, uint32_t flags)
{
    (void)flags;
    defaults_[name] = base::Value(default_value);
}

PrefService::PrefService(const PrefRegistrySimple& registry, std::string json_path,
                         std::set<std::string> persisted_names)
    : defaults_(registry.defaults()), json_path_(std::move(json_path)), persisted_names_(std::move(persisted_names))
{
    if (!json_path_.empty()) ReadFile();
}

void PrefService::ReadFile()
{
    std::ifstream in(json_path_, std::ios::binary);
    if (!in) return;  // nothing stored yet
    std::stringstream text;
    text << in.rdbuf();
    Json root = Json::parse(text.str(), nullptr, false);
    if (!root.is_object()) {
        LOG(ERROR) << "preference file " << json_path_ << " is not a JSON object; ignored";
        return;
    }
    for (const std::string& name : persisted_names_) {
        const Json* at = &root;
        for (const std::string& part : PathOf(name)) {
            if (!at->is_object() || !at->contains(part)) {
                at = nullptr;
                break;
            }
            at = &(*at)[part];
        }
        if (!at) continue;
        auto registered = defaults_.find(name);
        base::Value value = FromJson(*at);
        if (registered == defaults_.end() || value.type() != registered->second.type()) {
            LOG(ERROR) << "stored preference " << name << " has the wrong type; ignored";
            continue;
        }
        values_[name] = std::move(value);
    }
}

const base::Value::List& PrefService::GetList(const std::string& name) const
{
    auto set = values_.find(name);
    if (set != values_.end()) return set->second.GetList();
    auto registered = defaults_.find(name);
    if (registered != defaults_.end() && registered->second.is_list()) return registered->second.GetList();
    return EmptyList();
}

bool PrefService::SetList(const std::string& name, base::Value::List value)
{
    auto registered = defaults_.find(name);
    if (registered == defaults_.end() || !registered->second.is_list()) {
        LOG(ERROR) << "preference " << name << " is not a registered list";
        return false;
    }
    values_[name] = base::Value(std::move(value));
    return true;
}

const base::Value* PrefService::Find(const std::string& name, base::Value::Type type) const
{
    auto registered = defaults_.find(name);
    if (registered == defaults_.end() || registered->second.type() != type) return nullptr;
    auto set = values_.find(name);
    return set != values_.end() && set->second.type() == type ? &set->second : &registered->second;
}

bool PrefService::Set(const std::string& name, base::Value value)
{
    auto registered = defaults_.find(name);
    if (registered == defaults_.end() || registered->second.type() != value.type()) {
        LOG(ERROR) << "preference " << name << " is not registered with that type";
        return false;
    }
    values_[name] = std::move(value);
    return true;
}

bool PrefService::GetBoolean(const std::string& name) const
{
    const base::Value* value = Find(name, base::Value::Type::BOOLEAN);
    return value && value->GetBool();
}

std::string PrefService::GetString(const std::string& name) const
{
    const base::Value* value = Find(name, base::Value::Type::STRING);
    return value ? value->GetString() : std::string();
}

bool PrefService::SetBoolean(const std::string& name, bool value) { return Set(name, base::Value(value)); }

bool PrefService::SetString(const std::string& name, const std::string& value) { return Set(name, base::Value(value)); }

void PrefService::ClearPref(const std::string& name) { values_.erase(name); }

bool PrefService::CommitPendingWrite()
{
    if (json_path_.empty()) return true;
    Json root = Json::object();
    for (const std::string& name : persisted_names_) {
        auto set = values_.find(name);
        if (set == values_.end()) continue;  // defaults are not written
        Json* at = &root;
        std::vector<std::string> parts = PathOf(name);
        for (size_t i = 0; i + 1 < parts.size(); ++i) at = &(*at)[parts[i]];
        if (!parts.empty()) (*at)[parts.back()] = ToJson(set->second);
    }
    std::string text = root.dump();
    std::string temporary = json_path_ + ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (ok && std::rename(temporary.c_str(), json_path_.c_str()) != 0) ok = false;
    if (!ok) {
        std::remove(temporary.c_str());
        LOG(ERROR) << "preference file " << json_path_ << " cannot be written";
    }
    return ok;
}

}  // namespace prefs
