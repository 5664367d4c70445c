// The datashare test agrees with a plain lower-casing of the prefix.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/files/file_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path(reinterpret_cast<const char*>(data), size);
    std::string lower = path;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    bool expected = false;
    for (const char* prefix : {"datashare://", "dataability://", "file://media/", "file://docs/"}) {
        expected = expected || lower.rfind(prefix, 0) == 0;
    }
    if (base::FilePath(path).IsDatashareUri() != expected) std::abort();
    return 0;
}
