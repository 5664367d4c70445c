// A Set-Cookie style line ("name=value; Domain=...; Path=/; Secure;
// HttpOnly; Max-Age=60; Expires=<date>; SameSite=Lax") as a cookie.
#ifndef ENGINE_KIT_NET_COOKIE_LINE_H
#define ENGINE_KIT_NET_COOKIE_LINE_H

#include <string>

#include "include/cef_cookie.h"

namespace net {

// False for a line without '=' in its first part, an empty name, control
// characters, or more than 4096 bytes of name and value. The URL gives the
// default domain (host-only) and path (its directory). now is the current
// time in seconds since the epoch (Max-Age counts from it; Max-Age wins
// over Expires, as in browsers).
bool ParseCookieLine(const std::string& line, const std::string& url, double now, CefCookie* out);

// "name=value" followed by the attributes, the inverse of the above.
std::string CookieToLine(const CefCookie& cookie);

// The host and path of an http(s) URL; false for any other URL.
bool HostAndPathOf(const std::string& url, std::string* host, std::string* path, bool* secure);

// Whether a request to host/path (secure or not) sends the cookie.
bool CookieMatches(const CefCookie& cookie, const std::string& host, const std::string& path, bool secure);

}  // namespace net

#endif
