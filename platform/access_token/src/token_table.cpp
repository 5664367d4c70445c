#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "access_token_protocol.h"

namespace MIVO {
namespace Security {
namespace AccessToken {

TokenTable ParseTokenTable(const std::string& text)
{
    TokenTable table;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) {
            continue;
        }
        if (first == "fail") {
            table.fail = true;
            continue;
        }
        char* end = nullptr;
        unsigned long uid = strtoul(first.c_str(), &end, 10);
        TokenEntry entry;
        uint64_t token = 0;
        if (*end != '\0' || first[0] == '-' || uid > UINT32_MAX || !(words >> token >> entry.fullToken >> entry.type) ||
            token > UINT32_MAX) {
            continue;
        }
        entry.uid = static_cast<uint32_t>(uid);
        std::string permission;
        while (words >> permission) {
            if (permission.compare(0, 5, "name=") == 0) {
                entry.name = permission.substr(5);
            } else {
                entry.permissions.insert(permission);
            }
        }
        table.tokens[static_cast<uint32_t>(token)] = entry;
    }
    return table;
}

std::string FormatTokenTable(const TokenTable& table)
{
    std::ostringstream out;
    if (table.fail) {
        out << "fail\n";
    }
    for (const auto& [token, entry] : table.tokens) {
        out << entry.uid << ' ' << token << ' ' << entry.fullToken << ' ' << entry.type;
        if (!entry.name.empty()) {
            out << " name=" << entry.name;
        }
        for (const auto& permission : entry.permissions) {
            out << ' ' << permission;
        }
        out << '\n';
    }
    return out.str();
}

TokenTable LoadTokenTable(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return ParseTokenTable(text.str());
}

bool StoreTokenTable(const std::string& path, const TokenTable& table)
{
    std::string temp = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::trunc);
        out << FormatTokenTable(table);
        if (!out.good()) {
            unlink(temp.c_str());
            return false;
        }
    }
    return rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace AccessToken
}  // namespace Security
}  // namespace MIVO
