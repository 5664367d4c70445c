// coop_client's packet reader on arbitrary socket messages: one line, no
// read outside the data.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string line = MIVO::Kovra::DeviceStatus::DescribeClientPacket(reinterpret_cast<const char*>(data), size);
    if (line.empty() || line.find('\n') != std::string::npos) {
        __builtin_trap();
    }
    return 0;
}
