// Web SQL locations: origin directories under "/data/storage/el2/base/",
// database files named by their database name (the browser has no Web SQL:
// the kit driver runs these).
#ifndef MIVO_PEXA_PORT_STORAGE_DATABASE_TRACKER_MIVO_H
#define MIVO_PEXA_PORT_STORAGE_DATABASE_TRACKER_MIVO_H

#include <map>
#include <mutex>
#include <string>

namespace storage {

class DatabaseTrackerMivo {
public:
    explicit DatabaseTrackerMivo(bool is_incognito) : incognito_(is_incognito) {}
    // "/data/storage/el2/base/" + the origin identifier, or in incognito
    // mode a number handed out per origin.
    std::string OriginDirectory(const std::string& origin_identifier);
    // The file of an opened database and the one a delete removes.
    std::string DatabasePath(const std::string& origin_identifier, const std::string& database_name);
    // The file the size query reads: the name followed by ".db".
    std::string SizeQueryPath(const std::string& origin_identifier, const std::string& database_name);

private:
    bool incognito_;
    std::mutex lock_;
    std::map<std::string, int> incognito_ids_;
};

}  // namespace storage

#endif
