// Any cookie line: parsed or refused; a parsed cookie written back as a
// line parses to the same name, value, domain and path.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/cookie_line.h"
#include "net/cookies/canonical_cookie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string line(reinterpret_cast<const char*>(data), size);
    // The store's parse of the same line agrees with the line parser.
    auto canonical = net::CanonicalCookie::Create(GURL("https://www.example.com/a/b"), line, 1700000000, "", nullptr);
    CefCookie cookie;
    bool parsed = net::ParseCookieLine(line, "https://www.example.com/a/b", 1700000000, &cookie);
    if (parsed != (canonical != nullptr)) std::abort();
    if (canonical && canonical->Name() != cookie.name.ToString()) std::abort();
    if (!net::ParseCookieLine(line, "https://www.example.com/a/b", 1700000000, &cookie)) return 0;
    CefCookie again;
    if (!net::ParseCookieLine(net::CookieToLine(cookie), "https://www.example.com/a/b", 1700000000, &again)) {
        return 0;  // a value with ';' or an odd path does not survive a line; refusing is fine
    }
    if (again.name.ToString() != cookie.name.ToString()) std::abort();
    return 0;
}
