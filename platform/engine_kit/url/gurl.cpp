#include "url/gurl.h"

#include <cctype>
#include <algorithm>
#include <cstdlib>

namespace {

bool IsStandard(const std::string& scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

int DefaultPort(const std::string& scheme)
{
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return -1;
}

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool HostCharOk(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '!' || c == '$' || c == '&' ||
           c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == ';' || c == '=' ||
           c == '%' || c >= 0x80;
}

bool HasSpaceOrControl(const std::string& s)
{
    for (unsigned char c : s) {
        if (c <= 0x20 || c == 0x7F) return true;
    }
    return false;
}

}  // namespace

GURL::GURL(const std::string& text) : text_(text)
{
    size_t b = text.find_first_not_of(" \t\r\n");
    size_t e = text.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) return;
    std::string t = text.substr(b, e - b + 1);
    size_t colon = t.find(':');
    if (colon == std::string::npos || colon == 0) return;
    std::string scheme = Lower(t.substr(0, colon));
    if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return;
    for (unsigned char c : scheme) {
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return;
    }
    std::string rest = t.substr(colon + 1);
    scheme_ = scheme;
    if (!IsStandard(scheme)) {
        if (HasSpaceOrControl(rest) && rest.find_first_of("\r\n\t") != std::string::npos) return;
        path_ = rest;
        spec_ = scheme + ":" + rest;
        valid_ = true;
        return;
    }
    // Standard: "//authority/path?query#ref" (backslashes count as slashes).
    for (char& c : rest) {
        if (c == '\\') c = '/';
    }
    size_t slashes = 0;
    while (slashes < rest.size() && rest[slashes] == '/') ++slashes;
    if (slashes < 2 && scheme != "file") return;
    rest = rest.substr(slashes);
    std::string authority, tail;
    if (scheme == "file" && slashes != 2) {
        tail = "/" + rest;  // "file:///p" and "file:/p": no host
    } else {
        size_t end = rest.find_first_of("/?#");
        authority = rest.substr(0, end);
        tail = end == std::string::npos ? "" : rest.substr(end);
    }
    size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    std::string host = authority;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return;
        host = authority.substr(0, close + 1);
        std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return;
            authority = host + after;
        }
    } else {
        size_t pc = authority.find(':');
        host = authority.substr(0, pc);
        for (unsigned char c : host) {
            if (!HostCharOk(c)) return;
        }
    }
    size_t pc = authority.find(':', host.size());
    if (pc != std::string::npos) {
        std::string port = authority.substr(pc + 1);
        if (!port.empty()) {
            if (port.size() > 5) return;
            for (unsigned char c : port) {
                if (!std::isdigit(c)) return;
            }
            int value = std::atoi(port.c_str());
            if (value > 65535) return;
            if (value != DefaultPort(scheme)) port_ = value;
        }
    }
    host_ = Lower(host);
    if (host_.empty() && scheme != "file") return;
    if (host_.find("..") != std::string::npos && host_[0] != '[') return;
    size_t q = tail.find('?');
    size_t h = tail.find('#');
    path_ = tail.substr(0, std::min(q, h));
    if (q != std::string::npos && (h == std::string::npos || q < h)) {
        query_ = tail.substr(q + 1, h == std::string::npos ? std::string::npos : h - q - 1);
    }
    if (h != std::string::npos) ref_ = tail.substr(h + 1);
    if (HasSpaceOrControl(path_)) {
        std::string escaped;
        for (unsigned char c : path_) {
            if (c <= 0x20 || c == 0x7F) {
                static const char kHex[] = "0123456789ABCDEF";
                escaped += '%';
                escaped += kHex[c >> 4];
                escaped += kHex[c & 0xF];
            } else {
                escaped += static_cast<char>(c);
            }
        }
        path_ = escaped;
    }
    if (path_.empty()) path_ = "/";
    spec_ = scheme + "://" + host_ + (port_ >= 0 ? ":" + std::to_string(port_) : "") + path_ +
            (q != std::string::npos && (h == std::string::npos || q < h) ? "?" + query_ : "") +
            (h != std::string::npos ? "#" + ref_ : "");
    valid_ = true;
}

std::string GURL::Origin() const
{
    if (!valid_ || !IsStandard(scheme_) || scheme_ == "file") return std::string();
    return scheme_ + "://" + host_ + (port_ >= 0 ? ":" + std::to_string(port_) : "");
}
