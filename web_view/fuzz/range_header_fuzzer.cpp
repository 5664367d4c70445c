// A "Range" header against a package file: a satisfiable answer always lies
// inside the file and is not empty; anything else is -328.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "port/content/browser/loader/resource_url_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    size_t length = (static_cast<size_t>(data[0]) << 8) | data[1];
    std::string header(reinterpret_cast<const char*>(data) + 2, size - 2);
    size_t first = 0, count = 0;
    int rv = content::SingleRangeOf(header, length, &first, &count);
    if (rv != 0 && rv != -328) std::abort();
    if (rv == 0 && (count == 0 || first >= length || count > length - first)) std::abort();
    return 0;
}
