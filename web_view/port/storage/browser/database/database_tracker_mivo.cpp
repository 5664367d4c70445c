/*
 * Builds the file paths for Web SQL databases from an origin identifier and a database name. Each
 * path starts from OriginDirectory, and an empty string means that a name was refused, so callers
 * must check for it before use.
 */
#include "port/storage/browser/database/database_tracker_mivo.h"

namespace storage {
namespace {

constexpr char kBase[] = "/data/storage/el2/base/";

// A name that cannot leave its directory.
bool SafeComponent(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::string DatabaseTrackerMivo::OriginDirectory(const std::string& origin_identifier)
{
    if (!SafeComponent(origin_identifier)) return std::string();
    if (!incognito_) return kBase + origin_identifier;
    std::lock_guard<std::mutex> hold(lock_);
    auto it = incognito_ids_.find(origin_identifier);
    if (it == incognito_ids_.end()) {
        // The size is taken before the insertion, so the first origin gets 0 and the second 1; a
        // known origin keeps its number for the tracker's lifetime.
        it = incognito_ids_.emplace(origin_identifier, static_cast<int>(incognito_ids_.size())).first;
    }
    return kBase + std::to_string(it->second);
}

std::string DatabaseTrackerMivo::DatabasePath(const std::string& origin_identifier, const std::string& database_name)
{
    std::string dir = OriginDirectory(origin_identifier);
    if (dir.empty() || !SafeComponent(database_name)) return std::string();
    return dir + "/" + database_name;
}

std::string DatabaseTrackerMivo::SizeQueryPath(const std::string& origin_identifier, const std::string& database_name)
{
    std::string path = DatabasePath(origin_identifier, database_name);
    return path.empty() ? path : path + ".db";
}

}  // namespace storage
