// Where Web SQL databases live on the device: one directory per origin
// under the application's base storage, one file per database.
#ifndef MIVO_PORT_DATABASE_TRACKER_MIVO_H
#define MIVO_PORT_DATABASE_TRACKER_MIVO_H

#include <string>

namespace blink_mivo {

// The kit's database identifier of an origin given as a URL
// ("https://a.test:8443/x" gives "https_a.test_8443"; the scheme's default
// port is 0; file URLs give "file__0"; text without "scheme://" or with an
// empty host gives the opaque origin's "__0").
std::string DatabaseIdentifierOf(const std::string& origin_url);

class DatabaseTracker {
public:
    // base ends with "/"; the device's is "/data/storage/el2/base/".
    explicit DatabaseTracker(std::string base = "/data/storage/el2/base/");
    DatabaseTracker(const DatabaseTracker&) = delete;
    DatabaseTracker& operator=(const DatabaseTracker&) = delete;

    // base + identifier + "/" + name + ".db", creating the origin's
    // directory (mode 0777 less the umask) first. A directory that cannot
    // be made, an existing one included, logs an error; the path is
    // returned anyway and the open fails, if at all, in the database layer.
    // A "/" or NUL in name becomes "_", so a page's name stays inside its
    // origin's directory.
    std::string FullPathForDatabase(const std::string& origin_url, const std::string& name) const;

private:
    const std::string base_;
};

}  // namespace blink_mivo

#endif  // MIVO_PORT_DATABASE_TRACKER_MIVO_H
