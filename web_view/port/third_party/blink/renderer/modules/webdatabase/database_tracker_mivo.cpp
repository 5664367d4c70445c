/*
 * Turns a page's origin URL and a database name into a file path, creating the origin's directory
 * on the way. The identifier is built by cutting out scheme, host and port in turn, and malformed
 * input falls back to the opaque identifier instead of failing. The tracker keeps no state but its
 * base, so each path request tries the directory again.
 */
#include "port/third_party/blink/renderer/modules/webdatabase/database_tracker_mivo.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <utility>

#include "base/logging.h"

namespace blink_mivo {
namespace {

int DefaultPortOf(const std::string& scheme)
{
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    // No parsed port equals -1, so an unlisted scheme keeps its explicit port.
    return -1;
}

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string DatabaseIdentifierOf(const std::string& origin_url)
{
    const std::string opaque = "__0";
    size_t separator = origin_url.find("://");
    if (separator == std::string::npos || separator == 0) return opaque;
    std::string scheme = Lower(origin_url.substr(0, separator));
    if (scheme == "file") return "file__0";
    size_t authority = separator + 3;
    size_t end = origin_url.find_first_of("/?#", authority);
    std::string host_port = origin_url.substr(authority, end == std::string::npos ? std::string::npos : end - authority);
    // User info goes before the colon search, or the colon in "u:p@host" would be taken for the
    // start of the port.
    size_t at = host_port.rfind('@');
    if (at != std::string::npos) host_port.erase(0, at + 1);
    // A bracketed IPv6 host holds colons of its own.
    size_t host_end = host_port.size();
    if (!host_port.empty() && host_port[0] == '[') {
        size_t close = host_port.find(']');
        if (close == std::string::npos) return opaque;
        host_end = close + 1;
    } else {
        host_end = host_port.find(':');
        if (host_end == std::string::npos) host_end = host_port.size();
    }
    std::string host = Lower(host_port.substr(0, host_end));
    if (host.empty()) return opaque;
    int port = 0;
    if (host_end < host_port.size()) {
        if (host_port[host_end] != ':') return opaque;
        std::string digits = host_port.substr(host_end + 1);
        // Five digits at most keep atoi within int; 99999 gets this far and then fails the range
        // check.
        if (digits.empty() || digits.size() > 5) return opaque;
        for (char c : digits)
            if (!std::isdigit(static_cast<unsigned char>(c))) return opaque;
        port = std::atoi(digits.c_str());
        if (port > 65535) return opaque;
    }
    if (port == DefaultPortOf(scheme)) port = 0;
    return scheme + "_" + host + "_" + std::to_string(port);
}

DatabaseTracker::DatabaseTracker(std::string base) : base_(std::move(base)) {}

std::string DatabaseTracker::FullPathForDatabase(const std::string& origin_url, const std::string& name) const
{
    std::string directory = base_ + DatabaseIdentifierOf(origin_url);
    // mkdir makes one level only, so the base must already exist.
    if (mkdir(directory.c_str(), 0777) != 0) LOG(ERROR) << " database open directory failed;";
    std::string file = name;
    for (char& c : file)
        if (c == '/' || c == '\0') c = '_';
    return directory + "/" + file + ".db";
}

}  // namespace blink_mivo
