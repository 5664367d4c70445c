// Control-socket requests: any bytes handed to the server's message handler.
#include <cstdint>

#include "vuebpf_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HandleIpcMessage(size == 0 ? nullptr : data, size);
    return 0;
}
