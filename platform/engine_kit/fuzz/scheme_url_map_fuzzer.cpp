// A custom-scheme URL that maps maps back to a URL that maps the same way.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "url/scheme_url_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool registered = url::RegisterCustomScheme("app", 0) && url::RegisterCustomScheme("x-res", 0);
    (void)registered;
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string mapped = url::MapToBrowser(input);
    if (mapped.empty() || mapped == input) {
        // Not custom (unchanged) or refused; a browser URL maps back safely.
        url::MapFromBrowser(input);
        return 0;
    }
    if (mapped.rfind("https://", 0) != 0) std::abort();
    std::string back = url::MapFromBrowser(mapped);
    if (url::MapToBrowser(back) != mapped) std::abort();
    return 0;
}
