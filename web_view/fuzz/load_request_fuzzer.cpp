// The load check and the header text: a URL handed on is valid (or valid
// with "https://" in front, as the check accepts it), and the
// header text holds no line break but its separators.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "url_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\x01');
    std::string url = input.substr(0, split);
    std::string loaded;
    int32_t code = MIVO::Pexa::CheckLoadUrl(url, false, &loaded);
    if (code == MIVO::Pexa::kLoadOk) {
        if (!MIVO::Pexa::IsValidUrl(loaded) && !MIVO::Pexa::IsValidUrl("https://" + loaded)) std::abort();
        if (loaded != url && loaded != "https://" + url) std::abort();
    } else if (code != MIVO::Pexa::kInvalidUrl || !loaded.empty()) {
        std::abort();
    }
    if (split == std::string::npos) return 0;
    // Header pairs separated by \x02, key and value by \x03.
    std::map<std::string, std::string> headers;
    std::string rest = input.substr(split + 1);
    size_t entries = 0;
    for (size_t start = 0; start <= rest.size(); ++entries) {
        size_t end = rest.find('\x02', start);
        if (end == std::string::npos) end = rest.size();
        std::string pair = rest.substr(start, end - start);
        size_t at = pair.find('\x03');
        headers[pair.substr(0, at)] = at == std::string::npos ? "" : pair.substr(at + 1);
        start = end + 1;
    }
    std::string text = MIVO::Pexa::BuildHeaderText(headers);
    size_t lines = text.empty() ? 0 : 1;
    for (size_t at = 0; (at = text.find_first_of(std::string("\r\n\0", 3), at)) != std::string::npos;) {
        if (text.compare(at, 2, "\r\n") != 0) std::abort();
        ++lines;
        at += 2;
    }
    if (lines > headers.size()) std::abort();
    return 0;
}
