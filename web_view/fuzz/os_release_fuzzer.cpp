// os-release text: the pretty name never holds a line break and is no
// longer than the line it came from.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/linux_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string name = base::ParseOsReleasePrettyName(text);
    if (name.find('\n') != std::string::npos || name.size() > text.size()) std::abort();
    return 0;
}
