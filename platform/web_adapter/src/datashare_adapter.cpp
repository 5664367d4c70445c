#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <sstream>

#include "factories.h"
#include "file_util.h"
#include "hooks.h"
#include "log_adapter.h"
#include "settings.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char* SCHEME = "datashare:///";

// URI schemes ignore case ("DATASHARE:///media/a" names the same file).
bool HasScheme(const std::string& uri)
{
    const std::string scheme(SCHEME);
    if (uri.size() < scheme.size()) {
        return false;
    }
    for (size_t i = 0; i < scheme.size(); ++i) {
        char c = uri[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != scheme[i]) {
            return false;
        }
    }
    return true;
}

// URIs "datashare:///<prefix>/<path>" name files under the prefix's
// directory; the table is MIVO_WEB_DATASHARE_TABLE (FORMAT.md).
class DatashareAdapterImpl : public DatashareAdapter {
public:
    int32_t OpenDataShareUriForRead(const std::string& uriStr) override
    {
        if (Hooks::ShouldFail("datashare.open")) {
            return -1;
        }
        std::string path = Resolve(uriStr);
        if (path.empty()) {
            return -1;
        }
        return open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }

    std::string GetFileDisplayName(const std::string& uriStr) override
    {
        std::string path = Resolve(uriStr);
        size_t slash = path.find_last_of('/');
        return path.empty() ? std::string() : path.substr(slash + 1);
    }

    std::string GetRealPath(const std::string& uriStr) override
    {
        if (!HasScheme(uriStr)) {
            return uriStr;
        }
        return Resolve(uriStr);
    }

private:
    static std::map<std::string, std::string> Table()
    {
        std::map<std::string, std::string> table = {
            {"media", Settings::DevicePath("/data/storage/el2/media")},
            {"docs", Settings::DevicePath("/data/storage/el2/base/files/Docs")},
        };
        std::string text;
        std::string file = Settings::Get("MIVO_WEB_DATASHARE_TABLE");
        if (!file.empty() && FileUtil::ReadFile(file, text)) {
            std::istringstream lines(text);
            std::string line;
            while (std::getline(lines, line)) {
                size_t equals = line.find('=');
                if (line.empty() || line[0] == '#' || equals == std::string::npos || equals == 0) {
                    continue;
                }
                table[line.substr(0, equals)] = line.substr(equals + 1);
            }
        }
        return table;
    }

    // The real path of a URI's file, "" when the prefix is unknown or the
    // path leaves the prefix's directory.
    static std::string Resolve(const std::string& uri)
    {
        if (!HasScheme(uri)) {
            return "";
        }
        std::string rest = uri.substr(std::string(SCHEME).size());
        size_t slash = rest.find('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 >= rest.size()) {
            return "";
        }
        auto table = Table();
        auto it = table.find(rest.substr(0, slash));
        if (it == table.end()) {
            return "";
        }
        char base[PATH_MAX];
        char full[PATH_MAX];
        std::string candidate = it->second + "/" + rest.substr(slash + 1);
        if (realpath(it->second.c_str(), base) == nullptr || realpath(candidate.c_str(), full) == nullptr) {
            return "";
        }
        std::string root(base);
        std::string resolved(full);
        if (resolved.size() <= root.size() || resolved.compare(0, root.size(), root) != 0 ||
            resolved[root.size()] != '/') {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, "WebAdapter", "datashare uri leaves its directory");
            return "";
        }
        return resolved;
    }
};

}  // namespace

DatashareAdapter* DatashareInstance()
{
    static DatashareAdapterImpl* instance = new DatashareAdapterImpl();
    return instance;
}

}  // namespace Pexa
}  // namespace MIVO
