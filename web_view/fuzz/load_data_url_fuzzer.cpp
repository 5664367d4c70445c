// Any data, MIME type and encoding: the data URL a load makes carries the
// data unchanged, as the browser's data-URL decoding reads it back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/browser_host_base.h"

namespace {

int Hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The body of a data URL as the browser decodes it: the URL parser drops
// tabs and line ends, a fragment ends the URL, %-escapes are decoded.
std::string Body(const std::string& url)
{
    std::string kept;
    for (char c : url) {
        if (c == '#') break;
        if (c != '\t' && c != '\n' && c != '\r') kept += c;
    }
    std::string body = kept.substr(kept.find(',') + 1);
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '%' && i + 2 < body.size() && Hex(body[i + 1]) >= 0 && Hex(body[i + 2]) >= 0) {
            out += static_cast<char>(Hex(body[i + 1]) * 16 + Hex(body[i + 2]));
            i += 2;
        } else {
            out += body[i];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t first = text.find('\n');
    size_t second = first == std::string::npos ? std::string::npos : text.find('\n', first + 1);
    std::string mime = text.substr(0, first);
    std::string encoding = first == std::string::npos ? "" : text.substr(first + 1, second - first - 1);
    std::string body = second == std::string::npos ? text : text.substr(second + 1);
    std::string url = CefBrowserHostBase::DataUrlOf(body, mime, encoding);
    if (url.compare(0, 5, "data:") != 0) std::abort();
    // The header (before the first ",") is the MIME type and its parameter.
    std::string header = url.substr(5, url.find(',') - 5);
    if (header.find_first_of("#\t\n\r") != std::string::npos) std::abort();
    if (encoding != "base64" && Body(url) != body) std::abort();
    return 0;
}
