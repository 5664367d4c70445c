/*
 * Decides whether a load request's URL can go to the browser and in what form, and joins extra
 * headers into one text. CheckLoadUrl gets the URL from CheckedUrl, which tries IsValidUrl on the
 * text as passed and then with a prefix, and afterwards looks on disk for file URLs. The functions
 * keep no state between calls.
 */
#include "url_check.h"

#include <sys/stat.h>

#include <cctype>

#include "base/logging.h"

namespace MIVO {
namespace Pexa {
namespace {

// Bytes from 0x80 up pass, so a host written in UTF-8 is accepted without being decoded.
bool IsHostChar(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c >= 0x80; }


bool ValidHostPort(const std::string& authority)
{
    std::string host = authority;
    // The last '@' ends the user info, so "a@b@host" leaves "host".
    size_t at = host.rfind('@');
    if (at != std::string::npos) host = host.substr(at + 1);
    if (!host.empty() && host[0] == '[') {
        size_t close = host.find(']');
        // Something must stand between the brackets: "[::1]" has close at 4 and passes, "[]" has
        // it at 1 and fails.
        return close != std::string::npos && close > 1;
    }
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
        std::string port = host.substr(colon + 1);
        host = host.substr(0, colon);
        // An empty port, as in "host:", passes this and the digit loop.
        if (port.size() > 5) return false;
        for (unsigned char c : port) {
            if (!std::isdigit(c)) return false;
        }
    }
    if (host.empty()) return false;
    for (unsigned char c : host) {
        if (!IsHostChar(c)) return false;
    }
    return true;
}

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool IsValidUrl(const std::string& url)
{
    if (url.empty()) return false;
    // Spaces are escaped by the browser; control characters are refused.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    if (url[0] == ' ' || url.back() == ' ') return false;
    for (size_t i = 1; i < colon; ++i) {
        unsigned char c = url[i];
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    std::string scheme = Lower(url.substr(0, colon));
    std::string rest = url.substr(colon + 1);
    if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
        if (rest.compare(0, 2, "//") != 0) return false;
        // The search starts behind the "//", so "//example.com:8080/a" stops at 18 and hands on
        // "example.com:8080".
        size_t end = rest.find_first_of("/?#", 2);
        return ValidHostPort(rest.substr(2, end == std::string::npos ? std::string::npos : end - 2));
    }
    if (scheme == "file") return true;
    // Other schemes need something besides spaces after the colon: "about:blank" passes, "about:"
    // does not.
    return !rest.empty() && rest.find_first_not_of(' ') != std::string::npos;
}

std::string CheckedUrl(const std::string& url)
{
    if (IsValidUrl(url)) return url;
    std::string with_scheme = "https://" + url;
    if (!IsValidUrl(with_scheme)) return std::string();
    // Only a URL without a scheme gets one; any other is handed on as passed
    // (the browser judges it).
    return url.find("://") == std::string::npos ? with_scheme : url;
}

int32_t CheckLoadUrl(const std::string& url, bool check_file, std::string* url_to_load)
{
    std::string checked = CheckedUrl(url);
    if (checked.empty()) return kInvalidUrl;
    if (check_file && url.compare(0, 7, "file://") == 0) {
        if (url == "file://") return kInvalidFileUrl;
        std::string path = url.substr(7);
        size_t end = path.find_first_of("?#");
        if (end != std::string::npos) path = path.substr(0, end);
        struct stat info{};
        if (path.empty() || path[0] != '/' || stat(path.c_str(), &info) != 0) {
            LOG(ERROR) << "IsUrlFileExist failed, file does not exist";
            return kInvalidFileUrl;
        }
    }
    // Written on success only; a caller wanting just the code may pass null.
    if (url_to_load) *url_to_load = checked;
    return kLoadOk;
}

std::string BuildHeaderText(const std::map<std::string, std::string>& headers)
{
    std::string text;
    for (const auto& header : headers) {
        if (header.first.empty()) continue;
        // The explicit length 3 keeps the NUL in the set. A line break let through would start a
        // header line of its own.
        if (header.first.find_first_of(std::string("\r\n\0", 3)) != std::string::npos ||
            header.second.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
            LOG(WARNING) << "header with a line break or NUL skipped";
            continue;
        }
        // Put in front of later entries only, so skipped ones leave no blank line and the text has
        // no trailing CRLF.
        if (!text.empty()) text += "\r\n";
        text += header.first + ": " + header.second;
    }
    return text;
}

}  // namespace Pexa
}  // namespace MIVO
