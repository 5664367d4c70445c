/*
 * Looks up the distribution name once and keeps it in a fixed buffer that starts out as the
 * fallback. GetLinuxDistro tries the candidate paths under g_mutex, passes each readable file to
 * ParseOsReleasePrettyName and stops at the first non-empty name. Later calls return the buffer
 * without reading files, until the testing setter restores the fallback and clears g_filled.
 */
#include "base/linux_util.h"

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace base {
namespace {

constexpr size_t kDistroSize = 128;

std::mutex g_mutex;
char g_distro[kDistroSize + 1] = "MIVO";
bool g_filled = false;
std::vector<std::string> g_paths = {"/etc/os-release", "/usr/lib/os-release"};

}  // namespace

std::string ParseOsReleasePrettyName(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    std::string found;
    while (std::getline(lines, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        if (line.compare(start, 12, "PRETTY_NAME=") != 0) continue;
        std::string raw = line.substr(start + 12);
        std::string value;
        char quote = 0;
        size_t i = 0;
        if (!raw.empty() && (raw[0] == '"' || raw[0] == '\'')) quote = raw[i++];
        for (; i < raw.size(); ++i) {
            char c = raw[i];
            if (quote && c == quote) break;
            // Outside single quotes a backslash makes the next character literal: "A \"B\"" gives
            // A "B". A backslash that ends the line is kept.
            if (c == '\\' && quote != '\'' && i + 1 < raw.size()) c = raw[++i];
            value.push_back(c);
        }
        found = value;  // the last assignment wins, as in a shell
    }
    return found;
}

std::string GetLinuxDistro()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_filled) {
        // Set before the search, so a system without a usable file keeps the fallback and is not
        // searched again.
        g_filled = true;
        for (const std::string& path : g_paths) {
            std::ifstream in(path);
            if (!in) continue;
            std::stringstream text;
            text << in.rdbuf();
            std::string name = ParseOsReleasePrettyName(text.str());
            if (name.empty()) continue;
            std::strncpy(g_distro, name.c_str(), kDistroSize);
            // strncpy writes no terminator for a name of 128 bytes or more.
            g_distro[kDistroSize] = '\0';
            break;
        }
    }
    return g_distro;
}

void SetOsReleasePathsForTesting(const std::vector<std::string>& paths)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_paths = paths;
    g_filled = false;
    std::strcpy(g_distro, "MIVO");
}

}  // namespace base
