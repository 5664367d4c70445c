// The string-list encoder with arbitrary strings, over 255 bytes too: each
// string is two length bytes (little-endian) and its bytes. Lists of short
// strings decode back unchanged; longer ones must still decode safely.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "task_blob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> strings;
    size_t offset = 0;
    while (offset + 2 <= size) {
        size_t len = data[offset] | (static_cast<size_t>(data[offset + 1]) << 8);
        offset += 2;
        len = std::min(len, size - offset);
        strings.emplace_back(reinterpret_cast<const char*>(data + offset), len);
        offset += len;
    }
    std::vector<CStringWrapper> views;
    bool allShort = true;
    for (std::string& s : strings) {
        views.push_back(CStringWrapper{s.data(), static_cast<uint32_t>(s.size())});
        allShort = allShort && s.size() <= STRING_LIST_MAX_LENGTH;
    }
    std::vector<uint8_t> blob = CStringToBlob(views.data(), static_cast<uint32_t>(views.size()));
    std::vector<std::string> decoded = BlobToStringVec(blob);
    if (allShort && decoded != strings) {
        std::abort();
    }
    return 0;
}
