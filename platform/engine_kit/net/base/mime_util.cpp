/*
 * Looks up MIME types by file extension and the other way round. Both directions come from one
 * table, read from /etc/mime.types at the first lookup unless LoadMimeTypesFile has already
 * installed one. g_mutex guards the table pointer, and lookups copy their result out while holding
 * it, because a new load deletes the old table.
 */
#include "net/base/mime_util.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "base/logging.h"

namespace net {
namespace {

struct MimeTable {
    std::map<std::string, std::string> by_extension;
    std::map<std::string, std::string> extension_of;
};

std::mutex g_mutex;
MimeTable* g_table = nullptr;

std::string Lower(std::string s)
{
    // Taking unsigned char matters: tolower is undefined for negative values other than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool Load(const std::string& path, MimeTable* table)
{
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string type, ext;
        if (!(words >> type) || type.find('/') == std::string::npos) continue;
        type = Lower(type);
        while (words >> ext) {
            ext = Lower(ext);
            // A line "image/jpeg jpeg jpg" maps both extensions to image/jpeg, and jpeg, listed
            // first, becomes the preferred one.
            table->by_extension.emplace(ext, type);  // the first listing wins
            table->extension_of.emplace(type, ext);
        }
    }
    return true;
}

// The caller must hold g_mutex. If the file cannot be read, the empty table stays in use and the
// read is not tried again.
const MimeTable& Table()
{
    if (!g_table) {
        g_table = new MimeTable();
        if (!Load("/etc/mime.types", g_table)) LOG(ERROR) << "cannot read /etc/mime.types";
    }
    return *g_table;
}

}  // namespace

bool LoadMimeTypesFile(const std::string& path)
{
    // Parsing happens before the lock is taken, so lookups are not held up by file reading and a
    // failed load keeps the current table.
    auto table = std::make_unique<MimeTable>();
    if (!Load(path, table.get())) {
        LOG(ERROR) << "cannot read MIME table " << path;
        return false;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    delete g_table;
    g_table = table.release();
    return true;
}

bool GetMimeTypeFromExtension(const std::string& ext, std::string* mime_type)
{
    std::string key = Lower(ext);
    if (!key.empty() && key[0] == '.') key.erase(0, 1);
    std::lock_guard<std::mutex> lock(g_mutex);
    const MimeTable& table = Table();
    auto it = table.by_extension.find(key);
    if (it == table.by_extension.end()) return false;
    *mime_type = it->second;
    return true;
}

bool GetMimeTypeFromFile(const std::string& path, std::string* mime_type)
{
    // The directory part is cut off first so that a dot in it does not count: "/a.d/readme" has no
    // extension, while "x.tar.gz" gives "gz".
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return false;
    return GetMimeTypeFromExtension(name.substr(dot + 1), mime_type);
}

bool GetPreferredExtensionForMimeType(const std::string& mime_type, std::string* ext)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const MimeTable& table = Table();
    auto it = table.extension_of.find(Lower(mime_type));
    if (it == table.extension_of.end()) return false;
    *ext = it->second;
    return true;
}

}  // namespace net
