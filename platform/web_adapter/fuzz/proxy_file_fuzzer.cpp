// Arbitrary bytes as a proxy file.
#include <string>

#include "mivo_adapter_helper.h"

// Hands the bytes to ParseProxyText as one string, embedded NULs included; the results are
// ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string host;
    uint16_t port = 0;
    std::string pac;
    std::string exclusion;
    MIVO::Pexa::ParseProxyText(std::string(reinterpret_cast<const char*>(data), size), host, port, pac, exclusion);
    return 0;
}
