// The URL checks of the load operations.
#ifndef MIVO_PEXA_URL_CHECK_H
#define MIVO_PEXA_URL_CHECK_H

#include <cstdint>
#include <map>
#include <string>

namespace MIVO {
namespace Pexa {

constexpr int32_t kLoadOk = 0;
constexpr int32_t kLoadNoBrowser = -1;
constexpr int32_t kInvalidUrl = 17100002;
constexpr int32_t kInvalidFileUrl = 17100003;

// Whether the text parses as an absolute URL (a scheme, and for the
// network schemes a host that can be a host name).
bool IsValidUrl(const std::string& url);
// The URL to hand to the browser: the URL as passed when it is valid or,
// with "https://" in front, becomes valid; a URL without "://" gets that
// prefix (the browser refuses it bare). "" when neither form is valid.
std::string CheckedUrl(const std::string& url);
// kLoadOk, kInvalidUrl or kInvalidFileUrl (a file URL of a missing file).
int32_t CheckLoadUrl(const std::string& url, bool check_file, std::string* url_to_load);
// "K: V" lines joined by CRLF, in key order; empty keys and entries with
// CR, LF or NUL in key or value are skipped (logged).
std::string BuildHeaderText(const std::map<std::string, std::string>& headers);

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_URL_CHECK_H
