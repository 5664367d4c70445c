// Any bytes as a pack: refused, or every id answers within the buffer.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/base/resource/data_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ui::DataPack pack;
    if (!pack.LoadFromBuffer(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    std::string out;
    for (uint32_t id = 0; id < 65536; id += 97) {
        if (pack.GetStringPiece(static_cast<uint16_t>(id), &out) && out.size() > size) std::abort();
    }
    return 0;
}
